/*
 * Checks regular expressions through tables of patterns and subjects: what matches, where, and
 * which groups take part. Non-ASCII text is given as Windows-1252 bytes, so word characters, case
 * folding and line ends are tested on single bytes. The last test covers a list of expressions
 * that compete for one subject.
 */
#include "platform/rtl/classes/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvix {
namespace {

TEST(Regex, FirstMatchAndGroups) {
  struct Case {
    std::string pattern, subject;
    bool matches;
    std::string value;
    std::size_t position;
  } cases[] = {
      {"\\d+", "nota 123 e 45", true, "123", 5},
      {"^abc", "xabc", false, "", 0},
      {"b", "ab", true, "b", 1},
      {"a*", "bbb", false, "", 0},    // only empty matches: refused
      {"a*", "bba", true, "a", 2},    // the first non-empty one
      {"(?i)RECIFE", "recife", true, "recife", 0},
      {"Recife", "recife", false, "", 0},  // case-sensitive unless asked
      {"x", "", false, "", 0},
  };
  for (const Case& c : cases) {
    TRegularExpression re(c.pattern);
    TRegexMatch m;
    ASSERT_EQ(re.Match(c.subject, m), c.matches) << c.pattern << " / " << c.subject;
    if (!c.matches) continue;
    EXPECT_EQ(m.Value(), c.value) << c.pattern;
    EXPECT_EQ(m.Position(), c.position) << c.pattern;
  }
  // Groups are numbered by opening parenthesis, the named one included, so ano is group 3 and the
  // optional (x) is group 4.
  TRegularExpression dates("(\\d{2})/(\\d{2})/(?<ano>\\d{4})(x)?");
  TRegexMatch m;
  ASSERT_TRUE(dates.Match("em 05/03/2024.", m));
  EXPECT_EQ(dates.CaptureCount(), 4);
  EXPECT_EQ(m.GroupCount(), 4);
  EXPECT_EQ(m.Text(1), "05");
  EXPECT_EQ(m.Text(3), "2024");
  EXPECT_EQ(dates.GroupNumber("ano"), 3);
  EXPECT_EQ(dates.GroupNumber("nada"), -1);
  // No x follows the year, so group 4 exists but took no part. Text returns an empty string for it
  // and also for number 9, which the pattern does not have.
  EXPECT_FALSE(m.groups[4].matched);
  EXPECT_EQ(m.Text(4), "");
  EXPECT_EQ(m.Text(9), "");
}

TEST(Regex, Windows1252Letters) {
  struct Case {
    std::string pattern, subject, value;
  } cases[] = {
      {"\\w+", "a\xE7\xE3o!", "a\xE7\xE3o"},                 // ação is one word
      {"(?i)\xC7\xC3O", "a\xE7\xE3o", "\xE7\xE3o"},          // ÇÃO folds to ção
      {"[[:upper:]]+", "x\xC9\xC1Z", "\xC9\xC1Z"},            // ÉÁZ
      {"\\bS\xE3o\\b", "em S\xE3o Paulo", "S\xE3o"},           // São
      {"(?i)\x8A", "\x9A", "\x9A"},                           // Š / š
      {"\\d+", "\xB9\xB2""42", "42"},                          // superscripts are no digits
  };
  for (const Case& c : cases) {
    TRegexMatch m;
    // The expression is a temporary that ends with this statement, so the match must still be
    // usable without it when Value is called.
    ASSERT_TRUE(TRegularExpression(c.pattern).Match(c.subject, m)) << c.pattern;
    EXPECT_EQ(m.Value(), c.value) << c.pattern;
  }
}

TEST(Regex, LineEndsAtCrLfAndCrLf) {
  // The first subject contains CR LF, LF and a lone CR. Each must end a line for both ^ and $,
  // which gives four words.
  struct Case {
    std::string pattern, subject;
    std::vector<std::string> all;
  } cases[] = {
      {"(?m)^\\w+$", "um\r\ndois\ntr\xEAs\rquatro", {"um", "dois", "tr\xEAs", "quatro"}},
      {".+", "a\r\nb", {"a", "b"}},
      {".+", "fim\x85 mais", {"fim\x85 mais"}},  // the ellipsis byte is not a line end
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const TRegexMatch& m : TRegularExpression(c.pattern).MatchAll(c.subject)) got.push_back(m.Value());
    EXPECT_EQ(got, c.all) << c.pattern;
  }
}

TEST(Regex, CompileErrorNamesOffsetAndReason) {
  // Offsets count from zero: 4 is the end of ab(c, where the group is still open, and 3 is the a
  // that makes the range z-a run backwards.
  struct Case {
    std::string pattern;
    std::string start;
  } cases[] = {
      {"ab(c", "Error in regular expression at offset 4: "},
      {"[z-a]", "Error in regular expression at offset 3: "},
      {"*", "Error in regular expression at offset 0: "},
  };
  for (const Case& c : cases) {
    try {
      TRegularExpression re(c.pattern);
      ADD_FAILURE() << c.pattern;
    } catch (const ERegularExpressionError& e) {
      EXPECT_EQ(e.Message().substr(0, c.start.size()), c.start) << e.Message();
      EXPECT_GT(e.Message().size(), c.start.size());
    }
  }
}

TEST(Regex, OptionsAndStartOffset) {
  TRegexOptions opts;
  opts.caseless = true;
  opts.anchored = true;
  TRegularExpression re("ab", opts);
  EXPECT_TRUE(re.IsMatch("ABc"));
  EXPECT_FALSE(re.IsMatch("cAB"));
  // Anchoring applies to the start offset, not the start of the subject: from 1 the match begins
  // at A, while from 0 it would have to begin at c.
  EXPECT_TRUE(re.IsMatch("cAB", 1));
  EXPECT_FALSE(re.IsMatch("ab", 3));  // past the end
  TRegexOptions dot;
  dot.dotAll = true;
  TRegexMatch m;
  ASSERT_TRUE(TRegularExpression("a.b", dot).Match("a\nb", m));
  EXPECT_EQ(m.Length(), 3u);
}

TEST(RegexList, EarliestMatchWinsThenEarlierPattern) {
  struct Case {
    std::vector<std::string> patterns;
    std::string subject;
    // Index in the order added, or -1 for no match. In cbb, c matches at 0 and b+ only at 1, so
    // the second pattern wins.
    int winner;
  } cases[] = {
      {{"b", "a"}, "ab", 1},
      {{"a", "ab"}, "xab", 0},  // same start: the earlier pattern
      {{"ab", "a"}, "xab", 0},
      {{"z", "y"}, "ab", -1},
      {{"b+", "c"}, "cbb", 1},
      {{}, "abc", -1},
  };
  for (const Case& c : cases) {
    TRegularExpressionList list;
    for (const std::string& p : c.patterns) list.Add(p);
    TRegexMatch m;
    EXPECT_EQ(list.Find(c.subject, &m), c.winner) << c.subject;
  }
  TRegularExpressionList list;
  // A pattern that fails to compile must leave no entry behind.
  EXPECT_THROW(list.Add("(("), ERegularExpressionError);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace quorvix
