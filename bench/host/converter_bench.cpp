// A TX2 lot of 50, 500 and 5 000 RPS (the engine fixture's first RPS
// repeated with distinct numbers) converted to XML two ways: Execute of a
// load script that makes Datasets from the mapping and loads the TX2 plus an
// output script that returns AsXML and frees it (a dataset loaded twice holds
// both lots, so each call starts from a fresh one; run from their .bin
// images), and the C++ path of the convert command (Criar2 + LoadFromTx2Content
// + AsXML). Prints the cost per RPS of both, their ratio, the growth of the
// cost per RPS from the smallest lot to the largest, and the time to compile
// a 200-line conversion script in a converter with every plug-in. Then the
// summary table of the bundled layout's conversion (demo_table.cpp).
//
// Each lot is run once on both paths before the timing (warm caches, images
// written), then measured as the least of interleaved runs in the thread's
// processor time (the wall clock of a loaded machine also counts the time
// other processes held the core).
//
//   converter_bench [rounds [sizes...]]   (QUORVIX_SOURCE_DIR overrides the source folder)
//   converter_bench --loop RPS SECONDS [images|source [THREADS]]   only the layout's Execute, in a loop (for a
//                                                                  profiler), on one thread or on THREADS

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "bench_support.h"
#include "demo_table.h"
#include "host/zelConverter.h"
#include "xsd/zelPsXsdDataset.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvix;
using namespace quorvix::bench;

std::string replaceValue(std::string block, const std::string& name, const std::string& value) {
  const std::string key = "\r\n" + name + "=";
  const std::size_t at = block.find(key);
  if (at == std::string::npos) return block;
  const std::size_t from = at + key.size();
  return block.replace(from, block.find("\r\n", from) - from, value);
}

