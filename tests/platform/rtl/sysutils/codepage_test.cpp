/*
 * Checks the conversions between Windows-1252 bytes, UTF-8 and UTF-16, and the handling of byte
 * order marks. Tables hold the same text in several encodings, and each row is converted in more
 * than one direction so that the paths must agree. Conversions do not fail on bad input: they
 * substitute "?" in ANSI and U+FFFD in Unicode. Text containing NUL bytes is built as std::string
 * with a known length, since a C string would end at the first one.
 */
#include "platform/rtl/sysutils/codepage.h"

#include <gtest/gtest.h>

namespace quorvix {
namespace {

// Gives all 256 byte values in order, starting with NUL, so its length must come from size().
std::string allBytes() {
  std::string s;
  for (int c = 0; c < 256; ++c) s.push_back(static_cast<char>(c));
  return s;
}

TEST(CodePageTest, EveryAnsiByteRoundTrips) {
  const std::string all = allBytes();
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
  EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(all)), all);
  EXPECT_EQ(Utf16ToUtf8(AnsiToUtf16(all)), AnsiToUtf8(all));
  EXPECT_EQ(Utf8ToUtf16(AnsiToUtf8(all)), AnsiToUtf16(all));
}

// The bytes 81, 8D, 8F, 90 and 9D have no printable character in Windows-1252 and map to the
// control code points of the same value, which keeps them reversible.
TEST(CodePageTest, KnownCharacters) {
  struct {
    const char* ansi;
    const char16_t* utf16;
    const char* utf8;
  } const cases[] = {
      {"\xE7\xE3o", u"\u00E7\u00E3o", "\xC3\xA7\xC3\xA3o"},
      {"\x80", u"\u20AC", "\xE2\x82\xAC"},
      {"\x8A\x9A\x9F", u"\u0160\u0161\u0178", "\xC5\xA0\xC5\xA1\xC5\xB8"},
      {"\x93x\x94", u"\u201Cx\u201D", "\xE2\x80\x9Cx\xE2\x80\x9D"},
      {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"\xA0\xFF", u"\u00A0\u00FF", "\xC2\xA0\xC3\xBF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiToUtf16(c.ansi), c.utf16);
    EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8);
    EXPECT_EQ(Utf16ToAnsi(c.utf16), c.ansi);
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi);
  }
}

// U+0080 becomes "?" because byte 80 already stands for the euro sign, U+20AC. A character outside
// the basic plane takes two UTF-16 units but yields a single "?".
TEST(CodePageTest, UnmappableBecomesQuestionMark) {
  struct {
    const char16_t* utf16;
    const char* ansi;
  } const cases[] = {{u"\u0100", "?"},          {u"a\u4E2Db", "a?b"},
                     {u"\U0001F600", "?"},       {u"\u0080", "?"},
                     {u"\u20AD", "?"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToAnsi(c.utf16), c.ansi);
    EXPECT_EQ(Utf8ToAnsi(Utf16ToUtf8(c.utf16)), c.ansi);
  }
  EXPECT_FALSE(IsAnsiRepresentable(0x4E2D));
  EXPECT_TRUE(IsAnsiRepresentable(0x20AC));
  EXPECT_TRUE(IsAnsiRepresentable('?'));
  // 0x110000 is one past the last Unicode code point.
  EXPECT_EQ(UnicodeToAnsiChar(0x110000), '?');
}

