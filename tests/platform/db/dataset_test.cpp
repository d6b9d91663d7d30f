// TDataSet/TClientDataSet: states, navigation, editing, events, search,
// filters, bookmarks, ordering and clones.

#include <gtest/gtest.h>

#include <algorithm>

#include "helpers.h"
#include "platform/rtl/sysutils/strings.h"

namespace quorvix {
namespace {

using dbtest::addPerson;
using dbtest::column;
using dbtest::makePeople;
using Names = std::vector<std::string>;

// Runs an action and turns its outcome into text, so a test can compare one string and see the
// wrong message when it differs. Just EDatabaseError is caught: an exception of another type
// escapes and fails the test. An action that returns normally gives "no error", which cannot be
// mistaken for one of the expected messages. The tests below use it where the wording matters, and
// EXPECT_THROW where the type of the error is enough.
std::string dbMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return "no error";
}

TEST(DataSetState, ClosedDatasetRefusesWork) {
  TClientDataSet ds;
  // The name shows up as the "T: " prefix of the messages below. The unnamed dataset at the end of
  // this test gets its message without a prefix.
  ds.SetName("T");
  ds.FieldDefs().Add("A", ftInteger);
  EXPECT_EQ(ds.State(), dsInactive);
  EXPECT_EQ(dbMessage([&] { ds.RecordCount(); }), "T: Cannot perform this operation on a closed dataset");
  EXPECT_EQ(dbMessage([&] { ds.Append(); }), "T: Cannot perform this operation on a closed dataset");
  // Field definitions alone do not let Open succeed: there must be data first. The failed Open has
  // to leave the dataset inactive, so that CreateDataSet can still run on it.
  EXPECT_EQ(dbMessage([&] { ds.Open(); }), "T: Missing data provider or data packet");
  EXPECT_FALSE(ds.Active());
  ds.CreateDataSet();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(dbMessage([&] { ds.CreateDataSet(); }), "T: Cannot perform this operation on an open dataset");
  TClientDataSet empty;
  EXPECT_EQ(dbMessage([&] { empty.CreateDataSet(); }), "No fields defined. Cannot create dataset");
}

TEST(DataSetState, TransitionsOfEditing) {
  auto ds = makePeople();
  // One step of a single running scenario. A step starts in the state its predecessor left, so
  // reordering or removing a row changes what the later ones should expect.
  struct Step {
    const char* action;
    TDataSetState after;
    int recordCount;
  };
  // A pending insert is not counted: "append" still gives 0 and the count becomes 1 on "post". The
  // last four rows show the empty case: "delete" brings the count to 0, "edit" with no record to
  // edit turns into an insert, and "delete" then drops that insert, giving dsBrowse and 0 again.
  const Step steps[] = {
      {"append", dsInsert, 0}, {"post", dsBrowse, 1},   {"edit", dsEdit, 1},     {"cancel", dsBrowse, 1},
      {"insert", dsInsert, 1}, {"cancel", dsBrowse, 1}, {"edit", dsEdit, 1},     {"post", dsBrowse, 1},
      {"delete", dsBrowse, 0}, {"edit", dsInsert, 0},   {"delete", dsBrowse, 0},
  };
  for (const Step& s : steps) {
    std::string a = s.action;
    if (a == "append") {
      ds->Append();
      ds->FieldByName("ID")->SetAsInteger(1);
    } else if (a == "insert") {
      ds->Insert();
    } else if (a == "edit") {
      ds->Edit();
    } else if (a == "post") {
      ds->Post();
    } else if (a == "cancel") {
      ds->Cancel();
    } else if (a == "delete") {
      ds->Delete();
    }
    EXPECT_EQ(ds->State(), s.after) << a;
    EXPECT_EQ(ds->RecordCount(), s.recordCount) << a;
  }
  // The last step left the dataset browsing with no records, so there is neither a record to
  // delete nor an insert to cancel.
  EXPECT_EQ(dbMessage([&] { ds->Delete(); }), "cds: Cannot perform this operation on an empty dataset");
}

TEST(DataSetState, ImplicitPostOrCancelBeforeMoving) {
  auto ds = makePeople();
  addPerson(*ds, 1, "ana");
  // An unmodified new record is dropped by the next Append; a modified one is posted.
  ds->Append();
  ds->Append();
  ds->FieldByName("NAME")->SetAsString("bia");
  // First is called with "bia" still pending, so the move itself has to post it. The unmodified
  // record of the first Append must not show up as a blank name between the two.
  ds->First();
  EXPECT_EQ(column(*ds, "NAME"), (Names{"ana", "bia"}));
  // Scrolling posts a modified edit.
  ds->First();
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("ana2");
  ds->Next();
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(column(*ds, "NAME"), (Names{"ana2", "bia"}));
  // Closing discards the edit but keeps the records.
  ds->First();
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("lost");
  ds->Close();
  // Close keeps the records in the dataset, so Open works here without a provider. "lost" was
  // never posted and must not come back.
  ds->Open();
  EXPECT_EQ(column(*ds, "NAME"), (Names{"ana2", "bia"}));
}

TEST(DataSetState, RequiredFieldsAreCheckedOnPost) {
  auto ds = makePeople();
  ds->FieldByName("NAME")->SetRequired(true);
  // The message names the field by its display label, so the label differs from the field name to
  // tell the two apart.
  ds->FieldByName("NAME")->SetDisplayLabel("Nome");
  ds->Append();
  EXPECT_EQ(dbMessage([&] { ds->Post(); }), "Field 'Nome' must have a value");
  // A refused Post keeps the dataset in dsInsert with the record pending. That is why the value
  // can be filled in and the same record posted again, giving a count of 1 and not 2.
  EXPECT_EQ(ds->State(), dsInsert);
  ds->FieldByName("NAME")->SetAsString("x");
  ds->Post();
  EXPECT_EQ(ds->RecordCount(), 1);
}

TEST(DataSetState, ReadOnlyDatasetRefusesChanges) {
  auto ds = makePeople();
  addPerson(*ds, 1, "ana");
  // Set after the record is added, since a read-only dataset would refuse that too. With a record
  // present, Edit and Delete fail for being read-only and not for lack of a record.
  ds->SetReadOnly(true);
  EXPECT_EQ(dbMessage([&] { ds->Append(); }), "cds: Cannot modify a read-only dataset");
  EXPECT_EQ(dbMessage([&] { ds->Edit(); }), "cds: Cannot modify a read-only dataset");
  EXPECT_EQ(dbMessage([&] { ds->Delete(); }), "cds: Cannot modify a read-only dataset");
}

TEST(DataSetNavigation, BofEofAndRecNo) {
  auto ds = makePeople();
  // An empty dataset is at both ends at once and has no record number, which RecNo reports as -1.
  EXPECT_TRUE(ds->Bof());
  EXPECT_TRUE(ds->Eof());
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_EQ(ds->RecNo(), -1);
  for (int i = 1; i <= 3; ++i) addPerson(*ds, i, "p" + std::to_string(i));
  // Expected position after one move. The moved member is the signed distance really travelled; it
  // stays 0 for operations that are not done through MoveBy.
  struct Move {
    const char* op;
    int recNo;
    bool bof, eof;
    int moved;
  };
  // Reaching the last record does not set Eof; trying to go past it does. From 2, "next" lands on
  // 3 with Eof false, and the following "next" moves 0 and sets Eof. Moves stop at the ends:
  // "by-5" from 3 travels -2 to record 1 and sets Bof, and "by+9" from 2 travels 1 to record 3 and
  // sets Eof. Setting RecNo to 1 does not set Bof, unlike First.
  const Move moves[] = {
      {"first", 1, true, false, 0}, {"prior", 1, true, false, 0}, {"next", 2, false, false, 1},
      {"next", 3, false, false, 1}, {"next", 3, false, true, 0},  {"next", 3, false, true, 0},
      {"last", 3, false, true, 0},  {"by-5", 1, true, false, -2}, {"by+1", 2, false, false, 1},
      {"by+9", 3, false, true, 1},  {"recno1", 1, false, false, 0},
  };
  for (const Move& m : moves) {
    std::string op = m.op;
    int moved = 0;
    if (op == "first") ds->First();
    if (op == "last") ds->Last();
    if (op == "next") moved = ds->MoveBy(1);
    if (op == "prior") moved = ds->MoveBy(-1);
    if (op == "by-5") moved = ds->MoveBy(-5);
    if (op == "by+1") moved = ds->MoveBy(1);
    if (op == "by+9") moved = ds->MoveBy(9);
    if (op == "recno1") ds->SetRecNo(1);
    EXPECT_EQ(ds->RecNo(), m.recNo) << op;
    EXPECT_EQ(ds->Bof(), m.bof) << op;
    EXPECT_EQ(ds->Eof(), m.eof) << op;
    EXPECT_EQ(moved, m.moved) << op;
  }
}

TEST(DataSetEditing, InsertGoesBeforeTheCurrentRecordAndCancelReturns) {
  auto ds = makePeople();
  addPerson(*ds, 1, "a");
  addPerson(*ds, 3, "c");
  // The current record is "c" at position 2, so the insert takes position 2 and pushes "c" to 3.
  ds->Last();
  ds->Insert();
  ds->FieldByName("NAME")->SetAsString("b");
  ds->Post();
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_EQ(column(*ds, "NAME"), (Names{"a", "b", "c"}));
  // Inserting before the first record is the edge case: there is no earlier neighbour to place the
  // new one after.
  ds->First();
  ds->Insert();
  ds->FieldByName("NAME")->SetAsString("0");
  ds->Post();
  EXPECT_EQ(column(*ds, "NAME"), (Names{"0", "a", "b", "c"}));
  // Many inserts at one place keep their order (position keys are respread).
  ds->SetRecNo(2);
  // Post leaves the cursor on the new record, so the next Insert goes in front of it and the
  // newest ends up first. The run starts at position 2: ID 169, the last one, stands at 2 and ID
  // 100, the first one, at 2 + 69 = 71. With the 4 earlier records the total is 74.
  for (int i = 0; i < 70; ++i) {
    ds->Insert();
    ds->FieldByName("ID")->SetAsInteger(100 + i);
    ds->Post();
  }
  ds->SetRecNo(2);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 169);
  ds->SetRecNo(71);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 100);
  EXPECT_EQ(ds->RecordCount(), 74);
  // Cancel of an insert leaves the cursor where it was.
  ds->SetRecNo(3);
  ds->Insert();
  ds->FieldByName("NAME")->SetAsString("gone");
  ds->Cancel();
  EXPECT_EQ(ds->RecNo(), 3);
  EXPECT_EQ(ds->RecordCount(), 74);
}

