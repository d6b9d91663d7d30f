// A lot of RPS built with the template datasets: a script fills the lot and
// its RPS through Execute, the host renders the document part by part with
// ExpandTemplate, and the result validates against the corpus lot schema.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "converter_fixture.h"
#include "datasets/zelXMLDataSet.h"
#include "xml/zelXMLUtils.h"

namespace quorvix::hosttest {
namespace {

// L: the lot (top level); R: its RPS (detail through handle_l).
const char* const kModelo = R"(<?xml version="1.0" encoding="UTF-8"?>
<lote>
  <L>
    <campos>
      <c nome="handle" tamanho="10"/>
      <c nome="Id_lote" tamanho="20" visible="s" requerido="s"/>
      <c nome="versao" tamanho="4" visible="s" requerido="s"/>
      <c nome="NumeroLote" tamanho="15" visible="s" tpnode="elemento" requerido="s"/>
      <c nome="Cnpj" tamanho="14" visible="s" tpnode="elemento" requerido="s"/>
      <c nome="InscricaoMunicipal" tamanho="15" visible="s" tpnode="elemento"/>
      <c nome="QuantidadeRps" tamanho="4" visible="s" tpnode="elemento"/>
    </campos>
    <ligacao/>
  </L>
  <R>
    <campos>
      <c nome="handle" tamanho="10"/>
      <c nome="handle_l" tamanho="10"/>
      <c nome="Id_rps" tamanho="20" visible="s"/>
      <c nome="Numero" tamanho="15" visible="s" tpnode="elemento" requerido="s"/>
      <c nome="Serie" tamanho="5" visible="s" tpnode="elemento"/>
      <c nome="Tipo" tamanho="1" visible="s" tpnode="elemento" enum="1,2,3" dica="1 RPS, 2 mista, 3 cupom"/>
      <c nome="DataEmissao" tamanho="10" visible="s" tpnode="elemento"/>
      <c nome="Status" tamanho="1" visible="s" tpnode="elemento" enum="1,2"/>
      <c nome="Competencia" tamanho="10" visible="s" tpnode="elemento"/>
      <c nome="ValorServicos" tamanho="15" visible="s" tpnode="elemento"/>
      <c nome="IssRetido" tamanho="1" visible="s" tpnode="elemento"/>
      <c nome="ItemListaServico" tamanho="5" visible="s" tpnode="elemento"/>
      <c nome="Discriminacao" tamanho="200" visible="s" tpnode="elemento"/>
      <c nome="CodigoMunicipio" tamanho="7" visible="s" tpnode="elemento"/>
      <c nome="ExigibilidadeISS" tamanho="1" visible="s" tpnode="elemento"/>
      <c nome="OptanteSimplesNacional" tamanho="1" visible="s" tpnode="elemento"/>
      <c nome="IncentivoFiscal" tamanho="1" visible="s" tpnode="elemento"/>
    </campos>
    <ligacao mastersource="L" masterfield="handle" keyfield="handle_l"/>
  </R>
</lote>
)";

// Opens the envelope and stops with ListaRps still open, so it yields well-formed XML only when
// followed by the kRps expansions and kLoteFim. The position of a placeholder follows the model: a
// field without tpnode="elemento" stands inside a start tag and becomes an attribute, the others
// stand in content and become elements.
const char* const kLoteInicio =
    "<EnviarLoteRpsEnvio xmlns=\"http://www.abrasf.org.br/nfse.xsd\">"
    "<LoteRps @L(Id_lote) @L(versao)>@L(NumeroLote)"
    "<Prestador><CpfCnpj>@L(Cnpj)</CpfCnpj>@L(InscricaoMunicipal)</Prestador>@L(QuantidadeRps)<ListaRps>";
// Expanded once per R row. The Prestador block takes its values from L, so the lot's Cnpj and
// InscricaoMunicipal are repeated in both RPS while L stays on its single row.
const char* const kRps =
    "<Rps><InfDeclaracaoPrestacaoServico @R(Id_rps)>"
    "<Rps><IdentificacaoRps>@R(Numero)@R(Serie)@R(Tipo)</IdentificacaoRps>@R(DataEmissao)@R(Status)</Rps>"
    "@R(Competencia)<Servico><Valores>@R(ValorServicos)</Valores>@R(IssRetido)@R(ItemListaServico)"
    "@R(Discriminacao)@R(CodigoMunicipio)@R(ExigibilidadeISS)</Servico>"
    "<Prestador><CpfCnpj>@L(Cnpj)</CpfCnpj>@L(InscricaoMunicipal)</Prestador>"
    "@R(OptanteSimplesNacional)@R(IncentivoFiscal)</InfDeclaracaoPrestacaoServico></Rps>";
// Closes in reverse order the three elements that kLoteInicio leaves open.
const char* const kLoteFim = "</ListaRps></LoteRps></EnviarLoteRpsEnvio>";

// Leaves the filled dataset with the converter's Datasets as owner, named Lote.
const char* const kScript = R"(var
  X: TzelXMLDataSet;
  I: Integer;
begin
  X := TzelXMLDataSet.Create(Datasets);
  X.Name := 'Lote';
  X.XMLDicionario := Params.Values['Modelo'];
  X.Incluir;
  X.Campo('Id_lote').AsString := 'lote1';
  X.Campo('versao').AsString := '2.04';
  X.Campo('NumeroLote').AsString := '101';
  X.Campo('Cnpj').AsString := '10836254000106';
  X.Campo('InscricaoMunicipal').AsString := '19497100';
  X.Campo('QuantidadeRps').AsString := '2';
  for I := 1 to 2 do
  begin
    X.IncluirPart('R');
    X.Campo('Id_rps').AsString := 'rps' + IntToStr(I);
    X.Campo('Numero').AsString := IntToStr(I);
    X.Campo('Serie').AsString := 'A';
    X.Campo('Tipo').AsString := '1';
    X.Campo('DataEmissao').AsString := '2024-03-0' + IntToStr(I);
    X.Campo('Status').AsString := '1';
    X.Campo('Competencia').AsString := '2024-03-01';
    X.Campo('ValorServicos').AsString := IntToStr(100 * I) + '.50';
    X.Campo('IssRetido').AsString := '2';
    X.Campo('ItemListaServico').AsString := '01.07';
    X.Campo('Discriminacao').AsString := 'Servi' + #231 + 'o ' + IntToStr(I) + ' & suporte <mensal>';
    X.Campo('CodigoMunicipio').AsString := '3170206';
    X.Campo('ExigibilidadeISS').AsString := '1';
    X.Campo('OptanteSimplesNacional').AsString := '2';
    X.Campo('IncentivoFiscal').AsString := '2';
  end;
  X.SalvarPart('R');
  X.SalvarPart('L');
end.
)";

