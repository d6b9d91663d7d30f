// Validation of hostile documents: internal entities are expanded for the
// schema check (external ones never read), and an element with too many
// attributes is refused before libxml2 spends quadratic time on it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "xml/zelXMLUtils.h"
#include "xml_test_util.h"

namespace quorvix {
namespace {

constexpr const char* kSchema =
    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:t\" xmlns=\"urn:t\""
    " elementFormDefault=\"qualified\">"
    "<xs:element name=\"r\"><xs:complexType><xs:sequence><xs:element name=\"v\"><xs:simpleType>"
    "<xs:restriction base=\"xs:string\"><xs:pattern value=\"[a-z]+\"/></xs:restriction></xs:simpleType>"
    "</xs:element></xs:sequence><xs:attribute name=\"a\" type=\"xs:string\"/>"
    "<xs:attribute name=\"b\" type=\"xs:string\"/></xs:complexType></xs:element></xs:schema>";

class HostileValidation : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = scratch_.path();
    schema_ = (dir_ / "t.xsd").string();
    xmltest::writeFile(schema_, kSchema);
    secret_ = (dir_ / "secret.txt").string();
    xmltest::writeFile(secret_, "abc");  // a valid value, if it were ever read
  }
  void TearDown() override { SetMaxValidationAttributes(kDefaultMaxValidationAttributes); }

  std::string validate(const std::string& xml) { return ValidarEsquemaXML(xml, "urn:t", schema_); }

  testsupport::ScratchDir scratch_;
  std::filesystem::path dir_;
  std::string schema_;
  std::string secret_;
};

TEST_F(HostileValidation, InternalEntitiesAreExpandedExternalOnesNever) {
  const std::string pattern = "[facet 'pattern'] The value '";
  struct Case {
    std::string doctype, body, reason;  // reason: "" when valid, else a part of it
  } cases[] = {
      {"<!ENTITY e \"abc\">", "<v>&e;</v>", ""},
      {"<!ENTITY e \"abc\">", "<v>x&e;y</v>", ""},
      {"<!ENTITY e \"abc\">", "<v a=\"&e;\" b=\"1&e;2\">abc</v>", "attribute 'a'"},  // v has no attributes
      {"<!ENTITY a \"ab\"><!ENTITY b \"&a;c\">", "<v>&b;</v>", ""},
      // The expanded text is what is checked.
      {"<!ENTITY e \"ABC\">", "<v>&e;</v>", pattern + "ABC'"},
      {"<!ENTITY e \"<w/>\">", "<v>&e;</v>", "Element content is not allowed"},
      {"<!ENTITY x SYSTEM \"file://" + secret_ + "\">", "<v>&x;</v>", pattern + "'"},
      {"<!ENTITY x SYSTEM \"" + secret_ + "\"><!ENTITY i \"&x;\">", "<v>&i;</v>", pattern + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doctype + c.body);
    const std::string reasons =
        validate("<?xml version=\"1.0\"?>\n<!DOCTYPE r [" + c.doctype + "]>\n<r xmlns=\"urn:t\">" + c.body + "</r>");
    if (c.reason.empty()) {
      EXPECT_EQ(reasons, "");
    } else {
      EXPECT_NE(reasons.find(c.reason), std::string::npos) << reasons;
    }
    EXPECT_EQ(reasons.find("entity"), std::string::npos) << reasons;
  }
  // An entity in an attribute of the root is expanded as well.
  EXPECT_EQ(validate("<!DOCTYPE r [<!ENTITY e \"abc\">]><r xmlns=\"urn:t\" a=\"&e;\"><v>abc</v></r>"), "");
}

std::string rootWithAttributes(int count, const std::string& before = "") {
  std::string xml = before + "<r xmlns=\"urn:t\"";
  for (int i = 0; i < count; ++i) xml += " x" + std::to_string(i) + "=\"1\"";
  return xml + "><v>abc</v></r>";
}

TEST_F(HostileValidation, ElementsWithTooManyAttributesAreRefusedBeforeParsing) {
  SetMaxValidationAttributes(3);
  // xmlns counts: two more give four.
  const std::string refused =
      "could not load xml the element r has more than 3 attributes, the most a document to validate may give "
      "one element (line 2, column 3) [<r xmlns=";
  struct Case {
    const char* name;
    std::string xml;
    std::string error;  // the beginning of the load error, "" when it validates
  } cases[] = {
      {"AtTheBound", "\n  " + rootWithAttributes(2), ""},
      {"OneOver", "\n  " + rootWithAttributes(3), refused},
      // A '>' or '=' inside a value neither ends the tag nor counts.
      {"QuotedMarkup", "\n  <r xmlns=\"urn:t\" a=\"=>\" b='x=y'><v>abc</v></r>", ""},
      {"QuotedMarkupOver", "\n  <r xmlns=\"urn:t\" a=\">\" b='=' x=\"1\"><v>abc</v></r>", refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    try {
      const std::string reasons = validate(c.xml);
      if (c.error.empty()) {
        EXPECT_EQ(reasons.find("more than"), std::string::npos) << reasons;
      }
    } catch (const Exception& e) {
      error = e.Message();
    }
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
  }
}

TEST_F(HostileValidation, TwoHundredThousandAttributesUnderTheDefaultBound) {
  EXPECT_EQ(MaxValidationAttributes(), kDefaultMaxValidationAttributes);
  std::string error;
  try {
    validate(rootWithAttributes(200000));
  } catch (const Exception& e) {
    error = e.Message();
  }
  EXPECT_EQ(error.rfind("could not load xml the element r has more than 1000 attributes", 0), 0u) << error.substr(0, 200);
  // Without the bound a smaller crowd goes through to the schema check.
  SetMaxValidationAttributes(0);
  EXPECT_NE(validate(rootWithAttributes(1200)).find("attribute 'x1199'"), std::string::npos);
}

TEST_F(HostileValidation, ADocumentLoadedElsewhereIsCheckedBeforeValidating) {
  XmlDocument document;
  ASSERT_TRUE(document.LoadXML(rootWithAttributes(4)));
  SetMaxValidationAttributes(3);
  std::unique_ptr<TzelSchemaValidator> validator(TzelSchemaValidator::CreateWithDocument(nullptr, document));
  validator->SetSchemaFolder(dir_.string());
  validator->AddSchema("urn:t", schema_);
  EXPECT_EQ(validator->ErrorsText(),
            "the element r has more than 3 attributes, the most a document to validate may give one element");
}

}  // namespace
}  // namespace quorvix
