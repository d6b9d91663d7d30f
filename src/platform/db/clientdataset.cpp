/*
 * Keeps rows in a store that several datasets can share, while each dataset has a cursor of its
 * own: an optional sorted index, a range set by the user or by the master record, and the view,
 * which is the vector of rows shown. Opening binds the fields, then the index, then the master
 * keys, and builds the view last, because each step reads what the earlier ones left. Edits reach
 * the store through StoreRecord and RemoveRecord, while rowAdded, rowRemoving and rowKeptInPlace
 * adjust one cursor without a rebuild. Whatever replaces the view of an open dataset must then
 * place the cursor again.
 */
#include "platform/db/clientdataset.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <limits>
#include <set>
#include <unordered_map>

#include "platform/db/store.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/streams.h"
#include "platform/rtl/classes/stringlist.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/strings.h"

namespace quorvix {

using dbimpl::Cell;
using dbimpl::Row;
using dbimpl::RowPtr;

namespace {
// Trim(names).empty() without the copy.
bool blankNames(std::string_view names) noexcept {
  return std::all_of(names.begin(), names.end(), [](char ch) { return static_cast<unsigned char>(ch) <= ' '; });
}
}  // namespace


// Follows the master data source for a detail dataset.
class TClientDataSet::MasterLink : public TDataLink {
public:
  explicit MasterLink(TClientDataSet* owner) : owner_(owner) {}
  bool FollowsWhileDisabled() const override { return true; }
  // The master's fields named by masterFields_. The list is emptied when the master's state or
  // layout or the names change, and bindMaster fills it again when it finds it empty.
  std::vector<TField*> fields;

  void resolveFields() {
    fields.clear();
    TDataSet* master = DataSet();
    if (master && Active() && !owner_->masterFields_.empty())
      fields = master->GetFieldList(owner_->masterFields_);
  }

protected:
  void ActiveChanged() override {
    // The field pointers belong to the master, so they are dropped before anything else, even when
    // the detail is closed and has nothing to follow.
    fields.clear();
    if (!owner_->Active() || owner_->Destroying()) return;
    if (Active())
      owner_->MasterChanged();
    else
      owner_->MasterDisabled();
  }
  void CheckBrowseMode() override {
    if (owner_->Active()) owner_->CheckBrowseMode();
  }
  void RecordChanged(TField* field) override {
    // A field other than the master fields first: most changes are of those.
    if (field && std::find(fields.begin(), fields.end(), field) == fields.end()) return;
    // In dsSetKey the master is taking a search key, not moving to another record, so the details
    // stay as they are.
    if (!owner_->Active() || !DataSource() || DataSource()->State() == dsSetKey) return;
    owner_->MasterChanged();
  }
  void LayoutChanged() override { ActiveChanged(); }
  bool IgnoresResettle() override { return !owner_->Active() || owner_->settledOnMaster(); }

private:
  TClientDataSet* owner_;
};

TClientDataSet::TClientDataSet(TComponent* owner)
    : TDataSet(owner), cursor_(std::make_unique<dbimpl::Cursor>()),
      masterLink_(std::make_unique<MasterLink>(this)), aggregates_(std::make_unique<TAggregates>(this)) {}

TClientDataSet::~TClientDataSet() {
  // Closing comes first because InternalClose still uses the master link. The link goes next, so
  // the master can no longer call into this dataset, and the store is released last.
  CloseSilently();
  masterLink_.reset();
  detachStore();
}

// ---------------------------------------------------------------- store

void TClientDataSet::attachStore(std::shared_ptr<dbimpl::Store> store) {
  // The parameter holds a share of its own, so attaching the store already in use does not destroy
  // it here.
  detachStore();
  store_ = std::move(store);
  if (store_) store_->cursors.push_back(this);
}

void TClientDataSet::detachStore() {
  if (!store_) return;
  // The store lists its datasets as plain pointers. This one must take itself off before it gives
  // up its share, or the others would reach a dataset that no longer exists.
  auto& c = store_->cursors;
  c.erase(std::remove(c.begin(), c.end(), this), c.end());
  store_.reset();
}

void TClientDataSet::CreateDataSet() {
  CheckInactive();
  bool persistent = FieldCount() > 0 && !DefaultFields();
  if (persistent) InitFieldDefsFromFields();
  if (FieldDefs().Count() == 0) DatabaseError("No fields defined. Cannot create dataset", this);
  // The new store is filled while still local and attached after all names have passed, so a
  // missing or duplicate name leaves the store attached before in place.
  auto store = std::make_shared<dbimpl::Store>();
  store->columns.reserve(static_cast<std::size_t>(FieldDefs().Count()));
  store->columnIndex.reserve(static_cast<std::size_t>(FieldDefs().Count()));
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    const std::string& name = FieldDefs()[i]->Name();
    if (name.empty()) DatabaseError("Field name missing", this);
    if (!store->addColumn(name)) DatabaseError(Format("Duplicate field name '%s'", {name}), this);
  }
  store->autoInc.assign(store->columns.size(), 0);
  attachStore(std::move(store));
  cloneSource_ = nullptr;
  Open();
}

void TClientDataSet::EmptyDataSet() {
  CheckActive();
  Cancel();
  store_->clear();
}

int TClientDataSet::StoreRecordCount() const { return store_ ? static_cast<int>(store_->count) : 0; }

void TClientDataSet::storeCleared() {
  if (EditOriginal()) ForgetEditOriginal();
  if (!Active()) return;
  // The view, the indexes and the remembered positions refer to rows directly, so they are emptied
  // together before the cursor is settled and anyone is notified.
  cursor_->view.clear();
  if (cursor_->index) cursor_->index->clear();
  cursor_->forgetRangeEnd();
  cursor_->forgetHeads();
  for (auto& si : cursor_->searchIndexes) si.rows->clear();
  SetCursorIndex(-1);
  SettleCursor();
  Resync();
  DataEvent(deDataSetChange, 0);
}

std::int64_t TClientDataSet::NextAutoIncValue(const TField* field) {
  int slot = FieldSlot(*field);
  if (!store_ || slot < 0) return TDataSet::NextAutoIncValue(field);
  // The counter sits in the store, so a dataset and its clones draw from one sequence.
  std::int64_t& counter = store_->autoInc[static_cast<std::size_t>(slot)];
  // Never below a value stored explicitly.
  for (const RowPtr& r : store_->rows) {
    if (counter > 0) break;
    if (r && !(*r)[static_cast<std::size_t>(slot)].isNull())
      counter = std::max(counter, (*r)[static_cast<std::size_t>(slot)].asInt());
  }
  return ++counter;
}

// ---------------------------------------------------------------- open and close

