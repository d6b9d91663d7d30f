/*
 * Keeps the cursor, the edit buffer, the field bindings, searches, filters and bookmarks of a
 * dataset whose rows live in a store reached through calls such as ViewRow, StoreRecord and
 * RemoveRecord. The value of state_ decides which row a field reads: the cursor's row while
 * browsing, buffer_ while editing, or a row put in place for a moment by RowScope. Writes pass
 * through WriteFieldCell into buffer_ and reach the store when Post runs InternalPost. Cursor
 * moves call CheckBrowseMode first, which posts or cancels a pending edit, then recompute the
 * calculated fields before the data sources are told.
 */
#include "platform/db/dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/db/datasource.h"
#include "platform/db/filter.h"
#include "platform/db/snapshot.h"
#include "platform/rtl/classes/stringlist.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/strings.h"

namespace quorvix {

using dbimpl::Cell;
using dbimpl::Row;

namespace {

// FieldCell returns a reference, so a null result needs an object that outlives the call.
const Cell kNullCell;

// The states in which WriteFieldCell accepts a write at all. It narrows this further, refusing
// data cells in dsCalcFields or without a buffer.
bool isWriteState(TDataSetState s) {
  return s == dsEdit || s == dsInsert || s == dsSetKey || s == dsCalcFields || s == dsFilter ||
         s == dsNewValue || s == dsInternalCalc;
}

// Counts fkInternalCalc as data too. Code here that needs a cell of the stored row excludes that
// kind again, because BindFields places it in calc_.
bool isDataKind(const TField& f) { return f.FieldKind() == fkData || f.FieldKind() == fkInternalCalc; }

// The types for which loCaseInsensitive and loPartialKey change a comparison. Other types are
// compared cell by cell whatever the options.
bool isTextType(TFieldType t) {
  switch (t) {
    case ftString: case ftFixedChar: case ftWideString: case ftMemo: case ftFmtMemo: case ftGuid:
      return true;
    default:
      return false;
  }
}

// Switches the dataset to a temporary state positioned on a record (field
// reads see that record) and back.
struct RowScope {
  // References to the dataset's own members, so that the constructor and destructor change the
  // dataset itself.
  TDataSetState& state;
  const Row*& row;
  TDataSetState savedState;
  const Row* savedRow;
  RowScope(TDataSetState& st, const Row*& r, TDataSetState temp, const Row* target)
      : state(st), row(r), savedState(st), savedRow(r) {
    // Set directly and not through SetState, so no data source is notified and modified_ keeps its
    // value.
    state = temp;
    row = target;
  }
  // Restores on every way out, exceptions included. Scopes can nest, since each puts back what it
  // found.
  ~RowScope() {
    state = savedState;
    row = savedRow;
  }
};

// Splits at ';', trims each part and drops empty ones: "ID; NAME;" gives ID and NAME, and an empty
// text gives an empty list.
std::vector<std::string> splitNames(std::string_view names) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= names.size()) {
    std::size_t p = names.find(';', start);
    if (p == std::string_view::npos) p = names.size();
    std::string part = Trim(names.substr(start, p - start));
    if (!part.empty()) out.push_back(part);
    // Without a further ';', p is the length of the text, so start ends up one past it and the
    // loop stops.
    start = p + 1;
  }
  return out;
}

}  // namespace

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), fields_(this), fieldDefs_(this) {}

TDataSet::~TDataSet() {
  // The store of a subclass is gone by now: subclasses close in their own
  // destructor; what is left open here is dropped without InternalClose.
  if (state_ != dsInactive) {
    buffer_.reset();
    editOriginal_ = nullptr;
    state_ = dsInactive;
    filterExpr_.reset();
    DestroyDefaultFields();
  }
  while (!dataSources_.empty()) dataSources_.back()->DetachDataSet();
  // Every field in the list goes with the dataset, as it always did.
  std::vector<TField*> all = fields_.list_;
  fields_.clear();
  requiredFields_ = 0;
  while (!all.empty()) {
    TField* f = all.back();
    all.pop_back();
    // Cleared before the delete, so the field's destructor finds no dataset to turn to.
    f->dataSet_ = nullptr;
    delete f;
  }
}

// ---------------------------------------------------------------- structure

TField* TDataSet::FieldByName(std::string_view fieldName) const { return fields_.FieldByName(fieldName); }
TField* TDataSet::FindField(std::string_view fieldName) const { return fields_.FindField(fieldName); }

// Keeps the order of the names, because key values are paired with these fields by index.
std::vector<TField*> TDataSet::GetFieldList(std::string_view fieldNames) const {
  std::vector<TField*> out;
  for (const std::string& n : splitNames(fieldNames)) out.push_back(FieldByName(n));
  return out;
}

std::vector<std::string> TDataSet::GetFieldNames() const {
  std::vector<std::string> out;
  for (TField* f : fields_) out.push_back(f->FieldName());
  return out;
}

void TDataSet::GetFieldNames(TStrings* list) const {
  if (!list) return;
  list->BeginUpdate();
  list->Clear();
  for (TField* f : fields_) list->Add(f->FieldName());
  list->EndUpdate();
}

Variant TDataSet::FieldValues(std::string_view fieldName) const { return FieldByName(fieldName)->Value(); }
void TDataSet::SetFieldValues(std::string_view fieldName, const Variant& value) {
  FieldByName(fieldName)->SetValue(value);
}

void TDataSet::AddField(TField* field) {
  fields_.add(field);
  field->dataSet_ = this;
  // requiredFields_ counts the required fields in the list, so that CheckRequiredFields can return
  // at once when there are none. RemoveField takes the field out of the count again.
  if (field->Required()) ++requiredFields_;
}

void TDataSet::RemoveField(TField* field) {
  // Indexes and links of an open dataset may refer to the field.
  if (state_ != dsInactive && state_ != dsOpening) CloseSilently();
  fields_.remove(field);
  if (field->Required()) --requiredFields_;
  field->dataSet_ = nullptr;
  // A slot of -1 marks an unbound field: it reads as null and WriteFieldCell raises for it.
  field->slot_ = -1;
  field->fieldNo_ = 0;
}

