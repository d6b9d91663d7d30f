// Failure paths and less common moves of the datasets.

#include <gtest/gtest.h>

#include "helpers.h"
#include "platform/rtl/classes/stringlist.h"

namespace quorvix {
namespace {

using dbtest::addPerson;
using dbtest::column;
using dbtest::makePeople;
using Names = std::vector<std::string>;

// Puts datasets through raising event handlers, deletes during an edit, clones, persistent fields,
// master-detail links and error events, then checks the state, record count and values that
// remain. Tests that use makePeople start from an open dataset with three fields, and addPerson
// leaves it in browse state on the new record. In this first test a handler stays installed until
// it is replaced or set to null, so each step depends on the one before it. In particular, the
// edit that the second handler leaves open is the one the third handler cancels.
TEST(DataSetFailures, RaisingHandlersLeaveAConsistentState) {
  auto ds = makePeople();
  addPerson(*ds, 1, "a");
  // A failing OnNewRecord drops the new record.
  ds->SetOnNewRecord([](TDataSet*) { throw EAbort("no"); });
  EXPECT_THROW(ds->Append(), EAbort);
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "a");
  ds->SetOnNewRecord(nullptr);
  // A failing BeforePost keeps the edit open and the stored value unchanged.
  ds->SetBeforePost([](TDataSet*) { throw EAbort("later"); });
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("b");
  EXPECT_THROW(ds->Post(), EAbort);
  EXPECT_EQ(ds->State(), dsEdit);
  EXPECT_EQ(VarToStr(ds->FieldByName("NAME")->OldValue()), "a");
  // A BeforePost that cancels makes Post a no-op.
  ds->SetBeforePost([](TDataSet* d) { d->Cancel(); });
  ds->Post();
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "a");
  ds->SetBeforePost(nullptr);
  // A failing BeforeDelete keeps the record.
  ds->SetBeforeDelete([](TDataSet*) { throw EAbort("keep"); });
  EXPECT_THROW(ds->Delete(), EAbort);
  EXPECT_EQ(ds->RecordCount(), 1);
}

// The pending "changed" is neither posted nor kept. A Delete that merely cancelled the edit would
// leave both "a" and "b" in the column.
TEST(DataSetEditing, DeleteWhileEditingDeletesTheRecord) {
  auto ds = makePeople();
  addPerson(*ds, 1, "a");
  addPerson(*ds, 2, "b");
  ds->First();
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("changed");
  ds->Delete();
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(column(*ds, "NAME"), (Names{"b"}));
}

TEST(DataSetEditing, EditOfARecordDeletedThroughAClone) {
  auto ds = makePeople();
  addPerson(*ds, 1, "a");
  TClientDataSet clone;
  // The clone works on the same records with its own cursor, so its Delete takes the record away
  // under the edit that ds still has open.
  clone.CloneCursor(ds.get(), true);
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("x");
  clone.First();
  clone.Delete();
  try {
    ds->Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "cds: Record not found");
  }
  // The failed Post leaves the edit open, so Cancel has to end it even though no stored record is
  // left to return to.
  ds->Cancel();
  EXPECT_TRUE(ds->IsEmpty());
}

TEST(DataSetStructure, PersistentFieldsSurviveCloseAndOpen) {
  TClientDataSet ds;
  auto* a = new TIntegerField(&ds);
  a->SetFieldName("A");
  a->SetDataSet(&ds);
  auto* b = new TStringField(&ds);
  b->SetFieldName("B");
  b->SetSize(3);
  b->SetDataSet(&ds);
  // No definitions were added, so the structure comes from the two attached fields. That is why
  // FieldDefs counts 2 later on.
  ds.CreateDataSet();
  ds.AppendRecord({Variant(1), Variant("abcdef")});
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 2);
  EXPECT_FALSE(ds.DefaultFields());
  ds.Open();
  // Reopening binds the same field objects again, so the pointer b stays usable. The value was cut
  // to B's size of 3 when it was stored.
  EXPECT_EQ(b->AsString(), "abc");
  EXPECT_EQ(ds.FieldDefs().Count(), 2);
  EXPECT_EQ(ds.FieldDefs()[1]->Size(), 3);
  // Field order can change; the values stay with their fields.
  b->SetIndex(0);
  EXPECT_EQ(ds.Fields()[0], b);
  EXPECT_EQ(a->AsInteger(), 1);
  // The size of a field is fixed while its dataset is open, because the stored data already has
  // that layout.
  EXPECT_THROW(b->SetSize(5), EDatabaseError);
  // Deleting a field closes the open dataset rather than leave it inconsistent.
  delete a;
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.FieldCount(), 1);
}

TEST(DataSetEditing, EmptyDataSetDropsAPendingInsert) {
  auto ds = makePeople();
  addPerson(*ds, 1, "a");
  ds->Append();
  ds->FieldByName("NAME")->SetAsString("pending");
  // Called in insert state, this must drop both the unposted record and the posted record 1, and
  // return to browse.
  ds->EmptyDataSet();
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_TRUE(ds->IsEmpty());
}

// The link is set up while both datasets are closed. Disabling the master's controls must not stop
// the detail from following the master's cursor.
TEST(DataSetControls, DetailsFollowWhileControlsAreDisabled) {
  TClientDataSet master, detail;
  master.FieldDefs().Add("K", ftInteger);
  detail.FieldDefs().Add("K", ftInteger);
  TDataSource src;
  src.SetDataSet(&master);
  detail.SetMasterSource(&src);
  detail.SetIndexFieldNames("K");
  detail.SetMasterFields("K");
  detail.CreateDataSet();
  master.CreateDataSet();
  master.AppendRecord({Variant(1)});
  // K is given no value here, so it has to come from the master's current record, which is 1. Had
  // it stayed null, the count of 1 under master record 1 would fail.
  detail.AppendRecord({Variant()});
  master.AppendRecord({Variant(2)});
  master.DisableControls();
  master.First();
  EXPECT_EQ(detail.RecordCount(), 1);
  master.Next();
  EXPECT_EQ(detail.RecordCount(), 0);
  master.EnableControls();
}

