// Schema validation: every corpus sample validates (or fails, with one
// reason per error, in order) as xmllint --schema says; the validator's
// folder handling, messages and thread safety.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "errors/zelException.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/stringlist.h"
#include "platform/rtl/sysutils/codepage.h"
#include "utils/zelUtils.h"
#include "xml/zelXMLUtils.h"
#include "xml_test_util.h"

namespace quorvix {
namespace {

using xmltest::corpusDir;
using xmltest::corpusFile;

// A corpus file as the system holds text: decoded from UTF-8 to ANSI.
std::string corpusText(const std::string& relative) {
  // The byte order mark is dropped while the bytes are still UTF-8, and only then is the text
  // converted. The result is what the tests below pass to ValidarEsquemaXML and LoadXML, which
  // take their text in ANSI.
  return Utf8ToAnsi(StripUtf8Bom(xmltest::readFile(corpusFile(relative))));
}

// One corpus document with the schema it is checked against. The test builds two paths from it:
// the schema lies directly in the family folder, the document in the samples folder below it. The
// namespace must be the schema's own target namespace, because adding a schema under another one
// fails.
struct Sample {
  const char* family;
  const char* file;
  const char* xsd;
  const char* ns;
  // The number of entries counts as much as their text: the test wants exactly this many reasons,
  // so an extra or a lost error fails even when the beginnings that are listed all match.
  std::vector<std::string> reasonStarts;  // what xmllint reports, in order; empty = valid
};

// Generated from `xmllint --noout --schema <family>/<xsd> <sample>`: the
// beginning of each reported error message.
const std::vector<Sample>& corpusSamples() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid. The beginnings are cut off in the middle of words, as in "Thi", and must be compared as
  // prefixes. Two equal entries in one sample, as with the two InfRps ones, stand for two separate
  // errors and are both needed.
  static const std::vector<Sample> samples = {
    {"abrasf-1.00", "DBSELLER-RecepcionarLoteRps-env-loterps.xml", "nfse.xsd", "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd", {"Element '{http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd}Cnpj': [fa", "Element '{http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd}Telefone':"}},
    {"abrasf-1.00", "EL-ConsultarNfseEnvio-ped-sitnfse.xml", "nfse.xsd", "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd", {"Element '{http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd}Cnpj': Thi", "Element '{http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd}Cpf': This", "Element '{http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd}Identifica"}},
    {"abrasf-1.00", "METROPOLIS-CancelarNfse-ped-cannfse.xml", "nfse.xsd", "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd", {}},
    {"abrasf-1.00", "METROPOLIS-ConsultarLoteRps-ped-loterps.xml", "nfse.xsd", "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd", {}},
    {"abrasf-1.00", "METROPOLIS-ConsultarNfse-ped-sitnfse.xml", "nfse.xsd", "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd", {}},
    {"abrasf-1.00", "METROPOLIS-ConsultarNfseRps-ped-sitnfserps.xml", "nfse.xsd", "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd", {}},
    {"abrasf-1.00", "METROPOLIS-ConsultarSituacaoLoteRps-ped-sitloterps.xml", "nfse.xsd", "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd", {}},
    {"abrasf-1.00", "METROPOLIS-RecepcionarLoteRps-env-loterps.xml", "nfse.xsd", "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd", {}},
    {"abrasf-1.00", "SALVADOR-EnvioLoteRPS-env-loterps.xml", "nfse.xsd", "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd", {}},
    {"abrasf-1.00", "TIPLAN-CancelarNfseEnvio-ped-cannfse.xml", "nfse.xsd", "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd", {"Element '{http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd}InfPedidoC"}},
    {"abrasf-1.00", "TIPLAN-EnviarLoteRpsEnvio-signed-env-loterps.xml", "nfse.xsd", "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd", {"Element '{http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd}LoteRps', ", "Element '{http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd}InfRps', a", "Element '{http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd}InfRps', a"}},
    {"abrasf-2.04", "DBSELLER-EnviarLoteRpsEnvio-env-loterps.xml", "nfse_v2-04.xsd", "http://www.abrasf.org.br/nfse.xsd", {}},
    {"abrasf-2.04", "DSF-CancelarNfseEnvio-ped-cannfse.xml", "nfse_v2-04.xsd", "http://www.abrasf.org.br/nfse.xsd", {}},
    {"abrasf-2.04", "DSF-ConsultarLoteRpsEnvio-ped-loterps.xml", "nfse_v2-04.xsd", "http://www.abrasf.org.br/nfse.xsd", {}},
    {"abrasf-2.04", "DSF-ConsultarNfseServicoPrestadoEnvio-ped-sitnfse.xml", "nfse_v2-04.xsd", "http://www.abrasf.org.br/nfse.xsd", {}},
    {"abrasf-2.04", "DSF-EnviarLoteRpsEnvio-env-loterps.xml", "nfse_v2-04.xsd", "http://www.abrasf.org.br/nfse.xsd", {}},
    {"abrasf-2.04", "DSF-EnviarLoteRpsSincronoEnvio-env-loterps.xml", "nfse_v2-04.xsd", "http://www.abrasf.org.br/nfse.xsd", {}},
    {"abrasf-2.04", "DSF-GerarNfseEnvio-env-loterps.xml", "nfse_v2-04.xsd", "http://www.abrasf.org.br/nfse.xsd", {}},
    {"abrasf-2.04", "DSF-SubstituirNfseEnvio-ped-substnfse.xml", "nfse_v2-04.xsd", "http://www.abrasf.org.br/nfse.xsd", {}},
    {"abrasf-2.04", "EL-GerarNfseEnvio-env-loterps.xml", "nfse_v2-04.xsd", "http://www.abrasf.org.br/nfse.xsd", {}},
    {"abrasf-2.04", "FISCO-2.03-EnviarLoteRpsEnvio-env-loterps.xml", "nfse_v2-04.xsd", "http://www.abrasf.org.br/nfse.xsd", {"Element '{http://www.abrasf.org.br/nfse.xsd}CpfCnpj': This element is "}},
    {"abrasf-2.04", "SIGCORP-GerarNfseEnvio-env-loterps.xml", "nfse_v2-04.xsd", "http://www.abrasf.org.br/nfse.xsd", {"Element '{http://www.abrasf.org.br/nfse.xsd}cNBS': This element is not", "Element '{http://www.abrasf.org.br/nfse.xsd}IBSCBS': This element is n"}},
    {"abrasf-2.04", "SMARAPD-GerarNfseEnvio-env-loterps.xml", "nfse_v2-04.xsd", "http://www.abrasf.org.br/nfse.xsd", {"Element '{http://www.abrasf.org.br/nfse.xsd}Cpf': [facet 'length'] The"}},
    {"abrasf-2.04", "TRIBUTUS-ConsultarNfseFaixaEnvio-ped-sitnfse.xml", "nfse_v2-04.xsd", "http://www.abrasf.org.br/nfse.xsd", {}},
    {"abrasf-2.04", "TRIBUTUS-EnviarLoteRpsEnvio-env-loterps.xml", "nfse_v2-04.xsd", "http://www.abrasf.org.br/nfse.xsd", {"Element '{http://www.abrasf.org.br/nfse.xsd}LoteRps', attribute 'id': ", "Element '{http://www.abrasf.org.br/nfse.xsd}LoteRps': The attribute 'v", "Element '{http://www.abrasf.org.br/nfse.xsd}InfDeclaracaoPrestacaoServ", "Element '{http://www.abrasf.org.br/nfse.xsd}Rps', attribute 'id': The "}},
    {"betha-2.02", "EnviarLoteRpsEnvio-env-loterps.xml", "nfse_v202.xsd", "http://www.betha.com.br/e-nota-contribuinte-ws", {}},
    {"betha-2.02", "GerarNfseEnvio-env-loterps.xml", "nfse_v202.xsd", "http://www.betha.com.br/e-nota-contribuinte-ws", {}},
    {"ginfes-v03", "3.00-CancelarNfseEnvio-ped-cannfse.xml", "servico_cancelar_nfse_envio_v03.xsd", "http://www.ginfes.com.br/servico_cancelar_nfse_envio_v03.xsd", {}},
    {"ginfes-v03", "3.00-ConsultarLoteRpsEnvio-ped-loterps.xml", "servico_consultar_lote_rps_envio_v03.xsd", "http://www.ginfes.com.br/servico_consultar_lote_rps_envio_v03.xsd", {}},
    {"ginfes-v03", "3.00-ConsultarNfseEnvio-ped-sitnfse.xml", "servico_consultar_nfse_rps_envio_v03.xsd", "http://www.ginfes.com.br/servico_consultar_nfse_rps_envio_v03.xsd", {"Element '{http://www.ginfes.com.br/servico_consultar_nfse_rps_envio_v0"}},
    {"ginfes-v03", "3.00-ConsultarNfseRpsEnvio-ped-sitnfserps.xml", "servico_consultar_nfse_rps_envio_v03.xsd", "http://www.ginfes.com.br/servico_consultar_nfse_rps_envio_v03.xsd", {"Element '{http://www.ginfes.com.br/tipos_v03.xsd}Serie': [facet 'maxLe", "Element '{http://www.ginfes.com.br/tipos_v03.xsd}Tipo': '9999999999999"}},
    {"ginfes-v03", "3.00-ConsultarSituacaoLoteRpsEnvio-ped-sitloterps.xml", "servico_consultar_situacao_lote_rps_envio_v03.xsd", "http://www.ginfes.com.br/servico_consultar_situacao_lote_rps_envio_v03.xsd", {}},
    {"ginfes-v03", "3.00-Itaquaquecetuba-EnviarLoteRpsEnvio-env-loterps.xml", "servico_enviar_lote_rps_envio_v03.xsd", "http://www.ginfes.com.br/servico_enviar_lote_rps_envio_v03.xsd", {}},
    {"ginfes-v03", "3.00-MuriaeCancelarNfseEnvio-ped-cannfse.xml", "servico_cancelar_nfse_envio_v03.xsd", "http://www.ginfes.com.br/servico_cancelar_nfse_envio_v03.xsd", {"Element '{http://www.ginfes.com.br/tipos_v03.xsd}CodigoMunicipio': '99"}},
    {"ginfes-v03", "3.00-RecepcionarLoteRpsEnvio-env-loterps.xml", "servico_enviar_lote_rps_envio_v03.xsd", "http://www.ginfes.com.br/servico_enviar_lote_rps_envio_v03.xsd", {}},
    {"ginfes-v03", "3.01-ConsultarLoteRpsEnvio-ped-loterps.xml", "servico_consultar_lote_rps_envio_v03.xsd", "http://www.ginfes.com.br/servico_consultar_lote_rps_envio_v03.xsd", {}},
    {"ginfes-v03", "3.01-ConsultarNfseEnvio-ped-sitnfse.xml", "servico_consultar_nfse_envio_v03.xsd", "http://www.ginfes.com.br/servico_consultar_nfse_envio_v03.xsd", {}},
    {"ginfes-v03", "3.01-EnviarLoteRpsEnvio-env-loterps.xml", "servico_enviar_lote_rps_envio_v03.xsd", "http://www.ginfes.com.br/servico_enviar_lote_rps_envio_v03.xsd", {"Element '{http://www.ginfes.com.br/tipos_v03.xsd}trib': This element i", "Element '{http://www.ginfes.com.br/tipos_v03.xsd}CodigoNbs': This elem"}},
    {"sp-paulistana-v01", "CancelamentoNfe-ped-cannfse.xml", "PedidoCancelamentoNFe_v01.xsd", "http://www.prefeitura.sp.gov.br/nfe", {"Element 'InscricaoPrestador': [facet 'pattern'] The value '99999999999", "Element '{http://www.prefeitura.sp.gov.br/nfe}PedidoCancelamentoNFe': "}},
    {"sp-paulistana-v01", "ConsultaInformacoesLote-ped-sitloterps.xml", "PedidoInformacoesLote_v01.xsd", "http://www.prefeitura.sp.gov.br/nfe", {"Element 'InscricaoPrestador': [facet 'pattern'] The value '99999999999", "Element '{http://www.prefeitura.sp.gov.br/nfe}PedidoInformacoesLote': "}},
    {"sp-paulistana-v01", "ConsultaLote-ped-loterps.xml", "PedidoConsultaLote_v01.xsd", "http://www.prefeitura.sp.gov.br/nfe", {"Element '{http://www.prefeitura.sp.gov.br/nfe}PedidoConsultaLote': Mis"}},
    {"sp-paulistana-v01", "ConsultaNFeEmitidas-ped-nfseemit.xml", "PedidoConsultaNFePeriodo_v01.xsd", "http://www.prefeitura.sp.gov.br/nfe", {"Element '{http://www.prefeitura.sp.gov.br/nfe}PedidoConsultaNFePeriodo"}},
    {"sp-paulistana-v01", "EnvioLoteRps-env-loterps.xml", "PedidoEnvioLoteRPS_v01.xsd", "http://www.prefeitura.sp.gov.br/nfe", {"Element 'Assinatura': '31000000OL03  00000000000120070103TNN0000000020", "Element 'CPF': [facet 'pattern'] The value '99999999999999' is not acc", "Element 'CEP': '99999999999999' is not a valid value of the atomic typ", "Element '{http://www.prefeitura.sp.gov.br/nfe}PedidoEnvioLoteRPS': Mis"}},
    {"sp-paulistana-v01", "EnvioRps-env-loterps.xml", "PedidoEnvioRPS_v01.xsd", "http://www.prefeitura.sp.gov.br/nfe", {"Element 'Assinatura': '31000000OL03  00000000000120070103TNN0000000020", "Element 'CPF': [facet 'pattern'] The value '99999999999999' is not acc", "Element 'CEP': '99999999999999' is not a valid value of the atomic typ", "Element '{http://www.prefeitura.sp.gov.br/nfe}PedidoEnvioRPS': Missing"}},
    {"sp-paulistana-v01", "EnvioRps_RTC-env-loterps.xml", "PedidoEnvioRPS_v01.xsd", "http://www.prefeitura.sp.gov.br/nfe", {"Element 'IBSCBS': This element is not expected. Expected is one of ( V", "Element '{http://www.prefeitura.sp.gov.br/nfe}PedidoEnvioRPS': Missing"}},
    {"sp-paulistana-v01", "v2-EnvioLoteRps-env-loterps.xml", "PedidoEnvioLoteRPS_v01.xsd", "http://www.prefeitura.sp.gov.br/nfe", {"Element 'CPF': [facet 'pattern'] The value 'CPF1' is not accepted by t", "Element 'Cabecalho': Missing child element(s). Expected is ( ValorTota", "Element 'InscricaoPrestador': [facet 'pattern'] The value '1' is not a", "Element 'ValorDeducoes': This element is not expected. Expected is ( V", "Element '{http://www.prefeitura.sp.gov.br/nfe}PedidoEnvioLoteRPS': Mis"}},

  };
  return samples;
}

// Fixture for the tests that read the corpus from disk. Where the corpus is absent they are
// reported as skipped instead of failing.
class CorpusValidation : public ::testing::Test {
protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so the bodies can open
    // corpus files without checking for them again.
    if (!std::filesystem::exists(corpusDir() + "/README.md")) GTEST_SKIP() << "corpus not available";
  }
};

