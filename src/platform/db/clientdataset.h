#pragma once
// TClientDataSet: the in-memory dataset. Records live in a store that clones
// (CloneCursor) share; each cursor keeps its own ordering (IndexFieldNames),
// filter and master range.
//
// Master/detail: with MasterSource and MasterFields ("A;B") set, the dataset
// shows only the records whose first IndexFieldNames fields equal the
// master's current values of MasterFields (without IndexFieldNames, the
// detail fields named like the master fields). A master without a current
// record gives an empty detail; an inactive master shows everything. New
// records take the master's values in those fields. Navigating costs time in
// proportion to the visible records: the index finds a key's records by
// binary search and is kept up to date on post and delete.
//
// Closing keeps the records (a later Open shows them again); EmptyDataSet
// removes them; CreateDataSet makes a new empty store from the persistent
// fields when there are any (refreshing FieldDefs from them), else from the
// definitions.

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/aggregates.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/rtl/classes/stringlist.h"

namespace quorvix {

class TStream;

namespace dbimpl {
struct Store;
struct Cursor;
}  // namespace dbimpl

enum TIndexOption : unsigned {
  ixPrimary = 1u, ixUnique = 2u, ixDescending = 4u, ixCaseInsensitive = 8u, ixExpression = 16u,
  ixNonMaintained = 32u
};
struct TIndexOptions {
  unsigned bits = 0;
  constexpr TIndexOptions() = default;
  constexpr TIndexOptions(TIndexOption o) : bits(o) {}
  constexpr TIndexOptions(std::initializer_list<TIndexOption> os) {
    for (TIndexOption o : os) bits |= o;
  }
  constexpr bool Contains(TIndexOption o) const { return (bits & o) != 0; }
};

// A named index: its fields ("A;B"), options, and the fields that sort
// descending or ignore letter case (ixDescending / ixCaseInsensitive alone
// mean every field). ixPrimary and ixUnique refuse a second record with the
// same key ("Key violation"); ixExpression and ixNonMaintained are kept only.
class TIndexDef {
public:
  const std::string& Name() const noexcept { return name_; }
  void SetName(const std::string& v) { name_ = v; }
  const std::string& Fields() const noexcept { return fields_; }
  void SetFields(const std::string& v) { fields_ = v; }
  TIndexOptions Options() const noexcept { return options_; }
  void SetOptions(TIndexOptions v) noexcept { options_ = v; }
  const std::string& DescFields() const noexcept { return descFields_; }
  void SetDescFields(const std::string& v) { descFields_ = v; }
  const std::string& CaseInsFields() const noexcept { return caseInsFields_; }
  void SetCaseInsFields(const std::string& v) { caseInsFields_ = v; }
  // How many leading fields make the groups of aggregates and GetGroupState.
  int GroupingLevel() const noexcept { return groupingLevel_; }
  void SetGroupingLevel(int v) noexcept { groupingLevel_ = v; }

private:
  std::string name_, fields_, descFields_, caseInsFields_;
  TIndexOptions options_;
  int groupingLevel_ = 0;
};

class TIndexDefs {
public:
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  TIndexDef* Items(int index) const;
  TIndexDef* operator[](int index) const { return Items(index); }
  // "Duplicate index name '%s'", "Index name missing".
  TIndexDef* Add(const std::string& name, const std::string& fields, TIndexOptions options = {},
                 const std::string& descFields = "", const std::string& caseInsFields = "");
  int IndexOf(std::string_view name) const;
  TIndexDef* Find(std::string_view name) const;
  void Delete(int index);
  void Clear() { items_.clear(); }

private:
  std::vector<std::unique_ptr<TIndexDef>> items_;
};

enum TDataPacketFormat { dfBinary, dfXML, dfXMLUTF8 };

class TClientDataSet : public TDataSet {
  QUORVIX_CLASS(TClientDataSet, TDataSet)
public:
  explicit TClientDataSet(TComponent* owner = nullptr);
  ~TClientDataSet() override;

