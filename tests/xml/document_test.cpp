// Loading and serialising documents: the text comes back as written, parse
// errors name libxml2's reason and the source line.

#include <gtest/gtest.h>

#include "xml/zelXMLUtils.h"

namespace quorvix {
namespace {

// Loads each text into a fresh object and compares the serialised result byte for byte, so one
// case cannot influence the next.
TEST(XmlText, SerialisesWithoutAddingOrReformatting) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // In most cases expected equals text. The exceptions show what is normalised: single quotes
  // become double, character references become characters, an empty pair of tags becomes the short
  // form, and a comment after the root moves to its own line. In the character reference case the
  // literal is split after \xE9 because the following A is a hex digit and would be read as part
  // of the escape.
  const Case cases[] = {
      {"no declaration stays without", "<a><b>1</b></a>", "<a><b>1</b></a>"},
      {"declaration kept as written", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>"},
      {"declaration directly before the root", "<?xml version=\"1.0\"?><a/>", "<?xml version=\"1.0\"?><a/>"},
      {"indentation kept", "<a>\n  <b>x</b>\n\t<c/>\n</a>", "<a>\n  <b>x</b>\n\t<c/>\n</a>"},
      {"attribute order and quotes", "<a z=\"1\" b='2'/>", "<a z=\"1\" b=\"2\"/>"},
      {"namespaces kept where declared",
       "<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\"><b/><p:c/></p:a>",
       "<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\"><b/><p:c/></p:a>"},
      {"ANSI characters survive", "<a n=\"S\xE3o\">Jos\xE9 \x80</a>", "<a n=\"S\xE3o\">Jos\xE9 \x80</a>"},
      {"escaping of markup characters", "<a t=\"&lt;&amp;&quot;\">&lt;x&gt; &amp;</a>",
       "<a t=\"&lt;&amp;&quot;\">&lt;x&gt; &amp;</a>"},
      {"character references decoded", "<a>&#233;&#x41;</a>", "<a>\xE9" "A</a>"},
      {"comments and CDATA", "<a><!--c--><![CDATA[<x>]]></a>", "<a><!--c--><![CDATA[<x>]]></a>"},
      {"empty elements in the short form", "<a><b></b><c/></a>", "<a><b/><c/></a>"},
      {"blanks after the declaration kept", "<?xml version=\"1.0\"?>\r\n<a/>", "<?xml version=\"1.0\"?>\r\n<a/>"},
      {"top-level comment after the root", "<a/><!--x-->", "<a/>\n<!--x-->"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TzelCustomXML xml;
    xml.LoadXML(c.text);
    EXPECT_EQ(xml.XmlText(), c.expected);
  }
}

TEST(XmlText, EmptyBeforeAnyLoad) {
  TzelCustomXML xml;
  EXPECT_EQ(xml.XmlText(), "");
}

TEST(LoadXML, IgnoresTheEncodingDeclaration) {
  // The text is already decoded: a declared single-byte encoding must not
  // make the bytes be read again.
  const std::string declared[] = {"ISO-8859-1", "UTF-8", "windows-1252", "UTF-16", "no-such-encoding"};
  // The bytes E7 E3 in the sample are no valid UTF-8, so decoding them again by the declaration
  // would fail or change the text. One of the names is no encoding at all and must be ignored just
  // the same.
  for (const auto& encoding : declared) {
    SCOPED_TRACE(encoding);
    TzelXPath xml;
    std::string text = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?><a>a\xE7\xE3o</a>";
    xml.LoadXML(text);
    ASSERT_TRUE(xml.SelectSingleNode("/a"));
    EXPECT_EQ(xml.SelectedNode().Text(), "a\xE7\xE3o");
    // Ignoring the declaration does not mean dropping it: it comes back with the encoding name as
    // written.
    EXPECT_EQ(xml.XmlText(), text);
  }
}

// A failed load throws, and the message has three checked parts: a fixed beginning, the parser's
// reason and the offending source line in square brackets.
TEST(LoadXML, ParseErrorsCarryReasonAndSourceLine) {
  struct Case {
    const char* name;
    std::string text;
    std::string reasonPart;
    std::string sourceLine;
  };
  const Case cases[] = {
      {"mismatched tag", "<a>\n<b></c>\n</a>", "mismatch", "<b></c>"},
      {"raw ampersand", "<a>\n<x>Tom & Jerry</x></a>", "EntityRef", "<x>Tom & Jerry</x></a>"},
      {"not XML at all", "hello", "Start tag expected", "hello"},
      {"empty text", "", "empty", ""},
      {"two roots", "<a/><b/>", "Extra content", "<a/><b/>"},
      {"undeclared prefix", "<p:a/>", "prefix", "<p:a/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TzelCustomXML xml;
    try {
      xml.LoadXML(c.text);
      ADD_FAILURE() << "no exception";
    } catch (const EOleException&) {
      ADD_FAILURE() << "wrong class";
    } catch (const Exception& e) {
      // Compares the exact class name, so a subclass fails here even though this handler catches
      // it.
      EXPECT_STREQ(e.ClassName(), "Exception");
      const std::string& m = e.Message();
      // rfind with position 0 can match only at the very start, which makes it a test for a
      // prefix.
      EXPECT_EQ(m.rfind("could not load xml ", 0), 0u) << m;
      EXPECT_NE(m.find(c.reasonPart), std::string::npos) << m;
      // Only the line with the error is expected, not the whole text; for an empty text this looks
      // for an empty pair of brackets.
      EXPECT_NE(m.find("[" + c.sourceLine + "]"), std::string::npos) << m;
    }
  }
}

TEST(LoadXML, LongSingleLineSourceIsCutAroundTheError) {
  // One line of 10 014 characters with the mismatched tags in the middle. Quoting it whole would
  // break the limit of 600 below, and quoting only its beginning would miss the tags.
  std::string text = "<a>" + std::string(5000, 'x') + "<b></c>" + std::string(5000, 'y') + "</a>";
  TzelCustomXML xml;
  try {
    xml.LoadXML(text);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_LT(e.Message().size(), 600u);
    EXPECT_NE(e.Message().find("<b></c>"), std::string::npos) << e.Message();
  }
}

// A failed load must not leave the previous document readable, and the object must remain usable
// afterwards.
TEST(LoadXML, AFailedLoadLeavesAnEmptyDocumentAndAGoodOneReplacesIt) {
  TzelXPath xml;
  xml.LoadXML("<a><b/></a>");
  EXPECT_THROW(xml.LoadXML("<broken"), Exception);
  EXPECT_EQ(xml.XmlText(), "");
  // Selecting on the emptied object answers false instead of throwing.
  EXPECT_FALSE(xml.SelectSingleNode("//b"));
  xml.LoadXML("<c/>");
  EXPECT_EQ(xml.XmlText(), "<c/>");
}

TEST(IsValidXML, TellsWellFormedText) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Blanks around the root are accepted when there is no declaration, while a declaration or a
  // comment alone is not enough: there has to be a root element.
  const Case cases[] = {
      {"<a/>", true},
      {"<?xml version=\"1.0\"?><a x=\"1\">t</a>", true},
      {"  <a/>  ", true},
      {"<a>", false},
      {"", false},
      {"plain text", false},
      {"<a></b>", false},
      {"<a x=1/>", false},
      {"<?xml version=\"1.0\"?>", false},
      {"<!-- only a comment -->", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsValidXML(c.text), c.valid);
  }
}

// Deleting the owner deletes the component, so xml dangles from then on and must not be touched;
// only the weak reference taken beforehand can tell that it is gone.
TEST(XmlComponent, OwnerFreesTheDocumentObject) {
  auto* owner = new TComponent(nullptr);
  auto* xml = new TzelXPath(owner);
  TWeakRef ref = xml->WeakRef();
  xml->LoadXML("<a/>");
  // Held by value, this node keeps what it needs to stay readable after the component is
  // destroyed.
  XmlNode root = xml->Document().DocumentElement();
  delete owner;
  EXPECT_FALSE(ref.Alive());
  // A node handed out outlives the object it came from.
  EXPECT_EQ(root.NodeName(), "a");
}

TEST(XmlComponent, ClassNamesAndAncestry) {
  // Ancestry is asked by class name, so these strings have to follow the class names if those
  // change.
  TzelSchemaValidator validator;
  EXPECT_EQ(validator.ClassName(), "TzelSchemaValidator");
  EXPECT_TRUE(validator.InheritsFrom("TzelCustomXML"));
  EXPECT_TRUE(validator.InheritsFrom("TComponent"));
  TzelXPath xpath;
  EXPECT_FALSE(xpath.InheritsFrom("TzelSchemaValidator"));
}

}  // namespace
}  // namespace quorvix