void TClientDataSet::InternalOpen() {
  if (!store_) DatabaseError("Missing data provider or data packet", this);
  BindFields(static_cast<std::uint32_t>(store_->columns.size()),
             [this](const TField& f) { return store_->columnOf(f.FieldName()); });
  // The index comes before the master, because bindMaster takes its range fields from the index.
  // Both come before the view, which is filled according to them.
  bindIndex();
  bindMaster();
  buildView();
}

void TClientDataSet::InternalClose() {
  // Two flags are dropped here: userRange_ makes bindIndex set the range up again, and the
  // cursor's flag makes the view obey it. A range therefore does not outlast closing.
  userRange_ = false;
  cursor_->userRange = false;
  cursor_->searchIndexes.clear();
  cursor_->view.clear();
  cursor_->index.reset();
  cursor_->forgetRangeEnd();
  cursor_->forgetHeads();
  cursor_->indexFields.clear();
  cursor_->rangeFields.clear();
  cursor_->rangeKeys.clear();
  cursor_->rangeActive = cursor_->rangeEmpty = false;
  masterLink_->fields.clear();
}

void TClientDataSet::Notification(TComponent* component, TOperation operation) {
  TDataSet::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  // Both sources are held as plain pointers. Clearing them when the component goes keeps later
  // calls, such as RemoveFreeNotification in SetMasterSource, from reaching a destroyed object.
  if (component == masterSource_) {
    masterSource_ = nullptr;
    masterLink_->SetDataSource(nullptr);
  }
  if (component == cloneSource_) cloneSource_ = nullptr;
}

// ---------------------------------------------------------------- index

void TClientDataSet::bindIndex() {
  // Rebuilds the index from indexFieldNames_. Blank names leave no index, and the view then
  // follows the store's natural order. Without a definition found under indexName_, the fields
  // sort ascending, with regard to case and without a uniqueness check.
  dbimpl::Cursor& c = *cursor_;
  c.index.reset();
  c.forgetRangeEnd();
  c.forgetHeads();
  c.indexFields.clear();
  c.less.keys.clear();
  c.unique = false;
  if (Trim(indexFieldNames_).empty()) return;
  c.indexFields = GetFieldList(indexFieldNames_);
  const TIndexDef* def = indexName_.empty() ? nullptr : indexDefs_.Find(indexName_);
  std::vector<TField*> desc, caseIns;
  if (def) {
    c.unique = def->Options().Contains(ixUnique) || def->Options().Contains(ixPrimary);
    desc = GetFieldList(def->DescFields());
    caseIns = GetFieldList(def->CaseInsFields());
  }
  auto has = [](const std::vector<TField*>& l, TField* f) { return std::find(l.begin(), l.end(), f) != l.end(); };
  for (TField* f : c.indexFields) {
    int slot = FieldSlot(*f);
    if (slot < 0) DatabaseError(Format("Field '%s' cannot be used in an index", {f->FieldName()}), this);
    // With ixDescending and no DescFields, every field descends; with DescFields, just those named
    // do, and they do so without the option too. For fields A;B, ixDescending and DescFields B, A
    // ascends and B descends. Case-insensitivity follows the same rule on the next line.
    bool d = def && (def->Options().Contains(ixDescending) ? desc.empty() || has(desc, f) : has(desc, f));
    bool ci = def && (def->Options().Contains(ixCaseInsensitive) ? caseIns.empty() || has(caseIns, f)
                                                                    : has(caseIns, f));
    c.less.keys.push_back({f, static_cast<std::size_t>(slot), d, ci});
  }
  // The set takes a copy of the comparison, so all keys must be in c.less by now; a key added
  // later would not reach the index.
  c.index = std::make_unique<std::set<Row*, dbimpl::IndexLess>>(c.less);
  // Sorted first, the rows go in at the end of the tree without a descent;
  // rows already in order (a detail of one master) skip the sort.
  std::vector<Row*> sorted;
  sorted.reserve(store_->count);
  for (const RowPtr& r : store_->rows)
    if (r) sorted.push_back(r.get());
  if (!std::is_sorted(sorted.begin(), sorted.end(), c.less)) {
    const dbimpl::IndexLess::Key& k0 = c.less.keys[0];
    // The shortcut below compares raw text in ascending order with regard to case, so it is
    // limited to a first key of exactly that kind.
    if (!k0.descending && !k0.caseInsensitive && k0.field->DataType() == ftString &&
        dynamic_cast<const TStringField*>(k0.field)) {
      // The first key's text read once per row; texts that collate as bytes
      // compare without the field.
      struct Entry {
        std::string_view text;
        bool bytes;
        Row* row;
      };
      std::vector<Entry> entries;
      entries.reserve(sorted.size());
      for (Row* r : sorted) {
        const Cell& cell = (*r)[k0.slot];
        entries.push_back(cell.isText() ? Entry{cell.text(), dbimpl::CollatesAsBytes(cell.text()), r}
                                        : Entry{{}, false, r});
      }
      const dbimpl::IndexLess& less = c.less;
      std::sort(entries.begin(), entries.end(), [&less](const Entry& a, const Entry& b) {
        // Differing byte-collating texts are decided here. Equal texts must go to the full
        // comparison, which looks at the remaining keys; so must null cells and texts that need
        // the field's collation.
        if (a.bytes && b.bytes && a.text != b.text) return a.text < b.text;
        return less(a.row, b.row);
      });
      for (std::size_t i = 0; i < entries.size(); ++i) sorted[i] = entries[i].row;
    } else {
      std::sort(sorted.begin(), sorted.end(), c.less);
    }
  }
  // The rows arrive in the set's own order, so the end is the right hint for each insert.
  for (Row* r : sorted) c.index->insert(c.index->end(), r);
  c.userRange = false;
  if (userRange_) {
    c.userLo = indexKeyCells(rangeStart_);
    c.userHi = indexKeyCells(rangeEnd_);
    c.userRange = true;
  }
}

std::vector<Cell> TClientDataSet::indexKeyCells(const std::vector<Variant>& values) const {
  const dbimpl::Cursor& c = *cursor_;
  if (!c.index) DatabaseError("No index currently active", this);
  // Fewer values than fields are allowed and form a partial key on the leading fields. For an
  // index of 3 fields, 2 values match on the first two, while 4 raise.
  if (values.size() > c.indexFields.size())
    DatabaseError(Format("%d key values given for an index of %d fields",
                         {static_cast<int>(values.size()), static_cast<int>(c.indexFields.size())}),
                  this);
  std::vector<Cell> keys;
  for (std::size_t i = 0; i < values.size(); ++i) keys.push_back(c.indexFields[i]->VariantToCell(values[i]));
  return keys;
}

void TClientDataSet::checkIndex() const {
  if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset", this);
  if (!cursor_->index) DatabaseError("No index currently active", this);
}

