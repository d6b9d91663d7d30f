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
  // Private key, written without encryption so that sign() can load it without a password.
  std::string keyPem;
  // Certificate for the same key; sign() loads it only when the signature is to carry X509Data.
  std::string certPem;
};

// BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied into the string and
// stay valid after the caller frees the BIO.
std::string bioText(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(len));
}

// The key pair is made on the first call and kept for the life of the process, since generating
// RSA keys is slow. Initialisation of a function static is thread-safe in C++.
const TestKey& testKey() {
  static const TestKey key = [] {
    TestKey k;
    EVP_PKEY* pkey = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Both dates are offsets from the current time: valid from now until 24 hours later. A
    // certificate made in the run cannot expire between runs.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24);
    X509_set_pubkey(cert, pkey);
    X509_NAME* name = X509_get_subject_name(cert);
    // The first -1 lets OpenSSL measure the text, the second appends the entry at the end of the
    // name.
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("xml tests"), -1, -1,
                               0);
    // Issuer equal to subject, and signed with its own key below, makes it self-signed. Each field
    // has to be set before X509_sign, because the signature covers them.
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
    // The certificate holds its own reference to the public key, so it and pkey are each freed
    // once.
    X509_free(cert);
    EVP_PKEY_free(pkey);
    return k;
  }();
  return key;
}

// What sign() should produce. The constructor is not explicit, so callers can pass a braced list:
// {"#N1"} takes the defaults, and {"#N1", true, true} adds the XPath transform.
struct SignOptions {
  SignOptions(std::string uri, bool withX509 = true, bool withXPath = false)
      : referenceUri(std::move(uri)), x509(withX509), xpathTransform(withXPath) {}
  std::string referenceUri;  // "#id", "" or an xpointer
  // True puts the certificate into KeyInfo; false puts only the bare public key there.
  bool x509;
  // Applies to each reference of the signature, not just the first.
  bool xpathTransform;
  std::vector<std::string> moreUris;  // further references, after the first
};

