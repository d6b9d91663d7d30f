// The configured dataset: its configuration section, loads, output and handlers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine_support.h"
#include "platform/rtl/classes/paths.h"

namespace quorvix {
namespace {

using xsdtest::allRows;
using xsdtest::column;
using xsdtest::engineFixture;
using xsdtest::loteDataset;
using xsdtest::raised;

// Creates datasets from sections of an INI mapping file and checks what a section sets, what loads
// do to the tables and which handlers the dataset hands out. Criar2 takes an owner, the mapping
// file, the section and a flag: with false the tables stay ungenerated until the first load or
// AsXML needs them. The file type decides which converter fills the rows, and a load sets the type
// that fits its input. Further loads append to the same tables.
TEST(XsdDatasetConfig, KeysOfTheSection) {
  auto ds = loteDataset("Config");
  EXPECT_EQ(ds->XsdFile(), engineFixture("lote.xsd"));
  EXPECT_EQ(ds->XSDElementName(), "Lote");
  EXPECT_EQ(ds->XMLHeader(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  ASSERT_EQ(ds->RootAttributes().Count(), 2);
  EXPECT_EQ(ds->RootAttributes()[0], "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"");
  EXPECT_EQ(ds->RootAttributes()[1], "versao=\"2.04\"");
  EXPECT_FALSE(ds->UseNamespacePrefixes());
  EXPECT_TRUE(ds->DataSetsGerados());
  EXPECT_EQ(ds->FileType(), ftTx2);
}

TEST(XsdDatasetConfig, UseNamespacePrefixesIsANumber) {
  for (const auto& [section, expected] : {std::pair{"Prefixed", true}, {"PrefixedTrue", false}, {"Hex", true},
                                          {"Default", false}}) {
    // The tables are not generated, since the test looks just at what the section set.
    std::unique_ptr<TzelXSDDataset> ds(TzelXSDDataset::Criar2(nullptr, engineFixture("lote.ini"), section, false));
    EXPECT_EQ(ds->UseNamespacePrefixes(), expected) << section;
  }
}

TEST(XsdDatasetConfig, IgnoredXPathsAreDelimitedText) {
  std::unique_ptr<TzelXSDDataset> ds(TzelXSDDataset::Criar2(nullptr, engineFixture("lote.ini"), "Ignored", false));
  // Text ends every item with CR LF, so the three lines show that the delimited value was split
  // into three paths.
  EXPECT_EQ(ds->IgnoredXPaths().Text(), "Lote/Prestador\r\nLote/Lista/Rps/Tag\r\nLote/@versao\r\n");
}

// An absolute XsdFile (POSIX or drive letter) is used as written; only a
// relative one is taken from the mapping file's folder.
TEST(XsdDatasetConfig, AnAbsoluteXsdFileIsUsedAsWritten) {
  const std::string dir = testsupport::sharedDir("xsd-engine").string() + "/absolute-xsd";
  std::filesystem::create_directories(dir + "/drives/X/nfse");
  // Without overwrite_existing the copy would fail when the folder still holds the file of an
  // earlier run.
  std::filesystem::copy_file(engineFixture("lote.xsd"), dir + "/drives/X/nfse/lote.xsd",
                             std::filesystem::copy_options::overwrite_existing);
  // Gives drive letters a folder to live in: X:\nfse\lote.xsd is then found at
  // drives/X/nfse/lote.xsd.
  SetDrivesRoot(dir + "/drives");
  struct Case {
    std::string written, resolved;
  };
  for (const Case& c : {Case{engineFixture("lote.xsd"), engineFixture("lote.xsd")},
                        Case{"X:\\nfse\\lote.xsd", dir + "/drives/X/nfse/lote.xsd"}}) {
    // The mapping file is written anew for each case. The stream is a temporary that closes at the
    // end of the statement, so the file is complete before Criar2 reads it.
    std::ofstream(dir + "/m.ini") << "[C]\nXsdFile=" << c.written << "\nXSDElementName=Lote\n";
    std::unique_ptr<TzelXSDDataset> ds(TzelXSDDataset::Criar2(nullptr, dir + "/m.ini", "C", true));
    // Compared after ResolvePath, because XsdFile may still hold the drive-letter spelling.
    EXPECT_EQ(ResolvePath(ds->XsdFile()), c.resolved) << c.written;
    // Generated tables show that the schema was really opened and read, not just that its path
    // looks right.
    EXPECT_TRUE(ds->DataSetsGerados()) << c.written;
  }
  // The drives root is not tied to a dataset, so it would stay in force for later tests in the
  // same process.
  SetDrivesRoot("");
}

TEST(XsdDatasetConfig, SectionFirstThenMappingFile) {
  TzelXSDDataset ds;
  ds.SetConfigSection("Default");  // no mapping file yet: nothing read
  EXPECT_EQ(ds.XsdFile(), "");
  // The section name was remembered, so setting the file now reads the section without a second
  // SetConfigSection. The reverse order raises, as the next test shows.
  ds.SetMappingFileName(engineFixture("lote.ini"));
  EXPECT_EQ(ds.XsdFile(), engineFixture("lote_default.xsd"));
  EXPECT_EQ(ds.XSDElementName(), "Lote");
}

TEST(XsdDatasetConfig, MappingFileBeforeSectionRaisesAfterLoading) {
  TzelXSDDataset ds;
  EXPECT_EQ(raised([&] { ds.SetMappingFileName(engineFixture("lote.ini")); }),
            "Propriedade ConfigSection n\xE3o configurada.");
  // The file is loaded before the missing section is noticed, so the mapping stays in place after
  // the exception.
  EXPECT_FALSE(ds.MappingFile().IsEmpty());
}

TEST(XsdDatasetConfig, SectionNameIgnoresLetterCase) {
  std::unique_ptr<TzelXSDDataset> ds(TzelXSDDataset::Criar2(nullptr, engineFixture("lote.ini"), "NONAMESPACE", false));
  EXPECT_EQ(ds->XsdFile(), engineFixture("lote_nons.xsd"));
}

TEST(XsdDatasetConfig, UnknownSectionChangesNothing) {
  std::unique_ptr<TzelXSDDataset> ds(TzelXSDDataset::Criar2(nullptr, engineFixture("lote.ini"), "Default", false));
  ds->SetConfigSection("NaoExiste");
  // An unknown section neither raises nor clears anything: the schema read from Default stays.
  EXPECT_EQ(ds->XsdFile(), engineFixture("lote_default.xsd"));
}

TEST(XsdDatasetConfig, Errors) {
  std::string cls;
  // delete is reached just when the expected error fails to come; it then keeps the dataset from
  // leaking.
  EXPECT_EQ(raised([&] { delete TzelXSDDataset::Criar2(nullptr, "/nao/existe.ini", "Default", false); }, &cls),
            "Arquivo n\xE3o encontrado: \"/nao/existe.ini\"");
  EXPECT_EQ(cls, "EzelXSDFileNotFound");
  EXPECT_EQ(raised([&] { delete TzelXSDDataset::Criar2(nullptr, engineFixture("lote.ini"), "", false); }),
            "Propriedade ConfigSection n\xE3o configurada.");
  // Without "XsdFile" the folder of the mapping file is what is missing.
  EXPECT_EQ(raised([&] { delete TzelXSDDataset::Criar2(nullptr, engineFixture("lote.ini"), "NoXsd", false); }, &cls),
            "Arquivo n\xE3o encontrado: \"" + ExtractFilePath(engineFixture("lote.ini")) + "\"");
  EXPECT_EQ(cls, "EzelXSDFileNotFound");
}

TEST(XsdDatasetConfig, CriarWithAnOwner) {
  // A component frees the components it owns when it is destroyed, so neither dataset below is
  // deleted by hand.
  TComponent owner;
  auto* ds = TzelXSDDataset::Criar2(&owner, engineFixture("lote.ini"), "Default", false);
  EXPECT_EQ(ds->Owner(), &owner);
  EXPECT_FALSE(ds->DataSetsGerados());
  EXPECT_EQ(ps::TzelPsXSDDataset::Criar2(&owner, engineFixture("lote.ini"), "Default", false)->ClassName(),
            "TzelXSDDataset");
}

TEST(XsdDatasetLoads, FileAndContentChecks) {
  auto ds = loteDataset();
  EXPECT_EQ(raised([&] { ds->LoadFromTx2("/nao/existe.tx2"); }), "O arquivo TX2 \"/nao/existe.tx2\" n\xE3o foi encontrado.");
  EXPECT_EQ(raised([&] { ds->LoadFromXMLFile("/nao/existe.xml"); }), "O arquivo XML \"/nao/existe.xml\" n\xE3o foi encontrado.");
  EXPECT_EQ(raised([&] { ds->LoadFromTx2Content(""); }), "Conte\xFA" "do TX2 n\xE3o informado.");
  EXPECT_EQ(raised([&] { ds->LoadFromXMLContent(std::u16string()); }), "XML n\xE3o informado.");
  // The refused loads stopped before they added a row.
  EXPECT_EQ(ds->GetDataSetByName("Lote")->RecordCount(), 0);
  EXPECT_EQ(raised([&] { ds->SetFileName("nao-existe.xml"); }), "Arquivo n\xE3o encontrado: \"nao-existe.xml\"");
}

TEST(XsdDatasetLoads, XmlFileThenContentReadsTheContent) {
  const std::string file = testsupport::sharedDir("xsd-engine").string() + "/lote-file.xml";
  // The file starts with a byte order mark and holds UTF-8. Field values are single-byte text, so
  // the two bytes C3 A3 must arrive as the one byte E3.
  std::ofstream(file) << "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Lote><Numero>Jo\xC3\xA3o</Numero></Lote>";
  auto ds = loteDataset();
  ds->LoadFromXMLFile(file);
  EXPECT_EQ(ds->FileName(), file);
  EXPECT_EQ(ds->FileType(), ftXml);
  ds->LoadFromXMLContent(u"<Lote><Numero>conte\u00FAdo</Numero></Lote>");
  // The name of the file loaded before is cleared, so the dataset no longer points at a file whose
  // content is not the current input.
  EXPECT_EQ(ds->FileName(), "");
  EXPECT_EQ(column(*ds->GetDataSetByName("Lote"), "NumeroLote"), "Jo\xE3o|conte\xFA" "do");
  // A TX2 content after a TX2 file is read too.
  ds->LoadFromTx2(engineFixture("lote.tx2"));
  ds->LoadFromTx2Content("INCLUIRLOTE\nNumeroLote=99\n");
  // TX2 rows join the XML rows in the same table, in load order: 42 comes from lote.tx2 and 99
  // from the content given after it.
  EXPECT_EQ(column(*ds->GetDataSetByName("Lote"), "NumeroLote"), "Jo\xE3o|conte\xFA" "do|42|99");
}

TEST(XsdDatasetLoads, AnsiFileIsReadAsAnsi) {
  const std::string file = testsupport::sharedDir("xsd-engine").string() + "/lote-ansi.xml";
  std::ofstream(file) << "<Lote><Numero>Jo\xE3o</Numero></Lote>";
  auto ds = loteDataset();
  ds->LoadFromXMLFile(file);
  // The byte E3 followed by a plain o is not valid UTF-8, and the file has neither a mark nor a
  // declaration. It is therefore taken as ANSI, and the byte arrives unchanged.
  EXPECT_EQ(column(*ds->GetDataSetByName("Lote"), "NumeroLote"), "Jo\xE3o");
}

TEST(XsdDatasetLoads, FileTypeChangeReplacesTheConverter) {
  auto ds = loteDataset();
  ds->LoadFromTx2Content("INCLUIRLOTE\n");
  TzelConvertFactory* tx2 = ds->Converter();
  ASSERT_NE(tx2, nullptr);
  // Setting the type it already has keeps the converter; a real change discards it. The pointer
  // tx2 is for comparison and must not be used after that.
  ds->SetFileType(ftTx2);
  EXPECT_EQ(ds->Converter(), tx2);
  ds->SetFileType(ftXml);
  // No converter for the new type is made yet; there is none until something needs it.
  EXPECT_EQ(ds->Converter(), nullptr);
}

TEST(XsdDatasetLoads, TypesWithoutConverterRaise) {
  for (TzelFileType type : {ftRec, ftDatabase}) {
    auto ds = loteDataset();
    // The type itself is accepted. The error comes when a converter is needed, for writing as well
    // as for filling.
    ds->SetFileType(type);
    EXPECT_EQ(raised([&] { ds->AsXML(); }), "Tipo de arquivo n\xE3o suportado para convers\xE3o.");
    EXPECT_EQ(raised([&] { ds->FillDataSets(); }), "Tipo de arquivo n\xE3o suportado para convers\xE3o.");
  }
}

TEST(XsdDatasetLoads, AsXmlGeneratesWhenNeeded) {
  std::unique_ptr<TzelXSDDataset> ds(TzelXSDDataset::Criar2(nullptr, engineFixture("lote.ini"), "Default", false));
  // AsXML generates the missing tables itself. They hold no row, so the empty root is the whole
  // document.
  EXPECT_EQ(ds->AsXML(), "<Lote xmlns=\"http://example.org/lote\"/>");
  EXPECT_TRUE(ds->DataSetsGerados());
}

TEST(XsdDatasetLoads, FirstLoadGenerates) {
  std::unique_ptr<ps::TzelPsXSDDataset> ds(
      ps::TzelPsXSDDataset::Criar2(nullptr, engineFixture("lote.ini"), "Default", false));
  ds->LoadFromTx2Content("INCLUIRLOTE\nNumeroLote=1\n");
  EXPECT_EQ(column(*ds->GetDataSetByName("Lote"), "NumeroLote"), "1");
}

TEST(XsdDatasetHandlers, DataSetByName) {
  auto ds = loteDataset();
  TzelXsdClientDatasetHandler* h = ds->DataSetByName("rps");
  // Both spellings must give the same handler object, so a table has one handler however often it
  // is asked for.
  EXPECT_EQ(ds->DataSetByName("Rps"), h);
  EXPECT_EQ(h->DataSet(), ds->GetDataSetByName("Rps"));
  EXPECT_EQ(raised([&] { ds->DataSetByName("Nada"); }), "DataSet Nada n\xE3o foi encontrado");
  TzelXSDDataset unready;
  // A dataset without tables gives the ordinary not-found message; nothing is generated for the
  // lookup.
  EXPECT_EQ(raised([&] { unready.DataSetByName("Rps"); }), "DataSet Rps n\xE3o foi encontrado");
}

TEST(XsdDatasetHandlers, PrepareRecordForXml) {
  auto ds = loteDataset();
  ds->LoadFromTx2Content("INCLUIRLOTE\nNumeroLote=1\n");
  TZelXSDClientDataSet& lote = *ds->GetDataSetByName("Lote");
  // Sets the flag on each field of the current record that tells the writer whether to write it.
  ds->PrepareRecordForXML(&lote);
  EXPECT_TRUE(XsdFieldOf(lote.FieldByName("NumeroLote"))->GetGenerateFieldInXML());
  EXPECT_FALSE(XsdFieldOf(lote.FieldByName("Prestador"))->GetGenerateFieldInXML());
  // HANDLE holds a value here, unlike Prestador, yet is left out: it links the tables and has no
  // place in the document. Rps stands for the nested table, not for a value of its own.
  EXPECT_FALSE(XsdFieldOf(lote.FieldByName("HANDLE"))->GetGenerateFieldInXML());
  EXPECT_FALSE(XsdFieldOf(lote.FieldByName("Rps"))->GetGenerateFieldInXML());
}

}  // namespace
}  // namespace quorvix