// The fixture's lot with n copies of its first RPS block (numbers and Ids distinct).
std::string tx2Lot(const std::string& fixture, int n) {
  const std::size_t rps = fixture.find("\r\nRPS\r\n") + 2;
  const std::size_t end = fixture.find("FIMRPS\r\n", rps) + 8;
  std::string out = replaceValue(fixture.substr(0, rps - 2), "QuantidadeRps", std::to_string(n)) + "\r\n";
  const std::string block = "\r\n" + fixture.substr(rps, end - rps);
  for (int i = 0; i < n; ++i) {
    const std::string one = replaceValue(replaceValue(block, "NumeroRps", std::to_string(1000 + i)),
                                         "IdInfDeclaracao", "D" + std::to_string(i + 1));
    out += one.substr(2);
  }
  return out + "FIMLOTE\r\n";
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A conversion script of 200 lines: routines over the tables of Datasets
// and string lists, the shape a city's load script has.
std::string conversionScript() {
  std::string s = "program Conversao;\n\nvar\n  Linhas: TStringList;\n  Total: Integer;\n\n";
  int routine = 0;
  auto lines = [&s] { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); };
  while (lines() < 165) {
    const std::string n = std::to_string(++routine);
    s += "function Conta" + n + "(const Nome: string): Integer;\nvar\n  h: TzelXsdClientDatasetHandler;\n"
         "  Texto: string;\nbegin\n  h := Datasets.DataSetByName(Nome);\n  Result := 0;\n  h.First;\n"
         "  while not h.Eof do\n  begin\n    Texto := Nome + '#' + IntToStr(Result + " + n +
         ");\n    if Pos('#', Texto) > 0 then Result := Result + Length(Copy(Texto, 1, 3));\n    h.Next;\n"
         "  end;\nend;\n\n";
  }
  std::string body = "begin\n  Linhas := TStringList.Create;\n  try\n    Total := 0;\n";
  for (int i = 1; i <= routine; ++i) body += "    Total := Total + Conta" + std::to_string(i) + "('Rps');\n";
  body += "    Linhas.Add(IntToStr(Total));\n    Output := Linhas.Text;\n  finally\n    Linhas.Free;\n  end;\nend.\n";
  const int bodyLines = static_cast<int>(std::count(body.begin(), body.end(), '\n'));
  while (lines() + bodyLines < 200) s += "{ comment line }\n";
  return s + body;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--loop") {
    const int rps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    const double seconds = argc > 3 ? std::max(0.1, std::atof(argv[3])) : 5.0;
    const int threads = argc > 5 ? std::max(1, std::atoi(argv[5])) : 1;
    return demoLoop(rps, seconds, !(argc > 4 && std::string(argv[4]) == "source"), threads);
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path src = sourceDir();
  const fs::path dir = scratchDir("quorvix-converter-bench");
  fs::remove_all(dir);
  fs::create_directories(dir / "scripts");
  const std::string mapping = (dir / "abrasf.ini").string();
  writeFile(mapping, "[Config]\nXsdFile=" + (src / "tests/corpus/abrasf-2.04/nfse_v2-04.xsd").string() +
                         "\nXSDElementName=EnviarLoteRpsEnvio\nXMLHeader=<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n" +
                         readFile(src / "tests/xsd/fixtures/engine/abrasf-lote-mapping.ini"));
  writeFile(dir / "scripts/load.txt",
            "begin\n  Datasets := TzelXSDDataset.Criar2(nil, Params.Values['Mapping'], 'Config', True);\n"
            "  Datasets.LoadFromTx2Content(Input);\nend.");
  writeFile(dir / "scripts/xml.txt", "begin\n  Output := Datasets.AsXML;\n  Datasets.Free;\nend.");
  const std::string fixture = readFile(src / "tests/xsd/fixtures/engine/abrasf-lote.tx2");
  const std::string params = "Mapping=" + mapping;

  writeFile(dir / "scripts/none.txt", "begin end.");
  TzelConverter conv;
  conv.SetPathScript((dir / "scripts").string());
  conv.SetPathXsd(dir.string());
  // The first call writes the .bin images; a source beside its image is
  // compiled again (and its image rewritten) on every call, so the sources go.
  conv.Execute("load", "xml", tx2Lot(fixture, 1), params);
  conv.Execute("none", "none", "", "");
  for (const char* name : {"load.txt", "xml.txt", "none.txt"}) fs::remove(dir / "scripts" / name);

  std::printf("%8s %14s %14s %8s\n", "RPS", "script us/RPS", "C++ us/RPS", "ratio");
  std::fflush(stdout);
  std::vector<int> sizes = {50, 500, 5000};
  if (argc > 2) {
    sizes.clear();
    for (int i = 2; i < argc; ++i) sizes.push_back(std::max(1, std::atoi(argv[i])));
  }
  std::vector<double> scriptCost, cxxCost;
  for (int n : sizes) {
    const std::string tx2 = tx2Lot(fixture, n);
    std::string viaScript, viaCxx;
    auto script = [&] { viaScript = conv.Execute("load", "xml", tx2, params); };
    auto cxx = [&] {
      std::unique_ptr<ps::TzelPsXSDDataset> ds(ps::TzelPsXSDDataset::Criar2(nullptr, mapping, "Config", true));
      ds->LoadFromTx2Content(tx2);
      viaCxx = ds->AsXML();
    };
    script();  // writes the images, warms the caches
    cxx();
    if (viaScript != viaCxx || count(viaCxx, "<IdentificacaoRps>") != static_cast<std::size_t>(n)) {
      std::fprintf(stderr, "%d RPS: the two paths differ or lost RPS (%zu in the script's XML, %zu in C++'s)\n", n,
                   count(viaScript, "<IdentificacaoRps>"), count(viaCxx, "<IdentificacaoRps>"));
      return 1;
    }
    const auto [scriptTime, cxxTime] = fastest(script, cxx, rounds);
    const double s = scriptTime / n * 1e6;
    const double c = cxxTime / n * 1e6;
    scriptCost.push_back(s);
    cxxCost.push_back(c);
    std::printf("%8d %14.2f %14.2f %7.2fx\n", n, s, c, s / c);
    std::fflush(stdout);
  }
  for (std::size_t i = 1; i < sizes.size(); ++i)
    std::printf("growth per RPS %d -> %d: script %.2fx, C++ %.2fx\n", sizes.front(), sizes[i],
                scriptCost[i] / scriptCost.front(), cxxCost[i] / cxxCost.front());

  // The fixed cost of a call: two empty scripts, no dataset, from their
  // images and from a source beside the image.
  auto none = [&] { conv.Execute("none", "none", "", ""); };
  const double fromImage = fastest(none, [] {}, rounds).first;
  writeFile(dir / "scripts/none.txt", "begin end.");
  const double fromSource = fastest(none, [] {}, rounds).first;
  std::printf("Execute of two empty scripts: %.3f ms from images, %.3f ms with the sources beside them\n",
              fromImage * 1e3, fromSource * 1e3);

  const std::string text = conversionScript();
  TzelConverter compiler;
  std::size_t imageBytes = 0;
  const double compile = fastest([&] { imageBytes = compiler.CompileScript(text).size(); }, [] {}, rounds).first;
  std::printf("compile of a %d-line script: %.3f ms (image %zu bytes)\n",
              static_cast<int>(std::count(text.begin(), text.end(), '\n')), compile * 1e3, imageBytes);
  DemoTableSetup table;
  table.rounds = rounds;
  table.cli = QUORVIX_BENCH_CLI;
  table.scriptRunner = QUORVIX_BENCH_SCRIPT_RUN;
  table.convertMapping = mapping;
  table.convertLot = [&fixture](int n) { return tx2Lot(fixture, n); };
  const int status = demoTable(table);
  fs::remove_all(dir);
  return status;
}
