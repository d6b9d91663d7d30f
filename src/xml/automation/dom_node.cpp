/*
 * Gives scripts the members common to all DOM nodes and manages the lifetime of the objects that
 * stand for them. Each handler in the table takes the node from its object, does the work through
 * the XML layer or the raw node helpers, and wraps a resulting node or list for the script.
 * Wrappers hold a reference to their document object, so a script may drop the document and go on
 * using a node. A document is its own owner and holds no such reference.
 */
#include "xml/automation/dom_node.h"

#include "platform/rtl/sysutils/codepage.h"
#include "xml/automation/dom_document_object.h"
#include "xml/automation/dom_node_list.h"
#include "xml/automation/node_raw.h"

namespace quorvix::xml::automation {

namespace {

// These ids share one table with the document's members, which start at 101, so new entries here
// must stay below that.
enum : DISPID {
  kNodeName = 1,
  kNodeValue,
  kNodeType,
  kBaseName,
  kPrefix,
  kNamespaceUri,
  kText,
  kXml,
  kChildNodes,
  kAttributes,
  kFirstChild,
  kLastChild,
  kNextSibling,
  kPreviousSibling,
  kParentNode,
  kOwnerDocument,
  kHasChildNodes,
  kAppendChild,
  kRemoveChild,
  kGetAttribute,
  kSetAttribute,
  kSelectSingleNode,
  kSelectNodes,
};

// An empty node passes through Wrap as a null pointer and reaches the script as VT_NULL, for
// example nextSibling on the last child.
void returnNode(TCall& c, TDomNode& self, const XmlNode& node) { c.ReturnObject(TDomNode::Wrap(node, self.Owner())); }

// Guards the attribute methods: on any other kind of node the throw ends the call before an
// attribute is read or written.
XmlNode elementOf(TDomNode& self) {
  XmlNode n = self.Node();
  if (n.NodeType() != XmlNodeKind::Element) ThrowDomError(u"This operation needs an element node.");
  return n;
}

// The node object passed as argument i, of the same document tree.
XmlNode nodeArgument(TCall& c, std::size_t i) {
  // FromDispatch answers null both for a null argument and for an object that is not one of this
  // module's nodes, so one test covers the two. It leaves no reference to release.
  TDomNode* node = FromDispatch<TDomNode>(c.Object(c.Arg(i)));
  if (node == nullptr) ThrowDomError(u"The argument is not a node of an XML document.");
  return node->Node();
}

// Hands back the very object the script passed in, not a new wrapper. Object() only borrows the
// pointer while ReturnObject takes over a reference, so one must be added in between or the
// caller's object would be released once too often.
void returnArgument(TCall& c, std::size_t i) {
  IDispatch* p = c.Object(c.Arg(i));
  com::UnknownAddRef(p);
  c.ReturnObject(p);
}

// Decides both directions of nodeValue: kinds outside this list, such as elements and the
// document, read as null and refuse a put.
bool hasValue(XmlNodeKind kind) {
  switch (kind) {
    case XmlNodeKind::Attribute:
    case XmlNodeKind::Text:
    case XmlNodeKind::CData:
    case XmlNodeKind::Comment:
    case XmlNodeKind::ProcessingInstruction: return true;
    default: return false;
  }
}

const TDomNode::Member kNodeMembers[] = {
    {u"nodeName", kNodeName, TAccess::ReadOnly, [](TDomNode& s, TCall& c) { c.ReturnString(NodeName(s.Node())); }},
    {u"nodeValue", kNodeValue, TAccess::ReadWrite,
     [](TDomNode& s, TCall& c) {
       XmlNode n = s.Node();
       if (c.IsPut()) {
         if (!hasValue(n.NodeType())) ThrowDomError(u"This node has no value to set.");
         SetText(n, c.String(c.PutValue()));
       } else if (hasValue(n.NodeType())) {
         c.ReturnString(NodeText(n));
       } else {
         c.ReturnNull();
       }
     }},
    {u"nodeType", kNodeType, TAccess::ReadOnly,
     [](TDomNode& s, TCall& c) { c.ReturnInt32(static_cast<std::int32_t>(s.Node().NodeType())); }},
    {u"baseName", kBaseName, TAccess::ReadOnly, [](TDomNode& s, TCall& c) { c.ReturnString(BaseName(s.Node())); }},
    {u"prefix", kPrefix, TAccess::ReadOnly, [](TDomNode& s, TCall& c) { c.ReturnString(Prefix(s.Node())); }},
    {u"namespaceURI", kNamespaceUri, TAccess::ReadOnly,
     [](TDomNode& s, TCall& c) { c.ReturnString(NamespaceUri(s.Node())); }},
    {u"text", kText, TAccess::ReadWrite,
     [](TDomNode& s, TCall& c) {
       // Unlike nodeValue, this has no check of the node kind, so it also reads and writes the
       // text of an element.
       if (c.IsPut())
         SetText(s.Node(), c.String(c.PutValue()));
       else
         c.ReturnString(NodeText(s.Node()));
     }},
    {u"xml", kXml, TAccess::ReadOnly, [](TDomNode& s, TCall& c) { c.ReturnString(NodeXml(s.Node())); }},
    {u"childNodes", kChildNodes, TAccess::ReadOnly,
     [](TDomNode& s, TCall& c) { c.ReturnObject(TDomNodeList::Create(s.Node().ChildNodes(), s.Owner())); }},
    {u"attributes", kAttributes, TAccess::ReadOnly,
     [](TDomNode& s, TCall& c) {
       XmlNode n = s.Node();
       if (n.NodeType() != XmlNodeKind::Element) return c.ReturnNull();
       c.ReturnObject(TDomNodeList::Create(n.Attributes(), s.Owner()));
     }},
    {u"firstChild", kFirstChild, TAccess::ReadOnly,
     [](TDomNode& s, TCall& c) { returnNode(c, s, s.Node().FirstChild()); }},
    {u"lastChild", kLastChild, TAccess::ReadOnly, [](TDomNode& s, TCall& c) { returnNode(c, s, s.Node().LastChild()); }},
    {u"nextSibling", kNextSibling, TAccess::ReadOnly,
     [](TDomNode& s, TCall& c) { returnNode(c, s, s.Node().NextSibling()); }},
    {u"previousSibling", kPreviousSibling, TAccess::ReadOnly,
     [](TDomNode& s, TCall& c) { returnNode(c, s, s.Node().PreviousSibling()); }},
    {u"parentNode", kParentNode, TAccess::ReadOnly,
     [](TDomNode& s, TCall& c) {
       XmlNode n = s.Node();
       // An attribute has no parent in the DOM (the facade answers its element).
       if (n.NodeType() == XmlNodeKind::Attribute) return c.ReturnNull();
       returnNode(c, s, n.ParentNode());
     }},
    {u"ownerDocument", kOwnerDocument, TAccess::ReadOnly,
     [](TDomNode& s, TCall& c) {
       // The document is its own owner, and the DOM gives it no ownerDocument. Both sides are cast
       // to the same base so that the same object compares equal.
       if (static_cast<IDispatch*>(&s) == static_cast<IDispatch*>(&s.Owner())) return c.ReturnNull();
       // ReturnObject takes over a reference, so the owner needs one of its own for the result.
       s.Owner().AddRef();
       c.ReturnObject(&s.Owner());
     }},
    {u"hasChildNodes", kHasChildNodes, TAccess::Method,
     [](TDomNode& s, TCall& c) {
       c.Expect(0, 0);
       c.ReturnBoolean(s.Node().HasChildNodes());
     }},
    {u"appendChild", kAppendChild, TAccess::Method,
     [](TDomNode& s, TCall& c) {
       c.Expect(1, 1);
       // The argument is resolved first, so an object that is no node raises the error before the
       // tree is touched.
       s.Node().AppendChild(nodeArgument(c, 0));
       returnArgument(c, 0);
     }},
    {u"removeChild", kRemoveChild, TAccess::Method,
     [](TDomNode& s, TCall& c) {
       c.Expect(1, 1);
       RemoveChild(s.Node(), nodeArgument(c, 0));
       returnArgument(c, 0);
     }},
    {u"getAttribute", kGetAttribute, TAccess::Method,
     [](TDomNode& s, TCall& c) {
       c.Expect(1, 1);
       std::u16string value;
       // The flag is kept apart from the value so that a missing attribute answers null, while one
       // that is present but empty answers an empty string.
       if (AttributeValue(elementOf(s), c.String(c.Arg(0)), value))
         c.ReturnString(value);
       else
         c.ReturnNull();
     }},
    {u"setAttribute", kSetAttribute, TAccess::Method,
     [](TDomNode& s, TCall& c) {
       c.Expect(2, 2);
       SetAttribute(elementOf(s), c.String(c.Arg(0)), c.String(c.Arg(1)));
     }},
    {u"selectSingleNode", kSelectSingleNode, TAccess::Method,
     [](TDomNode& s, TCall& c) {
       c.Expect(1, 1);
       returnNode(c, s, s.Node().SelectSingleNode(Utf16ToAnsi(c.String(c.Arg(0)))));
     }},
    {u"selectNodes", kSelectNodes, TAccess::Method,
     [](TDomNode& s, TCall& c) {
       c.Expect(1, 1);
       c.ReturnObject(TDomNodeList::Create(s.Node().SelectNodes(Utf16ToAnsi(c.String(c.Arg(0)))), s.Owner()));
     }},
};

}  // namespace

TDomNode::TDomNode(XmlNode node, TDomDocument* owner) : node_(std::move(node)), owner_(owner) {
  // The count taken here is given back in the destructor. It keeps the document object, and the
  // tree in it, alive for as long as a script holds the node.
  if (owner_) owner_->AddRef();
}

TDomNode::~TDomNode() {
  if (owner_) owner_->Release();
}

// The cast relies on a null owner_ meaning that this object is a TDomDocument, whose constructor
// passes null. A plain node must therefore be given an owner.
TDomDocument& TDomNode::Owner() noexcept { return owner_ ? *owner_ : static_cast<TDomDocument&>(*this); }

// The result carries one reference for the caller, which ReturnObject takes over. Other nodes get
// a new wrapper on each call, so reading firstChild twice gives two objects for one node.
IDispatch* TDomNode::Wrap(const XmlNode& node, TDomDocument& owner) {
  if (!node) return nullptr;
  // The current document node is answered with the existing document object, so parentNode of the
  // root element gives the script its document with load, save and the rest. A plain wrapper would
  // offer the node members alone.
  if (node.NodeType() == XmlNodeKind::Document && node == owner.Node()) {
    owner.AddRef();
    return &owner;
  }
  return new TDomNode(node, &owner);
}

std::span<const TDomNode::Member> TDomNode::Members() const noexcept { return NodeMembers(); }

// Kept apart from the virtual Members() so that TDomDocument can copy these rows in front of its
// own.
std::span<const TDomNode::Member> TDomNode::NodeMembers() noexcept { return kNodeMembers; }

}  // namespace quorvix::xml::automation