TEST(DataSetEditing, DeleteMovesToTheNextOrPreviousRecord) {
  auto ds = makePeople();
  for (int i = 1; i <= 3; ++i) addPerson(*ds, i, "p" + std::to_string(i));
  // Starting in the middle covers both directions. Deleting 2 moves on to 3; deleting 3, now the
  // last, has nothing after it and falls back to 1; deleting 1 leaves the dataset empty.
  ds->SetRecNo(2);
  ds->Delete();
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
  ds->Delete();
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
  ds->Delete();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Eof());
  // Delete of an insert cancels it.
  ds->Append();
  ds->Delete();
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->RecordCount(), 0);
}

TEST(DataSetEditing, AppendRecordAndEmptyDataSet) {
  auto ds = makePeople();
  // Values go to the fields by position: ID, NAME, VALUE. An empty Variant in the second record
  // leaves NAME null, and VarToStr turns that null into an empty text.
  ds->AppendRecord({Variant(1), Variant("ana"), Variant(2.5)});
  ds->AppendRecord({Variant(2), Variant(), Variant(1.0)});
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_TRUE(ds->FieldByName("NAME")->IsNull());
  EXPECT_EQ(VarToStr(ds->FieldValues("NAME")), "");
  ds->First();
  // The lower-case name must reach the field NAME, since field names are matched without regard to
  // case.
  EXPECT_EQ(VarToStr(ds->FieldValues("name")), "ana");
  // EmptyDataSet removes the records but leaves the dataset open, unlike Close.
  ds->EmptyDataSet();
  EXPECT_EQ(ds->RecordCount(), 0);
  EXPECT_EQ(ds->State(), dsBrowse);
}

