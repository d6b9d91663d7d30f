// validate and verify-signature agree with the tools users check documents
// with, on every corpus sample, in the corpus's encodings and in copies of
// each sample re-encoded here (UTF-8 with and without BOM, UTF-16, ISO-8859-1,
// Windows-1252).
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "platform/rtl/sysutils/codepage.h"

namespace quorvix::e2e {
namespace {

namespace fs = std::filesystem;

// A QUORVIX_CORPUS_DIR that is set but empty counts as unset, and the corpus in the source tree is
// used. Both results end in a slash, so callers append "certs/" or a family name directly.
std::string corpusDir(const std::string& source) {
  const char* corpus = std::getenv("QUORVIX_CORPUS_DIR");
  return corpus && *corpus ? std::string(corpus) + "/" : source + "tests/corpus/";
}

// Looks for a file of that name in each colon-separated folder of PATH. Tests use it to skip
// themselves when their reference tool is not installed.
bool onPath(const char* tool) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "";
  // The last entry has no colon after it, so end becomes p.size() and at then passes it, which
  // ends the loop. For "a:b" the pieces start at 0 and 2, and at = 4 stops.
  for (std::size_t at = 0; at <= p.size();) {
    std::size_t end = p.find(':', at);
    if (end == std::string::npos) end = p.size();
    if (fs::exists(p.substr(at, end - at) + "/" + tool)) return true;
    at = end + 1;
  }
  return false;
}

// The document (UTF-8, no BOM) with its declaration naming encoding.
std::string declared(std::string utf8, const std::string& encoding) {
  // Any declaration the text opens with is cut through its closing "?>", so the result never
  // carries two. The test is for position 0 exactly, which is why a BOM has to be gone before this
  // is called.
  const std::string decl = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>";
  if (utf8.rfind("<?xml", 0) == 0) utf8.erase(0, utf8.find("?>") + 2);
  return decl + utf8;
}

// Copies of a UTF-8 sample in each encoding that can carry all its characters.
std::map<std::string, std::string> encodedCopies(const std::string& bytes) {
  // The three BOM bytes go first; left in place, they would hide an existing declaration from
  // declared() and end up behind the new one.
  std::string utf8 = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : bytes;
  std::map<std::string, std::string> copies;
  copies["utf8"] = declared(utf8, "UTF-8");
  // This copy keeps the sample's own declaration, or its lack of one, while the other copies get a
  // declaration naming their encoding.
  copies["utf8bom"] = "\xEF\xBB\xBF" + utf8;
  // FF FE is the little-endian byte order mark, so the units after it have to be stored low byte
  // first.
  copies["utf16"] = "\xFF\xFE" + StringToUtf16Bytes(Utf8ToUtf16(declared(utf8, "UTF-16")), false);
  const std::u16string units = Utf8ToUtf16(utf8);
  // The two tests are independent. U+00E3 passes both, the euro sign U+20AC is beyond 0xFF but has
  // a Windows-1252 byte, and U+4E2D fails both, leaving such a sample with its three Unicode
  // copies only.
  const bool latin1 = std::all_of(units.begin(), units.end(), [](char16_t u) { return u <= 0xFF; });
  const bool ansi = std::all_of(units.begin(), units.end(), [](char16_t u) { return IsAnsiRepresentable(u); });
  if (latin1) {
    std::string l;
    // ISO-8859-1 bytes equal the first 256 code points, so with every unit at most 0xFF the cast
    // is the whole conversion. The declaration put in front is plain ASCII and keeps that true.
    for (char16_t u : Utf8ToUtf16(declared(utf8, "ISO-8859-1"))) l += static_cast<char>(u);
    copies["latin1"] = l;
  }
  if (ansi) copies["cp1252"] = Utf8ToAnsi(declared(utf8, "windows-1252"));
  return copies;
}

// The schema a sample is checked against: the family's schema named after
// its root element or ending its namespace, else the family's main schema.
std::string schemaFor(const fs::path& family, const std::string& doc, const std::string& main) {
  // Finds the root's start tag by stepping over tags that open with "<?" or "<!", such as the XML
  // declaration and comments.
  std::size_t at = doc.find('<');
  while (at != std::string::npos && (doc[at + 1] == '?' || doc[at + 1] == '!')) at = doc.find('<', at + 1);
  if (at == std::string::npos) return main;
  const std::size_t end = doc.find_first_of(" \t\r\n/>", at);
  std::string root = doc.substr(at + 1, end - at - 1);
  // Drops a namespace prefix: "ns2:Envio" becomes "Envio", since schema file names are compared
  // with the local name.
  root = root.substr(root.find(':') == std::string::npos ? 0 : root.find(':') + 1);
  std::string ns;
  const std::size_t x = doc.find("xmlns=\"", at);
  // Only a default namespace declared inside the root's own start tag counts; one found after the
  // first ">" belongs to a descendant. The 7 is the length of xmlns=" up to and including the
  // quote.
  if (x != std::string::npos && x < doc.find('>', at)) ns = doc.substr(x + 7, doc.find('"', x + 7) - x - 7);
  for (const auto& e : fs::directory_iterator(family)) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".xsd") continue;
    const std::string stem = e.path().stem().string();
    // The underscore makes the root name match as a whole: root "DPS" picks "DPS_v1.01.xsd", but a
    // file starting "DPSx" would not do.
    if (name.rfind(root + "_", 0) == 0) return e.path().string();
    // Compares the tail of the namespace with the file name, and below with the name without
    // ".xsd". The size check comes first because the subtraction is unsigned and would wrap for a
    // namespace shorter than the name.
    if (!ns.empty() && ns.size() >= name.size() && ns.compare(ns.size() - name.size(), name.size(), name) == 0)
      return e.path().string();
    if (!ns.empty() && ns.size() >= stem.size() && ns.compare(ns.size() - stem.size(), stem.size(), stem) == 0)
      return e.path().string();
  }
  return main;
}

