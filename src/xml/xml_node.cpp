// The node facade over libxml2's tree. Nodes are never freed while a handle
// may still see them: whatever leaves the tree (replaced text, replaced
// attributes) stays with the tree until the tree itself goes.

#include <libxml/xmlsave.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/rtl/sysutils/codepage.h"
#include "platform/rtl/sysutils/format.h"
#include "xml/xml_internal.h"

namespace quorvix {

using xmlimpl::Tree;

namespace {

// The namespace that the XML Namespaces standard binds to the prefix xmlns. NamespaceURI gives it
// for a handle that stands for a namespace declaration.
constexpr const char* kXmlnsUri = "http://www.w3.org/2000/xmlns/";

// Null and empty come out the same here, so code that must tell a missing prefix from an empty one
// tests the pointer itself. str copies the text; view points into libxml2's own string and goes
// stale when that string is freed or renamed.
std::string str(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }
std::string_view view(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// Whether n's qualified name (as qualifiedName gives it) is `wanted`, without
// building it.
bool qualifiedNameIs(xmlNodePtr n, std::string_view wanted) {
  const std::string_view name = view(n->name);
  if (n->ns == nullptr || n->ns->prefix == nullptr) return wanted == name;
  const std::string_view prefix = view(n->ns->prefix);
  // The length test comes first and keeps the index of the colon in range. For prefix "xs" and
  // name "type", `wanted` must have 2 + 1 + 4 = 7 bytes, with the colon at index 2 and the name
  // from index 3.
  return wanted.size() == prefix.size() + 1 + name.size() && wanted.substr(0, prefix.size()) == prefix &&
         wanted[prefix.size()] == ':' && wanted.substr(prefix.size() + 1) == name;
}

// The UTF-8 form of ANSI text: the text itself when it is all ASCII (the same
// bytes), else its conversion, kept in buffer.
std::string_view utf8Of(std::string_view ansi, std::string& buffer) {
  // The result points either into `ansi` or into `buffer`, so the caller must keep both alive and
  // unchanged while it uses the view.
  for (unsigned char c : ansi)
    if (c >= 0x80) {
      buffer = AnsiToUtf8(ansi);
      return buffer;
    }
  return ansi;
}

std::string qualifiedName(xmlNodePtr n) {
  std::string name = str(n->name);
  if (n->ns != nullptr && n->ns->prefix != nullptr) return str(n->ns->prefix) + ":" + name;
  return name;
}

const char* kindName(XmlNodeKind kind) {
  // The names go into the message of notAllowed. Kinds without a case of their own end at "none".
  switch (kind) {
    case XmlNodeKind::Element: return "element";
    case XmlNodeKind::Attribute: return "attribute";
    case XmlNodeKind::Text: return "text";
    case XmlNodeKind::CData: return "cdata";
    case XmlNodeKind::EntityReference: return "entityreference";
    case XmlNodeKind::Entity: return "entity";
    case XmlNodeKind::ProcessingInstruction: return "processinginstruction";
    case XmlNodeKind::Comment: return "comment";
    case XmlNodeKind::Document: return "document";
    case XmlNodeKind::DocumentType: return "documenttype";
    case XmlNodeKind::DocumentFragment: return "documentfragment";
    case XmlNodeKind::Notation: return "notation";
    case XmlNodeKind::None: break;
  }
  return "none";
}

// Being noreturn, it can stand as the default branch of a switch: the code after that switch runs
// with an accepted type.
[[noreturn]] void notAllowed(XmlNodeKind kind) {
  throw EOleException(std::string("This operation cannot be performed on a node of type ") + kindName(kind) +
                      ".");
}

XmlNodeKind kindOf(xmlNodePtr n) {
  // Several libxml2 types fold into one kind, such as an entity node and an entity declaration. A
  // type that has no counterpart here becomes None instead of an error.
  switch (n->type) {
    case XML_ELEMENT_NODE: return XmlNodeKind::Element;
    case XML_ATTRIBUTE_NODE: return XmlNodeKind::Attribute;
    case XML_TEXT_NODE: return XmlNodeKind::Text;
    case XML_CDATA_SECTION_NODE: return XmlNodeKind::CData;
    case XML_ENTITY_REF_NODE: return XmlNodeKind::EntityReference;
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL: return XmlNodeKind::Entity;
    case XML_PI_NODE: return XmlNodeKind::ProcessingInstruction;
    case XML_COMMENT_NODE: return XmlNodeKind::Comment;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return XmlNodeKind::Document;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE: return XmlNodeKind::DocumentType;
    case XML_DOCUMENT_FRAG_NODE: return XmlNodeKind::DocumentFragment;
    case XML_NOTATION_NODE: return XmlNodeKind::Notation;
    default: return XmlNodeKind::None;
  }
}

bool hasTreeChildren(xmlNodePtr n) {
  // An entity reference is left out on purpose: libxml2 points its children at the entity's
  // declaration, so walking them would lead out of the content and into the DTD.
  switch (n->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE: return true;
    default: return false;
  }
}

// Serialises one node (not a document) as UTF-8, without reformatting.
std::string dumpNode(xmlNodePtr n) { return xmlimpl::savedByLibxml(n); }

// libxml2 gives an attribute written a="" an empty text child; the DOM has
// none, so such children are not shown.
bool isHiddenChild(xmlNodePtr parent, xmlNodePtr child) {
  return parent->type == XML_ATTRIBUTE_NODE && child->type == XML_TEXT_NODE &&
         (child->content == nullptr || child->content[0] == 0);
}

bool ancestorsDeclareNamespaces(xmlNodePtr n) {
  // The search starts at the parent because n's own declarations are written with n anyway. It
  // asks whether an ancestor declares something, not whether n uses it, so a yes may cost Xml a
  // copy that was not strictly needed.
  for (xmlNodePtr p = n->parent; p != nullptr && p->type == XML_ELEMENT_NODE; p = p->parent)
    if (p->nsDef != nullptr) return true;
  return false;
}

// Makes s fit for a value in double quotes: a&b"c becomes a&amp;b&quot;c. Working byte by byte is
// fine for UTF-8, since the bytes of a multibyte character are 0x80 or above and cannot match one
// of the cases.
std::string escapeAttr(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Takes away the children of n without freeing them (handles may see them).
void detachChildren(const std::shared_ptr<Tree>& tree, xmlNodePtr n) {
  xmlNodePtr c = n->children;
  while (c != nullptr) {
    // The sibling link has to be read before it is cleared below, or the walk would stop after the
    // first child. With its links cleared, a detached child reads as a node without parent or
    // siblings and can be appended again.
    xmlNodePtr next = c->next;
    c->parent = nullptr;
    c->prev = nullptr;
    c->next = nullptr;
    // Once unlinked, the child can no longer be reached from the document, so the tree's own list
    // has to remember it.
    tree->created.push_back(c);
    c = next;
  }
  n->children = nullptr;
  n->last = nullptr;
}

// Links by hand instead of calling xmlAddChild, which merges a text node into a neighbouring one
// and frees it, leaving handles to it dangling. The child must already be out of its old place,
// because its former neighbours are not mended here.
void linkLastChild(xmlNodePtr parent, xmlNodePtr child) {
  child->parent = parent;
  child->next = nullptr;
  child->prev = parent->last;
  if (parent->last != nullptr)
    parent->last->next = child;
  else
    parent->children = child;
  parent->last = child;
}

// A new text node of doc. A short text is kept inside the node, in the two
// pointers that a text node does not use, as libxml2's parser keeps it in its
// compact mode (the library frees and changes such nodes knowing that): no
// allocation of its own to make and, with the tree, to free.
// The text is ANSI, converted on the way in (as AnsiToUtf8 converts it)
// unless `ascii` says it is all ASCII.
xmlNodePtr newTextNode(xmlDocPtr doc, std::string_view ansi, bool ascii) {
  // The short text runs across both pointers as one buffer, so they must be adjacent. With 8-byte
  // pointers that gives 16 bytes: up to 15 of text and the closing zero.
  static_assert(offsetof(xmlNode, nsDef) == offsetof(xmlNode, properties) + sizeof(void*));
  // Counts the UTF-8 length before anything is written. A non-ASCII byte already counts as one and
  // adds 1 or 2 more: "é" (U+00E9) takes two bytes, "€" (U+20AC) three, so "a€" needs 1 + 3 = 4.
  std::size_t size = ansi.size();
  if (!ascii)
    for (unsigned char c : ansi)
      if (c >= 0x80) size += AnsiCharToUnicode(c) < 0x800 ? 1 : 2;
  // Asking for a null text of length 0 gives a node whose content is null, so setting the pointer
  // further down leaks nothing and the early xmlFreeNode has no content to release.
  xmlNodePtr text = xmlNewDocTextLen(doc, nullptr, 0);
  if (text == nullptr) return nullptr;
  xmlChar* content = nullptr;
  if (size < 2 * sizeof(void*)) {
    content = reinterpret_cast<xmlChar*>(text) + offsetof(xmlNode, properties);
  } else {
    // The buffer must come from libxml2's allocator, since the library releases it with its own
    // free function when the node goes.
    content = static_cast<xmlChar*>(xmlMallocAtomic(size + 1));
    if (content == nullptr) {
      xmlFreeNode(text);
      return nullptr;
    }
  }
  if (ascii) {
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (size > 0) std::memcpy(content, ansi.data(), size);
  } else {
    xmlChar* to = content;
    for (unsigned char c : ansi) {
      if (c < 0x80) {
        *to++ = c;
        continue;
      }
      // Windows-1252 lies in the first plane: two or three bytes.
      const char32_t cp = AnsiCharToUnicode(c);
      // The limit 0x800 must stay the same as in the count above, or the writes would run past the
      // buffer or leave a gap. U+00E9 becomes C3 A9; U+20AC becomes E2 82 AC.
      if (cp < 0x800) {
        *to++ = static_cast<xmlChar>(0xC0 | (cp >> 6));
      } else {
        *to++ = static_cast<xmlChar>(0xE0 | (cp >> 12));
        *to++ = static_cast<xmlChar>(0x80 | ((cp >> 6) & 0x3F));
      }
      *to++ = static_cast<xmlChar>(0x80 | (cp & 0x3F));
    }
  }
  content[size] = 0;
  text->content = content;
  return text;
}

void replaceWithText(const std::shared_ptr<Tree>& tree, xmlNodePtr n, std::string_view ansi, bool ascii) {
  // Detaching instead of freeing keeps handles to the old children usable. Empty text then leaves
  // n with no child at all, which reads back as an empty string.
  detachChildren(tree, n);
  if (ansi.empty()) return;
  xmlNodePtr text = newTextNode(tree->doc, ansi, ascii);
  if (text == nullptr) throw EOleException("out of memory creating a text node");
  linkLastChild(n, text);
}

// Whether every byte lies in 0x20..0x7F (the common case), eight bytes a
// test: a word holds one outside when subtracting 0x20 from each byte
// borrows or a high bit is set.
bool printableAscii(std::string_view s) {
  constexpr std::uint64_t kSpace = 0x2020202020202020u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  // Subtracting 0x20 from a byte below it sets that byte's high bit: a tab gives 0x09 - 0x20 =
  // 0xE9. Bytes from 0x80 up are caught by the word itself. A borrow can spoil the byte above, but
  // it starts from a byte that has already failed, so the answer stays right.
  auto outside = [](std::uint64_t word) { return (((word - kSpace) | word) & kHigh) != 0; };
  // Starting from eight spaces pads a short text with bytes that pass, so "abc" is tested as "abc"
  // and five spaces, and empty text counts as printable.
  std::uint64_t word = kSpace;
  if (s.size() < sizeof word) {
    if (!s.empty()) std::memcpy(&word, s.data(), s.size());
    return !outside(word);
  }
  // Takes whole words from the front. For 13 bytes it tests 0 to 7, and the final load covers 5 to
  // 12. That load needs at least eight bytes, which the branch for short text has made sure of.
  for (std::size_t i = 0; i + sizeof word <= s.size(); i += sizeof word) {
    std::memcpy(&word, s.data() + i, sizeof word);
    if (outside(word)) return false;
  }
  std::memcpy(&word, s.data() + s.size() - sizeof word, sizeof word);  // the last bytes, overlapping
  return !outside(word);
}

// Text the serialised document could not carry (or would carry with another
// meaning) is refused, so that XmlText always loads again as the same tree.
// True when the text is all ASCII (its UTF-8 form is then the same bytes).
bool checkWritable(xmlElementType kind, std::string_view ansi) {
  // Gathers the bits of the bytes that the slow path looks at, and stays 0 when the fast test
  // passes. "a", tab, "b" fails the fast test because of the tab, yet gives 0x61 | 0x09 | 0x62 =
  // 0x6B, below 0x80, and still counts as ASCII.
  unsigned char seen = 0;
  if (!printableAscii(ansi)) {
    for (unsigned char c : ansi) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
        throw EOleException(Format("the text holds the character #%d, which XML cannot carry", {static_cast<int>(c)}));
      seen |= c;
    }
  }
  // These marks matter in node kinds whose content is written out without escaping: there the mark
  // would end the node early or make it malformed. Plain text and attribute values are escaped on
  // output and need no such test.
  auto holds = [&](std::string_view what) { return ansi.find(what) != std::string_view::npos; };
  if (kind == XML_COMMENT_NODE && (holds("--") || (!ansi.empty() && ansi.back() == '-')))
    throw EOleException("a comment cannot hold \"--\" or end with \"-\"");
  if (kind == XML_PI_NODE && holds("?>")) throw EOleException("a processing instruction cannot hold \"?>\"");
  if (kind == XML_CDATA_SECTION_NODE && holds("]]>")) throw EOleException("a CDATA section cannot hold \"]]>\"");
  return seen < 0x80;
}

// The UTF-8 form of text that checkWritable found to be all ASCII or not.
std::string_view utf8Of(std::string_view ansi, bool ascii, std::string& buffer) {
  // Relies on the answer of checkWritable to spare a second scan. A wrong `ascii` would pass ANSI
  // bytes on as if they were UTF-8.
  if (ascii) return ansi;
  buffer = AnsiToUtf8(ansi);
  return buffer;
}

void setContent(const std::shared_ptr<Tree>& tree, xmlNodePtr n, std::string_view ansi, bool elementsToo) {
  // The check runs before the node is touched, so refused text leaves the old content in place. It
  // also comes before the test of the node type, so its error is the one reported when both would
  // fail.
  const bool ascii = checkWritable(n->type, ansi);
  switch (n->type) {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
      // Separates SetText, which may replace what is inside an element, from SetValue, which
      // refuses elements and fragments.
      if (!elementsToo) notAllowed(kindOf(n));
      replaceWithText(tree, n, ansi, ascii);
      return;
    case XML_ATTRIBUTE_NODE: replaceWithText(tree, n, ansi, ascii); return;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: {
      std::string buffer;
      const std::string_view utf8 = utf8Of(ansi, ascii, buffer);
      // Changes the content inside the same node, so handles to it see the new text. The library
      // takes its own copy, which lets `buffer` go at the end of the block.
      xmlNodeSetContentLen(n, BAD_CAST utf8.data(), static_cast<int>(utf8.size()));
      return;
    }
    default: notAllowed(kindOf(n));
  }
}

// Replaces every use of `from` by `to` in the subtree of n.
void redirectNs(xmlNodePtr n, xmlNsPtr from, xmlNsPtr to) {
  // Compares pointers, not prefixes or URIs: a declaration further down that rebinds the same
  // prefix is another object, and its users are left alone.
  if (n->ns == from) n->ns = to;
  if (n->type == XML_ELEMENT_NODE) {
    for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next)
      if (a->ns == from) a->ns = to;
  }
  for (xmlNodePtr c = n->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE) redirectNs(c, from, to);
}

// After an append: drops declarations that repeat one in scope above, and
// puts xmlns="" on an element in no namespace below a default namespace, so
// that the serialised text means what the tree holds.
void reconcileNamespaces(Tree& tree, xmlNodePtr n) {
  xmlDocPtr doc = tree.doc;
  if (n->type != XML_ELEMENT_NODE) return;
  xmlNodePtr above = n->parent;
  // Without an element above there is nothing to inherit, so a root or an element directly in a
  // fragment keeps its declarations as they are.
  bool aboveIsElement = above != nullptr && above->type == XML_ELEMENT_NODE;
  if (aboveIsElement) {
    // Holding the address of the link, not the declaration, lets the first and the later entries
    // of the list be taken out in the same way.
    xmlNsPtr* link = &n->nsDef;
    while (*link != nullptr) {
      xmlNsPtr d = *link;
      // Searches from the parent, as a search from n would find `d` itself. The nearest
      // declaration of the prefix wins, so one that is hidden by a rebinding in between is not
      // mistaken for a repeat.
      xmlNsPtr outer = xmlSearchNs(doc, above, d->prefix);
      if (outer != nullptr && xmlStrEqual(outer->href, d->href)) {
        // The users must move to the outer declaration before this one leaves the list, or they
        // would refer to one that is no longer written out.
        redirectNs(n, d, outer);
        *link = d->next;
        // Nodes that left the tree earlier may still point at it: it lives
        // as long as the tree does.
        d->next = tree.droppedNs;
        tree.droppedNs = d;
      } else {
        // Bound to another URI, or not bound above: the declaration carries meaning and stays.
        link = &d->next;
      }
    }
    // Take <b/> in no namespace put below <a xmlns="u">: written as it stands, it would load again
    // as an element of "u". With xmlns="" it reads back as the tree holds it, and its own ns stays
    // null.
    if (n->ns == nullptr) {
      bool ownDefault = false;
      for (xmlNsPtr d = n->nsDef; d != nullptr; d = d->next)
        if (d->prefix == nullptr) ownDefault = true;
      // An empty href means that an element above has already switched the default off, so nothing
      // has to be added. An element with a default declaration of its own is skipped too, as it
      // cannot carry two.
      xmlNsPtr outerDefault = xmlSearchNs(doc, above, nullptr);
      if (!ownDefault && outerDefault != nullptr && outerDefault->href != nullptr && outerDefault->href[0] != 0)
        xmlNewNs(n, BAD_CAST "", nullptr);
    }
  }
  // Goes down after n is settled, so the children are compared with the declarations n has ended
  // up with, including an xmlns="" just added.
  for (xmlNodePtr c = n->children; c != nullptr; c = c->next) reconcileNamespaces(tree, c);
}

bool isAncestorOrSelf(xmlNodePtr candidate, xmlNodePtr n) {
  for (xmlNodePtr p = n; p != nullptr; p = p->parent)
    if (p == candidate) return true;
  return false;
}

}  // namespace

// ---- XmlNode: reading ---------------------------------------------------------

XmlNodeKind XmlNode::NodeType() const {
  // A handle can stand for a namespace declaration, which libxml2 does not keep as a node. Such a
  // handle is shown as an attribute, and the readers test ns_ first to answer from it.
  if (ns_ != nullptr) return XmlNodeKind::Attribute;
  if (node_ == nullptr) return XmlNodeKind::None;
  return kindOf(node_);
}

std::string XmlNode::NodeName() const {
  if (ns_ != nullptr) return ns_->prefix.empty() ? "xmlns" : "xmlns:" + Utf8ToAnsi(ns_->prefix);
  if (node_ == nullptr) return {};
  switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: return Utf8ToAnsi(qualifiedName(node_));
    case XML_TEXT_NODE: return "#text";
    case XML_CDATA_SECTION_NODE: return "#cdata-section";
    case XML_COMMENT_NODE: return "#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return "#document";
    case XML_DOCUMENT_FRAG_NODE: return "#document-fragment";
    // Covers the kinds whose name libxml2 keeps in the node, such as the target of a processing
    // instruction.
    default: return xmlimpl::toAnsi(node_->name);
  }
}