  // Creates the structure and opens the dataset empty:
  // "Cannot perform this operation on an open dataset" when open,
  // "Field name missing" / "Duplicate field name '%s'" for bad structures.
  void CreateDataSet();
  // Removes every record (of all clones); the dataset stays open.
  void EmptyDataSet();
  // Records of the store, whatever filter or range (the log's size).
  int StoreRecordCount() const;

  // Named indexes. IndexName selects one (clearing IndexFieldNames, and the
  // other way round): "Index '%s' not found".
  TIndexDefs& IndexDefs() noexcept { return indexDefs_; }
  const TIndexDefs& IndexDefs() const noexcept { return indexDefs_; }
  // "Grouping level %d exceeds the index's %d fields" for a level beyond its fields.
  void AddIndex(const std::string& name, const std::string& fields, TIndexOptions options = {},
                const std::string& descFields = "", const std::string& caseInsFields = "",
                int groupingLevel = 0);
  // The grouping level of the current named index (0 without one).
  int GroupingLevel() const;
  // Where the current record stands in its group at that level (1..the
  // grouping level): gbFirst, gbMiddle, gbLast bits (a group of one record
  // is first and last); level 0 or no index: gbMiddle.
  enum TGroupPosInd : unsigned { gbFirst = 1u, gbMiddle = 2u, gbLast = 4u };
  unsigned GetGroupState(int level) const;

  // The dataset's aggregates (aggregates.h); none is worked out while
  // AggregatesActive is off (the default).
  TAggregates& Aggregates() noexcept { return *aggregates_; }
  bool AggregatesActive() const noexcept { return aggregatesActive_; }
  void SetAggregatesActive(bool v) noexcept { aggregatesActive_ = v; }
  // The active aggregates of a grouping level (0 up to the current index's
  // grouping level): a list the dataset owns, by display name with each
  // aggregate as the line's object, brought up to date at every call.
  // "List index out of bounds (%d)" for another level.
  TStringList* ActiveAggs(int level);
  void DeleteIndex(const std::string& name);
  const std::string& IndexName() const noexcept { return indexName_; }
  void SetIndexName(const std::string& name);
  std::vector<std::string> GetIndexNames() const;
  void GetIndexNames(TStrings* list) const;

  // Empty while a named index is selected.
  std::string IndexFieldNames() const { return indexName_.empty() ? indexFieldNames_ : std::string(); }
  // Orders the records by those fields ("A;B", ascending); empty: insertion order.
  void SetIndexFieldNames(const std::string& names);
  int IndexFieldCount() const;
  TField* IndexFields(int index) const;
  // Puts another field at that place of the current index's fields: the
  // dataset is then ordered by that list, as by IndexFieldNames (a named
  // index is left). "List index out of bounds (%d)".
  void SetIndexFields(int index, TField* field);
  // Bytes of one key of the current index: the data sizes of its fields (0 without an index).
  int KeySize() const;
  // Bytes the records of the store take (cells, texts and blobs).
  int DataSize() const;