// Runs each sample through the one-call function, splits the returned text into lines and compares
// these with the table by count, by order and by beginning.
TEST_F(CorpusValidation, EverySampleAsXmllintSays) {
  for (const auto& s : corpusSamples()) {
    // The failure messages inside the loop would otherwise not tell which sample they belong to.
    SCOPED_TRACE(std::string(s.family) + "/" + s.file);
    std::string xsd = corpusFile(std::string(s.family) + "/" + s.xsd);
    std::string text = corpusText(std::string(s.family) + "/samples/" + s.file);
    std::string result = ValidarEsquemaXML(text, s.ns, xsd);
    TStringList lines;
    lines.SetText(result);
    // A valid sample gives an empty text, which must split into zero lines to match an empty list.
    // The assertion is fatal because the loop below uses the line number as an index into
    // reasonStarts; a failure here therefore also ends the test for the samples that follow.
    ASSERT_EQ(lines.Count(), static_cast<int>(s.reasonStarts.size())) << result;
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means
    // "starts with" and anything else gives npos.
    for (int i = 0; i < lines.Count(); ++i)
      EXPECT_EQ(lines.Strings(i).rfind(s.reasonStarts[static_cast<std::size_t>(i)], 0), 0u) << lines.Strings(i);
    // Each reason ends with CR LF, nothing else separates them.
    if (!result.empty()) {
      // The last two bytes show that the final reason is terminated too, not just separated from
      // the one before.
      EXPECT_EQ(result.substr(result.size() - 2), "\r\n");
      // An empty line between two reasons would read "\r\n\r\n", which contains "\n\r"; its
      // absence rules out such gaps.
      EXPECT_EQ(result.find("\n\r"), std::string::npos);
    }
  }
}

