// The signature check: the first ds:Signature of a document, verified with
// the key its own KeyInfo carries (xmlsec with OpenSSL).
//
// Defences against signature wrapping: a reference may only point into the
// same document (URI "" or "#id"), only the enveloped-signature and
// canonicalisation transforms are allowed, and an ID that a reference names
// must occur exactly once in the document.

#include <xmlsec/xmlsec.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/rtl/sysutils/codepage.h"
#include "xml/xml_internal.h"
#include "xml/zelXMLUtils.h"

namespace quorvix {

namespace {

void silentXmlsecErrors(const char*, int, const char*, const char*, const char*, int, const char*) {}

void ensureXmlsec() {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    xmlimpl::ensureLibxml();
    xmlSecErrorsSetCallback(silentXmlsecErrors);
    if (xmlSecInit() < 0) {
      failure = "xmlsec could not be initialised";
    } else if (xmlSecCheckVersion() != 1) {
      failure = "the loaded xmlsec library is not compatible";
    } else if (xmlSecCryptoAppInit(nullptr) < 0) {
      failure = "the xmlsec crypto application layer could not be initialised";
    } else if (xmlSecCryptoInit() < 0) {
      failure = "the xmlsec crypto engine could not be initialised";
    }
  });
  if (!failure.empty()) throw Exception("Signature check unavailable: " + failure);
}

std::string attr(xmlNodePtr n, const char* name) {
  xmlChar* v = xmlGetNoNsProp(n, BAD_CAST name);
  std::string out = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return out;
}

bool hasAttr(xmlNodePtr n, const char* name) { return xmlHasNsProp(n, BAD_CAST name, nullptr) != nullptr; }

bool isDsig(xmlNodePtr n, const xmlChar* name) {
  return n != nullptr && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, name) && n->ns != nullptr &&
         xmlStrEqual(n->ns->href, xmlSecDSigNs);
}

bool isCanonicalisation(const std::string& href) {
  const xmlChar* allowed[] = {xmlSecHrefC14N,   xmlSecHrefC14NWithComments,   xmlSecHrefC14N11,
                              xmlSecHrefC14N11WithComments, xmlSecHrefExcC14N, xmlSecHrefExcC14NWithComments};
  for (const xmlChar* a : allowed)
    if (href == reinterpret_cast<const char*>(a)) return true;
  return false;
}

// Registers the Id, ID and id attributes of every element as IDs (the first
// of each value) and counts how often each value occurs.
void registerIds(xmlDocPtr doc, xmlNodePtr n, std::map<std::string, int>& counts) {
  for (; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next) {
      if (a->ns != nullptr) continue;
      const char* name = reinterpret_cast<const char*>(a->name);
      if (std::strcmp(name, "Id") != 0 && std::strcmp(name, "ID") != 0 && std::strcmp(name, "id") != 0) continue;
      xmlChar* v = xmlNodeListGetString(doc, a->children, 1);
      if (v == nullptr) continue;
      std::string value = reinterpret_cast<const char*>(v);
      if (++counts[value] == 1 && xmlGetID(doc, v) == nullptr) xmlAddID(nullptr, doc, v, a);
      xmlFree(v);
    }
    registerIds(doc, n->children, counts);
  }
}