  // Searches on the active index (IndexFieldNames): the values are for its
  // first fields. "No index currently active" without one.
  // FindKey moves to the first record with exactly those values (false and
  // no move when there is none); FindNearest to the first record at or after
  // them (the last record when all are smaller).
  bool FindKey(const std::vector<Variant>& keyValues);
  void FindNearest(const std::vector<Variant>& keyValues);
  // Shows only the records whose index values lie between the two keys
  // (both inclusive, compared over the fields each key gives); the range
  // keys take those values (EditRangeStart / EditRangeEnd find them).
  void SetRange(const std::vector<Variant>& startValues, const std::vector<Variant>& endValues);
  void CancelRange();
  // Ranges through the fields: SetRangeStart / SetRangeEnd enter dsSetKey
  // with an empty start / end key (KeyExclusive off, KeyFieldCount 0),
  // EditRangeStart / EditRangeEnd keep that key as it was. ApplyRange shows
  // the records between the two keys, compared over KeyFieldCount index
  // fields of each key (0: up to its last field holding a value); an end is
  // inclusive unless its key is KeyExclusive. A key without values does not
  // bound its end.
  void SetRangeStart() { checkIndex(); selectKey(kRangeStartKey); BeginKeyEdit(false, kRangeStartKey); }
  void SetRangeEnd() { checkIndex(); selectKey(kRangeEndKey); BeginKeyEdit(false, kRangeEndKey); }
  void EditRangeStart() { checkIndex(); activeKey_ = kRangeStartKey; BeginKeyEdit(true, kRangeStartKey); }
  void EditRangeEnd() { checkIndex(); activeKey_ = kRangeEndKey; BeginKeyEdit(true, kRangeEndKey); }
  void ApplyRange();
  // True while a range (SetRange or ApplyRange) limits the records.
  bool RangeActive() const noexcept { return userRange_; }
  // Key searches through the fields: SetKey (or EditKey, which keeps the last
  // key) enters dsSetKey, the index fields take the key values, GotoKey /
  // GotoNearest search like FindKey / FindNearest over KeyFieldCount index
  // fields (all of them by default).
  // KeyExclusive and KeyFieldCount belong to the key last chosen (SetKey,
  // EditKey, SetRangeStart...; the search key at first). An exclusive search
  // key makes GotoNearest go past records equal to it.
  void SetKey() { checkIndex(); selectKey(kSearchKey); BeginKeyEdit(false, kSearchKey); }
  void EditKey() { checkIndex(); activeKey_ = kSearchKey; BeginKeyEdit(true, kSearchKey); }
  bool GotoKey();
  void GotoNearest();
  int KeyFieldCount() const noexcept { return keyInfo_[activeKey_].fieldCount; }
  void SetKeyFieldCount(int value) noexcept { keyInfo_[activeKey_].fieldCount = value; }
  bool KeyExclusive() const noexcept { return keyInfo_[activeKey_].exclusive; }
  void SetKeyExclusive(bool value) noexcept { keyInfo_[activeKey_].exclusive = value; }
  bool IsLinkedTo(const TDataSource* source) const override;

  TDataSource* MasterSource() const noexcept { return masterSource_; }
  TDataSource* GetDataSource() const override { return masterSource_; }
  void SetMasterSource(TDataSource* source);
  const std::string& MasterFields() const noexcept { return masterFields_; }
  void SetMasterFields(const std::string& names);

  bool ReadOnly() const noexcept { return readOnly_; }
  void SetReadOnly(bool value) noexcept { readOnly_ = value; }
  bool CanModify() const override { return !readOnly_ && statusFilter_ == 0; }

  // Shares the source's records. Reset: no index, filter or range of the
  // source's; KeepSettings: keeps this dataset's own; otherwise copies the
  // source's index, filter and master link. "Missing data provider or data
  // packet" when the source is not open.
  void CloneCursor(TClientDataSet* source, bool reset, bool keepSettings = false);
  TClientDataSet* CloneSource() const noexcept { return cloneSource_; }

  // Data packets (datapacket.h) of every record, whatever filter or range.
  // dfBinary is written as dfXML. Loading replaces the structure (persistent
  // fields stay and must be in the packet: "Field '%s' not found") and the
  // records, and opens the dataset; a packet that does not read leaves the
  // dataset as it was. Saving needs data: "Missing data provider or data
  // packet".
  void SaveToFile(const std::string& fileName, TDataPacketFormat format = dfBinary);
  void LoadFromFile(const std::string& fileName);
  // From / to the stream's current position (loading reads to its end).
  void SaveToStream(TStream& stream, TDataPacketFormat format = dfBinary);
  void LoadFromStream(TStream& stream);
  std::string SaveToString(TDataPacketFormat format = dfXML);
  void LoadFromString(std::string_view packet);
  std::string XMLData() { return SaveToString(dfXML); }
  void SetXMLData(std::string_view packet) { LoadFromString(packet); }
  // The packet as a string Variant (Null without data); assigning Null or
  // Empty closes the dataset and drops its records.
  Variant Data();
  void SetData(const Variant& data);
  // Adds the records of a packet to the records held, as they are (not as
  // changes: the log does not grow; a change row adds its values now, a
  // deleted one nothing). The packet's fields must be fields of the dataset
  // with the same types ("Field '%s' not found", "Field '%s' is of type %s
  // in the packet and %s in the dataset"); fields it lacks stay null. A
  // dataset without data loads the packet as Data does. A key violation
  // takes the packet's records back out. HitEOF tells that no packet
  // follows: nothing is fetched from elsewhere, so it changes nothing.
  void AppendData(const Variant& data, bool hitEOF);

