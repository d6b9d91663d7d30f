/*
 * Turns a parsed XSD document into lookup data: a namespace table, maps of the top-level
 * definitions and a set of declared element names. Either way of loading ends in rebuild, which
 * drops the old data and refills it from the libxml2 tree, and the const queries then answer from
 * those members without walking the tree. The xsddom helpers read raw nodes, and attribute values
 * reach the index as ANSI text. The indexed node pointers belong to the loaded document and go
 * stale with the next load.
 */
#include "xsd/zelXmlSchema.h"

#include <atomic>
#include <cstring>

#include "errors/zelException.h"
#include "platform/rtl/sysutils/codepage.h"
#include "platform/rtl/sysutils/format.h"
#include "xsd/zelXsdConstants.h"
#include "xsd/zelXsdMessages.h"

namespace quorvix {

namespace xsddom {

namespace {
const char* chars(const xmlChar* s) noexcept { return reinterpret_cast<const char*>(s); }

// Only an attribute without a namespace matches, so p:name is not taken for name. The type test
// comes first because only element nodes carry a property list.
xmlAttrPtr findAttr(xmlNodePtr node, const char* name) noexcept {
  if (!node || node->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlAttrPtr a = node->properties; a; a = a->next)
    if (a->ns == nullptr && std::strcmp(chars(a->name), name) == 0) return a;
  return nullptr;
}
}  // namespace

std::string ToAnsi(std::string_view utf8) {
  return Utf8ToAnsi(utf8);  // ASCII runs are copied whole
}

bool IsUtf8(std::string_view s) noexcept {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t extra;
    // The lead byte tells how many continuation bytes follow. C0 and C1 could only start overlong
    // forms and F5 upwards would pass U+10FFFF, so they are refused along with stray continuation
    // bytes.
    if (c < 0x80) extra = 0;
    else if (c >= 0xC2 && c <= 0xDF) extra = 1;
    else if (c >= 0xE0 && c <= 0xEF) extra = 2;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3;
    else return false;
    // Keeps the loop below inside the view: a lone E9 wants two more bytes, and 0 + 2 >= 1 rejects
    // it.
    if (extra > 0 && i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

std::string_view LocalNameView(xmlNodePtr node) noexcept {
  if (!node || node->type != XML_ELEMENT_NODE || !node->name) return {};
  return chars(node->name);
}

std::string LocalName(xmlNodePtr node) { return ToAnsi(LocalNameView(node)); }

bool HasAttribute(xmlNodePtr node, const char* name) noexcept { return findAttr(node, name) != nullptr; }

std::string Attribute(xmlNodePtr node, const char* name) {
  xmlAttrPtr a = findAttr(node, name);
  if (!a) return {};
  xmlNodePtr text = a->children;
  // The usual value is a single text node and is read in place, without a libxml2 allocation.
  if (text && !text->next && text->type == XML_TEXT_NODE && text->content)
    return ToAnsi(chars(text->content));
  // Values split over several nodes, for example by entity references, are joined by libxml2 into
  // a buffer that must be freed here; a null result counts as empty.
  xmlChar* value = xmlNodeListGetString(a->doc, a->children, 1);
  std::string result = value ? ToAnsi(chars(value)) : std::string{};
  xmlFree(value);
  return result;
}

}  // namespace xsddom

namespace {

std::string cut(std::string s, std::size_t width) {
  if (s.size() > width) s.resize(width);
  return s;
}

// Compares the namespace URI instead of the prefix, so xs:element and xsd:element are both
// recognised.
bool isXsdElement(xmlNodePtr node, const char* localName) noexcept {
  return node && node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
         std::string_view(reinterpret_cast<const char*>(node->ns->href)) == kXmlSchemaNamespace &&
         std::strcmp(reinterpret_cast<const char*>(node->name), localName) == 0;
}

}  // namespace

TzelXmlSchema::TzelXmlSchema(TComponent* owner) : TzelXPath(owner) {}

void TzelXmlSchema::LoadXML(const std::string& text) {
  TzelXPath::LoadXML(text);
  rebuild();
}

void TzelXmlSchema::LoadSchemaBytes(const std::string& bytes) {
  const bool utf8 = xsddom::IsUtf8(bytes);
  // Schema files are UTF-8 as a rule: parse them without a round trip
  // through ANSI. A failure goes through LoadXML for its error text.
  if (utf8 && Document().LoadXMLUtf8(bytes)) {
    rebuild();
    return;
  }
  LoadXML(utf8 ? Utf8ToAnsi(bytes) : bytes);
}

void TzelXmlSchema::rebuild() {
  // Shared by all schemas and atomic, so loads on different threads get different serials. The
  // first load gets 1, which leaves 0 for a schema never loaded.
  static std::atomic<std::uint64_t> serials{0};
  ++loadCount_;
  loadSerial_ = ++serials;
  namespaces_.clear();
  schemaElement_ = nullptr;
  targetNamespace_.clear();
  qualified_ = false;
  for (auto& map : topLevel_) map.clear();
  declaredElements_.clear();

  // So that scripts (and the readers) can query the document with xsd:.
  SetSelectionNamespaces("xmlns:xsd=\"" + std::string(kXmlSchemaNamespace) + "\"");

  xmlDocPtr doc = Document().RawDoc();
  xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
  if (isXsdElement(root, "schema")) schemaElement_ = root;

  // One pass in document order: the first targetNamespace and
  // elementFormDefault attributes anywhere, and every element declaration.
  bool haveTarget = false, haveForm = false;
  std::string form;
  // Walks depth first without recursion: down to the children, else up until a node has a next
  // sibling. The climb ends at the root, so siblings of the root itself, such as trailing
  // comments, are not visited.
  for (xmlNodePtr node = root; node;) {
    if (node->type == XML_ELEMENT_NODE) {
      if (!haveTarget && xsddom::HasAttribute(node, "targetNamespace")) {
        targetNamespace_ = xsddom::Attribute(node, "targetNamespace");
        haveTarget = true;
      }
      if (!haveForm && xsddom::HasAttribute(node, "elementFormDefault")) {
        form = xsddom::Attribute(node, "elementFormDefault");
        haveForm = true;
      }
      // Nested declarations count too, but an element that only has a ref attribute declares no
      // name and is left out.
      if (schemaElement_ && node != root && isXsdElement(node, "element") &&
          xsddom::HasAttribute(node, "name"))
        declaredElements_.insert(xsddom::Attribute(node, "name"));
      if (node->children) {
        node = node->children;
        continue;
      }
    }
    while (node && node != root && !node->next) node = node->parent;
    if (!node || node == root) break;
    node = node->next;
  }
  // Any other value, like a missing attribute, means unqualified.
  qualified_ = form == "qualified";

  // The single row lets an empty prefix resolve to an empty URI instead of raising; the definition
  // maps stay empty.
  if (!schemaElement_) {
    namespaces_.push_back({"xmlns", ""});
    return;
  }

  // A schema without a default namespace declaration resolves unprefixed
  // names to its own target namespace.
  bool hasDefault = false;
  for (xmlNsPtr ns = schemaElement_->nsDef; ns; ns = ns->next)
    if (!ns->prefix) hasDefault = true;
  if (!hasDefault) {
    // Read from the schema element itself, since targetNamespace_ may have come from a deeper
    // element.
    std::string target = xsddom::HasAttribute(schemaElement_, "targetNamespace")
                             ? xsddom::Attribute(schemaElement_, "targetNamespace")
                             : std::string{};
    // Goes in ahead of the declared prefixes, so PrefixOfNamespace answers xmlns even if a prefix
    // is bound to the same URI.
    namespaces_.push_back({"xmlns", cut(std::move(target), kNamespaceWidth)});
  }
  for (xmlNsPtr ns = schemaElement_->nsDef; ns; ns = ns->next) {
    std::string name = ns->prefix
                           ? "xmlns:" + xsddom::ToAnsi(reinterpret_cast<const char*>(ns->prefix))
                           : std::string("xmlns");
    std::string uri = ns->href ? xsddom::ToAnsi(reinterpret_cast<const char*>(ns->href)) : std::string{};
    // The prefix width includes the leading xmlns: text, so 20 leaves 14 characters for the prefix
    // proper.
    namespaces_.push_back({cut(std::move(name), kNsPrefixWidth), cut(std::move(uri), kNamespaceWidth)});
  }

  for (xmlNodePtr child = schemaElement_->children; child; child = child->next) {
    // These numbers are the values of DefinitionKind and index topLevel_, so the three must change
    // together.
    int kind = -1;
    if (isXsdElement(child, "simpleType")) kind = 0;
    else if (isXsdElement(child, "complexType")) kind = 1;
    else if (isXsdElement(child, "element")) kind = 2;
    if (kind < 0 || !xsddom::HasAttribute(child, "name")) continue;
    // A repeated name keeps its earlier node. A type and an element may share a name because each
    // kind has its own map.
    topLevel_[kind].try_emplace(xsddom::Attribute(child, "name"), child);
  }
}

std::string TzelXmlSchema::NamespaceByPrefix(std::string_view aNsPrefix) const {
  // Builds the name as the table stores it: p is looked up as xmlns:p, an empty prefix as xmlns.
  const std::string key = aNsPrefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(aNsPrefix);
  for (const NamespaceRow& row : namespaces_)
    if (row.NsPrefix == key) return row.Namespace;
  throw EzelXSDException(Format(xsdmsg::kNoNamespaceForPrefix, {aNsPrefix}));
}

std::string TzelXmlSchema::PrefixOfNamespace(std::string_view aNamespace) const {
  for (const NamespaceRow& row : namespaces_)
    if (row.Namespace == aNamespace) return row.NsPrefix;
  throw EzelXSDException(Format(xsdmsg::kNoPrefixForNamespace, {aNamespace}));
}

TzelXSDFormDefaultType TzelXmlSchema::ElementFormDefault() const {
  return qualified_ ? fdtQualified : fdtUnqualified;
}

std::string TzelXmlSchema::TargetNamespace() const { return targetNamespace_; }

xmlNodePtr TzelXmlSchema::TopLevelDefinition(DefinitionKind kind, std::string_view localName) const {
  const auto& map = topLevel_[static_cast<int>(kind)];
  auto it = map.find(std::string(localName));
  return it == map.end() ? nullptr : it->second;
}

bool TzelXmlSchema::DeclaresElement(std::string_view name) const {
  return declaredElements_.count(std::string(name)) != 0;
}

}  // namespace quorvix
