// The bound on what one generation may create: a small schema under lowered
// bounds, a schema that describes millions of fields under the default one,
// and real schemas that fit a bound of exactly their size.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "engine_support.h"
#include "errors/zelException.h"
#include "xsd/zelXsdCustomDataset.h"
#include "xsd_test_support.h"

namespace quorvix {
namespace {

using xsdtest::fixture;
using xsdtest::raised;

const std::string kLimit = "A gera\xE7\xE3o das tabelas passa do limite de ";

struct BoundCase {
  const char* name;
  int bound;
  std::string ignored;  // an ignored path, or ""
  std::string start;    // the start node, or ""
  std::string error;    // "" when the generation succeeds
};

class GenerationBoundCases : public ::testing::TestWithParam<BoundCase> {};

// bound.xsd makes 10 items: Pedido (table, HANDLE, Numero, link Item, Id)
// and Item (table, HANDLE, HANDLE_Pedido, Codigo, Qtd).
TEST_P(GenerationBoundCases, SmallSchema) {
  const BoundCase& c = GetParam();
  TzelCustomXsdDataset g;
  g.SetXsdFile(fixture("hostile/bound.xsd"));
  g.SetMaxGeneratedFields(c.bound);
  if (!c.ignored.empty()) g.IgnoredXPaths().Add(c.ignored);
  if (!c.start.empty()) g.SetStartNode(c.start);
  std::string cls;
  EXPECT_EQ(raised([&] { g.CreateXsdDataSet("Pedido"); }, &cls), c.error);
  if (c.error.empty()) {
    EXPECT_TRUE(g.DataSetsGerados());
    return;
  }
  EXPECT_EQ(cls, "EzelXSDGenerationLimit");
  EXPECT_FALSE(g.DataSetsGerados());
  EXPECT_EQ(g.DataSetList().Count(), 0);
  EXPECT_LE(g.GeneratedItems(), c.bound);  // it stops at the bound, never beyond
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GenerationBoundCases,
    ::testing::Values(
        BoundCase{"Unbounded", 0, "", "", ""},
        BoundCase{"ExactFit", 10, "", "", ""},
        // The last field passes the bound: named by the element it belongs to.
        BoundCase{"LastFieldOver", 9, "", "", kLimit + "9 campos e tabelas no elemento \"Pedido\""},
        // Item's type would pass it: refused before any of its fields exists.
        BoundCase{"TypeWouldPass", 8, "", "", kLimit + "8 campos e tabelas no elemento \"Pedido/Item\""},
        // An ignored path below Item leaves only the counting of what is made.
        BoundCase{"IgnoredBelowFits", 9, "Pedido/Item/Qtd", "", ""},
        BoundCase{"IgnoredBelowOver", 8, "Pedido/Item/Qtd", "", kLimit + "8 campos e tabelas no elemento \"Pedido\""},
        BoundCase{"StartNodeFits", 5, "", "Item", ""},
        // Pedido, Numero, then Item: the third element walked before the start.
        BoundCase{"WalkBeforeStart", 2, "", "Item",
                  kLimit + "2 elementos percorridos antes do n\xF3 de in\xED" "cio, no elemento \"Pedido/Item\""}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

// Counts kept from one generation to the next give what a fresh generation
// gives, the schema file unchanged or changed between them.
TEST(GenerationBound, KeptCountsFollowTheSchemaFile) {
  const std::string file = testsupport::sharedDir("xsd-bound-kept").string() + "/pedido.xsd";
  std::string written;
  // Rewritten only for other fields (a new time stamp is a changed file).
  auto write = [&file, &written](const std::string& itemFields) {
    if (itemFields == written) return;
    written = itemFields;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
           "  <xs:complexType name=\"TItem\"><xs:sequence>" << itemFields << "</xs:sequence></xs:complexType>\n"
           "  <xs:element name=\"Pedido\"><xs:complexType><xs:sequence>\n"
           "    <xs:element name=\"Numero\" type=\"xs:string\"/>\n"
           "    <xs:element name=\"Item\" type=\"TItem\" maxOccurs=\"unbounded\"/>\n"
           "  </xs:sequence><xs:attribute name=\"Id\" type=\"xs:string\"/></xs:complexType></xs:element>\n"
           "</xs:schema>\n";
  };
  const std::string codigo = "<xs:element name=\"Codigo\" type=\"xs:string\"/>";
  const std::string qtd = "<xs:element name=\"Qtd\" type=\"xs:string\"/>";
  const std::string obs = "<xs:element name=\"Obs\" type=\"xs:string\"/>";
  const std::string overAtPedido = kLimit + "9 campos e tabelas no elemento \"Pedido\"";
  const std::string overAtItem = kLimit + "9 campos e tabelas no elemento \"Pedido/Item\"";
  struct Step {
    std::string itemFields;
    std::string error;
  };
  // Under a bound of 9: TItem with one field fits, with two the last field
  // passes it, with three Item's type is refused before it is walked.
  const Step steps[] = {{codigo + qtd, overAtPedido}, {codigo + qtd, overAtPedido}, {codigo, ""}, {codigo, ""},
                        {codigo + qtd + obs, overAtItem}, {codigo + qtd, overAtPedido}, {obs, ""}};
  TzelCustomXsdDataset kept;
  std::uint64_t lastSerial = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.itemFields);
    write(step.itemFields);
    kept.SetXsdFile(file);
    kept.SetMaxGeneratedFields(9);
    TzelCustomXsdDataset fresh;
    fresh.SetXsdFile(file);
    fresh.SetMaxGeneratedFields(9);
    EXPECT_EQ(raised([&] { fresh.CreateXsdDataSet("Pedido"); }), step.error);
    EXPECT_EQ(raised([&] { kept.CreateXsdDataSet("Pedido"); }), step.error);
    EXPECT_EQ(kept.GeneratedItems(), fresh.GeneratedItems());
    // The counts are kept by the documents' load serials: an unchanged file
    // after a generation keeps its document and serial, any other load has
    // a serial of its own.
    if (step.error.empty()) {
      const std::uint64_t serial = kept.MainSchema()->LoadSerial();
      EXPECT_NE(serial, fresh.MainSchema()->LoadSerial());
      if (&step == &steps[3]) {
        EXPECT_EQ(serial, lastSerial);
      }
      if (&step == &steps[6]) {
        EXPECT_NE(serial, lastSerial);
      }
      lastSerial = serial;
    }
  }
}

TEST(GenerationBound, CountsWhatTheGenerationMade) {
  TzelCustomXsdDataset g;
  g.SetXsdFile(fixture("hostile/bound.xsd"));
  g.CreateXsdDataSet("Pedido");
  EXPECT_EQ(g.MaxGeneratedFields(), TzelCustomXsdDataset::kDefaultMaxGeneratedFields);
  EXPECT_EQ(g.GeneratedItems(), 10);
}

// 24 levels of a type holding two elements of the type below: 2^25 fields.
TEST(GenerationBound, FanOutSchemaFailsBeforeCreatingAnything) {
  for (const char* start : {"", "a"}) {
    SCOPED_TRACE(start);
    TzelCustomXsdDataset g;
    g.SetXsdFile(fixture("hostile/fanout24.xsd"));
    g.SetStartNode(start);
    std::string cls;
    const std::string path = *start ? "Raiz/a" : "Raiz";
    EXPECT_EQ(raised([&] { g.CreateXsdDataSet("Raiz"); }, &cls),
              kLimit + "1000000 campos e tabelas no elemento \"" + path + "\"");
    EXPECT_EQ(cls, "EzelXSDGenerationLimit");
    EXPECT_EQ(g.GeneratedItems(), 2);  // the main table and its HANDLE
  }
}

TEST(GenerationBound, FanOutWalkBeforeAnUnreachableStartIsBounded) {
  TzelCustomXsdDataset g;
  g.SetXsdFile(fixture("hostile/fanout24.xsd"));
  g.SetMaxGeneratedFields(1000);
  g.SetStartNode("Fora");  // declared, never reached from Raiz
  std::string cls;
  const std::string message = raised([&] { g.CreateXsdDataSet("Raiz"); }, &cls);
  EXPECT_EQ(message.rfind(kLimit + "1000 elementos percorridos", 0), 0u) << message;
  EXPECT_EQ(cls, "EzelXSDGenerationLimit");
}

// The early refusal never refuses what the walk would fit: each of these
// generates under a bound of exactly its own count and fails one below.
TEST(GenerationBound, RealSchemasFitTheirOwnCount) {
  struct Root {
    std::string file, element;
  };
  for (const Root& root : {Root{"abrasf-2.04/nfse_v2-04.xsd", "EnviarLoteRpsEnvio"},
                           Root{"abrasf-2.04/nfse_v2-04.xsd", "ConsultarNfseServicoPrestadoResposta"},
                           Root{"nacional-dps-1.01/DPS_v1.01.xsd", "DPS"},
                           Root{"webiss-1.0/tipos_complexos.xsd", "CompNfse"}}) {
    SCOPED_TRACE(root.file + " " + root.element);
    TzelCustomXsdDataset g;
    g.SetXsdFile(xsdtest::corpusDir() + "/" + root.file);
    g.CreateXsdDataSet(root.element);
    const long long count = g.GeneratedItems();
    ASSERT_GT(count, 10);
    g.SetMaxGeneratedFields(static_cast<int>(count));
    EXPECT_EQ(raised([&] { g.CreateXsdDataSet(root.element); }), "");
    g.SetMaxGeneratedFields(static_cast<int>(count - 1));
    EXPECT_NE(raised([&] { g.CreateXsdDataSet(root.element); }), "");
  }
  // With a mapping, a field that gathers several paths (Documento) counts each of them.
  TzelCustomXsdDataset g;
  g.SetXsdFile(fixture("content.xsd"));
  g.SetMappingFileName(fixture("mapping.ini"));
  g.CreateXsdDataSet("Doc");
  const long long count = g.GeneratedItems();
  g.SetMaxGeneratedFields(static_cast<int>(count));
  EXPECT_EQ(raised([&] { g.CreateXsdDataSet("Doc"); }), "");
  g.SetMaxGeneratedFields(static_cast<int>(count - 1));
  EXPECT_NE(raised([&] { g.CreateXsdDataSet("Doc"); }), "");
}

}  // namespace
}  // namespace quorvix
