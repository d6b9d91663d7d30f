// The signature check: documents signed here with a key made at test time,
// tampered and rearranged copies of them, and the corpus's signed documents.

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <xmlsec/crypto.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/rtl/sysutils/codepage.h"
#include "xml/zelXMLUtils.h"
#include "xml_test_util.h"

namespace quorvix {
namespace {

// An RSA key and a self-signed certificate, as PEM text.
struct TestKey {
  std::string keyPem;
  std::string certPem;
};

std::string bioText(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(len));
}

const TestKey& testKey() {
  static const TestKey key = [] {
    TestKey k;
    EVP_PKEY* pkey = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24);
    X509_set_pubkey(cert, pkey);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("xml tests"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, pkey, EVP_sha256());
    BIO* kb = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(kb, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    k.keyPem = bioText(kb);
    BIO_free(kb);
    BIO* cb = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(cb, cert);
    k.certPem = bioText(cb);
    BIO_free(cb);
    X509_free(cert);
    EVP_PKEY_free(pkey);
    return k;
  }();
  return key;
}

struct SignOptions {
  std::string referenceUri;  // "#id", "" or an xpointer
  bool x509 = true;
  bool xpathTransform = false;
};

// Appends an enveloped signature over the reference to the root element of
// the UTF-8 document and returns the signed text (UTF-8).
std::string sign(const std::string& utf8, const SignOptions& options) {
  IsValidSignature("");  // initialises the signature library once
  xmlDocPtr doc = xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", 0);
  EXPECT_NE(doc, nullptr);
  xmlNodePtr root = xmlDocGetRootElement(doc);
  // Register Id attributes so that "#id" resolves.
  for (xmlNodePtr n = root; n != nullptr;) {
    xmlAttrPtr id = n->type == XML_ELEMENT_NODE ? xmlHasProp(n, BAD_CAST "Id") : nullptr;
    if (id != nullptr) {
      xmlChar* v = xmlNodeListGetString(doc, id->children, 1);
      if (xmlGetID(doc, v) == nullptr) xmlAddID(nullptr, doc, v, id);
      xmlFree(v);
    }
    if (n->children && n->type == XML_ELEMENT_NODE) {
      n = n->children;
      continue;
    }
    while (n && !n->next) n = n->parent;
    if (n) n = n->next;
  }
  xmlNodePtr signature = xmlSecTmplSignatureCreate(doc, xmlSecTransformInclC14NId, xmlSecTransformRsaSha256Id, nullptr);
  xmlAddChild(root, signature);
  xmlNodePtr ref = xmlSecTmplSignatureAddReference(signature, xmlSecTransformSha256Id, nullptr,
                                                   BAD_CAST options.referenceUri.c_str(), nullptr);
  xmlSecTmplReferenceAddTransform(ref, xmlSecTransformEnvelopedId);
  if (options.xpathTransform) {
    xmlNodePtr t = xmlSecTmplReferenceAddTransform(ref, xmlSecTransformXPathId);
    xmlSecTmplTransformAddXPath(t, BAD_CAST "true()", nullptr);
  }
  xmlSecTmplReferenceAddTransform(ref, xmlSecTransformInclC14NId);
  xmlNodePtr keyInfo = xmlSecTmplSignatureEnsureKeyInfo(signature, nullptr);
  if (options.x509) {
    xmlNodePtr x509 = xmlSecTmplKeyInfoAddX509Data(keyInfo);
    xmlSecTmplX509DataAddCertificate(x509);
  } else {
    xmlSecTmplKeyInfoAddKeyValue(keyInfo);
  }
  xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(nullptr);
  const TestKey& key = testKey();
  ctx->signKey = xmlSecCryptoAppKeyLoadMemory(reinterpret_cast<const xmlSecByte*>(key.keyPem.data()),
                                              static_cast<xmlSecSize>(key.keyPem.size()), xmlSecKeyDataFormatPem,
                                              nullptr, nullptr, nullptr);
  EXPECT_NE(ctx->signKey, nullptr);
  if (options.x509) {
    EXPECT_EQ(xmlSecCryptoAppKeyCertLoadMemory(ctx->signKey, reinterpret_cast<const xmlSecByte*>(key.certPem.data()),
                                               static_cast<xmlSecSize>(key.certPem.size()), xmlSecKeyDataFormatPem),
              0);
  }
  EXPECT_EQ(xmlSecDSigCtxSign(ctx, signature), 0);
  xmlSecDSigCtxDestroy(ctx);
  // Serialise without the declaration, as the documents usually travel.
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlNodeDump(buffer, doc, root, 0, 0);
  std::string out(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                  static_cast<std::size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  xmlFreeDoc(doc);
  return out;
}

std::string replaceOnce(std::string text, const std::string& from, const std::string& to) {
  auto pos = text.find(from);
  EXPECT_NE(pos, std::string::npos) << from;
  if (pos != std::string::npos) text.replace(pos, from.size(), to);
  return text;
}

// The <ds:Signature ...>...</ds:Signature> element text (the first one).
std::string signatureElement(const std::string& text) {
  auto start = text.find("<Signature");
  auto end = text.find("</Signature>", start);
  EXPECT_NE(start, std::string::npos);
  return text.substr(start, end + std::string("</Signature>").size() - start);
}

constexpr const char* kInvoice =
    "<Nfse xmlns=\"urn:nfse\"><InfNfse Id=\"N1\"><Numero>1</Numero><Valor>86.36</Valor>"
    "<Nome>Jos\xC3\xA9 da Concei\xC3\xA7\xC3\xA3o</Nome></InfNfse></Nfse>";

TEST(SignatureSignedHere, VerifiesAndRejectsTampering) {
  std::string signedText = sign(kInvoice, {"#N1"});
  std::string ansi = Utf8ToAnsi(signedText);
  EXPECT_TRUE(IsValidSignature(ansi));
  struct Case {
    const char* what;
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"a value changed", replaceOnce(ansi, "86.36", "86.31"), false},
      {"an accented letter changed", replaceOnce(ansi, "Jos\xE9", "Jose"), false},
      {"an element added to the signed part", replaceOnce(ansi, "</InfNfse>", "<Extra/></InfNfse>"), false},
      {"the digest value changed", replaceOnce(ansi, "<DigestValue>", "<DigestValue>AAAA"), false},
      {"the reference pointed elsewhere", replaceOnce(ansi, "URI=\"#N1\"", "URI=\"#N2\""), false},
      {"outside the signed part", replaceOnce(ansi, "</Nfse>", "<Other>1</Other></Nfse>"), true},
      {"indented outside the signed part", replaceOnce(ansi, "<InfNfse", "\n  <InfNfse"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsValidSignature(c.text), c.valid);
  }
}

TEST(SignatureSignedHere, KeyValueInsteadOfCertificate) {
  EXPECT_TRUE(IsValidSignature(Utf8ToAnsi(sign(kInvoice, {"#N1", false}))));
}

TEST(SignatureSignedHere, WholeDocumentReference) {
  std::string ansi = Utf8ToAnsi(sign(kInvoice, {""}));
  EXPECT_TRUE(IsValidSignature(ansi));
  EXPECT_FALSE(IsValidSignature(replaceOnce(ansi, "</Nfse>", "<Other/></Nfse>")));
}

TEST(SignatureSignedHere, MovedSignatureStillCoversTheSameContent) {
  // The check is of the signed content: the enveloped transform removes the
  // signature wherever it stands, so moving it keeps the result.
  std::string ansi = Utf8ToAnsi(sign(kInvoice, {"#N1"}));
  std::string sig = signatureElement(ansi);
  std::string without = replaceOnce(ansi, sig, "");
  EXPECT_TRUE(IsValidSignature(replaceOnce(without, "<Numero>", sig + "<Numero>")));
  EXPECT_TRUE(IsValidSignature(replaceOnce(without, "<InfNfse", sig + "<InfNfse")));
  // Moved into the signed part and the content changed: not valid.
  EXPECT_FALSE(IsValidSignature(replaceOnce(replaceOnce(without, "<Numero>", sig + "<Numero>"), "86.36", "1.00")));
  // Moved into a wrapper element of its own: still the first signature.
  EXPECT_TRUE(IsValidSignature(replaceOnce(without, "</Nfse>", "<W>" + sig + "</W></Nfse>")));
}

TEST(SignatureSignedHere, OnlyTheFirstOfTwoSignaturesCounts) {
  const std::string lot =
      "<Lote xmlns=\"urn:nfse\"><InfRps Id=\"R1\"><V>1</V></InfRps><InfLote Id=\"L1\"><V>2</V></InfLote></Lote>";
  std::string first = sign(lot, {"#R1"});
  std::string both = Utf8ToAnsi(sign(first, {"#L1"}));
  ASSERT_NE(both.find("URI=\"#L1\""), std::string::npos);
  EXPECT_TRUE(IsValidSignature(both));
  // Breaking what the second signature covers does not matter...
  EXPECT_TRUE(IsValidSignature(replaceOnce(both, "<V>2</V>", "<V>3</V>")));
  // ...breaking what the first covers does, although the second still holds.
  EXPECT_FALSE(IsValidSignature(replaceOnce(both, "<V>1</V>", "<V>9</V>")));
}

TEST(SignatureSignedHere, WrappingDefences) {
  std::string ansi = Utf8ToAnsi(sign(kInvoice, {"#N1"}));
  // A second element carrying the referenced ID: the reference is ambiguous.
  EXPECT_FALSE(IsValidSignature(replaceOnce(ansi, "</Nfse>", "<InfNfse Id=\"N1\"><Valor>1.00</Valor></InfNfse></Nfse>")));
  EXPECT_FALSE(IsValidSignature(replaceOnce(ansi, "<Nfse ", "<Nfse id=\"N1\" ")));
  // Signed correctly, but with a reference form or a transform we refuse.
  EXPECT_FALSE(IsValidSignature(Utf8ToAnsi(sign(kInvoice, {"#xpointer(id('N1'))"}))));
  EXPECT_FALSE(IsValidSignature(Utf8ToAnsi(sign(kInvoice, {"#N1", true, true}))));
}

TEST(SignatureSignedHere, ParallelChecksAgree) {
  std::string good = Utf8ToAnsi(sign(kInvoice, {"#N1"}));
  std::string bad = replaceOnce(good, "86.36", "86.31");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        bool expectGood = (t + i) % 2 == 0;
        if (IsValidSignature(expectGood ? good : bad) != expectGood) ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(SignatureInputs, NeverRaise) {
  const std::string cases[] = {
      "",
      "not xml",
      "<a><b></a>",
      "<Nfse xmlns=\"urn:nfse\"><InfNfse Id=\"N1\"/></Nfse>",  // no signature
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/>",
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo/></Signature>",
      "<x><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"http://example.com/a\"/>"
      "</SignedInfo></Signature></x>",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(IsValidSignature(text));
  }
}

TEST(SignatureCorpus, VerifiesAsXmlsecDoes) {
  if (!std::filesystem::exists(xmltest::corpusDir() + "/README.md")) GTEST_SKIP() << "corpus not available";
  struct Case {
    const char* file;
    bool valid;
  };
  const Case cases[] = {
      {"nacional-dps-1.01/samples/nfse-signed.xml", true},
      {"nacional-dps-1.01/samples/NFSe-ExemploPrestadorPessoaFisica.xml", false},
      {"abrasf-1.00/samples/TIPLAN-EnviarLoteRpsEnvio-signed-env-loterps.xml", false},
      {"signed/41180526972743000117650010001220251914636324-procNFe.xml", true},
      {"signed/31151210689455000110550010000035301000043728-procNFe.xml", true},
      {"signed/33180702414602000110550010007020011000212025-procNFe.xml", false},
      {"signed/31151210689455000110550010000035301000043728-procNFe.TAMPERED-vNF.xml", false},
      {"abrasf-2.04/samples/DSF-GerarNfseEnvio-env-loterps.xml", false},  // not signed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string text = Utf8ToAnsi(StripUtf8Bom(xmltest::readFile(xmltest::corpusFile(c.file))));
    EXPECT_EQ(IsValidSignature(text), c.valid);
  }
}

}  // namespace
}  // namespace quorvix