std::string XmlNode::LocalName() const {
  // For xmlns:p the local name is "p" and the prefix is "xmlns"; for the default declaration the
  // local name is "xmlns" and Prefix is empty.
  if (ns_ != nullptr) return ns_->prefix.empty() ? "xmlns" : Utf8ToAnsi(ns_->prefix);
  if (node_ == nullptr) return {};
  switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_PI_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_ENTITY_DECL:
    case XML_DTD_NODE:
    case XML_DOCUMENT_TYPE_NODE: return xmlimpl::toAnsi(node_->name);
    default: return {};
  }
}

std::string XmlNode::Prefix() const {
  if (ns_ != nullptr) return ns_->prefix.empty() ? std::string() : "xmlns";
  if (node_ == nullptr) return {};
  if ((node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE) && node_->ns != nullptr)
    return xmlimpl::toAnsi(node_->ns->prefix);
  return {};
}

std::string XmlNode::NamespaceURI() const {
  if (ns_ != nullptr) return kXmlnsUri;
  if (node_ == nullptr) return {};
  if ((node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE) && node_->ns != nullptr)
    return xmlimpl::toAnsi(node_->ns->href);
  return {};
}

// Goes through FirstChild, so an attribute written a="" reports no children, in line with
// ChildNodes.
bool XmlNode::HasChildNodes() const { return FirstChild().Assigned(); }