class CliCorpus : public CliTest {};

// Hands the same schema and the same list of documents to xmllint and to quorvix, one process each
// per sample, then compares the verdict on each document and the status of the batch.
TEST_F(CliCorpus, ValidateGivesXmllintsVerdicts) {
  if (!onPath("xmllint")) GTEST_SKIP() << "xmllint not installed";
  const std::string corpus = corpusDir(source);
  const std::map<std::string, std::string> mains = {
      {"abrasf-1.00", "nfse.xsd"},         {"abrasf-2.04", "nfse_v2-04.xsd"},
      {"betha-2.02", "nfse_v202.xsd"},     {"ginfes-v03", "servico_enviar_lote_rps_envio_v03.xsd"},
      {"nacional-dps-1.01", "DPS_v1.01.xsd"}, {"sp-paulistana-v01", "PedidoEnvioLoteRPS_v01.xsd"}};
  for (const auto& [family, main] : mains) {
    for (const auto& e : fs::directory_iterator(corpus + family + "/samples")) {
      const std::string original = readFile(e.path().string());
      const std::string schema = schemaFor(corpus + family, original, corpus + family + "/" + main);
      // The sample itself is checked first, in whatever encoding it came, followed by its
      // re-encoded copies.
      std::vector<std::string> docs = {e.path().string()};
      for (const auto& [encoding, bytes] : encodedCopies(original)) {
        const std::string copy = dir + family + "/" + e.path().stem().string() + "." + encoding + ".xml";
        writeFile(copy, bytes);
        docs.push_back(copy);
      }
      // With --nonet xmllint fetches nothing from the network, so its verdicts rest on local
      // files; --noout keeps it from printing the documents.
      std::vector<std::string> lint = {"--noout", "--nonet", "--schema", schema};
      lint.insert(lint.end(), docs.begin(), docs.end());
      const CliResult expected = runProgram("xmllint", lint);
      std::vector<std::string> ours = {"validate", "--xsd", schema};
      ours.insert(ours.end(), docs.begin(), docs.end());
      const CliResult got = run(ours);
      // The schema does not compile (xmllint's own status then depends on the documents).
      if (expected.status == 5 || expected.err.find("failed to compile") != std::string::npos) {
        // Without a compiled schema there are no document verdicts to compare, so only the status
        // is checked before going on to the next sample.
        EXPECT_EQ(got.status, 5) << schema << "\n" << got.out << got.err;
        continue;
      }
      EXPECT_NE(got.status, 5) << schema << "\n" << got.err;
      for (const std::string& doc : docs) {
        // xmllint writes its verdicts to stderr, quorvix to stdout. The line end in both searches
        // keeps longer text after the verdict from counting as a match.
        const bool lintValid = expected.err.find(doc + " validates\n") != std::string::npos;
        const bool oursValid = got.out.find(doc + ": valid\n") != std::string::npos;
        EXPECT_EQ(oursValid, lintValid) << doc << "\nxmllint:\n" << expected.err << "\nquorvix:\n" << got.out;
      }
      // The batch gets one status: a single refused document makes it 3, whichever nonzero code
      // xmllint chose for the same list.
      EXPECT_EQ(got.status, expected.status == 0 ? 0 : 3) << e.path();
    }
  }
}

