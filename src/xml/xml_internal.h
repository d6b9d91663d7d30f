#pragma once
// Internals shared by the XML module's sources: libxml2 set-up, error
// capture, the trees behind the document handles. Not for other folders.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_node.h"

namespace quorvix::xmlimpl {

// Initialises libxml2 once per process and installs the entity loader that
// refuses the network always and, while a document is parsed, everything.
void ensureLibxml();

// Parser options of every document load: no network, no DTD loading, no
// entity substitution into the tree, the text's encoding declaration ignored
// (the text is already decoded to UTF-8 by us).
int documentParseOptions() noexcept;

// While alive, the calling thread's external entity loader refuses every
// resource (documents never fetch anything they reference).
class NoExternalLoads {
public:
  NoExternalLoads();
  ~NoExternalLoads();
  NoExternalLoads(const NoExternalLoads&) = delete;
  NoExternalLoads& operator=(const NoExternalLoads&) = delete;

private:
  bool previous_;
};

// Collects libxml2's errors of the calling thread while alive (structured
// ones, and the plain messages some parts print), so that none reaches stderr.
class ErrorCapture {
public:
  ErrorCapture();
  ~ErrorCapture();
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

  // Domain of the plain (unstructured) messages.
  static constexpr int kGenericDomain = -1;
  struct Item {
    int domain = 0;
    int code = 0;
    int level = 0;
    int line = 0;
    int column = 0;
    std::string message;  // UTF-8, trailing line break removed
  };
  const std::vector<Item>& Items() const noexcept { return items_; }
  // The first error's message, or fallback when none was reported.
  std::string FirstMessage(std::string_view fallback) const;
  // All messages joined with "; ", or fallback.
  std::string AllMessages(std::string_view fallback) const;
  void Clear() { items_.clear(); }

private:
  static void onError(void* self, xmlErrorPtr error);
  static void onGenericError(void* self, const char* format, ...);
  std::vector<Item> items_;
  void* prevCtx_;
  xmlStructuredErrorFunc prevFunc_;
  void* prevGenericCtx_;
  xmlGenericErrorFunc prevGenericFunc_;
};

// A namespace node that an XPath query yielded, copied so that it lives as
// long as the tree.
struct NsNode {
  std::string prefix;  // empty for the default namespace
  std::string href;
  xmlNodePtr parent = nullptr;  // element it was found on
};

// One parsed (or built) libxml2 document and what was handed out of it.
struct Tree {
  explicit Tree(xmlDocPtr d) : doc(d) {}
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  xmlDocPtr doc;
  // The XML declaration exactly as the loaded text wrote it, with the blanks
  // that followed it ("" when none).
  std::string declaration;
  // Selection namespaces: prefix -> URI, as parsed from the declarations text.
  std::vector<std::pair<std::string, std::string>> selectionNs;
  // Nodes created through this tree; those still outside the tree when it is
  // destroyed are freed with it.
  std::vector<xmlNodePtr> created;
  // Namespace declarations dropped as redundant by an append; kept until the
  // tree goes, because detached nodes may still refer to them.
  xmlNsPtr droppedNs = nullptr;
  std::deque<NsNode> nsNodes;

  static XmlNode wrap(const std::shared_ptr<Tree>& tree, xmlNodePtr node) {
    return node ? XmlNode(tree, reinterpret_cast<_xmlNode*>(node)) : XmlNode();
  }
  static XmlNode wrapNs(const std::shared_ptr<Tree>& tree, const NsNode* ns) {
    return XmlNode(tree, nullptr, ns);
  }
  static const std::shared_ptr<Tree>& treeOf(const XmlNode& node) { return node.tree_; }
  static const NsNode* nsOf(const XmlNode& node) { return node.ns_; }
};

struct DocHolder {
  std::shared_ptr<Tree> tree;  // never null: an empty document before a load
  XmlParseError error;
  bool loaded = false;
  std::string selectionNsText;
};

// A new, empty libxml2 document.
std::shared_ptr<Tree> newEmptyTree();

// Parses UTF-8 text into a tree; on failure returns null and fills error.
std::shared_ptr<Tree> parseUtf8(std::string_view utf8, XmlParseError& error);

// Serialises a whole tree as UTF-8: the loaded declaration (if any), then the
// top-level nodes separated by line feeds, no reformatting (an element
// without content comes out in the short form <a/>).
std::string serializeTree(const Tree& tree);
// The same through libxml2's saver alone (what serializeTree's direct writer
// must match byte for byte).
std::string serializeTreeWithLibxml(const Tree& tree);
// libxml2's saver over a document or a single node, UTF-8, no declaration,
// no reformatting; EOleException when it cannot start.
std::string savedByLibxml(xmlNodePtr node);

// Runs an XPath expression with context node (and the tree's selection
// namespaces); returns the nodes in document order. Raises EOleException with
// libxml2's message when the expression does not compile or does not give a
// node set.
std::vector<XmlNode> evaluateXPath(const std::shared_ptr<Tree>& tree, xmlNodePtr context,
                                   std::string_view xpathAnsi);

// Parses "xmlns:p='uri' xmlns:q=\"uri\"" (blank-separated); EOleException on
// text of another form.
std::vector<std::pair<std::string, std::string>> parseSelectionNamespaces(std::string_view text);

// UTF-8 of a libxml2 string (null reads as empty) converted to ANSI.
std::string toAnsi(const xmlChar* s);
std::string toAnsi(std::string_view utf8);
std::string toUtf8(std::string_view ansi);

}  // namespace quorvix::xmlimpl