XmlNodeList XmlNode::ChildNodes() const {
  std::vector<XmlNode> items;
  if (node_ != nullptr && hasTreeChildren(node_))
    for (xmlNodePtr c = node_->children; c != nullptr; c = c->next)
      if (!isHiddenChild(node_, c)) items.push_back(Tree::wrap(tree_, c));
  return XmlNodeList(std::move(items));
}

XmlNode XmlNode::FirstChild() const {
  if (node_ == nullptr || !hasTreeChildren(node_)) return {};
  for (xmlNodePtr c = node_->children; c != nullptr; c = c->next)
    if (!isHiddenChild(node_, c)) return Tree::wrap(tree_, c);
  return {};
}

XmlNode XmlNode::LastChild() const {
  if (node_ == nullptr || !hasTreeChildren(node_)) return {};
  for (xmlNodePtr c = node_->last; c != nullptr; c = c->prev)
    if (!isHiddenChild(node_, c)) return Tree::wrap(tree_, c);
  return {};
}

XmlNode XmlNode::ParentNode() const {
  // A declaration has no parent link in the tree; the element it belongs to comes from ns_.
  if (ns_ != nullptr) return Tree::wrap(tree_, ns_->parent);
  if (node_ == nullptr) return {};
  return Tree::wrap(tree_, node_->parent);
}

