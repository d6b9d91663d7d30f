// Appending packets, optional parameters, constraints, key and data sizes,
// index fields and the aggregates' update events and active lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "helpers.h"

namespace quorvix {
namespace {

using dbtest::addPerson;
using dbtest::column;
using dbtest::makePeople;
using Names = std::vector<std::string>;

// Builds a packet from a throwaway dataset. VALUE is derived from the id, so a test can predict
// it: id 3 gives 4.5.
std::string packetOf(const std::vector<std::pair<int, std::string>>& people) {
  auto src = makePeople("src");
  for (const auto& [id, name] : people) addPerson(*src, id, name, id * 1.5);
  return src->XMLData();
}

TEST(AppendData, AddsTheRecordsWithoutLoggingThem) {
  auto ds = makePeople();
  ds->SetLogChanges(true);
  addPerson(*ds, 1, "Ana");
  ASSERT_EQ(ds->ChangeCount(), 1);
  ds->AppendData(Variant(packetOf({{2, "Bia"}, {3, "Caio"}})), true);
  EXPECT_EQ(column(*ds, "NAME"), (Names{"Ana", "Bia", "Caio"}));
  // Still the one change made by addPerson. The appended rows count as original data, which is why
  // the last one reports usUnmodified.
  EXPECT_EQ(ds->ChangeCount(), 1);
  ds->Last();
  EXPECT_DOUBLE_EQ(ds->FieldByName("VALUE")->AsFloat(), 4.5);
  EXPECT_EQ(ds->UpdateStatus(), usUnmodified);
}

TEST(AppendData, FieldsMatchByNameAndMissingOnesStayNull) {
  auto ds = makePeople();
  auto src = std::make_unique<TClientDataSet>();
  // The fields are in a different order from the target's and VALUE is left out, so matching by
  // position would put the values in the wrong columns.
  src->FieldDefs().Add("NAME", ftString, 10);
  src->FieldDefs().Add("ID", ftInteger);
  src->CreateDataSet();
  src->Append();
  src->FieldByName("NAME")->SetAsString("Duda");
  src->FieldByName("ID")->SetAsInteger(7);
  src->Post();
  ds->AppendData(src->Data(), false);
  ds->First();
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 7);
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "Duda");
  EXPECT_TRUE(ds->FieldByName("VALUE")->IsNull());
}

TEST(AppendData, AChangePacketAddsItsValuesNow) {
  auto src = makePeople("src");
  addPerson(*src, 1, "Ana");
  addPerson(*src, 2, "Bia");
  // Turns both rows into original data, so that the edit and the delete below are the logged
  // changes.
  src->MergeChangeLog();
  src->SetLogChanges(true);
  src->First();
  src->Edit();
  src->FieldByName("NAME")->SetAsString("Ana2");
  src->Post();
  src->Last();
  src->Delete();
  auto ds = makePeople();
  // The packet carries the change log, but what is added is the current state: the new name once,
  // without its old version and without the deleted row.
  ds->AppendData(src->Data(), true);
  EXPECT_EQ(column(*ds, "NAME"), (Names{"Ana2"}));
}

TEST(AppendData, WithoutDataItLoadsThePacket) {
  TClientDataSet ds;
  // The dataset has no definitions and is closed, so the packet supplies the structure as well as
  // the rows and opens it.
  ds.AppendData(Variant(packetOf({{5, "Eva"}})), true);
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(column(ds, "NAME"), (Names{"Eva"}));
  ds.AppendData(Variant::Null(), true);  // nothing to add
  EXPECT_EQ(ds.RecordCount(), 1);
}

TEST(AppendData, RefusedPacketsLeaveTheRecordsAsTheyWere) {
  struct Case {
    const char* what;
    // A function, so that each packet is built in the loop, when its case runs.
    std::function<std::string()> packet;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"unknown field",
       [] {
         TClientDataSet s;
         s.FieldDefs().Add("OTHER", ftInteger);
         s.CreateDataSet();
         return s.XMLData();
       },
       "Field 'OTHER' not found"},
      {"other type",
       [] {
         TClientDataSet s;
         s.FieldDefs().Add("ID", ftString, 5);
         s.CreateDataSet();
         return s.XMLData();
       },
       "Field 'ID' is of type"},
      {"not a packet", [] { return std::string("<x/>"); }, "Invalid data packet"},
      {"key violation in the middle", [] { return packetOf({{9, "Ivo"}, {1, "Dup"}}); }, "Key violation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto ds = makePeople();
    // The unique index makes the last case fail: id 9 is acceptable, then id 1 collides with
    // "Ana".
    ds->AddIndex("byId", "ID", ixUnique);
    ds->SetIndexName("byId");
    addPerson(*ds, 1, "Ana");
    try {
      ds->AppendData(Variant(c.packet()), true);
      // Reached when no exception came. It records the failure without ending the test, so the
      // rows are still compared below.
      ADD_FAILURE() << "accepted";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.Message()).find(c.message), std::string::npos) << e.Message();
    }
    // In the key violation case "Ivo" was valid and came first, so a refusal partway has to take
    // back rows already added.
    EXPECT_EQ(column(*ds, "NAME"), (Names{"Ana"}));
  }
}