// Several types share a class, such as ftDateTime and ftTimeStamp, so the class alone does not
// give the type back. A type not listed gives an empty TFieldClass.
TFieldClass TDataSet::GetFieldClass(TFieldType fieldType) const {
  switch (fieldType) {
    case ftString: case ftFixedChar: return TFieldClass::Of<TStringField>();
    case ftWideString: return TFieldClass::Of<TWideStringField>();
    case ftSmallint: return TFieldClass::Of<TSmallintField>();
    case ftInteger: return TFieldClass::Of<TIntegerField>();
    case ftWord: return TFieldClass::Of<TWordField>();
    case ftAutoInc: return TFieldClass::Of<TAutoIncField>();
    case ftLargeint: return TFieldClass::Of<TLargeintField>();
    case ftBoolean: return TFieldClass::Of<TBooleanField>();
    case ftFloat: return TFieldClass::Of<TFloatField>();
    case ftCurrency: return TFieldClass::Of<TCurrencyField>();
    case ftBCD: case ftFMTBcd: return TFieldClass::Of<TBCDField>();
    case ftDate: return TFieldClass::Of<TDateField>();
    case ftTime: return TFieldClass::Of<TTimeField>();
    case ftDateTime: case ftTimeStamp: return TFieldClass::Of<TDateTimeField>();
    case ftBytes: return TFieldClass::Of<TBytesField>();
    case ftVarBytes: return TFieldClass::Of<TVarBytesField>();
    case ftBlob: case ftTypedBinary: case ftOraBlob: case ftParadoxOle: case ftDBaseOle:
      return TFieldClass::Of<TBlobField>();
    case ftMemo: case ftFmtMemo: case ftOraClob: return TFieldClass::Of<TMemoField>();
    case ftGraphic: return TFieldClass::Of<TGraphicField>();
    case ftGuid: return TFieldClass::Of<TGuidField>();
    default: return {};
  }
}

void TDataSet::CreateFields() {
  for (int i = 0; i < fieldDefs_.Count(); ++i) fieldDefs_.Items(i)->CreateField(this);
}

// Calculated and lookup fields get no definition. A field without a name raises after the old
// definitions are gone and those before it have been added.
void TDataSet::InitFieldDefsFromFields() {
  fieldDefs_.Clear();
  for (TField* f : fields_) {
    if (f->FieldKind() != fkData && f->FieldKind() != fkInternalCalc) continue;
    if (f->FieldName().empty()) DatabaseError("Field name missing", this);
    // The fields' names are unique already; no search per definition.
    fieldDefs_.append(f->FieldName(), f->DataType(), f->Size(), f->Required());
  }
}

// Deletes only fields that SetActive made from the definitions. Fields that were there before
// opening stay, and a second call does nothing.
void TDataSet::DestroyDefaultFields() {
  if (!defaultFields_) return;
  defaultFields_ = false;
  std::vector<TField*> all = fields_.list_;
  fields_.clear();
  requiredFields_ = 0;
  while (!all.empty()) {
    TField* f = all.back();
    all.pop_back();
    f->dataSet_ = nullptr;
    delete f;
  }
}

// Numbers the fields from 1 and gives each its cell. A data field takes the row index from slotOf,
// any other the next free index in calc_. With ID and NAME at row cells 0 and 1 and a calculated
// TOTAL third, TOTAL gets number 3 and slot 0 of calc_, so a slot means nothing without the
// field's kind.
void TDataSet::BindFields(std::uint32_t cellCount, const std::function<int(const TField&)>& slotOf) {
  cellCount_ = cellCount;
  int calc = 0;
  int no = 0;
  hasCalcFields_ = false;
  for (TField* f : fields_) {
    if (f->FieldName().empty()) DatabaseError("Field name missing", this);
    f->fieldNo_ = ++no;
    if (isDataKind(*f) && f->FieldKind() != fkInternalCalc) {
      int slot = slotOf(*f);
      if (slot < 0) DatabaseError(Format("Field '%s' not found", {f->FieldName()}), this);
      f->slot_ = slot;
    } else {
      f->slot_ = calc++;
      hasCalcFields_ = true;
    }
  }
  // One cell for each field that is not in the row, all starting as null.
  calc_.assign(static_cast<std::size_t>(calc), Cell());
}

// ---------------------------------------------------------------- field cells

const Cell& TDataSet::FieldCell(const TField& field) const {
  // An unbound slot of -1 turns into a huge unsigned number, fails the range checks below and so
  // reads as null.
  std::size_t slot = static_cast<std::size_t>(field.slot_);
  bool data = isDataKind(field) && field.FieldKind() != fkInternalCalc;
  if (!data) {
    // calc_ holds the values of the record last calculated, not of the row being tested, so these
    // fields read as null here.
    if (state_ == dsFilter || state_ == dsOldValue) return kNullCell;
    return slot < calc_.size() ? calc_[slot] : kNullCell;
  }
  const Row* row = nullptr;
  switch (state_) {
    case dsEdit:
    case dsInsert:
    case dsSetKey: row = buffer_.get(); break;
    case dsFilter:
    case dsOldValue:
    case dsCalcFields:
      // A row set by RowScope comes first, then the edit buffer, then the cursor's row.
      row = filterRow_ ? filterRow_ : (buffer_ ? buffer_.get() : CurrentRow());
      break;
    default: row = CurrentRow(); break;
  }
  if (!row || slot >= row->cellCount) return kNullCell;
  return (*row)[slot];
}

