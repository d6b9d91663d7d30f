// The direct writer of plain trees against libxml2's saver: the same bytes
// for parsed documents (the corpus's and small ones with every escape and
// quoting case), for trees changed through libxml2 with characters a parser
// would never leave in place, and the saver's own output for trees the direct
// writer does not take.

#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/rtl/sysutils/codepage.h"
#include "xml/xml_internal.h"
#include "xml_test_util.h"

namespace quorvix {
namespace {

std::shared_ptr<xmlimpl::Tree> parsed(const std::string& utf8) {
  XmlParseError error;
  std::shared_ptr<xmlimpl::Tree> tree = xmlimpl::parseUtf8(utf8, error);
  EXPECT_TRUE(tree) << error.reason << " in " << utf8;
  return tree;
}

void expectSameAsLibxml(const xmlimpl::Tree& tree, const std::string& what) {
  EXPECT_EQ(xmlimpl::serializeTree(tree), xmlimpl::serializeTreeWithLibxml(tree)) << what;
}

template <std::size_t N>
void expectEachSameAsLibxml(const char* const (&texts)[N]) {
  for (const char* text : texts)
    if (auto tree = parsed(text)) expectSameAsLibxml(*tree, text);
}

TEST(SerialiseTest, ParsedDocumentsComeOutAsLibxmlWritesThem) {
  const char* const cases[] = {
      "<a/>",
      "<a></a>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>x</a>",
      "<a>1 &lt; 2 &amp;&amp; 3 &gt; 2 \"quoted\" 'single'</a>",
      "<a>line\r\nbreak&#13;&#10;tab\t</a>",
      "<a b=\"1 &lt; 2 &amp; &quot;q&quot; 'x' &#9;&#10;&#13;\"/>",
      "<a b='it\"s'/>",
      "<a>\xC3\xA7\xC3\xA3o \xE2\x82\xAC</a>",
      "<a b=\"\xC3\xA7\xE2\x82\xAC\"/>",
      "<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\"><b p:c=\"1\"/><p:d xmlns=\"\"><e/></p:d></p:a>",
      "<a xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xml:lang=\"pt\"/>",
      "<r><a>1</a>\n  <b>\n    <c x=\"y\">t</c>\n  </b>\n</r>",
      "<r><a/><b/><c><d><e/></d></c><f>g</f></r>",
  };
  expectEachSameAsLibxml(cases);
}

TEST(SerialiseTest, TreesChangedThroughTheLibraryKeepTheEscapes) {
  auto tree = parsed("<r xmlns=\"urn:r\"><a/></r>");
  ASSERT_TRUE(tree);
  xmlNodePtr root = xmlDocGetRootElement(tree->doc);
  // Attribute values with the white space a parser normalises, markup and
  // quotes; text with every special character; an empty text node.
  xmlNewProp(root->children, BAD_CAST "v", BAD_CAST "tab\tline\ncr\r<&>\"'");
  xmlNodePtr b = xmlNewChild(root, nullptr, BAD_CAST "b", nullptr);
  xmlNodeAddContent(b, BAD_CAST "cr\r lf\n tab\t <&> \"'");
  xmlAddChild(root, xmlNewDocText(tree->doc, BAD_CAST ""));
  xmlNodePtr c = xmlNewChild(root, nullptr, BAD_CAST "c", nullptr);
  xmlNsPtr ns = xmlNewNs(c, BAD_CAST "urn:c", BAD_CAST "c");
  xmlSetNsProp(c, ns, BAD_CAST "at", BAD_CAST "\xC3\xA7");
  // Namespace names with quotes (a parser refuses them; the library takes them).
  xmlNewNs(c, BAD_CAST "urn:both\"'", BAD_CAST "d");
  xmlNewNs(c, BAD_CAST "urn:double\"", BAD_CAST "e");
  xmlNewNs(c, BAD_CAST "urn:single'", BAD_CAST "f");
  expectSameAsLibxml(*tree, "changed tree");
}

TEST(SerialiseTest, OtherNodeKindsGoThroughTheLibrary) {
  const char* const cases[] = {
      "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
      "<a><!-- note --></a>",
      "<!-- before --><a/>",
      "<a><![CDATA[<raw>]]></a>",
      "<?pi data?><a/>",
      "<a><?pi data?></a>",
  };
  expectEachSameAsLibxml(cases);
}

// Texts set through the nodes: a short one is kept inside its text node, a
// longer one on its own; around that bound, with escapes and characters of
// several bytes, in elements, attributes and created text nodes, also after
// a text node's own value was set again.
TEST(SerialiseTest, TreesBuiltThroughTheNodes) {
  const std::string texts[] = {
      "",
      "1",
      "12345678901234",                        // 14
      "123456789012345",                       // 15
      "1234567890123456",                      // 16
      "12345678901234567",                     // 17
      "1234567890123\xE7",                     // 15 bytes as UTF-8
      "12345678901234\xE7",                    // 16 bytes as UTF-8
      "a<b>&c\"d'e\tf\ng\rh",
      "<&>\"\t\n\r<&>\"\t\n\r long enough",
      "\x80 \xE7\xE3o caf\xE9 \xBA",
  };
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadXML("<r xmlns=\"urn:r\"/>"));
  XmlNode root = doc.DocumentElement();
  for (const std::string& text : texts) {
    XmlNode e = doc.CreateElement("e", "urn:r");
    root.AppendChild(e);
    e.SetText(text);
    e.SetAttribute("a", text);
    XmlNode f = doc.CreateElement("f", "urn:r");
    root.AppendChild(f);
    f.AppendChild(root.CreateTextNode(text));
    f.SetText("replaced " + text);
    XmlNode g = doc.CreateElement("g", "urn:r");
    root.AppendChild(g);
    XmlNode t = root.CreateTextNode(text);
    g.AppendChild(t);
    t.SetValue(text + text);
  }
  const auto& tree = *xmlimpl::Tree::treeOf(doc.AsNode());
  expectSameAsLibxml(tree, "built tree");
  // And it reads back as built.
  XmlDocument again;
  ASSERT_TRUE(again.LoadXML(doc.Xml()));
  XmlNode e = again.DocumentElement().FirstChild();
  for (const std::string& text : texts) {
    ASSERT_TRUE(e.Assigned());
    EXPECT_EQ(e.Text(), text);
    EXPECT_EQ(e.AttributeByName("a").Value(), text);
    XmlNode f = e.NextSibling();
    EXPECT_EQ(f.Text(), "replaced " + text);
    XmlNode g = f.NextSibling();
    EXPECT_EQ(g.Text(), text + text);
    e = g.NextSibling();
  }
}

// Text nodes made from ANSI text hold its UTF-8 form as AnsiToUtf8 gives it,
// for every character XML carries, alone (inside the node) and in a long text.
TEST(SerialiseTest, TextsSetThroughTheNodesHoldTheirUtf8Form) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadXML("<r/>"));
  XmlNode root = doc.DocumentElement();
  for (int c = 1; c < 256; ++c) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    const std::string one(1, static_cast<char>(c));
    for (const std::string& text : {one, one + one + one + one + one, "a long text around " + one + " it"}) {
      root.SetText(text);
      xmlNodePtr t = root.RawNode()->children;
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->content)), AnsiToUtf8(text)) << "character " << c;
      XmlNode attribute = root.OwnerDocument().CreateAttribute("a");
      attribute.SetValue(text);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(attribute.RawNode()->children->content)), AnsiToUtf8(text))
          << "character " << c;
    }
  }
}

