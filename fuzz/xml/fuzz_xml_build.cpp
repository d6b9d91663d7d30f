// Building operations of the node facade driven by the input: the bytes up
// to the first NUL are a document (ANSI text; a small fixed one when there
// is no NUL or it does not load), the bytes after it a program of
// operations on a pool of node handles (the document's nodes first, then
// what the operations create or hand back). An operation may be refused
// with an exception of the system; nothing may crash, leak or read freed
// memory, and every handle taken stays readable to the end (the facade
// promises that nodes stay valid as long as their document). The built
// text need not load again: the facade keeps names as written.
// Seeds: corpus_build/.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xml/zelXMLUtils.h"

namespace {

using namespace quorvix;

constexpr const char* kFallback = "<r xmlns:p=\"urn:p\" a=\"1\"><p:e p:b=\"2\">t<c/></p:e><!--k--></r>";
constexpr const char* kQuery = "//node() | //@* | //namespace::*";
constexpr const char* kNames[] = {"p:e", "e", "q:fz", "xmlns", "xmlns:p", "xmlns:q", "p:a", "a", "Id", "xml:lang", "1bad"};
constexpr const char* kUris[] = {"", "urn:p", "urn:q", "urn:other"};
constexpr const char* kTexts[] = {"", "x", "urn:p", "a&<\"b]]>", "\r\n ", "\xe7\x80"};
constexpr const char* kRelative[] = {"namespace::*", "@*", "node()", "..", "*/*", "ancestor-or-self::node()"};
constexpr std::size_t kMaxPool = 512;
constexpr int kMaxOps = 256;

volatile std::size_t gSink = 0;

void readAll(const XmlNode& n) {
  std::size_t sink = static_cast<std::size_t>(n.NodeType());
  sink += n.NodeName().size() + n.LocalName().size() + n.Prefix().size() + n.NamespaceURI().size();
  sink += n.Text().size() + n.Xml().size();
  if (auto v = n.Value()) sink += v->size();
  if (auto v = n.TypedValue()) sink += v->size();
  for (const XmlNode& c : n.ChildNodes()) sink += c.NodeName().size();
  for (const XmlNode& a : n.Attributes()) sink += a.Text().size();
  sink += n.ParentNode().NodeName().size() + n.NextSibling().NodeName().size() + n.PreviousSibling().NodeName().size();
  gSink = gSink + sink;
}

struct Program {
  std::string_view bytes;
  std::size_t at = 0;
  bool done() const { return at >= bytes.size(); }
  unsigned next() { return done() ? 0u : static_cast<unsigned char>(bytes[at++]); }
  template <std::size_t N>
  const char* pick(const char* const (&table)[N]) { return table[next() % N]; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  TzelXPath x;
  x.SetSelectionNamespaces("xmlns:p='urn:p' xmlns:q='urn:q'");
  bool loaded = false;
  if (nul != std::string_view::npos) {
    try {
      x.LoadXML(std::string(input.substr(0, nul)));
      loaded = true;
    } catch (const Exception&) {
    }
  }
  if (!loaded) x.LoadXML(kFallback);
  XmlDocument& doc = x.Document();

  std::vector<XmlNode> pool{doc.AsNode()};
  for (const XmlNode& n : doc.SelectNodes(kQuery)) {
    if (pool.size() >= kMaxPool / 2) break;
    pool.push_back(n);
  }
  auto keep = [&](const XmlNode& n) {
    if (n && pool.size() < kMaxPool) pool.push_back(n);
  };

  Program p{nul == std::string_view::npos ? input : input.substr(nul + 1)};
  for (int op = 0; op < kMaxOps && !p.done(); ++op) {
    const unsigned code = p.next() % 11;
    const XmlNode a = pool[p.next() % pool.size()];
    try {
      switch (code) {
        case 0: keep(doc.CreateElement(p.pick(kNames), p.pick(kUris))); break;
        case 1: keep(doc.CreateAttribute(p.pick(kNames))); break;
        case 2: keep(a.CreateTextNode(p.pick(kTexts))); break;
        case 3: {
          const XmlNode b = pool[p.next() % pool.size()];
          a.AppendChild(b);
          break;
        }
        case 4: {
          const XmlNode b = pool[p.next() % pool.size()];
          keep(a.SetAttributeNode(b));
          break;
        }
        case 5: {
          const char* name = p.pick(kNames);
          a.SetAttribute(name, p.pick(kTexts));
          break;
        }
        case 6: a.SetText(p.pick(kTexts)); break;
        case 7: a.SetValue(p.pick(kTexts)); break;
        case 8:
          for (const XmlNode& n : a.SelectNodes(p.pick(kRelative))) keep(n);
          break;
        case 9: readAll(a); break;
        case 10: gSink = gSink + x.XmlText().size(); break;
      }
    } catch (const Exception&) {
      // refused: the operation does not apply to these nodes
    }
  }
  // Every handle taken stays readable, also those that left the tree.
  for (const XmlNode& n : pool) readAll(n);
  gSink = gSink + x.XmlText().size();
  return 0;
}
