/*
 * Checks the conversions between text and integers, floating point numbers, Currency and booleans.
 * Most tests run a table through a writer or a parser; for bad input the parsers are tried in
 * their Try, raising and, for several types, default-returning forms. Text uses a decimal comma
 * and a thousands point unless settings are passed. The closing test goes below the public
 * functions: decimalFromDouble makes a decimal record, roundDecimal shortens it, formatDecimal
 * writes it, and the quick path must match the full one.
 */
#include "platform/rtl/sysutils/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

#include "platform/rtl/sysutils/floatdecimal.h"

#include "test_helpers.h"

namespace quorvix {
namespace {

using quorvix::testing::raises;

TEST(IntToStrTest, Values) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-1), "-1");
  EXPECT_EQ(IntToStr(INT32_MIN), "-2147483648");
  EXPECT_EQ(IntToStr(std::int64_t{INT64_MIN}), "-9223372036854775808");
  EXPECT_EQ(IntToStr(static_cast<short>(-7)), "-7");
  EXPECT_EQ(IntToStr(4000000000u), "4000000000");
  EXPECT_EQ(IntToStr(UINT64_MAX), "18446744073709551615");
  std::string s = "n=";
  AppendIntToStr(s, -42);
  EXPECT_EQ(s, "n=-42");
}

TEST(IntToHexTest, Values) {
  // The second argument is a minimum digit count, so larger values are never cut; a negative value
  // shows the full width of its type.
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(255, 0), "FF");
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(std::int64_t{-1}, 2), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(0xABCDEFu, 8), "00ABCDEF");
}

// The value field has no meaning when ok is false. It is 64 bits wide although the parse under
// test yields 32.
struct IntCase {
  const char* text;
  bool ok;
  std::int64_t value;
};

class StrToIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTest, ParsesAsDelphi) {
  const IntCase& c = GetParam();
  std::int32_t v = 0;
  EXPECT_EQ(TryStrToInt(c.text, v), c.ok);
  if (c.ok) {
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(StrToInt(c.text), c.value);
  } else {
    EXPECT_TRUE(raises([&] { StrToInt(c.text); }, "EConvertError",
                       std::string("'") + c.text + "' is not a valid integer value"));
    // No row parses to -99, so getting it back shows that the default was used.
    EXPECT_EQ(StrToIntDef(c.text, -99), -99);
  }
}

// Hexadecimal may start with "$", "x" or "0x", after an optional sign. It fills the 32-bit
// pattern, so $FFFFFFFF is -1, while decimal 2147483648 is out of range and fails. Leading spaces
// are skipped, but a trailing space makes the text invalid, and a prefix or sign needs digits
// after it.
INSTANTIATE_TEST_SUITE_P(
    Table, StrToIntTest,
    ::testing::Values(IntCase{"123", true, 123}, IntCase{"-123", true, -123},
                      IntCase{"+5", true, 5}, IntCase{"  42", true, 42},
                      IntCase{"007", true, 7}, IntCase{"$FF", true, 255},
                      IntCase{"$ff", true, 255}, IntCase{"0x1F", true, 31},
                      IntCase{"0X1f", true, 31}, IntCase{"x10", true, 16},
                      IntCase{"-$10", true, -16}, IntCase{"$FFFFFFFF", true, -1},
                      IntCase{"$80000000", true, INT32_MIN}, IntCase{"2147483647", true, INT32_MAX},
                      IntCase{"-2147483648", true, INT32_MIN}, IntCase{"2147483648", false, 0},
                      IntCase{"-2147483649", false, 0}, IntCase{"$100000000", false, 0},
                      IntCase{"12 ", false, 0}, IntCase{"", false, 0}, IntCase{" ", false, 0},
                      IntCase{"abc", false, 0}, IntCase{"1.5", false, 0}, IntCase{"1,5", false, 0},
                      IntCase{"$", false, 0}, IntCase{"0x", false, 0}, IntCase{"-", false, 0},
                      IntCase{"$G", false, 0}, IntCase{"1e3", false, 0}));

