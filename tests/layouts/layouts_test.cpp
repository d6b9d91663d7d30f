// Each shipped layout end to end through Execute: its sample TX2 messages
// convert into documents the family's real schema accepts, the documents read
// back into the same values, and the provider's answer becomes TX2-style text.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "host/zelConverter.h"
#include "layout_support.h"
#include "platform/rtl/sysutils/codepage.h"
#include "xml/zelXMLUtils.h"

namespace quorvix {
namespace {

using namespace layouttest;
using hosttest::readFile;
using hosttest::writeFile;

struct Message {
  const char* metodo;  // the mapping's section
  const char* tx2;     // sample of the layout
  const char* xsd;     // schema that validates it (in the family's folder)
  const char* ns;
};

struct Answer {
  const char* file;  // in the layout's folder
  std::vector<const char*> lines;
};

struct Layout {
  const char* family;
  std::vector<Message> messages;
  const char* answerMetodo;
  std::vector<Answer> answers;
};

const char* const kAbrasf204 = "http://www.abrasf.org.br/nfse.xsd";
const char* const kAbrasf100 = "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd";
const char* const kBetha = "http://www.betha.com.br/e-nota-contribuinte-ws";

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
       {{"retorno.xml",
         {kTwoNfse[0], kTwoNfse[1], kTwoNfse[2],
          "CodigoAlerta=A012\r\nMensagemAlerta=RPS 1003 aguardando an\xE1lise da fiscaliza\xE7\xE3o"}}}},
      {"betha-2.02",
       {{"EnviarLoteRps", "lote.tx2", "nfse_v202.xsd", kBetha},
        {"CancelarNfse", "cancelamento.tx2", "nfse_v202.xsd", kBetha},
        {"ConsultarLoteRps", "consulta.tx2", "nfse_v202.xsd", kBetha}},
       "RetornoConsultarLoteRps",
       {{"retorno.xml", {kTwoNfse[0], kTwoNfse[1], kTwoNfse[2], "CodigoAlerta=A012"}}}},
      {"abrasf-1.00",
       {{"EnviarLoteRps", "lote.tx2", "nfse.xsd", kAbrasf100},
        {"CancelarNfse", "cancelamento.tx2", "nfse.xsd", kAbrasf100},
        {"ConsultarLoteRps", "consulta.tx2", "nfse.xsd", kAbrasf100}},
       "RetornoConsultarLoteRps",
       {{"retorno.xml", kTwoNfse},
        {"retorno_erro.xml",
         {"CodigoErro=E10\r\nMensagemErro=RPS j\xE1 informado\r\nCorrecaoErro=Informe um RPS com outro n\xFAmero"}}}},
  };
  return all;
}

// The values the load script gives the schema: dd/mm/yyyy dates become
// yyyy-mm-dd (with a time, the XSD date-time with milliseconds), amounts
// written with a decimal comma get a point and two decimals.
std::string schemaValue(const std::string& line) {
  static const std::regex date(R"((.*=)(\d{2})/(\d{2})/(\d{4}))");
  static const std::regex dateTime(R"((.*=)(\d{2})/(\d{2})/(\d{4}) (\d{2}:\d{2}:\d{2}))");
  static const std::regex money(R"((.*=)(-?\d+),(\d{1,2}))");
  std::smatch m;
  if (std::regex_match(line, m, dateTime))
    return m[1].str() + m[4].str() + "-" + m[3].str() + "-" + m[2].str() + "T" + m[5].str() + ".000";
  if (std::regex_match(line, m, date)) return m[1].str() + m[4].str() + "-" + m[3].str() + "-" + m[2].str();
  if (std::regex_match(line, m, money)) return m[1].str() + m[2].str() + "." + (m[3].str() + "00").substr(0, 2);
  return line;
}

std::vector<std::vector<std::string>> expectedBlocks(const std::string& tx2) {
  std::string text;
  std::size_t pos = 0;
  while (pos < tx2.size()) {
    std::size_t end = tx2.find('\n', pos);
    if (end == std::string::npos) end = tx2.size();
    std::string line = tx2.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += schemaValue(line) + "\n";
    pos = end + 1;
  }
  return blocks(text);
}

class Layouts : public ::testing::TestWithParam<Layout> {
protected:
  void SetUp() override {
    dir = hosttest::scratchDir();
    const Layout& l = GetParam();
    copyTree(layoutDir(l.family) / "scripts", dir + "scripts");
    conv.SetPathScript(dir + "scripts");
    conv.SetPathXsd(schemaFolder());
    conv.SetMappingXsdFileName((layoutDir(l.family) / "mapping.ini").string());
  }
  virtual std::string schemaFolder() { return corpusDir(GetParam().family).string(); }
  std::string dir;
  TzelConverter conv;
};

TEST_P(Layouts, EachSampleMessageConvertsIntoAValidDocumentThatReadsBackAsItsValues) {
  const Layout& l = GetParam();
  for (const Message& m : l.messages) {
    SCOPED_TRACE(m.metodo);
    const std::string tx2 = Utf8ToAnsi(readFile((layoutDir(l.family) / m.tx2).string()));
    const std::string params = std::string("Metodo=") + m.metodo;
    const std::string xml = conv.Execute("carrega", "gera", tx2, params);
    EXPECT_EQ(ValidarEsquemaXML(xml, m.ns, schemaFolder() + "/" + m.xsd), "") << xml;
    // The document into a fresh converter's tables, written as TX2-style text.
    TzelConverter back;
    back.SetPathScript(dir + "scripts");
    back.SetPathXsd(schemaFolder());
    back.SetMappingXsdFileName((layoutDir(l.family) / "mapping.ini").string());
    const std::string text = back.Execute("carrega_retorno", "gera_retorno", xml, params);
    EXPECT_EQ(blocks(text), expectedBlocks(tx2)) << text;
  }
}

TEST_P(Layouts, TheProvidersAnswerBecomesTx2Text) {
  const Layout& l = GetParam();
  for (const Answer& a : l.answers) {
    SCOPED_TRACE(a.file);
    const std::string answer = Utf8ToAnsi(readFile((layoutDir(l.family) / a.file).string()));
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