std::vector<Cell> TClientDataSet::keyBufferCells() {
  checkIndex();
  if (State() == dsSetKey) Post();
  const Row* key = KeyBuffer();
  const dbimpl::Cursor& c = *cursor_;
  std::size_t n = c.indexFields.size();
  // A field count of 0, or one not below the number of index fields, means the whole key. For an
  // index of 3 fields, a count of 2 gives 2 cells. Without a key buffer the cells stay null.
  const int kfc = keyInfo_[kSearchKey].fieldCount;
  if (kfc > 0 && static_cast<std::size_t>(kfc) < n) n = static_cast<std::size_t>(kfc);
  std::vector<Cell> keys(n);
  for (std::size_t i = 0; key && i < n; ++i) keys[i] = (*key)[static_cast<std::size_t>(FieldSlot(*c.indexFields[i]))];
  return keys;
}

bool TClientDataSet::GotoKey() {
  std::vector<Cell> keys = keyBufferCells();
  return findKeyCells(keys);
}
void TClientDataSet::GotoNearest() {
  std::vector<Cell> keys = keyBufferCells();
  findNearestCells(keys, keyInfo_[kSearchKey].exclusive && !keys.empty());
}

bool TClientDataSet::IsLinkedTo(const TDataSource* source) const {
  // The master source counts as a link too, so a search for circular links sees the master/detail
  // chain as well.
  return TDataSet::IsLinkedTo(source) || (source && source == masterSource_);
}

bool TClientDataSet::FindKey(const std::vector<Variant>& keyValues) {
  CheckBrowseMode();
  return findKeyCells(indexKeyCells(keyValues));
}

void TClientDataSet::FindNearest(const std::vector<Variant>& keyValues) {
  CheckBrowseMode();
  findNearestCells(indexKeyCells(keyValues));
}

// Searches the view and not the index, so records hidden by a filter or range are not found. The
// view must be in index order for the binary search to hold. A partial key finds the first record
// that matches it. On failure the cursor stays put and no scroll is announced.
bool TClientDataSet::findKeyCells(const std::vector<Cell>& keys) {
  dbimpl::Cursor& c = *cursor_;
  auto it = std::lower_bound(c.view.begin(), c.view.end(), dbimpl::KeyProbe{&keys, false},
                             [&c](const Row* r, const dbimpl::KeyProbe& p) { return c.less(r, p); });
  if (it == c.view.end() || c.less.compareProbe(*it, dbimpl::KeyProbe{&keys, false}) != 0) return false;
  DoBeforeScroll();
  GotoIndex(static_cast<int>(it - c.view.begin()));
  return true;
}

void TClientDataSet::findNearestCells(const std::vector<Cell>& keys, bool exclusive) {
  dbimpl::Cursor& c = *cursor_;
  // The exclusive search passes over the records equal to the key. With keys 10, 20, 20, 30 and a
  // search for 20, the inclusive one lands on index 1 and the exclusive one on index 3.
  auto it = exclusive ? std::upper_bound(c.view.begin(), c.view.end(), dbimpl::KeyProbe{&keys, true},
                                         [&c](const dbimpl::KeyProbe& p, const Row* r) { return c.less(p, r); })
                      : std::lower_bound(c.view.begin(), c.view.end(), dbimpl::KeyProbe{&keys, false},
                                         [&c](const Row* r, const dbimpl::KeyProbe& p) { return c.less(r, p); });
  DoBeforeScroll();
  int idx = static_cast<int>(it - c.view.begin());
  // A key beyond the last record gives an index equal to ViewCount(), which is brought back to the
  // last record; an empty view gives -1.
  GotoIndex(std::min(idx, ViewCount() - 1));
}

void TClientDataSet::SetRange(const std::vector<Variant>& startValues, const std::vector<Variant>& endValues) {
  CheckBrowseMode();
  // Both ends are converted before anything is stored, so a value that does not fit its field
  // leaves the previous range untouched.
  std::vector<Cell> lo = indexKeyCells(startValues), hi = indexKeyCells(endValues);
  // The range keys hold the values, for EditRangeStart / EditRangeEnd.
  auto keyRow = [this](const std::vector<Cell>& cells) {
    RowPtr row(Row::create(CellCount()));
    for (std::size_t i = 0; i < cells.size(); ++i)
      (*row)[static_cast<std::size_t>(FieldSlot(*cursor_->indexFields[i]))] = cells[i];
    return row;
  };
  SetKeyBuffer(kRangeStartKey, keyRow(lo));
  SetKeyBuffer(kRangeEndKey, keyRow(hi));
  // The options left by an earlier key edit go back to their defaults. This must precede
  // applyRangeCells, which reads the exclusive flags from here.
  keyInfo_[kRangeStartKey] = KeyInfo{};
  keyInfo_[kRangeEndKey] = KeyInfo{};
  rangeStart_ = startValues;
  rangeEnd_ = endValues;
  applyRangeCells(std::move(lo), std::move(hi));
}

std::vector<Cell> TClientDataSet::rangeKeyCells(int which) const {
  const Row* key = KeyBuffer(which);
  const dbimpl::Cursor& c = *cursor_;
  std::size_t n = c.indexFields.size();
  const int kfc = keyInfo_[which].fieldCount;
  // Without a field count, the key ends at its last non-null field. On a 3-field index, (5, null,
  // null) gives 1 cell, (5, null, 7) gives all 3, and nulls alone give 0, which leaves that end of
  // the range open. A field count of 2 gives 2 cells even if they are null.
  if (!key) {
    n = 0;
  } else if (kfc > 0) {
    n = std::min(n, static_cast<std::size_t>(kfc));
  } else {
    std::size_t last = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (!(*key)[static_cast<std::size_t>(FieldSlot(*c.indexFields[i]))].isNull()) last = i + 1;
    n = last;
  }
  std::vector<Cell> keys(n);
  for (std::size_t i = 0; i < n; ++i) keys[i] = (*key)[static_cast<std::size_t>(FieldSlot(*c.indexFields[i]))];
  return keys;
}

void TClientDataSet::ApplyRange() {
  checkIndex();
  CheckBrowseMode();
  std::vector<Cell> lo = rangeKeyCells(kRangeStartKey), hi = rangeKeyCells(kRangeEndKey);
  rangeStart_.clear();
  rangeEnd_.clear();
  applyRangeCells(std::move(lo), std::move(hi));
}

void TClientDataSet::applyRangeCells(std::vector<Cell> lo, std::vector<Cell> hi) {
  dbimpl::Cursor& c = *cursor_;
  userRange_ = true;
  // An empty bound is an open end and matches every record, so an exclusive flag on it would shut
  // them all out; the flag counts only with a key.
  c.loExclusive = keyInfo_[kRangeStartKey].exclusive && !lo.empty();
  c.hiExclusive = keyInfo_[kRangeEndKey].exclusive && !hi.empty();
  c.userLo = std::move(lo);
  c.userHi = std::move(hi);
  c.userRange = true;
  buildView();
  First();
}