TEST(StrToInt64Test, Limits) {
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  // The same digits that give -1 in 32 bits stay positive here, because they do not reach the sign
  // bit of a 64-bit value.
  EXPECT_EQ(StrToInt64("$FFFFFFFF"), 4294967295LL);
  EXPECT_EQ(StrToInt64Def("9223372036854775808", 5), 5);
  EXPECT_TRUE(raises([] { StrToInt64("1x"); }, "EConvertError", "'1x' is not a valid integer value"));
}

struct FloatStrCase {
  double value;
  const char* expected;
};

class FloatToStrTest : public ::testing::TestWithParam<FloatStrCase> {};

TEST_P(FloatToStrTest, GeneralFifteenDigits) {
  EXPECT_EQ(FloatToStr(GetParam().value), GetParam().expected);
}

// Output is limited to 15 significant digits, which hides binary noise: 0.1 + 0.2 prints as 0,3.
// Plain notation lasts up to 15 integer digits, so 1e15 switches to an exponent, and at the small
// end 0.0001 is still plain while 0.00001 is 1E-5. Negative zero loses its sign. The smallest
// double shows its stored value to 15 digits instead of the shorter 5E-324.
INSTANTIATE_TEST_SUITE_P(
    Table, FloatToStrTest,
    ::testing::Values(
        FloatStrCase{0, "0"}, FloatStrCase{-0.0, "0"}, FloatStrCase{1.5, "1,5"},
        FloatStrCase{-1.5, "-1,5"}, FloatStrCase{100, "100"}, FloatStrCase{0.5, "0,5"},
        FloatStrCase{12345.678, "12345,678"}, FloatStrCase{1.0 / 3, "0,333333333333333"},
        FloatStrCase{2.0 / 3, "0,666666666666667"}, FloatStrCase{0.1 + 0.2, "0,3"},
        FloatStrCase{123456789012345.0, "123456789012345"}, FloatStrCase{1e15, "1E15"},
        FloatStrCase{1e20, "1E20"}, FloatStrCase{1e100, "1E100"},
        FloatStrCase{1234567890123456789.0, "1,23456789012346E18"},
        FloatStrCase{0.0001, "0,0001"}, FloatStrCase{0.00012, "0,00012"},
        FloatStrCase{0.00001, "1E-5"}, FloatStrCase{1.5e-7, "1,5E-7"},
        FloatStrCase{-2.5e-10, "-2,5E-10"}, FloatStrCase{9.9999999999999999, "10"},
        FloatStrCase{1e23, "1E23"}, FloatStrCase{5e-324, "4,94065645841247E-324"},
        FloatStrCase{0.1 * 3, "0,3"}, FloatStrCase{123456.7890123456, "123456,789012346"},
        FloatStrCase{1.7976931348623157e308, "1,79769313486232E308"},
        FloatStrCase{std::numeric_limits<double>::quiet_NaN(), "NAN"},
        FloatStrCase{std::numeric_limits<double>::infinity(), "INF"},
        FloatStrCase{-std::numeric_limits<double>::infinity(), "-INF"}));

struct FloatFCase {
  double value;
  TFloatFormat format;
  int precision;
  int digits;
  const char* expected;
};

class FloatToStrFTest : public ::testing::TestWithParam<FloatFCase> {};

TEST_P(FloatToStrFTest, Formats) {
  const FloatFCase& c = GetParam();
  EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.expected);
}

