// Validation of the corpus samples through ValidarEsquemaXML, grouped by the
// schema each sample is checked against (run.sh compares the same groups
// with xmllint --schema).
//
//   xml_validate_bench plan [--corpus DIR]
//       one line per group: family, schema file, namespace, then the samples
//       (tab-separated, absolute paths)
//   xml_validate_bench time [--corpus DIR] [--count N]
//       N passes over each group's samples in a fresh process (the first call
//       of a group compiles its schema, as xmllint parses it once); one line
//       per group: family, schema, validations, invalid samples, milliseconds
//   xml_validate_bench [--corpus DIR] [--benchmark_...]
//       Google Benchmark: one pass over a group per iteration, schemas warm
//
// The corpus folder comes from --corpus, else $QUORVIX_CORPUS_DIR, else the
// folder configured at build time (../shared/corpus from the repository).
// The samples are read and decoded to ANSI once, before anything is timed:
// the system hands ValidarEsquemaXML text that it already holds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl/sysutils/codepage.h"
#include "xml/zelXMLUtils.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvix;

// How a family's samples find their schema.
enum class SchemaBy {
  Fixed,              // one main schema for every sample
  RootNamespaceFile,  // the file name that ends the root's namespace URI
  RootName,           // <root local name>_v01.xsd, in the root's namespace
};

struct FamilyRule {
  const char* family;
  SchemaBy by;
  const char* xsd;  // Fixed only
  const char* ns;   // Fixed only
};

// The families whose schemas libxml2 compiles.
constexpr FamilyRule kFamilies[] = {
    {"abrasf-2.04", SchemaBy::Fixed, "nfse_v2-04.xsd", "http://www.abrasf.org.br/nfse.xsd"},
    {"abrasf-1.00", SchemaBy::Fixed, "nfse.xsd", "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd"},
    {"betha-2.02", SchemaBy::Fixed, "nfse_v202.xsd", "http://www.betha.com.br/e-nota-contribuinte-ws"},
    {"ginfes-v03", SchemaBy::RootNamespaceFile, "", ""},
    {"sp-paulistana-v01", SchemaBy::RootName, "", ""},
};