  // Optional parameters: named values kept with the dataset; those included
  // in packets are written as the attributes of PARAMS (as text) and a
  // loaded packet brings back its own. Unassigned for a name never set.
  Variant GetOptionalParam(std::string_view name) const;
  void SetOptionalParam(const std::string& name, const Variant& value, bool includeInPacket = true);

  // Constraints are checked by a provider, which an in-memory dataset does
  // not have; the calls nest, and ConstraintsDisabled tells whether more
  // disabling than enabling calls were made.
  void DisableConstraints() noexcept { ++constraintsDisabled_; }
  void EnableConstraints() noexcept {
    if (constraintsDisabled_ > 0) --constraintsDisabled_;
  }
  bool ConstraintsDisabled() const noexcept { return constraintsDisabled_ > 0; }

  // The change log, shared by clones: with LogChanges on (off by default
  // for datasets made in C++), each post of a new record, each post over a
  // record and each delete adds one change. ChangeCount is their number.
  // UndoLastChange cancels a pending edit or else takes back the last
  // change (with FollowChange the cursor goes to the record it touched);
  // false when there is nothing to undo. RevertRecord takes back every
  // change of the current record (also a deleted one shown by StatusFilter),
  // CancelUpdates all of them, MergeChangeLog keeps the records as they are
  // and forgets the changes. SavePoint is the number of changes; setting a
  // smaller one takes back the later changes ("Invalid save point" above).
  bool LogChanges() const noexcept { return logChanges_; }
  void SetLogChanges(bool value) noexcept { logChanges_ = value; }
  int ChangeCount() const noexcept;
  bool UndoLastChange(bool followChange);
  void RevertRecord();
  void CancelUpdates();
  void MergeChangeLog();
  int SavePoint() const noexcept { return ChangeCount(); }
  void SetSavePoint(int value);
  TUpdateStatus UpdateStatus() const override;
  // Bits 1 << TUpdateStatus of the records shown; 0 (the default) shows the
  // records as they are now (unmodified, modified and inserted). Any other
  // filter makes the dataset read-only while it holds.
  unsigned StatusFilter() const noexcept { return statusFilter_; }
  void SetStatusFilter(unsigned bits);
  // A packet of the changes: inserted records (RowState 4), modified ones as
  // their original (1) followed by their values now (8), deleted ones (2)
  // with their original values. Loaded, it restores those changes as a log.
  std::string Delta();

protected:
  // Fills the new record's detail fields from the master, then OnNewRecord.
  void DoOnNewRecord() override;
  void InternalOpen() override;
  void InternalClose() override;
  void Notification(TComponent* component, TOperation operation) override;

  int ViewCount() const override;
  dbimpl::Row* ViewRow(int index) const override;
  int StoreRecord(dbimpl::RowPtr& buffer, dbimpl::Row* original, int insertAt) override;
  int RemoveRecord(int index) override;
  int ViewIndexOf(const dbimpl::Row* row) const override;
  dbimpl::Row* ResolveBookmark(const TBookmark& bookmark) const override;
  TBookmark MakeBookmark(const dbimpl::Row* row) const override;
  void RefreshView() override;
  std::vector<TField*> SearchableIndexFields() const override;
  // Exact searches of a large dataset build an index of those fields on
  // first use and keep it up to date until the dataset closes.
  bool FindByKeys(const std::vector<TField*>& fields, const std::vector<dbimpl::Cell>& keys,
                  int& index) override;
  std::int64_t NextAutoIncValue(const TField* field) override;