TEST(DataSetEditing, AutoIncFieldsNumberNewRecords) {
  TClientDataSet ds;
  ds.FieldDefs().Add("ID", ftAutoInc);
  ds.FieldDefs().Add("N", ftString, 5);
  ds.CreateDataSet();
  // ID is never assigned here; the dataset has to supply 1, 2 and 3 by itself.
  for (const char* n : {"a", "b", "c"}) {
    ds.Append();
    ds.FieldByName("N")->SetAsString(n);
    ds.Post();
  }
  EXPECT_EQ(column(ds, "ID"), (Names{"1", "2", "3"}));
}

TEST(DataSetEvents, OrderOfTheSteps) {
  auto ds = makePeople();
  std::vector<std::string> log;
  // Builds a handler that writes its own name to the log. The log is captured by reference because
  // the handlers share it, but name by value, because the parameter is gone by the time the
  // handler runs.
  auto hook = [&](const char* name) { return [&log, name](TDataSet*) { log.push_back(name); }; };
  ds->SetBeforeInsert(hook("BeforeInsert"));
  ds->SetAfterInsert(hook("AfterInsert"));
  ds->SetOnNewRecord(hook("OnNewRecord"));
  ds->SetBeforeEdit(hook("BeforeEdit"));
  ds->SetAfterEdit(hook("AfterEdit"));
  ds->SetBeforePost(hook("BeforePost"));
  ds->SetAfterPost(hook("AfterPost"));
  ds->SetBeforeCancel(hook("BeforeCancel"));
  ds->SetAfterCancel(hook("AfterCancel"));
  ds->SetBeforeDelete(hook("BeforeDelete"));
  ds->SetAfterDelete(hook("AfterDelete"));
  ds->SetBeforeScroll(hook("BeforeScroll"));
  ds->SetAfterScroll(hook("AfterScroll"));
  ds->SetBeforeOpen(hook("BeforeOpen"));
  ds->SetAfterOpen(hook("AfterOpen"));
  ds->SetBeforeClose(hook("BeforeClose"));
  ds->SetAfterClose(hook("AfterClose"));
  struct Case {
    std::function<void()> action;
    Names expected;
  };
  // The cases run in order on one dataset and build on each other. Before First, an unmodified
  // Append is pending, so the move cancels it instead of posting it and logs no post events.
  // Delete fires its scroll events between BeforeDelete and AfterDelete on its own. BeforeScroll
  // comes after BeforeInsert and before OnNewRecord.
  const Case cases[] = {
      {[&] { ds->Append(); },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}},
      {[&] {
         ds->FieldByName("ID")->SetAsInteger(1);
         ds->Post();
       },
       {"BeforePost", "AfterPost"}},
      {[&] { ds->Edit(); }, {"BeforeEdit", "AfterEdit"}},
      {[&] { ds->Cancel(); }, {"BeforeCancel", "AfterCancel"}},
      {[&] {
         ds->Edit();
         ds->FieldByName("ID")->SetAsInteger(2);
         // The edit is modified, so Append has to post it first: the post pair must be logged
         // before BeforeInsert.
         ds->Append();
       },
       {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeInsert", "BeforeScroll", "OnNewRecord",
        "AfterInsert", "AfterScroll"}},
      {[&] { ds->First(); }, {"BeforeCancel", "AfterCancel", "BeforeScroll", "AfterScroll"}},
      {[&] { ds->Delete(); }, {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
      {[&] { ds->Close(); }, {"BeforeClose", "AfterClose"}},
      {[&] { ds->Open(); }, {"BeforeOpen", "AfterOpen"}},
  };
  for (const Case& c : cases) {
    // Clearing per case keeps the comparison to the events of one action. It also drops what was
    // logged before the first case.
    log.clear();
    c.action();
    EXPECT_EQ(log, c.expected);
  }
}

TEST(DataSetEvents, CalculatedFieldsFollowTheCurrentRecord) {
  TClientDataSet ds;
  // Fields built by hand replace the default ones. The dataset is passed as their owner, so the
  // test keeps plain pointers and does not delete them.
  auto* a = new TIntegerField(&ds);
  a->SetFieldName("A");
  a->SetDataSet(&ds);
  auto* twice = new TIntegerField(&ds);
  twice->SetFieldName("TWICE");
  twice->SetFieldKind(fkCalculated);
  twice->SetDataSet(&ds);
  ds.SetOnCalcFields([](TDataSet* d) {
    d->FieldByName("TWICE")->SetAsInteger(d->FieldByName("A")->AsInteger() * 2);
  });
  ds.CreateDataSet();
  ds.Append();
  a->SetAsInteger(4);
  // The calculated value follows as soon as A is set, before Post: 4 gives 8.
  EXPECT_EQ(twice->AsInteger(), 8);
  ds.Post();
  ds.Append();
  a->SetAsInteger(5);
  ds.Post();
  ds.First();
  // The second record gave 10, so going back must show 8 again and not keep the last result.
  EXPECT_EQ(twice->AsInteger(), 8);
  ds.Next();
  EXPECT_EQ(twice->AsInteger(), 10);
  // CreateDataSet derives the definitions from the fields. TWICE is calculated and not stored, so
  // A is the one definition.
  EXPECT_EQ(ds.FieldDefs().Count(), 1);
}

// One search and its expected outcome. The recNo member counts only when found is true; after a
// miss the cursor is expected where it was before.
struct LocateCase {
  const char* keyFields;
  std::vector<Variant> values;
  TLocateOptions options;
  bool found;
  int recNo;
};

TEST(DataSetSearch, LocateAndLookup) {
  auto ds = makePeople();
  addPerson(*ds, 1, "Maria", 10);
  addPerson(*ds, 2, "Mario", 20);
  // A single-byte accented letter. The escape ends before "o" because that is not a hexadecimal
  // digit; a following letter from a to f would be swallowed by it.
  addPerson(*ds, 3, "jo\xE3o", 30);
  addPerson(*ds, 4, "Maria", 40);
  // Without options the text must match in full and in case, so "maria" finds nothing, while "Mar"
  // matches with loPartialKey. The upper-case spelling of record 3 checks that case folding covers
  // the accented letter. Text "3" must match the integer ID 3, and a case option must do no harm
  // on a numeric field.
  const LocateCase cases[] = {
      {"NAME", {Variant("Maria")}, {}, true, 1},
      {"NAME", {Variant("maria")}, {}, false, 0},
      {"NAME", {Variant("maria")}, loCaseInsensitive, true, 1},
      {"NAME", {Variant("Mar")}, loPartialKey, true, 1},
      {"NAME", {Variant("mari")}, {loCaseInsensitive, loPartialKey}, true, 1},
      {"NAME", {Variant("JO\xC3O")}, loCaseInsensitive, true, 3},
      {"NAME;VALUE", {Variant("Maria"), Variant(40)}, {}, true, 4},
      {"ID", {Variant("3")}, {}, true, 3},
      {"ID", {Variant(9)}, {}, false, 0},
      {"VALUE", {Variant(20.0)}, loCaseInsensitive, true, 2},
  };
  for (const LocateCase& c : cases) {
    // Starting on record 4 makes both outcomes visible. "Maria" is also on record 4, so the
    // expected 1 proves that the search begins at the first record and not at the cursor. After a
    // miss RecNo must still be 4.
    ds->Last();
    bool found = ds->Locate(c.keyFields, c.values, c.options);
    EXPECT_EQ(found, c.found) << c.keyFields << " " << VarToStr(c.values[0]);
    EXPECT_EQ(ds->RecNo(), c.found ? c.recNo : 4) << c.keyFields << " " << VarToStr(c.values[0]);
  }
  EXPECT_EQ(dbMessage([&] { ds->Locate("NOPE", Variant(1)); }), "cds: Field 'NOPE' not found");
  ds->First();
  EXPECT_EQ(VarToStr(ds->Lookup("ID", Variant(2), "NAME")), "Mario");
  // A lookup that finds nothing returns null instead of raising an error.
  EXPECT_TRUE(ds->Lookup("ID", Variant(7), "NAME").IsNull());
  // Unlike Locate, Lookup reads the other record without moving the cursor, even when it finds a
  // match.
  EXPECT_EQ(ds->RecNo(), 1);
  // Both keys must match, which selects record 4 over record 1. The results come in the order of
  // the result fields, so the ID is element 0. The size is asserted first because the next check
  // indexes the vector.
  std::vector<Variant> both = ds->LookupValues("NAME;VALUE", {Variant("Maria"), Variant(40)}, "ID;VALUE");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].AsInteger(), 4);
}

