// Every family of the shared corpus generates its tables from each root
// element worth generating from; one ABRASF-style family is compared with
// golden texts reviewed by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "platform/rtl/sysutils/strings.h"
#include "xsd/zelXsdCustomDataset.h"
#include "xsd_test_support.h"

namespace quorvix {
namespace {

namespace fs = std::filesystem;
using xsdtest::corpusDir;

// The file path is relative to the corpus folder and already begins with the family folder; the
// family is kept apart only so that the families covered can be counted.
struct Root {
  std::string family;
  std::string file;
  std::string element;
};

// Loads a schema without generating tables and reads only the first schema of the set, so elements
// declared globally in other loaded schemas are not offered as roots. The names come back sorted,
// which keeps the order of the roots independent of how the definitions are stored.
std::vector<std::string> globalElements(const std::string& file) {
  TzelCustomXsdDataset g;
  g.LoadSchemaFile(file);
  std::vector<std::string> names;
  if (g.XmlSchemas()->Count() == 0) return names;
  for (const auto& [name, node] :
       g.XmlSchemas()->Items(0)->TopLevelDefinitions(TzelXmlSchema::DefinitionKind::Element))
    names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

bool startsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }
// The size test must come first: with a suffix longer than the text the unsigned subtraction would
// wrap round, and compare would throw for a position past the end.
bool endsWith(const std::string& s, const std::string& p) {
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

// The roots the corpus notes name for each family.
std::vector<Root> corpusRoots() {
  std::vector<Root> roots;
  const std::string dir = corpusDir();
  auto add = [&](const std::string& family, const std::string& file, const std::string& element) {
    roots.push_back({family, family + "/" + file, element});
  };
  // Takes the element names from the schema itself, so a global element added to the file later
  // joins the test as soon as the filter accepts it.
  auto addMatching = [&](const std::string& family, const std::string& file, auto&& wanted) {
    for (const std::string& name : globalElements(dir + "/" + family + "/" + file))
      if (wanted(name)) add(family, file, name);
  };
  auto addEachFile = [&](const std::string& family, auto&& fileWanted) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir + "/" + family))
      if (fileWanted(entry.path().filename().string())) files.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting gives the same sequence of roots on each
    // machine.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) addMatching(family, file, [](const std::string&) { return true; });
  };

  for (const char* file : {"DPS_v1.01.xsd:DPS", "NFSe_v1.01.xsd:NFSe", "pedRegEvento_v1.01.xsd:pedRegEvento",
                           "evento_v1.01.xsd:evento", "CNC_v1.00.xsd:CNC"}) {
    // Each entry is split at its colon: "DPS_v1.01.xsd:DPS" gives the file DPS_v1.01.xsd and the
    // element DPS.
    const std::string entry = file;
    add("nacional-dps-1.01", entry.substr(0, entry.find(':')), entry.substr(entry.find(':') + 1));
  }
  addMatching("abrasf-2.04", "nfse_v2-04.xsd", [](const std::string& n) {
    static const std::set<std::string> named = {"EnviarLoteRpsEnvio", "EnviarLoteRpsSincronoEnvio",
                                                "GerarNfseEnvio", "SubstituirNfseEnvio", "CancelarNfseEnvio"};
    return named.count(n) || startsWith(n, "Consultar") || endsWith(n, "Resposta");
  });
  for (const char* element : {"EnviarLoteRpsEnvio", "ConsultarSituacaoLoteRpsEnvio", "ConsultarLoteRpsEnvio",
                              "ConsultarNfseRpsEnvio", "ConsultarNfseEnvio", "CancelarNfseEnvio", "CompNfse"})
    add("abrasf-1.00", "nfse.xsd", element);
  addMatching("betha-2.02", "nfse_v202.xsd", [](const std::string& n) {
    static const std::set<std::string> named = {"EnviarLoteRpsEnvio", "GerarNfseEnvio", "CancelarNfseEnvio",
                                                "SubstituirNfseEnvio"};
    return named.count(n) || startsWith(n, "Consultar");
  });
  addEachFile("ginfes-v03", [](const std::string& f) {
    return (startsWith(f, "servico_") || startsWith(f, "cabecalho")) && endsWith(f, ".xsd");
  });
  addEachFile("sp-paulistana-v01", [](const std::string& f) {
    return (startsWith(f, "Pedido") || startsWith(f, "Retorno")) && endsWith(f, ".xsd");
  });
  addEachFile("webiss-1.0", [](const std::string& f) { return startsWith(f, "servico_") && endsWith(f, ".xsd"); });
  add("webiss-1.0", "tipos_complexos.xsd", "CompNfse");
  return roots;
}

