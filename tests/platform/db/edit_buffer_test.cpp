// The edit buffer: an Edit of the record edited last reuses that edit's
// buffer and copies again only the cells it wrote. Whatever happened to the
// record in between, the buffer must show the record as it is now.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "helpers.h"

namespace quorvix {
namespace {

// Checks that an edit starts from the record's current values whatever touched the record or its
// store since the previous edit, and that Post applies the required flags in force at that moment.
// The first test builds a new Table for each case, edits record 2, runs the case's step, returns
// to record 2 and compares values() before and after Edit. It then posts one more change and edits
// again. The other tests change required flags on default and persistent fields and watch whether
// Post raises.
constexpr int kExtra = 20;  // more fields than an edit lists one by one

struct Table {
  std::unique_ptr<TClientDataSet> ds = std::make_unique<TClientDataSet>();
  Table() {
    ds->SetName("T");
    define();
    ds->CreateDataSet();
    fill();
  }
  // The four fixed fields come first, so X0 has index 4. The test below relies on that order.
  void define() {
    ds->FieldDefs().Add("ID", ftInteger);
    ds->FieldDefs().Add("NAME", ftString, 10);
    ds->FieldDefs().Add("TEXT", ftString, 60);
    ds->FieldDefs().Add("VALUE", ftFloat);
    for (int i = 0; i < kExtra; ++i) ds->FieldDefs().Add("X" + std::to_string(i), ftString, 30);
  }
  // Needs an open, empty dataset, and leaves the cursor on record 3. Cases call it again after
  // emptying or recreating the store, which is why the test locates record 2 afterwards.
  void fill() {
    for (int id = 1; id <= 3; ++id) {
      ds->Append();
      ds->FieldByName("ID")->SetAsInteger(id);
      ds->FieldByName("NAME")->SetAsString("n" + std::to_string(id));
      ds->FieldByName("TEXT")->SetAsString("a text of record " + std::to_string(id) + " too long for a cell");
      ds->FieldByName("VALUE")->SetAsFloat(id * 1.5);
      for (int i = 0; i < kExtra; ++i)
        ds->FieldByName("X" + std::to_string(i))->SetAsString("extra value number " + std::to_string(i));
      ds->Post();
    }
  }
  // Reads through the fields, so it gives the edit buffer while editing and the stored record
  // otherwise. Nulls get their own mark, or a cleared field would compare equal to an empty text.
  std::vector<std::string> values() const {
    std::vector<std::string> out;
    for (TField* f : ds->Fields()) out.push_back(f->IsNull() ? "<null>" : f->AsString());
    return out;
  }
  void editName(const std::string& name) {
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString(name);
    ds->Post();
  }
};

TEST(EditBuffer, ShowsTheRecordAsItIsNowWhateverHappenedSinceTheLastEdit) {
  struct Case {
    const char* name;
    // The undo and revert cases need logged changes; the others run without a log.
    bool logChanges;
    std::function<void(Table&)> between;
  };
  const Case cases[] = {
      {"nothing", false, [](Table&) {}},
      {"edit cancelled", false,
       [](Table& t) {
         t.ds->Edit();
         t.ds->FieldByName("NAME")->SetAsString("gone");
         t.ds->FieldByName("TEXT")->SetAsString("a long text that is cancelled afterwards");
         t.ds->Cancel();
       }},
      {"another edit posted", false,
       [](Table& t) {
         t.ds->Edit();
         t.ds->FieldByName("TEXT")->SetAsString("x");
         t.ds->FieldByName("VALUE")->Clear();
         t.ds->Post();
       }},
      {"many fields written", false,
       [](Table& t) {
         t.ds->Edit();
         for (int i = 0; i < kExtra; ++i) t.ds->FieldByName("X" + std::to_string(i))->SetAsString("w" + std::to_string(i));
         t.ds->Post();
       }},
      {"fields cleared then cancelled", false,
       [](Table& t) {
         t.ds->Edit();
         // Touches every cell at once, so after the cancel no cell of the old buffer can be taken
         // as current.
         t.ds->ClearFields();
         t.ds->Cancel();
       }},
      {"a clone posted over the record", false,
       [](Table& t) {
         TClientDataSet clone;
         // The clone posts to the shared record without passing through the edit buffer of t.ds,
         // which must still show the new TEXT and X3 on its next edit.
         clone.CloneCursor(t.ds.get(), true);
         ASSERT_TRUE(clone.Locate("ID", Variant(2)));
         clone.Edit();
         clone.FieldByName("TEXT")->SetAsString("changed through the clone, long enough");
         clone.FieldByName("X3")->SetAsString("clone");
         clone.Post();
       }},
      {"the change undone", true, [](Table& t) { ASSERT_TRUE(t.ds->UndoLastChange(true)); }},
      {"the record reverted", true, [](Table& t) { t.ds->RevertRecord(); }},
      {"a post that failed, then cancelled", false,
       [](Table& t) {
         // VALUE is required only for this step. The failed Post leaves the edit open, so it has
         // to be cancelled before the test moves on.
         t.ds->FieldByName("VALUE")->SetRequired(true);
         t.ds->Edit();
         t.ds->FieldByName("NAME")->SetAsString("failed");
         t.ds->FieldByName("VALUE")->Clear();
         EXPECT_THROW(t.ds->Post(), EDatabaseError);
         t.ds->Cancel();
         t.ds->FieldByName("VALUE")->SetRequired(false);
       }},
      {"record replaced, then edited once through a clone", false,
       [](Table& t) {
         t.ds->Delete();
         // The new record has the same ID but sets neither NAME nor VALUE. A buffer kept from the
         // deleted record would show "first" in NAME where null is stored.
         t.ds->Append();
         t.ds->FieldByName("ID")->SetAsInteger(2);
         t.ds->FieldByName("TEXT")->SetAsString("the record that took the place of record 2");
         t.ds->Post();
         TClientDataSet clone;
         clone.CloneCursor(t.ds.get(), true);
         ASSERT_TRUE(clone.Locate("ID", Variant(2)));
         clone.Edit();
         clone.FieldByName("X1")->SetAsString("clone");
         clone.Post();
       }},
      {"records emptied and added again", false,
       [](Table& t) {
         t.ds->EmptyDataSet();
         t.fill();
       }},
      {"a new store of the same shape", false,
       [](Table& t) {
         t.ds->Close();
         // The definitions survive Close, so define() is not needed again.
         t.ds->CreateDataSet();
         t.fill();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table t;
    // Set before the first edit, so that edit is in the log when a case undoes or reverts it.
    t.ds->SetLogChanges(c.logChanges);
    ASSERT_TRUE(t.ds->Locate("ID", Variant(2)));
    t.editName("first");
    c.between(t);
    ASSERT_TRUE(t.ds->Locate("ID", Variant(2)));
    // Taken in browse state after the step, so the baseline is whatever the step really left in
    // the store rather than a fixed list.
    const std::vector<std::string> stored = t.values();
    t.ds->Edit();
    EXPECT_EQ(t.values(), stored);
    t.ds->FieldByName("X5")->SetAsString("second");
    t.ds->Post();
    std::vector<std::string> expected = stored;
    // Four fixed fields precede X0, so X5 is at index 9. Every other value must come through the
    // edit unchanged.
    expected[4 + 5] = "second";
    EXPECT_EQ(t.values(), expected);
    // The next edit of the same record too.
    t.ds->Edit();
    EXPECT_EQ(t.values(), expected);
    t.ds->Cancel();
  }
}

// VALUE starts as 1 and is cleared only after arrange has run, so the outcome depends on the flags
// that arrange leaves behind.
TEST(RequiredFields, PostChecksTheFieldsRequiredAtThatTime) {
  struct Case {
    const char* name;
    std::function<void(TClientDataSet&)> arrange;
    bool raises;
  };
  const Case cases[] = {
      {"none required", [](TClientDataSet&) {}, false},
      {"required once open", [](TClientDataSet& d) { d.FieldByName("VALUE")->SetRequired(true); }, true},
      {"required twice, then not", [](TClientDataSet& d) {
         d.FieldByName("VALUE")->SetRequired(true);
         d.FieldByName("VALUE")->SetRequired(true);
         // One reset must undo two settings. A counter raised twice and lowered once would still
         // make Post refuse the record.
         d.FieldByName("VALUE")->SetRequired(false);
       }, false},
      {"required, reopened", [](TClientDataSet& d) {
         d.FieldByName("VALUE")->SetRequired(true);
         d.Close();
         d.Open();
       }, false},  // default fields are made again from the definitions
      {"required by its definition", [](TClientDataSet& d) {
         d.Close();
         // Item 2 is VALUE. The definition is changed while the dataset is closed, so that Open
         // creates the field with the flag already set.
         d.FieldDefs().Items(2)->SetRequired(true);
         d.Open();
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ds = dbtest::makePeople();
    dbtest::addPerson(*ds, 1, "a", 1);
    c.arrange(*ds);
    ds->Edit();
    ds->FieldByName("VALUE")->Clear();
    if (c.raises)
      EXPECT_THROW(ds->Post(), EDatabaseError);
    else
      EXPECT_NO_THROW(ds->Post());
  }
}

TEST(RequiredFields, PersistentFieldsCountWhileAttached) {
  TClientDataSet ds;
  auto* id = new TIntegerField();
  id->SetFieldName("ID");
  id->SetRequired(true);
  id->SetDataSet(&ds);
  auto* name = new TStringField();
  name->SetFieldName("NAME");
  name->SetDataSet(&ds);
  ds.CreateDataSet();
  ds.Append();
  name->SetAsString("x");
  // ID was left null, and the flag set before the field was attached must count.
  EXPECT_THROW(ds.Post(), EDatabaseError);
  ds.Cancel();
  ds.Close();
  // Detached, the field no longer counts; the one left is not required.
  id->SetDataSet(nullptr);
  ds.CreateDataSet();
  ds.Append();
  name->SetAsString("x");
  EXPECT_NO_THROW(ds.Post());
  // Once detached, the field is no longer freed with the dataset's list, and it was created
  // without an owner. The attached name field needs no such delete.
  delete id;
}

}  // namespace
}  // namespace quorvix
