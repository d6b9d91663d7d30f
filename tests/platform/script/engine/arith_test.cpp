// The shared integer and float arithmetic at its edges, and the same
// expressions folded by the compiler and computed by the VM: a constant
// expression must give what it gives at run time.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/script/vm/arith.h"
#include "support/script_host.h"

namespace quorvix::script {
namespace {

// Checks the arith functions at the ends of their ranges, then checks that constant folding and
// the VM agree on the same expressions. The first three tests call arith directly with tables of
// inputs and wanted results. The others build script source from table rows, run it through a
// ScriptHost and inspect the messages, the error or the printed text. Casts of literals give the
// compiler something to fold, while values stored in variables first leave the work to the VM.
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

TEST(Arith, IntegerEdges) {
  struct Case {
    const char* what;
    std::int64_t got, want;
  };
  // Results wrap modulo the width: twice kMax64 is 2^64 - 2, which reads as -2, and 200 in 8
  // signed bits is 200 - 256 = -56. Shift counts wrap too, so 33 on 32 bits shifts by 1. A right
  // shift fills with zeros from the given width, so -1 as a byte is 255 and shifting it by 4
  // leaves 15. The lowest value div -1 needs its own rule, because the true quotient 2^63 does not
  // fit and plain C++ division would be undefined.
  const Case cases[] = {
      {"add wraps", arith::add(kMax64, 1), kMin64},
      {"sub wraps", arith::sub(kMin64, 1), kMax64},
      {"mul wraps", arith::mul(kMax64, 2), -2},
      {"neg of the lowest", arith::neg(kMin64), kMin64},
      {"lowest div -1", arith::div(kMin64, -1), kMin64},
      {"div -1", arith::div(7, -1), -7},
      {"div truncates", arith::div(-7, 2), -3},
      {"lowest mod -1", arith::mod(kMin64, -1), 0},
      {"mod keeps the dividend's sign", arith::mod(-7, 3), -1},
      {"shl of 32 bits by 32", arith::shl(1, 32, 32), 1},
      {"shl of 32 bits by 33", arith::shl(1, 33, 32), 2},
      {"shl of 64 bits by 64", arith::shl(1, 64, 64), 1},
      {"shl of 64 bits by 63", arith::shl(1, 63, 64), kMin64},
      {"shr of a negative 32-bit", arith::shr(-1, 28, 32), 15},
      {"shr of a negative byte", arith::shr(-1, 4, 8), 15},
      {"shr of a negative word", arith::shr(-1, 12, 16), 15},
      {"shr of a negative 64-bit", arith::shr(-1, 60, 64), 15},
      {"shr of 32 bits by 32", arith::shr(8, 32, 32), 8},
      {"narrow to ShortInt", arith::wrapSigned(200, 8), -56},
      {"narrow to Byte", arith::wrapUnsigned(-1, 8), 255},
      {"narrow to SmallInt", arith::wrapSigned(40000, 16), -25536},
      {"narrow to Word", arith::wrapUnsigned(65536 + 5, 16), 5},
      {"narrow to Integer", arith::wrapSigned(std::int64_t{1} << 31, 32), -(std::int64_t{1} << 31)},
      {"narrow to Cardinal", arith::wrapUnsigned(-1, 32), 4294967295},
      {"64 bits stay", arith::wrapSigned(kMin64, 64), kMin64},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Arith, RangeChecks) {
  // These lambdas pair the success flag with the output value, so that one table can hold the
  // results of four different functions.
  auto cur = [](std::int64_t v) {
    std::int64_t out = 0;
    bool ok = arith::intToCurrency(v, out);
    return std::pair{ok, out};
  };
  auto toInt = [](long double v) {
    std::int64_t out = 0;
    bool ok = arith::floatToInt64(v, out);
    return std::pair{ok, out};
  };
  auto fcur = [](long double v) {
    std::int64_t out = 0;
    bool ok = arith::floatToCurrency(v, out);
    return std::pair{ok, out};
  };
  auto round = [](__int128 n, __int128 d) {
    std::int64_t out = 0;
    bool ok = arith::divRoundEven(n, d, out);
    return std::pair{ok, out};
  };
  // Currency is an integer count of 1/10000 units. 922337203685477 becomes 9223372036854770000,
  // which fits in 64 bits, while one more gives 9223372036854780000, past the maximum of
  // 9223372036854775807. The same limit admits 922337203685477.5 and refuses 922337203685477.6.
  // For ties, 2.5 goes to 2, 3.5 to 4 and -2.5 to -2.
  const std::pair<const char*, std::pair<bool, std::int64_t>> got[] = {
      {"largest integer as Currency", cur(922337203685477)},
      {"one past it", cur(922337203685478)},
      {"lowest integer as Currency", cur(-922337203685477)},
      {"one below it", cur(-922337203685478)},
      {"float truncates", toInt(-2.75L)},
      {"2^63 does not fit", toInt(9223372036854775808.0L)},
      {"-2^63 is refused too", toInt(-9223372036854775808.0L)},
      {"infinity", toInt(HUGE_VALL)},
      {"NaN", toInt(std::nanl(""))},
      {"half rounds to even (down)", round(25, 10)},
      {"half rounds to even (up)", round(35, 10)},
      {"negative half", round(-25, 10)},
      {"quotient past 64 bits", round(static_cast<__int128>(kMax64) * 4, 2)},
      {"float as Currency, half to even", fcur(0.00005L)},
      {"float as Currency near the top", fcur(922337203685477.5L)},
      {"float past Currency", fcur(922337203685477.6L)},
  };
  // Rows match those of got by position, so a case added or moved there needs the same change
  // here. The assertion below catches a difference in length but not in order.
  const std::pair<bool, std::int64_t> want[] = {
      {true, 9223372036854770000}, {false, 0}, {true, -9223372036854770000}, {false, 0},
      {true, -2},  {false, 0}, {false, 0}, {false, 0}, {false, 0},
      {true, 2},   {true, 4},  {true, -2}, {false, 0},
      {true, 0},   {true, 9223372036854775000}, {false, 0},
  };
  static_assert(std::size(got) == std::size(want));
  for (std::size_t i = 0; i < std::size(got); ++i) {
    EXPECT_EQ(got[i].second.first, want[i].first) << got[i].first;
    // The value counts only when success is wanted; after a refusal the test asks nothing of the
    // output.
    if (want[i].first) {
      EXPECT_EQ(got[i].second.second, want[i].second) << got[i].first;
    }
  }
}

TEST(Arith, FloatDivisionFaults) {
  EXPECT_EQ(arith::floatDivFault(1.0, 2.0), arith::FloatDivFault::None);
  EXPECT_EQ(arith::floatDivFault(1.0, 0.0), arith::FloatDivFault::ByZero);
  // Negative zero compares equal to zero, so it is a zero divisor as well. The dividend then
  // decides: a nonzero number gives ByZero, while zero or NaN gives Invalid.
  EXPECT_EQ(arith::floatDivFault(-1.0L, -0.0L), arith::FloatDivFault::ByZero);
  EXPECT_EQ(arith::floatDivFault(0.0, 0.0), arith::FloatDivFault::Invalid);
  EXPECT_EQ(arith::floatDivFault(std::nan(""), 0.0), arith::FloatDivFault::Invalid);
}

// Each expression over two operands of one type, folded (both constants)
// and computed (both variables): the two lines must agree.
TEST(Arith, FoldingAgreesWithTheVm) {
  struct Case {
    const char* type;
    const char* left;
    const char* op;
    const char* right;
    const char* want;
  };
  // The one wanted text serves both the folded and the computed line. Results are narrowed to the
  // row's type: for Byte, 250 + 10 = 260 leaves 4, and for Integer, 65536 * 65536 = 2^32 leaves 0.
  // The lowest values are written as a subtraction because their magnitude alone is one past the
  // type's maximum.
  const Case cases[] = {
      {"Integer", "-2147483647 - 1", "div", "-1", "-2147483648"},
      {"Integer", "-2147483647 - 1", "mod", "-1", "0"},
      {"Integer", "2147483647", "+", "1", "-2147483648"},
      {"Integer", "65536", "*", "65536", "0"},
      {"Integer", "1", "shl", "33", "2"},
      {"Integer", "-1", "shr", "28", "15"},
      {"Integer", "-7", "div", "2", "-3"},
      {"Integer", "-7", "mod", "3", "-1"},
      {"Int64", "-9223372036854775807 - 1", "div", "-1", "-9223372036854775808"},
      {"Int64", "1", "shl", "64", "1"},
      {"Int64", "-1", "shr", "60", "15"},
      {"Cardinal", "0", "-", "1", "4294967295"},
      {"Byte", "250", "+", "10", "4"},
      {"ShortInt", "100", "+", "100", "-56"},
      {"Word", "65535", "+", "2", "1"},
      {"SmallInt", "32767", "+", "1", "-32768"},
  };
  for (const Case& c : cases) {
    const std::string t = c.type;
    // For the Byte row this yields z := Byte(250) + Byte(10), then x := 250, y := 10 and z := x +
    // y. The casts give the literals the same type as the variables, so both forms follow the same
    // width rules. z is printed before it is reused.
    const std::string src = "var x, y, z: " + t + ";\nbegin\n  z := " + t + "(" + c.left + ") " + c.op + " " + t +
                            "(" + c.right + ");\n  WriteLn(IntToStr(z));\n  x := " + c.left + ";\n  y := " + c.right +
                            ";\n  z := x " + c.op + " y;\n  WriteLn(IntToStr(z));\nend.\n";
    testsupport::ScriptHost host;
    const testsupport::ScriptRun r = host.run(src);
    ASSERT_TRUE(r.compiled) << src << r.messages;
    EXPECT_TRUE(r.ran) << src << r.error;
    EXPECT_EQ(r.output, std::string(c.want) + "\n" + c.want + "\n") << src;
  }
}

// Currency products and quotients fold exactly, rounded half to even, as
// the VM computes them; a folded result past Currency's range is a compile
// error (the VM's is a run-time error).
TEST(Arith, CurrencyFoldingAgreesWithTheVm) {
  struct Case {
    const char* left;
    const char* op;
    const char* right;
  };
  // The rows need no wanted value, since only agreement is tested. In units of 1/10000, 0.0005 *
  // 0.5 is 5 * 5000 / 10000 = 2.5, a tie. 922337203685.4775 * 1.5 comes to 13835058055282162.5
  // units, a tie too large for a double to hold, and its product before scaling exceeds 64 bits.
  const Case cases[] = {
      {"0.0005", "*", "0.5"},  {"0.0015", "*", "0.5"},    {"0.0001", "/", "3"},
      {"2", "/", "3"},         {"900000000000.1234", "*", "1.0001"},
      {"-0.0005", "*", "0.5"}, {"922337203685.4775", "/", "0.9"}, {"922337203685.4775", "*", "1.5"},
      {"922337203685.4773", "*", "1.5"}, {"614891469123.6517", "*", "0.0006"}, {"3.0001", "/", "0.0002"},
  };
  for (const Case& c : cases) {
    // On a mismatch the script prints both values as whole units, so a difference of 0.0001 shows
    // in the last digit.
    const std::string src = std::string("var x, y, z, w: Currency;\nbegin\n  z := Currency(") + c.left + ") " + c.op +
                            " Currency(" + c.right + ");\n  x := " + c.left + ";\n  y := " + c.right + ";\n  w := x " +
                            c.op + " y;\n  if z = w then WriteLn('same') else WriteLn(IntToStr(Round(z * 10000)) + ' <> ' + " +
                            "IntToStr(Round(w * 10000)));\nend.\n";
    testsupport::ScriptHost host;
    const testsupport::ScriptRun r = host.run(src);
    ASSERT_TRUE(r.compiled) << src << r.messages;
    EXPECT_TRUE(r.ran) << src << r.error;
    EXPECT_EQ(r.output, "same\n") << src;
  }
  testsupport::ScriptHost host;
  // Both factors fit in Currency, but their product 9000000000000000 is past its maximum of about
  // 922337203685477, so only the folded result can be refused.
  const testsupport::ScriptRun big =
      host.run("var z: Currency;\nbegin\n  z := Currency(900000000000) * Currency(10000);\nend.\n");
  EXPECT_FALSE(big.compiled);
  EXPECT_NE(big.messages.find("Constant out of range"), std::string::npos) << big.messages;
}

// A zero divisor: a compile error at the divisor when folded, a run-time
// error when computed.
TEST(Arith, ZeroDivisors) {
  const char* ops[] = {"div", "mod"};
  for (const char* op : ops) {
    testsupport::ScriptHost host;
    const std::string folded = std::string("var z: Integer;\nbegin\n  z := 7 ") + op + " 0;\nend.\n";
    const testsupport::ScriptRun f = host.run(folded);
    EXPECT_FALSE(f.compiled) << op;
    EXPECT_NE(f.messages.find("Divide by Zero"), std::string::npos) << f.messages;
    // Holding the zero in y lets the script compile and leaves the fault to the VM. The division
    // stands on the fourth source line, which is the line the error position must name.
    const std::string computed =
        std::string("var y, z: Integer;\nbegin\n  y := 0;\n  z := 7 ") + op + " y;\nend.\n";
    const testsupport::ScriptRun c = host.run(computed);
    EXPECT_TRUE(c.compiled) << c.messages;
    EXPECT_FALSE(c.ran) << op;
    EXPECT_NE(c.error.find("(4:"), std::string::npos) << c.error;
  }
}

}  // namespace
}  // namespace quorvix::script
