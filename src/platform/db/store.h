#pragma once
// Inside the client dataset: the record store that a dataset and its clones
// share, the index orderings, and each dataset's cursor over the store.
// Only the client dataset's own source files include this.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/db/clientdataset.h"
#include "platform/db/names.h"
#include "platform/db/record.h"
#include "platform/db/snapshot.h"
#include "platform/rtl/sysutils/strings.h"

namespace quorvix {

namespace dbimpl {

constexpr std::int64_t kGap = std::int64_t{1} << 20;

inline std::uint64_t nextStoreId() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

inline bool naturalLess(const Row* a, const Row* b) {
  if (a->posKey != b->posKey) return a->posKey < b->posKey;
  return a->serial < b->serial;
}

// The records shared by a dataset and its clones, and the cursors to tell
// about every change.
struct Store {
  // Tells bookmarks of an earlier store (before CreateDataSet) apart.
  std::uint64_t id = nextStoreId();
  std::vector<std::string> columns;
  std::vector<RowPtr> rows;  // by slot; empty slots are reused
  std::vector<std::uint32_t> freeSlots;
  std::size_t count = 0;
  std::uint64_t nextSerial = 1;
  std::int64_t lastPosKey = 0;
  std::vector<std::int64_t> autoInc;
  std::vector<TClientDataSet*> cursors;

  NameMap<int> columnIndex;  // by name, as AnsiSameText matches

  int columnOf(std::string_view name) const {
    auto it = columnIndex.find(name);
    return it == columnIndex.end() ? -1 : it->second;
  }
  bool addColumn(const std::string& name) {
    if (!columnIndex.emplace(name, static_cast<int>(columns.size())).second) return false;
    columns.push_back(name);
    return true;
  }

  std::int64_t appendKey() { return lastPosKey += kGap; }

  std::vector<Row*> naturalOrder() const {
    std::vector<Row*> out;
    out.reserve(count);
    for (const RowPtr& r : rows)
      if (r) out.push_back(r.get());
    std::sort(out.begin(), out.end(), naturalLess);
    return out;
  }

  // Spreads the position keys again; the order stays the same.
  void renumber() {
    std::vector<Row*> all = naturalOrder();
    std::int64_t k = 0;
    for (Row* r : all) r->posKey = k += kGap;
    lastPosKey = k;
  }

  // A slot for a record: a freed one first.
  std::uint32_t freeSlot() {
    if (freeSlots.empty()) {
      rows.emplace_back();
      return static_cast<std::uint32_t>(rows.size() - 1);
    }
    const std::uint32_t slot = freeSlots.back();
    freeSlots.pop_back();
    return slot;
  }

  Row* add(RowPtr& row) {
    Row* r = row.get();
    r->slot = freeSlot();
    r->serial = nextSerial++;
    rows[r->slot] = std::move(row);
    ++count;
    for (TClientDataSet* c : Snapshot<TClientDataSet*>(cursors)) c->rowAdded(r);
    return r;
  }

  void remove(Row* r) { take(r); }

  // Removes the record from the store and hands it over.
  RowPtr take(Row* r) {
    for (TClientDataSet* c : Snapshot<TClientDataSet*>(cursors)) c->rowRemoving(r);
    std::uint32_t slot = r->slot;
    RowPtr out = std::move(rows[slot]);
    freeSlots.push_back(slot);
    --count;
    return out;
  }

  // Puts a record taken before back (its serial kept, a new slot).
  Row* restore(RowPtr row) {
    Row* r = row.get();
    r->slot = freeSlot();
    rows[r->slot] = std::move(row);
    ++count;
    for (TClientDataSet* c : Snapshot<TClientDataSet*>(cursors)) c->rowAdded(r);
    return r;
  }

  // ---- the change log
  struct Change {
    enum Kind : std::uint8_t { kInsert, kModify, kDelete } kind;
    Row* row;       // the record (held by `held` once deleted)
    RowPtr held;    // kModify: the values before; kDelete: the record itself
  };
  std::vector<Change> log;

  // Status of every record the log names; deleted records are those held.
  std::unordered_map<const Row*, TUpdateStatus> statuses() const {
    std::unordered_map<const Row*, TUpdateStatus> st;
    for (const Change& c : log) {
      TUpdateStatus& s = st.emplace(c.row, usUnmodified).first->second;
      if (c.kind == Change::kInsert) s = usInserted;
      else if (c.kind == Change::kModify && s == usUnmodified) s = usModified;
      else if (c.kind == Change::kDelete) s = usDeleted;
    }
    return st;
  }
  // A deleted record that was inserted first was never there.
  bool insertedBefore(const Row* r) const {
    for (const Change& c : log)
      if (c.row == r && c.kind == Change::kInsert) return true;
    return false;
  }
  // The values a record had before the log: its first modification's.
  const Row* original(const Row* r) const {
    for (const Change& c : log)
      if (c.row == r && c.kind == Change::kModify) return c.held.get();
    return r;
  }

