// Every sample document of the shared corpus goes through the tables and
// back: loaded with the XML reader into the tables generated from its schema
// and root element (through a mapping file written for the test), written
// with the writer. The output validates whenever the input did, and equals
// the input (same elements, attributes and text) except for the samples
// listed below with the reason they cannot.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "engine_support.h"
#include "platform/rtl/sysutils/codepage.h"
#include "xml/zelXMLUtils.h"
#include "xsd/zelXmlSchema.h"

namespace quorvix {
namespace {

namespace fs = std::filesystem;
using xsdtest::corpusDir;

struct Sample {
  std::string family;
  fs::path file;
  std::string root;
  std::string ns;
  fs::path xsd;
  // The root's attributes in a namespace (xsi:schemaLocation): no field
  // holds them, the mapping gives them as root attributes.
  std::string rootAttributes;
};

std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ansiText(const std::string& bytes) {
  std::string_view body = StripUtf8Bom(bytes);
  return xsddom::IsUtf8(body) ? Utf8ToAnsi(body) : std::string(body);
}

// The schema a sample belongs to, by family.
fs::path schemaOf(const std::string& family, const std::string& root, const std::string& ns) {
  const fs::path dir = fs::path(corpusDir()) / family;
  if (family == "abrasf-2.04") return dir / "nfse_v2-04.xsd";
  if (family == "abrasf-1.00") return dir / "nfse.xsd";
  if (family == "betha-2.02") return dir / "nfse_v202.xsd";
  if (family == "ginfes-v03") return dir / ns.substr(ns.rfind('/') + 1);
  if (family == "sp-paulistana-v01") return dir / (root + "_v01.xsd");
  if (family == "nacional-dps-1.01") {
    for (const char* f : {"DPS_v1.01.xsd", "NFSe_v1.01.xsd", "pedRegEvento_v1.01.xsd", "evento_v1.01.xsd"})
      if (std::string(f).rfind(root + "_", 0) == 0) return dir / f;
  }
  return {};
}

std::vector<Sample> samples() {
  std::vector<Sample> out;
  for (const auto& family : fs::directory_iterator(corpusDir())) {
    const fs::path dir = family.path() / "samples";
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() != ".xml") continue;
      Sample s{family.path().filename().string(), entry.path(), "", "", {}, ""};
      TzelXPath doc;
      try {
        doc.LoadXML(ansiText(readBytes(s.file)));
      } catch (const Exception&) {
        out.push_back(s);  // not well-formed: no root
        continue;
      }
      XmlNode root = doc.Document().DocumentElement();
      s.root = root.LocalName();
      s.ns = root.NamespaceURI();
      s.xsd = schemaOf(s.family, s.root, s.ns);
      std::set<std::string> declared;
      for (const XmlNode& a : root.Attributes()) {
        if (a.NamespaceURI().empty()) continue;
        if (declared.insert(a.Prefix()).second)
          s.rootAttributes += "xmlns:" + a.Prefix() + "=\"" + a.NamespaceURI() + "\";";
        s.rootAttributes += a.NodeName() + "=\"" + a.Text() + "\";";
      }
      out.push_back(s);
    }
  }
  std::sort(out.begin(), out.end(), [](const Sample& a, const Sample& b) { return a.file < b.file; });
  return out;
}

std::string id(const Sample& s) { return s.family + "/" + s.file.filename().string(); }

