#pragma once
// TDataSet: the state machine, navigation, field access, events, filters and
// bookmarks of a dataset over an abstract record store. TClientDataSet
// (clientdataset.h) supplies the in-memory store, indexes and master/detail.
//
// The virtual steps run in the order datasets always used:
//   Append/Insert: CheckBrowseMode, DoBeforeInsert, DoBeforeScroll,
//     InternalInsert, (state dsInsert) DoOnNewRecord, DoAfterInsert, DoAfterScroll
//   Edit: CheckBrowseMode, DoBeforeEdit, InternalEdit, (dsEdit), DoAfterEdit
//   Post: DoBeforePost, InternalPost, (dsBrowse), DoAfterPost
// (InternalPost, InternalEdit and InternalDelete go through OnPostError,
// OnEditError and OnDeleteError when they fail with EDatabaseError.)
//   Cancel: DoBeforeCancel, InternalCancel, (dsBrowse), DoAfterCancel
//   Delete: DoBeforeDelete, DoBeforeScroll, InternalDelete, DoAfterDelete, DoAfterScroll
//   Open: DoBeforeOpen, InternalOpen, (dsBrowse), DoAfterOpen, DoAfterScroll
//   Close: DoBeforeClose, InternalClose, (dsInactive), DoAfterClose
// Scrolling, Append and Insert first post a modified record being edited and
// cancel an unmodified one (CheckBrowseMode).

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/fielddefs.h"
#include "platform/db/fields.h"
#include "platform/db/record.h"
#include "platform/rtl/classes/object.h"
#include "platform/rtl/sysutils/variant.h"

namespace quorvix {

class TDataSource;
class TDataLink;
class TStrings;
namespace dbimpl {
class FilterExpr;
}

enum TDataSetState {
  dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue,
  dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};

enum TDataEvent {
  deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange,
  deUpdateRecord, deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange,
  deFocusControl, deParentScroll, deConnectChange, deReconcileError, deDisabledStateChange
};

enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };
using LargeInt = std::int64_t;

enum TLocateOption : unsigned { loCaseInsensitive = 1u, loPartialKey = 2u };
// A set of TLocateOption: {loCaseInsensitive, loPartialKey} or a | b.
struct TLocateOptions {
  unsigned bits = 0;
  constexpr TLocateOptions() = default;
  constexpr TLocateOptions(TLocateOption o) : bits(o) {}
  constexpr TLocateOptions(std::initializer_list<TLocateOption> os) {
    for (TLocateOption o : os) bits |= o;
  }
  constexpr bool Contains(TLocateOption o) const { return (bits & o) != 0; }
};
constexpr TLocateOptions operator|(TLocateOption a, TLocateOption b) { return TLocateOptions{a, b}; }

enum TFilterOption : unsigned { foCaseInsensitive = 1u, foNoPartialCompare = 2u };
struct TFilterOptions {
  unsigned bits = 0;
  constexpr TFilterOptions() = default;
  constexpr TFilterOptions(TFilterOption o) : bits(o) {}
  constexpr TFilterOptions(std::initializer_list<TFilterOption> os) {
    for (TFilterOption o : os) bits |= o;
  }
  constexpr bool Contains(TFilterOption o) const { return (bits & o) != 0; }
};

// Identifies a record of the dataset's store (also across clones); empty
// when there is none. Opaque bytes.
using TBookmark = std::string;
using TBookmarkStr = std::string;

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
enum TDataAction { daFail, daAbort, daRetry };
// Called when a post, edit or delete fails with EDatabaseError: daFail passes
// the error on, daAbort turns it into a silent EAbort, daRetry tries again.
using TDataSetErrorEvent = std::function<void(TDataSet* dataSet, EDatabaseError& error, TDataAction& action)>;
using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& accept)>;

class TDataSet : public TComponent {
  QUORVIX_CLASS(TDataSet, TComponent)
public:
  explicit TDataSet(TComponent* owner = nullptr);
  ~TDataSet() override;