// Ties are judged on the stored value: 0.125 is exact and goes up to 0,13, while 2.675 is stored
// slightly lower and gives 2,67. A negative value that rounds to zero drops its minus sign. Fixed
// format falls back to the general form when the number is too large, as with 1e20, and general
// form uses an exponent when the integer part has more digits than the precision.
INSTANTIATE_TEST_SUITE_P(
    Table, FloatToStrFTest,
    ::testing::Values(
        FloatFCase{1234.5678, ffFixed, 15, 2, "1234,57"},
        FloatFCase{1234.5678, ffNumber, 15, 2, "1.234,57"},
        FloatFCase{-1234567.891, ffNumber, 15, 2, "-1.234.567,89"},
        FloatFCase{123, ffNumber, 15, 0, "123"}, FloatFCase{0.5, ffFixed, 15, 3, "0,500"},
        // Half away from zero on the decimal digits.
        FloatFCase{2.5, ffFixed, 15, 0, "3"}, FloatFCase{-2.5, ffFixed, 15, 0, "-3"},
        FloatFCase{0.125, ffFixed, 15, 2, "0,13"},
        // 1.005 is stored as 1.00499999999999989...
        FloatFCase{1.005, ffFixed, 15, 2, "1,00"},
        FloatFCase{-0.001, ffFixed, 15, 2, "0,00"},
        // Rounding below the shortest form uses the stored binary value.
        FloatFCase{2.675, ffFixed, 15, 2, "2,67"}, FloatFCase{1.45, ffFixed, 15, 1, "1,4"},
        FloatFCase{0.1, ffGeneral, 18, 0, "0,100000000000000006"},
        FloatFCase{0.1, ffGeneral, 17, 0, "0,10000000000000001"},
        FloatFCase{0.5, ffGeneral, 18, 0, "0,5"},
        FloatFCase{999.996, ffNumber, 15, 2, "1.000,00"},
        FloatFCase{1e20, ffFixed, 15, 2, "1E20"},
        FloatFCase{1234.5, ffExponent, 4, 2, "1,235E+03"},
        FloatFCase{0.000123, ffExponent, 3, 0, "1,23E-4"},
        FloatFCase{-1234.5, ffExponent, 15, 3, "-1,23450000000000E+003"},
        FloatFCase{0, ffExponent, 5, 2, "0,0000E+00"},
        FloatFCase{1234.5, ffGeneral, 3, 0, "1,23E3"},
        FloatFCase{1234.5, ffGeneral, 15, 0, "1234,5"},
        FloatFCase{1234.5, ffCurrency, 15, 2, "R$ 1.234,50"},
        FloatFCase{-1234.5, ffCurrency, 15, 2, "-R$ 1.234,50"},
        FloatFCase{0.004, ffCurrency, 15, 2, "R$ 0,00"}));

TEST(FloatToStrFTest, CurrencyLayoutsFollowSettings) {
  TFormatSettings fs;
  fs.CurrencyString = "$";
  // The position in the array is the CurrencyFormat value, so the order of the entries matters.
  const char* const positive[] = {"$1,50", "1,50$", "$ 1,50", "1,50 $"};
  for (int k = 0; k < 4; ++k) {
    fs.CurrencyFormat = static_cast<std::uint8_t>(k);
    EXPECT_EQ(FloatToStrF(1.5, ffCurrency, 15, 2, fs), positive[k]) << k;
  }
  // Entries are indexed by NegCurrFormat, 0 to 15. They differ in where the minus sign or the
  // parentheses, the symbol and the space go; 0 gives ($1,50) and 8 gives -1,50 $.
  const char* const negative[] = {"($1,50)", "-$1,50", "$-1,50", "$1,50-", "(1,50$)", "-1,50$",
                                  "1,50-$",  "1,50$-", "-1,50 $", "-$ 1,50", "1,50 $-", "$ 1,50-",
                                  "$ -1,50", "1,50- $", "($ 1,50)", "(1,50 $)"};
  for (int k = 0; k < 16; ++k) {
    fs.NegCurrFormat = static_cast<std::uint8_t>(k);
    EXPECT_EQ(FloatToStrF(-1.5, ffCurrency, 15, 2, fs), negative[k]) << k;
  }
}

struct PatternCase {
  const char* format;
  double value;
  const char* expected;
};

class FormatFloatTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(FormatFloatTest, Patterns) {
  const PatternCase& c = GetParam();
  EXPECT_EQ(FormatFloat(c.format, c.value), c.expected) << c.format;
}

// A "0" forces a digit and "#" shows one when it is significant, so "#.##" turns 0.5 into ",5".
// Sections split by ";" serve positive, negative and zero values; an empty negative section uses
// the first one with a minus sign. The zero section is chosen after rounding, so -0.001 at two
// decimals picks it. Surplus integer digits are kept: "00" prints 12345 whole. Literals may sit
// between digits, and "%" is a literal that does not multiply.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatFloatTest,
    ::testing::Values(
        PatternCase{"0.00", 1234.567, "1234,57"}, PatternCase{"0.00", 0, "0,00"},
        PatternCase{"#,##0.00", 1234567.891, "1.234.567,89"},
        PatternCase{"#,##0.00", 0, "0,00"}, PatternCase{"#,##0.00", -5, "-5,00"},
        PatternCase{"#,##0.00", 999.999, "1.000,00"}, PatternCase{"#,##0", 1234567, "1.234.567"},
        PatternCase{"#,##0", 12, "12"}, PatternCase{"#.##", 0.5, ",5"},
        PatternCase{"#.##", 1, "1"}, PatternCase{"#", 0, ""}, PatternCase{"0.##", 1.5, "1,5"},
        PatternCase{"0.0#", 1.2345, "1,23"}, PatternCase{"0.0#", 1, "1,0"},
        PatternCase{"000", 7, "007"}, PatternCase{"0", 2.5, "3"}, PatternCase{"0", -2.5, "-3"},
        PatternCase{"0", 0.4, "0"}, PatternCase{"0.0", -0.04, "0,0"},
        PatternCase{"00", 12345, "12345"}, PatternCase{"0.00;(0.00)", -5.5, "(5,50)"},
        PatternCase{"0.00;(0.00)", 5.5, "5,50"}, PatternCase{"0.00;(0.00);'zero'", 0, "zero"},
        PatternCase{"0.00;;zero", -0.001, "zero"}, PatternCase{"0.00;", -1, "-1,00"},
        PatternCase{"0.000E+00", 12345, "1,235E+04"}, PatternCase{"0.00E-00", 0.00012, "1,20E-04"},
        PatternCase{"0.00E-0", 1500, "1,50E3"}, PatternCase{"0.00E+00", 0, "0,00E+00"},
        PatternCase{"0.00E+00", -12345, "-1,23E+04"},
        PatternCase{"\"R$ \"#,##0.00", 1234.5, "R$ 1.234,50"},
        PatternCase{"00'-'00", 1234, "12-34"}, PatternCase{"'a;b' 0", 3, "a;b 3"},
        PatternCase{"", 1.5, "1,5"}, PatternCase{"0.00", 1e20, "1E20"},
        PatternCase{"0%", 50, "50%"}));

// The documented table of sample patterns, for 1234, -1234, 0.5 and 0.
TEST(FormatFloatTest, DocumentedSamples) {
  // The four results stand in the same order as the values array below; reordering one requires
  // reordering the other.
  struct {
    const char* format;
    const char* results[4];
  } const table[] = {
      {"", {"1234", "-1234", "0,5", "0"}},
      {"0", {"1234", "-1234", "1", "0"}},
      {"0.00", {"1234,00", "-1234,00", "0,50", "0,00"}},
      {"#.##", {"1234", "-1234", ",5", ""}},
      {"#,##0.00", {"1.234,00", "-1.234,00", "0,50", "0,00"}},
      {"#,##0.00;(#,##0.00)", {"1.234,00", "(1.234,00)", "0,50", "0,00"}},
      {"#,##0.00;;Zero", {"1.234,00", "-1.234,00", "0,50", "Zero"}},
      {"0.000E+00", {"1,234E+03", "-1,234E+03", "5,000E-01", "0,000E+00"}},
      {"#.###E-0", {"1,234E3", "-1,234E3", "5E-1", "0E0"}},
  };
  const double values[4] = {1234, -1234, 0.5, 0};
  for (const auto& row : table) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(FormatFloat(row.format, values[k]), row.results[k]) << row.format << " " << values[k];
  }
  EXPECT_EQ(FormatFloat(";0", 5), "5");  // empty first section: general format
  // Zero takes the third section, and a fourth section has no effect.
  EXPECT_EQ(FormatFloat("0;(0);'z';ignored", 0), "z");
  EXPECT_EQ(FormatFloat("0;(0);'z';ignored", -3), "(3)");
}

