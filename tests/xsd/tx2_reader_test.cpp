// The TX2 reader: command lines, field lines, record nesting and messages.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "errors/zelException.h"
#include "engine_support.h"
#include "xml/zelXMLUtils.h"
#include "xsd/zelXsdConverters.h"

namespace quorvix {
namespace {

using xsdtest::allRows;
using xsdtest::column;
using xsdtest::engineFixture;
using xsdtest::loteDataset;
using xsdtest::raised;

// Column values are joined with "|", so "10,00|" means that the second RPS has an empty Valor. The
// item handles 1|1|2 tie A1 and A2 to the first RPS and B1 to the second.
TEST(Tx2Reader, FileWithTwoLevelsOfChildRecords) {
  auto ds = loteDataset();
  ds->LoadFromTx2(engineFixture("lote.tx2"));
  TZelXSDClientDataSet& lote = *ds->GetDataSetByName("Lote");
  TZelXSDClientDataSet& rps = *ds->GetDataSetByName("Rps");
  TZelXSDClientDataSet& items = *ds->GetDataSetByName("Item");
  EXPECT_EQ(column(lote, "NumeroLote"), "42");
  EXPECT_EQ(column(rps, "NumRps"), "1|2");
  EXPECT_EQ(column(rps, "Valor"), "10,00|");
  EXPECT_EQ(allRows(items, "Codigo"), "A1|A2|B1");
  EXPECT_EQ(allRows(items, "HANDLE_Rps"), "1|1|2");

  // Written out, the document is valid against the schema.
  const std::string xml = ds->AsXML();
  // The validator returns an empty text for a valid document, otherwise its complaint; the XML is
  // printed along with a failure.
  EXPECT_EQ(ValidarEsquemaXML(xml, "http://example.org/lote", engineFixture("lote_default.xsd")), "") << xml;
  // Pins the nesting for the second RPS: its number goes into the inner Rps, its empty Valor
  // leaves no element after Num, and B1 follows under its own parent, not under the first one.
  EXPECT_NE(xml.find("<Rps><Inf Id=\"R2\"><Rps><Num>2</Num></Rps></Inf><Item><Codigo>B1</Codigo>"), std::string::npos)
      << xml;
}

struct Tx2Case {
  const char* name;
  std::string text;
  bool ignoreUnknown;
  std::string error;     // "" when the load succeeds
  std::string numbers;   // NumRps column after the load
};

const std::string kNoCommandLine =
    "Arquivo Tx2 sem nenhuma linha de comando do mapeamento (se\xE7\xE3o \"comandos\").";

class Tx2Cases : public ::testing::TestWithParam<Tx2Case> {};

// The helper returns the message of whatever the load throws, or "" when nothing is thrown, so one
// comparison serves both outcomes. The NumRps column is read only after a successful load; for
// failing cases the numbers entry is ignored.
TEST_P(Tx2Cases, Load) {
  const Tx2Case& c = GetParam();
  auto ds = loteDataset();
  ds->SetIgnoreUnknownElements(c.ignoreUnknown);
  std::string cls;
  EXPECT_EQ(raised([&] { ds->LoadFromTx2Content(c.text); }, &cls), c.error) << cls;
  if (c.error.empty()) {
    EXPECT_EQ(column(*ds->GetDataSetByName("Rps"), "NumRps"), c.numbers);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Tx2Cases,
    ::testing::Values(
        Tx2Case{"LeadingFreeTextAndBlankLines", "qualquer=coisa\nXyz\n\nINCLUIRLOTE\n\n \t\nINCLUIRRPS\nNumRps=1\nSALVARRPS\n",
                false, "", "1"},
        Tx2Case{"CarriageReturnsEndLines", "INCLUIRLOTE\rINCLUIRRPS\rNumRps=7\r", false, "", "7"},
        Tx2Case{"CommandInOtherLetterCase", "IncluirLote\r\nincluirrps\r\nNumRps=3\r\nSalvarRps\r\n", false, "", "3"},
        Tx2Case{"CommandWithTrailingBlankIsNoCommand", "INCLUIRLOTE\nINCLUIRRPS \n", false,
                "Campo inv\xE1lido: \rLinha 2", ""},
        Tx2Case{"TrailingBlankIgnored", "INCLUIRLOTE\nINCLUIRRPS \nINCLUIRRPS\nNumRps=4\n", true, "", "4"},
        Tx2Case{"UnknownFieldNamesItsLine", "INCLUIRLOTE\nNumeroLote=1\n\nINCLUIRRPS\nNumRps=1\n\nXyz=2\n", false,
                "Campo inv\xE1lido: Xyz\rLinha 7", ""},
        Tx2Case{"UnknownFieldIgnored", "INCLUIRLOTE\nINCLUIRRPS\nXyz=2\nNumRps=5\n", true, "", "5"},
        Tx2Case{"FieldNameWithBlankIsUnknown", "INCLUIRLOTE\nINCLUIRRPS\nNumRps =5\n", false,
                "Campo inv\xE1lido: NumRps \rLinha 3", ""},
        Tx2Case{"ChildFieldWhileMainTableCurrent", "INCLUIRLOTE\nCodigo=1\n", false,
                "Campo \"Codigo\" n\xE3o encontrado no DataSet \"Lote\".", ""},
        Tx2Case{"ValueKeepsLaterEquals", "INCLUIRLOTE\nINCLUIRRPS\nNumRps=b=c\n", false, "", "b=c"},
        Tx2Case{"ValueLosesTheNameFollowedByEquals", "INCLUIRLOTE\nINCLUIRRPS\nNumRps=xNumRps=y\n", false, "", "xy"},
        Tx2Case{"FieldNameLetterCase", "INCLUIRLOTE\nINCLUIRRPS\nnumrps=6\n", false, "", "6"},
        // As long as the command INCLUIRLOTE, and no command.
        Tx2Case{"FieldLineAsLongAsACommand", "INCLUIRLOTE\nINCLUIRRPS\nNumRps=1234\n", false, "", "1234"},
        Tx2Case{"LongFieldNameLetterCase", "INCLUIRLOTE\nnUMEROlOTE=5\nINCLUIRRPS\nNumRps=1\n", false, "", "1"},
        Tx2Case{"AccentedFieldNameIsUnknown", "INCLUIRLOTE\nINCLUIRRPS\nN\xDAMRPS=6\n", false,
                "Campo inv\xE1lido: N\xDAMRPS\rLinha 3", ""},
        Tx2Case{"UnknownTableCommand", "INCLUIRLOTE\nINCLUIRNADA\n", false,
                "DataSet \"nada\" n\xE3o encontrado na lista.", ""},
        Tx2Case{"NoCommandLine", "NumRps=1\n", false, kNoCommandLine, ""},
        Tx2Case{"ByteOrderMarkSpoilsAFirstCommand", "\xEF\xBB\xBFINCLUIRLOTE\n", false, kNoCommandLine, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Both items are posted while the RPS row is still being inserted, so the parent's handle must
// exist from its insert on, not from its post. Posting a child must also leave the parent's insert
// open for the next child.
TEST(Tx2Reader, TwoChildRowsBetweenTheParentsInsertAndPostShareItsHandle) {
  auto ds = loteDataset();
  ds->LoadFromTx2Content(
      "INCLUIRLOTE\nINCLUIRRPS\nINCLUIRITEM\nCodigo=1\nSALVARITEM\nINCLUIRITEM\nCodigo=2\nSALVARITEM\nSALVARRPS\n");
  TZelXSDClientDataSet& items = *ds->GetDataSetByName("Item");
  EXPECT_EQ(allRows(items, "HANDLE_Rps"), "1|1");
}

// SALVARRPS closes the row, and a later field line must not reopen it or start a new one. Only the
// fact of an error is pinned, not its text.
TEST(Tx2Reader, FieldAfterPostAddressesNoEditedRow) {
  auto ds = loteDataset();
  EXPECT_NE(raised([&] { ds->LoadFromTx2Content("INCLUIRLOTE\nINCLUIRRPS\nSALVARRPS\nNumRps=1\n"); }), "");
}

TEST(Tx2Reader, CommandOfAnIgnoredUnknownTableLeavesNoCurrentTable) {
  auto ds = loteDataset();
  ds->SetIgnoreUnknownElements(true);
  EXPECT_EQ(raised([&] { ds->LoadFromTx2Content("INCLUIRNADA\nNumRps=1\n"); }), "List index out of bounds (4)");
}

TEST(Tx2Reader, EmptyParentErrorsAreRaisedAsTx2Errors) {
  auto ds = loteDataset();
  // The handler stands in for a table that refuses a row without a parent, and fires when
  // SALVARRPS posts. The reader has to turn that exception into its own class and put its prefix
  // and a line break before the original message, so callers can tell a TX2 load error by class.
  ds->GetDataSetByName("Rps")->SetBeforePost([](TDataSet*) { throw EzelXSDEmptyParent("sem pai"); });
  std::string cls;
  EXPECT_EQ(raised([&] { ds->LoadFromTx2Content("INCLUIRLOTE\nINCLUIRRPS\nSALVARRPS\n"); }, &cls),
            "Erro ao carregar o arquivo Tx2: \r\nsem pai");
  EXPECT_EQ(cls, "EzelXSDTx2EmptyParent");
}

TEST(Tx2ReaderErrors, Messages) {
  auto ds = loteDataset();
  TZelConvertTx2ToDataSet reader(ds.get());
  // Command texts are held in lower case under "table.action" keys, which fits the input being
  // matched without regard to letter case.
  EXPECT_EQ(reader.Commands().Values("rps.insert"), "incluirrps");
  // The literal is split after \xED because a hex escape takes in every hex digit that follows,
  // and the "d" of "do." is one.
  EXPECT_EQ(raised([&] { reader.PopulaDataSet(); }), "Arquivo Tx2 n\xE3o atribu\xED" "do.");
  // A missing file is reported as soon as the name is set, not later when the tables are filled.
  EXPECT_EQ(raised([&] { reader.SetFileName("/nao/existe.tx2"); }), "Arquivo /nao/existe.tx2 n\xE3o encontrado");

  // A generator with tables but no mapping file.
  TzelCustomXsdDataset bare;
  bare.SetXsdFile(engineFixture("lote_default.xsd"));
  bare.CreateXsdDataSet("Lote");
  // Construction succeeds because the tables exist; the missing mapping is reported only by
  // PopulaDataSet. Content is set first so that the error about unassigned TX2 content cannot come
  // up instead.
  TZelConvertTx2ToDataSet unmapped(&bare);
  unmapped.SetFileContent("INCLUIRLOTE\n");
  EXPECT_EQ(raised([&] { unmapped.PopulaDataSet(); }), "Arquivo de mapeamento n\xE3o atribu\xED" "do.");
}

// The reader cuts its content into lines as a string list's text does.
TEST(Tx2Reader, ContentLinesAreThoseOfAStringList) {
  // One reader takes all the texts in turn, so each SetFileContent must also replace the lines of
  // the text before. The count is asserted first because the loop indexes both lists up to the
  // expected count.
  auto ds = loteDataset();
  TZelConvertTx2ToDataSet reader(ds.get());
  for (const char* text : {"", "\n", "\r", "A", "A\r", "A\r\n", "\r\n\r\n", "A\n\rB", "A\r\nB\rC\n\n\r\nD", " \t\n=x\n"}) {
    TStringList expected;
    expected.SetText(text);
    reader.SetFileContent(text);
    const TStringList& lines = reader.Lines();
    ASSERT_EQ(lines.Count(), expected.Count()) << text;
    for (int i = 0; i < expected.Count(); ++i) EXPECT_EQ(lines[i], expected[i]) << text;
  }
}

// Each load reads the content it is given; the same text again is read again.
TEST(Tx2Reader, EachContentLoadReadsItsOwnText) {
  // Loads add rows to the tables instead of clearing them, so three loads give "1|22|22". The last
  // two texts are identical on purpose: a reader that skipped a text it had just seen would give
  // "1|22".
  auto ds = loteDataset();
  ds->LoadFromTx2Content("INCLUIRLOTE\nINCLUIRRPS\nNumRps=1\nSALVARRPS\n");
  ds->LoadFromTx2Content("INCLUIRLOTE\r\nINCLUIRRPS\r\nNumRps=22\r\nSALVARRPS\r\n");
  ds->LoadFromTx2Content("INCLUIRLOTE\r\nINCLUIRRPS\r\nNumRps=22\r\nSALVARRPS\r\n");
  EXPECT_EQ(allRows(*ds->GetDataSetByName("Rps"), "NumRps"), "1|22|22");
  // The dataset keeps the converter of its last load. The cast confirms that it is the TX2 reader,
  // and its lines hold only the last text, not all three.
  auto* reader = dynamic_cast<TZelConvertTx2ToDataSet*>(ds->Converter());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Lines().Text(), "INCLUIRLOTE\r\nINCLUIRRPS\r\nNumRps=22\r\nSALVARRPS\r\n");
}

// The constructor itself raises, before any content is given. A mapping file name alone is not
// enough, since CreateXsdDataSet has not run, and a null dataset gets a message of its own.
TEST(Tx2ReaderErrors, CreatingTheConverterNeedsGeneratedTables) {
  TzelCustomXsdDataset bare;
  bare.SetMappingFileName(engineFixture("lote.ini"));
  EXPECT_EQ(raised([&] { TZelConvertTx2ToDataSet reader(&bare); }), "Datasets n\xE3o foram gerados.");
  EXPECT_EQ(raised([&] { TZelConvertTx2ToDataSet reader(nullptr); }),
            "Lista de datasets n\xE3o est\xE1 criada ou atribu\xED" "da.");
}

}  // namespace
}  // namespace quorvix

namespace quorvix {
namespace {

// A TX2 batch of two RPS, one with two deductions: rows at two levels below
// the lot, written out as a document the ABRASF 2.04 schema accepts.
TEST(Tx2Reader, AbrasfBatchWritesAValidLot) {
  namespace fs = std::filesystem;
  const fs::path xsd = fs::path(xsdtest::corpusDir()) / "abrasf-2.04/nfse_v2-04.xsd";
  const std::string scratch = testsupport::sharedDir("xsd-engine").string();
  const std::string mapping = scratch + "/abrasf-lote.ini";
  {
    // The inner block closes the stream, so the mapping is flushed to disk before Criar2 opens it.
    // XsdFile is written relative to the directory of the mapping file, because the corpus
    // directory is known only at run time; the fixture supplies the remaining sections.
    std::ofstream out(mapping);
    out << "[Config]\nXsdFile=" << fs::relative(xsd, scratch).string()
        << "\nXSDElementName=EnviarLoteRpsEnvio\nXMLHeader=<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
        << xsdtest::readFile(engineFixture("abrasf-lote-mapping.ini"));
  }
  std::unique_ptr<ps::TzelPsXSDDataset> ds(ps::TzelPsXSDDataset::Criar2(nullptr, mapping, "Config", false));
  ds->LoadFromTx2(engineFixture("abrasf-lote.tx2"));
  EXPECT_EQ(column(*ds->GetDataSetByName("Rps"), "NumeroRps"), "101|102");
  TZelXSDClientDataSet& deducoes = *ds->GetDataSetByName("Deducao");
  EXPECT_EQ(allRows(deducoes, "DocumentoDeducao"), "NF 1234|NF 5678|Recibo 9");
  // Three deductions over two RPS: the first two carry handle 1 and the third handle 2, in step
  // with the document names above.
  EXPECT_EQ(allRows(deducoes, "HANDLE_Rps"), "1|1|2");

  const std::string xml = ds->AsXML();
  EXPECT_EQ(ValidarEsquemaXML(xml, "http://www.abrasf.org.br/nfse.xsd", xsd.string()), "") << xml;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test: the configured header comes first and the root element follows with no line break
  // between them.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><EnviarLoteRpsEnvio", 0), 0u);
  EXPECT_NE(xml.find("<Discriminacao>Obra de constru\xE7\xE3o</Discriminacao>"), std::string::npos);
  // Read back, the document gives the same rows.
  std::unique_ptr<ps::TzelPsXSDDataset> back(ps::TzelPsXSDDataset::Criar2(nullptr, mapping, "Config", false));
  // A second dataset from the same mapping starts without rows, so everything it writes comes from
  // the XML it has read. Comparing bytes asks for more than validity: a dropped value or a changed
  // row order would show.
  back->LoadFromXMLContent(xml);
  EXPECT_EQ(back->AsXML(), xml);
}

}  // namespace
}  // namespace quorvix