void TClientDataSet::CancelRange() {
  CheckBrowseMode();
  // The key buffers and keyInfo_ are not touched, so a later ApplyRange can bring the same range
  // back.
  userRange_ = false;
  rangeStart_.clear();
  rangeEnd_.clear();
  cursor_->userRange = false;
  cursor_->loExclusive = cursor_->hiExclusive = false;
  if (!Active()) return;
  buildView();
  First();
}

void TClientDataSet::SetIndexFieldNames(const std::string& names) {
  // Equal names are no reason to return while a named index is in use, because its definition may
  // add descending or case-insensitive fields that a plain field list lacks.
  if (names == indexFieldNames_ && indexName_.empty()) return;
  indexName_.clear();
  applyIndex(names);
}

void TClientDataSet::applyIndex(const std::string& names) {
  // On a closed dataset the names are just stored; they are resolved, and a wrong one raises, when
  // it is opened.
  if (!Active()) {
    indexFieldNames_ = names;
    userRange_ = false;
    return;
  }
  CheckBrowseMode();
  std::string old = indexFieldNames_;
  indexFieldNames_ = names;
  userRange_ = false;
  Row* current = CurrentRow();
  try {
    bindIndex();
    bindMaster();
  } catch (...) {
    // A failure comes after the old index has been discarded, so the previous field list is bound
    // again before the error goes on. Otherwise the open dataset would be left with a half-built
    // binding.
    indexFieldNames_ = old;
    indexName_.clear();
    bindIndex();
    bindMaster();
    throw;
  }
  buildView();
  // The cursor follows the record, not the position: the current row is looked up in the reordered
  // view, and if it is no longer shown the first record becomes current.
  int idx = current ? ViewIndexOf(current) : -1;
  SetCursorIndex(idx < 0 ? 0 : idx);
  SettleCursor();
  Resync();
  DataEvent(deDataSetChange, 0);
}

void TClientDataSet::AddIndex(const std::string& name, const std::string& fields, TIndexOptions options,
                              const std::string& descFields, const std::string& caseInsFields, int groupingLevel) {
  if (Active()) {
    // The lists are thrown away; the calls are made so that an unknown field raises before the
    // definition is added. A closed dataset skips this check.
    GetFieldList(fields);
    GetFieldList(descFields);
    GetFieldList(caseInsFields);
  }
  // Blank parts are not counted: "A;;B" has 2 fields, so grouping levels 0 to 2 are accepted and 3
  // raises.
  int count = 0;
  for (std::string_view rest = fields; !rest.empty();) {
    std::size_t sep = rest.find(';');
    if (!Trim(std::string(rest.substr(0, sep))).empty()) ++count;
    rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
  }
  if (groupingLevel < 0 || groupingLevel > count)
    DatabaseError(Format("Grouping level %d exceeds the index's %d fields", {groupingLevel, count}), this);
  indexDefs_.Add(name, fields, options, descFields, caseInsFields)->SetGroupingLevel(groupingLevel);
}

void TClientDataSet::DeleteIndex(const std::string& name) {
  int i = indexDefs_.IndexOf(name);
  if (i < 0) DatabaseError(Format("Index '%s' not found", {name}), this);
  // An index in use is given up while its definition still exists, since bindIndex looks the
  // definition up by name.
  if (AnsiSameText(indexName_, name)) SetIndexFieldNames("");
  indexDefs_.Delete(i);
}

void TClientDataSet::SetIndexName(const std::string& name) {
  if (name.empty()) {
    // An empty name drops a named index but leaves an order set through IndexFieldNames alone.
    if (!indexName_.empty()) SetIndexFieldNames("");
    return;
  }
  const TIndexDef* def = indexDefs_.Find(name);
  if (!def) DatabaseError(Format("Index '%s' not found", {name}), this);
  // The name must be set before applyIndex, because bindIndex finds the definition's options
  // through it. With the field names cleared, an open dataset whose new index cannot be bound
  // falls back to having no index.
  indexName_ = def->Name();
  indexFieldNames_.clear();
  applyIndex(def->Fields());
}

std::vector<std::string> TClientDataSet::GetIndexNames() const {
  std::vector<std::string> out;
  for (int i = 0; i < indexDefs_.Count(); ++i) out.push_back(indexDefs_.Items(i)->Name());
  return out;
}

void TClientDataSet::GetIndexNames(TStrings* list) const {
  if (!list) return;
  list->BeginUpdate();
  list->Clear();
  for (const std::string& n : GetIndexNames()) list->Add(n);
  list->EndUpdate();
}

int TClientDataSet::IndexFieldCount() const {
  // An open dataset answers from the bound fields; a closed one has none bound and resolves the
  // names each time.
  if (Active()) return static_cast<int>(cursor_->indexFields.size());
  return static_cast<int>(GetFieldList(indexFieldNames_).size());
}

TField* TClientDataSet::IndexFields(int index) const {
  std::vector<TField*> list = Active() ? cursor_->indexFields : GetFieldList(indexFieldNames_);
  if (index < 0 || index >= static_cast<int>(list.size()))
    throw EListError(Format("List index out of bounds (%d)", {index}));
  return list[static_cast<std::size_t>(index)];
}

void TClientDataSet::SetIndexFields(int index, TField* field) {
  std::vector<TField*> list = Active() ? cursor_->indexFields : GetFieldList(IndexFieldNames());
  if (index < 0 || index >= static_cast<int>(list.size()))
    throw EListError(Format("List index out of bounds (%d)", {index}));
  if (!field) DatabaseError("Field missing", this);
  // The list is a copy; the change takes effect by rebuilding the names. With A;B and C put at
  // index 1, the dataset gets the plain index A;C, and a named index is given up on the way.
  list[static_cast<std::size_t>(index)] = field;
  std::string names;
  for (const TField* f : list) names += (names.empty() ? "" : ";") + f->FieldName();
  SetIndexFieldNames(names);
}

int TClientDataSet::KeySize() const {
  int size = 0;
  if (Active())
    for (const TField* f : cursor_->indexFields) size += f->DataSize();
  return size;
}

int TClientDataSet::DataSize() const {
  if (!store_) return 0;
  std::size_t bytes = 0;
  for (const RowPtr& r : store_->rows) {
    if (!r) continue;
    // Small cells are covered by their own size; only those keeping their text on the heap add its
    // length. The total is capped at the largest int instead of wrapping round.
    bytes += sizeof(Row) + r->cellCount * sizeof(Cell);
    for (std::uint32_t i = 0; i < r->cellCount; ++i)
      if ((*r)[i].kind() == Cell::kHeap) bytes += (*r)[i].text().size();
  }
  return static_cast<int>(std::min<std::size_t>(bytes, std::numeric_limits<int>::max()));
}

std::vector<TField*> TClientDataSet::SearchableIndexFields() const {
  return cursor_->index && cursor_->less.plain() ? cursor_->indexFields : std::vector<TField*>{};
}