TEST(DataSetSearch, LocateOverTheIndexFindsTheFirstOfEqualKeys) {
  auto ds = makePeople();
  // 200 records over IDs 0 to 49 give four per ID; ID 17 belongs to n17, n67, n117 and n167.
  for (int i = 0; i < 200; ++i) addPerson(*ds, i % 50, "n" + std::to_string(i));
  ds->SetIndexFieldNames("ID");
  ASSERT_TRUE(ds->Locate("ID", Variant(17)));
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "n17");
  // The 17 smaller IDs, 0 to 16, fill 68 positions, so the first record with ID 17 is number 69.
  // Landing on another of the four would give 70 to 72.
  EXPECT_EQ(ds->RecNo(), 17 * 4 + 1);
  EXPECT_FALSE(ds->Locate("ID", Variant(50)));
}

struct FilterCase {
  const char* filter;
  TFilterOptions options;
  Names names;
};

TEST(DataSetFilter, ExpressionsSelectRecords) {
  auto ds = makePeople();
  addPerson(*ds, 1, "ana", 1.5);
  addPerson(*ds, 2, "Bia", 2.5);
  addPerson(*ds, 3, "carla", 3.5);
  // A fourth record with NAME and VALUE left null. It appears as an empty text in the expected
  // lists below.
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(4);
  ds->Post();
  // A trailing star matches by prefix, so 'c*' finds "carla", unless foNoPartialCompare makes the
  // star an ordinary character. The null NAME counts as equal to both NULL and '', and as
  // different from 'ana', so the fourth record passes NAME <> 'ana' but not NAME <> ''. An empty
  // filter lets everything through even while Filtered is on.
  const FilterCase cases[] = {
      {"ID > 1", {}, {"Bia", "carla", ""}},
      {"ID >= 2 and ID <= 3", {}, {"Bia", "carla"}},
      {"ID = 1 or NAME = 'carla'", {}, {"ana", "carla"}},
      {"not (ID = 1)", {}, {"Bia", "carla", ""}},
      {"NAME = 'bia'", {}, {}},
      {"NAME = 'bia'", foCaseInsensitive, {"Bia"}},
      {"NAME = 'c*'", {}, {"carla"}},
      {"NAME = 'c*'", foNoPartialCompare, {}},
      {"NAME <> 'ana'", {}, {"Bia", "carla", ""}},
      {"NAME IS NULL", {}, {""}},
      {"NAME IS NOT NULL and VALUE < 3", {}, {"ana", "Bia"}},
      {"[VALUE] > 2.4", {}, {"Bia", "carla"}},
      {"NAME = NULL", {}, {""}},
      {"NAME = ''", {}, {""}},
      {"NAME <> ''", {}, {"ana", "Bia", "carla"}},
      {"", {}, {"ana", "Bia", "carla", ""}},
  };
  // Filtering is switched on once and stays on, so changing the options or the text has to refresh
  // the view by itself.
  ds->SetFiltered(true);
  for (const FilterCase& c : cases) {
    ds->SetFilterOptions(c.options);
    ds->SetFilter(c.filter);
    EXPECT_EQ(column(*ds, "NAME"), c.names) << c.filter;
    EXPECT_EQ(ds->RecordCount(), static_cast<int>(c.names.size())) << c.filter;
  }
}

