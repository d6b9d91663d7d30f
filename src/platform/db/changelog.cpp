// The change log a dataset and its clones share.
#include <algorithm>

#include "platform/db/store.h"
#include "platform/rtl/sysutils/format.h"

namespace quorvix {

using dbimpl::Cell;
using dbimpl::Row;
using dbimpl::RowPtr;

// ---------------------------------------------------------------- change log

int TClientDataSet::ChangeCount() const noexcept {
  return store_ ? static_cast<int>(store_->log.size()) : 0;
}

// Views filtered by update status are rebuilt after the log changed.
void TClientDataSet::logChanged() {
  // The walk goes over a copy of the cursor list, so it stays valid if a refresh attaches or
  // detaches a dataset.
  for (TClientDataSet* c : std::vector<TClientDataSet*>(store_->cursors))
    if (c->Active() && c->statusFilter_ != 0) c->RefreshView();
}

// Status-filtered views are rebuilt first, so the position looked up for the touched row belongs
// to the new view. When the row is not shown, the cursor stays at its own index and SettleCursor
// puts it right.
void TClientDataSet::afterUndo(Row* touched, bool followChange) {
  logChanged();
  if (followChange && touched) {
    int idx = ViewIndexOf(touched);
    if (idx >= 0) SetCursorIndex(idx);
  }
  SettleCursor();
  Resync();
  DataEvent(deDataSetChange, 0);
}

// Cancelling a pending edit or insert counts as the undo: it returns true and leaves the log
// untouched. False means that there was nothing to undo.
bool TClientDataSet::UndoLastChange(bool followChange) {
  CheckActive();
  if (State() == dsEdit || State() == dsInsert) {
    Cancel();
    return true;
  }
  CheckBrowseMode();
  if (store_->log.empty()) return false;
  dbimpl::Store::Change c = std::move(store_->log.back());
  store_->log.pop_back();
  Row* touched = store_->undo(c);
  afterUndo(touched, followChange);
  return true;
}

void TClientDataSet::RevertRecord() {
  CheckActive();
  if (State() == dsEdit || State() == dsInsert) Cancel();
  CheckBrowseMode();
  Row* r = CurrentRow();
  if (!r) return;
  auto& log = store_->log;
  std::vector<dbimpl::Store::Change> mine;
  for (auto it = log.begin(); it != log.end();) {
    if (it->row == r) {
      mine.push_back(std::move(*it));
      it = log.erase(it);
    } else {
      ++it;
    }
  }
  if (mine.empty()) return;
  Row* touched = nullptr;
  // Newest first, so the oldest change is taken back last: a record modified to A and then to B
  // goes back from B to A, then to its values before A.
  for (auto it = mine.rbegin(); it != mine.rend(); ++it) touched = store_->undo(*it);
  afterUndo(touched, true);
}

void TClientDataSet::CancelUpdates() {
  CheckActive();
  Cancel();
  CheckBrowseMode();
  SetSavePoint(0);
}

// A save point is a length of the log. With 5 entries, a value of 3 undoes the fifth and then the
// fourth; 5 does nothing, and 6 or a negative value raises.
void TClientDataSet::SetSavePoint(int value) {
  CheckActive();
  CheckBrowseMode();
  auto& log = store_->log;
  if (value < 0 || static_cast<std::size_t>(value) > log.size()) DatabaseError("Invalid save point", this);
  if (static_cast<std::size_t>(value) == log.size()) return;
  Row* touched = nullptr;
  while (log.size() > static_cast<std::size_t>(value)) {
    dbimpl::Store::Change c = std::move(log.back());
    log.pop_back();
    touched = store_->undo(c);
  }
  afterUndo(touched, false);
}

void TClientDataSet::MergeChangeLog() {
  if (!store_ || store_->log.empty()) return;
  CheckBrowseMode();
  // The deleted records live until no view shows them.
  std::vector<dbimpl::Store::Change> old = std::move(store_->log);
  // A moved-from vector has no guaranteed contents, so the log is emptied explicitly before the
  // views are rebuilt from it.
  store_->log.clear();
  logChanged();
  if (Active()) {
    Resync();
    DataEvent(deDataSetChange, 0);
  }
}

TUpdateStatus TClientDataSet::UpdateStatus() const {
  const Row* r = Active() ? CurrentRow() : nullptr;
  if (!r || !store_ || store_->log.empty()) return usUnmodified;
  auto st = store_->statuses();
  auto it = st.find(r);
  return it == st.end() ? usUnmodified : it->second;
}

void TClientDataSet::SetStatusFilter(unsigned bits) {
  bits &= 0xFu;
  // These three statuses together are what an unfiltered view shows, so the mask becomes 0 and the
  // status lookups are skipped.
  if (bits == (1u << usUnmodified | 1u << usModified | 1u << usInserted)) bits = 0;
  if (bits == statusFilter_) return;
  if (Active()) CheckBrowseMode();
  statusFilter_ = bits;
  if (!Active()) return;
  buildView();
  First();
}

// A bookmark: the store's id, the record's slot and its serial number.
Row* TClientDataSet::ResolveBookmark(const TBookmark& bookmark) const {
  if (!store_ || bookmark.size() != 20) return nullptr;
  std::uint64_t storeId, serial;
  std::uint32_t slot;
  std::memcpy(&storeId, bookmark.data(), 8);
  std::memcpy(&slot, bookmark.data() + 8, 4);
  std::memcpy(&serial, bookmark.data() + 12, 8);
  // A slot may hold another record by now, which is why the serial number is compared as well. A
  // bookmark from another store, or of a record that is gone, gives null.
  if (storeId != store_->id || slot >= store_->rows.size() || !store_->rows[slot]) return nullptr;
  Row* r = store_->rows[slot].get();
  return r->serial == serial ? r : nullptr;
}

TBookmark TClientDataSet::MakeBookmark(const Row* row) const {
  TBookmark b(20, '\0');
  std::memcpy(b.data(), &store_->id, 8);
  std::memcpy(b.data() + 8, &row->slot, 4);
  std::memcpy(b.data() + 12, &row->serial, 8);
  return b;
}

}  // namespace quorvix
