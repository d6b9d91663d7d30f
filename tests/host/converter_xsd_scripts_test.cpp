// Conversions through Execute with the XSD plug-ins: a load script configures
// Datasets from a mapping section and loads the input, an output script
// writes the tables; what they leave in Datasets stays for the next call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/scratch.h"
#include "host/zelConverter.h"
#include "platform/rtl/sysutils/codepage.h"
#include "xml/zelXMLUtils.h"

namespace quorvix {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

// Falls back to the working directory when QUORVIX_SOURCE_DIR is not set.
fs::path sourceDir() {
  const char* src = std::getenv("QUORVIX_SOURCE_DIR");
  return fs::path(src ? src : ".");
}

// Holds one converter and a set of small scripts that the tests combine in pairs. Loading and
// writing are separate scripts, so they can run in one call or in two, which is how the tests show
// that Datasets keeps its tables.
class ConverterXsd : public ::testing::Test {
protected:
  ConverterXsd() : dir(testsupport::scratchDir()) {
    fs::create_directories(dir + "scripts");
    conv.SetPathScript(dir + "scripts");
    // Serves to pass the folder check; the schema itself is named by XsdFile in the mapping.
    conv.SetPathXsd(dir);
    // Chooses the loader by the first character: "<" at position 1 means XML, anything else, an
    // empty input included, goes to the TX2 loader.
    script("load.txt",
           "begin\n  Datasets.ConfigSection := 'Config';\n  Datasets.MappingFileName := Params.Values['Mapping'];\n"
           "  if Pos('<', Input) = 1 then Datasets.LoadFromXMLContent(Input)\n"
           "  else Datasets.LoadFromTx2Content(Input);\nend.");
    script("xml.txt", "begin\n  Output := Datasets.AsXML;\nend.");
    // The tables as text: name, rows, and the path of the first field.
    script("text.txt",
           "var i: Integer; t: TZelXSDClientDataSet; h: TzelXsdClientDatasetHandler;\n"
           "begin\n  Output := '';\n  for i := 0 to Datasets.DataSetList.Count - 1 do\n  begin\n"
           "    t := Datasets.DataSetList.Items[i];\n    h := Datasets.DataSetByName(t.Name);\n"
           "    Output := Output + t.Name + '=' + IntToStr(h.Count) + ';';\n  end;\nend.");
    // Execute takes two script names; this one fills the place that a test does not need and
    // leaves Datasets as it is.
    script("none.txt", "begin end.");
  }
  void script(const std::string& name, const std::string& text) { writeFile(dir + "scripts/" + name, text); }
  // A mapping file for the lot schema of the corpus: Config plus the field and command sections.
  std::string abrasfMapping() {
    const std::string mapping = dir + "abrasf.ini";
    // The Config section is written here because XsdFile depends on where the source tree lies;
    // the remaining sections are appended unchanged from the fixture file.
    writeFile(mapping, "[Config]\nXsdFile=" + xsd().string() +
                           "\nXSDElementName=EnviarLoteRpsEnvio\nXMLHeader=<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n" +
                           readFile((sourceDir() / "tests/xsd/fixtures/engine/abrasf-lote-mapping.ini").string()));
    return mapping;
  }
  static fs::path xsd() { return sourceDir() / "tests/corpus/abrasf-2.04/nfse_v2-04.xsd"; }
  std::string dir;
  TzelConverter conv;
};

TEST_F(ConverterXsd, ATx2LotBecomesAValidDocumentAndReadsBackAsTheSameTables) {
  const std::string params = "Mapping=" + abrasfMapping();
  const std::string tx2 = readFile((sourceDir() / "tests/xsd/fixtures/engine/abrasf-lote.tx2").string());
  const std::string xml = conv.Execute("load", "xml", tx2, params);
  EXPECT_EQ(ValidarEsquemaXML(xml, "http://www.abrasf.org.br/nfse.xsd", xsd().string()), "") << xml;
  // Runs in a second call without input or mapping, so it lists what the first call left behind.
  const std::string tables = conv.Execute("none", "text", "", "");
  EXPECT_NE(tables.find("Rps=2;"), std::string::npos) << tables;
  // Master/detail through handlers: each lot item shows its own deductions.
  script("detail.txt",
         "var r, d: TzelXsdClientDatasetHandler;\nbegin\n  Output := '';\n"
         "  r := Datasets.DataSetByName('Rps');\n  d := Datasets.DataSetByName('Deducao');\n  r.First;\n"
         "  while not r.Eof do\n  begin\n    Output := Output + IntToStr(d.Count) + ';';\n    r.Next;\n  end;\nend.");
  // The detail handler counts only the rows of the current Rps: two deductions for the first, one
  // for the second.
  EXPECT_EQ(conv.Execute("none", "detail", "", ""), "2;1;");

  // The reverse: the document loaded as XML by another converter gives the same tables and text.
  TzelConverter back;
  back.SetPathScript(dir + "scripts");
  back.SetPathXsd(dir);
  // The same load script now takes the XML branch. Comparing the table listing checks names, order
  // and row counts against those from TX2.
  EXPECT_EQ(back.Execute("load", "text", xml, params), tables);
  // Stricter than the line above: writing the reloaded tables has to reproduce the document
  // character for character.
  EXPECT_EQ(back.Execute("none", "xml", "", ""), xml);
}

TEST_F(ConverterXsd, ALotOfTheCorpusIsWalkedByAScript) {
  const std::string params = "Mapping=" + abrasfMapping();
  // The sample is stored as UTF-8, while the converter is given ANSI text.
  const std::string lot = Utf8ToAnsi(
      readFile((sourceDir() / "tests/corpus/abrasf-2.04/samples/DSF-EnviarLoteRpsEnvio-env-loterps.xml").string()));
  const std::string tables = conv.Execute("load", "text", lot, params);
  // The root element's table has to come first in the listing, with exactly one row.
  EXPECT_EQ(tables.rfind("EnviarLoteRpsEnvio=1;", 0), 0u) << tables;
  EXPECT_NE(tables.find("Rps="), std::string::npos) << tables;
  const std::string xml = conv.Execute("none", "xml", "", "");
  EXPECT_EQ(ValidarEsquemaXML(xml, "http://www.abrasf.org.br/nfse.xsd", xsd().string()), "") << xml;
}

TEST_F(ConverterXsd, RowsStayForTheNextCallAndAnEmptyTextChangesNothing) {
  // The trailing slash is needed because file names are appended to this string directly.
  const std::string examples = (sourceDir() / "examples").string() + "/";
  const std::string params = "Mapping=" + examples + "mapping.ini";
  conv.Execute("load", "none", readFile(examples + "lote.tx2"), params);
  const std::string xml = conv.Execute("none", "xml", "", "");
  EXPECT_NE(xml.find("<Numero>101</Numero>"), std::string::npos) << xml;
  script("empty.txt",
         "begin\n  try\n    Datasets.LoadFromTx2Content('');\n  except\n    Output := ExceptionParam;\n  end;\n"
         "  Output := Output + '|' + IntToStr(Datasets.DataSetByName('Rps').Count);\nend.");
  // The script catches the error itself, so Execute returns normally: the message, a bar, and the
  // two Rps rows still there. The literal is split after \xFA because the following d would be
  // read as another hex digit.
  EXPECT_EQ(conv.Execute("empty", "none", "", ""), "Conte\xFA" "do TX2 n\xE3o informado.|2");
  EXPECT_EQ(conv.Execute("none", "xml", "", ""), xml);
  // VarelNFSeDS is another dataset, untouched.
  script("varel.txt", "begin\n  Output := BoolToStr(VarelNFSeDS.DataSetsGerados, True);\nend.");
  // Passing True to BoolToStr makes it return a word instead of a number.
  EXPECT_EQ(conv.Execute("none", "varel", "", ""), "False");
}

TEST_F(ConverterXsd, ADatasetAScriptMadeReplacesTheConvertersUntilItIsFreed) {
  const std::string examples = (sourceDir() / "examples").string() + "/";
  const std::string params = "Mapping=" + examples + "mapping.ini";
  ps::TzelPsXSDDataset* own = conv.Datasets();
  // Created with a nil owner, so no owner will destroy this dataset; free.txt does it later.
  script("mine.txt",
         "begin\n  Datasets := TzelXSDDataset.Criar2(nil, Params.Values['Mapping'], 'Config', True);\nend.");
  script("count.txt", "begin\n  Output := IntToStr(Datasets.DataSetList.Count);\nend.");
  script("free.txt", "begin\n  Datasets.Free;\nend.");
  // No input is loaded: the two tables are built from the mapping alone.
  EXPECT_EQ(conv.Execute("mine", "count", "", params), "2");
  // Fetched again through the converter, since own still points to the dataset that was replaced.
  ASSERT_NE(conv.Datasets(), own);
  EXPECT_TRUE(conv.Datasets()->DataSetsGerados());
  // Unlike Params, which falls back to the converter's own list, Datasets becomes null once the
  // script's object is freed, and the host has to set it again.
  conv.Execute("free", "none", "", "");
  // Freed by the script: the converter never touches it again.
  EXPECT_EQ(conv.Datasets(), nullptr);
  script("nil.txt", "begin\n  if Datasets = nil then Output := 'nil';\nend.");
  EXPECT_EQ(conv.Execute("nil", "none", "", ""), "nil");
  conv.SetDatasets(own);
  // The converter's first dataset was not given a mapping in this test, so it has no tables. The 0
  // also shows that the script's dataset did not alter it.
  EXPECT_EQ(conv.Execute("none", "count", "", ""), "0");
}

}  // namespace
}  // namespace quorvix
