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

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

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
      Sample s{family.path().filename().string(), entry.path(), "", "", {}};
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
      out.push_back(s);
    }
  }
  std::sort(out.begin(), out.end(), [](const Sample& a, const Sample& b) { return a.file < b.file; });
  return out;
}

std::string id(const Sample& s) { return s.family + "/" + s.file.filename().string(); }

// Samples whose output cannot equal the input, and why: each carries what
// its schema does not declare (no field can hold it), or cannot be read.
const std::map<std::string, std::string>& notRoundTripping() {
  static const std::map<std::string, std::string> known = {
      {"abrasf-1.00/EL-ConsultarNfseEnvio-ped-sitnfse.xml",
       "undeclared elements: Tomador, IntermediarioServico ... where the schema has none"},
      {"abrasf-1.00/TIPLAN-CancelarNfseEnvio-ped-cannfse.xml",
       "undeclared attribute Id where the schema has id (matched without letter case, written as id)"},
      {"abrasf-1.00/TIPLAN-EnviarLoteRpsEnvio-signed-env-loterps.xml",
       "undeclared attribute Id where the schema has id, as above"},
      {"abrasf-2.04/FISCO-2.03-EnviarLoteRpsEnvio-env-loterps.xml",
       "undeclared elements: a 2.03 document (CpfCnpj where 2.04 has Prestador)"},
      {"abrasf-2.04/SIGCORP-GerarNfseEnvio-env-loterps.xml", "undeclared elements: provider extensions cNBS, IBSCBS"},
      {"abrasf-2.04/TRIBUTUS-EnviarLoteRpsEnvio-env-loterps.xml",
       "undeclared attribute id where the schema has Id"},
      {"ginfes-v03/3.00-ConsultarNfseEnvio-ped-sitnfse.xml",
       "its root has no global declaration in the schema its namespace names (generation fails)"},
      {"ginfes-v03/3.01-EnviarLoteRpsEnvio-env-loterps.xml", "undeclared elements: 2025 tax-reform trib"},
      {"nacional-dps-1.01/NFSe-ExemploPisZeradoCofinsSobreFaturamentoPreenchido.xml",
       "not well-formed (raw & in xNome)"},
      {"nacional-dps-1.01/dps_com_todas_as_tags-env-loterps.xml", "undeclared element lsadppu"},
      {"sp-paulistana-v01/EnvioRps_RTC-env-loterps.xml", "undeclared element IBSCBS"},
      {"sp-paulistana-v01/v2-EnvioLoteRps-env-loterps.xml",
       "undeclared elements: a Versao 2 document (EnderecoExterior is not in the v01 schema)"},
  };
  return known;
}

// The mapping file of a sample: its schema and root, nothing else (the
// root's undeclared attributes come back through the reader).
std::string mappingOf(const Sample& s, const std::string& scratch) {
  const std::string mapping = scratch + "/" + s.family + "-" + s.file.stem().string() + ".ini";
  std::ofstream(mapping) << "[Config]\nXsdFile=" << fs::relative(s.xsd, scratch).string()
                         << "\nXSDElementName=" << s.root << "\n";
  return mapping;
}

// "" when the schema validates the document (or libxml2 cannot compile the
// schema, as the national one: then nothing is known), else the reasons.
std::string validationErrors(const std::string& xml, const Sample& s, bool* compiled = nullptr) {
  try {
    const std::string errors = ValidarEsquemaXML(xml, s.ns, s.xsd.string());
    if (compiled) *compiled = true;
    return errors;
  } catch (const Exception&) {
    if (compiled) *compiled = false;
    return "";
  }
}

TEST(CorpusRoundTrip, SamplesLoadAndWriteBack) {
  const std::string scratch = testsupport::sharedDir("xsd-engine").string();
  std::set<std::string> differing;
  for (const Sample& s : samples()) {
    SCOPED_TRACE(id(s));
    if (s.root.empty() || s.xsd.empty() || !fs::exists(s.xsd)) {
      differing.insert(id(s));
      continue;
    }
    std::unique_ptr<TzelXSDDataset> ds;
    std::string output, prefixed;
    try {
      ds.reset(TzelXSDDataset::Criar2(nullptr, mappingOf(s, scratch), "Config", true));
      ds->LoadFromXMLFile(s.file.string());
      output = ds->AsXML();
      ds->SetUseNamespacePrefixes(true);
      prefixed = ds->AsXML();
    } catch (const Exception& e) {
      differing.insert(id(s));
      std::cout << "  [error] " << id(s) << ": " << e.Message() << "\n";
      continue;
    }
    const std::string input = ansiText(readBytes(s.file));
    bool compiled = false;
    const bool inputValid = validationErrors(input, s, &compiled).empty() && compiled;
    if (inputValid) {
      EXPECT_EQ(validationErrors(output, s), "") << output;
      EXPECT_EQ(validationErrors(prefixed, s), "") << prefixed;
    }
    // Prefixes aside, both modes write the same document.
    EXPECT_EQ(xsdtest::canonical(prefixed), xsdtest::canonical(output)) << prefixed;
    if (xsdtest::canonical(input) != xsdtest::canonical(output)) {
      differing.insert(id(s));
      if (std::getenv("QUORVIX_XSD_ROUNDTRIP_DUMP")) {
        std::ofstream(scratch + "/" + s.file.stem().string() + ".in.txt") << xsdtest::canonical(input);
        std::ofstream(scratch + "/" + s.file.stem().string() + ".out.txt") << xsdtest::canonical(output);
      }
      std::cout << "  [differs] " << id(s) << (inputValid ? " (valid input)" : "") << "\n";
      // What did not come through is reported, never lost without a word.
      if (notRoundTripping().count(id(s)) && notRoundTripping().at(id(s)).rfind("undeclared element", 0) == 0) {
        EXPECT_FALSE(ds->DroppedPaths().empty());
      }
    } else {
      EXPECT_EQ(ds->DroppedPaths(), std::vector<std::string>{});
    }
  }
  std::set<std::string> expected;
  for (const auto& [name, why] : notRoundTripping()) expected.insert(name);
  EXPECT_EQ(differing, expected);
}

