#pragma once
// The XML document and node facade of the system, over libxml2.
//
// XmlDocument, XmlNode and XmlNodeList are handles, cheap to copy, like the
// interface pointers of a DOM: copies refer to the same document or node.
// A node or node list keeps the tree it belongs to alive, so whatever was
// handed out stays valid as long as it is held, also after the document was
// loaded again (the new load builds a new tree) or the XmlDocument handle was
// dropped. A document and its nodes are used by one thread at a time;
// different documents may be used on different threads at once.
//
// Texts are Windows-1252 (ANSI) strings; they are converted to UTF-8 for
// libxml2 and back. A character that Windows-1252 lacks reads as '?'.
//
// Parsing is secure: no network access, no external entity or DTD is ever
// fetched, internal entities expand only within libxml2's amplification
// limits. White space is kept as written (text nodes of blanks included), so
// that serialising a loaded document gives its text back unchanged.
//
// Failures of the engine (an XPath expression it rejects, a node operation it
// does not allow) raise EOleException with the engine's message.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_errors.h"

struct _xmlNode;
struct _xmlDoc;

namespace quorvix {

namespace xmlimpl {
struct Tree;
struct DocHolder;
struct NsNode;
}  // namespace xmlimpl

class XmlNode;
class XmlNodeList;

// Node kinds, numbered as the DOM numbers them. Namespace nodes that the
// namespace axis yields are reported as attributes ("xmlns" or "xmlns:p").
enum class XmlNodeKind {
  None = 0,
  Element = 1,
  Attribute = 2,
  Text = 3,
  CData = 4,
  EntityReference = 5,
  Entity = 6,
  ProcessingInstruction = 7,
  Comment = 8,
  Document = 9,
  DocumentType = 10,
  DocumentFragment = 11,
  Notation = 12,
};

// Why the last load failed: libxml2's reason (without trailing line break),
// the text of the source line where it stopped, and its position (1-based).
struct XmlParseError {
  int errorCode = 0;  // 0 after a successful load
  std::string reason;
  std::string srcText;
  int line = 0;
  int linePos = 0;
};

// One node of a document, or none (default-constructed).
class XmlNode {
public:
  XmlNode() = default;

  bool Assigned() const noexcept { return node_ != nullptr || ns_ != nullptr; }
  explicit operator bool() const noexcept { return Assigned(); }
  // Same node of the same tree.
  bool operator==(const XmlNode& other) const noexcept {
    return node_ == other.node_ && ns_ == other.ns_;
  }

  // ---- Reading (a node that is none reads as empty / None) -----------------
  XmlNodeKind NodeType() const;
  // Qualified name as written ("p:Name"); "#text", "#comment", "#cdata-section",
  // "#document" for the nodes without a name; "xmlns" or "xmlns:p" for a
  // namespace node.
  std::string NodeName() const;
  // The name without prefix; empty for nodes without a name. A namespace node
  // "xmlns:p" gives "p", the default declaration "xmlns" gives "xmlns".
  std::string LocalName() const;
  std::string Prefix() const;
  // Namespace name of an element or attribute; empty when in no namespace.
  std::string NamespaceURI() const;

  bool HasChildNodes() const;
  // Child nodes in document order; an attribute with a value has one text child.
  XmlNodeList ChildNodes() const;
  XmlNode FirstChild() const;
  XmlNode LastChild() const;
  XmlNode ParentNode() const;  // the owning element for an attribute
  XmlNode NextSibling() const;
  XmlNode PreviousSibling() const;

  // Attributes of an element in document order (namespace declarations are
  // not attributes here; the namespace axis yields them). Empty for others.
  XmlNodeList Attributes() const;
  // The attribute written with exactly this (possibly prefixed) name, or none.
  XmlNode AttributeByName(std::string_view name) const;
  // The attribute of this local name in no namespace, or none.
  XmlNode AttributeByLocalName(std::string_view localName) const;
  // Value of AttributeByName(name), or nothing.
  std::optional<std::string> GetAttribute(std::string_view name) const;

  // Text content: all text below an element or the document, in document
  // order; the value of an attribute, text, comment or instruction.
  std::string Text() const;
  // The DOM node value: content of attributes, text, CDATA, comments and
  // instructions; nothing for elements, documents and the like.
  std::optional<std::string> Value() const;
  // The typed value as text (no data types are attached to nodes, so this is
  // the text of an element, attribute, text, CDATA, comment or instruction);
  // nothing for a document, document type, fragment, entity or notation.
  std::optional<std::string> TypedValue() const;
  // The node's own markup. An element comes with the namespace declarations
  // it needs from its ancestors, so that the text parses on its own; a
  // document gives its whole text, an attribute name="value", a namespace
  // node xmlns:p="uri".
  std::string Xml() const;

