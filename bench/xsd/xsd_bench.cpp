// Time of one generation of the table tree, from each corpus family's
// largest root element (the one giving the most fields), and of 1 000
// generations in a row on one component (nothing may pile up between them).
//
//   xsd_bench [--benchmark_filter=...]   (QUORVIX_CORPUS_DIR overrides the corpus folder)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "xsd/zelXsdCustomDataset.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvix;

std::string corpusDir() {
  const char* dir = std::getenv("QUORVIX_CORPUS_DIR");
  return dir ? dir : QUORVIX_BENCH_CORPUS_DIR;
}

struct Root {
  std::string family, file, element;
  int fields = 0;
};

int countFields(const std::string& file, const std::string& element) {
  TzelCustomXsdDataset g;
  g.SetXsdFile(file);
  g.CreateXsdDataSet(element);
  int fields = 0;
  for (int i = 0; i < g.DataSetList().Count(); ++i) fields += g.DataSetList().Items(i)->FieldCount();
  return fields;
}

// Every global element of every schema file of the family that generates.
Root largestRoot(const std::string& family) {
  Root best{family, "", "", -1};
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(corpusDir() + "/" + family))
    if (entry.path().extension() == ".xsd" && entry.path().filename().string().find("xmldsig") == std::string::npos)
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    TzelCustomXsdDataset probe;
    probe.LoadSchemaFile(file.string());
    if (probe.XmlSchemas()->Count() == 0) continue;
    for (const auto& [name, node] :
         probe.XmlSchemas()->Items(0)->TopLevelDefinitions(TzelXmlSchema::DefinitionKind::Element)) {
      try {
        const int fields = countFields(file.string(), name);
        if (fields > best.fields) best = {family, file.string(), name, fields};
      } catch (const std::exception&) {
        // not a root that generates on its own
      }
    }
  }
  return best;
}

void generateOnce(benchmark::State& state, const Root& root) {
  TzelCustomXsdDataset g;
  g.SetXsdFile(root.file);
  for (auto _ : state) {
    g.CreateXsdDataSet(root.element);
    benchmark::DoNotOptimize(g.DsPrincipal());
  }
  state.SetLabel(root.element + " (" + std::to_string(root.fields) + " fields)");
}

// Only reading the schema set (the part of a generation that parses files).
void loadSchemas(benchmark::State& state, const Root& root) {
  for (auto _ : state) {
    TzelCustomXsdDataset g;
    g.LoadSchemaFile(root.file);
    benchmark::DoNotOptimize(g.XmlSchemas()->Count());
  }
  state.SetLabel(root.file.substr(root.file.rfind('/') + 1));
}

void generate1000(benchmark::State& state, const Root& root) {
  TzelCustomXsdDataset g;
  g.SetXsdFile(root.file);
  for (auto _ : state)
    for (int i = 0; i < 1000; ++i) {
      g.CreateXsdDataSet(root.element);
      benchmark::DoNotOptimize(g.DsPrincipal());
    }
  state.SetLabel(root.element + " x1000");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> families = {"abrasf-2.04", "abrasf-1.00",       "betha-2.02", "ginfes-v03",
                                             "sp-paulistana-v01", "webiss-1.0", "nacional-dps-1.01"};
  std::vector<Root> roots;
  for (const std::string& family : families) {
    Root root = largestRoot(family);
    if (root.fields < 0) continue;
    roots.push_back(root);
    benchmark::RegisterBenchmark(("Generate/" + family).c_str(),
                                 [root](benchmark::State& s) { generateOnce(s, root); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("LoadSchemas/" + family).c_str(),
                                 [root](benchmark::State& s) { loadSchemas(s, root); })
        ->Unit(benchmark::kMillisecond);
  }
  // The lot of the ABRASF 2.04 layout, the everyday root.
  const Root lot{"abrasf-2.04", corpusDir() + "/abrasf-2.04/nfse_v2-04.xsd", "EnviarLoteRpsEnvio",
                 countFields(corpusDir() + "/abrasf-2.04/nfse_v2-04.xsd", "EnviarLoteRpsEnvio")};
  benchmark::RegisterBenchmark("Generate/abrasf-2.04-lot", [lot](benchmark::State& s) { generateOnce(s, lot); })
      ->Unit(benchmark::kMillisecond);
  if (!roots.empty())
    benchmark::RegisterBenchmark(("Generate1000/" + roots.front().family).c_str(),
                                 [root = roots.front()](benchmark::State& s) { generate1000(s, root); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