// Follows one validator object through the usual order of calls: set the folder, add the schema,
// load a document, ask for the errors. The same object then takes a second document without its
// schema being added again.
TEST_F(CorpusValidation, ErrorsTextJoinsAndGetErrorsListsInOrder) {
  TzelSchemaValidator v;
  v.SetSchemaFolder(corpusFile("abrasf-2.04"));
  v.AddSchema("http://www.abrasf.org.br/nfse.xsd", "nfse_v2-04.xsd");
  v.LoadXML(corpusText("abrasf-2.04/samples/SIGCORP-GerarNfseEnvio-env-loterps.xml"));
  TStringList list;
  // GetErrors runs the validation itself and fills the caller's list, here with one entry for each
  // of the two elements the 2.04 schema does not know.
  v.GetErrors(&list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_NE(list.Strings(0).find("cNBS"), std::string::npos);
  EXPECT_NE(list.Strings(1).find("IBSCBS"), std::string::npos);
  // The entries are joined with nothing in between, so whatever separates them in the text must
  // already be part of the entries. The call also shows that the same document can be validated
  // again with the same outcome.
  EXPECT_EQ(v.ErrorsText(), list.Strings(0) + list.Strings(1));
  // A null list is accepted, so a caller can run the validation without collecting anything.
  v.GetErrors(nullptr);  // only validates
  // A valid document: no lines, empty text.
  v.LoadXML(corpusText("abrasf-2.04/samples/DSF-GerarNfseEnvio-env-loterps.xml"));
  TStringList none;
  v.GetErrors(&none);
  EXPECT_EQ(none.Count(), 0);
  EXPECT_EQ(v.ErrorsText(), "");
}

// Covers two ways of using several namespaces in one validator: schemas that depend on each other,
// and schemas that have nothing in common except the validator.
TEST_F(CorpusValidation, SeveralNamespacesComposeOneSchema) {
  // Ginfes: a service namespace whose types live in another namespace, both
  // added; the document validates against the pair.
  TzelSchemaValidator v;
  v.SetSchemaFolder(corpusFile("ginfes-v03"));
  v.AddSchema("http://www.ginfes.com.br/servico_consultar_lote_rps_envio_v03.xsd",
              "servico_consultar_lote_rps_envio_v03.xsd");
  // The name is relative to the schema folder set above, as for the first schema. The types are
  // added explicitly under their own namespace, although the service schema already builds on
  // them, and this must not clash.
  v.AddSchema("http://www.ginfes.com.br/tipos_v03.xsd", "tipos_v03.xsd");
  // Length counts the added namespaces, so the two calls give 2.
  EXPECT_EQ(v.SchemaCache().Length(), 2);
  v.LoadXML(corpusText("ginfes-v03/samples/3.00-ConsultarLoteRpsEnvio-ped-loterps.xml"));
  EXPECT_EQ(v.ErrorsText(), "");
  // Two unrelated services: each document validates against its own root.
  TzelSchemaValidator both;
  both.SetSchemaFolder(corpusFile("ginfes-v03"));
  both.AddSchema("http://www.ginfes.com.br/servico_consultar_lote_rps_envio_v03.xsd",
                 "servico_consultar_lote_rps_envio_v03.xsd");
  both.AddSchema("http://www.ginfes.com.br/servico_cancelar_nfse_envio_v03.xsd",
                 "servico_cancelar_nfse_envio_v03.xsd");
  // The document belongs to the schema added second, so this fails if only the first added schema
  // were consulted.
  both.LoadXML(corpusText("ginfes-v03/samples/3.00-CancelarNfseEnvio-ped-cannfse.xml"));
  EXPECT_EQ(both.ErrorsText(), "");
  // Loading replaces the document but leaves the added schemas in place. This sample is expected
  // to fail, which proves that the empty result just before came from a real check against the
  // cancel schema and not from a root element nobody looked at.
  both.LoadXML(corpusText("ginfes-v03/samples/3.00-MuriaeCancelarNfseEnvio-ped-cannfse.xml"));
  EXPECT_NE(both.ErrorsText().find("CodigoMunicipio"), std::string::npos);
}

// A schema is compiled when it is added, so a faulty one is reported by AddSchema and not later,
// when a document is validated.
TEST_F(CorpusValidation, SchemasThatDoNotCompileFailInAddSchema) {
  // The national 1.01 schema uses a look-ahead in a pattern, which XSD does
  // not have; it is reported, not crashed on.
  TzelSchemaValidator v;
  v.SetSchemaFolder(corpusFile("nacional-dps-1.01"));
  try {
    v.AddSchema("http://www.sped.fazenda.gov.br/nfse", "DPS_v1.01.xsd");
    // FAIL records the failure and returns from the test, so nothing below runs once the schema
    // was accepted.
    FAIL() << "accepted";
  } catch (const EOleException& e) {
    EXPECT_NE(e.Message().find("not a valid regular expression"), std::string::npos) << e.Message();
  }
  // A failed add leaves no entry behind, so the validator is as empty as before the call.
  EXPECT_EQ(v.SchemaCache().Length(), 0);
  // The one-call function lets the same exception through instead of turning it into reason lines.
  // The document itself is well-formed, so the error can come only from the schema.
  EXPECT_THROW(ValidarEsquemaXML("<DPS xmlns=\"http://www.sped.fazenda.gov.br/nfse\"/>",
                                 "http://www.sped.fazenda.gov.br/nfse",
                                 corpusFile("nacional-dps-1.01/DPS_v1.01.xsd")),
               EOleException);
}

// A document that cannot be parsed is not a validation result: it must raise an exception whose
// class differs from the one used for schema failures.
TEST_F(CorpusValidation, NotWellFormedSampleRaisesTheLoadError) {
  // Raw '&' in a name, line 98.
  std::string text = corpusText("nacional-dps-1.01/samples/NFSe-ExemploPisZeradoCofinsSobreFaturamentoPreenchido.xml");
  try {
    // The schema belongs to another family than the sample. That does not matter, because loading
    // the text fails before any element could be compared with it.
    ValidarEsquemaXML(text, "http://www.abrasf.org.br/nfse.xsd", corpusFile("abrasf-2.04/nfse_v2-04.xsd"));
    FAIL() << "no exception";
  } catch (const EOleException&) {
    // This handler stands before the general one so that an EOleException, which the tests above
    // expect for a schema that does not compile, is told apart from a load error.
    FAIL() << "wrong class";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().rfind("could not load xml ", 0), 0u);
    // The position has to survive into the message, since the caller gets nothing else to find the
    // fault with.
    EXPECT_NE(e.Message().find("line 98"), std::string::npos) << e.Message();
  }
}

