// 10^5 calls each of the script utility functions scripts call in loops.
// With --write-lot=<file> it only writes the 50-RPS lot XmlSelect reads
// (for the xmllint comparison in run.sh).
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/rtl/classes/stringlist.h"
#include "script_api/zelScriptFunctions.h"

namespace {

using namespace quorvix;

// A lot of 50 RPS as the example gera_lote script writes them.
const std::string& lot() {
  // Built once, on the first call, and kept until exit, so the returned reference stays valid and
  // later calls cost no string building.
  static const std::string text = [] {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><EnviarLoteRpsEnvio xmlns=\"urn:rps\"><LoteRps Id=\"L1\">"
                    "<NumeroLote>1</NumeroLote><Cnpj>12345678000199</Cnpj><QuantidadeRps>50</QuantidadeRps><ListaRps>";
    // The values differ per RPS: number 7 gets Id R7 and the amount 700.50.
    for (int i = 1; i <= 50; ++i) {
      const std::string n = std::to_string(i);
      s += "<Rps><InfRps Id=\"R" + n + "\"><IdentificacaoRps><Numero>" + n +
           "</Numero><Serie>A</Serie><Tipo>1</Tipo></IdentificacaoRps><DataEmissao>2010-03-05T07:08:09</DataEmissao>"
           "<Servico><Valores><ValorServicos>" + n + "00.50</ValorServicos><Aliquota>0.05</Aliquota></Valores>"
           "<Discriminacao>Servico de teste numero " + n + "</Discriminacao></Servico>"
           "<Tomador><RazaoSocial>Tomador " + n + " Ltda</RazaoSocial></Tomador></InfRps></Rps>";
    }
    return s + "</ListaRps></LoteRps></EnviarLoteRpsEnvio>";
  }();
  return text;
}

// A fixed count replaces the library's own choice of iterations, so each function gets the same
// number of calls.
constexpr int kCalls = 100000;
// The document has a default namespace, so plain element names would not match; local-name()
// ignores it. The Rps elements are siblings, so [50] picks the last one, whose amount is 5000.50,
// and the search must pass all the others.
constexpr const char* kXPath = "//*[local-name()='Rps'][50]//*[local-name()='ValorServicos']";

// DoNotOptimize keeps the result in use, so the compiler cannot drop the call being timed.
void BM_XmlSelect(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(XmlSelect(lot(), kXPath));
}
BENCHMARK(BM_XmlSelect)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

void BM_PadC(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(PadC("1234", 15, '0', true));
}
BENCHMARK(BM_PadC)->Iterations(kCalls);

void BM_XsdDateTimeToDateTime(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(XsdDateTimeToDateTime("2010-03-05T07:08:09.123-03:00"));
}
BENCHMARK(BM_XsdDateTimeToDateTime)->Iterations(kCalls);

void BM_AnyCurrencyToCurrency(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(AnyCurrencyToCurrency("1234.56"));
}
BENCHMARK(BM_AnyCurrencyToCurrency)->Iterations(kCalls);

void BM_ReconhecerPadrao10(benchmark::State& st) {
  TStringList patterns;
  const char* list[] = {"^NFSE\\d+",      "^RPS;\\d{4}",     "Prefeitura de \\w+", "CNPJ:\\s*\\d{14}",
                        "\\d{2}/\\d{2}/\\d{4}", "^LOTE-[A-Z]{3}", "valor=\\d+,\\d{2}", "<Nfse>",
                        "ISS\\s+retido",  "^[0-9]{8}-[0-9]"};
  // The list is filled before the timed loop, so only the matching is measured.
  for (const char* p : list) patterns.Add(p);
  // As regular expressions, the date, valor and ISS patterns (fifth, seventh and ninth) occur in
  // this text; the four before the date do not.
  const std::string text = "Registro do lote emitido em 05/03/2010 com valor=120,50 e ISS retido";
  for (auto _ : st) benchmark::DoNotOptimize(ReconhecerPadrao(text, &patterns));
}
BENCHMARK(BM_ReconhecerPadrao10)->Iterations(kCalls);

}  // namespace

int main(int argc, char** argv) {
  // Handled before the benchmark library starts, so the option writes the lot and exits without
  // running anything. 12 is the length of "--write-lot=", and the rest of the argument is the file
  // name.
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--write-lot=", 12) == 0) {
      std::ofstream(argv[i] + 12, std::ios::binary) << lot();
      return 0;
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