// The return value says whether the question was answered here, not whether a record was found:
// true with index -1 means that no visible record matches. False, given for small views and for
// fields without a store column, leaves the search to the caller.
bool TClientDataSet::FindByKeys(const std::vector<TField*>& fields, const std::vector<Cell>& keys, int& index) {
  constexpr int kMinRows = 64;
  constexpr std::size_t kMaxIndexes = 4;
  dbimpl::Cursor& c = *cursor_;
  if (!store_ || ViewCount() < kMinRows) return false;
  for (TField* f : fields)
    if (FieldSlot(*f) < 0) return false;
  auto it = std::find_if(c.searchIndexes.begin(), c.searchIndexes.end(),
                         [&](const dbimpl::Cursor::SearchIndex& si) { return si.fields == fields; });
  if (it == c.searchIndexes.end()) {
    // The search index built first makes room, however recently it was used.
    if (c.searchIndexes.size() >= kMaxIndexes) c.searchIndexes.erase(c.searchIndexes.begin());
    dbimpl::IndexLess less;
    for (TField* f : fields) less.keys.push_back({f, static_cast<std::size_t>(FieldSlot(*f))});
    dbimpl::Cursor::SearchIndex si{fields, std::make_unique<std::set<Row*, dbimpl::IndexLess>>(less)};
    // All the store's rows go in, not just the visible ones, so a new filter or range does not
    // invalidate the index. Visibility is checked for each candidate below.
    for (const RowPtr& r : store_->rows)
      if (r) si.rows->insert(r.get());
    c.searchIndexes.push_back(std::move(si));
    it = c.searchIndexes.end() - 1;
  }
  // Candidates come in natural order; the view may be ordered otherwise.
  auto lo = it->rows->lower_bound(dbimpl::KeyProbe{&keys, false});
  auto hi = it->rows->upper_bound(dbimpl::KeyProbe{&keys, true});
  index = -1;
  for (auto r = lo; r != hi; ++r) {
    int pos = ViewIndexOf(*r);
    if (pos < 0) continue;
    // With a sorted view the candidates can come in another order than they are shown in, so all
    // of them are examined and the lowest position wins: 9, 3, 7 gives 3. Without an index both
    // orders agree, and the first visible candidate will do.
    if (index < 0 || pos < index) index = pos;
    if (!c.index) break;
  }
  return true;
}

// ---------------------------------------------------------------- master/detail

void TClientDataSet::SetMasterSource(TDataSource* source) {
  if (source == masterSource_) return;
  if (source && source->DataSet() == this) DatabaseError("Circular datalinks are not allowed", this);
  // The old source must stop notifying this dataset before the pointer is replaced, as nothing
  // here would remember it afterwards.
  if (masterSource_) masterSource_->RemoveFreeNotification(this);
  masterSource_ = source;
  if (source) source->FreeNotification(this);
  masterLink_->SetDataSource(source);
  if (Active()) {
    CheckBrowseMode();
    bindMaster();
    buildView();
    First();
  }
}

void TClientDataSet::SetMasterFields(const std::string& names) {
  if (names == masterFields_) return;
  masterFields_ = names;
  // bindMaster resolves the names only when this list is empty, so without clearing it the old
  // fields would stay in use.
  masterLink_->fields.clear();
  if (Active()) {
    CheckBrowseMode();
    bindMaster();
    buildView();
    First();
  }
}

void TClientDataSet::bindMaster() {
  // Sets the range that ties the records to the master. With an index, the master fields pair with
  // its leading fields by position, whatever their names: master field Id over an index CustNo;Day
  // limits CustNo. Without an index, they pair with the fields of the same name. No master, no
  // names or an inactive link leaves the range off.
  dbimpl::Cursor& c = *cursor_;
  c.rangeActive = c.rangeEmpty = c.rangeUsesIndex = false;
  c.rangeFields.clear();
  c.rangeKeys.clear();
  if (!masterSource_ || blankNames(masterFields_) || !masterLink_->Active()) return;
  TDataSet* master = masterLink_->DataSet();
  if (!master) return;
  if (masterLink_->fields.empty()) masterLink_->resolveFields();
  const std::vector<TField*>& mf = masterLink_->fields;
  if (mf.empty()) return;
  if (c.index) {
    if (c.indexFields.size() < mf.size())
      DatabaseError("Master fields and index fields do not match", this);
    c.rangeFields.assign(c.indexFields.begin(), c.indexFields.begin() + static_cast<std::ptrdiff_t>(mf.size()));
    c.rangeUsesIndex = true;
  } else {
    for (TField* m : mf) c.rangeFields.push_back(FieldByName(m->FieldName()));
  }
  for (TField* f : c.rangeFields)
    if (FieldSlot(*f) < 0) DatabaseError(Format("Field '%s' cannot be used in an index", {f->FieldName()}), this);
  // Switched on only after the fields have been paired and checked, so an error above does not
  // leave a range with unusable fields in force.
  c.rangeActive = true;
  if (master->IsEmpty()) {
    // An empty master has no keys to give. The range stays active and matches nothing, so no
    // details are shown instead of all of them.
    c.rangeEmpty = true;
    return;
  }
  for (std::size_t i = 0; i < mf.size(); ++i) c.rangeKeys.push_back(c.rangeFields[i]->VariantToCell(mf[i]->AsVariant()));
}

// Tells whether following the master again would change nothing: the range is the one already
// bound, the keys convert to identical cells, and resettling would go unnoticed. Whenever this is
// in doubt the answer is false, which merely costs the full update in MasterChanged.
bool TClientDataSet::settledOnMaster() {
  if (aggregatesActive_) return false;
  const dbimpl::Cursor& c = *cursor_;
  const std::vector<TField*>& mf = masterLink_->fields;
  if (!c.rangeActive || mf.empty() || !masterSource_ || !masterLink_->Active()) return false;
  TDataSet* master = masterLink_->DataSet();
  if (!master) return false;
  if (master->IsEmpty()) {
    if (!c.rangeEmpty) return false;
  } else {
    if (c.rangeEmpty || mf.size() != c.rangeKeys.size() || mf.size() != c.rangeFields.size()) return false;
    // The keys as bindMaster takes them; one that does not convert is left
    // to MasterChanged to raise where it always did.
    try {
      for (std::size_t i = 0; i < mf.size(); ++i)
        if (!c.rangeFields[i]->VariantToCell(mf[i]->AsVariant()).identical(c.rangeKeys[i])) return false;
    } catch (...) {
      return false;
    }
  }
  return ResettleIsSilent();
}

