// The XML reader: rows per element at its table's path, values per field
// XPath, and its errors.

#include <gtest/gtest.h>

#include "engine_support.h"
#include "platform/rtl/sysutils/strings.h"
#include "xsd/zelXsdConverters.h"

namespace quorvix {
namespace {

using xsdtest::allRows;
using xsdtest::column;
using xsdtest::loteDataset;
using xsdtest::raised;

// Loads short XML documents into the tables of loteDataset and compares rows, parent links and the
// document written back with fixed texts. An element at a table's path opens a row there, and its
// text and attributes go to the fields whose XPath matches. The helpers column and allRows join a
// field's values with a bar, so one string shows a whole column, empty places included. The
// fixture's tests work on a dataset kept in ds, while the error tests drive the converter
// directly.
constexpr const char* kLot =
    "<Lote xmlns=\"http://example.org/lote\" versao=\"2.04\">"
    "<Numero>42</Numero>"
    "<Lista>"
    "<Rps><Inf Id=\"R1\"><Rps><Num>1</Num></Rps><Valor>10,00</Valor></Inf>"
    "<Item><Codigo>A1</Codigo><Qtd>2</Qtd></Item><Item><Codigo>A2</Codigo></Item>"
    "<Tag>x</Tag><Tag>y</Tag></Rps>\n"
    "  <Rps><Inf Id=\"R2\"><Rps><Num>2</Num></Rps></Inf></Rps>\n"
    "  <Rps><Inf Id=\"R3\"/><Item/></Rps>"
    "</Lista></Lote>";

class XmlReader : public ::testing::Test {
protected:
  // Starts from a new dataset on each call, so rows, dropped paths and root attributes of an
  // earlier load are gone. A test that needs two loads in one dataset calls LoadFromXMLContent
  // itself.
  void load(const std::string& xml) {
    ds = loteDataset();
    ds->LoadFromXMLContent(xml);
  }
  TZelXSDClientDataSet& table(const char* name) { return *ds->GetDataSetByName(name); }
  std::unique_ptr<ps::TzelPsXSDDataset> ds;
};

TEST_F(XmlReader, RowsFollowTheTablePathsAndLinkToTheirParents) {
  load(kLot);
  EXPECT_EQ(table("Lote").RecordCount(), 1);
  EXPECT_EQ(column(table("Lote"), "NumeroLote"), "42");
  EXPECT_EQ(column(table("Lote"), "Versao"), "2.04");
  // The inner Inf/Rps element opens no row of its own.
  TZelXSDClientDataSet& rps = table("Rps");
  EXPECT_EQ(rps.RecordCount(), 3);
  EXPECT_EQ(column(rps, "HANDLE"), "1|2|3");
  EXPECT_EQ(column(rps, "HANDLE_Lote"), "1|1|1");
  // The third Rps has no Num, and the second and third have no Valor. Their rows still exist, so
  // the missing values show as empty places: 1|2| here and 10,00|| below.
  EXPECT_EQ(column(rps, "NumRps"), "1|2|");
  EXPECT_EQ(column(rps, "Valor"), "10,00||");
  // An element without children still has its attributes read.
  EXPECT_EQ(column(rps, "IdInf"), "R1|R2|R3");
}

TEST_F(XmlReader, ChildRowsAndRepeatingSimpleElementsKeepTheirData) {
  load(kLot);
  TZelXSDClientDataSet& items = table("Item");
  EXPECT_EQ(allRows(items, "Codigo"), "A1|A2|");  // the empty <Item/> still gets its row
  // HANDLE_Rps holds the HANDLE of the parent row. The two filled items lie in the first Rps and
  // the empty one in the third, hence 1|1|3.
  EXPECT_EQ(allRows(items, "HANDLE_Rps"), "1|1|3");
  TZelXSDClientDataSet& tags = table("Tag");
  // Tag has no child elements, so its own text is the value, held in a field with the table's
  // name; each repetition is a row.
  EXPECT_EQ(allRows(tags, "Tag"), "x|y");
  EXPECT_EQ(allRows(tags, "HANDLE_Rps"), "1|1");
}

TEST_F(XmlReader, PrefixesAndLetterCaseOfPathsDoNotMatter) {
  // Another prefix and URI, and other letter case below the root.
  load("<p:Lote xmlns:p=\"urn:other\"><p:NUMERO>7</p:NUMERO><p:lista><p:rps><p:inf ID=\"Z\"/></p:rps>"
       "</p:lista></p:Lote>");
  // Names are compared without prefix, URI or letter case, so p:NUMERO still fills the field at
  // Lote/Numero.
  EXPECT_EQ(column(table("Lote"), "NumeroLote"), "7");
  EXPECT_EQ(table("Rps").RecordCount(), 1);
  EXPECT_EQ(column(table("Rps"), "IdInf"), "Z");
}

TEST_F(XmlReader, UnknownElementsAndTextOutsideRowsArePassedOver) {
  load("<Lote><Extra a=\"1\"><Numero>9</Numero></Extra><Numero>5<!--c--></Numero><Lista>texto</Lista></Lote>");
  // The Numero inside Extra stands at Lote/Extra/Numero, which is no field's path, so its 9
  // neither replaces nor joins the 5. The XML comment inside the element adds nothing to its text.
  EXPECT_EQ(column(table("Lote"), "NumeroLote"), "5");
  EXPECT_EQ(table("Rps").RecordCount(), 0);
}

TEST_F(XmlReader, TextOnlyElementsKeepTheirAttributes) {
  ds = loteDataset();
  // Points Prestador at an attribute of the very element whose text fills NumeroLote, so one
  // element has to serve two fields. The path is changed before the load because values are placed
  // by it.
  XsdFieldOf(table("Lote").FieldByName("Prestador"))->GetXPath().SetText("Lote/Numero/@tipo");
  ds->LoadFromXMLContent(std::string("<Lote><Numero tipo=\"x\">42</Numero></Lote>"));
  EXPECT_EQ(column(table("Lote"), "NumeroLote"), "42");
  EXPECT_EQ(column(table("Lote"), "Prestador"), "x");
}

TEST_F(XmlReader, EachLoadAppends) {
  load(kLot);
  ds->LoadFromXMLContent(std::string(kLot));
  EXPECT_EQ(table("Lote").RecordCount(), 2);
  // A detail table shows just the rows of the current master row; detached from it, the table
  // shows the rows of both loads. The handles run on from 3 to 4 instead of starting again, which
  // keeps parent links unambiguous.
  table("Rps").SetMasterSource(nullptr);
  EXPECT_EQ(allRows(table("Rps"), "HANDLE"), "1|2|3|4|5|6");
}

// The size stays what the schema declares; the value is never cut.
TEST_F(XmlReader, LongValuesAreKeptWhole) {
  load("<Lote><Numero>" + std::string(300, 'x') + "</Numero></Lote>");
  EXPECT_EQ(column(table("Lote"), "NumeroLote"), std::string(300, 'x'));
  EXPECT_EQ(table("Lote").FieldByName("NumeroLote")->Size(), 255);
}

// What no table or field holds is reported once per path (an unknown
// element's subtree by the element's path); the root's undeclared attributes
// are kept as root attributes and so written back.
TEST_F(XmlReader, ReportsWhatItPassesOverAndKeepsTheRootsAttributes) {
  load("<Lote xmlns=\"http://example.org/lote\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
       "xsi:schemaLocation=\"http://example.org/lote lote.xsd\" extra=\"1\">"
       "<Numero>42</Numero><Novo><A>1</A></Novo><novo/><Prestador outro=\"x\">P</Prestador></Lote>");
  // Novo and novo differ only in letter case, so they share one entry in the spelling met first.
  // The A below Novo gets no entry of its own.
  EXPECT_EQ(ds->DroppedPaths(), (std::vector<std::string>{"Lote/Novo", "Lote/Prestador/@outro"}));
  EXPECT_EQ(ds->LoadedRootName(), "Lote");
  // The default xmlns is not among the kept attributes. The output below has it once, so keeping
  // it here as well would declare it twice.
  EXPECT_EQ(ds->RootAttributes().Text(),
            "xmlns:xsi=http://www.w3.org/2001/XMLSchema-instance\r\n"
            "xsi:schemaLocation=http://example.org/lote lote.xsd\r\nextra=1\r\n");
  EXPECT_EQ(ds->AsXML(),
            "<Lote xmlns=\"http://example.org/lote\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:schemaLocation=\"http://example.org/lote lote.xsd\" extra=\"1\">"
            "<Numero>42</Numero><Prestador>P</Prestador></Lote>");
  // load makes a new dataset, so this shows that a document fully covered by tables and fields
  // reports nothing. It does not show that a second load clears the list.
  load(kLot);
  EXPECT_EQ(ds->DroppedPaths(), std::vector<std::string>{});
}

// An empty element or attribute holds no value, yet comes back where it stood.
TEST_F(XmlReader, EmptyElementsAndAttributesComeBack) {
  const std::string xml =
      "<Lote xmlns=\"http://example.org/lote\"><Numero/><Lista><Rps><Inf Id=\"\"><Rps><Num>1</Num></Rps></Inf>"
      "<Item/></Rps></Lista></Lote>";
  load(xml);
  // The value looks the same as that of a field whose element never occurred. The equality below
  // therefore depends on the load also remembering that the empty element was there.
  EXPECT_EQ(column(table("Lote"), "NumeroLote"), "");
  EXPECT_EQ(ds->AsXML(), xml);
}

// The white space between elements comes back with the very elements read;
// a document whose elements changed is written without it.
TEST_F(XmlReader, WhiteSpaceBetweenElementsComesBackWithTheElements) {
  const std::string xml =
      "<Lote xmlns=\"http://example.org/lote\">\n  <Numero>42</Numero>\n  <Prestador>P</Prestador>\n</Lote>";
  load(xml);
  EXPECT_EQ(ds->AsXML(), xml);
  table("Lote").Edit();
  table("Lote").FieldByName("NumeroLote")->SetAsString("43");
  table("Lote").Post();
  // Changing a value leaves the set of elements as it was, so the line breaks stay and the
  // expected text is the input with 43 in place of 42.
  EXPECT_EQ(ds->AsXML(), StringReplace(xml, "42", "43", rfReplaceAll));
  table("Lote").Edit();
  table("Lote").FieldByName("Prestador")->SetAsString("");
  table("Lote").Post();
  // Emptying Prestador takes its element out. The elements are then no longer those read, and the
  // white space goes everywhere, not just beside the lost element.
  EXPECT_EQ(ds->AsXML(), "<Lote xmlns=\"http://example.org/lote\"><Numero>43</Numero></Lote>");
}

TEST(XmlReaderErrors, Messages) {
  auto ds = loteDataset();
  TZelConvertXMLToDataSet reader(ds.get());
  std::string cls;
  EXPECT_EQ(raised([&] { reader.PopulaDataSet(); }, &cls), "XML est\xE1 vazio.");
  reader.SetFileContent("<Outro><Numero>1</Numero></Outro>");
  EXPECT_EQ(raised([&] { reader.PopulaDataSet(); }, &cls),
            "Estrutura do XML n\xE3o corresponde \xE0 estrutura da lista de datasets gerada");
  EXPECT_EQ(cls, "EzelXSDEmptyParent");
  EXPECT_EQ(reader.DocumentRootName(), "Outro");  // beside the main table's name in a report
  // Malformed text is refused as soon as it is set, before PopulaDataSet is called. rfind from
  // position 0 tests how the message starts; the rest of it is left open.
  EXPECT_EQ(raised([&] { reader.SetFileContent("<Lote>"); }).rfind("could not load xml", 0), 0u);

  TzelCustomXsdDataset bare;
  TZelConvertXMLToDataSet unready(&bare);
  // The document is accepted although the dataset has no tables yet; that is noticed when rows are
  // to be filled.
  unready.SetFileContent("<Lote/>");
  EXPECT_EQ(raised([&] { unready.PopulaDataSet(); }), "Dataset ainda n\xE3o foi criado");
}

TEST(XmlReaderErrors, FindDataSetByNameIsExact) {
  auto ds = loteDataset();
  TZelConvertXMLToDataSet reader(ds.get());
  EXPECT_EQ(reader.FindDataSetByName("Rps"), ds->GetDataSetByName("Rps"));
  // Letter case counts here, unlike in CheckDataSets, which accepts rps for the same table. A miss
  // gives nullptr instead of raising.
  EXPECT_EQ(reader.FindDataSetByName("rps"), nullptr);
}

TEST(XmlReaderErrors, IsTextOnlyNode) {
  TzelXPath doc;
  doc.LoadXML("<a><t>x</t><e/><m>x<b/></m><c><![CDATA[z]]></c></a>");
  // Moves the selection of doc to the path and returns the node found there, so each call changes
  // the state of doc.
  auto node = [&](const char* path) {
    doc.SelectSingleNode(path);
    return doc.SelectedNode();
  };
  auto ds = loteDataset();
  TZelConvertXMLToDataSet reader(ds.get());
  EXPECT_TRUE(reader.IsTextOnlyNode(node("a/t")));
  EXPECT_TRUE(reader.IsTextOnlyNode(node("a/c")));
  // A text-only node has character data, CDATA included, and no child element. e has no text at
  // all, and m has text but also the element b.
  EXPECT_FALSE(reader.IsTextOnlyNode(node("a/e")));
  EXPECT_FALSE(reader.IsTextOnlyNode(node("a/m")));
}

TEST(ConverterFactory, OneConverterPerKindOfInput) {
  auto ds = loteDataset();
  EXPECT_EQ(TzelConvertFactory::GetActionFactory(ftXml, ds.get())->ClassName(), "TZelConvertXMLToDataSet");
  EXPECT_EQ(TzelConvertFactory::GetActionFactory(ftTx2, ds.get())->ClassName(), "TZelConvertTx2ToDataSet");
  // For kinds without a converter the factory returns nullptr rather than raising, so a caller has
  // to test the result.
  EXPECT_EQ(TzelConvertFactory::GetActionFactory(ftRec, ds.get()), nullptr);
  EXPECT_EQ(TzelConvertFactory::GetActionFactory(ftDatabase, ds.get()), nullptr);
}

TEST(ConverterFactory, CheckDataSets) {
  auto ds = loteDataset();
  TZelConvertXMLToDataSet reader(ds.get());
  EXPECT_EQ(raised([&] { reader.CheckDataSets(nullptr, ""); }),
            "Lista de datasets n\xE3o est\xE1 criada ou atribu\xED" "da.");
  TzelCustomXsdDataset bare;
  EXPECT_EQ(raised([&] { reader.CheckDataSets(&bare, ""); }), "Datasets n\xE3o foram gerados.");
  EXPECT_EQ(raised([&] { reader.CheckDataSets(ds.get(), "rps"); }), "");
  EXPECT_EQ(raised([&] { reader.CheckDataSets(ds.get(), "Nada"); }),
            "DataSet \"Nada\" n\xE3o encontrado na lista.");
  // With unknown elements ignored, the missing table that raised just above is accepted silently.
  ds->SetIgnoreUnknownElements(true);
  EXPECT_EQ(raised([&] { reader.CheckDataSets(ds.get(), "Nada"); }), "");
}

}  // namespace
}  // namespace quorvix