  // Takes back one change; returns the record it touched (null when that
  // record is gone).
  Row* undo(Change& c) {
    switch (c.kind) {
      case Change::kInsert: take(c.row); return nullptr;
      case Change::kModify: update(c.row, *c.held); return c.row;
      case Change::kDelete: return restore(std::move(c.held));
    }
    return nullptr;
  }

  // An update may move the record in every view; each cursor stays on the
  // record it was on. A cursor whose order and visibility do not read the
  // changed cells keeps the record where it is (no index or view move).
  void update(Row* r, const Row& values) { updateFrom(r, values, nullptr); }
  // The same, taking cells of values where it can (values is dropped afterwards);
  // when given, only the cells in slots may differ from the record's.
  void updateTaking(Row* r, Row& values, const std::vector<std::uint32_t>* slots) {
    updateFrom(r, values, slots);
  }

private:
  template <class Values>
  void updateFrom(Row* r, Values& values, const std::vector<std::uint32_t>* slots) {
    const std::uint32_t n = std::min(r->cellCount, values.cellCount);
    // Cells are taken only where no handler runs afterwards: a filter
    // handler that fails in rowAdded leaves the buffer whole for a retry.
    auto store = [&](bool take) {
      auto storeCell = [&](std::uint32_t i) {
        if (i >= n || (*r)[i].identical(values[i])) return;
        if constexpr (!std::is_const_v<Values>) {
          if (take) {
            (*r)[i] = std::move(values[i]);
            return;
          }
        }
        (*r)[i] = values[i];
      };
      if (slots) {
        for (std::uint32_t i : *slots) storeCell(i);
      } else {
        for (std::uint32_t i = 0; i < n; ++i) storeCell(i);
      }
    };
    ++r->version;
    Snapshot<TClientDataSet*> all(cursors);
    Snapshot<Row*> current(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) current[i] = all[i]->Active() ? all[i]->CurrentRow() : nullptr;
    bool inPlace = true;
    for (std::size_t i = 0; inPlace && i < all.size(); ++i) inPlace = all[i]->keepsPlace(*r, values);
    if (inPlace) {
      for (std::size_t i = 0; i < all.size(); ++i) all[i]->rowKeptInPlace(r, current[i] != nullptr);
      store(true);
    } else {
      for (std::size_t i = 0; i < all.size(); ++i) all[i]->rowRemoving(r);
      store(false);
      for (std::size_t i = 0; i < all.size(); ++i) all[i]->rowAdded(r);
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (!current[i]) continue;
      int idx = all[i]->ViewIndexOf(current[i]);
      if (idx >= 0) all[i]->SetCursorIndex(idx);
    }
  }

public:
  void clear() {
    log.clear();
    rows.clear();
    freeSlots.clear();
    count = 0;
    for (TClientDataSet* c : Snapshot<TClientDataSet*>(cursors)) c->storeCleared();
  }
};

// A search key over the first fields of an index: sorts before (lower) or
// after (upper) every record with those values.
struct KeyProbe {
  const std::vector<Cell>* keys;
  bool upper;
};

struct IndexLess {
  using is_transparent = void;
  struct Key {
    const TField* field;
    std::size_t slot;
    bool descending = false;
    bool caseInsensitive = false;
  };
  std::vector<Key> keys;