// Checks the state, validates the new value, stores it, recalculates and only then notifies. A
// value refused by Validate leaves the old cell in place.
void TDataSet::WriteFieldCell(TField& field, Cell cell) {
  bool data = isDataKind(field) && field.FieldKind() != fkInternalCalc;
  // While calculating, only calculated cells may be written, so a handler of that event cannot
  // alter the record.
  if (!isWriteState(state_) || (data && state_ == dsCalcFields) || (data && !buffer_))
    DatabaseError("Dataset not in edit or insert mode", this);
  // A search key is not a change to the record, and a read-only calculated field still has to be
  // filled, so these states pass.
  if (field.ReadOnly() && state_ != dsSetKey && state_ != dsFilter && state_ != dsCalcFields)
    DatabaseError(Format("Field '%s' cannot be modified", {field.DisplayName()}));
  if (field.slot_ < 0) DatabaseError(Format("Field '%s' not found", {field.FieldName()}), this);
  {
    // validating_ points at the local cell, which dies with this call. The destructor clears the
    // pointer even when Validate raises.
    struct Pending {
      TField& f;
      ~Pending() { f.validating_ = nullptr; }
    } pending{field};
    field.validating_ = &cell;
    field.Validate();
  }
  std::size_t slot = static_cast<std::size_t>(field.slot_);
  if (data) {
    (*buffer_)[slot] = std::move(cell);
    // Makes CheckBrowseMode post the edit; without it the edit is cancelled.
    modified_ = true;
    if (state_ == dsEdit) noteWritten(static_cast<std::uint32_t>(slot));
  } else if (slot < calc_.size()) {
    calc_[slot] = std::move(cell);
  }
  // Writes made by CalculateFields end here; going on would start the calculation again from
  // within itself.
  if (state_ == dsCalcFields) return;
  if (data && hasCalcFields_) CalculateFields();
  field.Change();
  // The field's address travels as the event's info value.
  DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(&field));
}

// Fills the lookup fields first and then fires the calculation event, so a handler can read the
// lookup results.
void TDataSet::CalculateFields() {
  if (!hasCalcFields_) return;
  // Done before the row is checked, so an empty dataset shows nulls and not the values of the
  // record last shown.
  for (Cell& c : calc_) c.clear();
  const Row* row = buffer_ ? buffer_.get() : CurrentRow();
  if (!row) return;
  // From here field reads see this row, and the dsCalcFields state lets writes reach calc_ only.
  RowScope scope(state_, filterRow_, dsCalcFields, row);
  for (TField* f : fields_) {
    if (f->FieldKind() != fkLookup || !f->LookupDataSet()) continue;
    std::vector<Variant> keys;
    // A key that is itself a lookup field must come earlier in the field list, or it still reads
    // as null here.
    for (TField* k : GetFieldList(f->KeyFields())) keys.push_back(k->AsVariant());
    Variant v = f->LookupDataSet()->Lookup(f->LookupKeyFields(), keys, f->LookupResultField());
    f->SetAsVariant(v);
  }
  DoOnCalcFields();
}

// ---------------------------------------------------------------- state

void TDataSet::CheckActive() const {
  if (state_ == dsInactive) DatabaseError("Cannot perform this operation on a closed dataset", this);
}

void TDataSet::CheckInactive() const {
  // dsOpening passes as closed, since SetActive creates the fields in that state.
  if (state_ != dsInactive && state_ != dsOpening)
    DatabaseError("Cannot perform this operation on an open dataset", this);
}

void TDataSet::SetState(TDataSetState value) {
  if (state_ == value) return;
  state_ = value;
  // Each real change of state starts with nothing modified. Setting the same state again returns
  // above and keeps the flag.
  modified_ = false;
  DataEvent(deUpdateState, 0);
}

// Opening creates fields if there are none, compiles the filter, opens the store and puts the
// cursor on the first record. Closing drops the edit buffer without posting it and undoes these
// steps.
void TDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    DoBeforeOpen();
    SetState(dsOpening);
    try {
      if (fields_.Count() == 0) {
        CreateFields();
        // Remembers that these fields came from the definitions, so closing deletes them again.
        defaultFields_ = fields_.Count() > 0;
      }
      // The filter text is parsed against this dataset's fields, so they must exist by now.
      CompileFilter();
      InternalOpen();
    } catch (...) {
      // Set directly, so that the data sources hear of it once, after the clean-up. InternalClose
      // is not called on this path, so an InternalOpen that raises must undo its own work.
      state_ = dsInactive;
      filterExpr_.reset();
      DestroyDefaultFields();
      DataEvent(deUpdateState, 0);
      throw;
    }
    // An empty dataset has cur_ -1 with both bof_ and eof_ set. Otherwise the cursor is at 0 and
    // only bof_ is set.
    bof_ = true;
    cur_ = ViewCount() > 0 ? 0 : -1;
    eof_ = cur_ < 0;
    SetState(dsBrowse);
    CalculateFields();
    DataEvent(deDataSetChange, 0);
    DoAfterOpen();
    if (!IsEmpty()) DoAfterScroll();
  } else {
    DoBeforeClose();
    buffer_.reset();
    editOriginal_ = nullptr;
    editFrom_ = nullptr;  // the next store may reuse addresses and serials
    // The data sources learn of the closing while the store still exists.
    SetState(dsInactive);
    InternalClose();
    filterExpr_.reset();
    cur_ = -1;
    bof_ = eof_ = true;
    // Fields that outlive the closing are unbound; BindFields gives them new slots.
    for (TField* f : fields_) {
      f->slot_ = -1;
      f->fieldNo_ = 0;
    }
    DestroyDefaultFields();
    DoAfterClose();
  }
}

// Closes without firing the close events and swallows errors from the store and the data sources,
// so that nothing escapes the noexcept. A pending edit is lost.
void TDataSet::CloseSilently() noexcept {
  if (state_ == dsInactive) return;
  buffer_.reset();
  editOriginal_ = nullptr;
  editFrom_ = nullptr;
  state_ = dsInactive;
  try {
    InternalClose();
  } catch (...) {
  }
  filterExpr_.reset();
  cur_ = -1;
  bof_ = eof_ = true;
  for (TField* f : fields_) {
    f->slot_ = -1;
    f->fieldNo_ = 0;
  }
  DestroyDefaultFields();
  // Goes through a copy, since a source may detach during its event. Each has its own try block,
  // so one failure does not keep the others from hearing. The false reports controls as enabled
  // even inside DisableControls.
  for (TDataSource* ds : std::vector<TDataSource*>(dataSources_)) {
    try {
      ds->DataEvent(deUpdateState, 0, false);
    } catch (...) {
    }
  }
}

bool TDataSet::IsEmpty() const {
  if (state_ == dsInactive) return true;
  // The new record in the buffer counts, though the view may hold no row yet.
  if (state_ == dsInsert) return false;
  return ViewCount() == 0;
}

