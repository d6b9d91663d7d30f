// The change log: undo step by step, revert, save points, status filters,
// merge, and the log carried by packets and Delta.

#include <gtest/gtest.h>

#include "helpers.h"

namespace quorvix {
namespace {

using dbtest::addPerson;
using dbtest::column;
using Names = std::vector<std::string>;

// ID;NAME of the visible records.
std::string rows(TClientDataSet& ds) {
  // Walks the cursor to the end, so a test that needs a certain record must move there again
  // afterwards. An empty view gives an empty string.
  std::string out;
  for (ds.First(); !ds.Eof(); ds.Next())
    out += ds.FieldByName("ID")->AsString() + ds.FieldByName("NAME")->AsString() + " ";
  return out;
}

std::unique_ptr<TClientDataSet> loggedPeople() {
  auto ds = dbtest::makePeople();
  addPerson(*ds, 1, "a");
  addPerson(*ds, 2, "b");
  // Logging starts after both records are in, so they are the unmodified base and the count starts
  // at 0.
  ds->SetLogChanges(true);
  return ds;
}

// Insert 3, modify 1 twice, delete 2.
void makeChanges(TClientDataSet& ds) {
  // With records 1 and 2 present this logs four changes, since each Post of record 1 counts on its
  // own. The order matters to the undo tests, which take the steps back from the delete to the
  // insert.
  addPerson(ds, 3, "c");
  ds.Locate("ID", Variant(1));
  ds.Edit();
  ds.FieldByName("NAME")->SetAsString("x");
  ds.Post();
  ds.Edit();
  ds.FieldByName("NAME")->SetAsString("y");
  ds.Post();
  // Delete takes the current record, so the result of a failed Locate is felt here: whatever
  // record is current goes instead.
  ds.Locate("ID", Variant(2));
  ds.Delete();
}

TEST(ChangeLog, OffByDefaultAndUndoneStepByStep) {
  auto plain = dbtest::makePeople();
  addPerson(*plain, 1, "a");
  EXPECT_FALSE(plain->LogChanges());
  EXPECT_EQ(plain->ChangeCount(), 0);
  EXPECT_FALSE(plain->UndoLastChange(true));

  auto ds = loggedPeople();
  EXPECT_EQ(ds->ChangeCount(), 0);
  makeChanges(*ds);
  EXPECT_EQ(ds->ChangeCount(), 4);
  // Newest first: the delete, the edit to y, the edit to x, then the insert.
  const std::pair<const char*, int> steps[] = {
      {"1y 2b 3c ", 3}, {"1x 2b 3c ", 2}, {"1a 2b 3c ", 1}, {"1a 2b ", 0}};
  for (const auto& [expected, count] : steps) {
    SCOPED_TRACE(expected);
    EXPECT_TRUE(ds->UndoLastChange(false));
    EXPECT_EQ(rows(*ds), expected);
    EXPECT_EQ(ds->ChangeCount(), count);
  }
  EXPECT_FALSE(ds->UndoLastChange(false));
}

TEST(ChangeLog, FollowChangePendingEditAndStatuses) {
  auto ds = loggedPeople();
  makeChanges(*ds);
  ds->First();
  EXPECT_EQ(ds->UpdateStatus(), usModified);
  ds->Last();
  EXPECT_EQ(ds->UpdateStatus(), usInserted);
  // Undoing the delete goes to the record brought back.
  ds->First();
  // The cursor stands on record 1 before the call, so finding it on 2 proves that it moved.
  EXPECT_TRUE(ds->UndoLastChange(true));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(ds->UpdateStatus(), usUnmodified);
  // A pending edit is the last change: undo cancels it only.
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("zzz");
  EXPECT_TRUE(ds->UndoLastChange(true));
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(rows(*ds), "1y 2b 3c ");
  // Four changes less the undone delete; the cancelled edit never reached the log.
  EXPECT_EQ(ds->ChangeCount(), 3);
}

TEST(ChangeLog, StatusFilterShowsDeletedRecordsAndRevertRecordBringsThemBack) {
  auto ds = loggedPeople();
  makeChanges(*ds);
  struct Case {
    unsigned filter;
    const char* expected;
  };
  // The filter is a mask with one bit per status, and bits combine. Zero means no status filter,
  // which hides deleted records; no record is left unmodified, so that case is empty.
  const Case cases[] = {
      {1u << usDeleted, "2b "},
      {1u << usModified, "1y "},
      {1u << usInserted, "3c "},
      {1u << usUnmodified, ""},
      {1u << usInserted | 1u << usDeleted, "2b 3c "},
      {0, "1y 3c "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ds->SetStatusFilter(c.filter);
    EXPECT_EQ(rows(*ds), c.expected);
  }
  // A view that shows deleted records is read-only, yet RevertRecord still works in it.
  ds->SetStatusFilter(1u << usDeleted);
  EXPECT_FALSE(ds->CanModify());
  EXPECT_THROW(ds->Edit(), EDatabaseError);
  ds->First();
  EXPECT_EQ(ds->UpdateStatus(), usDeleted);
  // The record is no longer deleted, so it leaves this view at once.
  ds->RevertRecord();
  EXPECT_EQ(rows(*ds), "");
  ds->SetStatusFilter(0);
  EXPECT_EQ(rows(*ds), "1y 2b 3c ");
  // Reverting the twice-modified record gives its first values.
  ds->First();
  ds->RevertRecord();
  EXPECT_EQ(rows(*ds), "1a 2b 3c ");
  // Of four changes the delete and both edits are gone; the insert stays.
  EXPECT_EQ(ds->ChangeCount(), 1);
}

TEST(ChangeLog, SavePointsCancelAndMerge) {
  auto ds = loggedPeople();
  addPerson(*ds, 3, "c");
  // The save point follows the length of the log: one insert here, and four more changes make it
  // 5. Going back to it undoes those four, after which 7 lies beyond the log and is refused.
  const int point = ds->SavePoint();
  makeChanges(*ds);  // inserts a second 3 "c"
  EXPECT_EQ(ds->SavePoint(), 5);
  ds->SetSavePoint(point);
  EXPECT_EQ(rows(*ds), "1a 2b 3c ");
  EXPECT_THROW(ds->SetSavePoint(7), EDatabaseError);

  makeChanges(*ds);
  auto clone = std::make_unique<TClientDataSet>();
  clone->CloneCursor(ds.get(), false);
  // A clone shares the log with its source, so the merge below shows in both.
  EXPECT_EQ(clone->ChangeCount(), ds->ChangeCount());
  ds->MergeChangeLog();
  EXPECT_EQ(ds->ChangeCount(), 0);
  EXPECT_EQ(rows(*ds), "1y 3c 3c ");
  EXPECT_EQ(rows(*clone), "1y 3c 3c ");
  // After the merge the deleted record is gone for good and no status filter finds it.
  clone->SetStatusFilter(1u << usDeleted);
  EXPECT_EQ(rows(*clone), "");

  makeChanges(*ds);  // no record 2 to delete now: the current one goes
  // Goes back to the merged records, not to those before the merge.
  ds->CancelUpdates();
  EXPECT_EQ(rows(*ds), "1y 3c 3c ");
  EXPECT_EQ(ds->ChangeCount(), 0);
}

TEST(ChangeLog, PacketsCarryTheLogAndDeltaHoldsOnlyChanges) {
  auto ds = loggedPeople();
  makeChanges(*ds);
  const std::string delta = ds->Delta();
  // A modified record takes two rows, the first values and then the last ones; the value x in
  // between is not carried.
  EXPECT_NE(delta.find("<ROW RowState=\"1\" ID=\"1\" NAME=\"a\" VALUE=\"0\"/><ROW RowState=\"8\" ID=\"1\" NAME=\"y\""),
            std::string::npos)
      << delta;
  EXPECT_NE(delta.find("<ROW RowState=\"4\" ID=\"3\""), std::string::npos);
  EXPECT_NE(delta.find("<ROW RowState=\"2\" ID=\"2\" NAME=\"b\""), std::string::npos);

  TClientDataSet changes;
  changes.SetXMLData(delta);
  EXPECT_EQ(rows(changes), "1y 3c ");
  // Three and not four, because the two edits of record 1 arrive as one modification.
  EXPECT_EQ(changes.ChangeCount(), 3);
  changes.SetStatusFilter(1u << usDeleted);
  EXPECT_EQ(rows(changes), "2b ");

  TClientDataSet copy;
  copy.SetXMLData(ds->XMLData());
  EXPECT_EQ(rows(copy), "1y 3c ");
  // The full packet carries the log too, so the copy can return to the records its source began
  // with.
  copy.CancelUpdates();
  EXPECT_EQ(rows(copy), "1a 2b ");

  TClientDataSet bad;
  // A row of old values with no row of new values after it is refused, and the dataset stays
  // closed.
  EXPECT_THROW(bad.SetXMLData("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"N\" fieldtype=\"i4\"/></FIELDS>"
                              "</METADATA><ROWDATA><ROW RowState=\"1\" N=\"1\"/></ROWDATA></DATAPACKET>"),
               EDatabaseError);
  EXPECT_FALSE(bad.Active());
}

}  // namespace
}  // namespace quorvix
