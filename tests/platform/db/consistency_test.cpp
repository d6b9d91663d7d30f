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

}  // namespace
}  // namespace quorvix