// The debug mode and the schema file are set before CreateXsdDataSet, which builds the tables from
// them. What it raises passes to the caller, which decides whether that fails the test.
std::unique_ptr<TzelCustomXsdDataset> generate(const Root& root, bool debug) {
  auto g = std::make_unique<TzelCustomXsdDataset>();
  g->SetDebugMode(debug);
  g->SetXsdFile(corpusDir() + "/" + root.file);
  g->CreateXsdDataSet(root.element);
  return g;
}

// What every generated tree must satisfy.
void checkTree(TzelCustomXsdDataset& g, const Root& root) {
  SCOPED_TRACE(root.file + " " + root.element);
  ASSERT_TRUE(g.DataSetsGerados());
  ASSERT_NE(g.DsPrincipal(), nullptr);
  EXPECT_EQ(g.DsPrincipal()->Name(), root.element);
  // The main table has an empty path, while the paths of the child tables start with the root
  // element and a slash.
  EXPECT_EQ(g.DsPrincipal()->XPath(), "");
  std::map<std::string, int> childPaths;
  for (int i = 0; i < g.DataSetList().Count(); ++i) {
    TZelXSDClientDataSet* table = g.DataSetList().Items(i);
    EXPECT_TRUE(table->Active()) << table->Name();
    // Fatal, unlike the check above it, because the next line reads field 0; the same goes for the
    // count of two before field 1 is read below.
    ASSERT_GE(table->FieldCount(), 1);
    EXPECT_EQ(table->Fields()[0]->FieldName(), "HANDLE");
    // Table 0 is the main table and has no parent. Each later table must hang from a master and
    // carry that master's handle as its second field: a child of Rps has HANDLE, then HANDLE_Rps.
    if (i > 0) {
      ASSERT_NE(table->MasterSource(), nullptr);
      TDataSet* master = table->MasterSource()->DataSet();
      ASSERT_NE(master, nullptr);
      ASSERT_GE(table->FieldCount(), 2);
      EXPECT_EQ(table->Fields()[1]->FieldName(), "HANDLE_" + master->Name());
      EXPECT_TRUE(startsWith(table->XPath(), root.element + "/")) << table->XPath();
      ++childPaths[table->XPath()];
    }
    for (TField* field : table->Fields()) {
      // Handle fields are made for linking the tables and stand for nothing in the schema, so they
      // are left out of the path checks.
      if (dynamic_cast<TZelHandleField*>(field)) continue;
      const TStringList& paths = XsdFieldOf(field)->GetXPath();
      ASSERT_GE(paths.Count(), 1) << field->FieldName();
      // A path may also be the bare root element, without a slash after it.
      EXPECT_TRUE(startsWith(paths[0], root.element + "/") || paths[0] == root.element) << paths[0];
    }
  }
  // Every link field stands for one child table of the same path.
  for (int i = 0; i < g.DataSetList().Count(); ++i)
    for (TField* field : g.DataSetList().Items(i)->Fields()) {
      if (dynamic_cast<TZelFieldLink*>(field)) {
        // Indexing the map with an unknown path yields 0, so a link field without a child table
        // fails here just as one whose path is shared by two tables does.
        EXPECT_EQ(childPaths[XsdFieldOf(field)->GetXPath()[0]], 1) << field->FieldName();
      }
    }
  // The root is a global element of the main schema, so always qualified.
  EXPECT_EQ(g.GetXPathNamespace(root.element), g.XmlSchemas()->Items(0)->TargetNamespace());
}

TEST(Corpus, EveryFamilyGeneratesFromEachRoot) {
  const std::vector<Root> roots = corpusRoots();
  std::set<std::string> families;
  for (const Root& root : roots) families.insert(root.family);
  // Together with the count of roots below, this catches a filter that quietly matches nothing,
  // which would otherwise leave the loop with less to check and still pass.
  EXPECT_EQ(families.size(), 7u);
  EXPECT_GT(roots.size(), 60u);
  RecordProperty("roots", static_cast<int>(roots.size()));
  for (const Root& root : roots) {
    // Both modes must build a valid tree; they differ in the history, which is written in debug
    // mode and stays empty without it.
    for (bool debug : {false, true}) {
      std::unique_ptr<TzelCustomXsdDataset> g;
      try {
        g = generate(root, debug);
      } catch (const Exception& e) {
        // A root that raises is recorded as a failure and the loop goes on, so one run reports all
        // the roots that cannot be generated.
        ADD_FAILURE() << root.file << " " << root.element << ": " << e.ClassName() << " " << e.Message();
        continue;
      }
      checkTree(*g, root);
      if (debug) {
        EXPECT_EQ(g->Log().rfind("HIST\xD3RICO DE GERA\xC7\xC3O DO DATASET:\r\r\n", 0), 0u);
        EXPECT_NE(g->Log().find("FIM DO DATASET " + root.element + "\r\n"), std::string::npos);
      } else {
        EXPECT_EQ(g->Log(), "");
      }
    }
  }
}