// The expected verdicts stand in the table, so this test runs without xmlsec1 installed.
TEST_F(CliCorpus, VerifySignatureGivesXmlsecsVerdicts) {
  const std::string corpus = corpusDir(source);
  // The verdicts of xmlsec1 --verify on the signed samples.
  const std::vector<std::pair<std::string, bool>> signedSamples = {
      {"nacional-dps-1.01/samples/nfse-signed.xml", true},
      {"nacional-dps-1.01/samples/NFSe-ExemploPrestadorPessoaFisica.xml", false},
      {"abrasf-1.00/samples/TIPLAN-EnviarLoteRpsEnvio-signed-env-loterps.xml", false},
      {"signed/41180526972743000117650010001220251914636324-procNFe.xml", true},
      {"signed/31151210689455000110550010000035301000043728-procNFe.xml", true},
      {"signed/33180702414602000110550010007020011000212025-procNFe.xml", false},
      {"signed/31151210689455000110550010000035301000043728-procNFe.TAMPERED-vNF.xml", false},
  };
  for (const auto& [file, valid] : signedSamples) {
    const std::string original = readFile(corpus + file);
    ASSERT_FALSE(original.empty()) << file;
    std::vector<std::string> docs = {corpus + file};
    // Canonicalization turns a document into UTF-8 before it is digested, so changing the encoding
    // must leave the verdict as it was, for good and bad signatures alike.
    for (const auto& [encoding, bytes] : encodedCopies(original)) {
      const std::string copy = dir + fs::path(file).stem().string() + "." + encoding + ".xml";
      writeFile(copy, bytes);
      docs.push_back(copy);
    }
    for (const std::string& doc : docs) {
      const CliResult r = run({"verify-signature", doc});
      EXPECT_EQ(r.status, valid ? 0 : 3) << doc << "\n" << r.out << r.err;
      // The verdict has to open stdout. The negative form stops at ": " because the reason follows
      // and differs from sample to sample.
      EXPECT_EQ(r.out.rfind(doc + (valid ? ": signature valid\n" : ": signature NOT valid: "), 0), 0u) << r.out;
    }
  }
  // Reasons for documents that are not signed ones.
  writeFile(dir + "plain.xml", "<?xml version=\"1.0\"?><a/>");
  // The unclosed b element makes this one fail in the parser, before a signature can be looked
  // for.
  writeFile(dir + "broken.xml", "<a><b></a>");
  struct Reason {
    const char* file;
    const char* says;
  };
  for (const Reason& c : {Reason{"plain.xml", "no ds:Signature element"}, Reason{"broken.xml", "does not parse"}}) {
    // The bare file names work because the child process changes into the scratch folder before it
    // starts.
    const CliResult r = run({"verify-signature", c.file});
    EXPECT_EQ(r.status, 3) << c.file;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  // Every document of a batch is checked; one that cannot be read makes the status 4.
  const CliResult r = run({"verify-signature", "none.xml", "plain.xml"});
  // plain.xml alone would give 3, so the unreadable file's 4 takes precedence. Naming none.xml
  // first shows that the batch goes on after it.
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.out.find("plain.xml: signature NOT valid"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Arquivo n\xC3\xA3o encontrado: none.xml"), std::string::npos) << r.err;
}

// Documents signed here (xmlsec1 with the corpus's test key) whose characters
// the engine's ANSI text cannot all carry verify over their bytes, in UTF-8,
// UTF-16 and ISO-8859-1; a changed character does not.
TEST_F(CliCorpus, SignaturesAreCheckedOverTheDocumentsBytes) {
  if (!onPath("xmlsec1")) GTEST_SKIP() << "xmlsec1 not installed";
  const std::string certs = corpusDir(source) + "certs/";
  // A signature template: xmlsec1 fills in the empty DigestValue, SignatureValue and
  // X509Certificate. The reference "#A1" covers Inf alone, with the Signature beside it under Doc.
  auto templ = [](const std::string& name) {
    return "<Doc><Inf Id=\"A1\"><Nome>" + name +
           "</Nome></Inf><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
           "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
           "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
           "<Reference URI=\"#A1\"><Transforms>"
           "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
           "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
           "<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><DigestValue/></Reference>"
           "</SignedInfo><SignatureValue/><KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo>"
           "</Signature></Doc>";
  };
  struct Case {
    const char* name;
    std::string name8;  // the signed name, UTF-8
  };
  // The first name mixes Chinese characters with a euro sign and so yields the utf8, utf8bom and
  // utf16 copies; the second fits every encoding and yields all five.
  for (const Case& c : {Case{"beyond-1252", "S\xC3\xA3o \xE4\xB8\xAD\xE6\x96\x87 \xE2\x82\xAC"},
                        Case{"latin", "S\xC3\xA3o Jo\xC3\xA3o"}}) {
    for (const auto& [encoding, bytes] : encodedCopies(declared(templ(c.name8), "UTF-8"))) {
      const std::string unsignedDoc = dir + c.name + "." + encoding + ".template.xml";
      const std::string signedDoc = dir + c.name + "." + encoding + ".xml";
      writeFile(unsignedDoc, bytes);
      // There is no DTD to say that Id is an ID attribute, so --id-attr tells xmlsec1; otherwise
      // "#A1" would not resolve. The certificate listed after the key is what fills
      // X509Certificate.
      const CliResult sign = runProgram("xmlsec1", {"--sign", "--privkey-pem", certs + "private.key," + certs +
                                                    "certificate.crt", "--id-attr:Id", "Inf", "--output",
                                                    signedDoc, unsignedDoc});
      ASSERT_EQ(sign.status, 0) << sign.err;
      CliResult r = run({"verify-signature", signedDoc});
      EXPECT_EQ(r.status, 0) << signedDoc << "\n" << r.out << r.err;
      // One letter of the signed name changed: the digest no longer matches.
      std::string changed = readFile(signedDoc);
      // Searching from "Nome" onward makes the first S the name's own, not one in the signature's
      // tags. The UTF-16 patterns carry explicit lengths because a zero byte would end an ordinary
      // C string.
      const std::size_t at = changed.find(encoding == "utf16" ? std::string("S\0", 2) : std::string("S"),
                                          changed.find(encoding == "utf16" ? std::string("N\0o\0m\0e\0", 8)
                                                                            : std::string("Nome")));
      ASSERT_NE(at, std::string::npos);
      // In UTF-16 only the low byte changes and the zero after it stays, so the document still
      // parses and the refusal can come from the digest.
      changed[at] = 'T';
      writeFile(signedDoc + ".changed.xml", changed);
      r = run({"verify-signature", signedDoc + ".changed.xml"});
      EXPECT_EQ(r.status, 3) << signedDoc;
      EXPECT_NE(r.out.find("does not match"), std::string::npos) << r.out;
    }
  }
}

}  // namespace
}  // namespace quorvix::e2e