XmlNode XmlNode::NextSibling() const {
  if (node_ == nullptr || node_->type == XML_DOCUMENT_NODE) return {};
  return Tree::wrap(tree_, node_->next);
}

XmlNode XmlNode::PreviousSibling() const {
  if (node_ == nullptr || node_->type == XML_DOCUMENT_NODE) return {};
  return Tree::wrap(tree_, node_->prev);
}

XmlNodeList XmlNode::Attributes() const {
  std::vector<XmlNode> items;
  // Walks ordinary attributes alone: libxml2 keeps namespace declarations in a list of their own,
  // nsDef. The cast works because xmlAttr begins with the same fields as xmlNode, up to and
  // including ns; content and what follows must not be read through it.
  if (node_ != nullptr && node_->type == XML_ELEMENT_NODE)
    for (xmlAttrPtr a = node_->properties; a != nullptr; a = a->next)
      items.push_back(Tree::wrap(tree_, reinterpret_cast<xmlNodePtr>(a)));
  return XmlNodeList(std::move(items));
}

XmlNode XmlNode::AttributeByName(std::string_view name) const {
  if (node_ == nullptr || node_->type != XML_ELEMENT_NODE) return {};
  std::string buffer;
  // Converted once, before the loop, so the comparisons need no new strings. The match is on the
  // name as written, prefix included.
  const std::string_view wanted = utf8Of(name, buffer);
  for (xmlAttrPtr a = node_->properties; a != nullptr; a = a->next)
    if (qualifiedNameIs(reinterpret_cast<xmlNodePtr>(a), wanted))
      return Tree::wrap(tree_, reinterpret_cast<xmlNodePtr>(a));
  return {};
}