TEST(CodePageTest, MalformedInputNeverFails) {
  struct {
    const char* utf8;
    const char* ansi;
    const char16_t* utf16;
  } const cases[] = {
      {"\xC3", "?", u"\uFFFD"},                       // truncated
      {"a\xE2\x82", "a??", u"a\uFFFD\uFFFD"},           // truncated three-byte form
      {"\xFF", "?", u"\uFFFD"},                       // never valid
      {"\xC0\xAF", "??", u"\uFFFD\uFFFD"},              // overlong '/'
      {"\xE0\x80\xAF", "???", u"\uFFFD\uFFFD\uFFFD"},     // overlong
      {"\xED\xA0\x80", "???", u"\uFFFD\uFFFD\uFFFD"},     // encoded surrogate
      {"\xF4\x90\x80\x80", "????", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\x80x", "?x", u"\uFFFDx"},                     // stray continuation
      {"\xC3(", "?(", u"\uFFFD("},                     // bad continuation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
  }
  // Two unpaired surrogates around an ordinary letter; the closing 0 ends the string for the
  // conversions.
  const char16_t lone[] = {0xD800, u'x', 0xDC00, 0};
  EXPECT_EQ(Utf16ToAnsi(lone), "?x?");
  EXPECT_EQ(Utf16ToUtf8(lone), "\xEF\xBF\xBDx\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

// The conversions copy ASCII runs in blocks of eight bytes: a non-ASCII
// character at every offset of a block (and a malformed byte there) must come
// out exactly as a character-by-character conversion gives it.
TEST(CodePageTest, NonAsciiAtEveryOffsetOfAnAsciiRun) {
  for (std::size_t at = 0; at <= 20; ++at) {
    // The padding totals 20 characters whatever the offset, so the special character visits every
    // place in two whole blocks and the start of a third.
    const std::string before(at, 'a'), after(20 - at, 'z');
    EXPECT_EQ(AnsiToUtf8(before + "\xE7" + after), before + "\xC3\xA7" + after) << at;
    EXPECT_EQ(Utf8ToAnsi(before + "\xC3\xA7" + after), before + "\xE7" + after) << at;
    EXPECT_EQ(Utf8ToAnsi(before + "\xE2\x82\xAC" + after), before + "\x80" + after) << at;
    // A lead byte followed by "z", or by the end of the text at offset 20, costs one "?" and must
    // not swallow its neighbour.
    EXPECT_EQ(Utf8ToAnsi(before + "\xC3" + after), before + "?" + after) << at;
  }
}

TEST(CodePageTest, ByteOrderMarks) {
  using namespace std::string_literals;
  struct {
    // The literals after \xFF\xFE are split because an "A" directly after the escape would be read
    // as another hex digit.
    std::string bytes;
    TBomKind kind;
    std::string ansi;
  } const cases[] = {
      {"\xEF\xBB\xBF\xC3\xA7x", TBomKind::Utf8, "\xE7x"},
      {"\xFF\xFE" "A\0\xE7\0"s, TBomKind::Utf16LE, "A\xE7"},
      {"\xFE\xFF\0A\0\xE7"s, TBomKind::Utf16BE, "A\xE7"},
      {"\xFF\xFE" "A\0B"s, TBomKind::Utf16LE, "A"},  // odd trailing byte dropped
      {"plain \xE7", TBomKind::None, "plain \xE7"},
      {"\xEF\xBB", TBomKind::None, "\xEF\xBB"},
      {"", TBomKind::None, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DetectBom(c.bytes), c.kind);
    // Without a mark the bytes are returned unchanged, as ANSI; an incomplete UTF-8 mark counts as
    // no mark.
    EXPECT_EQ(BytesToAnsi(c.bytes), c.ansi);
    EXPECT_EQ(StripBom(c.bytes).size(), c.bytes.size() - BomLength(c.kind));
  }
  EXPECT_TRUE(HasUtf8Bom("\xEF\xBB\xBFx"));
  EXPECT_EQ(StripUtf8Bom("\xEF\xBB\xBFx"), "x");
  EXPECT_EQ(StripUtf8Bom("\xFF\xFEx"), "\xFF\xFEx");
  // The flag selects big-endian order, and no mark is written in either case.
  EXPECT_EQ(StringToUtf16Bytes(u"A\u00E7", false), "A\0\xE7\0"s);
  EXPECT_EQ(StringToUtf16Bytes(u"A\u00E7", true), "\0A\0\xE7"s);
  EXPECT_EQ(Utf16BytesToString(StringToUtf16Bytes(u"\u20ACz", true), true), u"\u20ACz");
}

}  // namespace
}  // namespace quorvix