  // ---- structure ----
  TFields& Fields() noexcept { return fields_; }
  const TFields& Fields() const noexcept { return fields_; }
  TFieldDefs& FieldDefs() noexcept { return fieldDefs_; }
  const TFieldDefs& FieldDefs() const noexcept { return fieldDefs_; }
  int FieldCount() const noexcept { return fields_.Count(); }
  // Case-insensitive. FieldByName raises "Field '%s' not found".
  TField* FieldByName(std::string_view fieldName) const;
  TField* FindField(std::string_view fieldName) const;
  TField* FieldByNumber(int fieldNo) const { return fields_.FieldByNumber(fieldNo); }
  // Fields named in a list "A;B" (names trimmed): "Field '%s' not found".
  std::vector<TField*> GetFieldList(std::string_view fieldNames) const;
  std::vector<std::string> GetFieldNames() const;
  // Replaces the list's lines with the field names.
  void GetFieldNames(TStrings* list) const;
  // The data source this dataset follows (a detail's master source), or null.
  virtual TDataSource* GetDataSource() const { return nullptr; }
  // True when the fields were made from the definitions on opening (and are
  // destroyed on closing).
  bool DefaultFields() const noexcept { return defaultFields_; }
  // FieldValues[name]: one field's Value; SetFieldValues needs edit or insert mode.
  Variant FieldValues(std::string_view fieldName) const;
  void SetFieldValues(std::string_view fieldName, const Variant& value);

  // ---- state ----
  bool Active() const noexcept { return state_ != dsInactive; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const noexcept { return state_; }
  bool Modified() const noexcept { return modified_; }
  bool IsEmpty() const;
  bool Bof() const noexcept { return bof_; }
  bool Eof() const noexcept { return eof_; }
  bool Found() const noexcept { return found_; }
  virtual bool CanModify() const { return true; }
  // How the current record stands in the change log (usUnmodified without one).
  virtual TUpdateStatus UpdateStatus() const { return usUnmodified; }
  // Visible records (the posted ones that pass the filter and master range).
  virtual int RecordCount() const;
  // 1-based position among the visible records; -1 while inserting or empty.
  virtual int RecNo() const;
  virtual void SetRecNo(int value);

  // ---- navigation ----
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);

  // ---- editing ----
  void Append();
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  // Append or Insert, assign the values to the fields in order (Empty
  // variants leave a field untouched), then Post.
  void AppendRecord(const std::vector<Variant>& values);
  void InsertRecord(const std::vector<Variant>& values);
  void SetFields(const std::vector<Variant>& values);
  void ClearFields();
  void CheckBrowseMode();
  void UpdateRecord();
  void Refresh();

  // ---- search ----
  // Moves to the first visible record whose key fields ("A;B") hold the
  // values; false (cursor unchanged) when there is none.
  bool Locate(std::string_view keyFields, const Variant& keyValue, TLocateOptions options = {});
  bool Locate(std::string_view keyFields, const std::vector<Variant>& keyValues,
              TLocateOptions options = {});
  // The result field's value of the first matching record, Null when none;
  // the cursor does not move.
  Variant Lookup(std::string_view keyFields, const Variant& keyValue, std::string_view resultField);
  Variant Lookup(std::string_view keyFields, const std::vector<Variant>& keyValues,
                 std::string_view resultField);
  // Several result fields "A;B".
  std::vector<Variant> LookupValues(std::string_view keyFields, const std::vector<Variant>& keyValues,
                                    std::string_view resultFields);

  // Navigation among the records that pass Filter and OnFilterRecord, also
  // while Filtered is off; false (no move) when there is no such record.
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  virtual bool FindRecord(bool restart, bool goForward);
  bool IsSequenced() const noexcept { return true; }
  // True when the data source is this dataset's master or one of its sources.
  virtual bool IsLinkedTo(const TDataSource* source) const;

  // ---- filters ----
  // Expressions: field names (or [quoted names]), literals 'text', numbers,
  // NULL, TRUE/FALSE; = <> < > <= >=, IS [NOT] NULL, and, or, not,
  // parentheses. A text literal ending in * matches by prefix unless
  // foNoPartialCompare. Parse errors raise EDatabaseError when the filter is
  // set while Filtered or when Filtered is switched on.
  const std::string& Filter() const noexcept { return filterText_; }
  void SetFilter(const std::string& text);
  bool Filtered() const noexcept { return filtered_; }
  void SetFiltered(bool value);
  TFilterOptions FilterOptions() const noexcept { return filterOptions_; }
  void SetFilterOptions(TFilterOptions options);
  const TFilterRecordEvent& OnFilterRecord() const noexcept { return onFilterRecord_; }
  void SetOnFilterRecord(TFilterRecordEvent e);

