// Random edits through one cursor, checked after every step against a plain
// model and through clones that order, filter and range the same records.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "helpers.h"

namespace quorvix {
namespace {

std::vector<int> ints(TDataSet& ds, const char* field) {
  std::vector<int> out;
  TBookmark here = ds.GetBookmark();
  ds.First();
  while (!ds.Eof()) {
    out.push_back(ds.FieldByName(field)->AsInteger());
    ds.Next();
  }
  if (!here.empty()) ds.GotoBookmark(here);
  return out;
}

TEST(DataSetConsistency, RandomEditsKeepEveryCursorRight) {
  TClientDataSet ds;
  ds.FieldDefs().Add("ID", ftInteger);
  ds.FieldDefs().Add("K", ftInteger);
  ds.CreateDataSet();

  TClientDataSet master;
  master.FieldDefs().Add("K", ftInteger);
  master.CreateDataSet();
  for (int k = 0; k < 10; ++k) master.AppendRecord({Variant(k)});
  TDataSource masterSource;
  masterSource.SetDataSet(&master);

  TClientDataSet sorted, filtered, detail;
  sorted.CloneCursor(&ds, true);
  sorted.SetIndexFieldNames("K");
  filtered.CloneCursor(&ds, true);
  filtered.SetFilter("K < 5");
  filtered.SetFiltered(true);
  detail.CloneCursor(&ds, true);
  detail.SetIndexFieldNames("K");
  detail.SetMasterFields("K");
  detail.SetMasterSource(&masterSource);

  std::vector<std::pair<int, int>> model;  // (ID, K) in natural order
  std::mt19937 rng(12345);
  int nextId = 1;
  for (int step = 0; step < 1500; ++step) {
    int op = static_cast<int>(rng() % 10);
    int k = static_cast<int>(rng() % 10);
    int pos = ds.IsEmpty() ? 0 : ds.RecNo() - 1;
    int sortedCurrent = sorted.IsEmpty() ? -1 : sorted.FieldByName("ID")->AsInteger();
    bool throughSorted = false;
    if (op < 3 || model.empty()) {
      ds.AppendRecord({Variant(nextId), Variant(k)});
      model.emplace_back(nextId++, k);
    } else if (op < 5) {
      ds.InsertRecord({Variant(nextId), Variant(k)});
      model.insert(model.begin() + pos, {nextId++, k});
    } else if (op < 7) {
      ds.Edit();
      ds.FieldByName("K")->SetAsInteger(k);
      ds.Post();
      model[static_cast<std::size_t>(pos)].second = k;
    } else if (op < 8) {
      ds.Delete();
      model.erase(model.begin() + pos);
    } else if (op < 9 && !sorted.IsEmpty()) {
      // Changes through the clones reach the same records.
      throughSorted = true;
      sorted.SetRecNo(1 + static_cast<int>(rng() % static_cast<unsigned>(sorted.RecordCount())));
      int id = sorted.FieldByName("ID")->AsInteger();
      auto it = std::find_if(model.begin(), model.end(), [id](auto& p) { return p.first == id; });
      if (k % 2 == 0) {
        sorted.Delete();
        model.erase(it);
      } else {
        sorted.Edit();
        sorted.FieldByName("K")->SetAsInteger(k);
        sorted.Post();
        it->second = k;
      }
      if (!model.empty()) ds.SetRecNo(1);
    } else {
      if (!model.empty()) ds.SetRecNo(1 + static_cast<int>(rng() % model.size()));
      master.SetRecNo(1 + k);
    }
    ASSERT_EQ(ds.RecordCount(), static_cast<int>(model.size())) << step;
    // Other cursors stay on their record while it exists.
    bool stillThere = std::any_of(model.begin(), model.end(), [&](auto& p) { return p.first == sortedCurrent; });
    if (!throughSorted && stillThere) {
      ASSERT_EQ(sorted.FieldByName("ID")->AsInteger(), sortedCurrent) << step;
    }
    if (!model.empty()) {
      ASSERT_EQ(ds.FieldByName("ID")->AsInteger(), model[static_cast<std::size_t>(ds.RecNo() - 1)].first) << step;
    }
    if (step % 7 != 0) continue;
    std::vector<int> ids, sortedIds, filteredIds, detailIds;
    for (auto& [id, key] : model) ids.push_back(id);
    auto bySortKey = model;
    std::stable_sort(bySortKey.begin(), bySortKey.end(), [](auto& a, auto& b) { return a.second < b.second; });
    int masterKey = master.FieldByName("K")->AsInteger();
    for (auto& [id, key] : bySortKey) {
      sortedIds.push_back(id);
      if (key == masterKey) detailIds.push_back(id);
    }
    for (auto& [id, key] : model)
      if (key < 5) filteredIds.push_back(id);
    ASSERT_EQ(ints(ds, "ID"), ids) << step;
    ASSERT_EQ(ints(sorted, "ID"), sortedIds) << step;
    ASSERT_EQ(ints(filtered, "ID"), filteredIds) << step;
    ASSERT_EQ(ints(detail, "ID"), detailIds) << step;
    // A master walked forward: each detail range starts where the last ended.
    const int keepMaster = master.RecNo();
    for (master.First(); !master.Eof(); master.Next()) {
      const int mk = master.FieldByName("K")->AsInteger();
      std::vector<int> want;
      for (auto& [id, key] : bySortKey)
        if (key == mk) want.push_back(id);
      ASSERT_EQ(ints(detail, "ID"), want) << step << " master " << mk;
    }
    master.SetRecNo(keepMaster);
  }
}

// Edits of a field no cursor orders or ranges by leave the record in place;
// edits of the key move it. Both go through every cursor of the store, with
// a search index over a field that no index orders by.
TEST(DataSetConsistency, EditsOfKeysAndOfOtherFieldsKeepEveryCursorRight) {
  TClientDataSet ds;
  ds.FieldDefs().Add("ID", ftInteger);
  ds.FieldDefs().Add("K", ftInteger);
  ds.FieldDefs().Add("V", ftString, 20);
  ds.CreateDataSet();

  TClientDataSet master;
  master.FieldDefs().Add("K", ftInteger);
  master.CreateDataSet();
  for (int k = 0; k < 8; ++k) master.AppendRecord({Variant(k)});
  TDataSource masterSource;
  masterSource.SetDataSet(&master);

  TClientDataSet sorted, detail, plainDetail;
  sorted.CloneCursor(&ds, true);
  sorted.SetIndexFieldNames("K");
  detail.CloneCursor(&ds, true);
  detail.SetIndexFieldNames("K");
  detail.SetMasterFields("K");
  detail.SetMasterSource(&masterSource);
  // A range over a field without an index.
  plainDetail.CloneCursor(&ds, true);
  plainDetail.SetMasterFields("K");
  plainDetail.SetMasterSource(&masterSource);

  struct Rec {
    int id, k;
    std::string v;
  };
  std::vector<Rec> model;  // natural order
  std::mt19937 rng(4711);
  int nextId = 1;
  auto value = [&rng] { return "v" + std::to_string(rng() % 6); };
  for (int step = 0; step < 1200; ++step) {
    const int op = static_cast<int>(rng() % 10);
    const int k = static_cast<int>(rng() % 8);
    const int pos = ds.IsEmpty() ? 0 : ds.RecNo() - 1;
    const int sortedCurrent = sorted.IsEmpty() ? -1 : sorted.FieldByName("ID")->AsInteger();
    const int detailCurrent = detail.IsEmpty() ? -1 : detail.FieldByName("ID")->AsInteger();
    if (op < 3 || model.empty()) {
      std::string v = value();
      ds.AppendRecord({Variant(nextId), Variant(k), Variant(v)});
      model.push_back({nextId++, k, v});
    } else if (op < 6) {
      std::string v = value();
      ds.Edit();
      ds.FieldByName("V")->SetAsString(v);
      ds.Post();
      model[static_cast<std::size_t>(pos)].v = v;
    } else if (op < 7) {
      ds.Edit();
      ds.FieldByName("K")->SetAsInteger(k);
      ds.Post();
      model[static_cast<std::size_t>(pos)].k = k;
    } else if (op < 8) {
      ds.Delete();
      model.erase(model.begin() + pos);
    } else if (op < 9) {
      // Through the search index of V (built once the view is large).
      const std::string v = value();
      const bool found = ds.Locate("V", Variant(v));
      auto it = std::find_if(model.begin(), model.end(), [&v](const Rec& r) { return r.v == v; });
      ASSERT_EQ(found, it != model.end()) << step;
      if (found) {
        ASSERT_EQ(ds.FieldByName("ID")->AsInteger(), it->id) << step;
      }
    } else {
      if (!model.empty()) ds.SetRecNo(1 + static_cast<int>(rng() % model.size()));
      master.SetRecNo(1 + k);
    }
    ASSERT_EQ(ds.RecordCount(), static_cast<int>(model.size())) << step;
    if (!model.empty()) {
      ASSERT_EQ(ds.FieldByName("ID")->AsInteger(), model[static_cast<std::size_t>(ds.RecNo() - 1)].id) << step;
    }
    auto exists = [&model](int id) {
      return std::any_of(model.begin(), model.end(), [id](const Rec& r) { return r.id == id; });
    };
    if (op >= 3 && op < 6) {
      // Another cursor stays on its record; a detail stays on its record too.
      if (exists(sortedCurrent)) {
        ASSERT_EQ(sorted.FieldByName("ID")->AsInteger(), sortedCurrent) << step;
      }
      if (exists(detailCurrent)) {
        ASSERT_EQ(detail.FieldByName("ID")->AsInteger(), detailCurrent) << step;
      }
    }
    if (step % 5 != 0) continue;
    auto bySortKey = model;
    std::stable_sort(bySortKey.begin(), bySortKey.end(), [](const Rec& a, const Rec& b) { return a.k < b.k; });
    const int masterKey = master.FieldByName("K")->AsInteger();
    std::vector<int> ids, sortedIds, detailIds, plainIds;
    std::vector<std::string> values;
    for (const Rec& r : model) {
      ids.push_back(r.id);
      values.push_back(r.v);
      if (r.k == masterKey) plainIds.push_back(r.id);
    }
    for (const Rec& r : bySortKey) {
      sortedIds.push_back(r.id);
      if (r.k == masterKey) detailIds.push_back(r.id);
    }
    ASSERT_EQ(ints(ds, "ID"), ids) << step;
    ASSERT_EQ(dbtest::column(ds, "V"), values) << step;
    ASSERT_EQ(ints(sorted, "ID"), sortedIds) << step;
    ASSERT_EQ(ints(detail, "ID"), detailIds) << step;
    ASSERT_EQ(ints(plainDetail, "ID"), plainIds) << step;
    if (!model.empty()) ds.SetRecNo(1);
  }
}

// An edit through one cursor, seen by a clone whose view holds only that
// record and stands past its end: the clone's view is settled again (Bof
// and Eof off), whatever the edit changed.
TEST(DataSetConsistency, OneRecordViewOfACloneAfterAnEdit) {
  struct Case {
    const char* field;
    Variant value;
  };
  const Case cases[] = {
      {"NAME", Variant("other")},  // a field no index reads
      {"ID", Variant(7)},          // the index key, to the same value
      {"ID", Variant(9)},          // the index key, to another value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " := " + VarToStr(c.value));
    auto ds = dbtest::makePeople();
    dbtest::addPerson(*ds, 7, "seven");
    TClientDataSet clone;
    clone.CloneCursor(ds.get(), true);
    clone.SetIndexFieldNames("ID");
    clone.Next();
    ASSERT_TRUE(clone.Eof());
    ds->Edit();
    ds->FieldByName(c.field)->SetAsVariant(c.value);
    ds->Post();
    EXPECT_FALSE(clone.Eof());
    EXPECT_FALSE(clone.Bof());
    EXPECT_EQ(clone.RecNo(), 1);
    EXPECT_EQ(clone.FieldByName(c.field)->AsString(), VarToStr(c.value));
  }
}

// A post stores what the edit wrote, however it was written: a few fields,
// ClearFields (with or without a field set afterwards), or more fields than
// a post keeps track of one by one; a clone ordered by the last field sees
// the record move.
TEST(DataSetConsistency, PostStoresEveryCellTheEditWrote) {
  constexpr int kFields = 20;
  enum Edit { kOne, kClear, kClearThenOne, kAll };
  struct Case {
    Edit edit;
    std::vector<std::string> want;  // F0..F19 of the edited record
    std::vector<std::string> order;  // F0 of both records by the clone's order
  };
  std::vector<std::string> before, one, cleared, clearedOne, all;
  for (int i = 0; i < kFields; ++i) {
    before.push_back("a" + std::to_string(i));
    all.push_back("z" + std::to_string(i));
    cleared.push_back("");
  }
  one = before;
  one[kFields - 1] = "z";
  clearedOne = cleared;
  clearedOne[kFields - 1] = "z";
  const Case cases[] = {
      {kOne, one, {"b0", "a0"}},
      {kClear, cleared, {"", "b0"}},
      {kClearThenOne, clearedOne, {"b0", ""}},
      {kAll, all, {"b0", "z0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.edit));
    TClientDataSet ds;
    for (int i = 0; i < kFields; ++i) ds.FieldDefs().Add("F" + std::to_string(i), ftString, 10);
    ds.CreateDataSet();
    std::vector<Variant> first, second;
    for (int i = 0; i < kFields; ++i) {
      first.push_back(Variant(before[static_cast<std::size_t>(i)]));
      second.push_back(Variant("b" + std::to_string(i)));
    }
    ds.AppendRecord(first);
    ds.AppendRecord(second);
    TClientDataSet byLast;
    byLast.CloneCursor(&ds, true);
    byLast.SetIndexFieldNames("F" + std::to_string(kFields - 1));
    ds.First();
    ds.Edit();
    if (c.edit == kClear || c.edit == kClearThenOne) ds.ClearFields();
    if (c.edit == kOne || c.edit == kClearThenOne) ds.FieldByName("F19")->SetAsString("z");
    if (c.edit == kAll)
      for (int i = 0; i < kFields; ++i) ds.Fields()[i]->SetAsString("z" + std::to_string(i));
    ds.Post();
    std::vector<std::string> got;
    for (int i = 0; i < kFields; ++i) got.push_back(ds.Fields()[i]->AsString());
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(dbtest::column(byLast, "F0"), c.order);
  }
}

// Long texts (kept outside the cell) edited again and again, on two records
// in turn: each record keeps its own values whether the new text is longer
// or shorter than the one before, and a Cancel leaves the record as it was.
TEST(DataSetConsistency, LongTextsSurviveRepeatedEditsOfSeveralRecords) {
  TClientDataSet ds;
  ds.FieldDefs().Add("A", ftString, 100);
  ds.FieldDefs().Add("B", ftString, 100);
  ds.CreateDataSet();
  const std::string longA(60, 'a'), longB(40, 'b');
  ds.AppendRecord({Variant(longA), Variant(longB)});
  ds.AppendRecord({Variant(longB), Variant(longA)});
  const char* const steps[] = {"a text longer than fourteen bytes", "short", "twenty-one bytes long",
                               "a text of more than forty bytes, the longest of all", "x"};
  std::string want[2][2] = {{longA, longB}, {longB, longA}};
  int n = 0;
  for (const char* v : steps) {
    for (int rec = 0; rec < 2; ++rec) {
      SCOPED_TRACE(std::string(v) + " on " + std::to_string(rec));
      ds.SetRecNo(rec + 1);
      ds.Edit();
      const std::string value = std::string(v) + " #" + std::to_string(++n);
      ds.FieldByName(n % 2 ? "A" : "B")->SetAsString(value);
      ds.Post();
      want[rec][n % 2 ? 0 : 1] = value;
      // An edit cancelled copies the record and drops the copy.
      ds.Edit();
      ds.FieldByName("A")->SetAsString("cancelled, and longer than fourteen bytes");
      ds.Cancel();
      for (int r = 0; r < 2; ++r) {
        ds.SetRecNo(r + 1);
        EXPECT_EQ(ds.FieldByName("A")->AsString(), want[r][0]);
        EXPECT_EQ(ds.FieldByName("B")->AsString(), want[r][1]);
      }
    }
  }
}

}  // namespace
}  // namespace quorvix