struct Group {
  std::string family;
  std::string xsd;  // absolute
  std::string ns;   // ANSI, as ValidarEsquemaXML takes it
  std::vector<std::string> files;
  std::vector<std::string> texts;  // ANSI, same order as files
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string defaultCorpus() {
  if (const char* dir = std::getenv("QUORVIX_CORPUS_DIR"); dir && *dir) return dir;
  return QUORVIX_BENCH_CORPUS_DIR;
}

// Where the sample's schema is, and its namespace, by the family's rule.
std::pair<std::string, std::string> schemaOf(const FamilyRule& rule, const fs::path& familyDir,
                                             const std::string& text, const fs::path& sample) {
  if (rule.by == SchemaBy::Fixed) return {(familyDir / rule.xsd).string(), rule.ns};
  XmlDocument doc;
  if (!doc.LoadXML(text)) throw std::runtime_error(sample.string() + " does not parse: " + doc.ParseError().reason);
  const XmlNode root = doc.DocumentElement();
  const std::string ns = root.NamespaceURI();
  std::string file;
  if (rule.by == SchemaBy::RootNamespaceFile)
    file = ns.substr(ns.rfind('/') + 1);
  else
    file = root.LocalName() + "_v01.xsd";
  const fs::path xsd = familyDir / file;
  if (file.empty() || !fs::is_regular_file(xsd))
    throw std::runtime_error(sample.string() + ": no schema " + xsd.string() + " for its root element");
  return {xsd.string(), ns};
}

std::vector<Group> loadGroups(const std::string& corpus) {
  if (!fs::is_directory(corpus)) throw std::runtime_error("corpus folder not found: " + corpus);
  std::vector<Group> groups;
  for (const FamilyRule& rule : kFamilies) {
    const fs::path familyDir = fs::absolute(fs::path(corpus) / rule.family).lexically_normal();
    std::vector<fs::path> samples;
    for (const auto& entry : fs::directory_iterator(familyDir / "samples"))
      if (entry.path().extension() == ".xml") samples.push_back(entry.path());
    std::sort(samples.begin(), samples.end());
    std::map<std::string, Group> byXsd;  // ordered by schema file name
    for (const fs::path& sample : samples) {
      std::string text = Utf8ToAnsi(StripUtf8Bom(readFile(sample)));
      auto [xsd, ns] = schemaOf(rule, familyDir, text, sample);
      Group& g = byXsd[xsd];
      g.family = rule.family;
      g.xsd = xsd;
      g.ns = ns;
      g.files.push_back(sample.string());
      g.texts.push_back(std::move(text));
    }
    for (auto& [xsd, g] : byXsd) groups.push_back(std::move(g));
  }
  return groups;
}

// One pass over the group; the number of samples reported invalid.
int validatePass(const Group& g) {
  int invalid = 0;
  for (const std::string& text : g.texts) {
    const std::string errors = ValidarEsquemaXML(text, g.ns, g.xsd);
    benchmark::DoNotOptimize(errors.data());
    if (!errors.empty()) ++invalid;
  }
  return invalid;
}

void printPlan(const std::vector<Group>& groups) {
  for (const Group& g : groups) {
    std::printf("%s\t%s\t%s", g.family.c_str(), g.xsd.c_str(), g.ns.c_str());
    for (const std::string& f : g.files) std::printf("\t%s", f.c_str());
    std::printf("\n");
  }
}

void printTimes(const std::vector<Group>& groups, int count) {
  for (const Group& g : groups) {
    const auto t0 = std::chrono::steady_clock::now();
    const int invalid = validatePass(g);
    for (int i = 1; i < count; ++i)
      if (validatePass(g) != invalid) throw std::runtime_error("verdicts changed between passes over " + g.xsd);
    const auto t1 = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    std::printf("%s\t%s\t%zu\t%d\t%.1f\n", g.family.c_str(), g.xsd.c_str(), g.files.size() * count, invalid, ms);
    std::fflush(stdout);
  }
}

int usage() {
  std::fprintf(stderr,
               "usage: xml_validate_bench plan [--corpus DIR]\n"
               "       xml_validate_bench time [--corpus DIR] [--count N]\n"
               "       xml_validate_bench [--corpus DIR] [--benchmark_...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string mode;
    if (argc > 1 && (std::strcmp(argv[1], "plan") == 0 || std::strcmp(argv[1], "time") == 0)) {
      mode = argv[1];
    } else {
      benchmark::Initialize(&argc, argv);  // takes its own flags out of argv
    }
    std::string corpus = defaultCorpus();
    int count = 1000;
    for (int i = mode.empty() ? 1 : 2; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--corpus" && i + 1 < argc) {
        corpus = argv[++i];
      } else if (arg == "--count" && i + 1 < argc && mode == "time") {
        count = std::atoi(argv[++i]);
        if (count < 1) return usage();
      } else {
        return usage();
      }
    }
    const std::vector<Group> groups = loadGroups(corpus);
    if (mode == "plan") {
      printPlan(groups);
      return 0;
    }
    if (mode == "time") {
      printTimes(groups, count);
      return 0;
    }
    for (const Group& g : groups) {
      const std::string name = "ValidarEsquemaXML/" + g.family + "/" + fs::path(g.xsd).filename().string();
      benchmark::RegisterBenchmark(name.c_str(),
                                   [&g](benchmark::State& state) {
                                     validatePass(g);  // compiles the schema outside the timing
                                     for (auto _ : state) benchmark::DoNotOptimize(validatePass(g));
                                     state.SetItemsProcessed(state.iterations() *
                                                             static_cast<int64_t>(g.texts.size()));
                                   })
          ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xml_validate_bench: %s\n", e.what());
    return 1;
  }
}
