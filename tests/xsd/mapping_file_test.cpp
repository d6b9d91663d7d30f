// The mapping table and its lookups.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>
#include <vector>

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

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string rowsText(const TzelMappingFile& mapping) {
  std::string out;
  for (const auto& row : mapping.Rows()) out += row.Section + "|" + row.Name + "|" + row.Value + "\n";
  return out;
}

// The table read from a file is shared while the file is unchanged; an edit
// shows at the next load even when it keeps the size and the time stamp.
TEST(MappingFile, AReloadSeesEveryChangeOfTheFile) {
  const std::string path = testsupport::scratchDir() + "m.ini";
  writeText(path, "[S]\nA=x/1\n");
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  TzelMappingFile first, second;
  first.LoadMapping(path);
  second.LoadMapping(path);
  EXPECT_EQ(rowsText(first), "S|A|x/1\n");
  EXPECT_EQ(rowsText(second), rowsText(first));

  // Same size, time stamp put back.
  writeText(path, "[S]\nB=x/1\n");
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  second.LoadMapping(path);
  EXPECT_EQ(rowsText(second), "S|B|x/1\n");
  EXPECT_EQ(second.FindFieldNameByXpath("S", "x/1"), "B");
  // The table loaded before stays as it was.
  EXPECT_EQ(rowsText(first), "S|A|x/1\n");

  writeText(path, "[S]\nA=x/1\n[T]\nC=y,\n");
  first.LoadMapping(path);
  EXPECT_EQ(rowsText(first), "S|A|x/1\nT|C|y,\n");
  EXPECT_EQ(first.FindFieldNameByXpath("T", "y"), "C");

  std::filesystem::remove(path);
  first.LoadMapping(path);
  EXPECT_TRUE(first.IsEmpty());
}

// Converters load the same mapping file on several threads at once.
TEST(MappingFile, ThreadsLoadingOneFileGetTheSameTable) {
  const std::string expected = [] {
    TzelMappingFile mapping;
    mapping.LoadMapping(fixture("mapping_lookup.ini"));
    return rowsText(mapping);
  }();
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &expected, &mismatches] {
      for (int i = 0; i < 50; ++i) {
        TzelMappingFile mapping;
        mapping.LoadMapping(fixture(i % 2 ? "mapping_lookup.ini" : "mapping_rows.ini"));
        if (i % 2 && (rowsText(mapping) != expected || mapping.FindFieldNameByXpath("Pedido", "InfRps/Numero") != "Numero"))
          ++mismatches[static_cast<std::size_t>(t)];
      }
    });
  for (std::thread& t : threads) t.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace quorvix
