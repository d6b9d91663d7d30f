// Ranges through the key buffers: start/end keys, exclusive ends, partial keys.

#include <gtest/gtest.h>

#include "helpers.h"

namespace quorvix {
namespace {

using dbtest::addPerson;
using dbtest::column;
using Names = std::vector<std::string>;

// GROUP;ID index over (1,a) (1,b) (2,c) (2,d) (3,e).
std::unique_ptr<TClientDataSet> makeGroups() {
  auto ds = std::make_unique<TClientDataSet>();
  ds->FieldDefs().Add("GRP", ftInteger);
  ds->FieldDefs().Add("NAME", ftString, 10);
  ds->CreateDataSet();
  const std::pair<int, const char*> rows[] = {{2, "d"}, {1, "b"}, {3, "e"}, {2, "c"}, {1, "a"}};
  for (auto [g, n] : rows) ds->AppendRecord({Variant(g), Variant(std::string(n))});
  ds->SetIndexFieldNames("GRP;NAME");
  return ds;
}

struct RangeCase {
  const char* what;
  Variant lo;  // Empty: no start key value
  bool loExclusive;
  Variant hi;
  bool hiExclusive;
  Names expected;
};

TEST(ClientDataSetRange, StartAndEndKeysWithExclusiveEnds) {
  const RangeCase cases[] = {
      {"inclusive", Variant(1), false, Variant(2), false, {"a", "b", "c", "d"}},
      {"start exclusive", Variant(1), true, Variant(2), false, {"c", "d"}},
      {"end exclusive", Variant(1), false, Variant(3), true, {"a", "b", "c", "d"}},
      {"both exclusive", Variant(1), true, Variant(3), true, {"c", "d"}},
      {"open start", Variant(), false, Variant(1), false, {"a", "b"}},
      {"open end", Variant(3), false, Variant(), true, {"e"}},
      {"start after end", Variant(3), false, Variant(1), false, {}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto ds = makeGroups();
    ds->SetRangeStart();
    if (!c.lo.IsEmpty()) ds->FieldByName("GRP")->SetAsVariant(c.lo);
    ds->SetKeyExclusive(c.loExclusive);
    ds->SetRangeEnd();
    if (!c.hi.IsEmpty()) ds->FieldByName("GRP")->SetAsVariant(c.hi);
    ds->SetKeyExclusive(c.hiExclusive);
    ds->ApplyRange();
    EXPECT_EQ(column(*ds, "NAME"), c.expected);
    EXPECT_TRUE(ds->RangeActive());
  }
}

TEST(ClientDataSetRange, PartialKeysEditAndCancel) {
  auto ds = makeGroups();
  // Both fields of the start key, only the first of the end key.
  ds->SetRangeStart();
  ds->FieldByName("GRP")->SetAsInteger(1);
  ds->FieldByName("NAME")->SetAsString("b");
  ds->SetRangeEnd();
  ds->FieldByName("GRP")->SetAsInteger(2);
  ds->ApplyRange();
  EXPECT_EQ(column(*ds, "NAME"), (Names{"b", "c", "d"}));

  // KeyFieldCount limits the start key to its first field; EditRangeStart keeps the values.
  ds->EditRangeStart();
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "b");
  ds->SetKeyFieldCount(1);
  ds->ApplyRange();
  EXPECT_EQ(column(*ds, "NAME"), (Names{"a", "b", "c", "d"}));

  // EditRangeEnd keeps the end key; making it exclusive drops group 2.
  ds->EditRangeEnd();
  EXPECT_EQ(ds->FieldByName("GRP")->AsInteger(), 2);
  ds->SetKeyExclusive(true);
  ds->ApplyRange();
  EXPECT_EQ(column(*ds, "NAME"), (Names{"a", "b"}));

  // SetRange replaces the keys, inclusive again.
  ds->SetRange({Variant(2)}, {Variant(3)});
  EXPECT_EQ(column(*ds, "NAME"), (Names{"c", "d", "e"}));
  ds->EditRangeStart();
  EXPECT_FALSE(ds->KeyExclusive());
  EXPECT_EQ(ds->FieldByName("GRP")->AsInteger(), 2);
  ds->Cancel();

  ds->CancelRange();
  EXPECT_FALSE(ds->RangeActive());
  EXPECT_EQ(column(*ds, "NAME"), (Names{"a", "b", "c", "d", "e"}));

  // Records posted later respect the range.
  ds->SetRange({Variant(1)}, {Variant(1)});
  ds->AppendRecord({Variant(1), Variant(std::string("0"))});
  ds->AppendRecord({Variant(5), Variant(std::string("z"))});
  EXPECT_EQ(column(*ds, "NAME"), (Names{"0", "a", "b"}));
}

TEST(ClientDataSetRange, ExclusiveSearchKeyAndErrors) {
  auto ds = makeGroups();
  ds->SetKey();
  ds->FieldByName("GRP")->SetAsInteger(1);
  ds->SetKeyFieldCount(1);
  ds->SetKeyExclusive(true);
  ds->GotoNearest();
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "c");

  ds->SetIndexFieldNames("");
  EXPECT_THROW(ds->SetRangeStart(), EDatabaseError);
  EXPECT_THROW(ds->ApplyRange(), EDatabaseError);
  ds->Close();
  EXPECT_THROW(ds->SetRangeEnd(), EDatabaseError);
}

}  // namespace
}  // namespace quorvix