TEST(OptionalParams, KeptAndCarriedByPacketsThatIncludeThem) {
  auto ds = makePeople();
  EXPECT_TRUE(ds->GetOptionalParam("ORIGEM").IsEmpty());
  ds->SetOptionalParam("ORIGEM", Variant(std::string("lote \xE7 <12>")));
  ds->SetOptionalParam("Count", Variant(3));
  // The last argument keeps this parameter out of the packet; it can still be read from this
  // dataset.
  ds->SetOptionalParam("LOCAL", Variant(std::string("x")), false);
  ds->SetOptionalParam("count", Variant(4));  // names ignore case
  EXPECT_EQ(ds->GetOptionalParam("COUNT").AsInteger(), 4);
  const std::string packet = ds->XMLData();
  // The second "count" replaced the value but kept the first spelling and place. Byte E7 is
  // written as character reference 231, and the angle brackets are escaped.
  EXPECT_NE(packet.find("<PARAMS ORIGEM=\"lote &#231; &lt;12&gt;\" Count=\"4\"/>"), std::string::npos) << packet;

  TClientDataSet other;
  other.SetXMLData(packet);
  EXPECT_EQ(other.GetOptionalParam("origem").AsString(), "lote \xE7 <12>");
  EXPECT_EQ(other.GetOptionalParam("Count").AsString(), "4");  // as text
  EXPECT_TRUE(other.GetOptionalParam("LOCAL").IsEmpty());
  // The delta is a packet too, but it does not carry the parameters.
  EXPECT_EQ(ds->Delta().find("ORIGEM"), std::string::npos);
}

TEST(OptionalParams, NamesThatCannotBeAttributesAreRefusedOnSave) {
  for (const char* name : {"two words", "1st", "", "RowState"}) {
    SCOPED_TRACE(name);
    auto ds = makePeople();
    // Setting the parameter is accepted, as the name is checked when the packet is written. A
    // space or a leading digit breaks the XML rules for names; "RowState" is well formed but
    // refused all the same.
    ds->SetOptionalParam(name, Variant(1));
    EXPECT_THROW(ds->XMLData(), EDatabaseError);
  }
}

TEST(Constraints, DisablingNestsAndEnablingNeverGoesBelowZero) {
  TClientDataSet ds;
  EXPECT_FALSE(ds.ConstraintsDisabled());
  ds.DisableConstraints();
  ds.DisableConstraints();
  ds.EnableConstraints();
  // Two disables and one enable leave one outstanding, so constraints are still off.
  EXPECT_TRUE(ds.ConstraintsDisabled());
  ds.EnableConstraints();
  ds.EnableConstraints();
  EXPECT_FALSE(ds.ConstraintsDisabled());
  ds.DisableConstraints();
  // The extra enable above must not have been counted: from minus one, this disable would reach
  // zero and leave constraints on.
  EXPECT_TRUE(ds.ConstraintsDisabled());
}

TEST(Sizes, KeySizeFollowsTheIndexAndDataSizeTheRecords) {
  auto ds = makePeople();
  EXPECT_EQ(ds->KeySize(), 0);
  ds->SetIndexFieldNames("ID;NAME");
  // The key size is the sum of the data sizes of the index fields, and zero without an index.
  EXPECT_EQ(ds->KeySize(), ds->FieldByName("ID")->DataSize() + ds->FieldByName("NAME")->DataSize());
  const int empty = ds->DataSize();
  addPerson(*ds, 1, "Ana");
  const int one = ds->DataSize();
  EXPECT_GT(one, empty);
  addPerson(*ds, 2, "Bernardete");
  EXPECT_EQ(ds->DataSize() - one, one - empty);  // short texts live in their cells

  TClientDataSet notes;
  notes.FieldDefs().Add("NOTE", ftString, 100);
  notes.CreateDataSet();
  // Returns how much one added note makes the data grow, so the result does not depend on what was
  // there before.
  auto addNote = [&](const std::string& text) {
    const int before = notes.DataSize();
    notes.Append();
    notes.FieldByName("NOTE")->SetAsString(text);
    notes.Post();
    return notes.DataSize() - before;
  };
  // The long text costs its 60 characters on top of its cell, while the short one fits inside it.
  // Each call measures its own growth, so the order in which the two are evaluated does not
  // matter.
  EXPECT_EQ(addNote(std::string(60, 'x')) - addNote("short"), 60);
  TClientDataSet none;
  EXPECT_EQ(none.DataSize(), 0);
}