  // ---- Building ---------------------------------------------------------------
  // The document node this node belongs to; none for the document itself.
  XmlNode OwnerDocument() const;
  // New nodes of this node's document, not yet in the tree (freed with the
  // tree unless appended). An element's qualified name may carry a prefix;
  // an empty namespace URI puts it in no namespace (refused with a prefix).
  XmlNode CreateElement(std::string_view qualifiedName, std::string_view namespaceURI) const;
  XmlNode CreateAttribute(std::string_view name) const;
  XmlNode CreateTextNode(std::string_view text) const;
  // Appends child as the last child of this node and returns it. The child
  // must belong to the same document and not be an ancestor of this node; a
  // child already in the tree is moved. The namespace of an appended element
  // is declared where the serialised text needs it.
  XmlNode AppendChild(const XmlNode& child) const;
  // Sets an attribute node on this element, replacing one of the same name
  // (which is returned, or none). A name "xmlns" or "xmlns:p" declares that
  // namespace on the element; a prefixed name takes the namespace in scope
  // for its prefix, or stays a plain name as written when none is.
  XmlNode SetAttributeNode(const XmlNode& attribute) const;
  // CreateAttribute + SetValue + SetAttributeNode.
  void SetAttribute(std::string_view name, std::string_view value) const;

  // Replaces the content: the children of an element or document fragment by
  // one text node (none for an empty text), the value of an attribute, text,
  // CDATA, comment or instruction. Raises EOleException for other kinds.
  void SetText(std::string_view text) const;
  void SetValue(std::string_view value) const;
  void SetTypedValue(std::string_view text) const;

  // ---- XPath 1.0 with this node as context (the document's selection
  // namespaces apply; the namespace axis is supported) ------------------------
  XmlNode SelectSingleNode(std::string_view xpath) const;
  XmlNodeList SelectNodes(std::string_view xpath) const;

  // The libxml2 node (nullptr for a namespace node or none); for the engine's
  // own code, valid while this handle lives.
  _xmlNode* RawNode() const noexcept { return node_; }

private:
  friend struct xmlimpl::Tree;
  friend class XmlDocument;
  XmlNode(std::shared_ptr<xmlimpl::Tree> tree, _xmlNode* node, const xmlimpl::NsNode* ns = nullptr)
      : tree_(std::move(tree)), node_(node), ns_(ns) {}

  std::shared_ptr<xmlimpl::Tree> tree_;
  _xmlNode* node_ = nullptr;
  const xmlimpl::NsNode* ns_ = nullptr;
};

// A list of nodes in document order (a snapshot: later changes of the tree do
// not change it), or none (default-constructed).
class XmlNodeList {
public:
  XmlNodeList() = default;
  explicit XmlNodeList(std::vector<XmlNode> items) : items_(std::move(items)), assigned_(true) {}

  bool Assigned() const noexcept { return assigned_; }
  explicit operator bool() const noexcept { return assigned_; }
  int Length() const noexcept { return static_cast<int>(items_.size()); }
  bool Empty() const noexcept { return items_.empty(); }
  // The node at index (from 0), or none outside 0..Length()-1.
  XmlNode Item(int index) const;

  auto begin() const noexcept { return items_.begin(); }
  auto end() const noexcept { return items_.end(); }

private:
  std::vector<XmlNode> items_;
  bool assigned_ = false;
};

// A DOM document: loading, serialisation, XPath selection and building.
class XmlDocument {
public:
  // A new document without content.
  XmlDocument();

  // Parses text (ANSI) into the document, replacing what it held. The text is
  // already decoded: an encoding declaration inside it is not consulted. On
  // failure the document is left empty and ParseError() tells why.
  bool LoadXML(std::string_view text);
  // The same from UTF-8 text (a leading UTF-8 byte-order mark is skipped).
  bool LoadXMLUtf8(std::string_view utf8);
  const XmlParseError& ParseError() const;
  // True when the document holds a successfully loaded tree.
  bool Loaded() const;

  // The document as ANSI text, exactly as the tree holds it: an XML
  // declaration only when the loaded text had one (kept as written, with the
  // blanks after it), no reformatting, no line break after the root; an
  // element without content comes out as <a/>, an internal DTD subset as
  // libxml2 writes it, top-level nodes separated by a line feed.
  std::string Xml() const;
  // The same as UTF-8.
  std::string XmlUtf8() const;

  // The document node, and its root element (none before a load).
  XmlNode AsNode() const;
  XmlNode DocumentElement() const;

  // Prefixes usable in XPath expressions: a blank-separated list of
  // declarations xmlns:p="uri" or xmlns:p='uri' (xmlns="uri" is accepted and
  // ignored, as XPath 1.0 has no default namespace). Raises EOleException for
  // text of another form; the previous setting then stays.
  void SetSelectionNamespaces(std::string_view declarations);
  std::string SelectionNamespaces() const;

  XmlNode SelectSingleNode(std::string_view xpath) const;
  XmlNodeList SelectNodes(std::string_view xpath) const;

  XmlNode CreateElement(std::string_view qualifiedName, std::string_view namespaceURI) const;
  XmlNode CreateAttribute(std::string_view name) const;

  // Same document (both handles refer to one).
  bool operator==(const XmlDocument& other) const noexcept { return holder_ == other.holder_; }

  // The libxml2 document of the current tree, for the engine's own code
  // (validation, signatures); valid until the next load.
  _xmlDoc* RawDoc() const noexcept;

private:
  std::shared_ptr<xmlimpl::DocHolder> holder_;
};

}  // namespace quorvix