// ---- Validator behaviour with small schemas of our own --------------------------

constexpr const char* kSchema =
    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:t\" "
    "xmlns=\"urn:t\" elementFormDefault=\"qualified\">"
    "<xs:include schemaLocation=\"types.xsd\"/>"
    "<xs:element name=\"R\"><xs:complexType><xs:sequence>"
    "<xs:element name=\"Code\" type=\"Code\" maxOccurs=\"unbounded\"/>"
    "</xs:sequence></xs:complexType></xs:element></xs:schema>";
// The file that kSchema includes. Its Code type demands exactly two characters, so "ab" is valid
// while "a" and "abc" each give one error; the tests below rely on these three values.
constexpr const char* kTypes =
    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:t\">"
    "<xs:simpleType name=\"Code\"><xs:restriction base=\"xs:string\"><xs:length value=\"2\"/>"
    "</xs:restriction></xs:simpleType></xs:schema>";

// Fixture with a small set of schema files on disk: a good pair in the folder sub and two faulty
// schemas above it. It also checks after each test that the process is still in the directory it
// started in.
class SchemaFolder : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = scratch_.path();
    std::filesystem::create_directories(dir_ / "sub");
    // main.xsd includes types.xsd by its bare name, so both must lie in the same folder. A schema
    // loaded without its own location could not resolve the include.
    xmltest::writeFile(dir_ / "sub" / "main.xsd", kSchema);
    xmltest::writeFile(dir_ / "sub" / "types.xsd", kTypes);
    // The root element is not closed, so this file already fails as XML.
    xmltest::writeFile(dir_ / "broken.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">");
    // This one is well-formed XML and fails a step later, when the type it refers to cannot be
    // resolved.
    xmltest::writeFile(dir_ / "invalid.xsd",
                       "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"A\" "
                       "type=\"NoSuchType\"/></xs:schema>");
    // Taken before the test body runs, so TearDown has something to compare with. A changed
    // directory would affect the relative paths of the whole process, other threads included.
    cwd_ = std::filesystem::current_path();
  }
  void TearDown() override {
    // The current directory is never changed by the validator.
    EXPECT_EQ(std::filesystem::current_path(), cwd_);
  }
  // Ends with a slash for two reasons: file names are appended to it directly, and it is compared
  // with SchemaFolder(), which returns the folder with its delimiter.
  std::string folder() const { return dir_.string() + "/sub/"; }
  testsupport::ScratchDir scratch_;
  std::filesystem::path dir_;
  std::filesystem::path cwd_;
};