void TClientDataSet::MasterChanged() {
  if (!Active()) return;
  // A master edit or post that leaves the keys as they were, over details
  // already settled on their first record that nobody listens to.
  if (settledOnMaster()) return;
  CheckBrowseMode();
  dbimpl::Cursor& c = *cursor_;
  bool wasActive = c.rangeActive, wasEmpty = c.rangeEmpty;
  // The keys before, in a vector kept for it: a master scrolls once per record.
  std::vector<Cell>& oldKeys = c.previousRangeKeys;
  // After the swap c.rangeKeys holds a stale set, which bindMaster clears and refills, so both
  // vectors keep their memory from one master record to the next.
  oldKeys.swap(c.rangeKeys);
  bindMaster();
  bool same = wasActive == c.rangeActive && wasEmpty == c.rangeEmpty && oldKeys.size() == c.rangeKeys.size();
  for (std::size_t i = 0; same && i < oldKeys.size(); ++i) same = oldKeys[i].sameAs(c.rangeKeys[i]);
  // With unchanged keys the view already holds the right records, and just the move to the first
  // one remains.
  if (!same) buildView();
  First();
}

void TClientDataSet::MasterDisabled() {
  if (!Active()) return;
  CheckBrowseMode();
  // With the link inactive, bindMaster switches the range off, so the records of all masters
  // appear, still subject to the filter and the user's range.
  bindMaster();
  buildView();
  First();
}

void TClientDataSet::DoOnNewRecord() {
  const dbimpl::Cursor& c = *cursor_;
  // The master's values are copied before the base class does its part, so the new record already
  // belongs to the current master when that runs.
  if (c.rangeActive && !c.rangeEmpty && masterLink_->fields.size() == c.rangeFields.size())
    for (std::size_t i = 0; i < c.rangeFields.size(); ++i)
      c.rangeFields[i]->SetAsVariant(masterLink_->fields[i]->AsVariant());
  TDataSet::DoOnNewRecord();
}

// ---------------------------------------------------------------- the view

bool TClientDataSet::inRange(const Row* row) const {
  const dbimpl::Cursor& c = *cursor_;
  if (c.userRange && c.index) {
    // A negative result places the row before the bound, a positive one after it. For a range of
    // 10 to 20, a row with 20 compares as 0 with the end and is kept unless the end is exclusive.
    // The master range below applies on top of this.
    const int lo = c.less.compareProbe(row, dbimpl::KeyProbe{&c.userLo, false});
    const int hi = c.less.compareProbe(row, dbimpl::KeyProbe{&c.userHi, true});
    if (lo < 0 || hi > 0 || (lo == 0 && c.loExclusive) || (hi == 0 && c.hiExclusive)) return false;
  }
  if (!c.rangeActive) return true;
  if (c.rangeEmpty) return false;
  if (c.rangeUsesIndex) return c.less.compareProbe(row, dbimpl::KeyProbe{&c.rangeKeys, false}) == 0;
  for (std::size_t i = 0; i < c.rangeFields.size(); ++i) {
    TField* f = c.rangeFields[i];
    if (f->CompareCells((*row)[static_cast<std::size_t>(FieldSlot(*f))], c.rangeKeys[i]) != 0) return false;
  }
  return true;
}

bool TClientDataSet::isVisible(const Row* row) {
  // Applies the same tests as buildView, for a single row. The filter comes last, so it is
  // evaluated only for rows that pass the status and range tests.
  if (statusFilter_ != 0) {
    auto st = store_->statuses();
    auto it = st.find(row);
    if (!(statusFilter_ & (1u << (it == st.end() ? usUnmodified : it->second)))) return false;
  }
  return inRange(row) && RecordPassesFilter(row);
}

void TClientDataSet::buildView() {
  // Fills the view but does not touch the cursor index, which still refers to the old contents. On
  // an open dataset the caller must follow with First or set the index and settle it.
  dbimpl::Cursor& c = *cursor_;
  c.view.clear();
  if (c.rangeActive && c.rangeEmpty) return;
  bool filtered = HasActiveFilter();
  if (statusFilter_ != 0) {
    // The records of the statuses asked for, deleted ones from the log.
    auto st = store_->statuses();
    auto statusOf = [&st](const Row* r) {
      auto it = st.find(r);
      return it == st.end() ? usUnmodified : it->second;
    };
    std::vector<Row*> rows;
    for (const RowPtr& r : store_->rows)
      if (r && (statusFilter_ & (1u << statusOf(r.get())))) rows.push_back(r.get());
    // Deleted records are no longer among the store's rows. Their delete entries in the log own
    // them, which keeps these pointers valid for as long as the entries exist.
    if (statusFilter_ & (1u << usDeleted))
      for (const auto& ch : store_->log)
        if (ch.kind == dbimpl::Store::Change::kDelete && !store_->insertedBefore(ch.row)) rows.push_back(ch.row);
    // The rows were gathered in store and log order. The view must be sorted, because key searches
    // and rowAdded use binary search on it.
    std::sort(rows.begin(), rows.end(), [&c](const Row* a, const Row* b) { return c.viewLess(a, b); });
    for (Row* r : rows)
      if (inRange(r) && (!filtered || RecordPassesFilter(r))) c.view.push_back(r);
    return;
  }
  auto consider = [&](Row* r) {
    if (!filtered || RecordPassesFilter(r)) c.view.push_back(r);
  };
  if (c.index && c.rangeActive && c.rangeUsesIndex) {
    // One descent; the end of the range is found walking the rows it holds.
    const dbimpl::KeyProbe last{&c.rangeKeys, true};
    const dbimpl::IndexLess& after = c.less;  // the index's own order, without a copy
    auto it = c.rangeStart(dbimpl::KeyProbe{&c.rangeKeys, false});
    for (; it != c.index->end() && !after(last, *it); ++it)
      if (!c.userRange || inRange(*it)) consider(*it);
    // The end is remembered together with the index it belongs to. An iterator of a std::set
    // survives inserts but not the erasing of its element, so rowRemoving forgets it.
    c.rangeEnd = it;
    c.rangeEndOf = c.index.get();
  } else if (c.index && c.userRange) {
    // A start after the end gives nothing: the walk stops at the first row
    // past the end.
    auto it = c.loExclusive ? c.index->upper_bound(dbimpl::KeyProbe{&c.userLo, true})
                            : c.index->lower_bound(dbimpl::KeyProbe{&c.userLo, false});
    for (; it != c.index->end(); ++it) {
      const int hi = c.less.compareProbe(*it, dbimpl::KeyProbe{&c.userHi, true});
      // For a range of 10 to 20 with an exclusive end over 10, 15, 20, 25, the walk stops at 20
      // without looking at 25.
      if (hi > 0 || (hi == 0 && c.hiExclusive)) break;
      if (inRange(*it)) consider(*it);
    }
  } else if (c.index) {
    for (Row* r : *c.index)
      if (inRange(r)) consider(r);
  } else {
    for (Row* r : store_->naturalOrder())
      if (inRange(r)) consider(r);
  }
}

