// Finding fields, definitions and columns by name: the hashed lookups must
// answer exactly as a scan with AnsiSameText would, and stay current when
// names are added, changed and removed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.h"
#include "platform/rtl/sysutils/strings.h"

namespace quorvix {
namespace {

std::string nameOf(int byte) { return std::string("F") + static_cast<char>(byte); }

// One candidate name per byte value; a name AnsiSameText-equal to an earlier
// one must be refused as a duplicate, every other one accepted.
template <class TryAdd>
std::vector<std::string> addEveryByte(TryAdd tryAdd) {
  std::vector<std::string> added;
  for (int c = 1; c < 256; ++c) {
    const std::string name = nameOf(c);
    bool clash = false;
    for (const std::string& n : added) clash = clash || AnsiSameText(n, name);
    EXPECT_EQ(tryAdd(name), !clash) << "byte " << c;
    if (!clash) added.push_back(name);
  }
  return added;
}

// The name among added that a scan would find for probe, or "".
std::string scanFor(const std::vector<std::string>& added, const std::string& probe) {
  for (const std::string& n : added)
    if (AnsiSameText(n, probe)) return n;
  return "";
}

TEST(NameLookup, FieldsMatchEveryByteAsAnsiSameText) {
  TClientDataSet ds;
  std::vector<std::string> added = addEveryByte([&](const std::string& name) {
    auto* f = new TStringField(&ds);
    f->SetFieldName(name);
    try {
      f->SetDataSet(&ds);
      return true;
    } catch (const EDatabaseError&) {
      delete f;
      return false;
    }
  });
  // The Windows-1252 letters outside ASCII fold as well.
  for (auto [upper, lower] : {std::pair{0x8A, 0x9A}, {0x9F, 0xFF}, {0xC7, 0xE7}, {0xC3, 0xE3}})
    EXPECT_EQ(ds.FindField(nameOf(upper)), ds.FindField(nameOf(lower))) << upper;
  ds.CreateDataSet();
  ds.Append();
  for (int c = 1; c < 256; ++c) {
    const std::string probe = nameOf(c);
    TField* f = ds.FindField(probe);
    ASSERT_NE(f, nullptr) << "byte " << c;
    EXPECT_EQ(f->FieldName(), scanFor(added, probe)) << "byte " << c;
    // Every field is bound to its own column of the store.
    f->SetAsString(f->FieldName());
  }
  ds.Post();
  for (const std::string& n : added) EXPECT_EQ(ds.FieldByName(n)->AsString(), n);
  EXPECT_EQ(ds.FindField("F"), nullptr);
  EXPECT_EQ(ds.FindField(""), nullptr);
}

TEST(NameLookup, DefinitionsAndStoreColumnsMatchEveryByteAsAnsiSameText) {
  TClientDataSet ds;
  std::vector<std::string> added = addEveryByte([&](const std::string& name) {
    try {
      ds.FieldDefs().Add(name, ftInteger);
      return true;
    } catch (const EDatabaseError&) {
      return false;
    }
  });
  for (int c = 1; c < 256; ++c) {
    const std::string probe = nameOf(c);
    const int i = ds.FieldDefs().IndexOf(probe);
    ASSERT_GE(i, 0) << "byte " << c;
    EXPECT_EQ(ds.FieldDefs()[i]->Name(), scanFor(added, probe)) << "byte " << c;
    EXPECT_EQ(ds.FieldDefs()[i]->Index(), i);
  }
  ds.CreateDataSet();
  ds.Append();
  for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields()[i]->SetAsInteger(i);
  ds.Post();
  for (int i = 0; i < ds.FieldCount(); ++i)
    EXPECT_EQ(ds.FieldByName(added[static_cast<std::size_t>(i)])->AsInteger(), i);
}

TEST(NameLookup, DefinitionIndexFollowsRenamesDeletesAndAssign) {
  TClientDataSet ds;
  TFieldDefs& defs = ds.FieldDefs();
  defs.Add("Alpha", ftInteger);
  defs.Add("Beta", ftString, 5);
  defs.Add("Gamma", ftFloat);

  defs[1]->SetName("Delta");
  EXPECT_EQ(defs.IndexOf("beta"), -1);
  EXPECT_EQ(defs.IndexOf("DELTA"), 1);
  EXPECT_THROW(defs.Add("delta", ftInteger), EDatabaseError);
  defs.Add("Beta", ftInteger);  // the old name is free again
  EXPECT_EQ(defs.IndexOf("beta"), 3);

  // Later definitions move down a place.
  defs.Delete(0);
  EXPECT_EQ(defs.IndexOf("alpha"), -1);
  EXPECT_EQ(defs.IndexOf("delta"), 0);
  EXPECT_EQ(defs.IndexOf("gamma"), 1);
  EXPECT_EQ(defs.IndexOf("beta"), 2);
  EXPECT_EQ(defs.Find("Gamma")->FieldNo(), 2);

  // A definition added empty and named afterwards.
  TFieldDef* added = defs.AddFieldDef();
  EXPECT_EQ(defs.IndexOf(""), 3);
  added->SetName("Epsilon");
  EXPECT_EQ(defs.IndexOf(""), -1);
  EXPECT_EQ(defs.Find("EPSILON"), added);

  TClientDataSet other;
  other.FieldDefs().Assign(&defs);
  EXPECT_EQ(other.FieldDefs().IndexOf("epsilon"), 3);
  EXPECT_EQ(other.FieldDefs().Find("Delta")->Index(), 0);
  defs.Clear();
  EXPECT_EQ(defs.IndexOf("delta"), -1);
  EXPECT_EQ(defs.Count(), 0);
}

TEST(NameLookup, EqualDefinitionNamesFindTheFirst) {
  // Renaming does not refuse a name in use; the first holder is found, as
  // a scan in order finds it, and the next one once the first lets go.
  TClientDataSet ds;
  TFieldDefs& defs = ds.FieldDefs();
  defs.Add("A", ftInteger);
  defs.Add("B", ftInteger);
  defs.Add("C", ftInteger);
  defs[2]->SetName("x");
  defs[1]->SetName("X");
  EXPECT_EQ(defs.IndexOf("x"), 1);
  defs[1]->SetName("B");
  EXPECT_EQ(defs.IndexOf("X"), 2);
  defs[0]->SetName("X");
  EXPECT_EQ(defs.IndexOf("x"), 0);
  defs.Delete(0);
  EXPECT_EQ(defs.IndexOf("x"), 1);
  EXPECT_EQ(defs.IndexOf("b"), 0);
  // A change of case only keeps the name.
  defs[1]->SetName("X");
  EXPECT_EQ(defs.IndexOf("x"), 1);
}

TEST(NameLookup, FieldIndexFollowsRenamesMovesAndRemovals) {
  TClientDataSet ds;
  std::vector<TField*> fields;
  for (const char* n : {"One", "Two", "Three"}) {
    auto* f = new TIntegerField(&ds);
    f->SetFieldName(n);
    f->SetDataSet(&ds);
    fields.push_back(f);
  }
  fields[0]->SetFieldName("Uno");
  fields[0]->SetFieldName("UNO");  // case only
  EXPECT_EQ(ds.FindField("one"), nullptr);
  EXPECT_EQ(ds.FindField("uno"), fields[0]);
  fields[2]->SetIndex(0);
  EXPECT_EQ(ds.FindField("three"), fields[2]);
  EXPECT_EQ(ds.Fields()[0], fields[2]);

  ds.Fields().Remove(fields[1]);
  EXPECT_EQ(ds.FindField("two"), nullptr);
  EXPECT_EQ(ds.FieldCount(), 2);
  fields[1]->SetFieldName("Uno");
  EXPECT_THROW(ds.Fields().Add(fields[1]), EDatabaseError);
  fields[1]->SetFieldName("Dos");
  ds.Fields().Add(fields[1]);
  EXPECT_EQ(ds.FindField("DOS"), fields[1]);
  EXPECT_EQ(ds.Fields()[2], fields[1]);

  // Clear detaches every field; the names are free afterwards.
  ds.Fields().Clear();
  EXPECT_EQ(ds.FieldCount(), 0);
  EXPECT_EQ(ds.FindField("uno"), nullptr);
  EXPECT_EQ(fields[0]->DataSet(), nullptr);
  auto* again = new TIntegerField(&ds);
  again->SetFieldName("Uno");
  again->SetDataSet(&ds);
  EXPECT_EQ(ds.FindField("uno"), again);
}

}  // namespace
}  // namespace quorvix
