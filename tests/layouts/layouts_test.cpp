// Each shipped layout end to end through Execute: its sample TX2 messages
// convert into documents the family's real schema accepts, the documents read
// back into the same values, and the provider's answer becomes TX2-style text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/zelConverter.h"
#include "layout_support.h"
#include "platform/rtl/classes/regex.h"
#include "platform/rtl/sysutils/codepage.h"
#include "xml/zelXMLUtils.h"

namespace quorvix {
namespace {

using namespace layouttest;
using testsupport::readFile;
using testsupport::writeFile;

struct Message {
  const char* metodo;  // the mapping's section
  const char* tx2;     // sample of the layout
  const char* xsd;     // schema that validates it (in the family's folder)
  const char* ns;
  int documents = 0;   // converted one a call (Params Documento), or 0: the whole text at once
  std::vector<const char*> composed = {};  // lines the load script composes, as read back
};

struct Answer {
  const char* file;  // relative to the source tree
  std::vector<const char*> lines;
};

struct Layout {
  const char* family;
  std::vector<Message> messages;
  const char* answerMetodo;
  std::vector<Answer> answers;
  // What the TX2 time of day becomes after the seconds.
  const char* timeSuffix = ".000";
  // Fields the load script composes (not in the TX2).
  std::vector<const char*> computed = {};
  // The published national schema has a pattern libxml2 cannot compile.
  bool fixSeriePattern = false;
  // TX2 lines the load script writes otherwise (padding), and what they become.
  std::vector<std::pair<const char*, const char*>> rewritten = {};
};

const char* const kAbrasf204 = "http://www.abrasf.org.br/nfse.xsd";
const char* const kAbrasf100 = "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd";
const char* const kBetha = "http://www.betha.com.br/e-nota-contribuinte-ws";
const char* const kNacional = "http://www.sped.fazenda.gov.br/nfse";
const char* const kSaoPaulo = "http://www.prefeitura.sp.gov.br/nfe";

// A lot query's answer of the ABRASF shape: two NFS-e, their RPS.
const std::vector<const char*> kTwoNfse = {"NumeroNfse=2026000015\r\nCodigoVerificacao=K7Q2M9X4A",
                                           "NumeroNfse=2026000016\r\nCodigoVerificacao=B3N8T1Z6C", "NumeroRps=1002"};

const std::vector<Layout>& layouts() {
  static const std::vector<Layout> all = {
      {"abrasf-2.04",
       {{"EnviarLoteRps", "lote.tx2", "nfse_v2-04.xsd", kAbrasf204},
        {"CancelarNfse", "cancelamento.tx2", "nfse_v2-04.xsd", kAbrasf204},
        {"ConsultarLoteRps", "consulta.tx2", "nfse_v2-04.xsd", kAbrasf204}},
       "RetornoConsultarLoteRps",
       {{"layouts/abrasf-2.04/retorno.xml",
         {kTwoNfse[0], kTwoNfse[1], kTwoNfse[2],
          "CodigoAlerta=A012\r\nMensagemAlerta=RPS 1003 aguardando an\xE1lise da fiscaliza\xE7\xE3o"}}}},
      {"betha-2.02",
       {{"EnviarLoteRps", "lote.tx2", "nfse_v202.xsd", kBetha},
        {"CancelarNfse", "cancelamento.tx2", "nfse_v202.xsd", kBetha},
        {"ConsultarLoteRps", "consulta.tx2", "nfse_v202.xsd", kBetha}},
       "RetornoConsultarLoteRps",
       {{"layouts/betha-2.02/retorno.xml", {kTwoNfse[0], kTwoNfse[1], kTwoNfse[2], "CodigoAlerta=A012"}}}},
      {"abrasf-1.00",
       {{"EnviarLoteRps", "lote.tx2", "nfse.xsd", kAbrasf100},
        {"CancelarNfse", "cancelamento.tx2", "nfse.xsd", kAbrasf100},
        {"ConsultarLoteRps", "consulta.tx2", "nfse.xsd", kAbrasf100}},
       "RetornoConsultarLoteRps",
       {{"layouts/abrasf-1.00/retorno.xml", kTwoNfse},
        {"layouts/abrasf-1.00/retorno_erro.xml",
         {"CodigoErro=E10\r\nMensagemErro=RPS j\xE1 informado\r\nCorrecaoErro=Informe um RPS com outro n\xFAmero"}}}},
      {"ginfes-v03",
       {{"EnviarLoteRps", "lote.tx2", "servico_enviar_lote_rps_envio_v03.xsd",
         "http://www.ginfes.com.br/servico_enviar_lote_rps_envio_v03.xsd"},
        {"CancelarNfse", "cancelamento.tx2", "servico_cancelar_nfse_envio_v03.xsd",
         "http://www.ginfes.com.br/servico_cancelar_nfse_envio_v03.xsd"},
        {"ConsultarLoteRps", "consulta.tx2", "servico_consultar_lote_rps_envio_v03.xsd",
         "http://www.ginfes.com.br/servico_consultar_lote_rps_envio_v03.xsd"}},
       "RetornoConsultarLoteRps",
       {{"layouts/ginfes-v03/retorno.xml", kTwoNfse},
        {"layouts/ginfes-v03/retorno_erro.xml", {"CodigoErro=E10\r\nMensagemErro=RPS j\xE1 informado"}}}},
      {"nacional-dps-1.01",
       {{"GerarNfse", "lote.tx2", "DPS_v1.01.xsd", kNacional, 3,
         {"IdDps=DPS355030821122233300018100001000000000001001", "IdDps=DPS355030821122233300018100001000000000001003"}},
        {"CancelarNfse", "cancelamento.tx2", "pedRegEvento_v1.01.xsd", kNacional, 1,
         {"IdPedido=PRE35503082211222333000181000000000100126030000000015101101001"}}},
       "RetornoGerarNfse",
       {{"tests/corpus/nacional-dps-1.01/samples/nfse-signed.xml",
         {"ChaveAcesso=NFS15054862231305199000190000000000000225121645026250\r\nnNFSe=2\r\ncStat=100",
          "nDPSOrigem=3"}}},
       "-03:00",
       {"IdDps", "IdPedido"},
       true},
      {"sp-paulistana-v01",
       {{"EnviarLoteRps", "lote.tx2", "PedidoEnvioLoteRPS_v01.xsd", kSaoPaulo},
        {"CancelarNfse", "cancelamento.tx2", "PedidoCancelamentoNFe_v01.xsd", kSaoPaulo},
        {"ConsultarLote", "consulta.tx2", "PedidoConsultaLote_v01.xsd", kSaoPaulo}},
       "RetornoLote",
       {{"layouts/sp-paulistana-v01/retorno.xml",
         {"NumeroNfe=15\r\nCodigoVerificacao=K7Q2M9X4\r\nNumeroRps=1001", "NumeroNfe=16",
          "CodigoAlerta=203\r\nDescricaoAlerta=RPS 1003 com data de emiss\xE3o fora do per\xEDodo do lote."}}},
       ".000",
       {},
       false,
       // The lot's own padding: the municipal registration in eight digits.
       {{"InscricaoPrestador=1234567", "InscricaoPrestador=01234567"},
        {"InscricaoPrestadorNfe=1234567", "InscricaoPrestadorNfe=01234567"}}},
  };
  return all;
}

// The values the load script gives the schema: dd/mm/yyyy dates become
// yyyy-mm-dd (with a time, the XSD date-time with milliseconds), amounts
// written with a decimal comma get a point and two decimals.
std::string schemaValue(const std::string& line, const std::string& timeSuffix) {
  // Whole-line patterns: anchored at the start, \z at the end.
  const TRegexOptions whole{.anchored = true};
  static const TRegularExpression date(R"((.*=)(\d{2})/(\d{2})/(\d{4})\z)", whole);
  static const TRegularExpression dateTime(R"((.*=)(\d{2})/(\d{2})/(\d{4}) (\d{2}:\d{2}:\d{2})\z)", whole);
  static const TRegularExpression money(R"((.*=)(-?\d+),(\d{1,2})\z)", whole);
  TRegexMatch m;
  if (dateTime.Match(line, m))
    return m.Text(1) + m.Text(4) + "-" + m.Text(3) + "-" + m.Text(2) + "T" + m.Text(5) + timeSuffix;
  if (date.Match(line, m)) return m.Text(1) + m.Text(4) + "-" + m.Text(3) + "-" + m.Text(2);
  if (money.Match(line, m)) return m.Text(1) + m.Text(2) + "." + (m.Text(3) + "00").substr(0, 2);
  return line;
}

std::vector<std::vector<std::string>> expectedBlocks(const std::string& tx2, const std::string& timeSuffix) {
  std::string text;
  std::size_t pos = 0;
  while (pos < tx2.size()) {
    std::size_t end = tx2.find('\n', pos);
    if (end == std::string::npos) end = tx2.size();
    std::string line = tx2.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += schemaValue(line, timeSuffix) + "\n";
    pos = end + 1;
  }
  return blocks(text);
}

class Layouts : public ::testing::TestWithParam<Layout> {
protected:
  void SetUp() override {
    dir = testsupport::scratchDir();
    const Layout& l = GetParam();
    copyTree(layoutDir(l.family) / "scripts", dir + "scripts");
    conv.SetPathScript(dir + "scripts");
    conv.SetPathXsd(schemaFolder());
    conv.SetMappingXsdFileName((layoutDir(l.family) / "mapping.ini").string());
  }
  // The family's schemas, or for the national one a scratch copy with the
  // series pattern written without the look-ahead libxml2 cannot compile.
  std::string schemaFolder() {
    if (!GetParam().fixSeriePattern) return corpusDir(GetParam().family).string();
    const std::string copy = dir + "schemas";
    if (!fs::exists(copy)) {
      copyTree(corpusDir(GetParam().family), copy);
      fs::remove_all(copy + "/samples");
      const std::string simple = copy + "/tiposSimples_v1.01.xsd";
      std::string text = readFile(simple);
      const std::string published = "^(?!0{1,5}$)\\d{1,5}$";
      const auto at = text.find(published);
      EXPECT_NE(at, std::string::npos);
      if (at != std::string::npos) text.replace(at, published.size(), "[0-9]{1,5}");
      writeFile(simple, text);
    }
    return copy;
  }
  std::string dir;
  TzelConverter conv;
};

TEST_P(Layouts, EachSampleMessageConvertsIntoAValidDocumentThatReadsBackAsItsValues) {
  const Layout& l = GetParam();
  for (const Message& m : l.messages) {
    SCOPED_TRACE(m.metodo);
    const std::string tx2 = Utf8ToAnsi(readFile((layoutDir(l.family) / m.tx2).string()));
    // The documents into a fresh converter's tables, written as TX2-style text.
    TzelConverter back;
    back.SetPathScript(dir + "scripts");
    back.SetPathXsd(schemaFolder());
    back.SetMappingXsdFileName((layoutDir(l.family) / "mapping.ini").string());
    std::string text;
    for (int d = 1; d <= std::max(m.documents, 1); ++d) {
      std::string params = std::string("Metodo=") + m.metodo;
      if (m.documents > 0) params += "\r\nDocumento=" + std::to_string(d);
      const std::string xml = conv.Execute("carrega", "gera", tx2, params);
      EXPECT_EQ(ValidarEsquemaXML(xml, m.ns, schemaFolder() + "/" + m.xsd), "") << xml;
      text += back.Execute("carrega_retorno", "gera_retorno", xml, params);
    }
    for (const char* line : m.composed)
      EXPECT_NE(text.find(std::string(line) + "\r\n"), std::string::npos) << line << "\n" << text;
    std::string given;
    for (const std::string& line : lines(text)) {
      bool isComputed = false;
      for (const char* c : l.computed) isComputed = isComputed || line.rfind(std::string(c) + "=", 0) == 0;
      if (!isComputed) given += line + "\n";
    }
    std::string expected = tx2;
    for (const auto& [from, to] : l.rewritten)
      for (std::size_t at = expected.find(std::string(from) + "\n"); at != std::string::npos;
           at = expected.find(std::string(from) + "\n", at + 1))
        expected.replace(at, std::strlen(from), to);
    EXPECT_EQ(blocks(given), expectedBlocks(expected, l.timeSuffix)) << text;
  }
}

TEST_P(Layouts, TheProvidersAnswerBecomesTx2Text) {
  const Layout& l = GetParam();
  for (const Answer& a : l.answers) {
    SCOPED_TRACE(a.file);
    const std::string answer = Utf8ToAnsi(readFile((sourceDir() / a.file).string()));
    const std::string text =
        conv.Execute("carrega_retorno", "gera_retorno", answer, std::string("Metodo=") + l.answerMetodo);
    for (const char* line : a.lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

TEST_P(Layouts, AMessageTheMappingLacksIsNamedInTheError) {
  try {
    conv.Execute("carrega", "gera", "X", "Metodo=NaoExiste");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("Mensagem NaoExiste n\xE3o existe no mapeamento"), std::string::npos) << e.Message();
  }
}

INSTANTIATE_TEST_SUITE_P(Family, Layouts, ::testing::ValuesIn(layouts()), [](const auto& info) {
  std::string name = info.param.family;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

}  // namespace
}  // namespace quorvix
