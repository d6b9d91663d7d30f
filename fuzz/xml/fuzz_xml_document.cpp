// Arbitrary bytes as ANSI document text: load, one fixed XPath query over
// every kind of node, a walk of the node facade, serialisation and a few
// building steps. A load may fail; nothing else may throw, crash or leak,
// and these must hold (__builtin_trap otherwise):
//   - XmlText of a loaded document loads again and serialises to itself;
//   - an element's own Xml() loads on its own (documents without a DTD,
//     whose entities a lone element cannot carry);
//   - the walk and the query agree on the number of elements;
//   - after appending a namespaced and a no-namespace element the text
//     still loads and both are found where they were put.
// Seeds: corpus/; tokens: xml.dict.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "xml/zelXMLUtils.h"

namespace {

using namespace quorvix;

// Every element, attribute, namespace node, text, comment and instruction,
// plus the elements of a prefix bound through the selection namespaces.
constexpr const char* kQuery = "//node() | //@* | //namespace::* | //q:*[@Id]";
constexpr const char* kSelection = "xmlns:q='urn:fuzz:q' xmlns:d=\"urn:fuzz:d\"";
// Bounds the quadratic checks on large inputs.
constexpr int kMaxElementChecks = 64;

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "invariant broken: %s\n%s\n", what, detail.c_str());
  __builtin_trap();
}

bool loads(const std::string& text) {
  TzelCustomXML probe;
  try {
    probe.LoadXML(text);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

volatile std::size_t gSink = 0;  // keeps the reads from being optimised away

void readAll(const XmlNode& n) {
  std::size_t sink = 0;
  sink += static_cast<std::size_t>(n.NodeType());
  sink += n.NodeName().size() + n.LocalName().size() + n.Prefix().size() + n.NamespaceURI().size();
  sink += n.Text().size();
  if (auto v = n.Value()) sink += v->size();
  if (auto v = n.TypedValue()) sink += v->size();
  sink += n.HasChildNodes() ? 1 : 0;
  sink += n.ParentNode().Assigned() ? 1 : 0;
  sink += n.OwnerDocument().Assigned() ? 1 : 0;
  if (n.NodeType() != XmlNodeKind::Element) sink += n.Xml().size();  // elements: see checkElementXml
  gSink = gSink + sink;
}

// Counts the elements below (and including) the document node.
int walk(const XmlNode& documentNode) {
  int elements = 0;
  std::vector<XmlNode> stack{documentNode};
  while (!stack.empty()) {
    XmlNode n = stack.back();
    stack.pop_back();
    readAll(n);
    if (n.NodeType() == XmlNodeKind::Element) {
      ++elements;
      for (const XmlNode& a : n.Attributes()) {
        readAll(a);
        if (!(n.AttributeByName(a.NodeName()) == a)) fail("attribute not found by its name", a.NodeName());
        (void)n.AttributeByLocalName(a.LocalName());
        for (const XmlNode& c : a.ChildNodes()) readAll(c);
      }
    }
    const XmlNodeList children = n.ChildNodes();
    if (children.Length() > 0 && !(children.Item(0) == n.FirstChild())) fail("first child", n.NodeName());
    if (children.Length() > 0 && !(children.Item(children.Length() - 1) == n.LastChild()))
      fail("last child", n.NodeName());
    for (XmlNode c = n.LastChild(); c; c = c.PreviousSibling()) stack.push_back(c);
  }
  return elements;
}

void checkElementXml(const XmlNodeList& selected) {
  int checked = 0;
  for (const XmlNode& n : selected) {
    if (n.NodeType() != XmlNodeKind::Element) continue;
    if (++checked > kMaxElementChecks) break;
    const std::string own = n.Xml();
    if (!loads(own)) fail("element markup does not load on its own", own);
  }
}

bool hasDoctype(const XmlNode& documentNode) {
  for (XmlNode c = documentNode.FirstChild(); c; c = c.NextSibling())
    if (c.NodeType() == XmlNodeKind::DocumentType) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TzelXPath x;
  x.SetSelectionNamespaces(kSelection);
  try {
    x.LoadXML(text);
  } catch (const Exception&) {
    return 0;
  }
  XmlDocument& doc = x.Document();

  // Serialisation is stable: what XmlText gives loads and comes back the same.
  const std::string first = x.XmlText();
  {
    TzelCustomXML again;
    try {
      again.LoadXML(first);
    } catch (const Exception& e) {
      fail("XmlText does not load again", first + "\n" + e.what());
    }
    if (again.XmlText() != first) fail("XmlText changes on a second round", first + "\n---\n" + again.XmlText());
  }

  const bool found = x.SelectNodes(kQuery);
  const XmlNodeList selected = x.SelectedNodes();
  if (found != (selected.Length() > 0)) fail("SelectNodes result", std::to_string(selected.Length()));
  int selectedElements = 0;
  for (const XmlNode& n : selected) {
    readAll(n);
    if (n.NodeType() == XmlNodeKind::Element) ++selectedElements;
  }
  (void)x.SelectSingleNode(kQuery);
  (void)x.LastChild();

  const XmlNode documentNode = doc.AsNode();
  const int walked = walk(documentNode);
  const int queried = doc.SelectNodes("//*").Length();
  if (walked != queried) fail("walk and //* disagree", std::to_string(walked) + " vs " + std::to_string(queried));
  if (!hasDoctype(documentNode)) checkElementXml(selected);

  // Building: a namespaced element with an attribute and text taken from the
  // document, and an element in no namespace, both under the root.
  const XmlNode root = doc.DocumentElement();
  std::string snippet = root.Text().substr(0, 32);
  XmlNode e = doc.CreateElement("q:fz", "urn:fuzz:q");
  e.SetAttribute("Id", snippet);
  e.SetText(snippet);
  root.AppendChild(e);
  root.AppendChild(doc.CreateElement("plain", ""));
  const std::string built = x.XmlText();
  TzelXPath reloaded;
  reloaded.SetSelectionNamespaces(kSelection);
  try {
    reloaded.LoadXML(built);
  } catch (const Exception& ex) {
    fail("built document does not load", built + "\n" + ex.what());
  }
  if (reloaded.Document().SelectNodes("/*/q:fz[@Id]").Length() < 1) fail("appended q:fz lost", built);
  if (reloaded.Document().SelectNodes("/*/*[local-name()='plain' and namespace-uri()='']").Length() < 1)
    fail("appended no-namespace element lost", built);
  return 0;
}
