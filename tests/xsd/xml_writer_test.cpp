// The XML writer: element order, row positions, namespaces, root attributes,
// the header, XPath choice and every error it raises.

#include <gtest/gtest.h>

#include "engine_support.h"
#include "xml/zelXMLUtils.h"
#include "xsd/zelXsdConverters.h"

namespace quorvix {
namespace {

using xsdtest::engineFixture;
using xsdtest::loteDataset;
using xsdtest::raised;

// Fills the tables from short TX2 or XML texts, writes them with AsXML and compares the whole
// document, or the message raised, with a fixed text. A field's XPath says where its value goes,
// and elements appear in the order in which their fields are written. The dataset can influence
// this through two handlers, one that runs before a record is read and one that picks among
// several XPaths. Some results are also validated against the schema, because an expected text
// alone does not prove a valid document.
constexpr const char* kNs = "http://example.org/lote";

// Main row with two fields; rows of Rps as given by the TX2 lines.
std::string tx2(const std::string& rpsLines) {
  // The given lines stand between INCLUIRLOTE and SALVARLOTE, so their rows become children of the
  // main row. An empty argument gives the main row alone.
  return "INCLUIRLOTE\nNumeroLote=42\nPrestador=P\n" + rpsLines + "SALVARLOTE\n";
}

TEST(XmlWriter, DefaultModeElementOrderAndRows) {
  auto ds = loteDataset();
  ds->LoadFromTx2Content(tx2("INCLUIRRPS\nNumRps=1\nSALVARRPS\nINCLUIRRPS\nNumRps=2\nValor=5\nSALVARRPS\n"));
  // The converter's own default writes every data field, empty ones as empty elements.
  ds->SetOnBeforeReadRecord(nullptr);
  // With the handler gone, versao, Id and the first Valor appear although they are empty. Item and
  // Tag still write nothing, because they have no rows.
  EXPECT_EQ(ds->AsXML(),
            "<Lote xmlns=\"http://example.org/lote\" versao=\"\"><Numero>42</Numero><Prestador>P</Prestador><Lista>"
            "<Rps><Inf Id=\"\"><Rps><Num>1</Num></Rps><Valor/></Inf></Rps>"
            "<Rps><Inf Id=\"\"><Rps><Num>2</Num></Rps><Valor>5</Valor></Inf></Rps></Lista></Lote>");
}

// WriteDataSet on its own (an index of its own, for a document it did not
// make) writes what AsXML writes into a document holding the root, and
// adds nothing to one that already holds every element.
TEST(XmlWriter, WriteDataSetOnItsOwnWritesWhatAsXmlWrites) {
  auto ds = loteDataset();
  ds->LoadFromTx2Content(tx2("INCLUIRRPS\nNumRps=1\nSALVARRPS\nINCLUIRRPS\nNumRps=2\nValor=5\nSALVARRPS\n"));
  const std::string expected = ds->AsXML();
  TZelConvertXMLToDataSet writer(ds.get());
  // The first start holds just the root, so everything has to be added. The second is the finished
  // document, where each value must find its existing element, the second Rps by its position
  // included; otherwise elements would appear twice.
  for (const std::string& start : {std::string("<Lote xmlns=\"") + kNs + "\"/>", expected}) {
    TzelXPath doc;
    doc.LoadXML(start);
    // Selects the root element, whatever its name, as the place where the writing starts.
    doc.SelectSingleNode("*");
    writer.WriteDataSet(ds->DsPrincipal(), doc);
    EXPECT_EQ(doc.XmlText(), expected) << start;
  }
}

TEST(XmlWriter, ConfiguredDatasetLeavesEmptyFieldsOut) {
  auto ds = loteDataset();
  ds->LoadFromTx2Content(tx2("INCLUIRRPS\nNumRps=1\nSALVARRPS\n"));
  EXPECT_EQ(ds->AsXML(),
            "<Lote xmlns=\"http://example.org/lote\"><Numero>42</Numero><Prestador>P</Prestador><Lista>"
            "<Rps><Inf><Rps><Num>1</Num></Rps></Inf></Rps></Lista></Lote>");
}

TEST(XmlWriter, ARowThatWritesNothingTakesNoPosition) {
  auto ds = loteDataset();
  ds->LoadFromTx2Content(tx2("INCLUIRRPS\nSALVARRPS\nINCLUIRRPS\nNumRps=2\nINCLUIRITEM\nSALVARITEM\n"
                             "INCLUIRITEM\nCodigo=B\nSALVARITEM\nSALVARRPS\nINCLUIRRPS\nNumRps=3\nSALVARRPS\n"));
  const std::string xml = ds->AsXML();
  // The first Rps row and the first Item row hold no value. If they took a position, the row with
  // 2 would come out as the second Rps behind an empty one; instead it is the first, and B is the
  // first Item.
  EXPECT_EQ(xml,
            "<Lote xmlns=\"http://example.org/lote\"><Numero>42</Numero><Prestador>P</Prestador><Lista>"
            "<Rps><Inf><Rps><Num>2</Num></Rps></Inf><Item><Codigo>B</Codigo></Item></Rps>"
            "<Rps><Inf><Rps><Num>3</Num></Rps></Inf></Rps></Lista></Lote>");
  // An empty result means that the document is valid.
  EXPECT_EQ(ValidarEsquemaXML(xml, kNs, engineFixture("lote_default.xsd")), "");
}

TEST(XmlWriter, EmptyTablesGiveTheHeaderAndTheEmptyRoot) {
  auto ds = loteDataset("Config");  // prefixed schema, default mode, header and root attributes
  // There is no row, yet the root is written with its namespace and the configured attributes. The
  // header stands directly before it, without a line break.
  EXPECT_EQ(ds->AsXML(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Lote xmlns=\"http://example.org/lote\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" versao=\"2.04\"/>");
}

TEST(XmlWriter, QuotedRootAttributeValuesLoseTheirQuotes) {
  auto ds = loteDataset("Quoted");
  EXPECT_EQ(ds->AsXML(), "<?xml version=\"1.0\"?><Lote xmlns=\"http://example.org/lote\" versao=\"2.04\" Id=\"L1\"/>");
}

TEST(XmlWriter, RootInNoNamespaceGetsNoNamespaceAttribute) {
  auto ds = loteDataset("NoNamespace");
  ds->LoadFromTx2Content(tx2(""));
  EXPECT_EQ(ds->AsXML(), "<Lote><Numero>42</Numero><Prestador>P</Prestador></Lote>");
}

TEST(XmlWriter, PrefixedModeDeclaresEachNamespaceOnceOnTheRoot) {
  for (const char* section : {"PedidoPrefixed", "PedidoDefault"}) {
    auto ds = loteDataset(section);
    ds->LoadFromXMLContent(std::string(
        "<Pedido><Numero>7</Numero><x:Assinatura xmlns:x=\"urn:sig\"><x:Valor>v</x:Valor>"
        "<x:Certificado>c</x:Certificado></x:Assinatura></Pedido>"));
    // Both sections read the same input, and its prefix x is not kept: the output uses sg or no
    // prefix at all. What has to survive is that the three signature elements belong to urn:sig.
    const std::string xml = ds->AsXML();
    if (std::string(section) == "PedidoPrefixed") {
      EXPECT_EQ(xml,
                "<Pedido xmlns:sg=\"urn:sig\"><Numero>7</Numero><sg:Assinatura><sg:Valor>v</sg:Valor>"
                "<sg:Certificado>c</sg:Certificado></sg:Assinatura></Pedido>");
    } else {
      EXPECT_EQ(xml,
                "<Pedido><Numero>7</Numero><Assinatura xmlns=\"urn:sig\"><Valor>v</Valor>"
                "<Certificado>c</Certificado></Assinatura></Pedido>");
    }
    // Both spellings mean the same to a validator that knows namespaces, so both must pass against
    // one schema.
    EXPECT_EQ(ValidarEsquemaXML(xml, "", engineFixture("pedido.xsd")), "") << xml;
  }
}

// The root's namespace is the main schema's default one: it stays the
// default namespace, its elements unprefixed, and the document is the one
// unprefixed mode writes.
TEST(XmlWriter, PrefixedModeKeepsTheDefaultNamespaceUnprefixed) {
  auto ds = loteDataset("Default");
  ds->LoadFromTx2Content(tx2(""));
  const std::string plain = ds->AsXML();
  ds->SetUseNamespacePrefixes(true);
  EXPECT_EQ(ds->AsXML(), plain);
  // The comparison above would also hold for two equally wrong documents, so the start of the text
  // is checked on its own.
  EXPECT_EQ(plain.rfind("<Lote xmlns=\"http://example.org/lote\"><Numero>42</Numero>", 0), 0u) << plain;
}

TEST(XmlWriter, TwoFieldsWithOneXPathWriteTheFirstValue) {
  auto ds = loteDataset();
  ds->LoadFromTx2Content(tx2(""));
  XsdFieldOf(ds->GetDataSetByName("Lote")->FieldByName("Prestador"))->GetXPath().SetText("Lote/Numero");
  // NumeroLote is written first and puts 42 into Lote/Numero. Prestador then finds the element
  // taken, and its P is left out without an error.
  EXPECT_EQ(ds->AsXML(), "<Lote xmlns=\"http://example.org/lote\"><Numero>42</Numero></Lote>");
}

class XmlWriterChoice : public ::testing::Test {
protected:
  void SetUp() override {
    ds = loteDataset();
    ds->LoadFromTx2Content(tx2(""));
    // Adds a second path behind the existing one, so index 0 is Lote/Numero and index 1 is the
    // Valor path.
    XsdFieldOf(ds->GetDataSetByName("Lote")->FieldByName("NumeroLote"))->GetXPath().Add("Lote/Lista/Rps/Inf/Valor");
  }
  // Installs a handler that replaces the one set before. It leaves chosen untouched for other
  // fields, so the choice concerns NumeroLote alone.
  void choose(int index) {
    ds->SetOnBeforeGenerateNode([index](TField* field, int& chosen) {
      if (field->FieldName() == "NumeroLote") chosen = index;
    });
  }
  std::unique_ptr<ps::TzelPsXSDDataset> ds;
};

TEST_F(XmlWriterChoice, SeveralXPathsNeedAHandler) {
  // The writer does not fall back on the first path: without a choice, several paths are an error.
  EXPECT_EQ(raised([&] { ds->AsXML(); }), "Campo \"NumeroLote\" possui mais de um XPath.");
}

TEST_F(XmlWriterChoice, TheHandlerChoosesThePath) {
  choose(1);
  // NumeroLote is written before Prestador and creates Lista, Rps and Inf on the way to Valor, so
  // Lista comes first here although it follows Prestador in the other documents.
  EXPECT_EQ(ds->AsXML(),
            "<Lote xmlns=\"http://example.org/lote\"><Lista><Rps><Inf><Valor>42</Valor></Inf></Rps></Lista>"
            "<Prestador>P</Prestador></Lote>");
  choose(0);
  EXPECT_EQ(ds->AsXML(), "<Lote xmlns=\"http://example.org/lote\"><Numero>42</Numero><Prestador>P</Prestador></Lote>");
}

TEST_F(XmlWriterChoice, HandlerErrors) {
  // With two paths, 0 and 1 are valid. -1 stands for no choice made and has its own message;
  // another index outside the range, such as 5 or -2, names a path that does not exist.
  choose(-1);
  EXPECT_EQ(raised([&] { ds->AsXML(); }), "XPath n\xE3o escolhido para o campo \"NumeroLote\".");
  choose(5);
  EXPECT_EQ(raised([&] { ds->AsXML(); }), "XPath escolhido para o campo \"NumeroLote\" inexistente.");
  choose(-2);
  EXPECT_EQ(raised([&] { ds->AsXML(); }), "XPath escolhido para o campo \"NumeroLote\" inexistente.");
}

TEST(XmlWriterErrors, Messages) {
  struct Case {
    const char* field;
    const char* xpath;
    std::string error;
  };
  for (const Case& c : {Case{"Prestador", "", "XPath para o campo \"Prestador\" est\xE1 vazio."},
                        Case{"Rps", "Lote/Lista/Nada", "DataSet deve estar instanciado."},
                        Case{"Prestador", "Outro/Prestador", "Erro desconhecido na gera\xE7\xE3o do XML"}}) {
    auto ds = loteDataset();
    ds->LoadFromTx2Content(tx2(""));
    // The path is changed after the load, so the error can come from the writing alone. Rps is the
    // field of the nested table, and with a path where no table stands the writer has no dataset
    // to go on with. Outro/Prestador fails because the document's root is Lote.
    XsdFieldOf(ds->GetDataSetByName("Lote")->FieldByName(c.field))->GetXPath().SetText(c.xpath);
    EXPECT_EQ(raised([&] { ds->AsXML(); }), c.error) << c.field << " " << c.xpath;
  }
  TzelCustomXsdDataset bare;
  TZelConvertXMLToDataSet writer(&bare);
  EXPECT_EQ(raised([&] { writer.GeraXMLEnvio(); }), "Datasets n\xE3o foram gerados.");
  // A converter can be built without a dataset; the error comes when it is asked to write.
  TZelConvertXMLToDataSet orphan(nullptr);
  EXPECT_EQ(raised([&] { orphan.GeraXMLEnvio(); }), "Lista de datasets n\xE3o est\xE1 criada ou atribu\xED" "da.");
  TzelXPath doc;
  EXPECT_EQ(raised([&] { orphan.WriteDataSet(nullptr, doc); }), "DataSet deve estar instanciado.");
}

// One document has one root: a main table of several rows is refused, not
// written as its first row.
TEST(XmlWriter, SeveralMainRowsAreRefused) {
  auto ds = loteDataset();
  ds->LoadFromXMLContent(std::string("<Lote><Numero>1</Numero></Lote>"));
  // Loads append, so this second document adds a second main row instead of replacing the first.
  ds->LoadFromXMLContent(std::string("<Lote><Numero>2</Numero></Lote>"));
  EXPECT_EQ(raised([&] { ds->AsXML(); }),
            "A tabela principal \"Lote\" tem 2 linhas: um documento XML tem uma s\xF3 raiz, gere um por linha.");
}

TEST(XmlWriter, WritingChangesNoData) {
  auto ds = loteDataset();
  ds->LoadFromTx2Content(tx2("INCLUIRRPS\nNumRps=1\nSALVARRPS\n"));
  const std::string first = ds->AsXML();
  // A first write that left values, field settings or root attributes changed would show as a
  // difference here.
  EXPECT_EQ(ds->AsXML(), first);
  // Reading the output back gives the same output again.
  auto again = loteDataset();
  again->LoadFromXMLContent(first);
  EXPECT_EQ(again->AsXML(), first);
}

}  // namespace
}  // namespace quorvix
