// Compiled XSD schemas, shared process-wide, and validation against them.
//
// A compiled libxml2 schema is read-only once built, so any number of
// threads validate against one at the same time, each with a validation
// context of its own. The cache is keyed by the set of (namespace, file)
// together with each file's size and modification time, so an edited main
// schema is compiled again; an edit of an imported file alone is not seen
// until the process restarts or the entry is evicted.

#include <libxml/uri.h>
#include <libxml/xmlschemas.h>
#include <libxml/schemasInternals.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/rtl/sysutils/codepage.h"
#include "xml/xml_internal.h"
#include "xml/zelXMLUtils.h"

namespace quorvix {

namespace xmlimpl {

struct CompiledSchema {
  xmlSchemaPtr schema = nullptr;
  std::string targetNamespace;  // UTF-8
  ~CompiledSchema() {
    if (schema) xmlSchemaFree(schema);
  }
};

}  // namespace xmlimpl

namespace {

using xmlimpl::CompiledSchema;
using SchemaPtr = std::shared_ptr<const CompiledSchema>;

constexpr const char* kXsdNamespace = "http://www.w3.org/2001/XMLSchema";
constexpr std::size_t kCacheCapacity = 64;

struct CacheState {
  std::map<std::string, SchemaPtr> entries;
  std::vector<std::string> order;  // insertion order, for eviction
};

CacheState& cache() {
  static CacheState state;
  return state;
}

std::string fileStamp(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return "missing";
  return std::to_string(static_cast<long long>(st.st_size)) + ":" +
         std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." +
         std::to_string(static_cast<long long>(st.st_mtim.tv_nsec));
}

std::string cacheKey(const std::vector<std::pair<std::string, std::string>>& set) {
  std::string key;
  for (const auto& [ns, file] : set) {
    key += ns;
    key += '\x01';
    key += file;
    key += '\x01';
    key += fileStamp(file);
    key += '\x02';
  }
  return key;
}

SchemaPtr lookup(const std::string& key) {
  std::lock_guard<std::mutex> lock(ValidationLock());
  auto& c = cache();
  auto it = c.entries.find(key);
  return it == c.entries.end() ? nullptr : it->second;
}

SchemaPtr store(const std::string& key, SchemaPtr schema) {
  std::lock_guard<std::mutex> lock(ValidationLock());
  auto& c = cache();
  auto [it, inserted] = c.entries.emplace(key, schema);
  if (!inserted) return it->second;  // another thread compiled it first
  c.order.push_back(key);
  while (c.order.size() > kCacheCapacity) {
    c.entries.erase(c.order.front());
    c.order.erase(c.order.begin());
  }
  return schema;
}

std::string xmlEscapeAttr(const std::string& s) {
  std::string out;
  for (char ch : s) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default: out += ch;
    }
  }
  return out;
}

// A file name as a URI that libxml2 resolves (blanks and the like escaped).
std::string fileUri(const std::string& utf8Path) {
  xmlChar* uri = xmlPathToURI(BAD_CAST utf8Path.c_str());
  std::string out = uri ? reinterpret_cast<const char*>(uri) : utf8Path;
  xmlFree(uri);
  return out;
}

// Compiles from a parser context; raises EOleException with libxml2's reason.
SchemaPtr compile(xmlSchemaParserCtxtPtr parser, const std::string& what) {
  if (parser == nullptr) throw EOleException("out of memory creating a schema parser for " + what);
  xmlimpl::ErrorCapture capture;
  xmlSchemaPtr schema = xmlSchemaParse(parser);
  xmlSchemaFreeParserCtxt(parser);
  if (schema == nullptr)
    throw EOleException(Utf8ToAnsi(capture.AllMessages("the schema could not be compiled")) + " (" + what + ")");
  auto compiled = std::make_shared<CompiledSchema>();
  compiled->schema = schema;
  if (schema->targetNamespace) compiled->targetNamespace = reinterpret_cast<const char*>(schema->targetNamespace);
  return compiled;
}

SchemaPtr compileFile(const std::string& utf8Path) {
  xmlimpl::ensureLibxml();
  struct stat st {};
  if (::stat(utf8Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw EOleException("The schema file was not found: " + Utf8ToAnsi(utf8Path));
  return compile(xmlSchemaNewParserCtxt(fileUri(utf8Path).c_str()), Utf8ToAnsi(utf8Path));
}

// One schema that imports every added (namespace, file).
SchemaPtr compileComposite(const std::vector<std::pair<std::string, std::string>>& set) {
  xmlimpl::ensureLibxml();
  std::string text = std::string("<xs:schema xmlns:xs=\"") + kXsdNamespace + "\">";
  for (const auto& [ns, file] : set) {
    if (ns.empty())
      text += "<xs:include schemaLocation=\"" + xmlEscapeAttr(fileUri(file)) + "\"/>";
    else
      text += "<xs:import namespace=\"" + xmlEscapeAttr(ns) + "\" schemaLocation=\"" +
              xmlEscapeAttr(fileUri(file)) + "\"/>";
  }
  text += "</xs:schema>";
  return compile(xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size())), "composed schema");
}

SchemaPtr cachedSchema(const std::vector<std::pair<std::string, std::string>>& set) {
  std::string key = cacheKey(set);
  if (auto hit = lookup(key)) return hit;
  SchemaPtr compiled = set.size() == 1 ? compileFile(set.front().second) : compileComposite(set);
  return store(key, std::move(compiled));
}

bool hasEntityReference(xmlNodePtr n) {
  for (; n != nullptr; n = n->next) {
    if (n->type == XML_ENTITY_REF_NODE) return true;
    if (n->type != XML_ELEMENT_NODE) continue;
    for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next)
      if (hasEntityReference(a->children)) return true;
    if (hasEntityReference(n->children)) return true;
  }
  return false;
}

