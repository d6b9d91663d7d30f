// Hostile inputs: nothing a document references is fetched (files or
// network), entity expansion is bounded, deep nesting and huge values give
// a clear error, never a crash.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/loopback_listener.h"
#include "xml/zelXMLUtils.h"
#include "xml_test_util.h"

namespace quorvix {
namespace {

using Listener = testsupport::LoopbackListener;

// Gives each test its own scratch directory with a secret file and a DTD whose entity carries the
// same text. Whichever way the content might get in, searching for one string finds it.
class Hostile : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = scratch_.path();
    secret_ = (dir_ / "secret.txt").string();
    xmltest::writeFile(secret_, "TOP-SECRET-CONTENT");
    xmltest::writeFile(dir_ / "evil.dtd", "<!ENTITY leak \"TOP-SECRET-CONTENT\">");
  }
  testsupport::ScratchDir scratch_;
  std::filesystem::path dir_;
  std::string secret_;
};

// Tries an external entity as URL and as plain path, a parameter entity, an external DTD and an
// XInclude. Either outcome of the load is accepted; what counts is that the secret appears in no
// view of the result.
TEST_F(Hostile, LocalFilesAreNeverRead) {
  const std::string evilDtd = (dir_ / "evil.dtd").string();
  const std::string cases[] = {
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret_ + "\">]><r>&x;</r>",
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret_ + "\">]><r a=\"1\">&x;</r>",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + evilDtd + "\"> %p;]><r>&leak;</r>",
      "<!DOCTYPE r SYSTEM \"" + evilDtd + "\"><r>&leak;</r>",
      "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + secret_ + "\" parse=\"text\"/></r>",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    TzelXPath xml;
    bool loaded = true;
    try {
      xml.LoadXML(text);
    } catch (const Exception& e) {
      loaded = false;  // a clear load error is fine too
      EXPECT_EQ(e.Message().rfind("could not load xml ", 0), 0u);
    }
    // Looks through the serialised document, its text, the XML of the selected node and the value
    // XPath computes, since entities may be expanded in one of these and not in another.
    if (loaded) {
      EXPECT_EQ(xml.XmlText().find("TOP-SECRET"), std::string::npos);
      EXPECT_EQ(xml.Document().AsNode().Text().find("TOP-SECRET"), std::string::npos);
      ASSERT_TRUE(xml.SelectSingleNode("/r"));
      EXPECT_EQ(xml.SelectedNode().Xml().find("TOP-SECRET"), std::string::npos);
      EXPECT_FALSE(xml.SelectSingleNode("/r[contains(., 'SECRET')]"));
    }
    // The signature check takes the same text by its own entry point and must answer false.
    EXPECT_FALSE(IsValidSignature(text));
  }
}

// Refusing external entities must not disable those declared in the document. Text and attribute
// values read expanded, while the serialised form keeps the reference.
TEST_F(Hostile, InternalEntitiesStillWork) {
  TzelXPath xml;
  xml.LoadXML("<!DOCTYPE r [<!ENTITY e \"val&#233;\">]><r a=\"&e;\">x&e;</r>");
  ASSERT_TRUE(xml.SelectSingleNode("/r"));
  EXPECT_EQ(xml.SelectedNode().Text(), "xval\xE9");
  EXPECT_EQ(xml.SelectedNode().GetAttribute("a"), "val\xE9");
  // Kept as written on output.
  EXPECT_NE(xml.XmlText().find(">x&e;</r>"), std::string::npos) << xml.XmlText();
}

TEST_F(Hostile, NetworkIsNeverContacted) {
  Listener listener;
  // Without a listening socket a missing connection says nothing, so the test is skipped rather
  // than passed.
  if (!listener.ok()) GTEST_SKIP() << "no loopback socket";
  const std::string docs[] = {
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + listener.url("e") + "\">]><r>&x;</r>",
      "<!DOCTYPE r SYSTEM \"" + listener.url("d.dtd") + "\"><r/>",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + listener.url("p.dtd") + "\"> %p;]><r/>",
  };
  for (const auto& text : docs) {
    SCOPED_TRACE(text);
    // The answers are ignored here; these calls only give the parser a chance to connect, which is
    // checked once at the end.
    IsValidXML(text);
    IsValidSignature(text);
  }
  // A schema importing from the network, and a document pointing at one.
  xmltest::writeFile(dir_ / "net.xsd",
                     "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:n\">"
                     "<xs:import namespace=\"urn:far\" schemaLocation=\"" + listener.url("far.xsd") + "\"/>"
                     "<xs:element name=\"N\" type=\"xs:string\"/></xs:schema>");
  // Both the schema's import and the document's schemaLocation hint point at the listener, so a
  // validator following either one would be noticed.
  try {
    ValidarEsquemaXML("<N xmlns=\"urn:n\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                      "xsi:schemaLocation=\"urn:x " + listener.url("x.xsd") + "\">v</N>",
                      "urn:n", (dir_ / "net.xsd").string());
  } catch (const Exception&) {
    // refusing the import is an acceptable answer; fetching it is not
  }
  EXPECT_FALSE(listener.connected());
}

