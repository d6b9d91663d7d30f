/*
 * Reads names, texts and markup from the libxml2 tree as UTF-8 and returns them as UTF-16, and
 * writes texts in up to two steps. A write first goes through the facade in Windows-1252, which
 * makes the change in the tree; if FitsAnsi finds a character that does not fit, rewriteText then
 * puts the exact UTF-8 in its place. The second step relies on the nodes the first one left, so
 * the order is fixed. Where a node has no libxml2 node behind it, the readers fall back to the
 * facade.
 */
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include "platform/rtl/sysutils/codepage.h"
#include "xml/automation/node_raw.h"
#include "xml/xml_internal.h"

namespace quorvix::xml::automation {

namespace {

xmlNodePtr raw(const XmlNode& node) noexcept { return reinterpret_cast<xmlNodePtr>(node.RawNode()); }

std::u16string fromUtf8(const xmlChar* s) {
  return s ? Utf8ToUtf16(reinterpret_cast<const char*>(s)) : std::u16string();
}

// Guards reads of the ns field: an xmlDoc, for one, is laid out differently after the common
// fields, so ns must not be read from it.
bool named(xmlNodePtr n) noexcept { return n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE; }

// The node's markup as UTF-8, without an XML declaration.
std::string dump(xmlNodePtr n) {
  xmlBufferPtr buffer = xmlBufferCreate();
  if (buffer == nullptr) throw std::bad_alloc();
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
  if (save == nullptr) {
    xmlBufferFree(buffer);
    throw std::bad_alloc();
  }
  xmlSaveTree(save, n);
  // Closing flushes what is still pending into the buffer, so it has to come before the content is
  // read.
  xmlSaveClose(save);
  std::string out(reinterpret_cast<const char*>(xmlBufferContent(buffer)), static_cast<std::size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return out;
}

// An element's markup with the declarations of the namespaces it uses from
// its ancestors: a copy rooted in a scratch document gets them on its root.
std::string dumpElement(xmlNodePtr n) {
  // Without a parent element there are no ancestor declarations to miss, so the copy is saved.
  if (n->parent == nullptr || n->parent->type != XML_ELEMENT_NODE) return dump(n);
  xmlDocPtr scratch = xmlNewDoc(BAD_CAST "1.0");
  if (scratch == nullptr) throw std::bad_alloc();
  // The last argument asks for a deep copy. If p is declared on the parent of p:b, the copy of p:b
  // gets its own xmlns:p.
  xmlNodePtr copy = xmlDocCopyNode(n, scratch, 1);
  if (copy == nullptr) {
    xmlFreeDoc(scratch);
    throw std::bad_alloc();
  }
  // From here the scratch document owns the copy, and freeing the document frees both.
  xmlDocSetRootElement(scratch, copy);
  std::string out;
  try {
    out = dump(copy);
  } catch (...) {
    xmlFreeDoc(scratch);
    throw;
  }
  xmlFreeDoc(scratch);
  return out;
}

// Sets the value of an attribute node to UTF-8 text (taken as it is: no
// entity references are read from it).
void setAttributeValue(xmlNodePtr attribute, const std::string& utf8) {
  auto* a = reinterpret_cast<xmlAttrPtr>(attribute);
  // On an element, xmlSetNsProp finds the attribute by name and namespace and replaces its value
  // in place, so the attribute node itself stays valid.
  if (a->parent != nullptr) {
    if (xmlSetNsProp(a->parent, a->ns, a->name, BAD_CAST utf8.c_str()) == nullptr) throw std::bad_alloc();
    return;
  }
  // A detached attribute has no element to go through, so its value is linked by hand. The new
  // text is allocated before the old one is freed, so a failure leaves the attribute unchanged.
  xmlNodePtr text = xmlNewDocText(a->doc, BAD_CAST utf8.c_str());
  if (text == nullptr) throw std::bad_alloc();
  if (a->children) xmlFreeNodeList(a->children);
  text->parent = attribute;
  a->children = a->last = text;
}

// Puts UTF-8 text in place of what the facade wrote from Windows-1252.
void rewriteText(xmlNodePtr n, const std::string& utf8) {
  switch (n->type) {
    // The text child is written, not the element: given an element, libxml2 would read entity
    // references out of the text, while a text node takes it literally.
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
      // The facade left one text child (none for an empty text).
      if (n->children != nullptr && n->children->type == XML_TEXT_NODE)
        xmlNodeSetContentLen(n->children, BAD_CAST utf8.data(), static_cast<int>(utf8.size()));
      break;
    case XML_ATTRIBUTE_NODE: setAttributeValue(n, utf8); break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: xmlNodeSetContentLen(n, BAD_CAST utf8.data(), static_cast<int>(utf8.size())); break;
    default: break;
  }
}

}  // namespace

// ASCII passes without a lookup. Surrogates are refused outright, as each is only half a
// character: U+20AC (euro) fits, U+0141 does not, and U+1F600 fails at its first half, 0xD83D.
bool FitsAnsi(std::u16string_view text) {
  for (char16_t c : text)
    if (c >= 0x80 && ((c >= 0xD800 && c <= 0xDFFF) || !IsAnsiRepresentable(c))) return false;
  return true;
}

std::u16string NodeName(const XmlNode& node) {
  xmlNodePtr n = raw(node);
  if (n == nullptr || !named(n)) return AnsiToUtf16(node.NodeName());
  std::u16string name = fromUtf8(n->name);
  // The prefix is stored apart from the local name, so b with prefix p becomes p:b.
  if (n->ns != nullptr && n->ns->prefix != nullptr) return fromUtf8(n->ns->prefix) + u":" + name;
  return name;
}

std::u16string BaseName(const XmlNode& node) {
  xmlNodePtr n = raw(node);
  if (n == nullptr || !named(n)) return AnsiToUtf16(node.LocalName());
  return fromUtf8(n->name);
}

std::u16string Prefix(const XmlNode& node) {
  xmlNodePtr n = raw(node);
  if (n == nullptr || !named(n)) return AnsiToUtf16(node.Prefix());
  // A default namespace has a null prefix, which fromUtf8 turns into an empty string.
  return n->ns != nullptr ? fromUtf8(n->ns->prefix) : std::u16string();
}

std::u16string NamespaceUri(const XmlNode& node) {
  xmlNodePtr n = raw(node);
  if (n == nullptr || !named(n)) return AnsiToUtf16(node.NamespaceURI());
  return n->ns != nullptr ? fromUtf8(n->ns->href) : std::u16string();
}

std::u16string NodeText(const XmlNode& node) {
  xmlNodePtr n = raw(node);
  if (n == nullptr) return AnsiToUtf16(node.Text());
  switch (n->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: return fromUtf8(n->content);
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_ENTITY_REF_NODE: {
      // Entity expansion was bounded when the document was parsed.
      xmlChar* content = xmlNodeGetContent(n);
      std::u16string out;
      // xmlNodeGetContent returns an allocated copy, which must be freed even when the conversion
      // throws.
      try {
        out = fromUtf8(content);
      } catch (...) {
        xmlFree(content);
        throw;
      }
      xmlFree(content);
      return out;
    }
    default: return {};
  }
}

std::u16string NodeXml(const XmlNode& node) {
  xmlNodePtr n = raw(node);
  if (n == nullptr) return AnsiToUtf16(node.Xml());  // a namespace node: xmlns:p="uri"
  switch (n->type) {
    case XML_DOCUMENT_NODE: return Utf8ToUtf16(xmlimpl::serializeTree(*xmlimpl::Tree::treeOf(node)));
    case XML_ATTRIBUTE_NODE: {
      std::string out = dump(n);
      // libxml2 saves an attribute with the space that separates it in a start tag; without it the
      // result begins with the name.
      if (!out.empty() && out.front() == ' ') out.erase(0, 1);
      return Utf8ToUtf16(out);
    }
    case XML_ELEMENT_NODE: return Utf8ToUtf16(dumpElement(n));
    default: return Utf8ToUtf16(dump(n));
  }
}

bool AttributeValue(const XmlNode& element, std::u16string_view name, std::u16string& value) {
  XmlNode a = element.AttributeByName(Utf16ToAnsi(name));
  // On a miss value keeps what the caller had in it.
  if (!a) return false;
  value = NodeText(a);
  return true;
}

XmlNode NewTextNode(const XmlNode& anyNodeOfDocument, std::u16string_view text) {
  XmlNode t = anyNodeOfDocument.CreateTextNode(Utf16ToAnsi(text));
  // For U+0141 followed by 1 the facade has stored ?1 by now, and the exact text replaces it.
  if (!FitsAnsi(text)) rewriteText(raw(t), Utf16ToUtf8(text));
  return t;
}

void SetAttribute(const XmlNode& element, std::u16string_view name, std::u16string_view value) {
  // The same converted name serves both the write and the lookup below, so the lookup finds the
  // attribute just set.
  const std::string ansiName = Utf16ToAnsi(name);
  element.SetAttribute(ansiName, Utf16ToAnsi(value));
  if (FitsAnsi(value)) return;
  // A namespace declaration is no attribute node; its URI stays as given.
  if (XmlNode a = element.AttributeByName(ansiName); a && raw(a) != nullptr) rewriteText(raw(a), Utf16ToUtf8(value));
}

void SetText(const XmlNode& node, std::u16string_view text) {
  node.SetText(Utf16ToAnsi(text));
  // A text that does not fit has at least one character, so an element has its text child by now.
  if (!FitsAnsi(text) && raw(node) != nullptr) rewriteText(raw(node), Utf16ToUtf8(text));
}

}  // namespace quorvix::xml::automation