TEST(DataSetFilter, BadExpressionsAndEventFilter) {
  auto ds = makePeople();
  for (int i = 1; i <= 6; ++i) addPerson(*ds, i, "p" + std::to_string(i));
  // With filtering off a malformed text is accepted quietly. The error comes when filtering is
  // switched on, and Filtered must then stay false.
  ds->SetFilter("ID >");
  EXPECT_THROW(ds->SetFiltered(true), EDatabaseError);
  EXPECT_FALSE(ds->Filtered());
  ds->SetFilter("NOPE = 1");
  EXPECT_EQ(dbMessage([&] { ds->SetFiltered(true); }), "cds: Field 'NOPE' not found");
  ds->SetFilter("ID < 5");
  // The text and the event must both accept a record. Of IDs 1 to 6 the text keeps 1 to 4, and the
  // event keeps the even ones: 2 and 4.
  ds->SetOnFilterRecord([](TDataSet* d, bool& accept) { accept = d->FieldByName("ID")->AsInteger() % 2 == 0; });
  ds->SetFiltered(true);
  EXPECT_EQ(column(*ds, "ID"), (Names{"2", "4"}));
  // A record posted while filtered shows only when it passes.
  ds->Append();
  // ID 3 passes the text but not the event, so it is stored without being shown. ID 0, posted
  // next, passes both.
  ds->FieldByName("ID")->SetAsInteger(3);
  ds->Post();
  EXPECT_EQ(ds->RecordCount(), 2);
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(0);
  ds->Post();
  EXPECT_EQ(column(*ds, "ID"), (Names{"2", "4", "0"}));
  ds->SetFiltered(false);
  // The hidden records were kept: 6 from the start plus the posted 3 and 0.
  EXPECT_EQ(ds->RecordCount(), 8);
}

TEST(DataSetBookmarks, ReturnAndDetectDeletion) {
  auto ds = makePeople();
  for (int i = 1; i <= 5; ++i) addPerson(*ds, i, "p" + std::to_string(i));
  ds->SetRecNo(3);
  TBookmark mark = ds->GetBookmark();
  ds->First();
  EXPECT_TRUE(ds->BookmarkValid(mark));
  ds->GotoBookmark(mark);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
  ds->First();
  // Bookmarks compare by record position, so the one of the first record is less than the one of
  // the third.
  EXPECT_LT(ds->CompareBookmarks(ds->Bookmark(), mark), 0);
  // Assigning the bookmark moves the cursor just as GotoBookmark does, so the Delete below removes
  // the marked record.
  ds->SetBookmark(mark);
  ds->Delete();
  EXPECT_FALSE(ds->BookmarkValid(mark));
  EXPECT_EQ(dbMessage([&] { ds->GotoBookmark(mark); }), "cds: Record not found");
  // FreeBookmark also empties the caller's variable.
  ds->FreeBookmark(mark);
  EXPECT_TRUE(mark.empty());
  // Bookmarks do not outlive the records of a re-created dataset.
  ds->First();
  mark = ds->GetBookmark();
  ds->Close();
  ds->CreateDataSet();
  // The same IDs are added in the same order, so a bookmark that held just a position or a key
  // would wrongly look valid.
  for (int i = 1; i <= 5; ++i) addPerson(*ds, i, "p" + std::to_string(i));
  EXPECT_FALSE(ds->BookmarkValid(mark));
}

TEST(DataSetIndex, IndexFieldNamesOrdersAndKeepsOrderOnPost) {
  auto ds = makePeople();
  addPerson(*ds, 3, "c", 1);
  addPerson(*ds, 1, "a", 2);
  addPerson(*ds, 2, "b", 1);
  ds->SetIndexFieldNames("ID");
  EXPECT_EQ(column(*ds, "NAME"), (Names{"a", "b", "c"}));
  addPerson(*ds, 0, "z", 9);
  // ID 0 sorts to the front, and the cursor must follow the posted record there instead of staying
  // at the end.
  EXPECT_EQ(ds->RecNo(), 1);
  ds->Last();
  ds->Edit();
  // The last record is "c" with ID 3. The new key -1 moves it from position 4 to 1 on Post, and
  // the cursor goes with it.
  ds->FieldByName("ID")->SetAsInteger(-1);
  ds->Post();
  EXPECT_EQ(ds->RecNo(), 1);
  EXPECT_EQ(column(*ds, "NAME"), (Names{"c", "z", "a", "b"}));
  // VALUE ties are settled by NAME: "b" and "c" both have 1, then come "a" with 2 and "z" with 9.
  ds->SetIndexFieldNames("VALUE;NAME");
  EXPECT_EQ(column(*ds, "NAME"), (Names{"b", "c", "a", "z"}));
  // An empty list goes back to the order in which the records were added. Neither the indexes nor
  // the changed key of "c" altered it.
  ds->SetIndexFieldNames("");
  EXPECT_EQ(column(*ds, "NAME"), (Names{"c", "a", "b", "z"}));
  EXPECT_THROW(ds->SetIndexFieldNames("NOPE"), EDatabaseError);
}

// Keys of digits and lower-case letters take a shorter way through the
// comparison; the order must stay the collation's, also against texts that
// mix in capitals, accents, hyphens or blanks.
TEST(DataSetIndex, TextKeysOrderByTheCollation) {
  const Names keys = {"10", "9", "1", "100", "2", "a", "B", "b", "ab1", "a10", "co-op", "coop", "Coop",
                      "\xE1", "a b", "ab", "0", "", "z9", "9z", "A", "10a"};
  auto ds = makePeople();
  int id = 0;
  for (const std::string& k : keys) addPerson(*ds, ++id, k);
  ds->SetIndexFieldNames("NAME");
  Names expected = keys;
  // The expected order comes from AnsiCompareStr itself and not from a written list. The sort is
  // stable so that texts the collation holds equal stay in the order they were added.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const std::string& a, const std::string& b) { return AnsiCompareStr(a, b) < 0; });
  EXPECT_EQ(column(*ds, "NAME"), expected);
  // Each key finds its own record, also after the index is kept on posts.
  addPerson(*ds, ++id, "11");
  for (const std::string& k : keys) {
    // Finding the exact text back means that close keys, such as "a" and "A" or "coop" and
    // "co-op", must not be taken for one another.
    ASSERT_TRUE(ds->FindKey({Variant(k)})) << k;
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), k);
  }
  ASSERT_TRUE(ds->FindKey({Variant(std::string("11"))}));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), id);
}

