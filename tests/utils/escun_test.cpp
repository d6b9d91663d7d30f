// Character entity escaping in both directions, on texts, streams and lists.

#include <gtest/gtest.h>

#include "utils/zelUtils.h"

namespace quorvix {
namespace {

// Bytes from 0x80 up become decimal references, so \xE3 gives &#227;. An ampersand stays only when
// the piece up to the next semicolon is a reference the escaper accepts. Known letter names are
// rewritten as numbers, while lt, gt and amp keep their names. Angle brackets and quotes are left
// as they are.
TEST(TzelEscUn, Escape) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"S\xE3o Paulo", "S&#227;o Paulo"},
      {"A & B", "A &amp; B"},
      {"&lt;", "&lt;"},
      {"&gt;&amp;", "&gt;&amp;"},
      {"&ccedil;", "&#231;"},
      {"&Ccedil;&reg;&copy;&szlig;&THORN;", "&#199;&#174;&#169;&#223;&#222;"},
      {"&#231;", "&#231;"},
      {"fim &", "fim &amp;"},
      {"&", "&amp;"},
      {"&nbsp;&quot;", "&amp;nbsp;&amp;quot;"},  // known to unescape only
      {"&CCEDIL;", "&amp;CCEDIL;"},               // names are case-sensitive
      // The first ampersand's piece runs to the later entity's semicolon.
      {"a & b &amp; c", "a &amp; b &amp; c"},
      {"x &ccedil y &ccedil;", "x &amp;ccedil y &#231;"},
      {"\x80\xFF", "&#128;&#255;"},
      {"<b>\"'</b>", "<b>\"'</b>"},
      {"", ""},
  };
  TzelEscUn esc;
  for (const Case& c : cases) {
    std::string t = c.in;
    esc.escape(t);
    EXPECT_EQ(t, c.out) << c.in;
  }
}

// Replaced text is not scanned again, so "&amp;lt;" stops at "&lt;". Hexadecimal is accepted after
// x, $ or 0x: 41 is 65, the letter A. Numbers outside a single byte give "?", an unknown name
// disappears with its delimiters, and an ampersand with no semicolon after it stays.
TEST(TzelEscUn, Unescape) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"S&#227;o Paulo", "S\xE3o Paulo"},
      {"&amp;lt;", "&lt;"},
      {"&nbsp;", " "},
      {"&quot;&lt;&gt;&amp;", "\"<>&"},
      {"&#65;", "A"},
      {"&#x41;", "A"},
      {"&#$41;", "A"},
      {"&#0x41;", "A"},
      {"&aacute;&Aacute;&eth;&ETH;", "\xE1\xC1\xF0\xD0"},
      {"a&desconhecido;b", "ab"},
      {"&;", ""},
      {"&#256;&#8364;&#-1;", "???"},
      {"sem ponto e virgula & aqui", "sem ponto e virgula & aqui"},
      {"&ccedil; &amp", "\xE7 &amp"},
      {"&", "&"},
      {"", ""},
  };
  TzelEscUn esc;
  for (const Case& c : cases) {
    std::string t = c.in;
    esc.unescape(t);
    EXPECT_EQ(t, c.out) << c.in;
  }
}

// Both an empty number and one with a stray letter raise the conversion error. Only the second has
// digits to look for in the message.
TEST(TzelEscUn, NumericReferenceWithoutDigitsRaisesNamingThem) {
  TzelEscUn esc;
  for (std::string bad : {"&#;", "&#12a;"}) {
    try {
      esc.unescape(bad);
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      if (bad == "&#12a;") {
        EXPECT_NE(e.Message().find("12a"), std::string::npos) << e.Message();
      }
    }
  }
}

// Ampersands are kept out of the loop and added at the end, after the only semicolon in the text.
// They therefore cannot form a reference by accident and have to be escaped as plain characters.
TEST(TzelEscUn, RoundTripOfTextWithoutReferences) {
  std::string all;
  for (int b = 1; b < 256; ++b)
    if (b != '&') all.push_back(static_cast<char>(b));
  all += " & tail &";
  const std::string escaped = TzelEscUn::EscapeText(all);
  // The unsigned type matters: as signed char, bytes from 0x80 up would be negative and pass the
  // check.
  for (unsigned char c : escaped) EXPECT_LT(c, 128);
  EXPECT_EQ(TzelEscUn::UnescapeText(escaped), all);
}

// The object overloads replace the content in place. A stream is rewritten whole, and the second
// half of its check unescapes the result back to the original.
TEST(TzelEscUn, ObjectForms) {
  TzelEscUn esc;
  TzelStringStream stream;
  stream.WriteString("S\xE3o & Jo\xE3o");
  esc.escape(&stream);
  EXPECT_EQ(stream.DataString(), "S&#227;o &amp; Jo&#227;o");
  esc.unescape(&stream);
  EXPECT_EQ(stream.DataString(), "S\xE3o & Jo\xE3o");

  TStringList list;
  list.Add("l\xE1");
  list.Add("b");
  esc.escape(&list);
  // The list's lines are joined into one text, escaped, and stored back as a single item, so two
  // items become one that holds both line breaks.
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Strings(0), "l&#225;\r\nb\r\n");

  TWideString other(u"x");
  EXPECT_EQ(esc.ReadAllText(&other), "");
  esc.escape(&other);  // neither stream nor list: nothing happens
  esc.escape(static_cast<TObject*>(nullptr));
}

}  // namespace
}  // namespace quorvix