// The canonical forms (inclusive and exclusive) of every element a
// signature references by Id, of each SignedInfo, and of the whole document
// (a reference to "" signs it all).
std::vector<std::string> signedParts(const std::string& ansiXml) {
  const std::string utf8 = AnsiToUtf8(ansiXml);
  xmlDocPtr doc = xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", XML_PARSE_NONET);
  if (!doc) return {"(not well-formed)"};
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  xmlXPathRegisterNs(ctx, BAD_CAST "ds", BAD_CAST "http://www.w3.org/2000/09/xmldsig#");
  std::vector<std::string> selections = {"/*", "//ds:SignedInfo"};
  if (xmlXPathObjectPtr refs = xmlXPathEvalExpression(BAD_CAST "//ds:Reference/@URI", ctx)) {
    for (int i = 0; refs->nodesetval && i < refs->nodesetval->nodeNr; ++i) {
      xmlChar* uri = xmlNodeGetContent(refs->nodesetval->nodeTab[i]);
      std::string ref = uri ? reinterpret_cast<const char*>(uri) : "";
      xmlFree(uri);
      if (ref.size() > 1 && ref[0] == '#') selections.push_back("//*[@Id='" + ref.substr(1) + "' or @id='" + ref.substr(1) + "']");
    }
    xmlXPathFreeObject(refs);
  }
  std::vector<std::string> parts;
  for (const std::string& selection : selections) {
    for (int exclusive = 0; exclusive < 2; ++exclusive) {
      const std::string subtree = "(" + selection + ")/descendant-or-self::node() | (" + selection +
                                  ")/descendant-or-self::*/@* | (" + selection + ")/descendant-or-self::*/namespace::*";
      xmlXPathObjectPtr nodes = xmlXPathEvalExpression(BAD_CAST subtree.c_str(), ctx);
      xmlChar* out = nullptr;
      const int size = nodes ? xmlC14NDocDumpMemory(doc, nodes->nodesetval, exclusive ? XML_C14N_EXCLUSIVE_1_0 : XML_C14N_1_0,
                                                    nullptr, 0, &out)
                             : -1;
      parts.push_back(selection + (exclusive ? " exc " : " inc ") +
                      (size >= 0 ? std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(size)) : "(failed)"));
      xmlFree(out);
      if (nodes) xmlXPathFreeObject(nodes);
    }
  }
  xmlXPathFreeContext(ctx);
  xmlFreeDoc(doc);
  return parts;
}

// A signed document read into the tables and written back carries its
// signed parts byte for byte, so a signature that held still holds.
TEST(CorpusRoundTrip, SignedSamplesKeepTheirSignature) {
  struct SignedCase {
    const char* sample;
    bool verifies;  // as published
  };
  const std::vector<SignedCase> cases = {
      {"nacional-dps-1.01/nfse-signed.xml", true},
      {"nacional-dps-1.01/NFSe-ExemploPrestadorPessoaFisica.xml", false},  // digest mismatch as published
  };
  const std::string scratch = testsupport::sharedDir("xsd-engine").string();
  std::map<std::string, Sample> byId;
  for (const Sample& s : samples()) byId.emplace(id(s), s);
  for (const SignedCase& c : cases) {
    SCOPED_TRACE(c.sample);
    ASSERT_TRUE(byId.count(c.sample));
    const Sample& s = byId.at(c.sample);
    std::unique_ptr<TzelXSDDataset> ds(TzelXSDDataset::Criar2(nullptr, mappingOf(s, scratch), "Config", true));
    ds->LoadFromXMLFile(s.file.string());
    const std::string output = ds->AsXML();
    const std::string input = ansiText(readBytes(s.file));
    EXPECT_EQ(IsValidSignature(input), c.verifies);
    EXPECT_EQ(IsValidSignature(output), c.verifies);
    EXPECT_EQ(signedParts(output), signedParts(input));
  }
}

}  // namespace
}  // namespace quorvix