TEST(DataSource, AutoEditPutsTheDatasetInEditMode) {
  auto ds = makePeople();
  addPerson(*ds, 1, "a");
  TDataSource src;
  src.SetDataSet(ds.get());
  src.Edit();
  EXPECT_EQ(ds->State(), dsEdit);
  ds->Cancel();
  // With AutoEdit off, Edit on the source leaves the dataset in browse instead of raising.
  src.SetAutoEdit(false);
  src.Edit();
  EXPECT_EQ(ds->State(), dsBrowse);
}

}  // namespace
}  // namespace quorvix

namespace quorvix {
namespace {

TEST(DataSetFailures, ErrorEventsChooseFailAbortOrRetry) {
  auto ds = makePeople();
  ds->FieldByName("NAME")->SetRequired(true);
  struct Case {
    TDataAction action;
    const char* expected;  // class of what Post raises, or "none"
  };
  // In each round NAME is left null, so Post fails its required check and calls the handler. The
  // action it picks decides whether Post raises the original error, raises EAbort or tries again.
  for (Case c : {Case{daFail, "EDatabaseError"}, Case{daAbort, "EAbort"}, Case{daRetry, "none"}}) {
    int calls = 0;
    // The lambda refers to locals of this loop round. The next round replaces it before it posts,
    // and nothing posts after the loop.
    ds->SetOnPostError([&](TDataSet* d, EDatabaseError& e, TDataAction& action) {
      ++calls;
      EXPECT_EQ(e.Message(), "Field 'NAME' must have a value");
      // The cause must be repaired before asking for a retry, or the same check would fail again.
      // With "fixed" in place the second attempt succeeds, so calls stays at 1.
      if (c.action == daRetry) d->FieldByName("NAME")->SetAsString("fixed");
      action = c.action;
    });
    ds->Append();
    std::string raised = "none";
    try {
      ds->Post();
    } catch (const Exception& e) {
      raised = e.ClassName();
    }
    EXPECT_EQ(raised, c.expected);
    EXPECT_EQ(calls, 1);
    // After daFail and daAbort the insert is still pending and is dropped here. After daRetry the
    // record is already posted and stays, which gives the final count of 1.
    ds->Cancel();
  }
  EXPECT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "fixed");
}

}  // namespace
}  // namespace quorvix

namespace quorvix {
namespace {

TEST(DataSetStructure, FieldListsAndScriptFacingMembers) {
  auto ds = makePeople();
  TStringList names;
  // This entry must be gone after the call, as GetFieldNames replaces the contents of the list.
  // The second call on the same list therefore gives 3 names, not 6.
  names.Add("old");
  ds->GetFieldNames(&names);
  EXPECT_EQ(names.Text(), "ID\r\nNAME\r\nVALUE\r\n");
  ds->Fields().GetFieldNames(&names);
  EXPECT_EQ(names.Count(), 3);
  EXPECT_EQ(ds->GetDataSource(), nullptr);
  TDataSource src;
  src.SetDataSet(ds.get());
  TClientDataSet detail;
  detail.SetMasterSource(&src);
  EXPECT_EQ(detail.GetDataSource(), &src);
  // Both are linked to src: ds because src reads from it, detail because src is its master source.
  EXPECT_TRUE(ds->IsLinkedTo(&src));
  EXPECT_TRUE(detail.IsLinkedTo(&src));

  struct Size {
    const char* field;
    int dataSize;
    char valid, invalid;
  };
  // NAME reports 11 bytes for a size of 10, one more than its characters. The '\0' means there is
  // no invalid character to try, and the comma is valid for VALUE as the decimal separator.
  for (Size c : {Size{"ID", 4, '7', 'x'}, Size{"NAME", 11, 'x', '\0'}, Size{"VALUE", 8, ',', 'x'}}) {
    TField* f = ds->FieldByName(c.field);
    EXPECT_EQ(f->DataSize(), c.dataSize) << c.field;
    EXPECT_TRUE(f->IsValidChar(c.valid)) << c.field;
    if (c.invalid) {
      EXPECT_FALSE(f->IsValidChar(c.invalid)) << c.field;
    }
  }

  std::vector<std::string> log;
  ds->SetBeforeRefresh([&](TDataSet*) { log.push_back("before"); });
  ds->SetAfterRefresh([&](TDataSet*) { log.push_back("after"); });
  ds->Refresh();
  EXPECT_EQ(log, (std::vector<std::string>{"before", "after"}));

  // TFields.Add/Remove/Clear attach and detach fields of a closed dataset.
  TClientDataSet other;
  // The dataset owns f as a component, so f outlives being taken off the field list and can be
  // added again and inspected after Clear.
  auto* f = new TIntegerField(&other);
  f->SetFieldName("N");
  other.Fields().Add(f);
  EXPECT_EQ(other.FieldCount(), 1);
  other.Fields().Remove(f);
  EXPECT_EQ(other.FieldCount(), 0);
  other.Fields().Add(f);
  other.Fields().Clear();
  EXPECT_EQ(f->DataSet(), nullptr);
}

}  // namespace
}  // namespace quorvix