void TClientDataSet::RefreshView() {
  // Keeps the current record if the new view still shows it, else goes to the first one. It sends
  // no data event; afterUndo does that for its own dataset after the views are rebuilt.
  Row* current = CurrentRow();
  buildView();
  int idx = current ? ViewIndexOf(current) : -1;
  SetCursorIndex(idx < 0 ? 0 : idx);
  SettleCursor();
}

int TClientDataSet::ViewCount() const { return static_cast<int>(cursor_->view.size()); }

// There is no bounds check: the index must lie between 0 and ViewCount() - 1.
Row* TClientDataSet::ViewRow(int index) const { return cursor_->view[static_cast<std::size_t>(index)]; }

int TClientDataSet::ViewIndexOf(const Row* row) const {
  // Mostly asked about the current record.
  const int cur = CursorIndex();
  if (cur >= 0 && cur < ViewCount() && cursor_->view[static_cast<std::size_t>(cur)] == row) return cur;
  return cursor_->indexOf(row);
}

void TClientDataSet::rowAdded(Row* row) {
  if (!Active()) return;
  dbimpl::Cursor& c = *cursor_;
  // An appended record usually sorts last: the hint makes that insert constant time.
  if (c.index) {
    // A wrong hint costs no more than an ordinary insert; the set still puts the row where it
    // belongs.
    auto added = c.index->insert(c.index->end(), row);
    if (c.headsOn) c.headInserted(added);
  }
  // The index and the search indexes hold hidden rows too, so they are updated before the
  // visibility test below, which concerns the view alone.
  for (auto& si : c.searchIndexes) si.rows->insert(si.rows->end(), row);
  if (!isVisible(row)) return;
  // An appended record usually goes last.
  auto it = !c.view.empty() && c.viewLess(c.view.back(), row)
                ? c.view.end()
                : std::lower_bound(c.view.begin(), c.view.end(), row,
                                   [&c](const Row* a, const Row* b) { return c.viewLess(a, b); });
  int pos = static_cast<int>(it - c.view.begin());
  c.view.insert(it, row);
  int cur = CursorIndex();
  if (cur < 0) {
    SetCursorIndex(0);
    SettleCursor();
  } else if (pos <= cur) {
    // A row placed at or before the cursor pushes the current record down by one: with the cursor
    // at 3 and a row added at 1, the same record is now at 4.
    SetCursorIndex(cur + 1);
  }
}

// Must be called while the row is alive and still has its old key values, because the index and
// the search indexes find it by comparing them. With changed keys the lookup would miss it and
// leave a stale pointer behind.
void TClientDataSet::rowRemoving(Row* row) {
  if (EditOriginal() == row && State() == dsEdit) ForgetEditOriginal();
  if (!Active()) return;
  dbimpl::Cursor& c = *cursor_;
  if (c.index) {
    auto it = c.index->find(row);
    if (it != c.index->end()) {
      // The iterator is handed over before the erase, which makes it invalid.
      if (c.headsOn) c.headErasing(it);
      c.index->erase(it);
    }
  }
  c.forgetRangeEnd();
  for (auto& si : c.searchIndexes) si.rows->erase(row);
  int idx = ViewIndexOf(row);
  if (idx < 0) return;
  c.view.erase(c.view.begin() + idx);
  int cur = CursorIndex();
  // Removing record 2 with the cursor at 5 moves the cursor to 4, on the same record. Removing the
  // current record leaves the index on its successor or, at the end, moves it to the new last
  // record.
  if (idx < cur) SetCursorIndex(cur - 1);
  if (CursorIndex() >= ViewCount()) SetCursorIndex(ViewCount() - 1);
  if (ViewCount() == 0) SettleCursor();
}

// Tells whether new values can be written into a row without taking it out of the index and the
// view. That needs unchanged cells in everything that orders or selects it: index keys, search
// index fields and range fields. With a filter the answer is no, since any field may decide. A
// closed dataset holds no positions and always agrees.
bool TClientDataSet::keepsPlace(const Row& row, const Row& values) {
  if (!Active()) return true;
  if (statusFilter_ != 0 || HasActiveFilter()) return false;
  const dbimpl::Cursor& c = *cursor_;
  auto same = [&](std::size_t slot) {
    return slot >= row.cellCount || slot >= values.cellCount || row[slot].identical(values[slot]);
  };
  for (const auto& k : c.less.keys)
    if (!same(k.slot)) return false;
  for (const auto& si : c.searchIndexes)
    for (const TField* f : si.fields)
      if (!same(static_cast<std::size_t>(FieldSlot(*f)))) return false;
  // A range that goes through the index needs no test of its own, as its fields are among the
  // index keys compared above.
  if (c.rangeActive && !c.rangeUsesIndex)
    for (const TField* f : c.rangeFields)
      if (!same(static_cast<std::size_t>(FieldSlot(*f)))) return false;
  // A view that would take the record in or out on a new look.
  return (ViewIndexOf(&row) >= 0) == isVisible(&row);
}

void TClientDataSet::rowKeptInPlace(Row* row, bool keepsCurrent) {
  if (EditOriginal() == row && State() == dsEdit) ForgetEditOriginal();
  if (!Active()) return;
  dbimpl::Cursor& c = *cursor_;
  c.forgetRangeEnd();
  const int idx = ViewIndexOf(row);
  if (idx < 0) return;
  // As rowRemoving then rowAdded at the same place. The cursor goes back to
  // its current record afterwards; only a view of one record settles again.
  const int n = ViewCount();
  if (keepsCurrent) {
    if (n == 1) SettleCursor();
    return;
  }
  // Gives the index that removing and adding the row would have given. With 5 records and both row
  // and cursor at 2, the removal leaves 2 and the insert makes it 3. With both at 4, the removal
  // gives 3 and the insert after it changes nothing.
  int cur = CursorIndex();
  if (n == 1) {
    cur = -1;
  } else {
    if (idx < cur) --cur;
    if (cur >= n - 1) cur = n - 2;
  }
  if (cur < 0) {
    SetCursorIndex(0);
    SettleCursor();
  } else {
    SetCursorIndex(idx <= cur ? cur + 1 : cur);
  }
}

void TClientDataSet::checkUniqueKey(const Row& candidate, const Row* original) const {
  const dbimpl::Cursor& c = *cursor_;
  if (!c.index || !c.unique) return;
  std::vector<Cell> keys;
  // The keys are looked up in the index, which covers all records of the store, so a duplicate
  // hidden by a filter or range is refused too. The record being edited is passed over, or posting
  // it with its key unchanged would fail.
  for (const auto& k : c.less.keys) keys.push_back(candidate[k.slot]);
  auto lo = c.index->lower_bound(dbimpl::KeyProbe{&keys, false});
  auto hi = c.index->upper_bound(dbimpl::KeyProbe{&keys, true});
  for (auto it = lo; it != hi; ++it)
    if (*it != original) DatabaseError("Key violation", this);
}