// The golden texts were produced by this test with QUORVIX_UPDATE_GOLDEN=1
// and checked against the schema by hand.
void compareWithGolden(const std::string& actual, const std::string& name) {
  const std::string path = xsdtest::golden(name);
  // Only the exact value 1 rewrites the golden file, and then nothing is compared. Binary mode
  // keeps the CR and LF bytes of the history as they are.
  if (const char* update = std::getenv("QUORVIX_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  const std::string expected = xsdtest::readFile(path);
  ASSERT_FALSE(expected.empty()) << "missing golden " << path;
  EXPECT_EQ(actual, expected) << name;
}

TEST(Corpus, AbrasfLotGoldenTablesAndHistory) {
  const Root root{"abrasf-2.04", "abrasf-2.04/nfse_v2-04.xsd", "EnviarLoteRpsEnvio"};
  // Debug mode is needed here because the history is one of the two texts compared.
  auto g = generate(root, true);
  compareWithGolden(xsdtest::dumpTables(*g), "abrasf-2.04-EnviarLoteRpsEnvio.tables.txt");
  compareWithGolden(g->Log(), "abrasf-2.04-EnviarLoteRpsEnvio.history.txt");
}

// The index must return the very same field object as the table's own search, for each path of a
// field that gathers several. Paths are looked up in upper case.
TEST(Corpus, XPathFieldIndexAnswersAsFindFieldByXPath) {
  const Root root{"abrasf-2.04", "abrasf-2.04/nfse_v2-04.xsd", "EnviarLoteRpsEnvio"};
  auto g = generate(root, false);
  for (int i = 0; i < g->DataSetList().Count(); ++i) {
    TZelXSDClientDataSet* table = g->DataSetList().Items(i);
    const TzelXPathFieldIndex index(*table);
    for (TField* field : table->Fields()) {
      const TStringList& paths = XsdFieldOf(field)->GetXPath();
      for (int p = 0; p < paths.Count(); ++p) {
        const std::string upper = AnsiUpperCase(paths[p]);
        EXPECT_EQ(index.Find(upper), table->FindFieldByXPath(upper)) << paths[p];
        EXPECT_EQ(index.Find(paths[p] + "/x"), nullptr);
      }
    }
  }
}

TEST(Corpus, StartNodeInsideTheAbrasfLot) {
  TzelCustomXsdDataset g;
  g.SetXsdFile(corpusDir() + "/abrasf-2.04/nfse_v2-04.xsd");
  g.SetStartNode("LoteRps");
  g.CreateXsdDataSet("EnviarLoteRpsEnvio");
  // The signature of each RPS repeats its references, transforms (of the
  // reference and of a retrieval method) and objects.
  EXPECT_EQ(xsdtest::tableNames(g), "LoteRps,Rps,Deducao,Reference,Transform,Transform,Object");
  // The start path holds what lies above the start element, while table paths begin at the start
  // element itself: EnviarLoteRpsEnvio here, and LoteRps/ListaRps/Rps for the table below.
  EXPECT_EQ(g.StartXPath(), "EnviarLoteRpsEnvio");
  EXPECT_EQ(g.GetDataSetByName("Rps")->XPath(), "LoteRps/ListaRps/Rps");
  // Nothing after the start element: the lot's signature is left out.
  EXPECT_EQ(g.DsPrincipal()->FindFieldByXPath("EnviarLoteRpsEnvio/Signature/@Id"), nullptr);
  EXPECT_NE(g.DsPrincipal()->FindFieldByXPath("LoteRps/@versao"), nullptr);
  EXPECT_EQ(g.GetXPathNamespace("LoteRps/ListaRps/Rps"), "http://www.abrasf.org.br/nfse.xsd");
}

TEST(Corpus, RepeatedGenerationKeepsTheSameResult) {
  const Root root{"abrasf-2.04", "abrasf-2.04/nfse_v2-04.xsd", "EnviarLoteRpsEnvio"};
  TzelCustomXsdDataset g;
  g.SetXsdFile(corpusDir() + "/" + root.file);
  g.CreateXsdDataSet(root.element);
  const std::string first = xsdtest::dumpTables(g);
  // The same object generates 21 times in all; tables or fields left over from an earlier run
  // would show up in the dump.
  for (int i = 0; i < 20; ++i) g.CreateXsdDataSet(root.element);
  EXPECT_EQ(xsdtest::dumpTables(g), first);
  // The set of loaded schemas must not grow with each generation either.
  EXPECT_EQ(g.XmlSchemas()->Count(), 2);
}

}  // namespace
}  // namespace quorvix
