// The direct writer of plain trees against libxml2's saver: the same bytes
// for parsed documents (the corpus's and small ones with every escape and
// quoting case), for trees changed through libxml2 with characters a parser
// would never leave in place, and the saver's own output for trees the direct
// writer does not take.

#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <filesystem>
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
