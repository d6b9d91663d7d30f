// Building, serialising and dropping a document of the size the converter
// writes for a lot of 50 RPS (about 2,000 elements with short and long text
// values and some attributes), through the node facade.
//
//   xml_build_bench [--benchmark_...]
//     BM_Build          build the tree and drop it (text nodes, attributes, freeing)
//     BM_Xml            XmlDocument::Xml of the built tree (the direct writer, ANSI)
//     BM_SavedByLibxml  the same tree through libxml2's saver (what the direct writer matches)

#include <benchmark/benchmark.h>

#include <string>

#include "xml/xml_internal.h"
#include "xml/zelXMLUtils.h"

namespace {

using namespace quorvix;

// Values of the lengths a lot holds: codes and dates fit inside a text node,
// names and descriptions do not; some need escapes or are not ASCII.
const char* const kValues[] = {"1",
                               "2",
                               "2024-01-15",
                               "12345.67",
                               "3550308",
                               "2024-01-15T10:20:30",
                               "Rua das Flores, 123 - Centro",
                               "S\xE3o Paulo",
                               "Servi\xE7os de consultoria em tecnologia da informa\xE7\xE3o",
                               "A & B <Ltda>",
                               "00.000.000/0001-00",
                               "0"};
constexpr int kRps = 50;
constexpr int kFieldsPerRps = 40;

XmlDocument buildLot() {
  XmlDocument doc;
  doc.LoadXML("<EnviarLoteRpsEnvio xmlns=\"http://www.abrasf.org.br/nfse.xsd\"/>");
  const std::string ns = "http://www.abrasf.org.br/nfse.xsd";
  XmlNode root = doc.DocumentElement();
  XmlNode lot = doc.CreateElement("LoteRps", ns);
  root.AppendChild(lot);
  lot.SetAttribute("Id", "lote1");
  for (int r = 0; r < kRps; ++r) {
    XmlNode rps = doc.CreateElement("Rps", ns);
    lot.AppendChild(rps);
    XmlNode inf = doc.CreateElement("InfDeclaracaoPrestacaoServico", ns);
    rps.AppendChild(inf);
    inf.SetAttribute("Id", "rps" + std::to_string(r));
    for (int f = 0; f < kFieldsPerRps; ++f) {
      XmlNode field = doc.CreateElement("Campo" + std::to_string(f % 8), ns);
      inf.AppendChild(field);
      field.SetTypedValue(kValues[(r + f) % (sizeof kValues / sizeof kValues[0])]);
    }
  }
  return doc;
}

void BM_Build(benchmark::State& state) {
  for (auto _ : state) {
    XmlDocument doc = buildLot();
    benchmark::DoNotOptimize(doc.RawDoc());
  }
}
BENCHMARK(BM_Build)->Unit(benchmark::kMicrosecond);

void BM_Xml(benchmark::State& state) {
  XmlDocument doc = buildLot();
  for (auto _ : state) {
    std::string text = doc.Xml();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_Xml)->Unit(benchmark::kMicrosecond);

void BM_SavedByLibxml(benchmark::State& state) {
  XmlDocument doc = buildLot();
  const auto& tree = *xmlimpl::Tree::treeOf(doc.AsNode());
  for (auto _ : state) {
    std::string text = xmlimpl::serializeTreeWithLibxml(tree);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_SavedByLibxml)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