TEST(FormatFloatTest, UsesGivenSeparators) {
  const TFormatSettings inv = TFormatSettings::Invariant();
  // In a pattern "," and "." are fixed symbols for grouping and decimal point; the settings decide
  // which characters are printed.
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, inv), "1,234.50");
  EXPECT_EQ(FloatToStr(1.5, inv), "1.5");
}

struct ParseCase {
  const char* text;
  bool ok;
  double value;
};

class StrToFloatTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StrToFloatTest, ParsesWithDecimalComma) {
  const ParseCase& c = GetParam();
  double v = 0;
  EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
  if (c.ok) {
    EXPECT_DOUBLE_EQ(v, c.value);
  } else {
    // The raising form has to reject the same text that the Try form refused, and quote it
    // unchanged in the message.
    EXPECT_TRUE(raises([&] { StrToFloat(c.text); }, "EConvertError",
                       std::string("'") + c.text + "' is not a valid floating point value"));
    EXPECT_EQ(StrToFloatDef(c.text, 9.5), 9.5);
  }
}

// Spaces on both sides are allowed, unlike with integers, and digits on one side of the comma are
// enough. Thousands separators are refused, so "1.000,00" fails even though it is what the number
// format would print. Too small a value becomes 0 and succeeds, whereas "1E400" overflows and
// fails.
INSTANTIATE_TEST_SUITE_P(
    Table, StrToFloatTest,
    ::testing::Values(ParseCase{"1,5", true, 1.5}, ParseCase{" 2,5 ", true, 2.5},
                      ParseCase{"-1,5E3", true, -1500}, ParseCase{"1e-2", true, 0.01},
                      ParseCase{",5", true, 0.5}, ParseCase{"5,", true, 5},
                      ParseCase{"+3", true, 3}, ParseCase{"0", true, 0},
                      ParseCase{"1E-400", true, 0}, ParseCase{"1.5", false, 0},
                      ParseCase{"", false, 0}, ParseCase{",", false, 0}, ParseCase{"E5", false, 0},
                      ParseCase{"1E", false, 0}, ParseCase{"1.000,00", false, 0},
                      ParseCase{"1E400", false, 0}, ParseCase{"abc", false, 0},
                      ParseCase{"1,5x", false, 0}));

// Short numbers are scaled by an exact power of ten; the results are those of
// the full conversion, at and beyond the edges of that path.
TEST(StrToFloatTest, ShortNumbersConvertExactlyAsLongOnes) {
  const TFormatSettings inv = TFormatSettings::Invariant();
  // The samples sit around the limits of exact scaling: 15 and 16 digits, and 1e22, the largest
  // power of ten a double holds exactly, next to 1e23. The largest finite double and the smallest
  // positive one are included too.
  for (const char* text : {"0.1", "123.45", "1234567.89", "0.3", "2.675", "999999999999999", "9999999999999999",
                           "123456789012345", "1234567890123456", "1e22", "1e23", "4.35e-22", "4.35e-23",
                           "0.000000000000000000001", "8.98846567431158e307", "-7.0e-10", "1.7976931348623157e308",
                           "4.9406564584124654e-324", "100000000000000000000000", "0.00001234"}) {
    double expected = std::strtod(text, nullptr);
    double v = 0;
    ASSERT_TRUE(TryStrToFloat(text, v, inv)) << text;
    // Equality is exact on purpose, since a tolerance would hide an error in the last bit.
    EXPECT_EQ(v, expected) << text;
  }
}

