/*
 * Checks the string routines against literal inputs and results, in single-byte text where a byte
 * such as \xE7 is an accented letter. The plain case and comparison functions fold ASCII only,
 * while their Ansi counterparts also pair accented letters. Positions count from 1 with 0 for not
 * found, whereas the index functions count from 0 with -1 for not found. The tests share no state,
 * so their order does not matter.
 */
#include "platform/rtl/sysutils/strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quorvix {
namespace {

// Reduces a comparison result to -1, 0 or 1, so that a check does not depend on its size: for 5 it
// is 1 - 0, for -5 it is 0 - 1.
int sign(int v) { return (v > 0) - (v < 0); }

// Control characters go along with blanks, so \x01 is cut from the end, but \xA0 stays on both
// sides.
TEST(StringsTest, TrimBlanksAndControls) {
  struct {
    const char* in;
    const char* both;
    const char* left;
    const char* right;
  } const cases[] = {{"  a b  ", "a b", "a b  ", "  a b"},
                     {"\t\r\na\x01", "a", "a\x01", "\t\r\na"},
                     {"   ", "", "", ""},
                     {"", "", "", ""},
                     {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Trim(c.in), c.both);
    EXPECT_EQ(TrimLeft(c.in), c.left);
    EXPECT_EQ(TrimRight(c.in), c.right);
  }
}

TEST(StringsTest, CaseMapping) {
  EXPECT_EQ(UpperCase("abc\xE7\xE3z"), "ABC\xE7\xE3Z");  // ASCII only
  EXPECT_EQ(LowerCase("ABC\xC7"), "abc\xC7");
  // The distance between the cases varies: \xE7 to \xC7 is 0x20, \x9A to \x8A is 0x10, and \xFF
  // goes to \x9F. The last three bytes have no upper-case partner and stay.
  EXPECT_EQ(AnsiUpperCase("a\xE7\xE3\xE9\xFF\x9A\x9C\x9E\xDF\xF7\xB5"), "A\xC7\xC3\xC9\x9F\x8A\x8C\x8E\xDF\xF7\xB5");
  // \xD7 lies among the upper-case letters but is not one; adding 0x20 would wrongly give \xF7.
  EXPECT_EQ(AnsiLowerCase("A\xC7\xC3\xC9\x9F\x8A\x8C\x8E\xD7"), "a\xE7\xE3\xE9\xFF\x9A\x9C\x9E\xD7");
  EXPECT_EQ(AnsiUpperChar('\xE1'), '\xC1');
  EXPECT_EQ(AnsiLowerChar('Q'), 'q');
}

// The whole-string mappings agree with the one-character ones for every byte,
// wherever it sits: inside a run of eight, in a run with a non-ASCII byte, in
// the tail after the runs.
TEST(StringsTest, CaseMappingOfLongStringsMatchesCharacters) {
  // The counter is an int because a char could not reach 256 and end the loop.
  for (int c = 0; c < 256; ++c) {
    // Lengths around the run of eight: 7 is all tail, 8 has no tail, 9 leaves one byte, and 23 is
    // two runs and seven bytes.
    for (std::size_t len : {1u, 7u, 8u, 9u, 16u, 23u}) {
      // '@' and '[' are the neighbours of 'A' and 'Z', so a range check that is off by one shows
      // up here.
      for (const char filler : {'m', 'M', '\xE9', '@', '['}) {
        for (std::size_t at = 0; at < len; ++at) {
          std::string s(len, filler);
          s[at] = static_cast<char>(c);
          std::string up, lo;
          for (char x : s) {
            up += AnsiUpperChar(x);
            lo += AnsiLowerChar(x);
          }
          ASSERT_EQ(AnsiUpperCase(s), up) << "byte " << c << " at " << at << " of " << len;
          ASSERT_EQ(AnsiLowerCase(s), lo) << "byte " << c << " at " << at << " of " << len;
        }
      }
    }
  }
  EXPECT_EQ(AnsiUpperCase("inscricaoMunicipal@[`{z"), "INSCRICAOMUNICIPAL@[`{Z");
  EXPECT_EQ(AnsiLowerCase("InscricaoMUNICIPAL@[`{Z"), "inscricaomunicipal@[`{z");
  // Into a kept buffer: a longer text held before leaves nothing behind.
  std::string kept = "UMA LINHA BEM MAIS LONGA DO QUE A PROXIMA";
  AnsiLowerCaseInto(kept, "Razao\xC7");
  EXPECT_EQ(kept, "razao\xE7");
  // Empty input must still clear the buffer, which holds the previous result.
  AnsiLowerCaseInto(kept, "");
  EXPECT_EQ(kept, "");
}

// A prefix both sides share changes no comparison, at any level: what
// follows it decides, ignorable characters and accents in the prefix too.
TEST(StringsTest, ComparisonsIgnoreACommonPrefix) {
  const char* prefixes[] = {"", "abc", "co-op", "D'", "\xE1gua", "A", "x\xADy"};
  const std::pair<const char*, const char*> pairs[] = {
      {"a", "A"},       {"co-op", "coop"}, {"\xE1", "a"}, {"", "-"},     {"-", "'"}, {"e", "\xE9"},
      {"ab", "a"},      {"", ""},          {"x", "y"},     {"1", "a"},    {"S", "\xDF"}, {"-a", "a-"},
      {"\xC7", "\xE7"}, {"", "b"},         {"'b", "b"}};
  for (const char* p : prefixes) {
    for (auto [a, b] : pairs) {
      const std::string pa = std::string(p) + a, pb = std::string(p) + b;
      // The exact return values are compared, not just their signs, so a prefix may not alter the
      // size of the result either.
      EXPECT_EQ(AnsiCompareText(pa, pb), AnsiCompareText(a, b)) << p << "|" << a << "|" << b;
      EXPECT_EQ(AnsiCompareStr(pa, pb), AnsiCompareStr(a, b)) << p << "|" << a << "|" << b;
      // Ties the two functions together: a zero comparison and AnsiSameText must agree for each
      // pair.
      EXPECT_EQ(AnsiCompareText(pa, pb) == 0, AnsiSameText(pa, pb)) << p << "|" << a << "|" << b;
    }
  }
  // The tie-breaks see the whole strings: one ignorable more, or case.
  EXPECT_GT(AnsiCompareText("co-op", "coop"), 0);
  EXPECT_LT(AnsiCompareStr("abc", "abC"), 0);
  EXPECT_EQ(AnsiCompareText("abc-d", "abc-D"), 0);
}

TEST(StringsTest, Comparisons) {
  EXPECT_LT(CompareStr("a", "b"), 0);
  // The result is the difference of the byte values, here 66 - 97 = -31.
  EXPECT_EQ(CompareStr("B", "a"), 'B' - 'a');
  EXPECT_GT(CompareStr("ab", "a"), 0);
  EXPECT_EQ(CompareStr("abc", "abc"), 0);
  EXPECT_EQ(CompareText("ABC", "abc"), 0);
  EXPECT_LT(CompareText("a", "B"), 0);
  // This gives 95 - 65 = 30. Folding to lower case would give 95 - 97 = -2 and reverse the order.
  EXPECT_EQ(CompareText("_", "a"), '_' - 'A');  // folded to upper case as Delphi does
  EXPECT_TRUE(SameText("Hello", "hELLO"));
  EXPECT_FALSE(SameText("\xE7", "\xC7"));
  EXPECT_TRUE(AnsiSameText("\xE7\xE3O", "\xC7\xC3o"));
  EXPECT_FALSE(AnsiSameText("a", "ab"));
  EXPECT_TRUE(AnsiSameStr("x", "x"));
  EXPECT_FALSE(AnsiSameStr("x", "X"));
  EXPECT_EQ(AnsiCompareText("\xC1gua", "\xE1GUA"), 0);
  // Accented letters sort with their base letter, not after 'z'.
  EXPECT_LT(AnsiCompareText("\xE1gua", "banana"), 0);
  EXPECT_LT(AnsiCompareStr("a", "\xE1"), 0);
  EXPECT_LT(AnsiCompareStr("\xE1", "b"), 0);
  // The accent is weighed after the letters, so this is "cafe" against "cafes" and the shorter
  // text comes first.
  EXPECT_LT(AnsiCompareStr("caf\xE9", "cafes"), 0);
  EXPECT_LT(AnsiCompareStr("a", "A"), 0);  // lower case first on a case tie
  EXPECT_NE(AnsiCompareStr("a", "A"), 0);
  EXPECT_LT(AnsiCompareStr("1", "a"), 0);
  EXPECT_EQ(sign(AnsiCompareStr("b", "a")), 1);
  // Hyphens and apostrophes count only to break a tie.
  EXPECT_LT(AnsiCompareText("co-op", "cop"), 0);
  EXPECT_GT(AnsiCompareText("co-op", "coop"), 0);
  EXPECT_NE(AnsiCompareText("co-op", "coop"), 0);
  // With the hyphen set aside, "NFSe" is a prefix of "NFSe2" and sorts first.
  EXPECT_LT(AnsiCompareText("NFS-e", "NFSe2"), 0);
  EXPECT_EQ(AnsiCompareText("D'ORO", "d'oro"), 0);
  // The literal is split after \xE9 because the d of "dito" would otherwise be read as another hex
  // digit.
  std::vector<std::string> words = {"\xE9" "dito", "Zebra", "abacate", "\xC1rvore", "b", "10"};
  std::sort(words.begin(), words.end(),
            [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
  EXPECT_EQ(words, (std::vector<std::string>{"10", "abacate", "\xC1rvore", "b", "\xE9" "dito", "Zebra"}));
}

TEST(StringsTest, Positions) {
  EXPECT_EQ(Pos("b", "abc"), 2);
  EXPECT_EQ(Pos("x", "abc"), 0);
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(AnsiPos("\xE7", "a\xE7"), 2);
  // The search starts at the second character, but the result still counts from the start of the
  // string.
  EXPECT_EQ(PosEx("a", "abab", 2), 3);
  EXPECT_EQ(PosEx("a", "abab", 4), 0);
  // An offset below 1 finds nothing, just like one past the end.
  EXPECT_EQ(PosEx("a", "abab", 0), 0);
  EXPECT_EQ(PosEx("a", "abab", 9), 0);
  EXPECT_TRUE(IsDelimiter(",;", "a;b", 2));
  EXPECT_FALSE(IsDelimiter(",;", "a;b", 1));
  EXPECT_FALSE(IsDelimiter(",;", "a;b", 9));
  // The backslash at 3 and the slash at 7 both match; the last one counts.
  EXPECT_EQ(LastDelimiter("\\/", "c:\\dir/file.txt"), 7);
  EXPECT_EQ(LastDelimiter(".", "none"), 0);
}

TEST(StringsTest, StringReplace) {
  struct {
    const char* s;
    const char* from;
    const char* to;
    TReplaceFlags flags;
    const char* expected;
  } const cases[] = {{"aXbXc", "X", "-", {}, "a-bXc"},
                     {"aXbXc", "X", "-", rfReplaceAll, "a-b-c"},
                     {"aXbxc", "x", "--", {rfReplaceAll, rfIgnoreCase}, "a--b--c"},
                     {"a\xC7" "b\xE7", "\xE7", "c", rfReplaceAll | rfIgnoreCase, "acbc"},
                     {"aaa", "aa", "b", rfReplaceAll, "ba"},
                     {"abc", "", "x", rfReplaceAll, "abc"},
                     {"abc", "abc", "", {}, ""},
                     {"abc", "z", "x", rfReplaceAll, "abc"}};
  // In "aaa" the search resumes behind the replaced "aa", which leaves one "a" and gives "ba". An
  // empty search text changes nothing.
  for (const auto& c : cases) EXPECT_EQ(StringReplace(c.s, c.from, c.to, c.flags), c.expected) << c.s;
  EXPECT_EQ(AnsiReplaceStr("a.b.c", ".", ","), "a,b,c");
  EXPECT_EQ(AnsiReplaceText("aAb", "a", "x"), "xxb");
}

TEST(StringsTest, Slicing) {
  EXPECT_EQ(LeftStr("abcdef", 2), "ab");
  EXPECT_EQ(LeftStr("ab", 5), "ab");
  // A negative count is taken as zero.
  EXPECT_EQ(LeftStr("ab", -1), "");
  EXPECT_EQ(RightStr("abcdef", 2), "ef");
  EXPECT_EQ(RightStr("ab", 5), "ab");
  EXPECT_EQ(MidStr("abcdef", 2, 3), "bcd");
  // A start below 1 is moved to 1 and the count stays whole, so two characters come back.
  EXPECT_EQ(MidStr("abcdef", 0, 2), "ab");
  EXPECT_EQ(MidStr("abcdef", 5, 99), "ef");
  EXPECT_EQ(MidStr("abcdef", 7, 1), "");
  EXPECT_EQ(Copy("abcdef", 3, 0), "");
  EXPECT_EQ(DupeString("ab", 3), "ababab");
  EXPECT_EQ(DupeString("ab", 0), "");
  EXPECT_EQ(StringOfChar('-', 3), "---");
  EXPECT_EQ(StringOfChar('-', -3), "");
  EXPECT_EQ(ReverseString("abc"), "cba");
}

TEST(StringsTest, IndexAndMatch) {
  EXPECT_EQ(AnsiIndexText("B", {"a", "b", "c"}), 1);
  EXPECT_EQ(AnsiIndexText("\xC7", {"\xE7"}), 0);
  EXPECT_EQ(AnsiIndexText("z", {"a", "b"}), -1);
  EXPECT_EQ(AnsiIndexStr("B", {"a", "b", "B"}), 2);
  const std::vector<std::string> v = {"Um", "Dois"};
  EXPECT_EQ(AnsiIndexText("dois", v), 1);
  EXPECT_EQ(AnsiIndexStr("dois", v), -1);
  EXPECT_TRUE(AnsiMatchText("UM", v));
  EXPECT_FALSE(AnsiMatchStr("UM", v));
  EXPECT_TRUE(AnsiMatchStr("x", {"y", "x"}));
  EXPECT_TRUE(AnsiContainsText("Fa\xC7" "ADE", "\xE7" "a"));
  EXPECT_FALSE(AnsiContainsText("ab", "abc"));
  EXPECT_TRUE(AnsiContainsStr("abc", "bc"));
  EXPECT_TRUE(AnsiStartsText("AB", "abc"));
  EXPECT_FALSE(AnsiStartsStr("AB", "abc"));
  EXPECT_TRUE(AnsiEndsText("BC", "abc"));
  EXPECT_TRUE(AnsiEndsStr("bc", "abc"));
  // A suffix longer than the text is simply no match.
  EXPECT_FALSE(AnsiEndsStr("abcd", "abc"));
}

TEST(StringsTest, Quoting) {
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(QuotedStr(""), "''");
  EXPECT_EQ(AnsiQuotedStr("a\"b", '"'), "\"a\"\"b\"");
  struct {
    const char* in;
    const char* out;
  } const cases[] = {{"'it''s'", "it's"}, {"'abc' tail", "abc"}, {"abc", "abc"},
                     {"'open", "'open"},  {"''", ""},           {"", ""}};
  // Decoding stops at the closing quote, so " tail" is dropped. Text that lacks the opening or the
  // closing quote comes back unchanged.
  for (const auto& c : cases) EXPECT_EQ(AnsiDequotedStr(c.in, '\''), c.out) << c.in;
}

}  // namespace
}  // namespace quorvix
