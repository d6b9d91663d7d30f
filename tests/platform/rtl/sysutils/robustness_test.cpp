// Arbitrary input never crashes the parsers and formatters: every call
// either returns or raises one of the system's exceptions.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/codepage.h"
#include "platform/rtl/sysutils/datetime.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/numbers.h"
#include "platform/rtl/sysutils/variant.h"

namespace quorvix {
namespace {

// Feeds text, number, date, code page and Variant routines with generated input and checks little
// beyond their coming back. The generators have constant seeds, so one standard library repeats
// the same inputs on each run. randomText draws a length from 0 to maxLen and then that many
// characters, so empty text occurs too; alphabet must not be empty, because size() - 1 would wrap
// round. The Variant test needs no generator and pairs a fixed list of values with itself.
std::string randomText(std::mt19937& rng, std::string_view alphabet, std::size_t maxLen) {
  std::uniform_int_distribution<std::size_t> len(0, maxLen);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string s;
  for (std::size_t n = len(rng); n > 0; --n) s.push_back(alphabet[pick(rng)]);
  return s;
}

TEST(RobustnessTest, ParsersAcceptAnyText) {
  std::mt19937 rng(12345);
  const std::string_view alphabet = "0123456789 ,.:/-+eE$xXaApPmM\xE7";
  for (int k = 0; k < 3000; ++k) {
    const std::string s = randomText(rng, alphabet, 24);
    // None of these is initialised; only d is read, and only once TryStrToFloat has returned true.
    std::int64_t i64;
    std::int32_t i32;
    double d;
    Currency c;
    bool b;
    TDateTime dt;
    (void)TryStrToInt(s, i32);
    (void)TryStrToInt64(s, i64);
    if (TryStrToFloat(s, d)) {
      // What parses formats back and parses again to the same value.
      double again;
      // Seventeen significant digits identify a double exactly; with 15 the text could parse to a
      // neighbouring value.
      ASSERT_TRUE(TryStrToFloat(FloatToStrF(d, ffGeneral, 17, 0), again)) << s;
      ASSERT_EQ(again, d) << s;
    }
    (void)TryStrToCurr(s, c);
    (void)TryStrToBool(s, b);
    (void)TryStrToDate(s, dt);
    (void)TryStrToTime(s, dt);
    (void)TryStrToDateTime(s, dt);
  }
}

TEST(RobustnessTest, FormattersAcceptAnyPattern) {
  std::mt19937 rng(777);
  std::uniform_real_distribution<double> mag(-30, 30);
  for (int k = 0; k < 3000; ++k) {
    // Magnitudes run from 1e-30 to 1e30, and odd k makes the value negative.
    const double value = std::pow(10.0, mag(rng)) * ((k & 1) ? -1 : 1);
    (void)FormatFloat(randomText(rng, "0#.,;E+-e'\"x%", 16), value);
    (void)FormatDateTime(randomText(rng, "cdmyhnsztap/:'\" ", 16), value * 1000);
    const std::string fmt = randomText(rng, "%dsfxgenmpu0123456789.:-*", 12);
    // Only a pattern that does not fit the four arguments may raise, and only EConvertError;
    // another exception escapes and fails the test.
    try {
      (void)Format(fmt, {1, "s", 2.5, 3LL});
    } catch (const EConvertError&) {
    }
    // The two numbers run from -2 to 22 and from -2 to 19, so both go below zero.
    for (TFloatFormat f : {ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency})
      (void)FloatToStrF(value, f, k % 25 - 2, k % 22 - 2);
  }
}

TEST(RobustnessTest, CodePagesAcceptAnyBytes) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int k = 0; k < 2000; ++k) {
    std::string bytes;
    for (int n = k % 40; n > 0; --n) bytes.push_back(static_cast<char>(byte(rng)));
    const std::string ansi = Utf8ToAnsi(bytes);
    ASSERT_LE(ansi.size(), bytes.size());
    // Compared from the ANSI side, since malformed input need not survive the first conversion.
    ASSERT_EQ(Utf8ToAnsi(AnsiToUtf8(ansi)), ansi);
    const std::u16string w = Utf8ToUtf16(bytes);
    // The first pass to UTF-8 settles the text; one more round trip must leave it unchanged.
    ASSERT_EQ(Utf16ToUtf8(Utf8ToUtf16(Utf16ToUtf8(w))), Utf16ToUtf8(w));
    (void)BytesToAnsi(bytes);
  }
}

TEST(RobustnessTest, VariantOperatorsOnMixedKinds) {
  const Variant values[] = {Variant(),   Null(),        Variant(0),  Variant(-7),
                            Variant(2.5), Variant("3"), Variant("x"), Variant(true),
                            Variant(Currency::FromRaw(12345)), Variant::FromDate(45000.5),
                            Variant(u"4"), Variant(9223372036854775807LL)};
  for (const Variant& a : values) {
    for (const Variant& b : values) {
      // One guard per operation, so that a raise in a + b does not skip a - b.
      auto guard = [](auto&& fn) {
        try {
          fn();
        } catch (const Exception&) {
        }
      };
      guard([&] { (void)(a + b); });
      guard([&] { (void)(a - b); });
      guard([&] { (void)(a * b); });
      guard([&] { (void)(a / b); });
      guard([&] { (void)a.IntDiv(b); });
      guard([&] { (void)a.Mod(b); });
      guard([&] { (void)(a & b); });
      guard([&] { (void)(a == b); });
      guard([&] { (void)(a < b); });
      guard([&] { (void)VarCompareValue(a, b); });
      for (TVarType t : {varInteger, varDouble, varCurrency, varDate, varBoolean, varString, varOleStr})
        guard([&] { (void)a.AsType(t); });
    }
  }
}

}  // namespace
}  // namespace quorvix
