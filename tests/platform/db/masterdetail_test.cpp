// Master/detail links by MasterSource, MasterFields and IndexFieldNames, and
// a table class that numbers its records and attaches children to their
// parent the way the generated tables do.

#include <gtest/gtest.h>

#include <algorithm>

#include "helpers.h"
#include "platform/rtl/sysutils/numbers.h"

namespace quorvix {
namespace {

using dbtest::column;
using Names = std::vector<std::string>;

// Master M(HANDLE, NAME) and detail D(HANDLE_M, ITEM) linked by HANDLE.
struct MasterDetail : ::testing::Test {
  // Members are destroyed in reverse order, so the source goes first, while both datasets still
  // exist.
  TClientDataSet master;
  TClientDataSet detail;
  TDataSource masterSource;

  void SetUp() override {
    master.SetName("M");
    master.FieldDefs().Add("HANDLE", ftInteger);
    master.FieldDefs().Add("NAME", ftString, 10);
    detail.SetName("D");
    detail.FieldDefs().Add("HANDLE_M", ftInteger);
    detail.FieldDefs().Add("ITEM", ftString, 10);
    masterSource.SetDataSet(&master);
    detail.SetMasterSource(&masterSource);
    detail.SetIndexFieldNames("HANDLE_M");
    // Master fields pair with index fields by position, so the names may differ: HANDLE of the
    // master is matched with HANDLE_M here.
    detail.SetMasterFields("HANDLE");
    // Details are finalized before their master, as the generator does.
    detail.CreateDataSet();
    // The detail is already open and linked at this point, so opening the master has to leave it
    // with an empty view.
    master.CreateDataSet();
  }

