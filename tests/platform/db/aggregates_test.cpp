// Aggregates over the records a client dataset shows, whole and by index groups.

#include <gtest/gtest.h>

#include "helpers.h"

namespace quorvix {
namespace {

// UF;VALOR;QTD with one null value and one null quantity.
std::unique_ptr<TClientDataSet> makeSales() {
  auto ds = std::make_unique<TClientDataSet>();
  ds->FieldDefs().Add("UF", ftString, 2);
  ds->FieldDefs().Add("VALOR", ftCurrency);
  ds->FieldDefs().Add("QTD", ftInteger);
  // FromRaw counts ten-thousandths, so the prices below are 1.5, 0.0001, null, 2 and 0.5.
  ds->FieldDefs().Add("PRECO", ftBCD, 4);
  ds->CreateDataSet();
  const struct {
    const char* uf;
    Variant valor, qtd, preco;
  } rows[] = {
      {"SP", Variant(10.5), Variant(1), Variant(Currency::FromRaw(15000))},
      {"MG", Variant(2.25), Variant(4), Variant(Currency::FromRaw(1))},
      {"SP", Variant::Null(), Variant(2), Variant::Null()},
      {"RJ", Variant(7.0), Variant::Null(), Variant(Currency::FromRaw(20000))},
      {"SP", Variant(1.0), Variant(3), Variant(Currency::FromRaw(5000))},
  };
  for (const auto& r : rows) ds->AppendRecord({Variant(std::string(r.uf)), r.valor, r.qtd, r.preco});
  // Switch for the whole dataset: an aggregate gives a value only while this and its own Active
  // are both on.
  ds->SetAggregatesActive(true);
  return ds;
}

// Keeps a null result apart from a zero.
std::string text(const Variant& v) { return v.IsNull() ? "null" : VarToStr(v); }

TEST(Aggregates, FunctionsOverTheVisibleRecords) {
  struct Case {
    const char* expression;
    const char* all;
    const char* filtered;  // UF = 'SP'
  };
  // Nulls stay out of both sum and divisor: AVG(QTD) is 10 / 4 = 2,5 and AVG(PRECO) is 4,0001 / 4
  // = 1,000025. COUNT(VALOR) skips the null as well, while COUNT(*) takes every record.
  const Case cases[] = {
      {"SUM(VALOR)", "20,75", "11,5"},   {"sum( [QTD] )", "10", "6"},   {"MIN(VALOR)", "1", "1"},
      {"MAX(UF)", "SP", "SP"},           {"COUNT(VALOR)", "4", "2"},    {"COUNT(*)", "5", "3"},
      {"AVG(QTD)", "2,5", "2"},          {"SUM(PRECO)", "4,0001", "2"}, {"AVG(PRECO)", "1,000025", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    auto ds = makeSales();
    TAggregate* a = ds->Aggregates().Add();
    a->SetExpression(c.expression);
    a->SetActive(true);
    EXPECT_EQ(text(a->Value()), c.all);
    // The aggregate is not set up anew, so its value must follow the filter by itself.
    ds->SetFilter("UF = 'SP'");
    ds->SetFiltered(true);
    EXPECT_EQ(text(a->Value()), c.filtered);
    // No record matches: a count is then 0, the other functions give null.
    ds->SetFilter("UF = 'XX'");
    EXPECT_EQ(text(a->Value()), std::string(c.expression).find("COUNT") == 0 ? "0" : "null");
  }
}

TEST(Aggregates, InactiveRangesGroupsAndErrors) {
  auto ds = makeSales();
  TAggregate* a = ds->Aggregates().Add();
  a->SetExpression("SUM(QTD)");
  a->SetAggregateName("Total");
  EXPECT_TRUE(a->Value().IsNull());  // not active
  a->SetActive(true);
  EXPECT_EQ(ds->Aggregates().Find("total"), a);
  EXPECT_EQ(a->DataType(), ftInteger);
  ds->SetAggregatesActive(false);
  EXPECT_TRUE(a->Value().IsNull());
  ds->SetAggregatesActive(true);

  ds->SetIndexFieldNames("UF");
  // Both ends belong to the range: MG adds 4 and RJ has only a null, so the sum is 4.
  ds->SetRange({Variant(std::string("MG"))}, {Variant(std::string("RJ"))});
  EXPECT_EQ(text(a->Value()), "4");
  ds->CancelRange();

  // Groups of the first index field: the current record's.
  ds->AddIndex("PorUf", "UF;QTD", {}, "", "", 1);
  TAggregate* g = ds->Aggregates().Add();
  g->SetExpression("SUM(QTD)");
  g->SetGroupingLevel(1);
  g->SetIndexName("PorUf");
  g->SetActive(true);
  EXPECT_TRUE(g->Value().IsNull());  // index not current
  // With its index current, the grouped aggregate has a group to sum, and the dataset takes its
  // grouping level from the index.
  ds->SetIndexName("PorUf");
  EXPECT_EQ(ds->GroupingLevel(), 1);
  struct Pos {
    const char* uf;
    const char* sum;
    unsigned state;
  };
  // By UF;QTD the SP records run 1, 2, 3, and each of them shows the sum of its group, 6. A group
  // of one record is first and last at once; RJ has nothing but a null to add, so its sum is null.
  const Pos positions[] = {{"MG", "4", TClientDataSet::gbFirst | TClientDataSet::gbLast},
                           {"RJ", "null", TClientDataSet::gbFirst | TClientDataSet::gbLast},
                           {"SP", "6", TClientDataSet::gbFirst},
                           {"SP", "6", TClientDataSet::gbMiddle},
                           {"SP", "6", TClientDataSet::gbLast}};
  ds->First();
  for (const Pos& p : positions) {
    SCOPED_TRACE(ds->RecNo());
    EXPECT_EQ(ds->FieldByName("UF")->AsString(), p.uf);
    EXPECT_EQ(text(g->Value()), p.sum);
    EXPECT_EQ(ds->GetGroupState(1), p.state);
    ds->Next();
  }
  EXPECT_EQ(text(a->Value()), "10");

  EXPECT_THROW(ds->AddIndex("Demais", "UF", {}, "", "", 2), EDatabaseError);
  for (const char* bad : {"SUM(VALOR) + 1", "TOTAL(QTD)", "SUM(*)", "SUM(NADA)", "SUM(UF)"}) {
    SCOPED_TRACE(bad);
    // Setting a bad expression does not throw; the error comes when the value is read.
    a->SetExpression(bad);
    EXPECT_THROW(a->Value(), EDatabaseError);
  }
  TAggregates loose;
  EXPECT_TRUE(loose.Add()->Value().IsNull());
  // An aggregate made apart from its dataset outlives it.
  TAggregate apart(nullptr, ds.get());
  apart.SetExpression("COUNT(*)");
  apart.SetActive(true);
  EXPECT_EQ(text(apart.Value()), "5");
  // The dataset clears the aggregate's pointer as it goes, so a later read gives null instead of
  // reaching freed memory.
  ds.reset();
  EXPECT_EQ(apart.DataSet(), nullptr);
  EXPECT_TRUE(apart.Value().IsNull());
}

}  // namespace
}  // namespace quorvix