// Replaces the entity references below n by what they stand for: attribute
// values by their text, content by the replacement text parsed in place
// (nested internal entities substituted, external ones never loaded).
void substituteEntities(xmlDocPtr doc, xmlNodePtr n) {
  while (n != nullptr) {
    xmlNodePtr next = n->next;
    if (n->type == XML_ELEMENT_NODE) {
      for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next) {
        if (!hasEntityReference(a->children)) continue;
        xmlChar* value = xmlNodeListGetString(doc, a->children, 1);
        xmlFreeNodeList(a->children);
        a->children = a->last = nullptr;
        xmlNodePtr text = xmlNewDocText(doc, value ? value : BAD_CAST "");
        xmlFree(value);
        if (text == nullptr) throw EOleException("out of memory expanding entity references");
        text->parent = reinterpret_cast<xmlNodePtr>(a);
        a->children = a->last = text;
      }
      substituteEntities(doc, n->children);
    } else if (n->type == XML_ENTITY_REF_NODE && n->parent != nullptr && n->parent->type == XML_ELEMENT_NODE) {
      xmlEntityPtr entity = xmlGetDocEntity(doc, n->name);
      xmlNodePtr list = nullptr;
      if (entity != nullptr && entity->etype == XML_INTERNAL_GENERAL_ENTITY && entity->content != nullptr) {
        const int length = xmlStrlen(entity->content);
        if (xmlParseInNodeContext(n->parent, reinterpret_cast<const char*>(entity->content), length,
                                  xmlimpl::documentParseOptions() | XML_PARSE_NOENT, &list) != XML_ERR_OK) {
          xmlFreeNodeList(list);
          list = nullptr;
        }
      }
      // What cannot be expanded (an external entity) stands as nothing.
      for (xmlNodePtr item = list; item != nullptr;) {
        xmlNodePtr following = item->next;
        xmlUnlinkNode(item);
        xmlAddPrevSibling(n, item);
        item = following;
      }
      xmlUnlinkNode(n);
      xmlFreeNode(n);
    }
    n = next;
  }
}

// The document to validate: itself, or a copy with its entity references
// expanded (the validator refuses entity reference nodes, which the parser
// keeps). The expansion was bounded when the document was parsed.
struct ValidationTarget {
  xmlDocPtr doc = nullptr;
  xmlDocPtr copy = nullptr;
  explicit ValidationTarget(xmlDocPtr original) : doc(original) {
    if (original == nullptr || original->intSubset == nullptr || original->intSubset->entities == nullptr ||
        !hasEntityReference(original->children))
      return;
    copy = xmlCopyDoc(original, 1);
    if (copy == nullptr) throw EOleException("out of memory copying the document to validate");
    substituteEntities(copy, copy->children);
    doc = copy;
  }
  ~ValidationTarget() {
    if (copy) xmlFreeDoc(copy);
  }
  ValidationTarget(const ValidationTarget&) = delete;
  ValidationTarget& operator=(const ValidationTarget&) = delete;
};

}  // namespace

std::mutex& ValidationLock() {
  // Created on first use, exactly once also when several threads arrive
  // together; lives until the process ends.
  static std::mutex* lock = new std::mutex;
  return *lock;
}

void XmlSchemaCollection::Add(std::string_view namespaceURI, const std::string& absoluteFileName) {
  std::string ns = AnsiToUtf8(namespaceURI);
  std::string file = absoluteFileName;  // already the name on disk
  SchemaPtr schema = cachedSchema({{ns, file}});
  if (schema->targetNamespace != ns)
    throw EOleException("The target namespace of schema " + Utf8ToAnsi(absoluteFileName) + " is '" +
                        Utf8ToAnsi(schema->targetNamespace) + "', not the namespace it was added for, '" +
                        std::string(namespaceURI) + "'.");
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.namespaceURI == ns; });
  if (it != entries_.end()) {
    it->fileName = file;
    it->schema = std::move(schema);
  } else {
    entries_.push_back({ns, file, std::move(schema)});
  }
}

std::vector<std::pair<std::string, std::string>> XmlSchemaCollection::Entries() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : entries_) out.emplace_back(Utf8ToAnsi(e.namespaceURI), e.fileName);
  return out;
}

std::vector<XmlValidationError> XmlSchemaCollection::Validate(const XmlDocument& document) const {
  if (entries_.empty()) return {};
  SchemaPtr schema;
  if (entries_.size() == 1) {
    schema = entries_.front().schema;
  } else {
    std::vector<std::pair<std::string, std::string>> set;
    for (const auto& e : entries_) set.emplace_back(e.namespaceURI, e.fileName);
    schema = cachedSchema(set);
  }
  xmlimpl::ErrorCapture capture;
  xmlimpl::NoExternalLoads noLoads;
  ValidationTarget target(document.RawDoc());
  xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema->schema);
  if (vctxt == nullptr) throw EOleException("out of memory creating a schema validation context");
  int rc = xmlSchemaValidateDoc(vctxt, target.doc);
  xmlSchemaFreeValidCtxt(vctxt);
  std::vector<XmlValidationError> out;
  for (const auto& item : capture.Items())
    if (item.level >= XML_ERR_ERROR && item.domain != xmlimpl::ErrorCapture::kGenericDomain)
      out.push_back({Utf8ToAnsi(item.message), item.line});
  if (rc != 0 && out.empty())
    out.push_back({rc < 0 ? "internal error of the schema validator" : "the document is not valid", 0});
  return out;
}

}  // namespace quorvix