  // The master's values changed or it scrolled: leave edit mode, re-range,
  // go first. Not virtual, and the steps it runs are final here: a detail
  // that would find everything as it is skips them (settledOnMaster).
  void MasterChanged();
  // The master closed: show everything.
  void MasterDisabled();
  // Tells the aggregates with an OnUpdate handler whose value changed.
  void DataEvent(TDataEvent event, std::intptr_t info) final;
  void DoBeforeScroll() final { TDataSet::DoBeforeScroll(); }
  void DoAfterScroll() final { TDataSet::DoAfterScroll(); }

private:
  class MasterLink;
  friend class MasterLink;
  friend struct dbimpl::Store;

  void bindIndex();
  void applyIndex(const std::string& names);
  void checkIndex() const;
  std::vector<dbimpl::Cell> keyBufferCells();
  bool findKeyCells(const std::vector<dbimpl::Cell>& keys);
  void findNearestCells(const std::vector<dbimpl::Cell>& keys, bool exclusive = false);
  std::vector<dbimpl::Cell> indexKeyCells(const std::vector<Variant>& values) const;
  void bindMaster();
  // True when MasterChanged would change nothing and reach no handler: the
  // range keys the master gives are the ones held, and the re-settle
  // (ResettleIsSilent, through the details of this one too) is silent.
  bool settledOnMaster();
  void buildView();
  bool inRange(const dbimpl::Row* row) const;
  bool isVisible(const dbimpl::Row* row);
  void rowAdded(dbimpl::Row* row);
  // "Key violation" when the current unique index holds another record with the candidate's key.
  void checkUniqueKey(const dbimpl::Row& candidate, const dbimpl::Row* original) const;
  void rowRemoving(dbimpl::Row* row);
  // Whether storing values over the record leaves it where it is in this
  // cursor's index, view and searches (none of them reads a changed cell).
  bool keepsPlace(const dbimpl::Row& row, const dbimpl::Row& values);
  // Such an update: the cursor moves as taking the record out and putting it
  // back would move it (keepsCurrent: the store puts it back on its current
  // record afterwards).
  void rowKeptInPlace(dbimpl::Row* row, bool keepsCurrent);
  void storeCleared();
  void attachStore(std::shared_ptr<dbimpl::Store> store);
  void detachStore();

  std::shared_ptr<dbimpl::Store> store_;
  std::unique_ptr<dbimpl::Cursor> cursor_;
  std::unique_ptr<MasterLink> masterLink_;
  std::string indexFieldNames_;
  std::string indexName_;
  TIndexDefs indexDefs_;
  TDataSource* masterSource_ = nullptr;
  std::string masterFields_;
  bool readOnly_ = false;
  std::vector<Variant> rangeStart_, rangeEnd_;
  bool userRange_ = false;
  static constexpr int kSearchKey = 0, kRangeStartKey = 1, kRangeEndKey = 2;
  struct KeyInfo {
    int fieldCount = 0;
    bool exclusive = false;
  };
  void selectKey(int which) noexcept {
    activeKey_ = which;
    keyInfo_[which] = KeyInfo{};
  }
  std::vector<dbimpl::Cell> rangeKeyCells(int which) const;
  void applyRangeCells(std::vector<dbimpl::Cell> lo, std::vector<dbimpl::Cell> hi);
  KeyInfo keyInfo_[kKeyBuffers];
  friend class TAggregate;
  Variant aggregateValue(const TAggregate& agg) const;
  // The visible records of the current record's group at that level.
  std::pair<int, int> groupBounds(int level) const;
  std::unique_ptr<TAggregates> aggregates_;
  bool aggregatesActive_ = false;
  bool notifyingAggregates_ = false;
  void notifyAggregates();
  std::vector<std::unique_ptr<TStringList>> activeAggLists_;
  struct OptionalParam {
    std::string name;
    Variant value;
    bool inPacket;
  };
  std::vector<OptionalParam> optionalParams_;
  int constraintsDisabled_ = 0;
  bool logChanges_ = false;
  unsigned statusFilter_ = 0;
  void logChanged();
  void afterUndo(dbimpl::Row* touched, bool followChange);
  std::string packet(TDataPacketFormat format, bool changesOnly);
  int activeKey_ = kSearchKey;
  TClientDataSet* cloneSource_ = nullptr;
};

}  // namespace quorvix