TEST_F(SchemaFolder, ValidAndTwoViolations) {
  std::string xsd = folder() + "main.xsd";
  EXPECT_EQ(ValidarEsquemaXML("<R xmlns=\"urn:t\"><Code>ab</Code></R>", "urn:t", xsd), "");
  // "a" has length 1 and "abc" length 3 where 2 is required. The validation goes on after the
  // first violation, so both are reported, in document order.
  std::string two = ValidarEsquemaXML("<R xmlns=\"urn:t\"><Code>a</Code><Code>abc</Code></R>", "urn:t", xsd);
  TStringList lines;
  lines.SetText(two);
  ASSERT_EQ(lines.Count(), 2) << two;
  // Putting the lines together again with CR LF after each one must give the original text, which
  // fixes both the separators and the ending.
  EXPECT_EQ(two, lines.Strings(0) + "\r\n" + lines.Strings(1) + "\r\n");
  EXPECT_NE(lines.Strings(0).find("length of '1'"), std::string::npos) << two;
  EXPECT_NE(lines.Strings(1).find("length of '3'"), std::string::npos) << two;
}

TEST_F(SchemaFolder, NotXmlRaisesTheLoadErrorRatherThanLines) {
  try {
    ValidarEsquemaXML("this is not xml", "urn:t", folder() + "main.xsd");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().rfind("could not load xml ", 0), 0u) << e.Message();
  }
}