  // Leaves the master on the new record, so the addDetail calls that follow attach to it.
  void addMaster(int handle, const std::string& name) {
    master.Append();
    master.FieldByName("HANDLE")->SetAsInteger(handle);
    master.FieldByName("NAME")->SetAsString(name);
    master.Post();
  }
  // HANDLE_M is not set here: the link fills it from the master's current record, so the order of
  // calls decides which master a row belongs to.
  void addDetail(const std::string& item) {
    detail.Append();
    detail.FieldByName("ITEM")->SetAsString(item);
    detail.Post();
  }
};

TEST_F(MasterDetail, EmptyMasterGivesEmptyDetail) {
  EXPECT_TRUE(detail.IsEmpty());
  EXPECT_EQ(detail.RecordCount(), 0);
  EXPECT_TRUE(detail.Eof());
}

// One long scenario in which each step builds on the rows and the cursor left by the step before,
// so steps cannot be reordered or dropped alone.
TEST_F(MasterDetail, DetailFollowsScrollingInsertsDeletesAndCancels) {
  addMaster(1, "one");
  addDetail("1a");
  addDetail("1b");
  addMaster(2, "two");
  addDetail("2a");
  addMaster(3, "three");
  // Appending to a detail takes the master's key.
  EXPECT_EQ(detail.RecordCount(), 0);
  addDetail("3a");
  EXPECT_EQ(detail.FieldByName("HANDLE_M")->AsInteger(), 3);

  struct Expect {
    int masterRecNo;
    Names items;
  };
  const Expect walk[] = {{1, {"1a", "1b"}}, {2, {"2a"}}, {3, {"3a"}}};
  for (const Expect& e : walk) {
    // Record numbers start at 1, and moving the master refreshes the detail without any call on
    // the detail itself.
    master.SetRecNo(e.masterRecNo);
    EXPECT_EQ(detail.RecordCount(), static_cast<int>(e.items.size()));
    EXPECT_EQ(column(detail, "ITEM"), e.items) << e.masterRecNo;
    detail.First();
    // RecNo counts within the visible rows, not the store: "3a" is the fourth stored row, yet it
    // is number 1 under master 3.
    EXPECT_EQ(detail.RecNo(), 1);
  }

  // Insert, then cancel, in the detail of master 1.
  master.First();
  detail.Last();
  // Insert places the row before the cursor, which Last put on "1b". The rows share one key, so
  // the place of insertion decides their order: 1a, 1x, 1b.
  detail.Insert();
  EXPECT_EQ(detail.FieldByName("HANDLE_M")->AsInteger(), 1);
  detail.FieldByName("ITEM")->SetAsString("1x");
  detail.Post();
  EXPECT_EQ(column(detail, "ITEM"), (Names{"1a", "1x", "1b"}));
  detail.Append();
  detail.FieldByName("ITEM")->SetAsString("gone");
  detail.Cancel();
  EXPECT_EQ(column(detail, "ITEM"), (Names{"1a", "1x", "1b"}));

  // Delete among the visible rows.
  detail.First();
  detail.Next();
  // First and Next put the cursor on "1x". After the delete it rests on the row that moved up,
  // "1b", which is now number 2.
  detail.Delete();
  EXPECT_EQ(detail.FieldByName("ITEM")->AsString(), "1b");
  EXPECT_EQ(detail.RecNo(), 2);
  // StoreRecordCount covers the rows of every master: five with "1x", four without it, though just
  // two are visible here.
  EXPECT_EQ(detail.StoreRecordCount(), 4);

  // A pending detail edit is posted when the master scrolls.
  detail.Edit();
  detail.FieldByName("ITEM")->SetAsString("1b!");
  // The detail is still in edit state here. Scrolling has to post it before the view changes, and
  // Prior then returns to master 1 to read the stored text.
  master.Next();
  EXPECT_EQ(detail.State(), dsBrowse);
  master.Prior();
  EXPECT_EQ(column(detail, "ITEM"), (Names{"1a", "1b!"}));

  // Deleting the master moves it to the next record; the detail follows.
  master.First();
  // The delete does not cascade: "1a" and "1b!" stay in the detail's store and are counted again
  // once the master is closed.
  master.Delete();
  EXPECT_EQ(master.FieldByName("HANDLE")->AsInteger(), 2);
  EXPECT_EQ(column(detail, "ITEM"), (Names{"2a"}));

  // An inserting master shows an empty detail until it gets a key.
  master.Append();
  EXPECT_TRUE(detail.IsEmpty());
  // The detail follows the field as soon as it is set, before any Post. Key 2 is already in use by
  // another master row, so the rows of that key show up for the unposted one too.
  master.FieldByName("HANDLE")->SetAsInteger(2);
  EXPECT_EQ(column(detail, "ITEM"), (Names{"2a"}));
  master.Cancel();

  // Emptying the master empties the detail; closing it shows everything.
  master.EmptyDataSet();
  EXPECT_TRUE(detail.IsEmpty());
  master.Close();
  // Without an open master nothing restricts the view, so all four stored rows appear: 1a, 1b!, 2a
  // and 3a. An open master with no records, in contrast, gives an empty view.
  EXPECT_EQ(detail.RecordCount(), 4);
  master.Open();
  EXPECT_TRUE(detail.IsEmpty());
}

TEST_F(MasterDetail, ChangingTheMasterKeyMovesTheDetail) {
  addMaster(1, "one");
  addDetail("1a");
  addMaster(2, "two");
  addDetail("2a");
  addDetail("2b");
  master.Edit();
  // The master stands on its second row, whose own details are 2a and 2b. With the key changed to
  // 1 the view switches to "1a" at once, and Post must not change it again.
  master.FieldByName("HANDLE")->SetAsInteger(1);
  EXPECT_EQ(column(detail, "ITEM"), (Names{"1a"}));
  master.Post();
  EXPECT_EQ(column(detail, "ITEM"), (Names{"1a"}));
  // Editing a detail's key moves the record out of the visible rows.
  detail.First();
  detail.Edit();
  // No master has key 7. The row stays in the store but no longer matches the link, so the view is
  // empty after Post.
  detail.FieldByName("HANDLE_M")->SetAsInteger(7);
  detail.Post();
  EXPECT_TRUE(detail.IsEmpty());
  detail.SetMasterSource(nullptr);
  // Unlinked, the detail shows its whole store: the row moved to key 7, and 2a and 2b, whose
  // master changed its key.
  EXPECT_EQ(detail.RecordCount(), 3);
}

// With no index fields given, a master field is matched with the detail field of the same name,
// here HANDLE on both sides.
TEST_F(MasterDetail, LinkByFieldNamesWithoutIndex) {
  TClientDataSet byName;
  byName.FieldDefs().Add("HANDLE", ftInteger);
  byName.FieldDefs().Add("V", ftString, 5);
  // byName is local to the test, so it is destroyed before the fixture's source that it refers to.
  byName.SetMasterSource(&masterSource);
  byName.SetMasterFields("HANDLE");
  byName.CreateDataSet();
  addMaster(1, "one");
  byName.Append();
  byName.FieldByName("V")->SetAsString("x");
  byName.Post();
  addMaster(2, "two");
  EXPECT_TRUE(byName.IsEmpty());
  master.First();
  EXPECT_EQ(column(byName, "V"), (Names{"x"}));
  // Master fields that the index cannot serve are refused.
  TClientDataSet bad;
  bad.FieldDefs().Add("A", ftInteger);
  bad.SetIndexFieldNames("A");
  bad.SetMasterFields("HANDLE;NAME");
  bad.SetMasterSource(&masterSource);
  // The index has one field and the link names two. The setters above accept this, as the mismatch
  // is found when the dataset is opened.
  EXPECT_THROW(bad.CreateDataSet(), EDatabaseError);
}

TEST_F(MasterDetail, DestroyingTheMasterSourceUnlinks) {
  addMaster(1, "one");
  addDetail("1a");
  addMaster(2, "two");
  {
    // The inner scope ends this source's life while the detail is still linked to it. The master
    // stands on key 2, so the detail is empty until then.
    TDataSource other;
    other.SetDataSet(&master);
    detail.SetMasterSource(&other);
    EXPECT_TRUE(detail.IsEmpty());
  }
  // The destroyed source has to clear the detail's reference to it. The detail is then
  // unrestricted and shows "1a", although the master still stands on key 2.
  EXPECT_EQ(detail.MasterSource(), nullptr);
  EXPECT_EQ(detail.RecordCount(), 1);
}

// ---- a table class that numbers records and attaches them to the parent

class TestHandleField : public TIntegerField {
  QUORVIX_CLASS(TestHandleField, TIntegerField)
public:
  using TIntegerField::TIntegerField;
  // The table whose handle this field copies on a new record; not owned. The table itself marks
  // its own number, and null means no link. DoOnNewRecord passes over both.
  TDataSet* link = nullptr;
};

// Gives string fields a class of their own, so that a test can tell whether GetFieldClass was used
// to create them.
class TestTextField : public TStringField {
  QUORVIX_CLASS(TestTextField, TStringField)
public:
  using TStringField::TStringField;
};

// Numbers its records by counting insertions and offers itself as a master through a data source
// it owns. An insert runs through DoBeforeInsert, which makes sure the parent has a row, then
// InternalInsert, which takes the next number, then DoOnNewRecord, which writes that number and
// the parents' handles into the new row.
class NumberedTable : public TClientDataSet {
  QUORVIX_CLASS(NumberedTable, TClientDataSet)
public:
  // The log is optional and borrowed: null records nothing, and a given vector must outlive the
  // table.
  explicit NumberedTable(std::vector<std::string>* log = nullptr)
      : source_(std::make_unique<TDataSource>()), log_(log) {
    source_->SetDataSet(this);
  }
  // Releases the source while the object is still a complete NumberedTable. Children linked to it
  // are unlinked at that moment.
  ~NumberedTable() override { source_.reset(); }

