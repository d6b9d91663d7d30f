// An unqualified service schema importing qualified types: each element's
// namespace follows the element form of the document that declares it (the
// types' local elements are in the types' namespace), and a document loaded
// into the tables is written back valid.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine_support.h"
#include "xml/zelXMLUtils.h"

namespace quorvix {
namespace {

namespace fs = std::filesystem;
using xsdtest::fixture;

struct NamespaceCase {
  const char* xpath;
  const char* ns;
  bool field;  // a value field holds the path (else a table or a container)
};

TEST(QualifiedForm, NamespaceFollowsTheDocumentDeclaringTheElement) {
  TzelCustomXsdDataset g;
  g.SetXsdFile(fixture("mixedform/servico.xsd"));
  g.CreateXsdDataSet("Envio");
  const std::vector<NamespaceCase> cases = {
      {"Envio", "urn:servico", false},                         // global of the service schema
      {"Envio/Pedido", "", false},                             // its local element
      {"Envio/Pedido/InfPedido", "urn:tipos", false},          // local of the qualified types
      {"Envio/Pedido/InfPedido/Numero", "urn:tipos", true},
      {"Envio/Pedido/InfPedido/Item", "urn:tipos", false},     // a repeating one (its own table)
      {"Envio/Pedido/InfPedido/Item/Codigo", "urn:tipos", true},
      {"Envio/Pedido/InfPedido/Obs", "", true},                // form="unqualified" in the types
      {"Envio/Versao", "urn:servico", true},                   // form="qualified" in the service
      {"Envio/Nota", "", true},                                // local, named like a global
      {"Envio/Assinatura", "urn:tipos", false},                // reference to a global of the types
      {"Envio/Assinatura/Valor", "urn:tipos", true},
  };
  for (const NamespaceCase& c : cases) {
    SCOPED_TRACE(c.xpath);
    EXPECT_EQ(g.GetXPathNamespace(c.xpath), c.ns);
    if (!c.field) continue;
    bool found = false;
    for (int i = 0; i < g.DataSetList().Count() && !found; ++i)
      found = g.DataSetList().Items(i)->FindFieldByXPath(c.xpath) != nullptr;
    EXPECT_TRUE(found);
  }
  EXPECT_EQ(g.UsedNamespaces()->Values("xmlns"), "\"urn:servico\"");
  EXPECT_EQ(g.UsedNamespaces()->Values("xmlns:tipos"), "\"urn:tipos\"");
}

TEST(QualifiedForm, LoadedDocumentIsWrittenBackValid) {
  const std::string scratch = testsupport::sharedDir("xsd-engine").string();
  const fs::path xsd = fixture("mixedform/servico.xsd");
  const std::string mapping = scratch + "/mixedform.ini";
  std::ofstream(mapping) << "[Config]\nXsdFile=" << fs::relative(xsd, scratch).string()
                         << "\nXSDElementName=Envio\n";
  std::unique_ptr<TzelXSDDataset> ds(TzelXSDDataset::Criar2(nullptr, mapping, "Config", true));
  const std::string input = xsdtest::readFile(fixture("mixedform/envio.xml"));
  ASSERT_EQ(ValidarEsquemaXML(input, "urn:servico", xsd.string()), "");
  ds->LoadFromXMLContent(input);
  const std::string output = ds->AsXML();
  EXPECT_EQ(ValidarEsquemaXML(output, "urn:servico", xsd.string()), "") << output;
  EXPECT_EQ(xsdtest::canonical(output), xsdtest::canonical(input)) << output;
}

}  // namespace
}  // namespace quorvix
