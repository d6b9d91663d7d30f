// XPath selection: results in document order, selection namespaces, the
// namespace axis, stored results and rejected expressions.

#include <gtest/gtest.h>

#include "xml/zelXMLUtils.h"

namespace quorvix {
namespace {

// Drives TzelXPath through small literal documents: a test loads one, runs a query and reads the
// outcome back from the same object. A single-node query and a list query store their results in
// separate slots, and the prefix setting is a third piece of state that outlives a load. A false
// return means that nothing matched, while an expression that cannot be evaluated, or that yields
// something other than nodes, raises EOleException. The schema text here feeds the namespace axis
// test, which depends on the order of its declarations.
constexpr const char* kSchemaLike =
    "<?xml version=\"1.0\"?>\n"
    "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns=\"urn:tns\" "
    "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" targetNamespace=\"urn:tns\" "
    "elementFormDefault=\"qualified\">"
    "<xsd:element name=\"A\" type=\"xsd:string\"/>"
    "<xsd:element name=\"B\"><xsd:complexType><xsd:sequence>"
    "<xsd:element name=\"C\" maxOccurs=\"unbounded\"/>"
    "</xsd:sequence></xsd:complexType></xsd:element>"
    "</xsd:schema>";

TEST(XPathSelect, SingleAndManyInDocumentOrder) {
  TzelXPath xml;
  xml.LoadXML("<r><i n=\"1\"/><g><i n=\"2\"/></g><i n=\"3\"/></r>");
  struct Case {
    const char* xpath;
    std::vector<std::string> values;  // @n of the matches
  };
  // In the union case the node with n=2 is matched by both branches, yet it must come back once
  // and between 1 and 3. The parentheses in the last() case apply the predicate to the whole
  // result; without them it would apply within each parent.
  const Case cases[] = {
      {"//i", {"1", "2", "3"}},
      {"/r/i", {"1", "3"}},
      {"//i[@n>1]", {"2", "3"}},
      {"//i | //g/i", {"1", "2", "3"}},
      {"(//i)[last()]", {"3"}},
      {"//missing", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xpath);
    EXPECT_EQ(xml.SelectNodes(c.xpath), !c.values.empty());
    std::vector<std::string> got;
    // A match without the attribute shows up as "?" in the comparison instead of being dropped
    // unnoticed.
    for (const auto& n : xml.SelectedNodes()) got.push_back(n.GetAttribute("n").value_or("?"));
    EXPECT_EQ(got, c.values);
    EXPECT_EQ(xml.SelectSingleNode(c.xpath), !c.values.empty());
    if (!c.values.empty()) {
      // The single selection has to agree with the head of the list, so for //i[@n>1] it is the
      // node with n=2.
      EXPECT_EQ(xml.SelectedNode().GetAttribute("n"), c.values.front());
    }
  }
}

TEST(XPathSelect, NoMatchLeavesNoneAndAnEmptyList) {
  TzelXPath xml;
  xml.LoadXML("<r><a/></r>");
  // A hit comes first so that the miss after it has a stored node to clear.
  ASSERT_TRUE(xml.SelectSingleNode("/r/a"));
  EXPECT_FALSE(xml.SelectSingleNode("/r/zzz"));
  EXPECT_FALSE(xml.SelectedNode().Assigned());
  EXPECT_FALSE(xml.SelectNodes("//zzz"));
  // A list query without matches stores an empty list, which differs from the unassigned list
  // found before any query.
  EXPECT_TRUE(xml.SelectedNodes().Assigned());
  EXPECT_EQ(xml.SelectedNodes().Length(), 0);
}

TEST(XPathSelect, ResultsSurviveANewLoadAndAreReplacedOnlyByTheSameKind) {
  TzelXPath xml;
  xml.LoadXML("<r><a>1</a><a>2</a></r>");
  ASSERT_TRUE(xml.SelectSingleNode("/r/a"));
  ASSERT_TRUE(xml.SelectNodes("/r/a"));
  // The stored nodes belong to the first document, so their text stays readable only if the
  // results keep that tree alive past this load.
  xml.LoadXML("<other/>");
  EXPECT_EQ(xml.SelectedNode().Text(), "1");
  EXPECT_EQ(xml.SelectedNodes().Length(), 2);
  EXPECT_EQ(xml.SelectedNodes().Item(1).Text(), "2");
  // Indexes start at 0, so with two nodes both 2 and -1 are out of range and give an unassigned
  // node, not an exception.
  EXPECT_FALSE(xml.SelectedNodes().Item(2).Assigned());
  EXPECT_FALSE(xml.SelectedNodes().Item(-1).Assigned());
  EXPECT_TRUE(xml.SelectSingleNode("/other"));
  EXPECT_EQ(xml.SelectedNodes().Length(), 2);  // untouched by SelectSingleNode
  // Setters replace the stored references.
  xml.SetSelectedNode(XmlNode());
  EXPECT_FALSE(xml.SelectedNode().Assigned());
  xml.SetSelectedNodes(XmlNodeList());
  EXPECT_FALSE(xml.SelectedNodes().Assigned());
}

TEST(XPathSelect, BeforeAnyQueryNothingIsStored) {
  TzelXPath xml;
  EXPECT_FALSE(xml.SelectedNode().Assigned());
  EXPECT_FALSE(xml.SelectedNodes().Assigned());
}

TEST(XPathSelect, LastChildOfTheDocumentNode) {
  TzelXPath never;
  EXPECT_FALSE(never.LastChild().Assigned());
  TzelXPath xml;
  xml.LoadXML("<?xml version=\"1.0\"?>\n<root><x/></root>");
  EXPECT_EQ(xml.LastChild().NodeName(), "root");
  xml.LoadXML("<root/><!-- trailing -->");
  // A comment after the root element is itself a child of the document node, so the last child
  // need not be the root.
  EXPECT_EQ(xml.LastChild().NodeType(), XmlNodeKind::Comment);
  // Not stored.
  EXPECT_FALSE(xml.SelectedNode().Assigned());
}

TEST(XPathSelect, PrefixesComeFromSelectionNamespaces) {
  TzelXPath xml;
  xml.LoadXML("<n:r xmlns:n=\"urn:one\" xmlns=\"urn:two\"><d>x</d><n:e>y</n:e></n:r>");
  // Unknown prefix before the setting: libxml2 refuses the expression.
  EXPECT_THROW(xml.SelectSingleNode("/a:r"), EOleException);
  // Either quote style is accepted. Matching goes by URI, so a: finds elements written with n:,
  // and "default" is an ordinary prefix standing for the document's unprefixed elements.
  xml.SetSelectionNamespaces("xmlns:a=\"urn:one\" xmlns:default='urn:two'");
  EXPECT_TRUE(xml.SelectSingleNode("/a:r/default:d"));
  EXPECT_EQ(xml.SelectedNode().Text(), "x");
  EXPECT_TRUE(xml.SelectSingleNode("/a:r/a:e"));
  EXPECT_EQ(xml.SelectedNode().Text(), "y");
  // Unprefixed names mean no namespace in XPath 1.0.
  EXPECT_FALSE(xml.SelectSingleNode("/a:r/d"));
  // The setting survives a new load.
  xml.LoadXML("<r xmlns=\"urn:two\"><d>z</d></r>");
  EXPECT_TRUE(xml.SelectSingleNode("/default:r/default:d"));
  EXPECT_EQ(xml.SelectedNode().Text(), "z");
}

TEST(XPathSelect, MalformedSelectionNamespacesRaiseAndKeepThePreviousSetting) {
  TzelXPath xml;
  xml.LoadXML("<r xmlns=\"urn:x\"/>");
  xml.SetSelectionNamespaces("xmlns:x='urn:x'");
  // The URI lacks quotes. The query below can resolve x: only if the failed call left the earlier
  // setting in place.
  EXPECT_THROW(xml.SetSelectionNamespaces("xmlns:y=urn:y"), EOleException);
  EXPECT_TRUE(xml.SelectSingleNode("/x:r"));
}

TEST(XPathSelect, RejectedExpressionsRaiseEOleExceptionWithTheEngineMessage) {
  TzelXPath xml;
  xml.LoadXML("<r/>");
  // The fourth entry has bytes that are not valid UTF-8, and the message must still repeat them
  // unchanged.
  const char* bad[] = {"//[", "/r/@", "count(//r", "\xE9\xE9(", "///"};
  for (const char* expr : bad) {
    SCOPED_TRACE(expr);
    try {
      xml.SelectNodes(expr);
      // Records the failure without leaving the test, so the remaining expressions are still
      // tried.
      ADD_FAILURE() << "accepted";
    } catch (const EOleException& e) {
      EXPECT_STREQ(e.ClassName(), "EOleException");
      EXPECT_FALSE(e.Message().empty());
      EXPECT_NE(e.Message().find(expr), std::string::npos) << e.Message();
    }
  }
  // A valid expression whose value is not a node set.
  EXPECT_THROW(xml.SelectSingleNode("count(//r)"), EOleException);
  // A string literal is valid XPath, but its value is a string and leaves no nodes to store.
  EXPECT_THROW(xml.SelectNodes("'text'"), EOleException);
}

TEST(XPathNamespaceAxis, YieldsEachDeclarationOnceWithNameAndUri) {
  TzelXPath xml;
  xml.LoadXML(kSchemaLike);
  xml.SetSelectionNamespaces("xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"");
  // The default declaration has an empty local name on the namespace axis, so this predicate picks
  // out xmlns="urn:tns" alone.
  ASSERT_TRUE(xml.SelectSingleNode("/xsd:schema/namespace::*[local-name()=\"\"]"));
  EXPECT_EQ(xml.SelectedNode().NodeName(), "xmlns");
  EXPECT_EQ(xml.SelectedNode().Text(), "urn:tns");
  EXPECT_EQ(xml.SelectedNode().Value(), "urn:tns");

  ASSERT_TRUE(xml.SelectNodes("/xsd:schema/namespace::*"));
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& n : xml.SelectedNodes()) got.emplace_back(n.NodeName(), n.Text());
  // Declarations come in source order, followed by the xml prefix, which is in scope in every
  // document without being declared.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"xmlns:xsd", "http://www.w3.org/2001/XMLSchema"},
      {"xmlns", "urn:tns"},
      {"xmlns:ds", "http://www.w3.org/2000/09/xmldsig#"},
      {"xmlns:xml", "http://www.w3.org/XML/1998/namespace"},
  };
  EXPECT_EQ(got, expected);
  XmlNode first = xml.SelectedNodes().Item(0);
  // A namespace node is presented as an attribute: its name carries the xmlns prefix, its local
  // name is the declared prefix, and its parent is the element that was queried.
  EXPECT_EQ(first.NodeType(), XmlNodeKind::Attribute);
  EXPECT_EQ(first.LocalName(), "xsd");
  EXPECT_EQ(first.Xml(), "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"");
  EXPECT_EQ(first.ParentNode().LocalName(), "schema");
}

TEST(XPathNamespaceAxis, NoDefaultDeclarationSelectsNothing) {
  TzelXPath xml;
  // The document writes xs: while the query writes xsd:. Both stand for the same URI, so the
  // element is found and only the missing default declaration makes the first query fail.
  xml.LoadXML("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:t\"/>");
  xml.SetSelectionNamespaces("xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"");
  EXPECT_FALSE(xml.SelectSingleNode("/xsd:schema/namespace::*[local-name()=\"\"]"));
  EXPECT_TRUE(xml.SelectSingleNode("/xsd:schema/@targetNamespace"));
  EXPECT_EQ(xml.SelectedNode().Value(), "urn:t");
  EXPECT_TRUE(xml.SelectSingleNode("//@targetNamespace"));
}

TEST(XPathNamespaceAxis, InheritedDeclarationsFollowTheElementsOwn) {
  TzelXPath xml;
  xml.LoadXML("<a xmlns:p=\"urn:p\"><b xmlns:q=\"urn:q\"/></a>");
  ASSERT_TRUE(xml.SelectNodes("/a/b/namespace::*"));
  std::vector<std::string> names;
  for (const auto& n : xml.SelectedNodes()) names.push_back(n.NodeName());
  // The declaration on b precedes the one inherited from a, and the implicit xml comes last.
  EXPECT_EQ(names, (std::vector<std::string>{"xmlns:q", "xmlns:p", "xmlns:xml"}));
}

TEST(XPathSelect, ContextNodeQueries) {
  TzelXPath xml;
  xml.LoadXML("<r><g id=\"1\"><v>a</v></g><g id=\"2\"><v>b</v></g></r>");
  ASSERT_TRUE(xml.SelectNodes("/r/g"));
  XmlNode second = xml.SelectedNodes().Item(1);
  // The relative path starts at the second g, so it gives "b"; from the document root it would
  // match nothing.
  EXPECT_EQ(second.SelectSingleNode("v").Text(), "b");
  EXPECT_EQ(second.SelectNodes("../g").Length(), 2);
  EXPECT_EQ(second.SelectSingleNode("@id").Value(), "2");
}

}  // namespace
}  // namespace quorvix
