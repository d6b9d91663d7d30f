// The readers and the writer over a lot of many RPS of the ABRASF 2.04
// layout (the sample lot's RPS repeated): XML -> tables, tables -> XML, and
// TX2 -> tables -> XML for 1, 50, 500 and 5 000 RPS. Reported per RPS
// (items_per_second is RPS per second).
//
//   convert_bench [--benchmark_filter=...]   (QUORVIX_CORPUS_DIR overrides the corpus folder)

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/rtl/sysutils/codepage.h"
#include "xsd/zelPsXsdDataset.h"
#include "xsd/zelXmlSchema.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvix;

std::string corpusDir() {
  const char* dir = std::getenv("QUORVIX_CORPUS_DIR");
  return dir ? dir : QUORVIX_BENCH_CORPUS_DIR;
}

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::string_view body = StripUtf8Bom(bytes);
  return xsddom::IsUtf8(body) ? Utf8ToAnsi(body) : std::string(body);
}

struct Fixture {
  std::string mapping;  // mapping file with field names and TX2 commands
  std::string lotHead, rps, lotTail;

  // The lot with n copies of its RPS (Ids kept distinct).
  std::string lot(int n) const {
    std::string out = lotHead;
    for (int i = 0; i < n; ++i) {
      std::string one = rps;
      for (std::size_t at = one.find("Id=\""); at != std::string::npos; at = one.find("Id=\"", at + 4))
        one.insert(at + 4, "n" + std::to_string(i) + "_");
      out += one;
    }
    return out + lotTail;
  }
};

// Writes a mapping naming every field of the lot's tables and giving each
// table an insert, a post and a command that only makes it current.
Fixture makeFixture() {
  Fixture f;
  const fs::path xsd = fs::path(corpusDir()) / "abrasf-2.04/nfse_v2-04.xsd";
  const std::string sample = readText(fs::path(corpusDir()) / "abrasf-2.04/samples/DSF-EnviarLoteRpsEnvio-env-loterps.xml");
  const std::size_t open = sample.find("<Rps>");
  const std::size_t close = sample.find("</ListaRps>");
  f.lotHead = sample.substr(0, open);
  f.rps = sample.substr(open, sample.rfind("</Rps>", close) + 6 - open);
  f.lotTail = sample.substr(sample.rfind("</Rps>", close) + 6);

  TzelCustomXsdDataset probe;
  probe.SetXsdFile(xsd.string());
  probe.CreateXsdDataSet("EnviarLoteRpsEnvio");
  const fs::path dir = fs::temp_directory_path() / "quorvix-convert-bench";
  fs::create_directories(dir);
  f.mapping = (dir / "lote.ini").string();
  std::ofstream out(f.mapping);
  out << "[Config]\nXsdFile=" << fs::relative(xsd, dir).string() << "\nXSDElementName=EnviarLoteRpsEnvio\n";
  out << "[EnviarLoteRpsEnvio]\n";
  for (int t = 0; t < probe.DataSetList().Count(); ++t) {
    TZelXSDClientDataSet* table = probe.DataSetList().Items(t);
    int n = 0;
    for (TField* field : table->Fields()) {
      if (dynamic_cast<TZelHandleField*>(field) || dynamic_cast<TZelFieldLink*>(field)) continue;
      const TStringList& paths = XsdFieldOf(field)->GetXPath();
      if (paths.Count() == 1) out << "T" << t << "F" << ++n << "=" << paths[0] << "\n";
    }
  }
  out << "[comandos]\n";
  for (int t = 0; t < probe.DataSetList().Count(); ++t) {
    const std::string name = probe.DataSetList().Items(t)->Name();
    out << name << ".insert=INCLUIR" << name << "\n" << name << ".post=SALVAR" << name << "\n"
        << name << ".select=VOLTAR" << name << "\n";
  }
  return f;
}

const Fixture& fixture() {
  static const Fixture f = makeFixture();
  return f;
}

std::unique_ptr<ps::TzelPsXSDDataset> dataset() {
  return std::unique_ptr<ps::TzelPsXSDDataset>(ps::TzelPsXSDDataset::Criar2(nullptr, fixture().mapping, "Config", true));
}

// The TX2 text of a table's visible rows and, recursively, their child rows.
void tx2Rows(TzelXSDDataset& ds, TZelXSDClientDataSet* table, std::string& out) {
  for (table->First(); !table->Eof(); table->Next()) {
    out += "INCLUIR" + table->Name() + "\r\n";
    for (TField* field : table->Fields()) {
      if (dynamic_cast<TZelHandleField*>(field)) continue;
      if (dynamic_cast<TZelFieldLink*>(field)) {
        tx2Rows(ds, ds.GetDataSetByName(field->FieldName()), out);
        // Back to this table for the fields after the child rows.
        out += "VOLTAR" + table->Name() + "\r\n";
      } else if (!field->AsString().empty()) {
        out += field->FieldName() + "=" + field->AsString() + "\r\n";
      }
    }
    out += "SALVAR" + table->Name() + "\r\n";
  }
}

std::string tx2Lot(int n) {
  auto ds = dataset();
  ds->LoadFromXMLContent(fixture().lot(n));
  std::string out = "Lote de RPS\r\n";
  tx2Rows(*ds, ds->DsPrincipal(), out);
  return out;
}

void xmlLoad(benchmark::State& state) {
  const std::string lot = fixture().lot(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto ds = dataset();
    state.ResumeTiming();
    ds->LoadFromXMLContent(lot);
    benchmark::DoNotOptimize(ds->DsPrincipal());
    state.PauseTiming();
    ds.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void asXml(benchmark::State& state) {
  auto ds = dataset();
  ds->LoadFromXMLContent(fixture().lot(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(ds->AsXML());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void tx2ToXml(benchmark::State& state) {
  const std::string tx2 = tx2Lot(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto ds = dataset();
    state.ResumeTiming();
    ds->LoadFromTx2Content(tx2);
    benchmark::DoNotOptimize(ds->AsXML());
    state.PauseTiming();
    ds.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(xmlLoad)->Arg(1)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(asXml)->Arg(1)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(tx2ToXml)->Arg(1)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