int TDataSet::RecordCount() const {
  CheckActive();
  return ViewCount();
}

int TDataSet::RecNo() const {
  CheckActive();
  // A new record has no number until it is posted.
  if (state_ == dsInsert || cur_ < 0) return -1;
  return cur_ + 1;
}

void TDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  // Record numbers start at 1, so number 3 is index 2. A number out of range or that of the
  // current record is ignored, but a pending edit has been ended by then.
  if (value < 1 || value > ViewCount() || value == cur_ + 1) return;
  DoBeforeScroll();
  GotoIndex(value - 1);
}

dbimpl::Row* TDataSet::CurrentRow() const {
  if (cur_ < 0 || cur_ >= ViewCount()) return nullptr;
  return ViewRow(cur_);
}

// Brings the cursor back into the view after rows came or went: with cur_ 5 and five rows left it
// becomes 4. In a view with rows both end flags are cleared, so a caller that needs one sets it
// afterwards.
void TDataSet::SettleCursor() noexcept {
  int n = ViewCount();
  if (n == 0) {
    cur_ = -1;
    bof_ = eof_ = true;
    return;
  }
  if (cur_ < 0) cur_ = 0;
  if (cur_ >= n) cur_ = n - 1;
  bof_ = eof_ = false;
}

void TDataSet::Resync() { CalculateFields(); }

// Fires only the after-scroll event; callers fire DoBeforeScroll themselves, while the old record
// is still current.
void TDataSet::GotoIndex(int index) {
  cur_ = index;
  bof_ = eof_ = false;
  SettleCursor();
  CalculateFields();
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

// ---------------------------------------------------------------- navigation

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  cur_ = ViewCount() > 0 ? 0 : -1;
  // Unlike GotoIndex(0), which clears both flags, First leaves bof_ set.
  bof_ = true;
  eof_ = cur_ < 0;
  CalculateFields();
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  cur_ = ViewCount() - 1;
  eof_ = true;
  // Only an empty view has both ends at once; with a single record Last sets eof_ alone.
  bof_ = cur_ < 0;
  CalculateFields();
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

// Returns the distance really moved. An end flag is set only by trying to go past the end: with
// five rows and cur_ 3, MoveBy(1) goes to 4 with eof_ false, a second one stays at 4, sets eof_
// and returns 0.
int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  DoBeforeScroll();
  int moved = 0;
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = eof_ = false;
    int n = ViewCount();
    if (n == 0) {
      cur_ = -1;
      bof_ = eof_ = true;
    } else {
      // The sum is made in a wider type, so a very large distance cannot overflow before it is cut
      // to the view.
      long long target = static_cast<long long>(cur_) + distance;
      if (target >= n) {
        target = n - 1;
        eof_ = true;
      } else if (target < 0) {
        target = 0;
        bof_ = true;
      }
      moved = static_cast<int>(target - cur_);
      cur_ = static_cast<int>(target);
    }
    CalculateFields();
    DataEvent(deDataSetScroll, moved);
    DoAfterScroll();
  }
  return moved;
}

// ---------------------------------------------------------------- editing

void TDataSet::BeginKeyEdit(bool keepLastKey, int which) {
  // Starts the entry of search keys into buffer_. A kept key is cloned, so Cancel leaves
  // keyBuffers_[which] as it was, and only Post replaces it.
  CheckBrowseMode();
  keyTarget_ = which;
  if (keepLastKey && keyBuffers_[which])
    buffer_.reset(Row::clone(*keyBuffers_[which]));
  else
    buffer_.reset(Row::create(cellCount_));
  editOriginal_ = nullptr;
  SetState(dsSetKey);
  DataEvent(deDataSetChange, 0);
}

// Ends key entry or an edit, so that the caller can move or change the view from dsBrowse.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  if (state_ == dsSetKey) {
    Post();
    return;
  }
  if (state_ == dsEdit || state_ == dsInsert) {
    // Data sources may write their pending values here and so set modified_, which is why this
    // comes before the test.
    UpdateRecord();
    if (modified_)
      Post();
    else
      Cancel();
  }
}

void TDataSet::UpdateRecord() {
  if (state_ == dsEdit || state_ == dsInsert) DataEvent(deUpdateRecord, 0);
}

void TDataSet::InitBuffer() {
  buffer_.reset(Row::create(cellCount_));
  editOriginal_ = nullptr;
  // Otherwise the calculated values of the former record would show beside the new one.
  for (Cell& c : calc_) c.clear();
}