// The direct writer meets the node it does not take only after writing part
// of the tree: the whole text then comes from the saver, nothing of the
// partial one stays.
TEST(SerialiseTest, ANodeOfAnotherKindLateInTheTree) {
  const char* const base = "<r xmlns=\"urn:r\"><a x=\"1\">one</a><b><c y=\"2\">two</c></b></r>";
  const std::function<void(xmlDocPtr, xmlNodePtr)> changes[] = {
      [](xmlDocPtr d, xmlNodePtr c) { xmlAddChild(c, xmlNewDocComment(d, BAD_CAST " late ")); },
      [](xmlDocPtr d, xmlNodePtr c) { xmlAddChild(c, xmlNewCDataBlock(d, BAD_CAST "<raw>", 5)); },
      [](xmlDocPtr d, xmlNodePtr c) { xmlAddChild(c, xmlNewDocPI(d, BAD_CAST "pi", BAD_CAST "data")); },
      [](xmlDocPtr d, xmlNodePtr c) { xmlAddChild(c, xmlNewReference(d, BAD_CAST "&amp;")); },
      [](xmlDocPtr d, xmlNodePtr c) {
        // Text the saver writes as it is.
        xmlNodePtr raw = xmlNewDocText(d, BAD_CAST "<as-is/>");
        raw->name = xmlStringTextNoenc;
        xmlAddChild(c, raw);
      },
      [](xmlDocPtr d, xmlNodePtr c) {
        // An attribute value holding an entity reference.
        xmlAttrPtr a = xmlNewProp(c, BAD_CAST "z", BAD_CAST "v");
        xmlAddChild(reinterpret_cast<xmlNodePtr>(a), xmlNewReference(d, BAD_CAST "&lt;"));
      },
      [](xmlDocPtr d, xmlNodePtr) { xmlAddChild(reinterpret_cast<xmlNodePtr>(d), xmlNewDocComment(d, BAD_CAST "after")); },
  };
  int which = 0;
  for (const auto& change : changes) {
    auto tree = parsed(base);
    ASSERT_TRUE(tree);
    xmlNodePtr c = xmlDocGetRootElement(tree->doc)->last->children;
    change(tree->doc, c);
    const std::string written = xmlimpl::serializeTree(*tree);
    EXPECT_EQ(written, xmlimpl::serializeTreeWithLibxml(*tree)) << "change " << which;
    EXPECT_EQ(written.rfind("<r xmlns=\"urn:r\"><a x=\"1\">one</a>", 0), 0u) << written;
    ++which;
  }
}

TEST(SerialiseTest, EveryCorpusDocument) {
  namespace fs = std::filesystem;
  const std::string dir = xmltest::corpusDir();
  if (!fs::is_directory(dir)) return;
  int compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".xml" && entry.path().extension() != ".xsd") continue;
    const std::string bytes = xmltest::readFile(entry.path().string());
    XmlParseError error;
    auto tree = xmlimpl::parseUtf8(StripUtf8Bom(bytes), error);
    if (!tree) continue;  // documents in other encodings are read elsewhere
    expectSameAsLibxml(*tree, entry.path().string());
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace quorvix