TEST(DataSetClone, ClonesShareRecords) {
  auto ds = makePeople();
  addPerson(*ds, 2, "b");
  addPerson(*ds, 1, "a");
  TClientDataSet clone;
  clone.CloneCursor(ds.get(), false);
  EXPECT_EQ(clone.RecordCount(), 2);
  // The order belongs to the cursor and not to the shared records: the clone sorts by ID while the
  // source keeps its own order.
  clone.SetIndexFieldNames("ID");
  EXPECT_EQ(column(clone, "NAME"), (Names{"a", "b"}));
  EXPECT_EQ(column(*ds, "NAME"), (Names{"b", "a"}));
  // A record added through the clone reaches both views. It sorts first by ID in the clone and
  // comes last in the unsorted source.
  addPerson(clone, 0, "z");
  EXPECT_EQ(column(*ds, "NAME"), (Names{"b", "a", "z"}));
  EXPECT_EQ(column(clone, "NAME"), (Names{"z", "a", "b"}));
  // A clone stays on its record while another cursor edits it.
  clone.Locate("NAME", Variant("a"));
  ds->Locate("NAME", Variant("a"));
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("a2");
  ds->Post();
  EXPECT_EQ(clone.FieldByName("NAME")->AsString(), "a2");
  ds->Edit();
  // The ID goes from 1 to 9, so in the clone's order the record moves from position 2 to 3, behind
  // "z" and "b". The clone has to follow the record and not its old position.
  ds->FieldByName("ID")->SetAsInteger(9);
  ds->Post();
  EXPECT_EQ(clone.FieldByName("NAME")->AsString(), "a2");
  EXPECT_EQ(clone.RecNo(), 3);
  ds->First();
  // The source's first record is "b", so that is the one the clone must lose.
  ds->Delete();
  EXPECT_EQ(column(clone, "NAME"), (Names{"z", "a2"}));
  ds->EmptyDataSet();
  EXPECT_TRUE(clone.IsEmpty());
  // A closed clone has no data to share, so cloning from it fails. The message has no prefix
  // because the new dataset has no name.
  clone.Close();
  TClientDataSet other;
  EXPECT_EQ(dbMessage([&] { other.CloneCursor(&clone, true); }), "Missing data provider or data packet");
}

TEST(DataSetFieldClasses, DefaultFieldsComeFromGetFieldClass) {
  struct Case {
    TFieldType type;
    const char* className;
  };
  const Case cases[] = {
      {ftString, "TStringField"},     {ftFixedChar, "TStringField"},   {ftWideString, "TWideStringField"},
      {ftSmallint, "TSmallintField"}, {ftInteger, "TIntegerField"},    {ftWord, "TWordField"},
      {ftAutoInc, "TAutoIncField"},   {ftLargeint, "TLargeintField"},  {ftBoolean, "TBooleanField"},
      {ftFloat, "TFloatField"},       {ftCurrency, "TCurrencyField"},  {ftBCD, "TBCDField"},
      {ftDate, "TDateField"},         {ftTime, "TTimeField"},          {ftDateTime, "TDateTimeField"},
      {ftTimeStamp, "TDateTimeField"}, {ftMemo, "TMemoField"},         {ftFmtMemo, "TMemoField"},
      {ftBlob, "TBlobField"},         {ftGraphic, "TGraphicField"},    {ftBytes, "TBytesField"},
      {ftVarBytes, "TVarBytesField"}, {ftGuid, "TGuidField"},
  };
  TClientDataSet ds;
  // The type's number in the name keeps the field names distinct.
  for (const Case& c : cases) ds.FieldDefs().Add(std::string("F") + std::to_string(c.type), c.type, 0);
  ds.CreateDataSet();
  // Asserted because the loop below uses the field index on the table: with more fields than rows
  // it would read past the end.
  ASSERT_EQ(ds.FieldCount(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < ds.FieldCount(); ++i) {
    EXPECT_EQ(ds.Fields()[i]->ClassName(), cases[i].className);
    EXPECT_EQ(ds.Fields()[i]->DataType(), cases[i].type) << cases[i].className;
    EXPECT_TRUE(ds.DefaultFields());
  }
  // Default fields go with Close and come back on Open.
  ds.Close();
  // The fields go but their definitions stay, which is how Open can build the same number again.
  EXPECT_EQ(ds.FieldCount(), 0);
  ds.Open();
  EXPECT_EQ(ds.FieldCount(), static_cast<int>(std::size(cases)));
  EXPECT_TRUE(ds.GetFieldClass(ftInteger) == TFieldClass::Of<TIntegerField>());
  // A type with no field class gives an empty class reference that tests as false.
  EXPECT_FALSE(ds.GetFieldClass(ftADT));
}

TEST(DataSource, StateAndDataEventsAndDisableControls) {
  auto ds = makePeople();
  TDataSource src;
  std::vector<TDataSetState> states;
  int changes = 0;
  // The handler reads the state during the event, so the list shows what a listener sees at that
  // moment.
  src.SetOnStateChange([&](TObject*) { states.push_back(src.State()); });
  src.SetOnDataChange([&](TObject*, TField*) { ++changes; });
  src.SetDataSet(ds.get());
  EXPECT_EQ(src.State(), dsBrowse);
  // Drops whatever attaching the dataset logged, so that the next check sees only the insert and
  // the post.
  states.clear();
  addPerson(*ds, 1, "a");
  EXPECT_EQ(states, (std::vector<TDataSetState>{dsInsert, dsBrowse}));
  EXPECT_GT(changes, 0);
  changes = 0;
  ds->DisableControls();
  addPerson(*ds, 2, "b");
  ds->First();
  EXPECT_EQ(changes, 0);
  ds->EnableControls();
  // The changes made while controls were disabled are merged into a single notification.
  EXPECT_EQ(changes, 1);
  src.SetEnabled(false);
  // A disabled source reports dsInactive although its dataset is still open.
  EXPECT_EQ(src.State(), dsInactive);
  // Destroying the dataset while the source points to it must clear the source's pointer.
  ds.reset();
  EXPECT_EQ(src.DataSet(), nullptr);
}

}  // namespace
}  // namespace quorvix