// First half of Append and Insert. It ends a pending edit before they take insertAt_ from the
// view, since posting may change the row count and the cursor.
void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  // The handler of the new record event writes field values, which needs the insert state.
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    buffer_.reset();
    SetState(dsBrowse);
    SettleCursor();
    CalculateFields();
    DataEvent(deDataSetChange, 0);
    throw;
  }
  // Values set by that handler do not count as a change, so CheckBrowseMode cancels a new record
  // that nobody touched.
  modified_ = false;
  CalculateFields();
  DataEvent(deDataSetChange, 0);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Append() {
  BeginInsertAppend();
  insertAt_ = ViewCount();
  // Cancel uses this to go to the last record after an append.
  appending_ = true;
  InitBuffer();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // The new record goes before the current one, or to index 0 when there is none.
  insertAt_ = cur_ < 0 ? 0 : cur_;
  appending_ = false;
  InitBuffer();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  CheckActive();
  // With no record to edit, a new one is inserted.
  if (ViewCount() == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
  DoBeforeEdit();
  // Taken only now, because ending a pending edit or the before-edit event may have changed the
  // current row.
  Row* cur = CurrentRow();
  if (!cur) return;
  buffer_ = CopyOfRecord(*cur);
  // The row in the store that InternalPost will store over; buffer_ is only a copy of it.
  editOriginal_ = cur;
  try {
    CheckOperation([this] { InternalEdit(); }, onEditError_);
  } catch (...) {
    buffer_.reset();
    editOriginal_ = nullptr;
    throw;
  }
  SetState(dsEdit);
  CalculateFields();
  DataEvent(deRecordChange, 0);
  DoAfterEdit();
}

// Records which cells an edit wrote, each once. The linear search stays short because the list
// ends at kWrittenMax, after which the whole record counts as written.
void TDataSet::noteWritten(std::uint32_t slot) {
  if (writtenAll_) return;
  if (std::find(written_.begin(), written_.end(), slot) != written_.end()) return;
  // Past a few cells a scan of the record costs no more than the list.
  if (written_.size() >= kWrittenMax) {
    writtenAll_ = true;
    return;
  }
  written_.push_back(slot);
}

// A null result means that the written cells are not known one by one, or that no edit is under
// way.
const std::vector<std::uint32_t>* TDataSet::EditedSlots() const noexcept {
  return state_ == dsEdit && !writtenAll_ ? &written_ : nullptr;
}

// Address, serial and version must all match before the spare is reused in part: an address can be
// taken by another row, and the version shows updates made elsewhere. After an edit that wrote
// only cell 3, the next edit of the same unchanged record copies just that cell.
dbimpl::RowPtr TDataSet::CopyOfRecord(const Row& row) {
  // The spare buffer of the last edit of this same record, unchanged since
  // but for the cells that edit wrote: those are copied again, the rest is there.
  const bool synced = spare_ && spare_->cellCount == row.cellCount && editFrom_ == &row &&
                      editFromSerial_ == row.serial && editFromVersion_ == row.version && !writtenAll_;
  dbimpl::RowPtr copy;
  if (!spare_ || spare_->cellCount != row.cellCount) {
    copy.reset(Row::clone(row));
  } else {
    copy = std::move(spare_);
    copy->posKey = row.posKey;
    copy->serial = row.serial;
    copy->slot = 0;
    if (synced) {
      // After Cancel the spare still holds the discarded values in exactly these cells, so they
      // must be fetched again.
      for (std::uint32_t i : written_) (*copy)[i] = row[i];
    } else {
      for (std::uint32_t i = 0; i < row.cellCount; ++i) (*copy)[i] = row[i];
    }
  }
  // Emptied only after the copy, which still needs the list of the last edit.
  written_.clear();
  writtenAll_ = false;
  editFrom_ = &row;
  editFromSerial_ = row.serial;
  editFromVersion_ = row.version;
  return copy;
}

// Must run before the state leaves dsEdit, since the state tells an edit buffer from that of a new
// record.
void TDataSet::KeepSpareBuffer() noexcept {
  // Only an edit buffer is left over (a new record's buffer became the record).
  if (buffer_ && state_ == dsEdit) spare_ = std::move(buffer_);
  buffer_.reset();
}

// Repeats the operation until it succeeds or the handler gives up. The action starts as daFail, so
// a handler that sets nothing lets the error through, and any action but daFail and daAbort tries
// again. Other exception types pass straight out. The operation must therefore bear being run
// twice.
void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& onError) {
  for (;;) {
    try {
      operation();
      return;
    } catch (EDatabaseError& e) {
      if (!onError) throw;
      TDataAction action = daFail;
      onError(this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort("Operation aborted");
    }
  }
}

void TDataSet::CheckRequiredFields() {
  if (requiredFields_ == 0) return;
  // IsNull reads the edit buffer, as the state is dsEdit or dsInsert. Read-only fields are exempt,
  // since the user has no way to fill them.
  for (TField* f : fields_)
    if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull())
      DatabaseError(Format("Field '%s' must have a value", {f->DisplayName()}));
}

// One counter serves all the fields, and it is raised before use: a seed of 7 gives 8.
std::int64_t TDataSet::NextAutoIncValue(const TField*) { return ++autoIncSeed_; }

// Numbers the auto-increment fields, checks the required ones and then stores, in this order, so
// that a required auto-increment field left null still passes.
void TDataSet::InternalPost() {
  if (state_ == dsInsert) {
    for (TField* f : fields_) {
      if (f->DataType() != ftAutoInc || f->FieldKind() != fkData || f->slot_ < 0) continue;
      Cell& c = (*buffer_)[static_cast<std::size_t>(f->slot_)];
      // A value already set is kept, and so is the number given by a first try when the handler
      // asks for a retry.
      if (c.isNull()) c.setInt(NextAutoIncValue(f));
    }
  }
  CheckRequiredFields();
  if (state_ == dsEdit && !editOriginal_) DatabaseError("Record not found", this);
  if (state_ != dsEdit) {
    // StoreRecord gives the index at which the cursor then stands.
    cur_ = StoreRecord(buffer_, nullptr, insertAt_);
    return;
  }
  // Storing over the record counts one update; the buffer then differs from
  // it only in the cells written. Any other update meanwhile shows in the version.
  const bool synced = editOriginal_ == editFrom_ && editOriginal_->version == editFromVersion_;
  cur_ = StoreRecord(buffer_, editOriginal_, insertAt_);
  // Without a match editFrom_ becomes null, so the next edit copies the whole record.
  if (synced)
    ++editFromVersion_;
  else
    editFrom_ = nullptr;
}

void TDataSet::Post() {
  CheckActive();
  if (state_ == dsSetKey) {
    // Key entry only fills a key buffer; no record is stored and no post event fires.
    keyBuffers_[keyTarget_] = std::move(buffer_);
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
    return;
  }
  UpdateRecord();
  // Tested again after the events here and below, because a handler may have ended the edit
  // itself.
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforePost();
  if (state_ != dsEdit && state_ != dsInsert) return;
  // An error that leaves this call skips the steps below, so the dataset stays in edit or insert
  // mode.
  CheckOperation([this] { InternalPost(); }, onPostError_);
  KeepSpareBuffer();
  editOriginal_ = nullptr;
  SetState(dsBrowse);
  SettleCursor();
  CalculateFields();
  DataEvent(deDataSetChange, 0);
  DoAfterPost();
}

void TDataSet::Cancel() {
  // The key buffer from before the key entry stays in force.
  if (state_ == dsSetKey) {
    buffer_.reset();
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
    return;
  }
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeCancel();
  if (state_ != dsEdit && state_ != dsInsert) return;
  // Worked out now, since the state is gone by the time it is needed.
  bool wasAppend = state_ == dsInsert && appending_;
  InternalCancel();
  KeepSpareBuffer();
  editOriginal_ = nullptr;
  SetState(dsBrowse);
  if (wasAppend) cur_ = ViewCount() - 1;
  SettleCursor();
  CalculateFields();
  DataEvent(deDataSetChange, 0);
  DoAfterCancel();
}