TEST(StrToFloatTest, ManyDigits) {
  // Digits beyond what a double can hold must neither overflow the parser nor change the result.
  EXPECT_DOUBLE_EQ(StrToFloat("0,1000000000000000000000000000000000000000000000001"), 0.1);
  EXPECT_DOUBLE_EQ(StrToFloat("123456789012345678901234567890"), 1.2345678901234568e29);
  EXPECT_DOUBLE_EQ(StrToFloat("1.5", TFormatSettings::Invariant()), 1.5);
}

TEST(CurrencyTextTest, CurrToStrAndBack) {
  // The raw value is the amount times 10000, and CurrToStr removes trailing zeros: 12345 becomes
  // 1,2345 and 10000 becomes 1.
  EXPECT_EQ(CurrToStr(Currency::FromRaw(12345)), "1,2345");
  EXPECT_EQ(CurrToStr(Currency::FromRaw(10000)), "1");
  EXPECT_EQ(CurrToStr(Currency::FromRaw(-15000)), "-1,5");
  EXPECT_EQ(CurrToStr(Currency()), "0");
  EXPECT_EQ(CurrToStr(Currency::MaxValue()), "922337203685477,5807");
  EXPECT_EQ(CurrToStr(Currency::MinValue()), "-922337203685477,5808");
  EXPECT_EQ(CurrToStrF(Currency::FromRaw(12345000), ffCurrency, 2), "R$ 1.234,50");
  // Raw 25000 is 2.5, and writing it without decimals rounds the half away from zero.
  EXPECT_EQ(CurrToStrF(Currency::FromRaw(25000), ffFixed, 0), "3");
  EXPECT_EQ(CurrToStrF(Currency::FromRaw(12345678), ffNumber, 2), "1.234,57");

  // Parsing rounds a tie at the fifth decimal to the even raw value: 1,00005 is 10000.5 and gives
  // 10000, while 1,00015 is 10001.5 and gives 10002. Anything past the tie goes up, so 1,000051
  // gives 10001. The limits are those of a 64-bit raw value, and one unit more fails.
  struct {
    const char* text;
    bool ok;
    std::int64_t raw;
  } const cases[] = {{"1,5", true, 15000},       {"1,00005", true, 10000},
                     {"1,00015", true, 10002},   {"1,000051", true, 10001},
                     {"-1,00005", true, -10000}, {"0,00005", true, 0},
                     {"0,000051", true, 1},      {"922337203685477,5807", true, INT64_MAX},
                     {"-922337203685477,5808", true, INT64_MIN},
                     {"922337203685477,5808", false, 0},
                     {"1E3", true, 10000000},    {"x", false, 0},
                     {"1.5", false, 0}};
  for (const auto& c : cases) {
    Currency v;
    EXPECT_EQ(TryStrToCurr(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v.Raw(), c.raw) << c.text;
    }
  }
  // Currency text that cannot be read is reported with the floating point message.
  EXPECT_TRUE(raises([] { StrToCurr("x"); }, "EConvertError", "'x' is not a valid floating point value"));
}

TEST(CurrencyTextTest, FloatToCurr) {
  EXPECT_EQ(FloatToCurr(1.5).Raw(), 15000);
  // Scaled by 10000 this is -0.4, which rounds to 0; the next value is 0.6 and rounds to 1.
  EXPECT_EQ(FloatToCurr(-0.00004).Raw(), 0);
  EXPECT_EQ(FloatToCurr(0.00006).Raw(), 1);
  // The scaled amount does not fit in 64 bits, and the message quotes the number in its general
  // form.
  EXPECT_TRUE(raises([] { FloatToCurr(1e30); }, "EConvertError", "'1E30' is not a valid currency value"));
}

