// The node facade: reading names, kinds, children, attributes and values;
// markup of single nodes; building elements and attributes in namespaces;
// lifetime of handed-out nodes.

#include <gtest/gtest.h>

#include <functional>

#include "xml/zelXMLUtils.h"

namespace quorvix {
namespace {

XmlDocument load(const std::string& text) {
  XmlDocument doc;
  EXPECT_TRUE(doc.LoadXML(text)) << doc.ParseError().reason;
  return doc;
}

TEST(XmlNodeRead, NamesKindsAndNamespaces) {
  XmlDocument doc = load(
      "<p:r xmlns:p=\"urn:p\" xmlns=\"urn:d\" p:a=\"1\" b=\"2\"><c>t<!--k--><![CDATA[d]]><?pi x?></c></p:r>");
  XmlNode root = doc.DocumentElement();
  struct Case {
    XmlNode node;
    XmlNodeKind kind;
    std::string name, local, prefix, uri;
  };
  XmlNode c = root.FirstChild();
  XmlNodeList parts = c.ChildNodes();
  ASSERT_EQ(parts.Length(), 4);
  const Case cases[] = {
      {doc.AsNode(), XmlNodeKind::Document, "#document", "", "", ""},
      {root, XmlNodeKind::Element, "p:r", "r", "p", "urn:p"},
      {root.AttributeByName("p:a"), XmlNodeKind::Attribute, "p:a", "a", "p", "urn:p"},
      {root.AttributeByName("b"), XmlNodeKind::Attribute, "b", "b", "", ""},
      {c, XmlNodeKind::Element, "c", "c", "", "urn:d"},
      {parts.Item(0), XmlNodeKind::Text, "#text", "", "", ""},
      {parts.Item(1), XmlNodeKind::Comment, "#comment", "", "", ""},
      {parts.Item(2), XmlNodeKind::CData, "#cdata-section", "", "", ""},
      {parts.Item(3), XmlNodeKind::ProcessingInstruction, "pi", "pi", "", ""},
      {XmlNode(), XmlNodeKind::None, "", "", "", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.node.NodeType(), k.kind);
    EXPECT_EQ(k.node.NodeName(), k.name);
    EXPECT_EQ(k.node.LocalName(), k.local);
    EXPECT_EQ(k.node.Prefix(), k.prefix);
    EXPECT_EQ(k.node.NamespaceURI(), k.uri);
  }
}

TEST(XmlNodeRead, ChildrenAndAttributesInDocumentOrder) {
  XmlDocument doc = load("<r z=\"1\" a=\"2\" m=\"3\"><x/>text<y/><x/></r>");
  XmlNode r = doc.DocumentElement();
  std::vector<std::string> attrs, children;
  for (const auto& a : r.Attributes()) attrs.push_back(a.NodeName() + "=" + *a.Value());
  for (const auto& c : r.ChildNodes()) children.push_back(c.NodeName());
  EXPECT_EQ(attrs, (std::vector<std::string>{"z=1", "a=2", "m=3"}));
  EXPECT_EQ(children, (std::vector<std::string>{"x", "#text", "y", "x"}));
  EXPECT_TRUE(r.HasChildNodes());
  EXPECT_FALSE(r.FirstChild().HasChildNodes());
  // An attribute with a value has one text child; an empty one has none.
  XmlNode z = r.AttributeByName("z");
  EXPECT_TRUE(z.HasChildNodes());
  ASSERT_EQ(z.ChildNodes().Length(), 1);
  EXPECT_EQ(z.ChildNodes().Item(0).NodeType(), XmlNodeKind::Text);
  EXPECT_EQ(z.ParentNode(), r);
  XmlDocument empty = load("<r e=\"\"/>");
  EXPECT_FALSE(empty.DocumentElement().AttributeByName("e").HasChildNodes());
  // Attributes of other kinds of node: none.
  EXPECT_EQ(r.FirstChild().NextSibling().Attributes().Length(), 0);
  EXPECT_EQ(doc.AsNode().Attributes().Length(), 0);
}

TEST(XmlNodeRead, AttributeByNameAndByNameWithoutNamespace) {
  XmlDocument doc = load("<r xmlns:n=\"urn:n\" n:ref=\"prefixed\" ref=\"plain\"/>");
  XmlNode r = doc.DocumentElement();
  EXPECT_EQ(r.AttributeByName("ref").Value(), "plain");
  EXPECT_EQ(r.AttributeByName("n:ref").Value(), "prefixed");
  EXPECT_EQ(r.AttributeByLocalName("ref").Value(), "plain");
  XmlDocument onlyPrefixed = load("<r xmlns:n=\"urn:n\" n:ref=\"prefixed\"/>");
  EXPECT_FALSE(onlyPrefixed.DocumentElement().AttributeByLocalName("ref").Assigned());
  EXPECT_FALSE(r.AttributeByName("Ref").Assigned());  // names are case-sensitive
  EXPECT_FALSE(r.GetAttribute("missing").has_value());
  // Namespace declarations are not attributes here.
  EXPECT_FALSE(r.AttributeByName("xmlns:n").Assigned());
}

TEST(XmlNodeRead, TextValueAndTypedValue) {
  XmlDocument doc = load("<r a=\"v&amp;w\"><b>one <i>two</i> three</b><e/><!--c--></r>");
  XmlNode r = doc.DocumentElement();
  XmlNode b = r.FirstChild();
  XmlNode e = b.NextSibling();
  XmlNode comment = e.NextSibling();
  XmlNode a = r.AttributeByName("a");
  XmlNode text = b.FirstChild();
  struct Case {
    const char* what;
    XmlNode node;
    std::string text;
    std::optional<std::string> value, typed;
  };
  const Case cases[] = {
      {"element", b, "one two three", std::nullopt, "one two three"},
      {"empty element", e, "", std::nullopt, ""},
      {"attribute", a, "v&w", "v&w", "v&w"},
      {"text", text, "one ", "one ", "one "},
      {"comment", comment, "c", "c", "c"},
      {"document", doc.AsNode(), "one two three", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.node.Text(), c.text);
    EXPECT_EQ(c.node.Value(), c.value);
    EXPECT_EQ(c.node.TypedValue(), c.typed);
  }
}

TEST(XmlNodeRead, MarkupOfSingleNodes) {
  XmlDocument doc = load(
      "<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" xmlns:unused=\"urn:u\"><p:a x=\"1\"><b>t&amp;</b></p:a>"
      "<c p:y=\"2\"/></r>");
  XmlNode r = doc.DocumentElement();
  XmlNode a = r.FirstChild();
  // An element brings the declarations it needs, and only those.
  EXPECT_EQ(a.Xml(), "<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\" x=\"1\"><b>t&amp;</b></p:a>");
  XmlNode c = a.NextSibling();
  EXPECT_EQ(c.Xml(), "<c xmlns=\"urn:d\" xmlns:p=\"urn:p\" p:y=\"2\"/>");
  EXPECT_EQ(a.AttributeByName("x").Xml(), "x=\"1\"");
  EXPECT_EQ(a.FirstChild().FirstChild().Xml(), "t&amp;");
  EXPECT_EQ(doc.AsNode().Xml(), doc.Xml());
  // The markup of an element parses on its own and selects the same.
  XmlDocument again = load(a.Xml());
  again.SetSelectionNamespaces("xmlns:d=\"urn:d\" xmlns:p=\"urn:p\"");
  EXPECT_EQ(again.SelectSingleNode("/p:a/d:b").Text(), "t&");
  // Without namespaces the markup is the text as written.
  XmlDocument plain = load("<r><a k=\"v\">x <b/></a></r>");
  EXPECT_EQ(plain.DocumentElement().FirstChild().Xml(), "<a k=\"v\">x <b/></a>");
}

TEST(XmlNodeBuild, ElementsInNamespacesSerialiseAsTheyMean) {
  struct Case {
    const char* what;
    std::string root;
    std::string name, uri;
    std::string expected;
  };
  const Case cases[] = {
      {"default namespace inherited", "<R xmlns=\"urn:a\"/>", "C", "urn:a", "<R xmlns=\"urn:a\"><C>v</C></R>"},
      {"other default namespace", "<R xmlns=\"urn:a\"/>", "C", "urn:b", "<R xmlns=\"urn:a\"><C xmlns=\"urn:b\">v</C></R>"},
      {"no namespace below a default one", "<R xmlns=\"urn:a\"/>", "C", "", "<R xmlns=\"urn:a\"><C xmlns=\"\">v</C></R>"},
      {"no namespace at all", "<R/>", "C", "", "<R><C>v</C></R>"},
      {"prefix declared above", "<p:R xmlns:p=\"urn:p\"/>", "p:C", "urn:p", "<p:R xmlns:p=\"urn:p\"><p:C>v</p:C></p:R>"},
      {"prefix not declared above", "<R/>", "q:C", "urn:q", "<R><q:C xmlns:q=\"urn:q\">v</q:C></R>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    XmlDocument doc = load(c.root);
    XmlNode root = doc.DocumentElement();
    XmlNode child = root.OwnerDocument().CreateElement(c.name, c.uri);
    EXPECT_FALSE(child.ParentNode().Assigned());
    child.SetTypedValue("v");
    EXPECT_EQ(root.AppendChild(child), child);
    EXPECT_EQ(doc.Xml(), c.expected);
    EXPECT_EQ(child.NamespaceURI(), c.uri);
    // What the text says is what the tree holds.
    XmlDocument reread = load(doc.Xml());
    EXPECT_EQ(reread.DocumentElement().FirstChild().NamespaceURI(), c.uri);
  }
}

TEST(XmlNodeBuild, QueriesFindCreatedNodesAtTheirPositions) {
  XmlDocument doc = load("<R xmlns=\"urn:a\"/>");
  doc.SetSelectionNamespaces("xmlns:default=\"urn:a\"");
  XmlNode root = doc.SelectSingleNode("*");
  ASSERT_TRUE(root.Assigned());
  for (int i = 0; i < 3; ++i) {
    XmlNode item = doc.CreateElement("Item", "urn:a");
    item.SetText("n" + std::to_string(i));
    root.AppendChild(item);
  }
  EXPECT_EQ(doc.SelectSingleNode("default:R/default:Item[2]").Text(), "n1");
  EXPECT_EQ(doc.SelectNodes("//default:Item").Length(), 3);
}

TEST(XmlNodeBuild, SetAttributeReplacesOneOfTheSameName) {
  XmlDocument doc = load("<r a=\"1\" b=\"2\"/>");
  XmlNode r = doc.DocumentElement();
  XmlNode attr = r.OwnerDocument().CreateAttribute("a");
  attr.SetValue("x<\"&");
  XmlNode old = r.SetAttributeNode(attr);
  EXPECT_EQ(old.Value(), "1");  // still readable
  EXPECT_EQ(doc.Xml(), "<r a=\"x&lt;&quot;&amp;\" b=\"2\"/>");
  r.SetAttribute("c", "3");
  r.SetAttribute("b", "");
  EXPECT_EQ(doc.Xml(), "<r a=\"x&lt;&quot;&amp;\" b=\"\" c=\"3\"/>");
  EXPECT_EQ(r.Attributes().Length(), 3);
}

TEST(XmlNodeBuild, NamespaceDeclarationAttributes) {
  XmlDocument doc = load("<R xmlns=\"urn:a\"/>");
  XmlNode r = doc.DocumentElement();
  r.SetAttribute("xmlns:t", "urn:t");
  r.SetAttribute("xmlns:t", "urn:t");  // the same again changes nothing
  EXPECT_EQ(doc.Xml(), "<R xmlns=\"urn:a\" xmlns:t=\"urn:t\"/>");
  // A prefixed element below now uses the declaration on the root.
  XmlNode c = doc.CreateElement("t:C", "urn:t");
  r.AppendChild(c);
  EXPECT_EQ(doc.Xml(), "<R xmlns=\"urn:a\" xmlns:t=\"urn:t\"><t:C/></R>");
  // A prefixed attribute takes the namespace in scope.
  c.SetAttribute("t:k", "v");
  EXPECT_EQ(c.AttributeByName("t:k").NamespaceURI(), "urn:t");
  EXPECT_THROW(r.SetAttribute("xmlns:t", "urn:other"), EOleException);
  // A prefix declared only later: written as given, right once declared.
  XmlDocument later = load("<R/>");
  XmlNode lr = later.DocumentElement();
  lr.SetAttribute("xsi:schemaLocation", "urn:a a.xsd");
  lr.SetAttribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
  EXPECT_EQ(later.Xml(),
            "<R xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"urn:a a.xsd\"/>");
  XmlDocument reread = load(later.Xml());
  EXPECT_EQ(reread.DocumentElement().Attributes().Item(0).NamespaceURI(),
            "http://www.w3.org/2001/XMLSchema-instance");
}

TEST(XmlNodeBuild, SetTextReplacesContentAndKeepsOldNodesReadable) {
  XmlDocument doc = load("<r><a>old<b>inner</b></a></r>");
  XmlNode a = doc.DocumentElement().FirstChild();
  XmlNode inner = a.LastChild();
  a.SetText("new & <text>");
  EXPECT_EQ(doc.Xml(), "<r><a>new &amp; &lt;text&gt;</a></r>");
  EXPECT_EQ(inner.Text(), "inner");
  EXPECT_FALSE(inner.ParentNode().Assigned());
  a.SetText("");
  EXPECT_EQ(doc.Xml(), "<r><a/></r>");
  EXPECT_THROW(a.SetValue("x"), EOleException);  // an element has no node value
}

// What is set must survive serialisation: text XML cannot carry is refused
// and the document is left as it was.
TEST(XmlNodeBuild, TextThatXmlCannotCarryIsRefused) {
  XmlDocument doc = load("<r a=\"1\"><!--c--><?p d?><![CDATA[x]]>t</r>");
  XmlNode r = doc.DocumentElement();
  XmlNode comment = r.FirstChild();
  XmlNode pi = comment.NextSibling();
  XmlNode cdata = pi.NextSibling();
  const std::string before = doc.Xml();
  struct Case {
    std::function<void()> set;
  } cases[] = {
      {[&] { r.SetText("a\x01b"); }},
      {[&] { r.SetAttribute("a", std::string("x\0y", 3)); }},
      {[&] { r.AttributeByName("a").SetValue("\x1f"); }},
      {[&] { doc.AsNode().CreateTextNode("\x0b"); }},
      // Long texts are scanned a word at a time: the character after whole words.
      {[&] { r.SetText("12345678\x01"); }},
      {[&] { r.SetText("1234567812345678\x1f""12345678"); }},
      {[&] { r.SetText("1234567\xe7""1234567\x02""12345678"); }},
      {[&] { comment.SetValue("a--b"); }},
      {[&] { comment.SetValue("ends-"); }},
      {[&] { pi.SetValue("x?>y"); }},
      {[&] { cdata.SetValue("a]]>b"); }},
  };
  for (const Case& c : cases) EXPECT_THROW(c.set(), EOleException);
  EXPECT_EQ(doc.Xml(), before);
  for (const char* kept : {"tab\tcr\rlf\n \xe7", "12345678123456781234\xe7", "12345678\t12345678\x7f"}) {
    r.SetText(kept);  // what XML carries is kept
    EXPECT_EQ(r.Text(), kept);
    XmlDocument again = load(doc.Xml());
    EXPECT_EQ(again.DocumentElement().Text(), kept);
  }
}

TEST(XmlNodeBuild, RefusedOperations) {
  XmlDocument doc = load("<r><a/></r>");
  XmlDocument other = load("<o/>");
  XmlNode r = doc.DocumentElement();
  XmlNode a = r.FirstChild();
  EXPECT_THROW(r.AppendChild(other.DocumentElement()), EOleException);
  EXPECT_THROW(a.AppendChild(r), EOleException);            // an ancestor
  EXPECT_THROW(a.AppendChild(a), EOleException);            // itself
  EXPECT_THROW(doc.AsNode().AppendChild(doc.CreateElement("second", "")), EOleException);
  EXPECT_THROW(doc.CreateElement("p:x", ""), EOleException);  // prefix without namespace
  EXPECT_THROW(doc.CreateElement("1bad", ""), EOleException);
  EXPECT_THROW(doc.CreateAttribute("a b"), EOleException);
  XmlNode attr = doc.CreateAttribute("k");
  EXPECT_THROW(r.AppendChild(attr), EOleException);
  r.SetAttributeNode(attr);
  EXPECT_THROW(a.SetAttributeNode(attr), EOleException);  // in use by r
  EXPECT_THROW(XmlNode().AppendChild(a), EOleException);
}

TEST(XmlNodeBuild, AppendMovesANodeAlreadyInTheTree) {
  XmlDocument doc = load("<r><a><x/></a><b/></r>");
  XmlNode x = doc.SelectSingleNode("//x");
  doc.SelectSingleNode("//b").AppendChild(x);
  EXPECT_EQ(doc.Xml(), "<r><a/><b><x/></b></r>");
}

TEST(XmlNodeLifetime, NodesOutliveReloadsAndTheDocumentHandle) {
  XmlNode kept;
  XmlNodeList list;
  XmlNode detached;
  {
    XmlDocument doc = load("<r><a>1</a><a>2</a></r>");
    kept = doc.SelectSingleNode("/r/a");
    list = doc.SelectNodes("/r/a");
    detached = doc.CreateElement("never", "urn:n");
    ASSERT_TRUE(doc.LoadXML("<replaced/>"));
    EXPECT_EQ(doc.DocumentElement().NodeName(), "replaced");
  }
  EXPECT_EQ(kept.Text(), "1");
  EXPECT_EQ(list.Item(1).Text(), "2");
  EXPECT_EQ(kept.OwnerDocument().Xml(), "<r><a>1</a><a>2</a></r>");
  EXPECT_EQ(detached.NodeName(), "never");
  // Building still works on the old tree through its nodes.
  kept.AppendChild(kept.CreateElement("z", ""));
  EXPECT_EQ(kept.Xml(), "<a>1<z/></a>");
}

// An append drops a declaration that repeats one in scope; a node that left
// the tree before may still use it, and must stay readable.
TEST(XmlNodeLifetime, DetachedNodesKeepDroppedNamespaceDeclarations) {
  XmlDocument doc = load("<r xmlns:p=\"urn:p\"/>");
  XmlNode e = doc.CreateElement("p:e", "urn:p");
  XmlNode f = doc.CreateElement("p:f", "urn:p");
  e.AppendChild(f);                     // f uses e's declaration of p
  e.SetText("x");                       // f leaves the tree; the handle stays
  doc.DocumentElement().AppendChild(e);  // e's xmlns:p repeats r's and is dropped
  EXPECT_EQ(f.NamespaceURI(), "urn:p");
  EXPECT_EQ(f.NodeName(), "p:f");
  EXPECT_EQ(doc.Xml(), "<r xmlns:p=\"urn:p\"><p:e>x</p:e></r>");
}

TEST(XmlNodeLifetime, CreatedButNeverAppendedNodesAreFreedWithTheTree) {
  // Run under the sanitizer build: nothing may leak or be freed twice.
  for (int round = 0; round < 3; ++round) {
    XmlDocument doc = load("<r/>");
    XmlNode parent = doc.CreateElement("p", "urn:x");
    XmlNode child = doc.CreateElement("c", "urn:x");
    parent.AppendChild(child);                   // a detached subtree
    doc.CreateAttribute("lonely").SetValue("v");  // never set anywhere
    doc.DocumentElement().SetAttribute("a", "1");
    doc.DocumentElement().SetAttribute("a", "2");  // the replaced one is kept until the end
    if (round == 1) doc.DocumentElement().AppendChild(parent);
  }
  SUCCEED();
}

}  // namespace
}  // namespace quorvix