// The structural checks that come before any cryptography.
bool referencesAcceptable(xmlNodePtr signature, const std::map<std::string, int>& idCounts) {
  xmlNodePtr signedInfo = xmlSecFindChild(signature, xmlSecNodeSignedInfo, xmlSecDSigNs);
  if (signedInfo == nullptr) return false;
  int references = 0;
  for (xmlNodePtr c = signedInfo->children; c != nullptr; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (isDsig(c, xmlSecNodeCanonicalizationMethod)) {
      if (!isCanonicalisation(attr(c, "Algorithm"))) return false;
      continue;
    }
    if (!isDsig(c, xmlSecNodeReference)) continue;
    ++references;
    if (!hasAttr(c, "URI")) return false;
    std::string uri = attr(c, "URI");
    if (!uri.empty()) {
      if (uri[0] != '#' || uri.size() == 1 || uri.find('(') != std::string::npos) return false;
      auto it = idCounts.find(uri.substr(1));
      if (it == idCounts.end() || it->second != 1) return false;
    }
    xmlNodePtr transforms = xmlSecFindChild(c, xmlSecNodeTransforms, xmlSecDSigNs);
    if (transforms == nullptr) continue;
    for (xmlNodePtr t = transforms->children; t != nullptr; t = t->next) {
      if (t->type != XML_ELEMENT_NODE) continue;
      if (!isDsig(t, xmlSecNodeTransform)) return false;
      std::string algorithm = attr(t, "Algorithm");
      if (algorithm != reinterpret_cast<const char*>(xmlSecHrefEnveloped) && !isCanonicalisation(algorithm))
        return false;
    }
  }
  return references > 0;
}

// One keys manager per thread: setting one up loads the system's
// certificate store, which is slow, and a manager is not shared between
// threads. It holds no keys; the key comes from each signature.
struct ManagerDeleter {
  void operator()(xmlSecKeysMngr* m) const { xmlSecKeysMngrDestroy(m); }
};

xmlSecKeysMngrPtr threadKeysManager() {
  thread_local std::unique_ptr<xmlSecKeysMngr, ManagerDeleter> manager;
  if (!manager) {
    xmlSecKeysMngrPtr m = xmlSecKeysMngrCreate();
    if (m == nullptr) return nullptr;
    if (xmlSecCryptoAppDefaultKeysMngrInit(m) < 0) {
      xmlSecKeysMngrDestroy(m);
      return nullptr;
    }
    manager.reset(m);
  }
  return manager.get();
}

bool verify(xmlNodePtr signature) {
  xmlSecKeysMngrPtr manager = threadKeysManager();
  if (manager == nullptr) return false;
  xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(manager);
  if (ctx == nullptr) return false;
  // The key comes from the signature itself; its certificate is not checked
  // against any authority (integrity with the embedded key only).
  ctx->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
  ctx->enabledReferenceUris = xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument;
  bool ok = xmlSecPtrListAdd(&ctx->keyInfoReadCtx.enabledKeyData, (xmlSecPtr)xmlSecKeyDataValueId) >= 0 &&
            xmlSecPtrListAdd(&ctx->keyInfoReadCtx.enabledKeyData, (xmlSecPtr)xmlSecKeyDataRsaId) >= 0 &&
            xmlSecPtrListAdd(&ctx->keyInfoReadCtx.enabledKeyData, (xmlSecPtr)xmlSecKeyDataX509Id) >= 0;
  if (ok) ok = xmlSecDSigCtxVerify(ctx, signature) == 0 && ctx->status == xmlSecDSigStatusSucceeded;
  xmlSecDSigCtxDestroy(ctx);
  return ok;
}

}  // namespace

bool IsValidSignature(const std::string& aXML) {
  ensureXmlsec();
  try {
    XmlParseError error;
    auto tree = xmlimpl::parseUtf8(AnsiToUtf8(aXML), error);
    if (!tree) return false;
    xmlDocPtr doc = tree->doc;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (root == nullptr) return false;
    xmlimpl::ErrorCapture capture;  // keeps libxml2's complaints off stderr
    xmlimpl::NoExternalLoads noLoads;
    xmlNodePtr signature = xmlSecFindNode(root, xmlSecNodeSignature, xmlSecDSigNs);
    if (signature == nullptr) return false;
    std::map<std::string, int> idCounts;
    registerIds(doc, root, idCounts);
    if (!referencesAcceptable(signature, idCounts)) return false;
    return verify(signature);
  } catch (...) {
    return false;
  }
}

}  // namespace quorvix
