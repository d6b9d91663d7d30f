// The DOM document object driven by name, as scripts drive it: loading,
// XPath with selection namespaces, building, serialising, exact texts.

#include <gtest/gtest.h>

#include <filesystem>

#include "late_call.h"
#include "xml/automation/dom_document.h"
#include "xml/xml_test_util.h"

namespace quorvix::xmltest {
namespace {

// Gives each test a new, empty document. raw_ holds the one reference obtained in SetUp and
// TearDown gives it back; doc() only lends the pointer, so a test must not release it. loadXml
// returns the success flag of the call, and select returns Null when nothing matches, so check the
// type before using Obj() if a match is not certain.
class DomDocument : public ::testing::Test {
protected:
  void SetUp() override { raw_ = xml::NewDomDocument(); }
  void TearDown() override { com::UnknownRelease(raw_); }
  IDispatch* doc() const { return raw_; }
  bool loadXml(std::u16string_view text) { return Call(doc(), u"loadXML", {Var(text)}).Bool(); }
  Var select(IDispatch* context, std::u16string_view xpath) { return Call(context, u"selectSingleNode", {Var(xpath)}); }

  IDispatch* raw_ = nullptr;
};

TEST_F(DomDocument, CorpusFileQueriedWithSelectionNamespaces) {
  const std::string file = corpusFile("ginfes-v03/samples/3.00-CancelarNfseEnvio-ped-cannfse.xml");
  // On failure the parser's own reason is printed, since a false result alone would not tell a
  // missing corpus file from a parse error.
  ASSERT_TRUE(Call(doc(), u"load", {Var(AnsiToUtf16(file))}).Bool()) << Path(doc(), {u"parseError", u"reason"}).Utf8();
  EXPECT_EQ(Path(doc(), {u"parseError", u"errorCode"}).Int(), 0);
  Call(doc(), u"setProperty", {Var(u"SelectionLanguage"), Var(u"XPath")});
  // XPath uses only the prefixes bound here, whatever the file itself uses. Pedido stands without
  // a prefix in the query below because an unprefixed name in XPath 1.0 matches only elements in
  // no namespace.
  Call(doc(), u"setProperty",
       {Var(u"SelectionNamespaces"), Var(u"xmlns:s='http://www.ginfes.com.br/servico_cancelar_nfse_envio_v03.xsd' "
                                         u"xmlns:t='http://www.ginfes.com.br/tipos_v03.xsd'")});
  Var numero = select(doc(), u"/s:CancelarNfseEnvio/Pedido/t:InfPedidoCancelamento/t:IdentificacaoNfse/t:Numero");
  // Stops the test here if the path found nothing, since the following calls need an object and
  // not Null.
  ASSERT_EQ(numero.Type(), VT_DISPATCH);
  EXPECT_EQ(Call(numero.Obj(), u"text").Str(), u"30");
  EXPECT_EQ(Call(numero.Obj(), u"nodeName").Str(), u"Numero");
  EXPECT_EQ(Call(numero.Obj(), u"namespaceURI").Str(), u"http://www.ginfes.com.br/tipos_v03.xsd");
  // A relative path from a node, and the attribute of its parent.
  Var inf = Path(numero.Obj(), {u"parentNode", u"parentNode"});
  EXPECT_EQ(Call(inf.Obj(), u"getAttribute", {Var(u"Id")}).Str(), u"Id1");
  EXPECT_EQ(Call(select(inf.Obj(), u"t:CodigoCancelamento").Obj(), u"text").Str(), u"1");
  // A node that is not there is Null, not an error.
  EXPECT_EQ(select(doc(), u"//t:Missing").Type(), VT_NULL);
  // Without preserveWhiteSpace the indentation is gone: the first child is an element.
  EXPECT_EQ(Path(inf.Obj(), {u"firstChild", u"nodeName"}).Str(), u"IdentificacaoNfse");
}

TEST_F(DomDocument, NodeListsAndNavigation) {
  ASSERT_TRUE(loadXml(u"<r a='1' b='2'><i>x</i><i>y</i><!--c--><i>z</i></r>"));
  Var items = Call(doc(), u"selectNodes", {Var(u"/r/i")});
  ASSERT_EQ(Call(items.Obj(), u"length").Int(), 3);
  struct Case {
    Var index;
    const char16_t* text;  // nullptr: no node
  } cases[] = {{Var(0), u"x"}, {Var(2), u"z"}, {Var(u"1"), u"y"}, {Var(1.0), u"y"}, {Var(3), nullptr}, {Var(-1), nullptr}};
  // The index is converted before use, so the string "1" and the double 1.0 both pick the second
  // item. With three items, 3 and -1 fall outside 0 to 2 and give Null instead of an error.
  for (const Case& c : cases) {
    Var item = Call(items.Obj(), u"item", {c.index});
    if (!c.text) {
      EXPECT_EQ(item.Type(), VT_NULL);
      continue;
    }
    EXPECT_EQ(Call(item.Obj(), u"text").Str(), c.text);
  }
  Var root = Call(doc(), u"documentElement");
  // The comment counts as a child beside the three i elements, making 4; the attributes a and b do
  // not.
  EXPECT_EQ(Path(root.Obj(), {u"childNodes", u"length"}).Int(), 4);
  // Two steps on from the first i is the comment, whose DOM node type is 8.
  EXPECT_EQ(Path(root.Obj(), {u"firstChild", u"nextSibling", u"nextSibling", u"nodeType"}).Int(), 8);
  EXPECT_EQ(Path(root.Obj(), {u"lastChild", u"text"}).Str(), u"z");
  EXPECT_EQ(Path(root.Obj(), {u"parentNode", u"nodeName"}).Str(), u"#document");
  Var attributes = Call(root.Obj(), u"attributes");
  EXPECT_EQ(Call(attributes.Obj(), u"length").Int(), 2);
  Var b = Call(attributes.Obj(), u"getNamedItem", {Var(u"b")});
  EXPECT_EQ(Call(b.Obj(), u"text").Str(), u"2");
  EXPECT_EQ(Call(b.Obj(), u"xml").Str(), u"b=\"2\"");
  // An attribute belongs to its element but is not its child, so it reports no parent.
  EXPECT_EQ(Call(b.Obj(), u"parentNode").Type(), VT_NULL);
  // nextNode walks the list once; reset starts again.
  Var childNodes = Call(root.Obj(), u"childNodes");
  int walked = 0;
  // The list keeps its own cursor, and the walk ends when nextNode stops returning an object. The
  // guard caps it at ten rounds, so a cursor that never ended would fail the count below instead
  // of hanging the test.
  for (int guard = 0; guard < 10 && Call(childNodes.Obj(), u"nextNode").Type() == VT_DISPATCH; ++guard) ++walked;
  EXPECT_EQ(walked, 4);
  Call(childNodes.Obj(), u"reset");
  EXPECT_EQ(Call(Call(childNodes.Obj(), u"nextNode").Obj(), u"text").Str(), u"x");
  // Names are found whatever their case.
  EXPECT_EQ(Path(doc(), {u"DOCUMENTELEMENT", u"NodeName"}).Str(), u"r");
}

TEST_F(DomDocument, BuildsADocumentAndItsTextRoundTrips) {
  Var root = Call(doc(), u"createElement", {Var(u"Lote")});
  // createElement only makes a loose node; it becomes part of the document here. The root variable
  // still refers to that same node, so the attribute and children added through it later appear in
  // the document's xml.
  Call(doc(), u"appendChild", {root});
  Call(root.Obj(), u"setAttribute", {Var(u"versao"), Var(3)});  // any argument type converts
  Var item = Call(doc(), u"createElement", {Var(u"Item")});
  Var returned = Call(root.Obj(), u"appendChild", {item});
  EXPECT_EQ(Call(returned.Obj(), u"nodeName").Str(), u"Item");
  // Text is handed over unescaped. Escaping happens on serialisation, where "<" and "&" become
  // entities, while the text property gives back the original characters.
  Call(item.Obj(), u"appendChild", {Call(doc(), u"createTextNode", {Var(u"a < b & c")})});
  const std::u16string expected = u"<Lote versao=\"3\"><Item>a &lt; b &amp; c</Item></Lote>";
  EXPECT_EQ(Call(doc(), u"xml").Str(), expected);
  EXPECT_EQ(Call(root.Obj(), u"xml").Str(), expected);
  EXPECT_EQ(Call(doc(), u"text").Str(), u"a < b & c");

  // The serialisation loads back to the same text.
  IDispatch* copy = xml::NewDomDocument();
  EXPECT_TRUE(Call(copy, u"loadXML", {Call(doc(), u"xml")}).Bool());
  EXPECT_EQ(Call(copy, u"xml").Str(), expected);
  com::UnknownRelease(copy);

  // text replaces an element's content.
  Put(item.Obj(), u"text", Var(u"novo"));
  EXPECT_EQ(Call(item.Obj(), u"xml").Str(), u"<Item>novo</Item>");
  // removeChild takes the node out and hands it back.
  Var removed = Call(root.Obj(), u"removeChild", {item});
  EXPECT_EQ(Call(removed.Obj(), u"text").Str(), u"novo");
  // With its only child gone, the root is written in the short empty form but keeps its attribute.
  EXPECT_EQ(Call(doc(), u"xml").Str(), u"<Lote versao=\"3\"/>");
  EXPECT_EQ(Call(removed.Obj(), u"parentNode").Type(), VT_NULL);
}

TEST_F(DomDocument, NamespacedElementsKeepTheirDeclarations) {
  ASSERT_TRUE(loadXml(u"<p:a xmlns:p='urn:p'><p:b x='1'><p:c/></p:b></p:a>"));
  // The query prefix is q while the document says p. Both stand for urn:p, and matching goes by
  // the URI, so the path still finds the elements.
  Call(doc(), u"setProperty", {Var(u"SelectionNamespaces"), Var(u"xmlns:q='urn:p'")});
  Var b = select(doc(), u"/q:a/q:b");
  // The declaration sits on the parent, p:a. Serialising p:b alone has to add it, or the result
  // would use an undeclared prefix and could not be parsed by itself.
  EXPECT_EQ(Call(b.Obj(), u"xml").Str(), u"<p:b xmlns:p=\"urn:p\" x=\"1\"><p:c/></p:b>");
  EXPECT_EQ(Call(b.Obj(), u"baseName").Str(), u"b");
  EXPECT_EQ(Call(b.Obj(), u"prefix").Str(), u"p");
  Var a = Call(doc(), u"documentElement");
  Var removed = Call(a.Obj(), u"removeChild", {b});
  // Taken out of the tree, the node still declares the namespace it uses.
  EXPECT_EQ(Call(removed.Obj(), u"xml").Str(), u"<p:b xmlns:p=\"urn:p\" x=\"1\"><p:c/></p:b>");
  EXPECT_EQ(Call(removed.Obj(), u"namespaceURI").Str(), u"urn:p");
  // ... and can go back in.
  Call(a.Obj(), u"appendChild", {removed});
  EXPECT_EQ(Call(doc(), u"xml").Str(), u"<p:a xmlns:p=\"urn:p\"><p:b x=\"1\"><p:c/></p:b></p:a>");
  // createNode makes an element in a namespace.
  Var n = Call(doc(), u"createNode", {Var(1), Var(u"p:d"), Var(u"urn:p")});
  EXPECT_EQ(Call(n.Obj(), u"namespaceURI").Str(), u"urn:p");
}

TEST_F(DomDocument, NonAsciiTextIsKeptExactly) {
  // Accented letters and characters Windows-1252 lacks (Greek, CJK, an emoji).
  const std::u16string text = u"Execução € Ωμέγα 漢字 \U0001F600";
  // The sample contains no markup characters, so it can be pasted straight into the source text.
  // The emoji takes two UTF-16 units, which would expose code that handles units one at a time.
  ASSERT_TRUE(loadXml(u"<r a='" + text + u"'>" + text + u"</r>"));
  Var root = Call(doc(), u"documentElement");
  EXPECT_EQ(Call(root.Obj(), u"text").Str(), text);
  EXPECT_EQ(Call(root.Obj(), u"getAttribute", {Var(u"a")}).Str(), text);
  EXPECT_EQ(Call(doc(), u"xml").Str(), u"<r a=\"" + text + u"\">" + text + u"</r>");
  EXPECT_EQ(Call(root.Obj(), u"xml").Str(), u"<r a=\"" + text + u"\">" + text + u"</r>");

  // Written through the object: a text node, an attribute, an element's text.
  ASSERT_TRUE(loadXml(u"<r><s/><t>old</t></r>"));
  Var s = select(doc(), u"/r/s");
  Call(s.Obj(), u"appendChild", {Call(doc(), u"createTextNode", {Var(text)})});
  Call(s.Obj(), u"setAttribute", {Var(u"b"), Var(text)});
  Var t = select(doc(), u"/r/t");
  Put(t.Obj(), u"text", Var(text));
  EXPECT_EQ(Call(s.Obj(), u"text").Str(), text);
  EXPECT_EQ(Call(s.Obj(), u"getAttribute", {Var(u"b")}).Str(), text);
  EXPECT_EQ(Call(t.Obj(), u"text").Str(), text);
  EXPECT_EQ(Call(doc(), u"xml").Str(),
            u"<r><s b=\"" + text + u"\">" + text + u"</s><t>" + text + u"</t></r>");
}

TEST_F(DomDocument, PreserveWhiteSpaceDecidesOverBlankTextNodes) {
  const std::u16string text = u"<r>\n  <a> </a>\n  <b xml:space='preserve'> </b>\n</r>";
  // Without preserving, the three blank runs between the elements vanish and 2 children remain;
  // with it they count as nodes, giving 5. The blank inside a follows the setting, but the one
  // inside b survives both times because xml:space asks for it.
  struct Case {
    bool preserve;
    int rootChildren;
    const char16_t* xml;
  } cases[] = {
      {false, 2, u"<r><a/><b xml:space=\"preserve\"> </b></r>"},
      {true, 5, u"<r>\n  <a> </a>\n  <b xml:space=\"preserve\"> </b>\n</r>"},
  };
  for (const Case& c : cases) {
    // Set before the load, because the blanks are kept or dropped when the text is parsed. The
    // same document object serves both cases, so each load must also replace the previous content.
    Put(doc(), u"preserveWhiteSpace", Var(c.preserve));
    EXPECT_EQ(Call(doc(), u"preserveWhiteSpace").Bool(), c.preserve);
    ASSERT_TRUE(loadXml(text));
    EXPECT_EQ(Path(doc(), {u"documentElement", u"childNodes", u"length"}).Int(), c.rootChildren);
    EXPECT_EQ(Call(doc(), u"xml").Str(), c.xml);
  }
}

TEST_F(DomDocument, SavesInTheDeclaredEncodingAndLoadsBack) {
  testsupport::ScratchDir dir;
  // With no declaration the file is written as UTF-8, two bytes for this letter; ISO-8859-1 needs
  // the single byte E7.
  struct Case {
    const char16_t* declaration;
    std::string bytesOfCedilla;  // how "ç" is written
  } cases[] = {
      {u"", "\xC3\xA7"},
      {u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "\xC3\xA7"},
      {u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "\xE7"},
  };
  for (const Case& c : cases) {
    const std::u16string text = std::u16string(c.declaration) + u"<r>ç</r>";
    ASSERT_TRUE(loadXml(text));
    const std::filesystem::path file = dir.path() / "saved.xml";
    Call(doc(), u"save", {Var(AnsiToUtf16(file.string()))});
    // Looks at the raw bytes, because loading back alone would not show which encoding was
    // written. The element tags are part of the search, so a stray extra byte beside the letter
    // would also fail.
    EXPECT_NE(readFile(file.string()).find("<r>" + c.bytesOfCedilla + "</r>"), std::string::npos);
    IDispatch* other = xml::NewDomDocument();
    EXPECT_TRUE(Call(other, u"load", {Var(u"file://" + AnsiToUtf16(file.string()))}).Bool());
    EXPECT_EQ(Path(other, {u"documentElement", u"text"}).Str(), u"ç");
    EXPECT_EQ(Call(other, u"url").Str(), u"file://" + AnsiToUtf16(file.string()));
    com::UnknownRelease(other);
  }
}

TEST_F(DomDocument, SettingsReadBack) {
  EXPECT_TRUE(Call(doc(), u"async").Bool());
  // Flags take other types and convert them: the number 0 and the string "False" both read back as
  // false.
  Put(doc(), u"async", Var(0));
  EXPECT_FALSE(Call(doc(), u"async").Bool());
  Put(doc(), u"validateOnParse", Var(u"False"));
  EXPECT_FALSE(Call(doc(), u"validateOnParse").Bool());
  // Already 4, the value for complete, although nothing has been loaded yet.
  EXPECT_EQ(Call(doc(), u"readyState").Int(), 4);
  EXPECT_EQ(Call(doc(), u"getProperty", {Var(u"SelectionLanguage")}).Str(), u"XPath");
  // Property names ignore case, so a value set under the lower-case name is read back under the
  // mixed-case one.
  Call(doc(), u"setProperty", {Var(u"selectionlanguage"), Var(u"XSLPattern")});
  EXPECT_EQ(Call(doc(), u"getProperty", {Var(u"SelectionLanguage")}).Str(), u"XSLPattern");
  // XPath 1.0 whatever the language says.
  ASSERT_TRUE(loadXml(u"<r><i>1</i><i>2</i></r>"));
  // last() is an XPath function, so getting the second item shows that the language setting is
  // stored and returned without changing how queries run.
  EXPECT_EQ(Call(select(doc(), u"/r/i[last()]").Obj(), u"text").Str(), u"2");
  // This property only has to be accepted; its value is not read back. The selection namespaces,
  // in contrast, must come back exactly as they were written.
  Call(doc(), u"setProperty", {Var(u"ProhibitDTD"), Var(true)});
  Call(doc(), u"setProperty", {Var(u"SelectionNamespaces"), Var(u"xmlns:a='urn:a'")});
  EXPECT_EQ(Call(doc(), u"getProperty", {Var(u"SelectionNamespaces")}).Str(), u"xmlns:a='urn:a'");
}

}  // namespace
}  // namespace quorvix::xmltest
