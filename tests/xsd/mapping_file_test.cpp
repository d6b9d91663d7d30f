// The mapping table and its lookups.

#include <gtest/gtest.h>

#include "errors/zelException.h"
#include "xsd/zelMappingFile.h"
#include "xsd_test_support.h"

namespace quorvix {
namespace {

using xsdtest::fixture;

TEST(MappingFile, LoadsEveryEntryAsWrittenInFileOrderCutToTheColumnWidths) {
  TzelMappingFile mapping;
  EXPECT_TRUE(mapping.IsEmpty());
  mapping.LoadMapping(fixture("mapping_rows.ini"));
  const auto& rows = mapping.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Section, "Primeira");
  EXPECT_EQ(rows[0].Name, "Chave1");
  EXPECT_EQ(rows[0].Value, "valor um");
  EXPECT_EQ(rows[1].Name, "Chave2");
  EXPECT_EQ(rows[1].Value, "valor=dois");
  EXPECT_EQ(rows[2].Section, "Segunda");
  EXPECT_EQ(rows[2].Name.size(), TzelMappingFile::kNameWidth);
  EXPECT_EQ(rows[2].Name, std::string("ChaveUmNomeMuitoLongoQuePassaDosCinquentaCaracteresDaColuna").substr(0, 50));
  EXPECT_FALSE(mapping.IsEmpty());
}

TEST(MappingFile, ALoadReplacesTheTableAndAMissingFileEmptiesIt) {
  TzelMappingFile mapping;
  mapping.LoadMapping(fixture("mapping_lookup.ini"));
  mapping.LoadMapping(fixture("mapping_rows.ini"));
  EXPECT_EQ(mapping.Rows().size(), 3u);
  mapping.LoadMapping(fixture("no-such-mapping.ini"));
  EXPECT_TRUE(mapping.IsEmpty());
}

struct LookupCase {
  const char* section;
  const char* xpath;
  const char* expected;
};

class MappingLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(MappingLookup, FindsTheFieldName) {
  TzelMappingFile mapping;
  mapping.LoadMapping(fixture("mapping_lookup.ini"));
  const LookupCase& c = GetParam();
  EXPECT_EQ(mapping.FindFieldNameByXpath(c.section, c.xpath), c.expected) << c.section << " " << c.xpath;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MappingLookup,
    ::testing::Values(
        // exact value in the table's own section
        LookupCase{"Pedido", "InfRps/Numero", "Numero"},
        // letter case counts in both steps
        LookupCase{"Pedido", "infrps/numero", ""}, LookupCase{"pedido", "InfRps/Numero", ""},
        // a single XPath without comma is found only in its own section
        LookupCase{"Outro", "InfRps/Numero", ""}, LookupCase{"Outro", "X/Y", ""},
        LookupCase{"Outro", "M/N", "Unico2"},
        // each XPath followed by a comma maps to the key, from any section
        LookupCase{"Pedido", "A/B", "Dois"}, LookupCase{"Pedido", "C/D", "Dois"},
        LookupCase{"Qualquer", "C/D", "Dois"},
        // listed under two keys: neither
        LookupCase{"Pedido", "Z/W", ""}, LookupCase{"Pedido", "Q/R", "Dup2"},
        // containment, not equality, as the text search finds it
        LookupCase{"Pedido", "InfRps/Serie", "Parcial"}, LookupCase{"Pedido", "Serie", "Parcial"},
        LookupCase{"Pedido", "Lote/InfRps/Serie", "Parcial"},
        LookupCase{"Pedido", "Rps/Serie", "Parcial"},
        LookupCase{"Pedido", "Lote/InfRps", ""}, LookupCase{"Pedido", "", ""}));

TEST(MappingFile, ReadSectionValuesComparesTheSectionExactly) {
  TzelMappingFile mapping;
  mapping.LoadMapping(fixture("mapping_lookup.ini"));
  TStringList lines;
  lines.Add("stale");
  mapping.ReadSectionValues("Outro", lines);
  ASSERT_EQ(lines.Count(), 1);
  EXPECT_EQ(lines[0], "Unico2=M/N");
  mapping.ReadSectionValues("outro", lines);
  EXPECT_EQ(lines.Count(), 0);
  mapping.ReadSectionValues("Pedido", lines);
  ASSERT_EQ(lines.Count(), 6);
  EXPECT_EQ(lines[1], "Dois=A/B,C/D,");
}

}  // namespace
}  // namespace quorvix