// Matches attributes in no namespace: asking for "type" does not find xsi:type once its prefix is
// resolved. An attribute whose prefix was not resolved has no namespace either and keeps its full
// name, colon included.
XmlNode XmlNode::AttributeByLocalName(std::string_view localName) const {
  if (node_ == nullptr || node_->type != XML_ELEMENT_NODE) return {};
  std::string buffer;
  const std::string_view wanted = utf8Of(localName, buffer);
  for (xmlAttrPtr a = node_->properties; a != nullptr; a = a->next)
    if (a->ns == nullptr && view(a->name) == wanted) return Tree::wrap(tree_, reinterpret_cast<xmlNodePtr>(a));
  return {};
}

std::optional<std::string> XmlNode::GetAttribute(std::string_view name) const {
  XmlNode a = AttributeByName(name);
  // A missing attribute gives nullopt, while one that is present but empty gives an empty string.
  if (!a) return std::nullopt;
  return a.Text();
}

std::string XmlNode::Text() const {
  if (ns_ != nullptr) return Utf8ToAnsi(ns_->href);
  if (node_ == nullptr) return {};
  switch (node_->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: return xmlimpl::toAnsi(node_->content);
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_ENTITY_REF_NODE: {
      // Collects the text of the whole subtree into a new buffer that the caller owns, hence the
      // xmlFree once the ANSI copy is made.
      xmlChar* content = xmlNodeGetContent(node_);
      std::string out = xmlimpl::toAnsi(content);
      xmlFree(content);
      return out;
    }
    default: return {};
  }
}

// Elements and documents have no value of their own, so they give nullopt; their text is reached
// through Text.
std::optional<std::string> XmlNode::Value() const {
  if (ns_ != nullptr) return Utf8ToAnsi(ns_->href);
  if (node_ == nullptr) return std::nullopt;
  switch (node_->type) {
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: return Text();
    default: return std::nullopt;
  }
}

// Differs from Value in one kind: an element gives its text here instead of nullopt.
std::optional<std::string> XmlNode::TypedValue() const {
  if (ns_ != nullptr) return Utf8ToAnsi(ns_->href);
  if (node_ == nullptr) return std::nullopt;
  switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: return Text();
    default: return std::nullopt;
  }
}

std::string XmlNode::Xml() const {
  if (ns_ != nullptr) {
    std::string name = ns_->prefix.empty() ? "xmlns" : "xmlns:" + ns_->prefix;
    return Utf8ToAnsi(name + "=\"" + escapeAttr(ns_->href) + "\"");
  }
  if (node_ == nullptr) return {};
  switch (node_->type) {
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return Utf8ToAnsi(xmlimpl::serializeTree(*tree_));
    case XML_ATTRIBUTE_NODE: {
      std::string out = dumpNode(node_);
      // libxml2 writes an attribute as it would stand inside a tag, with a space in front; the
      // space is not part of the attribute.
      if (!out.empty() && out.front() == ' ') out.erase(0, 1);
      return Utf8ToAnsi(out);
    }
    case XML_ELEMENT_NODE: {
      // With no declarations above there is nothing to bring along, and the node can be written
      // straight from the tree, without a copy.
      if (!ancestorsDeclareNamespaces(node_)) return Utf8ToAnsi(dumpNode(node_));
      // A copy in a document of its own gets the declarations it needs from
      // the ancestors on its root.
      xmlDocPtr scratch = xmlNewDoc(BAD_CAST "1.0");
      if (scratch == nullptr) throw EOleException("out of memory serialising a node");
      xmlNodePtr copy = xmlDocCopyNode(node_, scratch, 1);
      if (copy == nullptr) {
        xmlFreeDoc(scratch);
        throw EOleException("could not copy the node for serialising");
      }
      // From here on the copy belongs to the scratch document, and xmlFreeDoc takes both. The real
      // tree is not changed at any point.
      xmlDocSetRootElement(scratch, copy);
      std::string out;
      // Writing can throw, and the scratch document has no owner that would clean it up, so it is
      // freed on this path as well as on the normal one.
      try {
        out = dumpNode(copy);
      } catch (...) {
        xmlFreeDoc(scratch);
        throw;
      }
      xmlFreeDoc(scratch);
      return Utf8ToAnsi(out);
    }
    default: return Utf8ToAnsi(dumpNode(node_));
  }
}

