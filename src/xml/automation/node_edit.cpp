#include <libxml/tree.h>

#include "xml/automation/node_raw.h"
#include "xml/xml_errors.h"
#include "xml/xml_internal.h"

namespace quorvix::xml::automation {

namespace {

xmlNodePtr raw(const XmlNode& node) noexcept { return reinterpret_cast<xmlNodePtr>(node.RawNode()); }

bool blank(const xmlChar* s) noexcept {
  if (s == nullptr) return true;
  for (; *s; ++s)
    if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return false;
  return true;
}

// The next node in document order below root (children first), or null.
xmlNodePtr nextInOrder(xmlNodePtr n, xmlNodePtr root) noexcept {
  if (n->type == XML_ELEMENT_NODE && n->children != nullptr) return n->children;
  while (n != root) {
    if (n->next != nullptr) return n->next;
    n = n->parent;
  }
  return nullptr;
}

}  // namespace

XmlNode RemoveChild(const XmlNode& parent, const XmlNode& child) {
  xmlNodePtr p = raw(parent);
  xmlNodePtr c = raw(child);
  if (p == nullptr || c == nullptr || c->parent != p || c->type == XML_ATTRIBUTE_NODE ||
      xmlimpl::Tree::treeOf(parent) != xmlimpl::Tree::treeOf(child))
    throw EOleException("The node to remove is not a child of this node.");
  const auto& tree = xmlimpl::Tree::treeOf(child);
  tree->created.reserve(tree->created.size() + 1);  // no failure once unlinked
  xmlUnlinkNode(c);
  // Declarations the subtree took from its former ancestors go with it.
  if (c->type == XML_ELEMENT_NODE) xmlReconciliateNs(tree->doc, c);
  // Outside the tree now: freed with it unless appended again.
  tree->created.push_back(c);
  return child;
}

void StripWhiteSpaceNodes(const XmlNode& documentNode) {
  xmlNodePtr root = raw(documentNode);
  if (root == nullptr || root->type != XML_DOCUMENT_NODE) return;
  xmlNodePtr n = root->children;
  while (n != nullptr) {
    xmlNodePtr next = nextInOrder(n, root);
    if (n->type == XML_TEXT_NODE && n->parent != nullptr && n->parent->type == XML_ELEMENT_NODE &&
        blank(n->content) && xmlNodeGetSpacePreserve(n->parent) != 1) {
      // next is computed before: a text node has no children to step into.
      xmlUnlinkNode(n);
      xmlFreeNode(n);
    }
    n = next;
  }
}

}  // namespace quorvix::xml::automation