void TDataSet::InternalDelete() { cur_ = RemoveRecord(cur_); }

void TDataSet::Delete() {
  CheckActive();
  // A record not yet posted is not in the store, so dropping the buffer is all there is to do.
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (ViewCount() == 0 || cur_ < 0) DatabaseError("Cannot perform this operation on an empty dataset", this);
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  // A handler of the events above may have started an insert.
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  // Until here nothing is removed, so an exception from a before-delete handler stops the
  // deletion.
  CheckOperation([this] { InternalDelete(); }, onDeleteError_);
  buffer_.reset();
  editOriginal_ = nullptr;
  SetState(dsBrowse);
  SettleCursor();
  CalculateFields();
  DataEvent(deDataSetChange, 0);
  DoAfterDelete();
  DoAfterScroll();
}

// Assigns by position in the field list and ignores surplus values. An Empty value skips its field
// while a Null one is assigned, so {1, Empty, "x"} sets the first and the third.
void TDataSet::SetFields(const std::vector<Variant>& values) {
  if (state_ != dsEdit && state_ != dsInsert) DatabaseError("Dataset not in edit or insert mode", this);
  int n = std::min<int>(static_cast<int>(values.size()), fields_.Count());
  for (int i = 0; i < n; ++i) {
    const Variant& v = values[static_cast<std::size_t>(i)];
    if (!v.IsEmpty()) fields_.Fields(i)->SetAsVariant(v);
  }
}

void TDataSet::AppendRecord(const std::vector<Variant>& values) {
  Append();
  SetFields(values);
  Post();
}

void TDataSet::InsertRecord(const std::vector<Variant>& values) {
  Insert();
  SetFields(values);
  Post();
}

void TDataSet::ClearFields() {
  if (state_ != dsEdit && state_ != dsInsert) DatabaseError("Dataset not in edit or insert mode", this);
  for (std::uint32_t i = 0; i < buffer_->cellCount; ++i) (*buffer_)[i].clear();
  // The cells were cleared without WriteFieldCell, so the marks it would leave are set here. No
  // validation or field change event takes place.
  writtenAll_ = true;
  modified_ = true;
  CalculateFields();
  DataEvent(deRecordChange, 0);
}

void TDataSet::Refresh() {
  DoBeforeRefresh();
  CheckBrowseMode();
  RefreshView();
  SettleCursor();
  CalculateFields();
  DataEvent(deDataSetChange, 0);
  DoAfterRefresh();
}

// ---------------------------------------------------------------- search

bool TDataSet::MatchesValues(const Row* row, const std::vector<TField*>& fields,
                             const std::vector<Cell>& keys, const std::vector<Variant>& values,
                             TLocateOptions options) {
  // All the fields must match. Calculated and lookup fields count as null, since the row has no
  // cell for them.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    TField* f = fields[i];
    bool data = isDataKind(*f) && f->FieldKind() != fkInternalCalc;
    const Cell& c = data && f->slot_ >= 0 && static_cast<std::uint32_t>(f->slot_) < row->cellCount
                        ? (*row)[static_cast<std::size_t>(f->slot_)]
                        : kNullCell;
    const Variant& v = values[i];
    // A null key matches only a null cell.
    if (v.IsNull() || v.IsEmpty()) {
      if (!c.isNull()) return false;
      continue;
    }
    if (isTextType(f->DataType()) && (options.Contains(loCaseInsensitive) || options.Contains(loPartialKey))) {
      std::string have;
      {
        // AsString reads through the dataset, so the row has to be put in place for the call.
        RowScope scope(state_, filterRow_, dsFilter, row);
        have = f->AsString();
      }
      std::string want = VarToStr(v);
      // Cuts the field's text to the length of the key, so "Maria" matches "Mar". A shorter text
      // is compared whole and fails.
      if (options.Contains(loPartialKey) && have.size() > want.size()) have.resize(want.size());
      bool eq = options.Contains(loCaseInsensitive) ? AnsiSameText(have, want) : have == want;
      if (!eq) return false;
      continue;
    }
    if (f->CompareCells(c, keys[i]) != 0) return false;
  }
  return true;
}