  // ---- bookmarks ----
  TBookmarkStr Bookmark() const { return GetBookmark(); }
  void SetBookmark(const TBookmarkStr& bookmark) { GotoBookmark(bookmark); }
  TBookmark GetBookmark() const;
  // "Record not found" for a record that is gone or not visible.
  void GotoBookmark(const TBookmark& bookmark);
  void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }
  bool BookmarkValid(const TBookmark& bookmark) const;
  // <0, 0, >0 by visible position (empty bookmarks first).
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;

  // ---- controls ----
  // While disabled, data sources get no events (details still follow their
  // master); enabling again sends one data-set change.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const noexcept { return disableCount_ > 0; }

  // ---- events ----
#define QUORVIX_DS_EVENT(Name)                                                        \
  const TDataSetNotifyEvent& Name() const noexcept { return on##Name##_; }            \
  void Set##Name(TDataSetNotifyEvent e) { on##Name##_ = std::move(e); }
  QUORVIX_DS_EVENT(BeforeOpen)
  QUORVIX_DS_EVENT(AfterOpen)
  QUORVIX_DS_EVENT(BeforeClose)
  QUORVIX_DS_EVENT(AfterClose)
  QUORVIX_DS_EVENT(BeforeInsert)
  QUORVIX_DS_EVENT(AfterInsert)
  QUORVIX_DS_EVENT(BeforeEdit)
  QUORVIX_DS_EVENT(AfterEdit)
  QUORVIX_DS_EVENT(BeforePost)
  QUORVIX_DS_EVENT(AfterPost)
  QUORVIX_DS_EVENT(BeforeCancel)
  QUORVIX_DS_EVENT(AfterCancel)
  QUORVIX_DS_EVENT(BeforeDelete)
  QUORVIX_DS_EVENT(AfterDelete)
  QUORVIX_DS_EVENT(BeforeScroll)
  QUORVIX_DS_EVENT(AfterScroll)
  QUORVIX_DS_EVENT(BeforeRefresh)
  QUORVIX_DS_EVENT(AfterRefresh)
#undef QUORVIX_DS_EVENT
  const TDataSetErrorEvent& OnPostError() const noexcept { return onPostError_; }
  void SetOnPostError(TDataSetErrorEvent e) { onPostError_ = std::move(e); }
  const TDataSetErrorEvent& OnEditError() const noexcept { return onEditError_; }
  void SetOnEditError(TDataSetErrorEvent e) { onEditError_ = std::move(e); }
  const TDataSetErrorEvent& OnDeleteError() const noexcept { return onDeleteError_; }
  void SetOnDeleteError(TDataSetErrorEvent e) { onDeleteError_ = std::move(e); }
  const TDataSetNotifyEvent& OnNewRecord() const noexcept { return onNewRecord_; }
  void SetOnNewRecord(TDataSetNotifyEvent e) { onNewRecord_ = std::move(e); }
  const TDataSetNotifyEvent& OnCalcFields() const noexcept { return onCalcFields_; }
  void SetOnCalcFields(TDataSetNotifyEvent e) { onCalcFields_ = std::move(e); }

  // The field class a definition of that type makes (field-class selection).
  virtual TFieldClass GetFieldClass(TFieldType fieldType) const;

protected:
  // ---- event dispatch steps ----
  virtual void DoBeforeOpen();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoAfterClose();
  virtual void DoBeforeInsert();
  virtual void DoAfterInsert();
  virtual void DoBeforeEdit();
  virtual void DoAfterEdit();
  virtual void DoBeforePost();
  virtual void DoAfterPost();
  virtual void DoBeforeCancel();
  virtual void DoAfterCancel();
  virtual void DoBeforeDelete();
  virtual void DoAfterDelete();
  virtual void DoBeforeScroll();
  virtual void DoAfterScroll();
  virtual void DoBeforeRefresh();
  virtual void DoAfterRefresh();
  virtual void DoOnNewRecord();
  virtual void DoOnCalcFields();

  // ---- low-level steps ----
  // Makes the store ready (the fields are bound already).
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  // Runs once the new record buffer is initialised, before dsInsert.
  virtual void InternalInsert() {}
  virtual void InternalEdit() {}
  // Checks the required fields and stores the buffer (WriteBuffer).
  virtual void InternalPost();
  virtual void InternalCancel() {}
  // Removes the current record (RemoveCurrent).
  virtual void InternalDelete();
  // Raises "Field '%s' must have a value" for the first required data field that is null.
  virtual void CheckRequiredFields();
  // Creates the fields from the definitions (default fields).
  virtual void CreateFields();
  // Fills the definitions from persistent fields.
  void InitFieldDefsFromFields();
  virtual void DataEvent(TDataEvent event, std::intptr_t info);
  void SetState(TDataSetState value);
  void CheckActive() const;
  void CheckInactive() const;
  void SetModified(bool value) noexcept { modified_ = value; }
  // Key editing (dsSetKey) of one of the key buffers (0: searches, 1: range
  // start, 2: range end): starts with a copy of that buffer's last key (or an
  // empty one); Post keeps the edited key, Cancel drops it.
  static constexpr int kKeyBuffers = 3;
  void BeginKeyEdit(bool keepLastKey, int which = 0);
  // The last key posted in dsSetKey into that buffer (null before any).
  const dbimpl::Row* KeyBuffer(int which = 0) const noexcept { return keyBuffers_[which].get(); }
  void SetKeyBuffer(int which, dbimpl::RowPtr key) noexcept { keyBuffers_[which] = std::move(key); }
  // While editing: the cells written since Edit (the others still hold the
  // record's values); null when that is not known.
  const std::vector<std::uint32_t>* EditedSlots() const noexcept;
  // Forgets the keys of every buffer.
  void ClearKeyBuffers() noexcept {
    for (auto& k : keyBuffers_) k.reset();
  }

  // ---- the store, supplied by the concrete dataset ----
  virtual int ViewCount() const = 0;
  virtual dbimpl::Row* ViewRow(int index) const = 0;
  // Stores the buffer: as a new record (original null; insertAt is the view
  // position the record was inserted at), or over original. Takes a new
  // record's buffer only on success; over original it may take the buffer's
  // cells and leave the rest. Returns the position the cursor takes afterwards.
  virtual int StoreRecord(dbimpl::RowPtr& buffer, dbimpl::Row* original, int insertAt) = 0;
  // Removes the record at that view position; returns the new cursor position.
  virtual int RemoveRecord(int index) = 0;
  // View position of a record (-1 when not visible).
  virtual int ViewIndexOf(const dbimpl::Row* row) const = 0;
  // The record a bookmark names, or null when it is gone.
  virtual dbimpl::Row* ResolveBookmark(const TBookmark& bookmark) const = 0;
  virtual TBookmark MakeBookmark(const dbimpl::Row* row) const = 0;
  // Rebuilds the visible records (filter or range changed); keeps the cursor
  // on the same record when it is still visible.
  virtual void RefreshView() = 0;
  // Fields of the active index usable for a binary search, or empty.
  virtual std::vector<TField*> SearchableIndexFields() const { return {}; }
  // Finds the first visible record whose data fields hold exactly these
  // cells by a store index; false when no index can serve the search.
  virtual bool FindByKeys(const std::vector<TField*>& /*fields*/, const std::vector<dbimpl::Cell>& /*keys*/,
                          int& /*index*/) {
    return false;
  }

  // True when the record passes Filter and OnFilterRecord (when Filtered).
  bool RecordPassesFilter(const dbimpl::Row* row);
  bool HasActiveFilter() const noexcept;
  // Number of cells a record of this dataset has.
  std::uint32_t CellCount() const noexcept { return cellCount_; }
  // Binds the fields to the store while opening: data fields to their cell
  // (slotOf returns -1 for a field the store lacks: "Field '%s' not found"),
  // calculated and lookup fields to the calculation buffer.
  void BindFields(std::uint32_t cellCount, const std::function<int(const TField&)>& slotOf);
  // The record under the cursor (null when none).
  dbimpl::Row* CurrentRow() const;
  int CursorIndex() const noexcept { return cur_; }
  void SetCursorIndex(int index) noexcept { cur_ = index; }
  // Clamps the cursor to the visible records and sets Bof/Eof for an empty view.
  void SettleCursor() noexcept;
  // The stored record being edited (null when none, or when it was deleted
  // meanwhile through a clone).
  dbimpl::Row* EditOriginal() const noexcept { return editOriginal_; }
  void ForgetEditOriginal() noexcept { editOriginal_ = nullptr; }
  // A field's cell in the records of this dataset (-1 while closed or for
  // calculated fields).
  static int FieldSlot(const TField& field) noexcept {
    return field.FieldKind() == fkData ? field.slot_ : -1;
  }
  // Closes without events and forgets the edit (destructors of subclasses
  // call it while their store still exists).
  void CloseSilently() noexcept;
  // Recomputes calculated fields for the current record and notifies.
  void Resync();
  // True when CheckBrowseMode and First would change nothing and reach no
  // handler: browse mode on the first record (or none), no scroll handlers
  // or calculated fields, and data sources that pass nothing of a data-set
  // change on (disabled ones, or only links that ignore it).
  bool ResettleIsSilent() const;
  // Moves to a view position with the scroll events (BeforeScroll already run).
  void GotoIndex(int index);
  // Scans the visible records from the first for a match (linear or by the index).
  int FindRecordIndex(const std::vector<TField*>& fields, const std::vector<Variant>& values,
                      TLocateOptions options);
  // A value for a new TAutoIncField record.
  virtual std::int64_t NextAutoIncValue(const TField* field);

private:
  friend class TField;
  friend class TDataSource;
  friend class TDataLink;

  const dbimpl::Cell& FieldCell(const TField& field) const;
  void WriteFieldCell(TField& field, dbimpl::Cell cell);
  void AddField(TField* field);
  void RemoveField(TField* field);
  void DestroyDefaultFields();
  void BeginInsertAppend();
  void EndInsertAppend();
  void InitBuffer();
  // A copy of a record for editing, in the spare buffer's memory when it fits.
  dbimpl::RowPtr CopyOfRecord(const dbimpl::Row& row);
  // Drops the buffer after a post or cancel, keeping an edit's for the next Edit.
  void KeepSpareBuffer() noexcept;
  void noteWritten(std::uint32_t slot);
  void CalculateFields();
  void NotifyDataSources(TDataEvent event, std::intptr_t info);
  void CompileFilter();
  void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& onError);
  bool MatchesValues(const dbimpl::Row* row, const std::vector<TField*>& fields,
                     const std::vector<dbimpl::Cell>& keys, const std::vector<Variant>& values,
                     TLocateOptions options);

  TFields fields_;
  TFieldDefs fieldDefs_;
  bool defaultFields_ = false;
  TDataSetState state_ = dsInactive;
  bool modified_ = false;
  bool bof_ = true;
  bool eof_ = true;
  bool found_ = false;
  int cur_ = -1;
  std::uint32_t cellCount_ = 0;
  dbimpl::RowPtr buffer_;          // the record being edited or inserted, or the key
  dbimpl::RowPtr spare_;           // an edit buffer kept for the next Edit (one allocation less a record)
  // Cells written since Edit, so that a post compares those only.
  static constexpr std::size_t kWrittenMax = 16;
  std::vector<std::uint32_t> written_;
  bool writtenAll_ = false;
  // The record the edit buffer (or the spare one) was copied from, and its
  // serial and version then: while they still match, the buffer holds its
  // cells except those in written_, and the next Edit of it copies those only.
  const dbimpl::Row* editFrom_ = nullptr;
  std::uint64_t editFromSerial_ = 0;
  std::uint32_t editFromVersion_ = 0;
  int requiredFields_ = 0;  // fields with Required set
  dbimpl::RowPtr keyBuffers_[kKeyBuffers];  // the last keys edited in dsSetKey
  int keyTarget_ = 0;                       // the buffer being edited
  dbimpl::Row* editOriginal_ = nullptr;
  int insertAt_ = 0;
  bool appending_ = false;
  bool hasCalcFields_ = false;
  TDataSetState disableState_ = dsInactive;
  std::vector<dbimpl::Cell> calc_;  // calculated values of the current record
  const dbimpl::Row* filterRow_ = nullptr;
  std::vector<TDataSource*> dataSources_;
  int disableCount_ = 0;
  std::string filterText_;
  bool filtered_ = false;
  TFilterOptions filterOptions_;
  std::unique_ptr<dbimpl::FilterExpr> filterExpr_;
  TFilterRecordEvent onFilterRecord_;
  TDataSetErrorEvent onPostError_, onEditError_, onDeleteError_;
  TDataSetNotifyEvent onBeforeOpen_, onAfterOpen_, onBeforeClose_, onAfterClose_,
      onBeforeInsert_, onAfterInsert_, onBeforeEdit_, onAfterEdit_, onBeforePost_,
      onAfterPost_, onBeforeCancel_, onAfterCancel_, onBeforeDelete_, onAfterDelete_,
      onBeforeScroll_, onAfterScroll_, onBeforeRefresh_, onAfterRefresh_, onNewRecord_, onCalcFields_;
  std::int64_t autoIncSeed_ = 0;
};

}  // namespace quorvix