int TClientDataSet::StoreRecord(RowPtr& buffer, Row* original, int insertAt) {
  dbimpl::Cursor& c = *cursor_;
  // The key check comes before the log or the store is touched, so a violation changes nothing.
  checkUniqueKey(*buffer, original);
  if (original) {
    int oldPos = ViewIndexOf(original);
    // The old values are copied here because updateTaking overwrites them on the next line;
    // undoing the change depends on this copy.
    if (logChanges_) store_->log.push_back({dbimpl::Store::Change::kModify, original, RowPtr(Row::clone(*original))});
    store_->updateTaking(original, *buffer, EditedSlots());
    int idx = ViewIndexOf(original);
    if (idx >= 0) return idx;
    // The edited record may have left the view. The cursor then stays near its old place: position
    // 4 in a view shrunk to 4 records becomes 3, and an empty view gives -1.
    return std::min(oldPos < 0 ? 0 : oldPos, ViewCount() - 1);
  }
  int n = ViewCount();
  if (insertAt > n) insertAt = n;
  // The natural position lies between the view neighbours, so that an
  // inserted record also stays in place among records of equal index keys.
  if (insertAt >= n) {
    buffer->posKey = store_->appendKey();
  } else {
    const Row* next = c.view[static_cast<std::size_t>(insertAt)];
    const Row* prev = insertAt > 0 ? c.view[static_cast<std::size_t>(insertAt - 1)] : nullptr;
    // An index can show neighbours whose natural positions do not ascend. There is no gap to aim
    // for then, so the record goes just before its successor.
    if (!prev || prev->posKey >= next->posKey) {
      buffer->posKey = next->posKey - 1;
    } else {
      // A midpoint needs a gap of at least 2: between 100 and 104 the new key is 102, but between
      // 100 and 101 there is no room. Renumbering makes some, and the next line reads the
      // neighbours' keys afresh.
      if (next->posKey - prev->posKey < 2) store_->renumber();
      buffer->posKey = prev->posKey + (next->posKey - prev->posKey) / 2;
    }
  }
  // The memory is obtained before the record is added, so the log entry below cannot fail for lack
  // of it and leave a record that the log does not know.
  if (logChanges_) store_->log.reserve(store_->log.size() + 1);
  Row* r = store_->add(buffer);
  if (logChanges_) store_->log.push_back({dbimpl::Store::Change::kInsert, r, nullptr});
  int idx = ViewIndexOf(r);
  if (idx >= 0) return idx;
  return std::min(insertAt, ViewCount() - 1);
}

int TClientDataSet::RemoveRecord(int index) {
  Row* r = ViewRow(index);
  if (logChanges_) {
    store_->log.reserve(store_->log.size() + 1);
    // Ownership moves from the store to the log entry, so the row outlives its deletion and can be
    // put back by an undo. Without logging it is removed outright.
    RowPtr held = store_->take(r);
    store_->log.push_back({dbimpl::Store::Change::kDelete, r, std::move(held)});
  } else {
    store_->remove(r);
  }
  // The next record slides into the freed position, so the index stays the same. Removing the last
  // record gives its predecessor, and removing the only one gives -1.
  return std::min(index, ViewCount() - 1);
}

// ---------------------------------------------------------------- clones

void TClientDataSet::CloneCursor(TClientDataSet* source, bool reset, bool keepSettings) {
  if (!source || !source->Active() || !source->store_)
    DatabaseError("Missing data provider or data packet", this);
  if (source == this) return;
  Close();
  if (FieldCount() == 0) FieldDefs().Assign(&source->FieldDefs());
  // The store is shared, not copied, so both datasets work on the same records and the same change
  // log; order, range, filter and position remain separate.
  attachStore(source->store_);
  if (cloneSource_) cloneSource_->RemoveFreeNotification(this);
  cloneSource_ = source;
  source->FreeNotification(this);
  // With keepSettings, this dataset's own index, master and filter remain. Otherwise reset clears
  // them, and without reset they are taken from the source. The dataset is closed meanwhile, so
  // the settings take effect together in Open.
  if (!keepSettings) {
    if (reset) {
      indexFieldNames_.clear();
      indexName_.clear();
      masterFields_.clear();
      SetMasterSource(nullptr);
      SetFiltered(false);
      SetFilter("");
    } else {
      // The definitions are copied one by one into this dataset's own list, so later changes to
      // the source's list do not affect the clone.
      indexDefs_.Clear();
      for (int i = 0; i < source->indexDefs_.Count(); ++i) {
        const TIndexDef* d = source->indexDefs_.Items(i);
        indexDefs_.Add(d->Name(), d->Fields(), d->Options(), d->DescFields(), d->CaseInsFields())
            ->SetGroupingLevel(d->GroupingLevel());
      }
      indexName_ = source->indexName_;
      indexFieldNames_ = source->indexFieldNames_;
      masterFields_ = source->masterFields_;
      SetMasterSource(source->masterSource_);
      SetFilter(source->Filter());
      SetFilterOptions(source->FilterOptions());
      SetFiltered(source->Filtered());
    }
  }
  Open();
}

// ---------------------------------------------------------------- index definitions

TIndexDef* TIndexDefs::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return items_[static_cast<std::size_t>(index)].get();
}

TIndexDef* TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options,
                           const std::string& descFields, const std::string& caseInsFields) {
  // All checks come before the definition is made, so a refused call leaves the list as it was.
  if (name.empty()) DatabaseError("Index name missing");
  if (IndexOf(name) >= 0) DatabaseError(Format("Duplicate index name '%s'", {name}));
  if (Trim(fields).empty()) DatabaseError(Format("Index '%s' has no fields", {name}));
  auto def = std::make_unique<TIndexDef>();
  def->SetName(name);
  def->SetFields(fields);
  def->SetOptions(options);
  def->SetDescFields(descFields);
  def->SetCaseInsFields(caseInsFields);
  items_.push_back(std::move(def));
  // The list keeps ownership. Each definition is allocated separately, so the pointer stays valid
  // while others are added, until this one is deleted.
  return items_.back().get();
}

int TIndexDefs::IndexOf(std::string_view name) const {
  // Names are compared without regard to case, so Add refuses "byname" when "ByName" exists.
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (AnsiSameText(items_[i]->Name(), name)) return static_cast<int>(i);
  return -1;
}

TIndexDef* TIndexDefs::Find(std::string_view name) const {
  int i = IndexOf(name);
  return i < 0 ? nullptr : items_[static_cast<std::size_t>(i)].get();
}

void TIndexDefs::Delete(int index) {
  // Called for its bounds check alone, which raises before erase could be given an invalid
  // position.
  Items(index);
  items_.erase(items_.begin() + index);
}

}  // namespace quorvix