// Returns the view index of a matching row or -1, without moving the cursor. It tries a binary
// search on the index, then FindByKeys, then a scan of the view.
int TDataSet::FindRecordIndex(const std::vector<TField*>& fields, const std::vector<Variant>& values,
                              TLocateOptions options) {
  if (fields.size() != values.size())
    DatabaseError(Format("Locate: %d key values given for %d key fields",
                         {static_cast<int>(values.size()), static_cast<int>(fields.size())}),
                  this);
  std::vector<Cell> keys;
  keys.reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    bool textOpt = isTextType(fields[i]->DataType()) &&
                   (options.Contains(loCaseInsensitive) || options.Contains(loPartialKey));
    // Text compared with options works on the strings, so a null cell just holds the place and
    // keeps keys in step with fields.
    keys.push_back(textOpt ? Cell() : fields[i]->VariantToCell(values[i]));
  }
  int n = ViewCount();
  // Exact keys over a prefix of the index: binary search.
  std::vector<TField*> idx = SearchableIndexFields();
  // Case and partial matching do not follow the order of the index, but they affect text fields
  // only.
  bool exact = options.bits == 0 || std::none_of(fields.begin(), fields.end(), [](TField* f) {
                 return isTextType(f->DataType());
               });
  // The key fields must be the first fields of the index, in the same order.
  if (exact && !fields.empty() && fields.size() <= idx.size() &&
      std::equal(fields.begin(), fields.end(), idx.begin())) {
    // Finds the first row not below the keys, so duplicates give the first of them. With 2, 4, 4,
    // 7 and key 4 the bounds go from 0..4 to 0..2, 0..1 and 1..1.
    int lo = 0, hi = n;
    while (lo < hi) {
      int mid = lo + (hi - lo) / 2;
      const Row* r = ViewRow(mid);
      int c = 0;
      for (std::size_t i = 0; i < fields.size() && c == 0; ++i)
        c = fields[i]->CompareCells((*r)[static_cast<std::size_t>(fields[i]->slot_)], keys[i]);
      if (c < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    // The row found may be greater than the keys: in the same view key 5 lands on 7, which must be
    // refused.
    if (lo < n && MatchesValues(ViewRow(lo), fields, keys, values, options)) return lo;
    return -1;
  }
  // When FindByKeys returns true, its found is the final answer, even if it is -1.
  int found = -1;
  if (exact && !fields.empty() && FindByKeys(fields, keys, found)) return found;
  for (int i = 0; i < n; ++i)
    if (MatchesValues(ViewRow(i), fields, keys, values, options)) return i;
  return -1;
}

bool TDataSet::Locate(std::string_view keyFields, const Variant& keyValue, TLocateOptions options) {
  return Locate(keyFields, std::vector<Variant>{keyValue}, options);
}

bool TDataSet::Locate(std::string_view keyFields, const std::vector<Variant>& keyValues,
                      TLocateOptions options) {
  CheckBrowseMode();
  std::vector<TField*> fields = GetFieldList(keyFields);
  DoBeforeScroll();
  int idx = FindRecordIndex(fields, keyValues, options);
  // If nothing matches, the cursor stays where it is, though the before-scroll event has already
  // fired.
  found_ = idx >= 0;
  if (found_) GotoIndex(idx);
  return found_;
}

Variant TDataSet::Lookup(std::string_view keyFields, const Variant& keyValue, std::string_view resultField) {
  return Lookup(keyFields, std::vector<Variant>{keyValue}, resultField);
}

Variant TDataSet::Lookup(std::string_view keyFields, const std::vector<Variant>& keyValues,
                         std::string_view resultField) {
  std::vector<Variant> r = LookupValues(keyFields, keyValues, resultField);
  // The list is empty only when resultField names no field; a missing record already gives a null.
  return r.empty() ? Variant::Null() : r.front();
}

// Does not call CheckBrowseMode, so neither the cursor nor a pending edit is touched, and the
// search runs on the rows of the view.
std::vector<Variant> TDataSet::LookupValues(std::string_view keyFields, const std::vector<Variant>& keyValues,
                                            std::string_view resultFields) {
  CheckActive();
  std::vector<TField*> fields = GetFieldList(keyFields);
  std::vector<TField*> results = GetFieldList(resultFields);
  int idx = FindRecordIndex(fields, keyValues, {});
  std::vector<Variant> out;
  if (idx < 0) {
    // One null per result field, so the caller can index the list whether or not a record was
    // found.
    out.assign(results.size(), Variant::Null());
    return out;
  }
  // In this state calculated and lookup fields read as null, so only data fields give a value.
  RowScope scope(state_, filterRow_, dsFilter, ViewRow(idx));
  for (TField* f : results) out.push_back(f->AsVariant());
  return out;
}

// Searches the view with the filter text and handler even when filtered_ is off. The text is
// parsed here because filterExpr_ is kept only while filtering.
bool TDataSet::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  std::unique_ptr<dbimpl::FilterExpr> expr;
  if (!Trim(filterText_).empty()) expr = dbimpl::FilterExpr::Parse(filterText_, *this);
  auto passes = [&](const Row* row) {
    RowScope scope(state_, filterRow_, dsFilter, row);
    if (expr && !expr->Evaluate(filterOptions_)) return false;
    bool accept = true;
    if (onFilterRecord_) onFilterRecord_(this, accept);
    return accept;
  };
  int n = ViewCount();
  // With cur_ 2 a search starts at 3 going forward and at 1 going back, so the current record is
  // never found again. A start outside the view skips the loop.
  int start = restart ? (goForward ? 0 : n - 1) : (goForward ? cur_ + 1 : cur_ - 1);
  int found = -1;
  for (int i = start; i >= 0 && i < n; i += goForward ? 1 : -1)
    if (passes(ViewRow(i))) {
      found = i;
      break;
    }
  found_ = found >= 0;
  if (found_) {
    DoBeforeScroll();
    GotoIndex(found);
  }
  return found_;
}

bool TDataSet::IsLinkedTo(const TDataSource* source) const {
  if (!source) return false;
  return std::find(dataSources_.begin(), dataSources_.end(), source) != dataSources_.end();
}

// ---------------------------------------------------------------- filters

bool TDataSet::HasActiveFilter() const noexcept {
  // filterExpr_ is null for a blank filter text, so filtered_ alone does not make a filter active.
  return filtered_ && (filterExpr_ || onFilterRecord_);
}

void TDataSet::CompileFilter() {
  filterExpr_.reset();
  if (filtered_ && !Trim(filterText_).empty()) filterExpr_ = dbimpl::FilterExpr::Parse(filterText_, *this);
}

// A row must pass both the expression and the handler, and the handler is not asked once the
// expression has refused it.
bool TDataSet::RecordPassesFilter(const Row* row) {
  if (!filtered_) return true;
  RowScope scope(state_, filterRow_, dsFilter, row);
  if (filterExpr_ && !filterExpr_->Evaluate(filterOptions_)) return false;
  if (onFilterRecord_) {
    bool accept = true;
    onFilterRecord_(this, accept);
    if (!accept) return false;
  }
  return true;
}

void TDataSet::SetFilter(const std::string& text) {
  if (text == filterText_) return;
  if (filtered_ && Active()) {
    // Parsed before anything is changed, so a text that fails to parse leaves the old filter and
    // view in place.
    auto expr = Trim(text).empty() ? nullptr : dbimpl::FilterExpr::Parse(text, *this);
    CheckBrowseMode();
    filterText_ = text;
    filterExpr_ = std::move(expr);
    RefreshView();
    First();
  } else {
    // Nothing is parsed yet; that happens when the dataset is opened or filtering is switched on.
    filterText_ = text;
  }
}

