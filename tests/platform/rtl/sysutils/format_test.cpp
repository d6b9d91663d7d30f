/*
 * Checks Format, which walks a format string and fills each specifier from a list of FormatArg
 * values. The kind of argument has to suit the specifier, and an argument position moves forward
 * as specifiers are filled, unless an index resets it. Numbers use the default decimal comma and
 * thousands point, except where settings are passed. The last test covers the errors, which
 * separate a wrong specifier or argument kind from a list that is too short.
 */
#include "platform/rtl/sysutils/format.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/sysutils/variant.h"
#include "test_helpers.h"

namespace quorvix {
namespace {

using quorvix::testing::raises;

TEST(FormatTest, Integers) {
  EXPECT_EQ(Format("%d", {42}), "42");
  EXPECT_EQ(Format("%d", {-42}), "-42");
  EXPECT_EQ(Format("%5d|", {42}), "   42|");
  EXPECT_EQ(Format("%-5d|", {42}), "42   |");
  // For integers the precision is a minimum digit count that leaves out the sign; width pads the
  // finished text afterwards, so "%8.5d" of 12 is three spaces and 00012.
  EXPECT_EQ(Format("%.5d", {-12}), "-00012");
  EXPECT_EQ(Format("%8.5d|", {12}), "   00012|");
  EXPECT_EQ(Format("%1d", {123}), "123");
  EXPECT_EQ(Format("%d", {9000000000LL}), "9000000000");
  EXPECT_EQ(Format("%d", {18446744073709551615ULL}), "18446744073709551615");
  EXPECT_EQ(Format("%x", {255}), "FF");
  EXPECT_EQ(Format("%X", {255}), "FF");
  // The width of the argument's own type decides the digits of a negative value: 32 bits give
  // eight, 64 bits sixteen.
  EXPECT_EQ(Format("%x", {-1}), "FFFFFFFF");
  EXPECT_EQ(Format("%x", {-1LL}), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(Format("%.4x", {10}), "000A");
  EXPECT_EQ(Format("%u", {-1}), "4294967295");
  EXPECT_EQ(Format("%u", {42}), "42");
  EXPECT_EQ(Format("%d", {static_cast<short>(-3)}), "-3");
}

TEST(FormatTest, Strings) {
  const std::string s = "abc";
  EXPECT_EQ(Format("%s", {s}), "abc");
  EXPECT_EQ(Format("%s", {"lit"}), "lit");
  EXPECT_EQ(Format("%s", {'c'}), "c");
  EXPECT_EQ(Format("%s", {std::u16string(u"a\u00E7")}), "a\xE7");
  EXPECT_EQ(Format("%5s|", {"ab"}), "   ab|");
  EXPECT_EQ(Format("%-4s|", {"ab"}), "ab  |");
  // For strings the precision is a maximum length, so it cuts text instead of padding it.
  EXPECT_EQ(Format("%.2s", {"abcdef"}), "ab");
  EXPECT_EQ(Format("[%s]", {""}), "[]");
  EXPECT_EQ(Format("no args", {}), "no args");
}

TEST(FormatTest, Floats) {
  EXPECT_EQ(Format("%f", {1234.5}), "1234,50");
  EXPECT_EQ(Format("%.0f", {2.5}), "3");
  EXPECT_EQ(Format("%.3f", {-0.0005}), "-0,001");
  EXPECT_EQ(Format("%8.2f|", {3.14159}), "    3,14|");
  EXPECT_EQ(Format("%n", {1234567.891}), "1.234.567,89");
  EXPECT_EQ(Format("%.0n", {1234567.891}), "1.234.568");
  EXPECT_EQ(Format("%m", {1234.5}), "R$ 1.234,50");
  EXPECT_EQ(Format("%m", {-1234.5}), "-R$ 1.234,50");
  EXPECT_EQ(Format("%e", {1234.5}), "1,23450000000000E+003");
  // With "%e" the precision counts significant digits, not decimals: three digits of 1234.5 are
  // 1,23.
  EXPECT_EQ(Format("%.3e", {1234.5}), "1,23E+003");
  EXPECT_EQ(Format("%.3e", {-0.00012}), "-1,20E-004");
  EXPECT_EQ(Format("%g", {1234.5}), "1234,5");
  EXPECT_EQ(Format("%g", {0.5}), "0,5");
  EXPECT_EQ(Format("%.3g", {3.14159}), "3,14");
  // The general form's exponent has at least three digits in Format.
  EXPECT_EQ(Format("%.2g", {123456789.123456789}), "1,2E008");
  EXPECT_EQ(Format("%.6g", {123456789.123456789}), "1,23457E008");
  EXPECT_EQ(Format("%.15g", {123456789.123456789}), "123456789,123457");
  EXPECT_EQ(Format("%g", {0.000001}), "1E-006");
  EXPECT_EQ(Format("%m", {Currency::FromRaw(12345000)}), "R$ 1.234,50");
  // A raw Currency unit is 1/10000, so 15 stands for 0.0015 and vanishes at two decimals.
  EXPECT_EQ(Format("%f", {Currency::FromRaw(15)}), "0,00");
  EXPECT_EQ(Format("%.4f", {Currency::FromRaw(15)}), "0,0015");
  EXPECT_EQ(Format("%f", {1.5}, TFormatSettings::Invariant()), "1.50");
}

TEST(FormatTest, IndexStarAndPercent) {
  EXPECT_EQ(Format("%1:s %0:s", {"a", "b"}), "b a");
  EXPECT_EQ(Format("%0:s %s %s", {"a", "b", "c"}), "a b c");
  // An index also moves the running position: after argument 1, the plain "%s" takes argument 2.
  EXPECT_EQ(Format("%1:s %s", {"a", "b", "c"}), "b c");
  EXPECT_EQ(Format("%0:s-%0:s", {"x"}), "x-x");
  // A star takes its number from the list just before the value, so 5 is the width and 42 the
  // value.
  EXPECT_EQ(Format("%*d|", {5, 42}), "   42|");
  EXPECT_EQ(Format("%-*d|", {4, 7}), "7   |");
  EXPECT_EQ(Format("%.*f", {1, 2.25}), "2,3");
  EXPECT_EQ(Format("%*.*f|", {6, 1, 2.25}), "   2,3|");
  EXPECT_EQ(Format("%%", {}), "%");
  EXPECT_EQ(Format("%s%%", {"10"}), "10%");
  EXPECT_EQ(Format("100%% %d", {1}), "100% 1");
}

TEST(FormatTest, PointersAndVariants) {
  EXPECT_EQ(Format("%p", {reinterpret_cast<const void*>(0x1234)}), "0000000000001234");
  EXPECT_EQ(Format("%p", {nullptr}), "0000000000000000");
  // A variant is formatted by the value it holds, and a null variant becomes empty text.
  const Variant n = 7, s = "txt", d = 2.5, nul = Null();
  EXPECT_EQ(Format("%d %s %f", {n, s, d}), "7 txt 2,50");
  EXPECT_EQ(Format("%s", {n}), "7");
  EXPECT_EQ(Format("[%s]", {nul}), "[]");
  // The span overload serves argument lists that are built at run time.
  std::vector<FormatArg> args{FormatArg(1), FormatArg("two")};
  EXPECT_EQ(Format("%d-%s", std::span<const FormatArg>(args)), "1-two");
}

TEST(FormatTest, Errors) {
  // Each case owns its arguments in a vector, which keeps them alive while the span passed to
  // Format points at them.
  struct Case {
    const char* fmt;
    std::vector<FormatArg> args;
    const char* message;
  };
  // The same string variant fails in two ways: "%d" rejects it as a format error, while "%f" tries
  // to convert it and lets the variant's error through.
  const Variant text = "abc";
  // Numbers are not converted between kinds: "%d" refuses 1.5 and "%f" refuses the integer 1.
  const std::vector<Case> cases = {
      {"%d", {"x"}, "Format '%d' invalid or incompatible with argument"},
      {"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
      {"%d", {true}, "Format '%d' invalid or incompatible with argument"},
      {"%f", {1}, "Format '%f' invalid or incompatible with argument"},
      {"%s", {1}, "Format '%s' invalid or incompatible with argument"},
      {"%x", {2.0}, "Format '%x' invalid or incompatible with argument"},
      {"%p", {1}, "Format '%p' invalid or incompatible with argument"},
      {"%k", {1}, "Format '%k' invalid or incompatible with argument"},
      {"abc%", {}, "Format 'abc%' invalid or incompatible with argument"},
      {"%5", {1}, "Format '%5' invalid or incompatible with argument"},
      {"%*d", {"w", 1}, "Format '%*d' invalid or incompatible with argument"},
      {"%d", {text}, "Format '%d' invalid or incompatible with argument"},
      {"%s %s", {"a"}, "No argument for format '%s %s'"},
      {"%3:s", {"a"}, "No argument for format '%3:s'"},
      {"%d", {}, "No argument for format '%d'"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(raises([&] { Format(c.fmt, std::span<const FormatArg>(c.args)); }, "EConvertError",
                       c.message))
        << c.fmt;
  }
  // A variant that cannot become a number fails with the variant's own error.
  EXPECT_TRUE(raises([&] { Format("%f", {text}); }, "EVariantTypeCastError",
                     "Could not convert variant of type (String) into type (Double)"));
}

}  // namespace
}  // namespace quorvix
