// The text scrambler: its built-in alphabets, the marker, round trips and
// the setting that replaces the alphabets.

#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "support/scratch.h"
#include "utils/zelUtils.h"

namespace quorvix {
namespace {

using namespace quorvix::testsupport;

// The distinct characters of a text. A set as large as its source proves that no character
// repeats.
std::set<char> chars(std::string_view s) { return {s.begin(), s.end()}; }

// Pins the sizes and checks uniqueness over the four alphabets joined, which also catches a
// character shared between two of them. CheckAlphabets reports no problem as an empty text.
TEST(TzelCriptografia, BuiltInAlphabetsHaveTheirShape) {
  const auto& a = TzelCriptografia::DefaultAlphabets();
  EXPECT_EQ(a.first.size(), 38u);
  EXPECT_EQ(a.second.size(), 39u);
  EXPECT_EQ(a.third.size(), 36u);
  EXPECT_EQ(a.fourth.size(), 36u);
  EXPECT_EQ(a.marker.size(), 19u);
  EXPECT_EQ(TzelCriptografia::CheckAlphabets(a), "");
  // No character in two alphabets either, so every mapped character maps back.
  const std::string all = a.first + a.second + a.third + a.fourth;
  EXPECT_EQ(chars(all).size(), all.size());
  // Every printable ASCII character is mapped.
  for (char c = ' '; c < 127; ++c) EXPECT_NE(all.find(c), std::string::npos) << c;
}

// The marker goes in at half the length, with halves rounded to the even neighbour. Length 3 gives
// 1.5 and so 2, length 5 gives 2.5 and also 2, length 7 gives 3.5 and so 4.
TEST(TzelCriptografia, InsertMarkerRoundsHalfToEven) {
  const std::string& m = TzelCriptografia::CurrentAlphabets().marker;
  struct Case {
    std::string text;
    std::size_t at;
  } cases[] = {{"", 0}, {"a", 0}, {"ab", 1}, {"abc", 2}, {"abcd", 2}, {"abcde", 2},
               {"abcdefg", 4}, {"abcdefghi", 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(TzelCriptografia::InsertMarker(c.text),
              c.text.substr(0, c.at) + m + c.text.substr(c.at))
        << c.text;
  }
}

// Encrypt leaves text it recognises as already scrambled unchanged, and Decrypt leaves plain text
// unchanged, so callers may apply either one repeatedly. Empty text stays empty in both
// directions, without a marker.
TEST(TzelCriptografia, RoundTripsAndNeverScramblesTwice) {
  const std::string texts[] = {"a",        "senha123",         "Usuario.Dominio@empresa",
                               "S\xE3o Paulo; \"x\" (y) [z] {w} <v> |u| ~t",
                               "1234567890", "A!#$%&*+-/=?_"};
  for (const std::string& t : texts) {
    const std::string e = TzelCriptografia::Encrypt(t);
    EXPECT_NE(e, t);
    EXPECT_TRUE(TzelCriptografia::IsEncrypted(e)) << t;
    EXPECT_FALSE(TzelCriptografia::IsEncrypted(t)) << t;
    EXPECT_EQ(TzelCriptografia::Encrypt(e), e) << t;
    EXPECT_EQ(TzelCriptografia::Decrypt(e), t) << t;
    EXPECT_EQ(TzelCriptografia::Decrypt(t), t) << t;  // plain text is left alone
  }
  EXPECT_EQ(TzelCriptografia::Encrypt(""), "");
  EXPECT_EQ(TzelCriptografia::Decrypt(""), "");
}

// Unmapped characters vanish instead of passing through, so a round trip loses them: "a", a tab
// and "b" come back as "ab".
TEST(TzelCriptografia, UnmappedCharactersAreDropped) {
  // Control characters are in no alphabet, nor is the last of the second.
  const std::string last(1, TzelCriptografia::DefaultAlphabets().second.back());
  EXPECT_EQ(TzelCriptografia::SubstituteChars("\t\r\n" + last), "");
  EXPECT_EQ(TzelCriptografia::Decrypt(TzelCriptografia::Encrypt("a\tb")), "ab");
}

// Points the setting at a file for one test and restores the built-in values.
class ScramblerSettingTest : public ::testing::Test {
protected:
  // The variable must be gone before the reload, or the reload would read the test's file again
  // and leave its alphabets to later tests.
  void TearDown() override {
    ::unsetenv("QUORVIX_SCRAMBLER_FILE");
    TzelCriptografia::ReloadAlphabets();
  }
  // Writes the settings file and names it in the environment before reloading, since the reload is
  // what takes up the new values.
  void use(const std::string& iniText) {
    const std::string file = scratchDir() + "scrambler.ini";
    writeFile(file, iniText);
    ::setenv("QUORVIX_SCRAMBLER_FILE", file.c_str(), 1);
    TzelCriptografia::ReloadAlphabets();
  }
};

// The first alphabet swaps with the second and the third with the fourth, position by position.
// The quotes in the file keep the blanks at the edges of Alphabet3 and Marker.
TEST_F(ScramblerSettingTest, AlphabetsComeFromTheFile) {
  use("[Scrambler]\r\nAlphabet1=abc\r\nAlphabet2=xyz\r\nAlphabet3=\" 12\"\r\n"
      "Alphabet4=789\r\nMarker=\"1 \"\r\n");
  const auto a = TzelCriptografia::CurrentAlphabets();
  EXPECT_EQ(a.third, " 12");
  // a becomes x, z becomes c, each blank becomes 7 and 1 becomes 8, giving "x7c78".
  EXPECT_EQ(TzelCriptografia::SubstituteChars("a z 1"), "x7c78");
  // The marker "1 " goes in at position 2, giving "ab1 ca", and the substitution turns that into
  // "xy87zx". Decrypting reverses the substitution and takes the marker out.
  const std::string e = TzelCriptografia::Encrypt("abca");
  EXPECT_EQ(e, "xy87zx");
  EXPECT_EQ(TzelCriptografia::Decrypt(e), "abca");
}

// Any unusable setting falls back to the built-in values.
TEST_F(ScramblerSettingTest, UnusableSettingsLeaveTheBuiltInValues) {
  // In order: a character repeated within an alphabet, a marker character that is in no alphabet,
  // missing keys, and an empty file. The path set after the loop covers a file that does not
  // exist.
  const std::string files[] = {
      "[Scrambler]\r\nAlphabet1=aab\r\nAlphabet2=xyz\r\nAlphabet3=12\r\nAlphabet4=78\r\nMarker=1\r\n",
      "[Scrambler]\r\nAlphabet1=ab\r\nAlphabet2=xy\r\nAlphabet3=12\r\nAlphabet4=78\r\nMarker=9\r\n",
      "[Scrambler]\r\nAlphabet1=ab\r\n",
      "",
  };
  for (const std::string& f : files) {
    use(f);
    EXPECT_EQ(TzelCriptografia::CurrentAlphabets().first,
              TzelCriptografia::DefaultAlphabets().first);
  }
  ::setenv("QUORVIX_SCRAMBLER_FILE", "/nonexistent/scrambler.ini", 1);
  TzelCriptografia::ReloadAlphabets();
  EXPECT_EQ(TzelCriptografia::CurrentAlphabets().marker, TzelCriptografia::DefaultAlphabets().marker);
}

}  // namespace
}  // namespace quorvix