// A schema name without a folder is not looked up in the current directory. The folder part is
// empty, and the check of the schema folder refuses it.
TEST_F(SchemaFolder, NoFolderPartGivesTheInvalidFolderErrorWithAnEmptyName) {
  try {
    ValidarEsquemaXML("<R xmlns=\"urn:t\"/>", "urn:t", "main.xsd");
    FAIL() << "no exception";
  } catch (const EzelException& e) {
    // The empty name leaves "Folder ." with nothing between the blank and the full stop. \xB4 is
    // the single ANSI byte of the acute accent used as an apostrophe; in UTF-8 it would be two
    // bytes and the comparison would fail.
    EXPECT_EQ(e.Message(), "Invalid Schema Folder . Directory doesn\xB4t exist.");
  }
}

TEST_F(SchemaFolder, SetSchemaFolderChecksAndKeepsTheFormerValue) {
  TzelSchemaValidator v;
  EXPECT_EQ(v.SchemaFolder(), "");
  v.SetSchemaFolder(folder());
  EXPECT_EQ(v.SchemaFolder(), folder());
  std::string missing = dir_.string() + "/nowhere";
  try {
    // The folder is checked before it is stored, so the refused value must not replace the one set
    // above.
    v.SetSchemaFolder(missing);
    FAIL() << "accepted";
  } catch (const EzelException& e) {
    EXPECT_STREQ(e.ClassName(), "EzelException");
    EXPECT_EQ(e.Message(), "Invalid Schema Folder " + missing + ". Directory doesn\xB4t exist.");
  }
  // After the exception the validator can go on working with the folder it had.
  EXPECT_EQ(v.SchemaFolder(), folder());
  // Without a trailing delimiter it is stored with one.
  v.SetSchemaFolder(dir_.string() + "/sub");
  EXPECT_EQ(v.SchemaFolder(), folder());
}

TEST_F(SchemaFolder, RelativeNamesResolveAgainstTheApplicationFolder) {
  // A folder below the application folder, named relatively.
  std::string app = AppFolder();
  std::filesystem::path rel = "xml-rel-schemas";
  // This folder lies below the application folder and not in the scratch directory, so the test
  // has to remove it itself at the end.
  std::filesystem::create_directories(app / rel);
  xmltest::writeFile(app / rel / "main.xsd", kSchema);
  xmltest::writeFile(app / rel / "types.xsd", kTypes);
  // The relative name is completed with the application folder, so the result does not depend on
  // where the tests are started.
  EXPECT_EQ(ValidarEsquemaXML("<R xmlns=\"urn:t\"><Code>ab</Code></R>", "urn:t", rel.string() + "/main.xsd"), "");
  TzelSchemaValidator v;
  v.SetSchemaFolder(rel.string());
  // The stored value is the full path with the closing delimiter, not the name as it was given.
  // The application folder already ends with its own delimiter, so none is put between the two
  // parts.
  EXPECT_EQ(v.SchemaFolder(), app + rel.string() + "/");
  // A schema named relatively is found in the schema folder.
  v.AddSchema("urn:t", "main.xsd");
  EXPECT_EQ(v.SchemaCache().Entries().front().second, app + rel.string() + "/main.xsd");
  std::filesystem::remove_all(app / rel);
}

TEST_F(SchemaFolder, FolderNamesWithBlanksAndAccents) {
  // On disk the name is UTF-8; at this interface it is ANSI.
  std::filesystem::path d = dir_ / "com espa\xC3\xA7o";
  // The directory is created under its UTF-8 name, where the cedilla letter takes the two bytes C3
  // A7. The call below names it with the single byte E7, so it is found only if the path is
  // converted on the way to the disk.
  std::filesystem::create_directories(d);
  xmltest::writeFile(d / "main.xsd", kSchema);
  xmltest::writeFile(d / "types.xsd", kTypes);
  std::string ansiXsd = dir_.string() + "/com espa\xE7o/main.xsd";
  EXPECT_EQ(ValidarEsquemaXML("<R xmlns=\"urn:t\"><Code>ab</Code></R>", "urn:t", ansiXsd), "");
  // A violation must still be found through the same path; otherwise the empty result above could
  // also mean that the schema was not applied.
  EXPECT_NE(ValidarEsquemaXML("<R xmlns=\"urn:t\"><Code>a</Code></R>", "urn:t", ansiXsd), "");
}