  int compareKey(std::size_t i, const Cell& a, const Cell& b) const {
    const Key& k = keys[i];
    int c;
    if (k.caseInsensitive && a.isText() && b.isText())
      c = AnsiCompareText(a.text(), b.text());
    else
      c = k.field->CompareCells(a, b);
    return k.descending ? -c : c;
  }
  int compareRows(const Row* a, const Row* b) const {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      int c = compareKey(i, (*a)[keys[i].slot], (*b)[keys[i].slot]);
      if (c) return c;
    }
    return 0;
  }
  int compareProbe(const Row* a, const KeyProbe& p) const {
    for (std::size_t i = 0; i < p.keys->size() && i < keys.size(); ++i) {
      int c = compareKey(i, (*a)[keys[i].slot], (*p.keys)[i]);
      if (c) return c;
    }
    return 0;
  }
  bool plain() const {
    return std::none_of(keys.begin(), keys.end(), [](const Key& k) { return k.descending || k.caseInsensitive; });
  }
  bool operator()(const Row* a, const Row* b) const {
    int c = compareRows(a, b);
    if (c) return c < 0;
    return naturalLess(a, b);
  }
  bool operator()(const Row* a, const KeyProbe& p) const {
    int c = compareProbe(a, p);
    return c ? c < 0 : p.upper;
  }
  bool operator()(const KeyProbe& p, const Row* a) const {
    int c = compareProbe(a, p);
    return c ? c > 0 : !p.upper;
  }
};

struct Cursor {
  std::deque<Row*> view;
  std::vector<TField*> indexFields;
  IndexLess less;
  std::unique_ptr<std::set<Row*, IndexLess>> index;
  // Master range.
  bool rangeActive = false;
  bool rangeEmpty = false;
  bool rangeUsesIndex = false;
  std::vector<TField*> rangeFields;
  std::vector<Cell> rangeKeys;
  std::vector<Cell> previousRangeKeys;  // MasterChanged's, kept for their capacity
  bool unique = false;  // the index refuses equal keys
  // SetRange over the index.
  bool userRange = false;
  bool loExclusive = false, hiExclusive = false;
  std::vector<Cell> userLo, userHi;
  // Indexes built for exact searches, over every record of the store.
  struct SearchIndex {
    std::vector<TField*> fields;
    std::unique_ptr<std::set<Row*, IndexLess>> rows;
  };
  std::vector<SearchIndex> searchIndexes;
  // Where the last master range ended in the index: a detail whose master
  // walks forward finds its next range there without a descent. Checked
  // before use; forgotten when a row leaves the index or the index goes.
  using IndexIter = std::set<Row*, IndexLess>::iterator;
  IndexIter rangeEnd;
  const std::set<Row*, IndexLess>* rangeEndOf = nullptr;

  void forgetRangeEnd() noexcept { rangeEndOf = nullptr; }

  // The first row of each key of the index's first field, for a detail
  // whose master walks in another order than the index: text keys that
  // compare equal only when their bytes do. Built in one pass on the first
  // range looked up in a large index, then kept on every insert and erase;
  // the views point into the head rows' own cells.
  std::unordered_map<std::string_view, IndexIter> heads;
  bool headsOn = false;
  static constexpr std::size_t kHeadsFrom = 32;

  void forgetHeads() noexcept {
    heads.clear();
    headsOn = false;
  }
  bool headsFit() const {
    if (less.keys.empty() || less.keys[0].caseInsensitive) return false;
    const TField* f = less.keys[0].field;
    return f->DataType() == ftString && dynamic_cast<const TStringField*>(f) != nullptr;
  }
  const Cell& headCell(const Row* r) const { return (*r)[less.keys[0].slot]; }
  void buildHeads() {
    heads.clear();
    for (auto it = index->begin(); it != index->end(); ++it)
      if (const Cell& k = headCell(*it); k.isText()) heads.emplace(k.text(), it);
    headsOn = true;
  }
  void headInserted(IndexIter it) {
    const Cell& k = headCell(*it);
    if (!k.isText()) return;
    auto h = heads.find(k.text());
    if (h == heads.end()) {
      heads.emplace(k.text(), it);
    } else if (less(*it, *h->second)) {
      heads.erase(h);
      heads.emplace(k.text(), it);
    }
  }
  void headErasing(IndexIter it) {
    const Cell& k = headCell(*it);
    if (!k.isText()) return;
    auto h = heads.find(k.text());
    if (h == heads.end() || h->second != it) return;
    heads.erase(h);
    auto next = std::next(it);
    if (next != index->end() && headCell(*next).isText() && headCell(*next).text() == k.text())
      heads.emplace(headCell(*next).text(), next);
  }

  // The first row not below the probe, starting from the remembered end.
  IndexIter rangeStart(const KeyProbe& probe) {
    if (rangeEndOf == index.get()) {
      const IndexLess& below = less;  // the index's order (key_comp() would copy it)
      const bool notBelow = rangeEnd == index->end() || !below(*rangeEnd, probe);
      if (notBelow && (rangeEnd == index->begin() || below(*std::prev(rangeEnd), probe))) return rangeEnd;
    }
    if (probe.keys->size() == 1 && (*probe.keys)[0].isText() && headsFit()) {
      if (!headsOn && index->size() >= kHeadsFrom) buildHeads();
      if (headsOn) {
        auto h = heads.find((*probe.keys)[0].text());
        return h == heads.end() ? index->end() : h->second;
      }
    }
    return index->lower_bound(probe);
  }

  bool viewLess(const Row* a, const Row* b) const { return index ? less(a, b) : naturalLess(a, b); }

  int indexOf(const Row* r) const {
    // A record just appended is the last one.
    if (!view.empty() && view.back() == r) return static_cast<int>(view.size() - 1);
    auto it = std::lower_bound(view.begin(), view.end(), r,
                               [this](const Row* a, const Row* b) { return viewLess(a, b); });
    if (it != view.end() && *it == r) return static_cast<int>(it - view.begin());
    return -1;
  }
};

}  // namespace dbimpl

}  // namespace quorvix
