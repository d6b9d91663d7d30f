// The signature check's cryptography and the rules on the signature's shape,
// verified with the key the document's own KeyInfo carries (xmlsec with
// OpenSSL). Built as the module the XML library loads at its first check
// (see signature_module.h); texts are UTF-8, made ANSI by the caller.
//
// The key comes from the document itself, so a signature proves nothing
// unless what it covers is what a reader of the document takes to be the
// signed content. Before any cryptography the signature must therefore have
// the enveloped shape the invoice documents use (see SignatureRule): the
// signed element beside or around the signature, found by one unambiguous
// identifier, nothing unsigned hiding inside the Signature element. Every
// refusal names the rule that failed.

// xmlsec.h first: it sets up what the other xmlsec headers expect.
#include <xmlsec/xmlsec.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/list.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include <libxml/valid.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "xml/signature_module/signature_module.h"
#include "xml/zelXMLUtils.h"

namespace quorvix {

namespace {

// Transforms per reference: enveloped plus canonicalisation is what is used;
// the bound keeps a reference from repeating the document's cost.
constexpr int kMaxTransforms = 4;

// The first xmlsec error of the calling thread's current check, if one is
// being collected (xmlsec reports through a process-wide callback).
thread_local std::string* tlXmlsecError = nullptr;

void collectXmlsecError(const char*, int, const char*, const char* errorObject, const char* errorSubject, int,
                        const char* msg) {
  if (tlXmlsecError == nullptr || !tlXmlsecError->empty()) return;
  std::string text = msg != nullptr ? msg : "";
  if (errorSubject != nullptr && *errorSubject) text = std::string(errorSubject) + (text.empty() ? "" : ": " + text);
  if (errorObject != nullptr && *errorObject) text = std::string(errorObject) + " " + text;
  *tlXmlsecError = text.empty() ? std::string("unknown error") : text;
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

bool sameQualifiedName(xmlNodePtr a, xmlNodePtr b) {
  if (!xmlStrEqual(a->name, b->name)) return false;
  const xmlChar* na = a->ns ? a->ns->href : nullptr;
  const xmlChar* nb = b->ns ? b->ns->href : nullptr;
  return xmlStrEqual(na, nb) || (na == nullptr && nb == nullptr);
}

// The element's name as written (prefix:local), ANSI.
std::string nameOf(xmlNodePtr n) {
  if (n == nullptr) return "(none)";
  if (n->type == XML_DOCUMENT_NODE) return "the document";
  std::string name = reinterpret_cast<const char*>(n->name);
  if (n->ns != nullptr && n->ns->prefix != nullptr) name = reinterpret_cast<const char*>(n->ns->prefix) + (":" + name);
  return name;
}

std::string quoted(const std::string& utf8) { return "\"" + utf8 + "\""; }

xmlNodePtr firstElement(xmlNodePtr n) {
  while (n != nullptr && n->type != XML_ELEMENT_NODE) n = n->next;
  return n;
}
xmlNodePtr nextElement(xmlNodePtr n) { return firstElement(n->next); }

// Text other than white space among the children (content that the element's
// schema has no room for, and that an enveloped digest never covers).
bool hasLooseText(xmlNodePtr parent) {
  for (xmlNodePtr c = parent->children; c != nullptr; c = c->next) {
    if (c->type != XML_TEXT_NODE && c->type != XML_CDATA_SECTION_NODE) continue;
    for (const xmlChar* p = c->content; p != nullptr && *p; ++p)
      if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return true;
  }
  return false;
}

bool isCanonicalisation(const std::string& href) {
  const xmlChar* allowed[] = {xmlSecHrefC14N,    xmlSecHrefC14NWithComments,
                              xmlSecHrefC14N11,  xmlSecHrefC14N11WithComments,
                              xmlSecHrefExcC14N, xmlSecHrefExcC14NWithComments};
  for (const xmlChar* a : allowed)
    if (href == reinterpret_cast<const char*>(a)) return true;
  return false;
}

bool isIdentifierName(const xmlChar* name) {
  return xmlStrEqual(name, BAD_CAST "Id") || xmlStrEqual(name, BAD_CAST "ID") || xmlStrEqual(name, BAD_CAST "id");
}

using Verdict = std::optional<SignatureVerdict>;

SignatureVerdict fail(SignatureRule rule, std::string reason) { return SignatureVerdict{rule, std::move(reason)}; }

struct Reference {
  xmlNodePtr node;
  std::string uri;  // UTF-8
  std::string id() const { return uri.empty() ? std::string() : uri.substr(1); }
};

// One reference: its URI form, its children and its transforms.
Verdict checkReference(const Reference& ref) {
  if (!hasAttr(ref.node, "URI")) return fail(SignatureRule::ReferenceForm, "a ds:Reference has no URI");
  const std::string& uri = ref.uri;
  if (!uri.empty() && (uri[0] != '#' || uri.size() == 1 || uri.find('(') != std::string::npos))
    return fail(SignatureRule::ReferenceForm,
                "reference URI " + quoted(uri) + " is not accepted: only \"\" or \"#identifier\"");
  xmlNodePtr c = firstElement(ref.node->children);
  if (isDsig(c, xmlSecNodeTransforms)) {
    int count = 0;
    for (xmlNodePtr t = firstElement(c->children); t != nullptr; t = nextElement(t)) {
      if (!isDsig(t, xmlSecNodeTransform))
        return fail(SignatureRule::SignatureContent, "ds:Transforms holds an unexpected element " + nameOf(t));
      if (++count > kMaxTransforms)
        return fail(SignatureRule::Transform,
                    "a reference has more than " + std::to_string(kMaxTransforms) + " transforms");
      std::string algorithm = attr(t, "Algorithm");
      if (algorithm != reinterpret_cast<const char*>(xmlSecHrefEnveloped) && !isCanonicalisation(algorithm))
        return fail(SignatureRule::Transform, "transform " + quoted(algorithm) +
                                                  " is not accepted: only enveloped-signature and canonicalisation");
    }
    c = nextElement(c);
  }
  if (!isDsig(c, xmlSecNodeDigestMethod))
    return fail(SignatureRule::SignatureContent, "a ds:Reference lacks ds:DigestMethod where " + nameOf(c) + " is");
  c = nextElement(c);
  if (!isDsig(c, xmlSecNodeDigestValue))
    return fail(SignatureRule::SignatureContent, "a ds:Reference lacks ds:DigestValue where " + nameOf(c) + " is");
  if (nextElement(c) != nullptr)
    return fail(SignatureRule::SignatureContent,
                "a ds:Reference holds an unexpected element " + nameOf(nextElement(c)));
  return std::nullopt;
}

// SignedInfo: CanonicalizationMethod, SignatureMethod, 1..16 references.
Verdict checkSignedInfo(xmlNodePtr signedInfo, std::vector<Reference>& refs) {
  xmlNodePtr c = firstElement(signedInfo->children);
  if (!isDsig(c, xmlSecNodeCanonicalizationMethod))
    return fail(SignatureRule::SignatureContent, "ds:SignedInfo does not begin with ds:CanonicalizationMethod");
  std::string c14n = attr(c, "Algorithm");
  if (!isCanonicalisation(c14n))
    return fail(SignatureRule::Transform, "canonicalisation " + quoted(c14n) + " is not accepted");
  c = nextElement(c);
  if (!isDsig(c, xmlSecNodeSignatureMethod))
    return fail(SignatureRule::SignatureContent, "ds:SignedInfo lacks ds:SignatureMethod");
  // Counted before anything is looked at per reference: the bound is what
  // keeps a document with thousands of them cheap to refuse.
  int count = 0;
  for (xmlNodePtr r = nextElement(c); r != nullptr; r = nextElement(r)) {
    if (!isDsig(r, xmlSecNodeReference))
      return fail(SignatureRule::SignatureContent, "ds:SignedInfo holds an unexpected element " + nameOf(r));
    ++count;
  }
  if (count == 0) return fail(SignatureRule::SignatureContent, "ds:SignedInfo holds no ds:Reference");
  if (count > kMaxSignatureReferences)
    return fail(SignatureRule::TooManyReferences, "the signature has " + std::to_string(count) +
                                                      " references; at most " +
                                                      std::to_string(kMaxSignatureReferences) + " are accepted");
  if (hasLooseText(signedInfo)) return fail(SignatureRule::SignatureContent, "ds:SignedInfo holds text");
  for (xmlNodePtr r = nextElement(c); r != nullptr; r = nextElement(r)) {
    xmlChar* uri = xmlGetNoNsProp(r, BAD_CAST "URI");
    refs.push_back({r, uri ? reinterpret_cast<const char*>(uri) : ""});
    xmlFree(uri);
    if (Verdict v = checkReference(refs.back())) return v;
  }
  return std::nullopt;
}

// KeyInfo: only X509Data with X509 children, at least one certificate.
Verdict checkKeyInfo(xmlNodePtr keyInfo) {
  static const char* const kX509Children[] = {"X509Certificate", "X509IssuerSerial", "X509SubjectName", "X509SKI",
                                              "X509CRL"};
  bool certificate = false;
  if (hasLooseText(keyInfo)) return fail(SignatureRule::SignatureContent, "ds:KeyInfo holds text");
  for (xmlNodePtr d = firstElement(keyInfo->children); d != nullptr; d = nextElement(d)) {
    if (!isDsig(d, xmlSecNodeX509Data))
      return fail(SignatureRule::SignatureContent,
                  "ds:KeyInfo may hold only certificate data (ds:X509Data), not " + nameOf(d));
    if (hasLooseText(d)) return fail(SignatureRule::SignatureContent, "ds:X509Data holds text");
    for (xmlNodePtr x = firstElement(d->children); x != nullptr; x = nextElement(x)) {
      bool known = false;
      for (const char* name : kX509Children) known = known || isDsig(x, BAD_CAST name);
      if (!known) return fail(SignatureRule::SignatureContent, "ds:X509Data holds an unexpected element " + nameOf(x));
      certificate = certificate || isDsig(x, xmlSecNodeX509Certificate);
    }
  }
  if (!certificate) return fail(SignatureRule::SignatureContent, "ds:KeyInfo carries no ds:X509Certificate");
  return std::nullopt;
}

// Signature: SignedInfo, SignatureValue, KeyInfo, then only Objects that a
// reference names.
Verdict checkSignature(xmlNodePtr signature, std::vector<Reference>& refs) {
  xmlNodePtr c = firstElement(signature->children);
  if (!isDsig(c, xmlSecNodeSignedInfo))
    return fail(SignatureRule::SignatureContent, "ds:Signature does not begin with ds:SignedInfo");
  if (Verdict v = checkSignedInfo(c, refs)) return v;
  c = nextElement(c);
  if (!isDsig(c, xmlSecNodeSignatureValue))
    return fail(SignatureRule::SignatureContent, "ds:SignatureValue does not follow ds:SignedInfo");
  c = nextElement(c);
  if (!isDsig(c, xmlSecNodeKeyInfo))
    return fail(SignatureRule::SignatureContent, "ds:KeyInfo with the certificate does not follow ds:SignatureValue");
  if (Verdict v = checkKeyInfo(c)) return v;
  std::set<std::string> referenced;
  for (const Reference& r : refs) referenced.insert(r.id());
  for (c = nextElement(c); c != nullptr; c = nextElement(c)) {
    if (!isDsig(c, xmlSecNodeObject))
      return fail(
          SignatureRule::SignatureContent,
          "ds:Signature may hold only SignedInfo, SignatureValue, KeyInfo and referenced Object elements, not " +
              nameOf(c));
    if (!hasAttr(c, "Id") || referenced.count(attr(c, "Id")) == 0)
      return fail(SignatureRule::SignatureContent, "ds:Signature holds a ds:Object that no reference signs");
  }
  if (hasLooseText(signature)) return fail(SignatureRule::SignatureContent, "ds:Signature holds text");
  return std::nullopt;
}

struct Carrier {
  xmlNodePtr element;
  xmlAttrPtr attribute;
};

// Every attribute named Id, ID or id (in any namespace) whose value is one of
// the wanted identifiers; and drops every identifier registration the parser
// made (xml:id, internal DTD declarations), so that only ours count.
std::map<std::string, std::vector<Carrier>> findCarriers(xmlDocPtr doc, const std::set<std::string>& wanted) {
  std::map<std::string, std::vector<Carrier>> out;
  for (xmlNodePtr n = xmlDocGetRootElement(doc); n != nullptr;) {
    if (n->type == XML_ELEMENT_NODE) {
      for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next) {
        if (a->atype == XML_ATTRIBUTE_ID) xmlRemoveID(doc, a);
        if (!isIdentifierName(a->name)) continue;
        xmlChar* v = xmlNodeListGetString(doc, a->children, 1);
        std::string value = v ? reinterpret_cast<const char*>(v) : "";
        xmlFree(v);
        if (wanted.count(value)) out[value].push_back({n, a});
      }
      if (n->children != nullptr) {
        n = n->children;
        continue;
      }
    }
    while (n != nullptr && n->next == nullptr) n = n->parent == reinterpret_cast<xmlNodePtr>(doc) ? nullptr : n->parent;
    if (n != nullptr) n = n->next;
  }
  return out;
}

bool isInside(xmlNodePtr node, xmlNodePtr ancestor) {
  for (; node != nullptr; node = node->parent)
    if (node == ancestor) return true;
  return false;
}

// Where each reference points: one no-namespace identifier carried by one
// element, beside or around the signature, with no namesake sibling.
Verdict checkTargets(xmlDocPtr doc, xmlNodePtr signature, const std::vector<Reference>& refs) {
  std::set<std::string> wanted;
  for (const Reference& r : refs)
    if (!r.uri.empty()) wanted.insert(r.id());
  auto carriers = findCarriers(doc, wanted);
  xmlNodePtr parent = signature->parent;
  for (const Reference& r : refs) {
    xmlNodePtr target = nullptr;
    if (r.uri.empty()) {
      target = xmlDocGetRootElement(doc);
    } else {
      const std::string id = r.id();
      const auto& list = carriers[id];
      std::set<xmlNodePtr> elements;
      for (const Carrier& c : list) {
        if (c.attribute->ns != nullptr)
          return fail(SignatureRule::IdentifierNamespace,
                      "identifier " + quoted(id) + " is carried by the namespaced attribute " +
                          reinterpret_cast<const char*>(c.attribute->ns->prefix ? c.attribute->ns->prefix
                                                                                 : BAD_CAST "") +
                          ":" + reinterpret_cast<const char*>(c.attribute->name) + " of " +
                          nameOf(c.element) + "; identifiers are attributes in no namespace");
        elements.insert(c.element);
      }
      if (elements.empty())
        return fail(SignatureRule::IdentifierMissing, "no element carries identifier " + quoted(id));
      if (elements.size() > 1)
        return fail(SignatureRule::IdentifierNotUnique, "identifier " + quoted(id) + " is carried by " +
                                                            std::to_string(elements.size()) +
                                                            " elements; exactly one may carry it");
      target = *elements.begin();
      // xmlsec resolves "#id" through the document's identifier table.
      xmlChar* value = xmlNodeListGetString(doc, list.front().attribute->children, 1);
      xmlAddID(nullptr, doc, value, list.front().attribute);
      xmlFree(value);
    }
    if (isDsig(target, xmlSecNodeObject) && target->parent == signature) continue;
    if (isInside(target, signature))
      return fail(SignatureRule::ReferencePlacement,
                  "the signed element " + nameOf(target) + " is the signature itself or inside it");
    if (target != parent && target->parent != parent)
      return fail(SignatureRule::ReferencePlacement, "the signed element " + nameOf(target) +
                                                         " is neither the parent of the signature (" + nameOf(parent) +
                                                         ") nor a child of that parent");
    if (target->parent != nullptr && target->parent->type == XML_ELEMENT_NODE) {
      for (xmlNodePtr s = firstElement(target->parent->children); s != nullptr; s = nextElement(s))
        if (s != target && sameQualifiedName(s, target))
          return fail(SignatureRule::SameNameSibling,
                      "the signed element " + nameOf(target) + " has a sibling of the same name");
    }
  }
  return std::nullopt;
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

struct ErrorCollection {
  std::string first;
  std::string* previous;
  ErrorCollection() : previous(tlXmlsecError) { tlXmlsecError = &first; }
  ~ErrorCollection() { tlXmlsecError = previous; }
  ErrorCollection(const ErrorCollection&) = delete;
  ErrorCollection& operator=(const ErrorCollection&) = delete;
};

SignatureVerdict verify(xmlNodePtr signature) {
  ErrorCollection errors;
  auto unverifiable = [&](const std::string& what) {
    return fail(SignatureRule::Unverifiable, "the signature could not be checked: " + what);
  };
  xmlSecKeysMngrPtr manager = threadKeysManager();
  if (manager == nullptr) return unverifiable("no keys manager");
  std::unique_ptr<xmlSecDSigCtx, void (*)(xmlSecDSigCtxPtr)> ctx(xmlSecDSigCtxCreate(manager), xmlSecDSigCtxDestroy);
  if (!ctx) return unverifiable("no signature context");
  // The key comes from the signature itself; its certificate is not checked
  // against any authority (integrity with the embedded key only).
  ctx->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
  ctx->enabledReferenceUris = xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument;
  if (xmlSecPtrListAdd(&ctx->keyInfoReadCtx.enabledKeyData, (xmlSecPtr)xmlSecKeyDataValueId) < 0 ||
      xmlSecPtrListAdd(&ctx->keyInfoReadCtx.enabledKeyData, (xmlSecPtr)xmlSecKeyDataRsaId) < 0 ||
      xmlSecPtrListAdd(&ctx->keyInfoReadCtx.enabledKeyData, (xmlSecPtr)xmlSecKeyDataX509Id) < 0)
    return unverifiable("key data not enabled");
  if (xmlSecDSigCtxVerify(ctx.get(), signature) < 0) return unverifiable(errors.first);
  if (ctx->status == xmlSecDSigStatusSucceeded) return SignatureVerdict{SignatureRule::None, ""};
  xmlSecSize n = xmlSecPtrListGetSize(&ctx->signedInfoReferences);
  for (xmlSecSize i = 0; i < n; ++i) {
    auto* ref = static_cast<xmlSecDSigReferenceCtxPtr>(xmlSecPtrListGetItem(&ctx->signedInfoReferences, i));
    if (ref != nullptr && ref->status != xmlSecDSigStatusSucceeded)
      return fail(SignatureRule::Digest, "the digest of reference " +
                                             quoted(ref->uri ? reinterpret_cast<const char*>(ref->uri) : "") +
                                             " does not match: the signed content was changed");
  }
  return fail(SignatureRule::SignatureValue, "the signature value does not verify with the certificate in ds:KeyInfo");
}


const char* initialise() {
  static const char* const failure = [] () -> const char* {
    xmlSecErrorsSetCallback(collectXmlsecError);
    if (xmlSecInit() < 0) return "xmlsec could not be initialised";
    if (xmlSecCheckVersion() != 1) return "the loaded xmlsec library is not compatible";
    if (xmlSecCryptoAppInit(nullptr) < 0) return "the xmlsec crypto application layer could not be initialised";
    if (xmlSecCryptoInit() < 0) return "the xmlsec crypto engine could not be initialised";
    return nullptr;
  }();
  return failure;
}

char* copyText(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

int verifyEntry(xmlDocPtr doc, char** reason) {
  *reason = nullptr;
  SignatureVerdict verdict;
  try {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    xmlNodePtr signature = root ? xmlSecFindNode(root, xmlSecNodeSignature, xmlSecDSigNs) : nullptr;
    std::vector<Reference> refs;
    if (root == nullptr) {
      verdict = fail(SignatureRule::NotXml, "the document has no root element");
    } else if (signature == nullptr) {
      verdict = fail(SignatureRule::NoSignature, "the document has no ds:Signature element");
    } else if (Verdict v = checkSignature(signature, refs)) {
      verdict = *v;
    } else if (Verdict t = checkTargets(doc, signature, refs)) {
      verdict = *t;
    } else {
      verdict = verify(signature);
    }
  } catch (const std::exception& e) {
    verdict = fail(SignatureRule::Unverifiable, std::string("the signature could not be checked: ") + e.what());
  }
  if (!verdict.Valid()) *reason = copyText(verdict.reason);
  return static_cast<int>(verdict.rule);
}

const QvxSignatureModule kModule = {QVX_SIGNATURE_MODULE_INTERFACE, initialise, verifyEntry};

}  // namespace

}  // namespace quorvix

extern "C" __attribute__((visibility("default"))) const QvxSignatureModule* QvxSignatureModuleEntry(void) {
  return &quorvix::kModule;
}