void TDataSet::SetFiltered(bool value) {
  if (value == filtered_) return;
  if (Active()) {
    CheckBrowseMode();
    std::unique_ptr<dbimpl::FilterExpr> expr;
    // Parsed before filtered_ changes, so an error leaves filtering as it was.
    if (value && !Trim(filterText_).empty()) expr = dbimpl::FilterExpr::Parse(filterText_, *this);
    filtered_ = value;
    filterExpr_ = std::move(expr);
    RefreshView();
    First();
  } else {
    filtered_ = value;
  }
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
  bool changed = options.bits != filterOptions_.bits;
  filterOptions_ = options;
  // On a closed or unfiltered dataset the options are only kept for later.
  if (changed && filtered_ && Active()) {
    CheckBrowseMode();
    RefreshView();
    First();
  }
}

// There is no test for an unchanged handler: each assignment on an open, filtered dataset rebuilds
// the view and goes to the first record.
void TDataSet::SetOnFilterRecord(TFilterRecordEvent e) {
  onFilterRecord_ = std::move(e);
  if (filtered_ && Active()) {
    CheckBrowseMode();
    RefreshView();
    First();
  }
}

// ---------------------------------------------------------------- bookmarks

TBookmark TDataSet::GetBookmark() const {
  if (!Active()) return {};
  const Row* r = CurrentRow();
  return r ? MakeBookmark(r) : TBookmark();
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  CheckBrowseMode();
  Row* r = ResolveBookmark(bookmark);
  // The row may still exist but have no place in the current view, which is an error here as well.
  int idx = r ? ViewIndexOf(r) : -1;
  if (idx < 0) DatabaseError("Record not found", this);
  DoBeforeScroll();
  GotoIndex(idx);
}

// Asks only whether the row can be resolved. GotoBookmark also needs it in the view, so it can
// still raise for a bookmark accepted here.
bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
  if (!Active() || bookmark.empty()) return false;
  return ResolveBookmark(bookmark) != nullptr;
}

// Orders by place in the view. Empty bookmarks come first, then those whose row has no index,
// which count as -1 and equal each other.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
  Row* ra = ResolveBookmark(a);
  Row* rb = ResolveBookmark(b);
  int ia = ra ? ViewIndexOf(ra) : -1, ib = rb ? ViewIndexOf(rb) : -1;
  return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

// ---------------------------------------------------------------- controls and events

void TDataSet::DisableControls() {
  // Only the outermost call notes the state, for EnableControls to compare with.
  if (disableCount_ == 0) disableState_ = state_;
  ++disableCount_;
}

void TDataSet::EnableControls() {
  // A surplus call is ignored, so the count cannot go below zero.
  if (disableCount_ == 0) return;
  if (--disableCount_ == 0) {
    // Only the net effect is reported: an edit begun and posted in between sends no state event
    // here.
    if (disableState_ != state_) NotifyDataSources(deUpdateState, 0);
    if (state_ != dsInactive) NotifyDataSources(deDataSetChange, 0);
  }
}

void TDataSet::DataEvent(TDataEvent event, std::intptr_t info) { NotifyDataSources(event, info); }

// Tells whether going to the first record again would go unnoticed: the cursor and flags are
// already as First leaves them, there is nothing to calculate, no scroll handler is set and every
// data source ignores it.
bool TDataSet::ResettleIsSilent() const {
  if (state_ != dsBrowse || hasCalcFields_ || onBeforeScroll_ || onAfterScroll_) return false;
  const int n = ViewCount();
  if (cur_ != (n > 0 ? 0 : -1) || !bof_ || eof_ != (n == 0)) return false;
  const bool disabled = disableCount_ > 0;
  for (const TDataSource* ds : dataSources_)
    if (!ds->IgnoresResettle(disabled)) return false;
  return true;
}

void TDataSet::NotifyDataSources(TDataEvent event, std::intptr_t info) {
  if (dataSources_.empty()) return;
  bool disabled = disableCount_ > 0;
  // Goes through a snapshot, since an event can attach or detach sources. Disabled controls do not
  // stop the event here; the source is handed the flag.
  for (TDataSource* ds : dbimpl::Snapshot<TDataSource*>(dataSources_)) ds->DataEvent(event, info, disabled);
}

// Defines each step as a call of its event member with the dataset as argument, or as nothing when
// no handler is set.
#define QUORVIX_DS_DISPATCH(Step, Member) \
  void TDataSet::Step() {                 \
    if (Member) Member(this);             \
  }
QUORVIX_DS_DISPATCH(DoBeforeOpen, onBeforeOpen_)
QUORVIX_DS_DISPATCH(DoAfterOpen, onAfterOpen_)
QUORVIX_DS_DISPATCH(DoBeforeClose, onBeforeClose_)
QUORVIX_DS_DISPATCH(DoAfterClose, onAfterClose_)
QUORVIX_DS_DISPATCH(DoBeforeInsert, onBeforeInsert_)
QUORVIX_DS_DISPATCH(DoAfterInsert, onAfterInsert_)
QUORVIX_DS_DISPATCH(DoBeforeEdit, onBeforeEdit_)
QUORVIX_DS_DISPATCH(DoAfterEdit, onAfterEdit_)
QUORVIX_DS_DISPATCH(DoBeforePost, onBeforePost_)
QUORVIX_DS_DISPATCH(DoAfterPost, onAfterPost_)
QUORVIX_DS_DISPATCH(DoBeforeCancel, onBeforeCancel_)
QUORVIX_DS_DISPATCH(DoAfterCancel, onAfterCancel_)
QUORVIX_DS_DISPATCH(DoBeforeDelete, onBeforeDelete_)
QUORVIX_DS_DISPATCH(DoAfterDelete, onAfterDelete_)
QUORVIX_DS_DISPATCH(DoBeforeScroll, onBeforeScroll_)
QUORVIX_DS_DISPATCH(DoAfterScroll, onAfterScroll_)
QUORVIX_DS_DISPATCH(DoBeforeRefresh, onBeforeRefresh_)
QUORVIX_DS_DISPATCH(DoAfterRefresh, onAfterRefresh_)
QUORVIX_DS_DISPATCH(DoOnNewRecord, onNewRecord_)
QUORVIX_DS_DISPATCH(DoOnCalcFields, onCalcFields_)
#undef QUORVIX_DS_DISPATCH

}  // namespace quorvix