// Hands kScript to the fixture under the name "lote", the same name the test passes to Execute as
// its load script.
class TemplateLot : public ConverterFixture {
protected:
  TemplateLot() : ConverterFixture("lote", kScript) {}
};

// An empty QUORVIX_CORPUS_DIR counts as unset. The fallback is tests/corpus under
// QUORVIX_SOURCE_DIR, or under the working directory when that variable is missing too.
std::filesystem::path corpusDir() {
  if (const char* c = std::getenv("QUORVIX_CORPUS_DIR"); c && *c) return c;
  const char* src = std::getenv("QUORVIX_SOURCE_DIR");
  return std::filesystem::path(src ? src : ".") / "tests/corpus";
}

// Order matters here: the dictionary file has to exist before the script runs, the script has to
// fill the dataset before the host looks it up, and the rows have to be positioned before a
// template is expanded.
TEST_F(TemplateLot, AScriptFillsTheLotAndTheRenderedDocumentValidates) {
  testsupport::writeFile(dir + "modelo.xml", kModelo);
  conv.Execute("lote", "ok", "", "Modelo=" + dir + "modelo.xml");
  // The script's variable X is gone by now, but the dataset lives on because Datasets owns it. A
  // missing component or one of another class both give null, and the ASSERT stops the test before
  // the pointer is used.
  auto* lote = dynamic_cast<TzelXMLDataSet*>(conv.Datasets()->FindComponent("Lote"));
  ASSERT_NE(lote, nullptr);
  TXmlDataSet* l = lote->FindDataSet("L");
  TXmlDataSet* r = lote->FindDataSet("R");
  ASSERT_EQ(l->RecordCount(), 1);
  // The script calls SalvarPart('R') once, after its loop, so a count of two also shows that the
  // second IncluirPart kept the first RPS.
  ASSERT_EQ(r->RecordCount(), 2);

  // Ties R to L through handle and handle_l, as the model's ligacao declares. L is then put on its
  // first row, which the @L placeholders read.
  lote->SetMasterDetailLinks(true);
  l->First();
  std::string xml = lote->ExpandTemplate(kLoteInicio);
  // ExpandTemplate works on the current rows, so moving R between calls is what makes the second
  // RPS differ from the first.
  for (r->First(); !r->Eof(); r->Next()) xml += lote->ExpandTemplate(kRps);
  xml += lote->ExpandTemplate(kLoteFim);

  // Id_lote comes out as the attribute Id: the suffix that keeps the lot's and the RPS's field
  // names apart does not reach the document.
  EXPECT_NE(xml.find("<LoteRps Id=\"lote1\" versao=\"2.04\"><NumeroLote>101</NumeroLote>"), std::string::npos) << xml;
  // For I = 2 the script builds "Servi", character 231, "o 2 & suporte <mensal>". The accented
  // letter comes out as a plain c and the markup characters as entities.
  EXPECT_NE(xml.find("<Discriminacao>Servico 2 &amp; suporte &lt;mensal&gt;</Discriminacao>"), std::string::npos)
      << xml;
  const std::string xsd = (corpusDir() / "abrasf-2.04/nfse_v2-04.xsd").string();
  // An empty result means the document validated; otherwise the validator's text is shown with the
  // whole XML.
  EXPECT_EQ(ValidarEsquemaXML(xml, "http://www.abrasf.org.br/nfse.xsd", xsd), "") << xml;
}

}  // namespace
}  // namespace quorvix::hosttest