// Samples whose output cannot equal the input, and why.
const std::map<std::string, std::string>& notRoundTripping() {
  static const std::map<std::string, std::string> known = {
      {"abrasf-1.00/EL-ConsultarNfseEnvio-ped-sitnfse.xml",
       "invalid input: elements the schema does not have there (Tomador, IntermediarioServico ...) have no field"},
      {"abrasf-1.00/TIPLAN-CancelarNfseEnvio-ped-cannfse.xml",
       "invalid input: attribute Id where the schema has id (paths match without letter case, the schema's name is written)"},
      {"abrasf-1.00/TIPLAN-EnviarLoteRpsEnvio-signed-env-loterps.xml",
       "Id for id as above; signatures: SignatureValue (simple content) has no field, the repeated Transform of a ref makes no table, certificates longer than the 255 characters of a value field are cut"},
      {"abrasf-2.04/FISCO-2.03-EnviarLoteRpsEnvio-env-loterps.xml",
       "invalid input: a 2.03 document (CpfCnpj where 2.04 has Prestador) whose extra elements have no field"},
      {"abrasf-2.04/SIGCORP-GerarNfseEnvio-env-loterps.xml",
       "invalid input: provider extensions (cNBS, IBSCBS) have no field"},
      {"abrasf-2.04/TRIBUTUS-EnviarLoteRpsEnvio-env-loterps.xml",
       "invalid input: attribute id where the schema has Id"},
      {"ginfes-v03/3.00-ConsultarNfseEnvio-ped-sitnfse.xml",
       "invalid input: its root has no global declaration in the schema its namespace names (generation fails)"},
      {"ginfes-v03/3.01-EnviarLoteRpsEnvio-env-loterps.xml",
       "invalid input: 2025 tax-reform elements (trib) have no field"},
      {"nacional-dps-1.01/DPS-ExemploPrestadorPessoaFisica.xml",
       "a text longer than the 255 characters of a value field is cut"},
      {"nacional-dps-1.01/GerarNfseComGrupoSubstituicao-env-loterps.xml",
       "an empty element (tribFed) has no written field below it and is left out"},
      {"nacional-dps-1.01/NFSe-ExemploPisZeradoCofinsSobreFaturamentoPreenchido.xml",
       "not well-formed (raw & in xNome)"},
      {"nacional-dps-1.01/NFSe-ExemploPrestadorPessoaFisica.xml",
       "text cut at 255 characters; the empty attribute Reference/@URI is an empty field and is left out"},
      {"nacional-dps-1.01/dps_com_todas_as_tags-env-loterps.xml",
       "invalid input: lsadppu has no field"},
      {"nacional-dps-1.01/nfse-signed.xml",
       "signature: SignatureValue has no field, the second Transform makes no table, the certificate is cut at 255 characters"},
      {"sp-paulistana-v01/EnvioRps_RTC-env-loterps.xml",
       "Assinatura longer than 255 characters is cut; IBSCBS (not in the schema) has no field"},
      {"sp-paulistana-v01/v2-EnvioLoteRps-env-loterps.xml",
       "a Versao 2 document: EnderecoExterior is not in the v01 schema"},
  };
  return known;
}

TEST(CorpusRoundTrip, SamplesLoadAndWriteBack) {
  const std::string scratch = xsdtest::scratchDir();
  std::set<std::string> differing, seen;
  int roundTrips = 0, validBoth = 0;
  for (const Sample& s : samples()) {
    SCOPED_TRACE(id(s));
    seen.insert(id(s));
    if (s.root.empty() || s.xsd.empty() || !fs::exists(s.xsd)) {
      differing.insert(id(s));
      std::cout << "  [no schema/root] " << id(s) << "\n";
      continue;
    }
    const std::string mapping = scratch + "/" + s.family + "-" + s.file.stem().string() + ".ini";
    std::ofstream(mapping) << "[Config]\nXsdFile=" << fs::relative(s.xsd, scratch).string()
                           << "\nXSDElementName=" << s.root << "\nRootAttributes=" << s.rootAttributes << "\n";
    std::unique_ptr<TzelXSDDataset> ds;
    std::string output;
    try {
      ds.reset(TzelXSDDataset::Criar2(nullptr, mapping, "Config", true));
      ds->LoadFromXMLFile(s.file.string());
      output = ds->AsXML();
    } catch (const Exception& e) {
      differing.insert(id(s));
      std::cout << "  [error] " << id(s) << ": " << e.Message() << "\n";
      continue;
    }
    const std::string input = ansiText(readBytes(s.file));
    // A schema libxml2 cannot compile (the national one) validates nothing.
    bool inputValid = false;
    std::string outputErrors;
    try {
      inputValid = ValidarEsquemaXML(input, s.ns, s.xsd.string()).empty();
      outputErrors = ValidarEsquemaXML(output, s.ns, s.xsd.string());
    } catch (const Exception&) {
      inputValid = false;
    }
    if (inputValid) {
      EXPECT_EQ(outputErrors, "") << output;
      ++validBoth;
    }
    if (xsdtest::canonical(input) == xsdtest::canonical(output)) {
      ++roundTrips;
    } else {
      differing.insert(id(s));
      if (std::getenv("QUORVIX_XSD_ROUNDTRIP_DUMP")) {
        std::ofstream(scratch + "/" + s.file.stem().string() + ".in.txt") << xsdtest::canonical(input);
        std::ofstream(scratch + "/" + s.file.stem().string() + ".out.txt") << xsdtest::canonical(output);
      }
      std::cout << "  [differs] " << id(s) << (inputValid ? " (valid input)" : "") << "\n";
    }
  }
  std::cout << "  " << seen.size() << " samples, " << roundTrips << " round trips, " << validBoth
            << " valid inputs\n";
  std::set<std::string> expected;
  for (const auto& [name, why] : notRoundTripping()) expected.insert(name);
  EXPECT_EQ(differing, expected);
  EXPECT_GT(roundTrips, 0);
}

}  // namespace
}  // namespace quorvix