TEST_F(SchemaFolder, ANoNamespaceSchemaBesideANamespacedOne) {
  xmltest::writeFile(dir_ / "plain.xsd",
                     "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"P\" "
                     "type=\"xs:int\"/></xs:schema>");
  TzelSchemaValidator v;
  v.SetSchemaFolder(dir_.string());
  // An empty string is the key for a schema without a target namespace. It is an entry like any
  // other and counts in Length.
  v.AddSchema("", "plain.xsd");
  // The name may contain a subfolder. The include inside main.xsd is then resolved from sub, not
  // from the schema folder itself.
  v.AddSchema("urn:t", "sub/main.xsd");
  v.LoadXML("<P>5</P>");
  EXPECT_EQ(v.ErrorsText(), "");
  v.LoadXML("<P>five</P>");
  EXPECT_NE(v.ErrorsText(), "");
  v.LoadXML("<R xmlns=\"urn:t\"><Code>ab</Code></R>");
  EXPECT_EQ(v.ErrorsText(), "");
  // Adding a namespace again replaces its schema.
  v.AddSchema("", "plain.xsd");
  // Two entries after three additions: the second "" took the place of the first instead of
  // standing beside it.
  EXPECT_EQ(v.SchemaCache().Length(), 2);
}

TEST_F(SchemaFolder, AVanishedApplicationFolderIsReported) {
  TzelSchemaValidator v;
  v.SetSchemaFolder(folder());
  v.AddSchema("urn:t", "main.xsd");
  v.LoadXML("<R xmlns=\"urn:t\"><Code>ab</Code></R>");
  // The application folder is a setting of the whole process, not of this validator, so it has to
  // be reset before the test ends.
  SetAppFolder((dir_ / "gone").string());
  // folder() is absolute and still exists, yet the call throws: the application folder is checked
  // even when the path does not depend on it.
  EXPECT_THROW(v.SetSchemaFolder(folder()), EzelDirNotFoundException);
  EXPECT_THROW(v.LoadXML("<R xmlns=\"urn:t\"/>"), EzelDirNotFoundException);
  EXPECT_THROW(v.ErrorsText(), EzelDirNotFoundException);
  // The validator recovers as soon as the folder is back. The empty result below also shows that
  // the failed LoadXML left the former document in place, because the R without a Code element
  // would have given an error.
  ResetAppFolder();
  EXPECT_EQ(v.ErrorsText(), "");
}

TEST_F(SchemaFolder, AddSchemaFailsAtOnceForMissingOrInvalidSchemas) {
  TzelSchemaValidator v;
  v.SetSchemaFolder(dir_.string());
  struct Case {
    const char* ns;
    const char* file;
    const char* messagePart;
  };
  // The cases cover a missing file, a file that is not XML, a schema with an unknown type, and a
  // good schema added under the wrong namespace. The last column is what the message must mention
  // for the cause to be recognisable.
  const Case cases[] = {
      {"", "absent.xsd", "absent.xsd"},
      {"", "broken.xsd", "broken.xsd"},
      {"", "invalid.xsd", "NoSuchType"},
      {"urn:other", "sub/main.xsd", "urn:other"},  // target namespace differs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      v.AddSchema(c.ns, c.file);
      // Unlike FAIL, this records the failure without leaving the test, so the remaining cases
      // still run.
      ADD_FAILURE() << "accepted";
    } catch (const EOleException& e) {
      EXPECT_NE(e.Message().find(c.messagePart), std::string::npos) << e.Message();
    }
  }
  EXPECT_EQ(v.SchemaCache().Length(), 0);
  // The four failures have not spoilt the validator: the schema refused under "urn:other" is
  // accepted under its real namespace.
  v.AddSchema("urn:t", "sub/main.xsd");
  EXPECT_EQ(v.SchemaCache().Length(), 1);
}

TEST_F(SchemaFolder, WithoutSchemasOnlyTheDocumentsOwnDeclarationsCount) {
  TzelSchemaValidator v;
  v.SetSchemaFolder(folder());
  // The value breaks the length rule of main.xsd, but setting the folder alone adds no schema, so
  // there is nothing to check it against.
  v.LoadXML("<R xmlns=\"urn:t\"><Code>toolong</Code></R>");
  EXPECT_EQ(v.ErrorsText(), "");
  // The document brings its own DTD: r must contain an a, but it contains a b, which is not
  // declared at all.
  v.LoadXML("<!DOCTYPE r [<!ELEMENT r (a)><!ELEMENT a EMPTY>]><r><b/></r>");
  TStringList errors;
  v.GetErrors(&errors);
  // Only a lower bound is checked, because the one wrong element can be reported both as wrong
  // content of r and as an undeclared element.
  EXPECT_GE(errors.Count(), 1);
  v.LoadXML("<!DOCTYPE r [<!ELEMENT r (a)><!ELEMENT a EMPTY>]><r><a/></r>");
  EXPECT_EQ(v.ErrorsText(), "");
}