// ---- XmlNode: building --------------------------------------------------------

XmlNode XmlNode::OwnerDocument() const {
  if (!Assigned()) return {};
  // A document has no owner document, as in the DOM, so it gives an unassigned handle.
  if (node_ != nullptr && (node_->type == XML_DOCUMENT_NODE || node_->type == XML_HTML_DOCUMENT_NODE)) return {};
  return Tree::wrap(tree_, reinterpret_cast<xmlNodePtr>(tree_->doc));
}

XmlNode XmlNode::CreateElement(std::string_view qualifiedNameAnsi, std::string_view namespaceURI) const {
  if (!Assigned()) throw EOleException("no document to create an element in");
  std::string qname = AnsiToUtf8(qualifiedNameAnsi);
  std::string uri = AnsiToUtf8(namespaceURI);
  // Returns 0 for a valid name. A valid name has at most one colon, with text on both sides, so
  // the split below cannot give an empty prefix or local part.
  if (xmlValidateQName(BAD_CAST qname.c_str(), 0) != 0)
    throw EOleException("'" + std::string(qualifiedNameAnsi) + "' is not a valid element name.");
  std::string prefix, local = qname;
  if (auto colon = qname.find(':'); colon != std::string::npos) {
    prefix = qname.substr(0, colon);
    local = qname.substr(colon + 1);
  }
  // An element with a prefix but no URI could not be written as well-formed namespaced XML. A URI
  // without a prefix is fine and becomes the default namespace of the element.
  if (!prefix.empty() && uri.empty())
    throw EOleException("The prefix of '" + std::string(qualifiedNameAnsi) + "' needs a namespace URI.");
  xmlNodePtr n = xmlNewDocNode(tree_->doc, nullptr, BAD_CAST local.c_str(), nullptr);
  if (n == nullptr) throw EOleException("out of memory creating an element");
  // Recorded with the tree at once, so the node has an owner before the namespace step, which can
  // throw.
  tree_->created.push_back(n);
  if (!uri.empty()) {
    // The new element declares its namespace itself, because it has no parent yet to inherit from.
    // If the same binding is in scope where it is appended, AppendChild drops the repeat.
    xmlNsPtr ns = xmlNewNs(n, BAD_CAST uri.c_str(), prefix.empty() ? nullptr : BAD_CAST prefix.c_str());
    if (ns == nullptr) throw EOleException("could not declare namespace '" + std::string(namespaceURI) + "'");
    n->ns = ns;
  }
  return Tree::wrap(tree_, n);
}

XmlNode XmlNode::CreateAttribute(std::string_view nameAnsi) const {
  if (!Assigned()) throw EOleException("no document to create an attribute in");
  std::string name = AnsiToUtf8(nameAnsi);
  if (xmlValidateQName(BAD_CAST name.c_str(), 0) != 0)
    throw EOleException("'" + std::string(nameAnsi) + "' is not a valid attribute name.");
  // The qualified name is stored whole, with no namespace: "xsi:type" stays one name until
  // SetAttributeNode knows the element and can look up the prefix.
  xmlAttrPtr a = xmlNewDocProp(tree_->doc, BAD_CAST name.c_str(), nullptr);
  if (a == nullptr) throw EOleException("out of memory creating an attribute");
  tree_->created.push_back(reinterpret_cast<xmlNodePtr>(a));
  return Tree::wrap(tree_, reinterpret_cast<xmlNodePtr>(a));
}

XmlNode XmlNode::CreateTextNode(std::string_view text) const {
  if (!Assigned()) throw EOleException("no document to create a text node in");
  // checkWritable runs as an argument, so text it refuses throws before a node is made.
  xmlNodePtr t = newTextNode(tree_->doc, text, checkWritable(XML_TEXT_NODE, text));
  if (t == nullptr) throw EOleException("out of memory creating a text node");
  tree_->created.push_back(t);
  return Tree::wrap(tree_, t);
}

XmlNode XmlNode::AppendChild(const XmlNode& child) const {
  if (node_ == nullptr) throw EOleException("no node to append to");
  if (child.node_ == nullptr) throw EOleException("the node to append is not a tree node");
  // Nodes cannot cross trees: their lifetime, their namespace pointers and the list of dropped
  // declarations are all tied to one tree.
  if (child.tree_ != tree_) throw EOleException("The node to append belongs to another document.");
  xmlNodePtr parent = node_;
  xmlNodePtr c = child.node_;
  switch (parent->type) {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: break;
    default: notAllowed(kindOf(parent));
  }
  // Attributes go through SetAttributeNode instead. A fragment may be a parent but not a child
  // here; its children have to be appended one by one.
  switch (c->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
    case XML_ENTITY_REF_NODE: break;
    default: notAllowed(kindOf(c));
  }
  if (parent->type == XML_DOCUMENT_NODE || parent->type == XML_HTML_DOCUMENT_NODE) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE || c->type == XML_ENTITY_REF_NODE)
      throw EOleException("This operation cannot be performed on a node of type document.");
    if (c->type == XML_ELEMENT_NODE) {
      // The current root may be appended again, which moves it to the end of the document; a
      // second element is refused.
      xmlNodePtr root = xmlDocGetRootElement(tree_->doc);
      if (root != nullptr && root != c) throw EOleException("Only one top level element is allowed in an XML document.");
    }
  }
  // Appending an ancestor would close a loop, and the walks over children and parents would not
  // end. The test must come before the unlink, so that a refused call leaves the tree as it was.
  if (isAncestorOrSelf(c, parent)) throw EOleException("The node to append is the node itself or one of its ancestors.");
  // A child already in the tree is moved, not copied, even when it is already under the same
  // parent.
  if (c->parent != nullptr) xmlUnlinkNode(c);
  linkLastChild(parent, c);
  // Has to follow the linking, as it finds the declarations in scope through the child's new
  // parent.
  reconcileNamespaces(*tree_, c);
  return child;
}