  int LastHandle() const { return lastHandle_; }
  TDataSource* DataSource() const { return source_.get(); }

  TFieldClass GetFieldClass(TFieldType type) const override {
    // Applies to the fields a dataset creates for itself. Integers keep the inherited class, so a
    // TestHandleField comes only from addHandle.
    if (type == ftString) return TFieldClass::Of<TestTextField>();
    return TClientDataSet::GetFieldClass(type);
  }

  // The name and link are set before SetDataSet adds the field to the table, since that step takes
  // the field in under its name. The table is passed as the field's owner.
  TestHandleField* addHandle(const std::string& name, TDataSet* link) {
    auto* f = new TestHandleField(this);
    f->SetFieldName(name);
    f->link = link;
    f->SetDataSet(this);
    return f;
  }

protected:
  // Runs before this table's own insert begins, so a parent row made here is complete by the time
  // the child needs its handle. Insert on the parent comes back to this method for the parent's
  // own master, which carries the step up the whole chain.
  void DoBeforeInsert() override {
    note("before-insert");
    TClientDataSet::DoBeforeInsert();
    if (MasterSource() && MasterSource()->DataSet()) {
      auto* parent = dynamic_cast<NumberedTable*>(MasterSource()->DataSet());
      // Thrown before InternalInsert, so a refused insert stores no row and uses up no number.
      if (!parent) throw EInvalidCast("Invalid class typecast");
      // A parent that is itself being inserted or edited is left alone: its open row serves the
      // child, and a second one must not be created.
      if (parent->IsEmpty() && parent->State() == dsBrowse) {
        parent->Insert();
        parent->Post();
      }
    }
  }
  void InternalInsert() override {
    note("internal-insert");
    TClientDataSet::InternalInsert();
    // Counted after the inherited call, so an insert that fails there takes no number. Nothing
    // lowers the counter, so a cancelled insert leaves a gap.
    ++lastHandle_;
  }
  void DoOnNewRecord() override {
    note("new-record");
    TClientDataSet::DoOnNewRecord();
    // Relies on InternalInsert having run first. Field names ignore case, so this finds a field
    // declared as HANDLE too.
    FieldByName("Handle")->SetAsInteger(lastHandle_);
    for (TField* f : Fields()) {
      auto* h = dynamic_cast<TestHandleField*>(f);
      if (!h || !h->link || h->link == this) continue;
      int v = h->link->FieldByName("Handle")->AsInteger();
      // Numbers start at 1, so zero means that the linked table has no handle to give, and the
      // field is left as it was.
      if (v > 0) h->SetAsInteger(v);
    }
  }

private:
  void note(const char* what) {
    if (log_) log_->push_back(Name() + ":" + what);
  }
  std::unique_ptr<TDataSource> source_;
  std::vector<std::string>* log_;
  // Belongs to the table, not to its records, so emptying the dataset does not start the count
  // again.
  int lastHandle_ = 0;
};

// Parent -> child -> grandchild, each child linked to its parent's own source.
struct NumberedTree : ::testing::Test {
  // Declared before the tables because they keep a pointer to it; it is destroyed after them.
  std::vector<std::string> log;
  NumberedTable parent{&log}, child{&log}, grandchild{&log};