TEST_F(SchemaFolder, ValidatorOverAnExistingDocument) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadXML("<R xmlns=\"urn:t\"><Code>x</Code></R>"));
  // The factory returns a raw pointer which the caller has to delete, hence the unique_ptr. The
  // document is loaded beforehand, and LoadXML of the validator is not called in this test.
  std::unique_ptr<TzelSchemaValidator> v(TzelSchemaValidator::CreateWithDocument(nullptr, doc));
  EXPECT_TRUE(v->Document() == doc);
  v->SetSchemaFolder(folder());
  v->AddSchema("urn:t", "main.xsd");
  EXPECT_NE(v->ErrorsText(), "");
  // A validation also works when no load came before it through the validator.
  auto errors = v->Validate();
  // Validate returns the errors as records instead of text. "x" is one character short, which
  // gives exactly one error.
  ASSERT_EQ(errors.size(), 1u);
  // The line number is kept although the document was parsed outside the validator; the whole text
  // is on one line, so it is 1.
  EXPECT_EQ(errors[0].line, 1);
}

// Compiled schemas are reused between calls, so a changed file must be noticed even though its
// path stays the same.
TEST_F(SchemaFolder, AnEditedSchemaIsCompiledAgain) {
  std::filesystem::path d = dir_ / "edit";
  std::filesystem::create_directories(d);
  auto write = [&](const char* length) {
    std::string s = std::string("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"A\">"
                                "<xs:simpleType><xs:restriction base=\"xs:string\"><xs:length value=\"") +
                    length + "\"/></xs:restriction></xs:simpleType></xs:element></xs:schema>";
    xmltest::writeFile(d / "a.xsd", s);
  };
  // With length 1 the value "x" is valid, and this first call leaves the compiled schema behind
  // for the second one to find.
  write("1");
  EXPECT_EQ(ValidarEsquemaXML("<A>x</A>", "", (d / "a.xsd").string()), "");
  write("22");  // another size: a new cache key even within the same second
  // "x" has 1 character and the edited schema demands 22. A stale compiled schema would still
  // accept it and return an empty text.
  EXPECT_NE(ValidarEsquemaXML("<A>x</A>", "", (d / "a.xsd").string()), "");
}

TEST_F(SchemaFolder, ParallelValidationsGiveTheSequentialResults) {
  std::filesystem::path other = dir_ / "other";
  std::filesystem::create_directories(other);
  xmltest::writeFile(other / "o.xsd",
                     "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:o\">"
                     "<xs:element name=\"O\" type=\"xs:int\"/></xs:schema>");
  struct Job {
    std::string xml, ns, xsd;
  };
  // Two jobs share one schema and two share another, each pair with a valid and an invalid
  // document. The threads thus meet on the same compiled schema as well as on different ones, and
  // mixed-up error lists would show.
  std::vector<Job> jobs = {
      {"<R xmlns=\"urn:t\"><Code>ab</Code></R>", "urn:t", folder() + "main.xsd"},
      {"<R xmlns=\"urn:t\"><Code>a</Code><Code>abc</Code></R>", "urn:t", folder() + "main.xsd"},
      {"<O xmlns=\"urn:o\">12</O>", "urn:o", (other / "o.xsd").string()},
      {"<O xmlns=\"urn:o\">x</O>", "urn:o", (other / "o.xsd").string()},
  };
  // The corpus only adds two larger jobs. Without it the test still runs, with four jobs instead
  // of six.
  if (std::filesystem::exists(corpusDir() + "/README.md")) {
    jobs.push_back({corpusText("abrasf-2.04/samples/SMARAPD-GerarNfseEnvio-env-loterps.xml"),
                    "http://www.abrasf.org.br/nfse.xsd", corpusFile("abrasf-2.04/nfse_v2-04.xsd")});
    jobs.push_back({corpusText("abrasf-1.00/samples/METROPOLIS-RecepcionarLoteRps-env-loterps.xml"),
                    "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd", corpusFile("abrasf-1.00/nfse.xsd")});
  }
  std::vector<std::string> expected;
  // The reference results are made before the first thread starts. From then on jobs and expected
  // are only read, so the threads can share them without a lock.
  for (const auto& j : jobs) expected.push_back(ValidarEsquemaXML(j.xml, j.ns, j.xsd));
  constexpr int kThreads = 8;
  constexpr int kRounds = 6;
  // Counted atomically because all threads may add to it; the one expectation on it is made after
  // they have ended.
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it while the thread runs. Everything else is
    // taken by reference and outlives the threads, since they are joined before the test returns.
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        // Each thread starts one job further on than the one before, so different jobs run side by
        // side. With four jobs, threads 0 and 4 both start on job 0 and put the same schema under
        // load together.
        std::size_t i = static_cast<std::size_t>(t + r) % jobs.size();
        try {
          if (ValidarEsquemaXML(jobs[i].xml, jobs[i].ns, jobs[i].xsd) != expected[i]) ++mismatches;
        } catch (...) {
          // An exception leaving a thread function would terminate the whole test program, so it
          // is counted as a mismatch instead.
          ++mismatches;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace quorvix