namespace quorvix {
namespace {

// Exact searches on big datasets go through a search index that must follow
// posts, deletes, filters and the view order.
TEST(DataSetSearch, SearchIndexFollowsChanges) {
  auto ds = dbtest::makePeople();
  // Three records share each ID from 0 to 99: ID 42 belongs to n42, n142 and n242. VALUE holds the
  // running number, which the index and the filter below depend on.
  for (int i = 0; i < 300; ++i) dbtest::addPerson(*ds, i % 100, "n" + std::to_string(i), i);
  ASSERT_TRUE(ds->Locate("ID", Variant(42)));
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "n42");
  // With n42 gone, the search has to move on to the next equal record, n142.
  ds->Delete();
  ASSERT_TRUE(ds->Locate("ID", Variant(42)));
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "n142");
  ds->Edit();
  // Changing the key must take n142 out of the matches for 42, leaving n242, and make it findable
  // under 1000.
  ds->FieldByName("ID")->SetAsInteger(1000);
  ds->Post();
  ASSERT_TRUE(ds->Locate("ID", Variant(42)));
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "n242");
  ASSERT_TRUE(ds->Locate("ID", Variant(1000)));
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "n142");
  dbtest::addPerson(*ds, 5000, "new");
  ASSERT_TRUE(ds->Locate("ID;NAME", {Variant(5000), Variant("new")}));
  EXPECT_EQ(ds->RecNo(), ds->RecordCount());
  // The view order decides which equal record comes first.
  ds->SetIndexFieldNames("VALUE");
  ASSERT_TRUE(ds->Locate("ID", Variant(5000)));
  EXPECT_EQ(ds->RecNo(), 2);  // after n0, whose VALUE 0 came first
  ds->Edit();
  // VALUE -1 sorts before the 0 of n0, so the record moves from 2 to 1.
  ds->FieldByName("VALUE")->SetAsFloat(-1);
  ds->Post();
  ASSERT_TRUE(ds->Locate("ID", Variant(5000)));
  EXPECT_EQ(ds->RecNo(), 1);
  // ID 51 belongs to n51, n151 and n251, of which only the last has a VALUE above 250. ID 5000 has
  // VALUE -1, so the search must not return the hidden record.
  ds->SetFilter("VALUE > 250");
  ds->SetFiltered(true);
  ASSERT_TRUE(ds->Locate("ID", Variant(51)));
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "n251");
  EXPECT_FALSE(ds->Locate("ID", Variant(5000)));
  ds->EmptyDataSet();
  EXPECT_FALSE(ds->Locate("ID", Variant(51)));
}

TEST(DataSetEvents, LookupFieldsReadAnotherDataset) {
  // Declared before the dataset that looks into it, so it is destroyed after the lookup field that
  // holds a plain pointer to it.
  auto cities = dbtest::makePeople("cities");
  dbtest::addPerson(*cities, 1, "Recife");
  dbtest::addPerson(*cities, 2, "Natal");
  TClientDataSet ds;
  auto* city = new TIntegerField(&ds);
  city->SetFieldName("CITY");
  city->SetDataSet(&ds);
  auto* name = new TStringField(&ds);
  name->SetFieldName("CITY_NAME");
  name->SetFieldKind(fkLookup);
  // The value of CITY is searched in the ID field of the other dataset, and NAME of the record
  // found becomes the value of CITY_NAME.
  name->SetLookupDataSet(cities.get());
  name->SetKeyFields("CITY");
  name->SetLookupKeyFields("ID");
  name->SetLookupResultField("NAME");
  name->SetDataSet(&ds);
  ds.CreateDataSet();
  ds.Append();
  city->SetAsInteger(2);
  // The lookup follows the key at once, before Post.
  EXPECT_EQ(name->AsString(), "Natal");
  ds.Post();
  ds.Append();
  // No city has ID 3, so the lookup gives null and neither an error nor the previous name.
  city->SetAsInteger(3);
  ds.Post();
  EXPECT_TRUE(name->IsNull());
  ds.First();
  EXPECT_EQ(name->AsString(), "Natal");
  // The cursor is still on the second city, where adding it left it.
  EXPECT_EQ(cities->RecNo(), 2);
}

}  // namespace
}  // namespace quorvix

namespace quorvix {
namespace {

TEST(DataSetIndex, FindKeyFindNearestAndRanges) {
  auto ds = dbtest::makePeople();
  // With no index chosen there is no key to search by, so FindKey raises an error instead of
  // returning false.
  EXPECT_THROW(ds->FindKey({Variant(1)}), EDatabaseError);
  for (int id : {50, 10, 40, 20, 30, 20}) dbtest::addPerson(*ds, id, "n" + std::to_string(id));
  // The order is now 10, 20, 20, 30, 40, 50 at positions 1 to 6.
  ds->SetIndexFieldNames("ID;NAME");
  // The index has two fields but one value is given: a leading part of the key is enough and finds
  // the first of the two 20s. The failed search for 25 must leave the cursor there.
  EXPECT_TRUE(ds->FindKey({Variant(20)}));
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_FALSE(ds->FindKey({Variant(25)}));
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_TRUE(ds->FindKey({Variant(40), Variant("n40")}));
  EXPECT_EQ(ds->RecNo(), 5);
  struct Near {
    int key;
    int recNo;
  };
  // FindNearest goes to the first record whose key is not less than the one given: 25 leads to 30
  // at position 4. Past the last key, as with 99, it stays on the last record.
  for (Near n : {Near{25, 4}, Near{5, 1}, Near{99, 6}, Near{30, 4}}) {
    ds->FindNearest({Variant(n.key)});
    EXPECT_EQ(ds->RecNo(), n.recNo) << n.key;
  }
  // Both ends belong to the range, and every record with ID 20 is inside.
  ds->SetRange({Variant(20)}, {Variant(40)});
  EXPECT_EQ(dbtest::column(*ds, "ID"), (std::vector<std::string>{"20", "20", "30", "40"}));
  // 35 lies inside the range and raises the count from 4 to 5. 45 is stored but hidden, and shows
  // again in the total of 8 once the range is cancelled.
  dbtest::addPerson(*ds, 35, "n35");
  dbtest::addPerson(*ds, 45, "n45");
  EXPECT_EQ(ds->RecordCount(), 5);
  ds->CancelRange();
  EXPECT_EQ(ds->RecordCount(), 8);
}

}  // namespace
}  // namespace quorvix