TEST(IndexFields, SettingOneReordersByTheNewList) {
  auto ds = makePeople();
  addPerson(*ds, 2, "Ana", 1);
  addPerson(*ds, 1, "Bia", 2);
  ds->AddIndex("byName", "NAME;ID");
  ds->SetIndexName("byName");
  ds->SetIndexFields(0, ds->FieldByName("ID"));
  // Replacing the first field of "NAME;ID" gives "ID;ID". The list takes over from the named
  // index, whose name is cleared.
  EXPECT_EQ(ds->IndexFieldNames(), "ID;ID");
  EXPECT_EQ(ds->IndexName(), "");
  EXPECT_EQ(column(*ds, "NAME"), (Names{"Bia", "Ana"}));
  // The list has two fields, so 0 and 1 are the valid positions.
  EXPECT_THROW(ds->SetIndexFields(2, ds->FieldByName("ID")), EListError);
}

TEST(AggregateEvents, OnUpdateSeesEachChangeOfTheValueOnce) {
  auto ds = makePeople();
  ds->SetAggregatesActive(true);
  TAggregate* sum = ds->Aggregates().Add();
  sum->SetExpression("SUM(VALUE)");
  sum->SetActive(true);
  std::vector<double> seen;
  // A null sum is recorded as -1, which cannot be confused with a real total here.
  sum->SetOnUpdate([&](TAggregate* a) { seen.push_back(a->Value().IsNull() ? -1 : a->Value().AsDouble()); });
  addPerson(*ds, 1, "Ana", 2);
  addPerson(*ds, 2, "Bia", 3);
  ds->First();  // the value stays: no event
  ds->Next();
  // The cursor is on "Bia", so the sum falls from 5 to 2.
  ds->Delete();
  ASSERT_FALSE(seen.empty());
  EXPECT_DOUBLE_EQ(seen.back(), 2);
  // Neighbouring values must differ: an event without a change of value would show up as a
  // repeated entry.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]) << i;
  EXPECT_NE(std::find(seen.begin(), seen.end(), 5.0), seen.end());
}

TEST(AggregateEvents, AGroupAggregateReportsWhenTheCursorEntersAnotherGroup) {
  auto ds = makePeople();
  // The final argument groups by the first index field, which the aggregate with grouping level 1
  // depends on.
  ds->AddIndex("byName", "NAME", {}, "", "", 1);
  ds->SetIndexName("byName");
  addPerson(*ds, 1, "A", 1);
  addPerson(*ds, 2, "A", 2);
  addPerson(*ds, 3, "B", 10);
  ds->SetAggregatesActive(true);
  TAggregate* sum = ds->Aggregates().Add();
  sum->SetExpression("SUM(VALUE)");
  sum->SetGroupingLevel(1);
  sum->SetIndexName("byName");
  sum->SetActive(true);
  std::vector<double> seen;
  sum->SetOnUpdate([&](TAggregate* a) { seen.push_back(a->Value().AsDouble()); });
  // The first event finds the cursor on the last record (group B).
  ds->First();
  ds->Next();
  ds->Next();
  ds->First();
  // Group B totals 10 and group A 1 + 2 = 3. Moving between the two A records stays within a group
  // and adds no entry, so four moves after the first event give three more values.
  EXPECT_EQ(seen, (std::vector<double>{10, 3, 10, 3}));
}

TEST(ActiveAggs, ListsTheActiveAggregatesOfALevel) {
  auto ds = makePeople();
  ds->AddIndex("byName", "NAME", {}, "", "", 1);
  ds->SetIndexName("byName");
  auto add = [&](const char* name, int level, bool active) {
    TAggregate* a = ds->Aggregates().Add();
    a->SetAggregateName(name);
    a->SetExpression("COUNT(*)");
    a->SetGroupingLevel(level);
    a->SetActive(active);
    return a;
  };
  TAggregate* total = add("total", 0, true);
  add("off", 0, false);
  add("perName", 1, true);
  // Aggregates that are active themselves are not listed while the dataset's own switch is off.
  EXPECT_EQ(ds->ActiveAggs(0)->Count(), 0);  // AggregatesActive is off
  ds->SetAggregatesActive(true);
  TStringList* l0 = ds->ActiveAggs(0);
  // "off" is left out because it is inactive, and "perName" because it belongs to level 1.
  ASSERT_EQ(l0->Count(), 1);
  EXPECT_EQ(l0->Strings(0), "total");
  EXPECT_EQ(l0->Objects(0), total);
  EXPECT_EQ(ds->ActiveAggs(1)->Strings(0), "perName");
  // The index groups by one field, so levels 0 and 1 exist and anything outside them is refused.
  EXPECT_THROW(ds->ActiveAggs(2), EListError);
  EXPECT_THROW(ds->ActiveAggs(-1), EListError);
  EXPECT_EQ(total->DataSize(), 4);
}

}  // namespace
}  // namespace quorvix