  // Tables must be linked from the top down, since the parent's name becomes part of the child's
  // field name: under "P" the child gets HANDLE_P. A null parent makes the root.
  void link(NumberedTable& table, NumberedTable* up, const std::string& name) {
    table.SetName(name);
    // A handle field linked to its own table holds the record's own number.
    table.addHandle("HANDLE", &table);
    if (up) {
      table.addHandle("HANDLE_" + up->Name(), up);
      table.SetMasterSource(up->DataSource());
      table.SetIndexFieldNames("HANDLE_" + up->Name());
      table.SetMasterFields("HANDLE");
    }
    auto* value = new TestTextField(&table);
    value->SetFieldName("VALUE");
    value->SetSize(255);
    value->SetDataSet(&table);
  }

  void SetUp() override {
    link(parent, nullptr, "P");
    link(child, &parent, "C");
    link(grandchild, &child, "G");
    grandchild.CreateDataSet();
    child.CreateDataSet();
    parent.CreateDataSet();
  }
};

TEST_F(NumberedTree, HandlesCountInsertionsForTheLifeOfTheTable) {
  for (int i = 0; i < 3; ++i) {
    parent.Append();
    parent.Post();
  }
  EXPECT_EQ(column(parent, "HANDLE"), (Names{"1", "2", "3"}));
  parent.EmptyDataSet();
  parent.Append();
  parent.Post();
  // Three insertions came before, so the first row after emptying gets 4, not 1.
  EXPECT_EQ(column(parent, "HANDLE"), (Names{"4"}));
  EXPECT_EQ(parent.LastHandle(), 4);
}

TEST_F(NumberedTree, InsertIntoAnEmptyChainCreatesAncestorsTopDown) {
  log.clear();
  grandchild.Append();
  // The before-insert entries run upwards and the rest downwards, because each parent is inserted
  // and posted inside its child's DoBeforeInsert.
  EXPECT_EQ(log, (Names{"G:before-insert", "C:before-insert", "P:before-insert", "P:internal-insert",
                        "P:new-record", "C:internal-insert", "C:new-record", "G:internal-insert",
                        "G:new-record"}));
  EXPECT_EQ(parent.RecordCount(), 1);
  EXPECT_EQ(child.RecordCount(), 1);
  EXPECT_EQ(grandchild.FieldByName("HANDLE")->AsInteger(), 1);
  EXPECT_EQ(grandchild.FieldByName("HANDLE_C")->AsInteger(), 1);
  EXPECT_EQ(child.FieldByName("HANDLE_P")->AsInteger(), 1);
  grandchild.FieldByName("VALUE")->SetAsString("g1");
  grandchild.Post();

  // A second parent: children follow it, and new children get its handle.
  parent.Append();
  parent.Post();
  EXPECT_TRUE(child.IsEmpty());
  // The child is empty but its parent has a row, so no further parent is created.
  child.Append();
  child.FieldByName("VALUE")->SetAsString("c2");
  child.Post();
  EXPECT_EQ(child.FieldByName("HANDLE_P")->AsInteger(), 2);
  // The child row created automatically for the first parent took number 1. The count runs over
  // the whole table, not per parent.
  EXPECT_EQ(child.FieldByName("HANDLE")->AsInteger(), 2);
  EXPECT_TRUE(grandchild.IsEmpty());
  parent.First();
  EXPECT_EQ(column(child, "HANDLE"), (Names{"1"}));
  child.First();
  EXPECT_EQ(column(grandchild, "VALUE"), (Names{"g1"}));
}

// Rows filled the way a document is read: a parent row stays open while its
// children are appended and posted, then it is posted itself.
TEST_F(NumberedTree, ChildrenOfAParentStillBeingInserted) {
  for (int p = 1; p <= 2; ++p) {
    parent.Append();
    parent.FieldByName("VALUE")->SetAsString("p" + std::to_string(p));
    for (int c = 1; c <= 2; ++c) {
      child.Append();
      child.FieldByName("VALUE")->SetAsString("c" + std::to_string(p) + std::to_string(c));
      // The child is still in insert state, so DoBeforeInsert adds no row to it, and the
      // grandchild takes the handle of the unposted child.
      grandchild.Append();
      grandchild.FieldByName("VALUE")->SetAsString("g" + std::to_string(p) + std::to_string(c));
      grandchild.Post();
      child.Post();
    }
    // Posting the children must not post the parent, whose row is still being filled.
    EXPECT_EQ(parent.State(), dsInsert);
    parent.Post();
  }
  EXPECT_EQ(parent.RecordCount(), 2);
  // Counts the children of both parents; RecordCount would give the two of the current one.
  EXPECT_EQ(child.StoreRecordCount(), 4);
  Names seen;
  parent.First();
  while (!parent.Eof()) {
    child.First();
    while (!child.Eof()) {
      grandchild.First();
      while (!grandchild.Eof()) {
        seen.push_back(parent.FieldByName("VALUE")->AsString() + "/" + child.FieldByName("VALUE")->AsString() + "/" +
                       grandchild.FieldByName("VALUE")->AsString() + "/" + child.FieldByName("HANDLE")->AsString());
        grandchild.Next();
      }
      child.Next();
    }
    parent.Next();
  }
  // The last part is the child's handle, which runs on from 2 to 3 across the change of parent.
  EXPECT_EQ(seen, (Names{"p1/c11/g11/1", "p1/c12/g12/2", "p2/c21/g21/3", "p2/c22/g22/4"}));
}

TEST_F(NumberedTree, WrongMasterClassRefusesTheInsert) {
  TClientDataSet plain;
  plain.FieldDefs().Add("HANDLE", ftInteger);
  plain.CreateDataSet();
  TDataSource plainSource;
  plainSource.SetDataSet(&plain);
  // The plain table has a HANDLE field, so the link itself resolves; what fails is the cast in
  // DoBeforeInsert.
  child.SetMasterSource(&plainSource);
  EXPECT_THROW(child.Append(), EInvalidCast);
  EXPECT_EQ(child.State(), dsBrowse);
  EXPECT_EQ(child.StoreRecordCount(), 0);
}

TEST(NumberedTable, FieldClassOverrideServesDefaultFields) {
  NumberedTable t;
  // This field must exist because DoOnNewRecord looks it up by name. It is a plain TIntegerField,
  // so the loop over linked handles skips it and the number is written directly.
  t.FieldDefs().Add("Handle", ftInteger);
  t.FieldDefs().Add("TEXT", ftString, 30);
  t.CreateDataSet();
  EXPECT_EQ(t.FieldByName("TEXT")->ClassName(), "TestTextField");
  EXPECT_EQ(t.FieldByName("TEXT")->Size(), 30);
  EXPECT_EQ(t.FieldByName("Handle")->ClassName(), "TIntegerField");
  t.Append();
  EXPECT_EQ(t.FieldByName("HANDLE")->AsInteger(), 1);
}

TEST(MasterDetailScale, WalkOverManyMastersStaysCorrect) {
  TClientDataSet master, detail;
  master.FieldDefs().Add("HANDLE", ftInteger);
  detail.FieldDefs().Add("HANDLE_M", ftInteger);
  detail.FieldDefs().Add("N", ftInteger);
  TDataSource src;
  src.SetDataSet(&master);
  detail.SetMasterSource(&src);
  detail.SetIndexFieldNames("HANDLE_M");
  detail.SetMasterFields("HANDLE");
  detail.CreateDataSet();
  master.CreateDataSet();
  constexpr int kMasters = 2000;
  for (int m = 1; m <= kMasters; ++m) {
    master.Append();
    master.FieldByName("HANDLE")->SetAsInteger(m);
    master.Post();
    for (int d = 0; d < 3; ++d) {
      detail.Append();
      detail.FieldByName("N")->SetAsInteger(d);
      detail.Post();
    }
  }
  long long sum = 0;
  int rows = 0;
  master.First();
  while (!master.Eof()) {
    detail.First();
    while (!detail.Eof()) {
      // Compares the key on every row, so a row shown under the wrong master is caught even if the
      // totals agree.
      EXPECT_EQ(detail.FieldByName("HANDLE_M")->AsInteger(), master.FieldByName("HANDLE")->AsInteger());
      sum += detail.FieldByName("N")->AsInteger();
      ++rows;
      detail.Next();
    }
    master.Next();
  }
  EXPECT_EQ(rows, kMasters * 3);
  // Each master has N values 0, 1 and 2, which add up to 3, so the sum is 6000, the same as the
  // number of rows.
  EXPECT_EQ(sum, kMasters * 3LL);
}

// A detail of many text keys whose master walks in another order than the
// detail's index: every master shows exactly its records, also after the
// first record of a key goes, a record moves to another key and new ones
// come in between the walks.
TEST(MasterDetailTextKeys, LargeDetailFollowsAMasterOutOfIndexOrder) {
  TClientDataSet master, detail;
  TDataSource source;
  master.SetName("M");
  master.FieldDefs().Add("KEY", ftString, 10);
  detail.SetName("D");
  detail.FieldDefs().Add("KEY_M", ftString, 10);
  detail.FieldDefs().Add("ITEM", ftString, 10);
  detail.FieldDefs().Add("SEQ", ftInteger);
  source.SetDataSet(&master);
  detail.SetMasterSource(&source);
  detail.SetIndexFieldNames("KEY_M");
  detail.SetMasterFields("KEY");
  detail.CreateDataSet();
  master.CreateDataSet();

  struct Item {
    std::string key, item;
    int seq;
  };
  // The expected contents, kept apart from the datasets. Every change made to the detail below has
  // to be repeated here, or the comparison fails.
  std::vector<Item> model;
  int seq = 0;
  auto addDetail = [&](const std::string& item) {
    detail.Append();
    detail.FieldByName("ITEM")->SetAsString(item);
    detail.FieldByName("SEQ")->SetAsInteger(++seq);
    detail.Post();
    // The key is read from the master, not from KEY_M, so the model does not depend on the link
    // under test.
    model.push_back({master.FieldByName("KEY")->AsString(), item, seq});
  };
  const int kMasters = 60;  // "10" sorts before "9": the walk is out of index order
  for (int i = 1; i <= kMasters; ++i) {
    master.Append();
    master.FieldByName("KEY")->SetAsString(IntToStr(i));
    master.Post();
    addDetail("a" + IntToStr(i));
    addDetail("b" + IntToStr(i));
  }
  auto expectEveryMaster = [&](const char* when) {
    for (master.First(); !master.Eof(); master.Next()) {
      const std::string key = master.FieldByName("KEY")->AsString();
      std::vector<std::pair<int, std::string>> mine;
      for (const Item& it : model)
        if (it.key == key) mine.push_back({it.seq, it.item});
      // Rows of one key are expected in order of creation. A moved record keeps its number: "b5"
      // has 10, so it comes before "a50" with 99 and "b50" with 100.
      std::sort(mine.begin(), mine.end());
      Names expected;
      for (const auto& m : mine) expected.push_back(m.second);
      EXPECT_EQ(column(detail, "ITEM"), expected) << when << ", master " << key;
    }
  };
  expectEveryMaster("filled");

  // The first record of some keys goes; one record moves to another key.
  for (int i : {1, 10, 33, kMasters}) {
    // An assertion that ends the test, because deleting under the wrong master would make every
    // later comparison meaningless.
    ASSERT_TRUE(master.Locate("KEY", Variant(IntToStr(i)), {}));
    detail.First();
    detail.Delete();
    const std::string item = "a" + IntToStr(i);
    // The item is sure to be found, since each "a" item is removed once; erasing at end() would be
    // undefined.
    model.erase(std::find_if(model.begin(), model.end(), [&](const Item& it) { return it.item == item; }));
  }
  ASSERT_TRUE(master.Locate("KEY", Variant(std::string("5")), {}));
  // The last row of key 5 is "b5". Moving it leaves "a5" alone under its old master.
  detail.Last();
  detail.Edit();
  detail.FieldByName("KEY_M")->SetAsString("50");
  detail.Post();
  for (Item& it : model)
    if (it.item == "b5") it.key = "50";
  // New records, one of them for a key that had none left.
  ASSERT_TRUE(master.Locate("KEY", Variant(std::string("1")), {}));
  detail.First();
  // "a1" went in the loop above, so this removes the last row of key 1, and the next walk expects
  // an empty list there.
  detail.Delete();
  model.erase(std::find_if(model.begin(), model.end(), [](const Item& it) { return it.item == "b1"; }));
  expectEveryMaster("changed");
  addDetail("c1");
  ASSERT_TRUE(master.Locate("KEY", Variant(std::string("7")), {}));
  // The lookup moved the master to 7, so the new row joins "a7" and "b7" at the end of their
  // group.
  addDetail("c7");
  expectEveryMaster("added");
}

}  // namespace
}  // namespace quorvix
