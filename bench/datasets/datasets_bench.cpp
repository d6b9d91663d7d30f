// Figures of the template datasets: a lot template of three parts (L the lot,
// R its RPS, S the service items of each RPS, two per RPS) filled through
// Incluir/IncluirPart/Campo with 50, 500 and 5 000 RPS, then rendered with
// ExpandTemplate part by part (the details linked to their masters). Prints
// the processor time per RPS of filling, of rendering and of both, and the growth of
// the cost per RPS from the smallest to the largest lot (target: at most
// 1.2x). Each size runs a few times, interleaved; the fastest run counts.
//
//   datasets_bench [rounds [sizes...]]   (3 rounds of 50 500 5000 by default)

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datasets/zelXMLDataSet.h"

namespace {

using namespace quorvix;

// Processor time of this thread: on a loaded machine the wall clock counts
// the other processes too.
double now() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

const char* const kModelo = R"(<lote>
  <L><campos>
    <c nome="handle" tamanho="10"/>
    <c nome="NumeroLote" tamanho="15" visible="s" tpnode="elemento" requerido="s"/>
    <c nome="Cnpj" tamanho="14" visible="s" tpnode="elemento"/>
    <c nome="QuantidadeRps" tamanho="6" visible="s" tpnode="elemento"/>
  </campos><ligacao/></L>
  <R><campos>
    <c nome="handle" tamanho="10"/>
    <c nome="handle_l" tamanho="10"/>
    <c nome="Id_rps" tamanho="20" visible="s"/>
    <c nome="Numero" tamanho="15" visible="s" tpnode="elemento" requerido="s"/>
    <c nome="Serie" tamanho="5" visible="s" tpnode="elemento"/>
    <c nome="Tipo" tamanho="1" visible="s" tpnode="elemento" enum="1,2,3"/>
    <c nome="DataEmissao" tamanho="10" visible="s" tpnode="elemento"/>
    <c nome="ValorServicos" tamanho="15" visible="s" tpnode="elemento"/>
    <c nome="Discriminacao" tamanho="200" visible="s" tpnode="elemento"/>
  </campos><ligacao mastersource="L" masterfield="handle" keyfield="handle_l"/></R>
  <S><campos>
    <c nome="handle" tamanho="10"/>
    <c nome="handle_r" tamanho="10"/>
    <c nome="Codigo" tamanho="10" visible="s" tpnode="elemento"/>
    <c nome="Descricao" tamanho="100" visible="s" tpnode="elemento"/>
    <c nome="Quantidade" tamanho="10" visible="s" tpnode="elemento"/>
    <c nome="Valor_item" tamanho="15" visible="s" tpnode="elemento"/>
  </campos><ligacao mastersource="R" masterfield="handle" keyfield="handle_r"/></S>
</lote>
)";

const char* const kHead = "<Lote>@L(NumeroLote)@L(Cnpj)@L(QuantidadeRps)<ListaRps>";
const char* const kRps =
    "<Rps @R(Id_rps)><Identificacao>@R(Numero)@R(Serie)@R(Tipo)</Identificacao>@R(DataEmissao)"
    "<Valores>@R(ValorServicos)</Valores>@R(Discriminacao)<Itens>";
const char* const kItem = "<Item>@S(*)</Item>";
const char* const kRpsEnd = "</Itens></Rps>";
const char* const kTail = "</ListaRps></Lote>";

struct Run {
  double fill = 0, render = 0;
  double link = 0;  // linking the details to their masters (part of render)
  std::size_t bytes = 0;
};

