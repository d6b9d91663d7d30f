// Parsing of the selection namespace declarations.

#include <gtest/gtest.h>

#include "xml/xml_internal.h"

namespace quorvix {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Whole lists are compared, so the order of the pairs is checked along with their content. A
// default declaration gives no pair: xmlns="urn:default" beside xmlns:p="urn:p" leaves only p. A
// prefix declared twice gives one pair holding the later URI, here urn:2. An empty URI is kept as
// a pair.
TEST(SelectionNamespaces, ParsesBothQuoteStylesAndBlanks) {
  struct Case {
    const char* text;
    Pairs expected;
  };
  const Case cases[] = {
      {"", {}},
      {"xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"", {{"xsd", "http://www.w3.org/2001/XMLSchema"}}},
      {"xmlns:ds='http://www.w3.org/2000/09/xmldsig#'", {{"ds", "http://www.w3.org/2000/09/xmldsig#"}}},
      {"  xmlns:a=\"urn:a\"\txmlns:b='urn:b'\r\n", {{"a", "urn:a"}, {"b", "urn:b"}}},
      {"xmlns:a = \"urn:a\"", {{"a", "urn:a"}}},
      {"xmlns=\"urn:default\" xmlns:p=\"urn:p\"", {{"p", "urn:p"}}},
      {"xmlns:p=\"urn:1\" xmlns:p=\"urn:2\"", {{"p", "urn:2"}}},
      {"xmlns:q='it\"s'", {{"q", "it\"s"}}},
      {"xmlns:e=\"\"", {{"e", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(xmlimpl::parseSelectionNamespaces(c.text), c.expected);
  }
}

// A malformed text must raise EOleException; a shortened list would not do.
TEST(SelectionNamespaces, RejectsOtherForms) {
  const char* bad[] = {
      "xsd=\"urn:x\"",           // no xmlns
      "xmlns:p",                 // no value
      "xmlns:p=urn:x",           // unquoted
      "xmlns:p=\"urn:x",         // unterminated
      "xmlns:=\"urn:x\"",        // empty prefix
      "xmlns:p=\"a\"xmlns:q=\"b\"",  // no blank between
      "xmlnsx:p=\"a\"",
  };
  // The trace names the text being parsed, since the failing assertion is the same line for each
  // entry.
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(xmlimpl::parseSelectionNamespaces(text), EOleException);
  }
}

}  // namespace
}  // namespace quorvix
