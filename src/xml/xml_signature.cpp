// The signature check: the document is parsed here; the rules on the
// signature's shape and the cryptography are in the signature module (see
// signature_module/signature_module.h), loaded with dlopen at the first
// check so that xmlsec and its crypto back end are loaded only by the
// programs that check signatures.
//
// The module is looked up from the file of the program or shared library
// that holds this code: beside it (the installed library's folder), then in
// the library folder of its prefix (an installed program), then, for a file
// of the build tree, where the build puts the module.

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <libxml/parser.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/codepage.h"
#include "xml/signature_module/signature_module.h"
#include "xml/xml_internal.h"
#include "xml/zelXMLUtils.h"

#ifndef QUORVIX_SIGNATURE_MODULE
#define QUORVIX_SIGNATURE_MODULE "quorvix_signature.so"
#endif
#ifndef QUORVIX_BIN_TO_LIB
#define QUORVIX_BIN_TO_LIB "../lib"
#endif

namespace quorvix {

namespace {

SignatureVerdict fail(SignatureRule rule, std::string reason) { return SignatureVerdict{rule, std::move(reason)}; }

// The resolved folder (with a trailing slash) of the file this code was
// loaded from: the shared library that holds it, or the program itself.
std::string ownFolder() {
  static const char anchor = 0;
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(&anchor, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return {};
  // The program's own entry has no name; its file is the process's image.
  const char* file = map != nullptr && map->l_name != nullptr && *map->l_name ? map->l_name : "/proc/self/exe";
  char resolved[PATH_MAX];
  if (::realpath(file, resolved) == nullptr) return {};
  std::string full = resolved;
  return full.substr(0, full.rfind('/') + 1);
}

std::vector<std::string> moduleCandidates() {
  const std::string dir = ownFolder();
  std::vector<std::string> out;
  if (!dir.empty()) {
    out.push_back(dir + QUORVIX_SIGNATURE_MODULE);
    out.push_back(dir + QUORVIX_BIN_TO_LIB "/" QUORVIX_SIGNATURE_MODULE);
  }
#if defined(QUORVIX_BUILD_TREE) && defined(QUORVIX_SIGNATURE_MODULE_BUILD_DIR)
  // Only a file of this build tree looks in the build's own folder: an
  // installed copy never loads code from where it was built.
  const std::string tree = QUORVIX_BUILD_TREE "/";
  if (dir.compare(0, tree.size(), tree) == 0)
    out.push_back(QUORVIX_SIGNATURE_MODULE_BUILD_DIR "/" QUORVIX_SIGNATURE_MODULE);
#endif
  return out;
}

// The module's entry points, loaded and set up once; why not, when it could
// not be (the same text for every later check).
const QvxSignatureModule* loadModule(std::string& failure) {
  const std::vector<std::string> candidates = moduleCandidates();
  std::string tried;
  for (const std::string& path : candidates) {
    tried += (tried.empty() ? "" : ", ") + path;
    if (::access(path.c_str(), F_OK) != 0) continue;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      failure = "the signature module " + path + " could not be loaded: " + (why ? why : "unknown error");
      return nullptr;
    }
    // Never closed: xmlsec keeps process-wide state once set up.
    auto entry = reinterpret_cast<QvxSignatureModuleEntryFn>(::dlsym(handle, QVX_SIGNATURE_MODULE_ENTRY));
    const QvxSignatureModule* module = entry ? entry() : nullptr;
    if (module == nullptr || module->interfaceVersion != QVX_SIGNATURE_MODULE_INTERFACE) {
      failure = "the signature module " + path + " does not belong to this version";
      return nullptr;
    }
    xmlimpl::ensureLibxml();
    if (const char* why = module->initialise()) {
      failure = why;
      return nullptr;
    }
    return module;
  }
  failure = "the signature module " QUORVIX_SIGNATURE_MODULE " was not found (looked for " +
            (tried.empty() ? std::string("no path: the program's own file is unknown") : tried) + ")";
  return nullptr;
}

const QvxSignatureModule& signatureModule() {
  static std::once_flag once;
  static const QvxSignatureModule* module = nullptr;
  static std::string failure;
  std::call_once(once, [] { module = loadModule(failure); });
  if (module == nullptr) throw Exception("Signature check unavailable: " + failure);
  return *module;
}

// The module's checks and cryptography over a parsed document.
SignatureVerdict verifyDocument(const QvxSignatureModule& module, xmlDocPtr doc) {
  if (xmlDocGetRootElement(doc) == nullptr) return fail(SignatureRule::NotXml, "the document has no root element");
  xmlimpl::ErrorCapture capture;  // keeps libxml2's complaints off stderr
  xmlimpl::NoExternalLoads noLoads;
  char* reason = nullptr;
  // The crypto back end changes the process's time zone settings while it
  // reads certificate dates (TZ and tzset, shared by every thread): one check
  // at a time.
  static std::mutex verifyLock;
  int rule;
  {
    std::lock_guard<std::mutex> hold(verifyLock);
    rule = module.verify(doc, &reason);
  }
  std::unique_ptr<char, void (*)(void*)> owned(reason, std::free);
  if (rule == static_cast<int>(SignatureRule::None)) return SignatureVerdict{SignatureRule::None, ""};
  if (rule < 0 || rule > static_cast<int>(SignatureRule::Unverifiable))
    return fail(SignatureRule::Unverifiable, "the signature could not be checked: unknown verdict");
  if (reason == nullptr) return fail(SignatureRule::Unverifiable, "the signature could not be checked: out of memory");
  return fail(static_cast<SignatureRule>(rule), xmlimpl::toAnsi(std::string_view(reason)));
}

}  // namespace

SignatureVerdict VerifySignature(const std::string& aXML) {
  const QvxSignatureModule& module = signatureModule();
  try {
    XmlParseError error;
    auto tree = xmlimpl::parseUtf8(AnsiToUtf8(aXML), error);
    if (!tree) return fail(SignatureRule::NotXml, "the document does not parse: " + error.reason);
    return verifyDocument(module, tree->doc);
  } catch (const std::exception& e) {
    return fail(SignatureRule::Unverifiable, std::string("the signature could not be checked: ") + e.what());
  }
}

SignatureVerdict VerifySignatureBytes(std::string_view bytes) {
  const QvxSignatureModule& module = signatureModule();
  try {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
      return fail(SignatureRule::NotXml, "the document does not parse: document too large");
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(nullptr, xmlFreeDoc);
    std::string reason;
    int line = 0;
    {
      xmlimpl::ErrorCapture capture;
      xmlimpl::NoExternalLoads noLoads;
      std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(xmlNewParserCtxt(), xmlFreeParserCtxt);
      if (!ctxt) return fail(SignatureRule::Unverifiable, "the signature could not be checked: out of memory");
      // The document's own byte-order mark or declaration names its encoding.
      doc.reset(xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                  xmlimpl::documentParseOptions() & ~XML_PARSE_IGNORE_ENC));
      const bool ok = doc && ctxt->wellFormed && ctxt->nsWellFormed;
      if (!ok) {
        for (const auto& item : capture.Items())
          if (item.level >= XML_ERR_ERROR) {
            reason = item.message;
            line = item.line;
            break;
          }
        if (reason.empty() && ctxt->lastError.message) reason = ctxt->lastError.message;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
        if (line == 0) line = ctxt->lastError.line;
        doc.reset();
      }
    }
    if (!doc)
      return fail(SignatureRule::NotXml, "the document does not parse: " +
                                             (line > 0 ? "line " + std::to_string(line) + ": " : std::string()) +
                                             xmlimpl::toAnsi(reason));
    return verifyDocument(module, doc.get());
  } catch (const std::exception& e) {
    return fail(SignatureRule::Unverifiable, std::string("the signature could not be checked: ") + e.what());
  }
}

bool IsValidSignature(const std::string& aXML) { return VerifySignature(aXML).Valid(); }

}  // namespace quorvix