Run runOnce(const std::string& modelo, int rps) {
  Run out;
  TzelXMLDataSet ds;
  ds.SetXMLDicionario(modelo);
  double t0 = now();
  ds.Incluir();
  ds.Campo("NumeroLote")->SetAsString("101");
  ds.Campo("Cnpj")->SetAsString("10836254000106");
  ds.Campo("QuantidadeRps")->SetAsString(std::to_string(rps));
  for (int i = 1; i <= rps; ++i) {
    ds.IncluirPart("R");
    ds.Campo("Id_rps")->SetAsString("rps" + std::to_string(i));
    ds.Campo("Numero")->SetAsString(std::to_string(i));
    ds.Campo("Serie")->SetAsString("A");
    ds.Campo("Tipo")->SetAsString("1");
    ds.Campo("DataEmissao")->SetAsString("2024-03-01");
    ds.Campo("ValorServicos")->SetAsString("150.00");
    ds.Campo("Discriminacao")->SetAsString("Servi\xE7os prestados conforme contrato");
    ds.SalvarPart("R");
    for (int k = 1; k <= 2; ++k) {
      ds.IncluirPart("S");
      ds.Campo("Codigo")->SetAsString(std::to_string(k));
      ds.Campo("Descricao")->SetAsString("Manuten\xE7\xE3o & suporte");
      ds.Campo("Quantidade")->SetAsString("1");
      ds.Campo("Valor_item")->SetAsString("75.00");
    }
    ds.SalvarPart("S");
  }
  ds.SalvarPart("L");
  double t1 = now();
  ds.SetMasterDetailLinks(true);
  const double tLinked = now();
  TXmlDataSet* l = ds.FindDataSet("L");
  TXmlDataSet* r = ds.FindDataSet("R");
  TXmlDataSet* s = ds.FindDataSet("S");
  l->First();
  std::string xml = ds.ExpandTemplate(kHead);
  for (r->First(); !r->Eof(); r->Next()) {
    xml += ds.ExpandTemplate(kRps);
    for (s->First(); !s->Eof(); s->Next()) xml += ds.ExpandTemplate(kItem);
    xml += kRpsEnd;
  }
  xml += ds.ExpandTemplate(kTail);
  double t2 = now();
  if (r->RecordCount() != rps) std::fprintf(stderr, "unexpected RPS count %d\n", r->RecordCount());
  out.fill = t1 - t0;
  out.render = t2 - t1;
  out.link = tLinked - t1;
  out.bytes = xml.size();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::filesystem::path modelo =
      std::filesystem::temp_directory_path() / ("datasets_bench_" + std::to_string(::getpid()) + ".xml");
  std::ofstream(modelo, std::ios::binary) << kModelo;

  std::vector<int> sizes = {50, 500, 5000};
  if (argc > 2) {
    sizes.clear();
    for (int i = 2; i < argc; ++i) sizes.push_back(std::max(1, std::atoi(argv[i])));
  }
  std::vector<double> perRps(sizes.size());
  // Rounds interleave the sizes, so that a busy moment of the machine falls
  // on every size alike; the fastest run of each size counts.
  std::vector<Run> best(sizes.size());
  std::vector<double> bestTotal(sizes.size(), 1e30);
  for (int k = 0; k < rounds; ++k)
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      // Small lots run more often per round, so each size gets about as many chances.
      const int reps = std::max(1, sizes.back() / sizes[i] / 4);
      for (int j = 0; j < reps; ++j) {
        Run r = runOnce(modelo.string(), sizes[i]);
        if (r.fill + r.render < bestTotal[i]) {
          bestTotal[i] = r.fill + r.render;
          best[i] = r;
        }
      }
    }
  std::printf("%8s %14s %14s %12s %14s %12s\n", "RPS", "fill us/RPS", "render us/RPS", "(linking)", "total us/RPS",
              "bytes");
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    perRps[i] = bestTotal[i] / sizes[i];
    std::printf("%8d %14.2f %14.2f %12.2f %14.2f %12zu\n", sizes[i], 1e6 * best[i].fill / sizes[i],
                1e6 * best[i].render / sizes[i], 1e6 * best[i].link / sizes[i], 1e6 * perRps[i], best[i].bytes);
  }
  std::printf("growth of the cost per RPS, %d -> %d: %.2fx (target <= 1.20x)\n", sizes.front(), sizes.back(),
              perRps.back() / perRps.front());
  std::filesystem::remove(modelo);
  return 0;
}