XmlNode XmlNode::SetAttributeNode(const XmlNode& attribute) const {
  if (node_ == nullptr || node_->type != XML_ELEMENT_NODE) notAllowed(NodeType());
  if (attribute.node_ == nullptr || attribute.node_->type != XML_ATTRIBUTE_NODE)
    throw EOleException("the node to set is not an attribute");
  if (attribute.tree_ != tree_) throw EOleException("The attribute belongs to another document.");
  auto* attr = reinterpret_cast<xmlAttrPtr>(attribute.node_);
  // Already on this element, so there is nothing to do and nothing was replaced.
  if (attr->parent == node_) return {};
  if (attr->parent != nullptr) throw EOleException("The attribute is in use by another element.");
  // Changes when a prefix is taken in below.
  const std::string_view name = view(attr->name);

  // Namespace declarations become declarations on the element.
  if (attr->ns == nullptr && (name == "xmlns" || name.rfind("xmlns:", 0) == 0)) {
    // The value is read now and copied into the element's declaration. The attribute node itself
    // is not linked in, so later changes to it do not reach the declaration.
    xmlChar* valueRaw = xmlNodeGetContent(attribute.node_);
    const std::string value = str(valueRaw);
    xmlFree(valueRaw);
    // Cuts the six characters of "xmlns:", so "xmlns:xsi" gives "xsi"; plain "xmlns" gives the
    // empty prefix, meaning the default namespace.
    std::string prefix = name == "xmlns" ? std::string() : std::string(name.substr(6));
    for (xmlNsPtr d = node_->nsDef; d != nullptr; d = d->next) {
      if (str(d->prefix) == prefix) {
        // Declaring the same binding twice does nothing. Another URI for the same prefix is
        // refused, since names on this element or below it may already use the first one.
        if (str(d->href) == value) return {};
        throw EOleException("The namespace prefix '" + Utf8ToAnsi(prefix) + "' is already bound to '" +
                            Utf8ToAnsi(str(d->href)) + "' on this element.");
      }
    }
    // XML Namespaces 1.0 lets xmlns="" switch the default off but has no such form for a prefix.
    if (!prefix.empty() && value.empty())
      throw EOleException("The namespace prefix '" + Utf8ToAnsi(prefix) + "' cannot be bound to an empty URI.");
    if (xmlNewNs(node_, BAD_CAST value.c_str(), prefix.empty() ? nullptr : BAD_CAST prefix.c_str()) == nullptr)
      throw EOleException("could not declare namespace '" + Utf8ToAnsi(value) + "'");
    return {};
  }

  // A prefixed name takes the namespace in scope for its prefix; without one
  // in scope the name stays as written (a declaration set later, as root
  // attributes of a mapping may come in any order, still makes it right).
  if (attr->ns == nullptr) {
    if (auto colon = name.find(':'); colon != std::string::npos) {
      const std::string prefix(name.substr(0, colon));
      if (xmlNsPtr ns = xmlSearchNs(tree_->doc, node_, BAD_CAST prefix.c_str()); ns != nullptr) {
        // The local part is copied because `name` looks into the string that the rename replaces;
        // `name` must not be used after it.
        const std::string local(name.substr(colon + 1));
        xmlNodeSetName(attribute.node_, BAD_CAST local.c_str());
        attr->ns = ns;
      }
    }
  }

  // Taken after the prefix step, so that it is the final name, and compared before attr joins the
  // list, so that attr cannot find itself.
  const std::string wanted = qualifiedName(attribute.node_);
  xmlAttrPtr old = nullptr;
  for (xmlAttrPtr a = node_->properties; a != nullptr; a = a->next)
    if (qualifiedNameIs(reinterpret_cast<xmlNodePtr>(a), wanted)) {
      old = a;
      break;
    }
  attr->parent = node_;
  if (old != nullptr) {
    // Takes the old one's place.
    attr->prev = old->prev;
    attr->next = old->next;
    // The new attribute is put between the old one's neighbours, which keeps the order of
    // attributes in the output. If the old one was first, the head of the list moves instead.
    if (old->prev != nullptr)
      old->prev->next = attr;
    else
      node_->properties = attr;
    if (old->next != nullptr) old->next->prev = attr;
    // Without a parent the old attribute counts as free again and can be set on an element later;
    // until then the tree's list holds it.
    old->parent = nullptr;
    old->prev = nullptr;
    old->next = nullptr;
    tree_->created.push_back(reinterpret_cast<xmlNodePtr>(old));
    return Tree::wrap(tree_, reinterpret_cast<xmlNodePtr>(old));
  }
  attr->next = nullptr;
  attr->prev = nullptr;
  if (node_->properties == nullptr) {
    node_->properties = attr;
  } else {
    // New attributes go at the end, so they are written in the order in which they were set.
    xmlAttrPtr last = node_->properties;
    while (last->next != nullptr) last = last->next;
    last->next = attr;
    attr->prev = last;
  }
  return {};
}