// Two bombs of different shape: nested entities that multiply at each level, and a flat one that a
// limit on nesting alone would not stop.
TEST_F(Hostile, EntityExpansionIsBounded) {
  std::string laughs = "<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
    // Ten references to the previous level, where the first level has no number: lol1 refers to
    // &lol;, lol2 to &lol1;. At lol9 that makes 10^9 copies of three characters.
    for (int j = 0; j < 10; ++j) laughs += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
    laughs += "\">";
  }
  laughs += "]><lolz>&lol9;</lolz>";
  // Quadratic: one large entity referenced very often.
  std::string quadratic = "<!DOCTYPE r [<!ENTITY a \"" + std::string(20000, 'x') + "\">]><r>";
  for (int i = 0; i < 2000; ++i) quadratic += "&a;";
  quadratic += "</r>";
  const std::string cases[] = {laughs, quadratic};
  for (const auto& text : cases) {
    EXPECT_FALSE(IsValidXML(text));
    TzelXPath xml;
    EXPECT_THROW(xml.LoadXML(text), Exception);
    EXPECT_FALSE(IsValidSignature(text));
  }
}

TEST_F(Hostile, DeepNestingAndHugeValuesGiveAClearError) {
  std::string deep;
  for (int i = 0; i < 50000; ++i) deep += "<a>";
  for (int i = 0; i < 50000; ++i) deep += "</a>";
  std::string hugeAttr = "<r a=\"" + std::string(11 * 1024 * 1024, 'x') + "\"/>";
  std::string hugeName = "<" + std::string(200 * 1024, 'n') + "/>";  // names are limited to 50 000
  // Pointers spare copying strings of several megabytes into the list.
  for (const std::string* text : {&deep, &hugeAttr, &hugeName}) {
    TzelCustomXML xml;
    try {
      xml.LoadXML(*text);
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message().rfind("could not load xml ", 0), 0u);
      // The texts have no line breaks, so an error that quoted its source line uncut would run to
      // hundreds of kilobytes or more.
      EXPECT_LT(e.Message().size(), 1000u);
    }
    EXPECT_FALSE(IsValidSignature(*text));
  }
  // Moderate depth and large values are fine.
  std::string fine;
  // The counterpart to the limits: 200 levels around a value of 1 MiB must still load.
  for (int i = 0; i < 200; ++i) fine += "<a>";
  fine += std::string(1024 * 1024, 'v');
  for (int i = 0; i < 200; ++i) fine += "</a>";
  TzelXPath xml;
  xml.LoadXML(fine);
  // Comparing sizes rather than the strings keeps a failure from printing a megabyte of text.
  EXPECT_EQ(xml.XmlText().size(), fine.size());
}

TEST_F(Hostile, BinaryAndControlCharactersAreRejectedCleanly) {
  // The entries with zero bytes state their length, since a string built from the bare literal
  // would end at the first zero: three characters, the zero and four more make 8. The third is a
  // byte order mark and a small element in UTF-16, which is refused here as well.
  const std::string cases[] = {
      std::string("<a>\x01</a>"),
      std::string("<a>\0</a>", 8),
      std::string("\xFF\xFE<\0a\0/\0>\0", 10),
      "<a b=\"1\" b=\"2\"/>",
      "<a><![CDATA[x</a>",
      "<?xml version=\"9.9\"?><a/>x",
  };
  for (const auto& text : cases) {
    EXPECT_FALSE(IsValidXML(text));
    EXPECT_FALSE(IsValidSignature(text));
  }
}

}  // namespace
}  // namespace quorvix