TEST(BoolTextTest, BoolToStrAndStrToBool) {
  EXPECT_EQ(BoolToStr(true), "-1");
  EXPECT_EQ(BoolToStr(false), "0");
  EXPECT_EQ(BoolToStr(true, true), "True");
  EXPECT_EQ(BoolToStr(false, true), "False");
  // Besides the two words, in either case, a number is accepted and counts as true unless it is
  // zero; it follows the decimal comma, as in "2,5".
  struct {
    const char* text;
    bool ok;
    bool value;
  } const cases[] = {{"True", true, true}, {"true", true, true},  {"FALSE", true, false},
                     {"-1", true, true},   {"0", true, false},    {"2,5", true, true},
                     {"0,0", true, false}, {"yes", false, false}, {"", false, false}};
  for (const auto& c : cases) {
    // Starting from the opposite value exposes a parse that reports success without writing its
    // result.
    bool v = !c.value;
    EXPECT_EQ(TryStrToBool(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_TRUE(raises([] { StrToBool("yes"); }, "EConvertError", "'yes' is not a valid boolean value"));
}

}  // namespace
}  // namespace quorvix

namespace quorvix {
namespace {

// The shortest-digits shortcut must give exactly what the 18-digit form gives.
TEST(FloatDecimalTest, ShortestFormAgreesWithEighteenDigits) {
  using sysutils_detail::decimalFromDouble;
  using sysutils_detail::FloatRec;
  using sysutils_detail::formatDecimal;
  using sysutils_detail::roundDecimal;
  // The fixed seed gives the same generator sequence on each run, so a failure can be repeated.
  std::mt19937_64 rng(2024);
  std::uniform_int_distribution<int> digits(1, 15), exp10(-30, 30);
  const TFormatSettings& fs = FormatSettings();
  for (int k = 0; k < 4000; ++k) {
    // Values with few decimal digits, the ones that take the shortcut.
    const long long mantissa = static_cast<long long>(rng() % 1000000000000000ULL) /
                               static_cast<long long>(std::pow(10.0, 15 - digits(rng)));
    // The mantissa was cut by integer division to at most the drawn number of digits: with 3,
    // dividing by 10^12 leaves up to three. The power of ten then spreads the values from tiny to
    // huge, and odd rounds are negative.
    const double value = static_cast<double>(mantissa) * std::pow(10.0, exp10(rng)) * ((k & 1) ? -1 : 1);
    const FloatRec fast = decimalFromDouble(value);
    // roundDecimal changes the record it is given, so the slow path works on a copy and fast keeps
    // the shortcut.
    FloatRec slow = fast;
    roundDecimal(slow, 18, 9999);  // asking for 18 digits leaves the shortcut
    // Without this check the comparisons below could run the shortcut against itself and prove
    // nothing.
    ASSERT_FALSE(slow.shortest);
    // Fixed and number formats vary the decimals, whereas general and exponent formats below vary
    // the precision, so both kinds of rounding are compared.
    for (int decimals = 0; decimals <= 4; ++decimals) {
      ASSERT_EQ(formatDecimal(fast, ffFixed, 15, decimals, fs), formatDecimal(slow, ffFixed, 15, decimals, fs)) << value;
      ASSERT_EQ(formatDecimal(fast, ffNumber, 15, decimals, fs), formatDecimal(slow, ffNumber, 15, decimals, fs)) << value;
    }
    for (int precision : {2, 5, 9, 15}) {
      ASSERT_EQ(formatDecimal(fast, ffGeneral, precision, 0, fs), formatDecimal(slow, ffGeneral, precision, 0, fs)) << value;
      ASSERT_EQ(formatDecimal(fast, ffExponent, precision, 2, fs), formatDecimal(slow, ffExponent, precision, 2, fs)) << value;
    }
  }
}

}  // namespace
}  // namespace quorvix