void XmlNode::SetAttribute(std::string_view name, std::string_view value) const {
  if (node_ == nullptr || node_->type != XML_ELEMENT_NODE) notAllowed(NodeType());
  XmlNode attr = CreateAttribute(name);
  // The value must be in place before the attribute is set: for a namespace declaration
  // SetAttributeNode reads it at that moment. It also means that a refused value leaves the
  // element unchanged.
  attr.SetValue(value);
  SetAttributeNode(attr);
}

void XmlNode::SetText(std::string_view text) const {
  if (node_ == nullptr) notAllowed(NodeType());
  setContent(tree_, node_, text, true);
}

void XmlNode::SetValue(std::string_view value) const {
  if (node_ == nullptr) notAllowed(NodeType());
  setContent(tree_, node_, value, false);
}

// Like TypedValue on the reading side, it accepts elements, where SetValue would throw.
void XmlNode::SetTypedValue(std::string_view text) const { SetText(text); }

XmlNode XmlNode::SelectSingleNode(std::string_view xpath) const {
  if (node_ == nullptr) throw EOleException("no node to select from");
  auto nodes = xmlimpl::evaluateXPath(tree_, node_, xpath);
  return nodes.empty() ? XmlNode() : nodes.front();
}

XmlNodeList XmlNode::SelectNodes(std::string_view xpath) const {
  if (node_ == nullptr) throw EOleException("no node to select from");
  return XmlNodeList(xmlimpl::evaluateXPath(tree_, node_, xpath));
}

XmlNode XmlNodeList::Item(int index) const {
  // An index out of range gives an unassigned handle, not an exception. The test for negative
  // values has to come before the cast, which would turn -1 into a huge index.
  if (index < 0 || index >= Length()) return {};
  return items_[static_cast<std::size_t>(index)];
}

// ---- XmlDocument ------------------------------------------------------------------

XmlDocument::XmlDocument() : holder_(std::make_shared<xmlimpl::DocHolder>()) {
  // Starts with an empty tree, because the other methods use holder_->tree without testing it and
  // nodes can be created before a document is loaded.
  holder_->tree = xmlimpl::newEmptyTree();
}

bool XmlDocument::LoadXML(std::string_view text) { return LoadXMLUtf8(AnsiToUtf8(text)); }

bool XmlDocument::LoadXMLUtf8(std::string_view utf8) {
  auto tree = xmlimpl::parseUtf8(utf8, holder_->error);
  bool ok = tree != nullptr;
  // A failed load does not keep the previous document: an empty tree takes its place, Loaded gives
  // false and ParseError holds the reason.
  if (!ok) tree = xmlimpl::newEmptyTree();
  // The selection namespaces are a setting of the document, so they outlive a load. They must be
  // copied before the next line lets go of the old tree.
  tree->selectionNs = holder_->tree->selectionNs;
  // Handles to nodes of the previous document share ownership of its tree, so they stay valid and
  // go on seeing the old content.
  holder_->tree = std::move(tree);
  holder_->loaded = ok;
  return ok;
}

const XmlParseError& XmlDocument::ParseError() const { return holder_->error; }
bool XmlDocument::Loaded() const { return holder_->loaded; }

std::string XmlDocument::Xml() const { return Utf8ToAnsi(xmlimpl::serializeTree(*holder_->tree)); }
std::string XmlDocument::XmlUtf8() const { return xmlimpl::serializeTree(*holder_->tree); }

XmlNode XmlDocument::AsNode() const {
  return Tree::wrap(holder_->tree, reinterpret_cast<xmlNodePtr>(holder_->tree->doc));
}

XmlNode XmlDocument::DocumentElement() const {
  return Tree::wrap(holder_->tree, xmlDocGetRootElement(holder_->tree->doc));
}

void XmlDocument::SetSelectionNamespaces(std::string_view declarations) {
  // Parsed first, so declarations that make the parser throw leave both the old bindings and the
  // old text in place. The text is kept as given, for SelectionNamespaces to hand back.
  auto parsed = xmlimpl::parseSelectionNamespaces(declarations);
  holder_->tree->selectionNs = std::move(parsed);
  holder_->selectionNsText = std::string(declarations);
}

std::string XmlDocument::SelectionNamespaces() const { return holder_->selectionNsText; }

XmlNode XmlDocument::SelectSingleNode(std::string_view xpath) const {
  // Passes no context node, unlike the search that starts from an XmlNode. When nothing matches,
  // the result is an unassigned handle.
  auto nodes = xmlimpl::evaluateXPath(holder_->tree, nullptr, xpath);
  return nodes.empty() ? XmlNode() : nodes.front();
}

XmlNodeList XmlDocument::SelectNodes(std::string_view xpath) const {
  return XmlNodeList(xmlimpl::evaluateXPath(holder_->tree, nullptr, xpath));
}

XmlNode XmlDocument::CreateElement(std::string_view qualifiedName, std::string_view namespaceURI) const {
  // The document node serves as the way to the tree; the new element has no parent until it is
  // appended.
  return AsNode().CreateElement(qualifiedName, namespaceURI);
}

XmlNode XmlDocument::CreateAttribute(std::string_view name) const { return AsNode().CreateAttribute(name); }

// The tree keeps ownership, so the caller must not free the pointer. A later load puts another
// tree in place, and the old pointer then lasts just as long as some handle still holds the old
// tree.
_xmlDoc* XmlDocument::RawDoc() const noexcept { return holder_->tree->doc; }

}  // namespace quorvix