namespace quorvix {
namespace {

TEST(DataSetIndex, KeyEditingSearchesTheIndex) {
  auto ds = dbtest::makePeople();
  EXPECT_THROW(ds->SetKey(), EDatabaseError);
  // VALUE is a tenth of the ID, so sorting by it gives n10, n20, n30 with 1, 2 and 3.
  for (int id : {30, 10, 20}) dbtest::addPerson(*ds, id, "n" + std::to_string(id), id / 10.0);
  ds->SetIndexFieldNames("VALUE");
  ds->SetKey();
  EXPECT_EQ(ds->State(), dsSetKey);
  // In dsSetKey the field writes to the search key and not to the current record. GotoKey then
  // takes the key, searches and returns to dsBrowse.
  ds->FieldByName("VALUE")->SetAsFloat(2);
  EXPECT_TRUE(ds->GotoKey());
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "n20");
  // The key survives for EditKey; the record is untouched by key edits.
  ds->EditKey();
  EXPECT_EQ(ds->FieldByName("VALUE")->AsFloat(), 2.0);
  ds->FieldByName("VALUE")->SetAsFloat(2.5);
  // No record has 2.5, so the next greater key, 3, is taken.
  ds->GotoNearest();
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "n30");
  ds->SetKey();
  ds->FieldByName("VALUE")->SetAsFloat(9);
  ds->Cancel();
  // The cancelled key is gone: the last posted one (2.5) has no exact match.
  ds->First();
  // The failed search keeps the cursor on record 1. GotoNearest then reaches n30 with the same
  // 2.5; the cancelled 9 cannot be told apart there, because it would also end on the last record.
  EXPECT_FALSE(ds->GotoKey());
  EXPECT_EQ(ds->RecNo(), 1);
  ds->GotoNearest();
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "n30");
}

TEST(DataSetFilter, FindFirstAndNextUseTheFilterWhileNotFiltered) {
  auto ds = dbtest::makePeople();
  for (int i = 1; i <= 6; ++i) dbtest::addPerson(*ds, i, "p" + std::to_string(i));
  ds->SetFilter("ID > 2 and ID < 6");
  // Filtered stays off, so the text serves purely as a search condition. It matches IDs 3 to 5,
  // which are also their record numbers.
  EXPECT_TRUE(ds->FindFirst());
  EXPECT_EQ(ds->RecNo(), 3);
  EXPECT_TRUE(ds->FindNext());
  EXPECT_EQ(ds->RecNo(), 4);
  EXPECT_TRUE(ds->FindLast());
  EXPECT_EQ(ds->RecNo(), 5);
  // Record 6 does not match, so the search fails and the cursor must stay on 5 instead of stopping
  // at the end.
  EXPECT_FALSE(ds->FindNext());
  EXPECT_EQ(ds->RecNo(), 5);
  EXPECT_TRUE(ds->FindPrior());
  EXPECT_EQ(ds->RecNo(), 4);
  EXPECT_EQ(ds->RecordCount(), 6);
}

}  // namespace
}  // namespace quorvix

namespace quorvix {
namespace {

TEST(DataSetIndex, NamedIndexesWithOptions) {
  auto ds = dbtest::makePeople();
  for (auto [id, name] : std::vector<std::pair<int, const char*>>{{2, "bob"}, {1, "Ana"}, {3, "ana"}, {4, "Bob"}})
    dbtest::addPerson(*ds, id, name);
  // NAME is compared without case and ID settles the ties: "Ana" 1 and "ana" 3, then "bob" 2 and
  // "Bob" 4.
  ds->AddIndex("byNameCi", "NAME;ID", ixCaseInsensitive, "", "NAME");
  ds->AddIndex("byIdDesc", "ID", ixDescending);
  ds->AddIndex("unique", "ID", ixUnique);
  EXPECT_EQ(ds->GetIndexNames(), (std::vector<std::string>{"byNameCi", "byIdDesc", "unique"}));
  // Index names are compared without case, so this clashes with "byIdDesc".
  EXPECT_THROW(ds->AddIndex("BYIDDESC", "ID"), EDatabaseError);
  EXPECT_THROW(ds->SetIndexName("nope"), EDatabaseError);

  ds->SetIndexName("byNameCi");
  // An index name and a list of index fields exclude each other: choosing one clears the other.
  // The end of this test checks the opposite direction.
  EXPECT_EQ(ds->IndexFieldNames(), "");
  EXPECT_EQ(dbtest::column(*ds, "ID"), (std::vector<std::string>{"1", "3", "2", "4"}));
  // The key follows the index's own comparison, so "BOB" matches both spellings and the first, ID
  // 2, is found.
  EXPECT_TRUE(ds->FindKey({Variant("BOB")}));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
  // Exact Locate still compares exactly, whatever the index.
  EXPECT_TRUE(ds->Locate("NAME", Variant("Bob")));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4);

  ds->SetIndexName("byIdDesc");
  EXPECT_EQ(dbtest::column(*ds, "ID"), (std::vector<std::string>{"4", "3", "2", "1"}));
  // In descending order ID 3 stands at position 2 and ID 1 at position 4. The search must read the
  // keys in that reversed direction.
  ds->FindNearest({Variant(3)});
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_TRUE(ds->Locate("ID", Variant(1)));
  EXPECT_EQ(ds->RecNo(), 4);

  ds->SetIndexName("unique");
  EXPECT_THROW(dbtest::addPerson(*ds, 3, "dup"), EDatabaseError);
  // The refused record is still pending. Without Cancel, the move to the first record would try to
  // post it again.
  ds->Cancel();
  ds->First();
  ds->Edit();
  // Posting a record whose key is unchanged must not count as a duplicate of itself.
  ds->FieldByName("NAME")->SetAsString("same key");
  ds->Post();
  EXPECT_EQ(ds->RecordCount(), 4);

  ds->SetIndexFieldNames("NAME");
  EXPECT_EQ(ds->IndexName(), "");
  // Removing an index that is not in use leaves two of the three definitions.
  ds->DeleteIndex("byIdDesc");
  EXPECT_EQ(ds->IndexDefs().Count(), 2);
}

}  // namespace
}  // namespace quorvix