// Appends an enveloped signature over the reference to the root element of
// the UTF-8 document and returns the signed text (UTF-8).
std::string sign(const std::string& utf8, const SignOptions& options) {
  // Has to stay ahead of the xmlSec calls below, which need the library initialised. The verdict
  // itself is not used.
  IsValidSignature("");  // initialises the signature library once
  xmlDocPtr doc = xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", 0);
  EXPECT_NE(doc, nullptr);
  xmlNodePtr root = xmlDocGetRootElement(doc);
  // Register Id attributes so that "#id" resolves.
  for (xmlNodePtr n = root; n != nullptr;) {
    xmlAttrPtr id = n->type == XML_ELEMENT_NODE ? xmlHasProp(n, BAD_CAST "Id") : nullptr;
    if (id != nullptr) {
      // The returned string is a new allocation, released with xmlFree below; xmlAddID keeps its
      // own copy.
      xmlChar* v = xmlNodeListGetString(doc, id->children, 1);
      // Registering a value already known would be an error in libxml2, so only its first bearer
      // in document order is added.
      if (xmlGetID(doc, v) == nullptr) xmlAddID(nullptr, doc, v, id);
      xmlFree(v);
    }
    // Depth-first walk without recursion: down into an element's first child, otherwise up until
    // some node has a next sibling. From the root the climb reaches the document node, which has
    // neither sibling nor parent, so n becomes null and the loop ends.
    if (n->children && n->type == XML_ELEMENT_NODE) {
      n = n->children;
      continue;
    }
    while (n && !n->next) n = n->parent;
    if (n) n = n->next;
  }
  // This is only a template: digests, signature value and certificate are still empty and are
  // filled in by xmlSecDSigCtxSign. The elements carry no prefix, which signatureElement() and the
  // textual edits in the tests depend on.
  xmlNodePtr signature = xmlSecTmplSignatureCreate(doc, xmlSecTransformInclC14NId, xmlSecTransformRsaSha256Id, nullptr);
  // The signature becomes the last child of the root, so it stands just before the root's end tag
  // in the signed text.
  xmlAddChild(root, signature);
  std::vector<std::string> uris{options.referenceUri};
  uris.insert(uris.end(), options.moreUris.begin(), options.moreUris.end());
  for (const std::string& uri : uris) {
    // One Reference per URI, in the order given, each with a SHA-256 digest.
    xmlNodePtr ref =
        xmlSecTmplSignatureAddReference(signature, xmlSecTransformSha256Id, nullptr, BAD_CAST uri.c_str(), nullptr);
    // The order of transforms matters: the signature is first taken out of the node set, and
    // canonicalisation comes last because it turns the nodes into the bytes that are digested.
    // Without the enveloped step, a digest over the whole document would cover the signature that
    // contains it.
    xmlSecTmplReferenceAddTransform(ref, xmlSecTransformEnvelopedId);
    if (options.xpathTransform) {
      // The expression true() keeps each node it is given, so the result is a correctly signed
      // document that differs just by having this transform.
      xmlNodePtr t = xmlSecTmplReferenceAddTransform(ref, xmlSecTransformXPathId);
      xmlSecTmplTransformAddXPath(t, BAD_CAST "true()", nullptr);
    }
    xmlSecTmplReferenceAddTransform(ref, xmlSecTransformInclC14NId);
  }
  xmlNodePtr keyInfo = xmlSecTmplSignatureEnsureKeyInfo(signature, nullptr);
  if (options.x509) {
    // Leaves an empty certificate element; signing fills it from the certificate attached to the
    // key below.
    xmlNodePtr x509 = xmlSecTmplKeyInfoAddX509Data(keyInfo);
    xmlSecTmplX509DataAddCertificate(x509);
  } else {
    xmlSecTmplKeyInfoAddKeyValue(keyInfo);
  }
  // No keys manager is needed, because the signing key is set directly on the context.
  xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(nullptr);
  const TestKey& key = testKey();
  ctx->signKey = xmlSecCryptoAppKeyLoadMemory(reinterpret_cast<const xmlSecByte*>(key.keyPem.data()),
                                              static_cast<xmlSecSize>(key.keyPem.size()), xmlSecKeyDataFormatPem,
                                              nullptr, nullptr, nullptr);
  EXPECT_NE(ctx->signKey, nullptr);
  if (options.x509) {
    // The certificate is attached to the key, not to the template; that is where the signing step
    // finds what to write into X509Data.
    EXPECT_EQ(xmlSecCryptoAppKeyCertLoadMemory(ctx->signKey, reinterpret_cast<const xmlSecByte*>(key.certPem.data()),
                                               static_cast<xmlSecSize>(key.certPem.size()), xmlSecKeyDataFormatPem),
              0);
  }
  // Computes the digest of each reference, then the signature over SignedInfo, and writes the
  // results into the tree, so the text can be dumped only after this.
  EXPECT_EQ(xmlSecDSigCtxSign(ctx, signature), 0);
  // Frees the signing key and its certificate too, which the context owns.
  xmlSecDSigCtxDestroy(ctx);
  // Serialise without the declaration, as the documents usually travel.
  xmlBufferPtr buffer = xmlBufferCreate();
  // Level 0 and format 0: no indentation is added. White space put inside the signed part after
  // signing would change its digest.
  xmlNodeDump(buffer, doc, root, 0, 0);
  std::string out(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                  static_cast<std::size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  xmlFreeDoc(doc);
  return out;
}

// Replaces just the first occurrence. If the text to replace is missing the test fails, so a case
// cannot pass on a document that was never altered.
std::string replaceOnce(std::string text, const std::string& from, const std::string& to) {
  auto pos = text.find(from);
  EXPECT_NE(pos, std::string::npos) << from;
  if (pos != std::string::npos) text.replace(pos, from.size(), to);
  return text;
}

// The <ds:Signature ...>...</ds:Signature> element text (the first one).
std::string signatureElement(const std::string& text) {
  // "<Signature" is also the start of SignatureMethod and SignatureValue, but the enclosing
  // element comes first. The end tag is searched with its closing bracket, so "</SignatureValue>"
  // does not match. The length is the end position plus the 12 characters of the tag, less the
  // start.
  auto start = text.find("<Signature");
  auto end = text.find("</Signature>", start);
  EXPECT_NE(start, std::string::npos);
  return text.substr(start, end + std::string("</Signature>").size() - start);
}

// The rule a document fails; the reason is shown when it is not the one expected.
#define EXPECT_RULE(text, expected)                                          \
  do {                                                                       \
    SignatureVerdict verdict_ = VerifySignature(text);                       \
    EXPECT_EQ(verdict_.rule, expected) << verdict_.reason;                   \
    EXPECT_EQ(verdict_.Valid(), verdict_.reason.empty()) << verdict_.reason; \
  } while (false)

// The bytes are UTF-8, as sign() expects. After Utf8ToAnsi an accented letter is one byte: C3 A9
// becomes E9, the form the edits below search for. InfNfse is the part "#N1" covers; Nfse itself
// lies outside it.
constexpr const char* kInvoice =
    "<Nfse xmlns=\"urn:nfse\"><InfNfse Id=\"N1\"><Numero>1</Numero><Valor>86.36</Valor>"
    "<Nome>Jos\xC3\xA9 da Concei\xC3\xA7\xC3\xA3o</Nome></InfNfse></Nfse>";


using R = SignatureRule;

// One good signature, then a single edit per case. Putting AAAA before a base64 value adds three
// bytes: the 32-byte digest becomes 35, the 256-byte signature 259. Changing DigestValue also
// alters SignedInfo, yet Digest is the rule expected, so a digest mismatch is reported ahead of a
// bad signature value.
TEST(SignatureSignedHere, VerifiesAndRejectsTampering) {
  std::string signedText = sign(kInvoice, {"#N1"});
  std::string ansi = Utf8ToAnsi(signedText);
  EXPECT_RULE(ansi, R::None);
  struct Case {
    const char* what;
    std::string text;
    SignatureRule rule;
  };
  const Case cases[] = {
      {"a value changed", replaceOnce(ansi, "86.36", "86.31"), R::Digest},
      {"an accented letter changed", replaceOnce(ansi, "Jos\xE9", "Jose"), R::Digest},
      {"an element added to the signed part", replaceOnce(ansi, "</InfNfse>", "<Extra/></InfNfse>"), R::Digest},
      {"the digest value changed", replaceOnce(ansi, "<DigestValue>", "<DigestValue>AAAA"), R::Digest},
      {"the signature value changed", replaceOnce(ansi, "<SignatureValue>", "<SignatureValue>AAAA"), R::SignatureValue},
      {"an unknown signature method",
       replaceOnce(ansi, "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", "urn:unknown"), R::Unverifiable},
      {"the reference pointed elsewhere", replaceOnce(ansi, "URI=\"#N1\"", "URI=\"#N2\""), R::IdentifierMissing},
      {"outside the signed part", replaceOnce(ansi, "</Nfse>", "<Other>1</Other></Nfse>"), R::None},
      {"indented outside the signed part", replaceOnce(ansi, "<InfNfse", "\n  <InfNfse"), R::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_RULE(c.text, c.rule);
    // The yes-or-no function must agree with the detailed verdict for each case.
    EXPECT_EQ(IsValidSignature(c.text), c.rule == R::None);
  }
}

TEST(SignatureSignedHere, WholeDocumentReference) {
  std::string ansi = Utf8ToAnsi(sign(kInvoice, {""}));
  EXPECT_RULE(ansi, R::None);
  // The same kind of addition passes under "#N1" in the test above, but here the reference covers
  // the root element and the digest no longer matches.
  EXPECT_RULE(replaceOnce(ansi, "</Nfse>", "<Other/></Nfse>"), R::Digest);
}

TEST(SignatureSignedHere, PlacesOfTheSignature) {
  // The enveloped transform removes the signature wherever it stands; it is
  // accepted beside the signed element or inside it, nowhere else.
  std::string ansi = Utf8ToAnsi(sign(kInvoice, {"#N1"}));
  std::string sig = signatureElement(ansi);
  // The signature text is cut out and put back elsewhere unchanged, so its digest and signature
  // value stay as signed and only the place varies.
  std::string without = replaceOnce(ansi, sig, "");
  EXPECT_RULE(replaceOnce(without, "<Numero>", sig + "<Numero>"), R::None);
  EXPECT_RULE(replaceOnce(without, "<InfNfse", sig + "<InfNfse"), R::None);
  // An accepted place does not excuse the content: with the value changed as well, the digest
  // still fails.
  EXPECT_RULE(replaceOnce(replaceOnce(without, "<Numero>", sig + "<Numero>"), "86.36", "1.00"), R::Digest);
  EXPECT_RULE(replaceOnce(without, "</Nfse>", "<W>" + sig + "</W></Nfse>"), R::ReferencePlacement);
  // Inside the signed element but one level too deep: the signature's parent is Valor, not
  // InfNfse.
  EXPECT_RULE(replaceOnce(without, "<Valor>", "<Valor>" + sig), R::ReferencePlacement);
  // A whole-document signature must sit directly in the root element.
  std::string whole = Utf8ToAnsi(sign(kInvoice, {""}));
  // Numero is a child of InfNfse, so moving the signature before it makes it a grandchild of the
  // root.
  std::string wholeSig = signatureElement(whole);
  EXPECT_RULE(replaceOnce(replaceOnce(whole, wholeSig, ""), "<Numero>", wholeSig + "<Numero>"),
              R::ReferencePlacement);
}

// The second call to sign() appends its signature after the first one, so document order puts the
// signature over R1 first and the one over L1 second.
TEST(SignatureSignedHere, OnlyTheFirstOfTwoSignaturesCounts) {
  const std::string lot =
      "<Lote xmlns=\"urn:nfse\"><InfRps Id=\"R1\"><V>1</V></InfRps><InfLote Id=\"L1\"><V>2</V></InfLote></Lote>";
  std::string first = sign(lot, {"#R1"});
  std::string both = Utf8ToAnsi(sign(first, {"#L1"}));
  // Makes sure the second signature is really there; otherwise the checks below would say nothing
  // about two signatures.
  ASSERT_NE(both.find("URI=\"#L1\""), std::string::npos);
  EXPECT_RULE(both, R::None);
  // Breaking what the second signature covers does not matter...
  EXPECT_RULE(replaceOnce(both, "<V>2</V>", "<V>3</V>"), R::None);
  // ...breaking what the first covers does, although the second still holds.
  EXPECT_RULE(replaceOnce(both, "<V>1</V>", "<V>9</V>"), R::Digest);
}

TEST(SignatureSignedHere, IdentifiersAndReferenceForms) {
  std::string ansi = Utf8ToAnsi(sign(kInvoice, {"#N1"}));
  // Not used by the cases, which edit the whole signed text.
  std::string sig = signatureElement(ansi);
  struct Case {
    const char* what;
    std::string text;
    SignatureRule rule;
  };
  // The edits pick their target by exact text. "<Signature " with its blank matches the Signature
  // element and not SignatureMethod, so Id="S1" lands on the signature itself; the reference then
  // finds its identifier, and the refusal is for placement, not for a missing identifier. A
  // lower-case id counts as a bearer of the identifier too.
  const Case cases[] = {
      {"a second element carrying the identifier",
       replaceOnce(ansi, "</Nfse>", "<InfNfse Id=\"N1\"><Valor>1.00</Valor></InfNfse></Nfse>"),
       R::IdentifierNotUnique},
      {"the identifier also in another attribute spelling", replaceOnce(ansi, "<Nfse ", "<Nfse id=\"N1\" "),
       R::IdentifierNotUnique},
      {"the identifier also as xml:id", replaceOnce(ansi, "</Nfse>", "<Other xml:id=\"N1\"/></Nfse>"),
       R::IdentifierNamespace},
      // A declaration would make the parser take the namespaced attribute
      // for the identifier, and the forged element for the signed one.
      {"a namespaced identifier declared in the document's own DTD",
       "<!DOCTYPE Nfse [<!ATTLIST Forged w:Id ID #IMPLIED>]>" +
           replaceOnce(replaceOnce(ansi, "<Nfse ", "<Nfse xmlns:w=\"urn:w\" "), "</Nfse>",
                       "<Forged w:Id=\"N1\"><Valor>1.00</Valor></Forged></Nfse>"),
       R::IdentifierNamespace},
      {"an identifier in another attribute name only", replaceOnce(ansi, "Id=\"N1\"", "Ref=\"N1\""),
       R::IdentifierMissing},
      {"a reference without URI", replaceOnce(ansi, " URI=\"#N1\"", ""), R::ReferenceForm},
      {"a reference to another document", replaceOnce(ansi, "URI=\"#N1\"", "URI=\"other.xml#N1\""),
       R::ReferenceForm},
      {"a reference to the signature itself",
       replaceOnce(replaceOnce(ansi, "URI=\"#N1\"", "URI=\"#S1\""), "<Signature ", "<Signature Id=\"S1\" "),
       R::ReferencePlacement},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_RULE(c.text, c.rule);
  }
  // Signed correctly, but with a reference form or a transform we refuse.
  EXPECT_RULE(Utf8ToAnsi(sign(kInvoice, {"#xpointer(id('N1'))"})), R::ReferenceForm);
  // The third argument adds the XPath transform; the signature itself is correct, so the refusal
  // comes from the list of transforms.
  EXPECT_RULE(Utf8ToAnsi(sign(kInvoice, {"#N1", true, true})), R::Transform);
}

// A whole-document reference is used on purpose. The enveloped transform leaves the Signature
// element out of the digest, so content added inside it changes no digest, and only the check on
// the signature's parts can refuse it. The addition inside SignedInfo would also spoil the
// signature value, but SignatureContent is expected, so the structure is judged first.
TEST(SignatureSignedHere, TheSignatureHoldsOnlyItsOwnParts) {
  std::string ansi = Utf8ToAnsi(sign(kInvoice, {""}));
  const std::string forged = "<InfNfse><Valor>1.00</Valor></InfNfse>";
  struct Case {
    const char* what;
    std::string text;
    SignatureRule rule;
  };
  // The last case replaces the text from the KeyInfo start tag to the end of the signature with a
  // bare end tag, which removes KeyInfo and keeps the markup well formed.
  const Case cases[] = {
      {"an element after KeyInfo", replaceOnce(ansi, "</KeyInfo>", "</KeyInfo>" + forged), R::SignatureContent},
      {"an unreferenced Object", replaceOnce(ansi, "</KeyInfo>", "</KeyInfo><Object>" + forged + "</Object>"),
       R::SignatureContent},
      {"an element inside KeyInfo", replaceOnce(ansi, "</X509Data>", "</X509Data>" + forged), R::SignatureContent},
      {"an element inside X509Data", replaceOnce(ansi, "</X509Certificate>", "</X509Certificate>" + forged),
       R::SignatureContent},
      {"an element inside SignedInfo", replaceOnce(ansi, "</SignedInfo>", forged + "</SignedInfo>"),
       R::SignatureContent},
      {"text inside the signature", replaceOnce(ansi, "</KeyInfo>", "</KeyInfo>forged"), R::SignatureContent},
      {"no certificate", replaceOnce(ansi, signatureElement(ansi).substr(signatureElement(ansi).find("<KeyInfo>")),
                                     "</Signature>"),
       R::SignatureContent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_RULE(c.text, c.rule);
  }
  // The key must come as certificate data, not as a bare key value.
  EXPECT_RULE(Utf8ToAnsi(sign(kInvoice, {"#N1", false})), R::SignatureContent);
}

TEST(SignatureSignedHere, ReferencesAreBoundedAtSixteen) {
  // Builds n empty elements Rps1 to Rpsn with identifiers R1 to Rn, and appends the matching
  // references "#R1" to "#Rn" to uris.
  auto lotOf = [](int n, std::vector<std::string>& uris) {
    std::string text = "<Lote xmlns=\"urn:nfse\">";
    for (int i = 1; i <= n; ++i) {
      text += "<Rps" + std::to_string(i) + " Id=\"R" + std::to_string(i) + "\"/>";
      uris.push_back("#R" + std::to_string(i));
    }
    return text + "</Lote>";
  };
  // Both sides of the limit: 16 references must pass and 17 must be refused. Signing has no such
  // bound, so the larger document is validly signed and fails only on the count.
  for (int n : {kMaxSignatureReferences, kMaxSignatureReferences + 1}) {
    SCOPED_TRACE(n);
    std::vector<std::string> uris;
    std::string lot = lotOf(n, uris);
    // The first URI goes through the constructor and the rest into moreUris, so each is signed
    // once; for n = 16 that leaves 15 further references.
    SignOptions options{uris.front()};
    options.moreUris.assign(uris.begin() + 1, uris.end());
    SignatureVerdict v = VerifySignature(Utf8ToAnsi(sign(lot, options)));
    if (n <= kMaxSignatureReferences) {
      EXPECT_TRUE(v.Valid()) << v.reason;
    } else {
      EXPECT_EQ(v.rule, R::TooManyReferences);
      EXPECT_NE(v.reason.find("at most 16"), std::string::npos) << v.reason;
    }
  }
}

// Both texts are made before the threads start and are only read by them, so the checks themselves
// are the only work running in parallel.
TEST(SignatureSignedHere, ParallelChecksAgree) {
  std::string good = Utf8ToAnsi(sign(kInvoice, {"#N1"}));
  std::string bad = replaceOnce(good, "86.36", "86.31");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        // Threads 0 and 2 begin with the good text, 1 and 3 with the bad one, and each alternates.
        // Of the 20 checks 10 expect success, so state leaking from one check into another would
        // show as a wrong answer.
        bool expectGood = (t + i) % 2 == 0;
        if (IsValidSignature(expectGood ? good : bad) != expectGood) ++wrong;
      }
    });
  // The counter is read only after each thread has ended, so no late mismatch is missed.
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Input that is not XML, or holds no complete signature, must come back as a verdict; an exception
// would fail the test.
TEST(SignatureInputs, NeverRaise) {
  struct Case {
    std::string text;
    SignatureRule rule;
  };
  // The last entry points its reference at a web address, but the signature lacks its required
  // parts and is refused for that.
  const Case cases[] = {
      {"", R::NotXml},
      {"not xml", R::NotXml},
      {"<a><b></a>", R::NotXml},
      {"<Nfse xmlns=\"urn:nfse\"><InfNfse Id=\"N1\"/></Nfse>", R::NoSignature},
      {"<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/>", R::SignatureContent},
      {"<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo/></Signature>", R::SignatureContent},
      {"<x><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"http://example.com/a\"/>"
       "</SignedInfo></Signature></x>",
       R::SignatureContent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_RULE(c.text, c.rule);
  }
}

// Reads a signed sample stored with the tests. The source root comes from the environment; when
// the variable is unset or empty, the current directory is used. A missing file is recorded as a
// failure with its path.
std::string fixture(const std::string& name) {
  const char* src = std::getenv("QUORVIX_SOURCE_DIR");
  std::string path = std::string(src && *src ? src : ".") + "/tests/xml/signatures/" + name;
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  // The byte order mark is removed while the text is still UTF-8, before conversion to the ANSI
  // form that VerifySignature is given.
  return Utf8ToAnsi(StripUtf8Bom(xmltest::readFile(path)));
}

TEST(SignatureCorpus, VerifiesAsXmlsecDoes) {
  // The README stands for the whole corpus: without it the test is skipped, not failed.
  if (!std::filesystem::exists(xmltest::corpusDir() + "/README.md")) GTEST_SKIP() << "corpus not available";
  struct Case {
    const char* file;
    SignatureRule rule;
  };
  // Three files without TAMPERED in their names are also expected to fail their digest. These are
  // the outcomes for the documents as stored, so re-saving or reformatting a file can change its
  // verdict.
  const Case cases[] = {
      {"nacional-dps-1.01/samples/nfse-signed.xml", R::None},
      {"nacional-dps-1.01/samples/NFSe-ExemploPrestadorPessoaFisica.xml", R::Digest},
      {"abrasf-1.00/samples/TIPLAN-EnviarLoteRpsEnvio-signed-env-loterps.xml", R::Digest},
      {"signed/41180526972743000117650010001220251914636324-procNFe.xml", R::None},
      {"signed/31151210689455000110550010000035301000043728-procNFe.xml", R::None},
      {"signed/33180702414602000110550010007020011000212025-procNFe.xml", R::Digest},
      {"signed/31151210689455000110550010000035301000043728-procNFe.TAMPERED-vNF.xml", R::Digest},
      {"abrasf-2.04/samples/DSF-GerarNfseEnvio-env-loterps.xml", R::NoSignature},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_RULE(Utf8ToAnsi(StripUtf8Bom(xmltest::readFile(xmltest::corpusFile(c.file)))), c.rule);
  }
}

// Forged shapes built from the corpus's signed national NFS-e: each keeps the
// genuine signed element byte for byte (so its digest and signature still
// verify) and adds a forged unsigned <infNFSe> where a reader would look.
// nfse-uri-empty.xml is the corpus's whole-document (URI="") NFS-e re-signed
// with the corpus's test certificate.
TEST(SignatureCorpus, ForgedShapesAreRefusedByTheirRule) {
  struct Case {
    const char* file;
    SignatureRule rule;
  };
  // The first entry is the control: the whole-document sample without a forged part must pass, so
  // that a refusal of its injected copy is due to the addition.
  const Case cases[] = {
      {"nfse-uri-empty.xml", R::None},
      // The signed element moved into a wrapper, the forged one in its place.
      {"nfse-wrapped.xml", R::ReferencePlacement},
      // Likewise, the forged one carrying the identifier as w:Id.
      {"nfse-namespaced-id.xml", R::IdentifierNamespace},
      // The forged one beside the signed element.
      {"nfse-namesake-sibling.xml", R::SameNameSibling},
      // The forged one inside the Signature of a whole-document reference,
      // which the enveloped transform leaves out of the digest.
      {"nfse-uri-empty-injected.xml", R::SignatureContent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string text = fixture(c.file);
    // Stops here on an empty text, which would otherwise show up as an unexpected rule and hide
    // the real cause.
    ASSERT_FALSE(text.empty());
    EXPECT_RULE(text, c.rule);
  }
}

}  // namespace
}  // namespace quorvix
