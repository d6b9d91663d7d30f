/*
 * Checks a fixed-point money type that stores its amount as a 64-bit count of ten-thousandths, so
 * 1.5 is held as 15000. Most cases build values from that raw count and compare raw results, which
 * keeps floating-point error out of the expectations. They cover conversion from double, rounding
 * in products and quotients, and the errors raised at the limits of the range.
 */
#include "platform/rtl/sysutils/currency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_helpers.h"

namespace quorvix {
namespace {

using quorvix::testing::raises;

Currency raw(std::int64_t r) { return Currency::FromRaw(r); }

TEST(CurrencyTest, FromDoubleRoundsToNearestTenThousandth) {
  struct {
    double value;
    std::int64_t raw;
  } const cases[] = {{0, 0},           {1.5, 15000},         {-1.5, -15000},
                     {0.12344, 1234},  {0.12346, 1235},      {0.00006, 1},
                     {-0.00006, -1},   {0.00004, 0},         {1e-20, 0},
                     // 0.00005 is stored slightly above the tie, as the extended scaling sees it.
                     {0.00005, 1},     {922337203685477.0, 9223372036854770000}};
  for (const auto& c : cases) EXPECT_EQ(Currency::FromDouble(c.value).Raw(), c.raw) << c.value;
  // 1e16 scaled by 10000 is 1e20, beyond the 64-bit limit of about 9.22e18; infinity and NaN have
  // no raw value at all.
  for (double bad : {1e16, -1e16, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    // The starting 7 shows that a failed conversion leaves the output untouched.
    Currency out = raw(7);
    EXPECT_FALSE(Currency::TryFromDouble(bad, out));
    EXPECT_EQ(out.Raw(), 7);
    EXPECT_TRUE(raises([&] { Currency::FromDouble(bad); }, "EOverflow", "Floating point overflow"));
  }
  EXPECT_EQ(Currency::FromInt64(5).Raw(), 50000);
  EXPECT_DOUBLE_EQ(raw(12345).ToDouble(), 1.2345);
}

// Exact ties go to the even neighbour. Raw 3 times 5000 over 10000 is 1.5 and gives 2, while raw 1
// times 5000 gives 0.5 and so 0. Signs are symmetric: -3 gives -2.
TEST(CurrencyTest, ProductsAndQuotientsRoundHalfToEven) {
  struct {
    Currency a, b, product, quotient;
  } const cases[] = {
      // 0.0001 * 0.5 = 0.00005 -> 0; 0.0003 * 0.5 = 0.00015 -> 0.0002
      {raw(1), raw(5000), raw(0), raw(2)},
      {raw(3), raw(5000), raw(2), raw(6)},
      {raw(-3), raw(5000), raw(-2), raw(-6)},
      {raw(15000), raw(20000), raw(30000), raw(7500)},
      {raw(10000), raw(30000), raw(30000), raw(3333)},
      {raw(20000), raw(30000), raw(60000), raw(6667)},
      // 0.0001 / 2 = 0.00005 -> 0 (even), 0.0003 / 2 -> 0.0002
      {raw(1), raw(20000), raw(2), raw(0)},
      {raw(3), raw(20000), raw(6), raw(2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((c.a * c.b).Raw(), c.product.Raw()) << c.a.Raw() << "*" << c.b.Raw();
    EXPECT_EQ((c.a / c.b).Raw(), c.quotient.Raw()) << c.a.Raw() << "/" << c.b.Raw();
  }
  // An integer factor multiplies the raw count directly, with no division by 10000 and so no
  // rounding.
  EXPECT_EQ((raw(15000) * 3).Raw(), 45000);
  EXPECT_EQ((2 * raw(15000)).Raw(), 30000);
  // 2.5 and 3.5 go to the even numbers 2 and 4, whereas Trunc drops the fraction toward zero,
  // turning -2.75 into -2.
  EXPECT_EQ(raw(25000).Round(), 2);
  EXPECT_EQ(raw(35000).Round(), 4);
  EXPECT_EQ(raw(-25000).Round(), -2);
  EXPECT_EQ(raw(-27500).Trunc(), -2);
}

TEST(CurrencyTest, SumsComparisonsAndLimits) {
  Currency c = raw(10000);
  c += raw(5);
  c -= raw(10);
  EXPECT_EQ(c.Raw(), 9995);
  EXPECT_EQ((-c).Raw(), -9995);
  EXPECT_LT(raw(1), raw(2));
  EXPECT_EQ(raw(3), raw(3));
  EXPECT_NE(raw(3), raw(4));
  EXPECT_TRUE(raises([] { (void)(Currency::MaxValue() + raw(1)); }, "EOverflow", "Floating point overflow"));
  EXPECT_TRUE(raises([] { (void)(Currency::MinValue() - raw(1)); }, "EOverflow", "Floating point overflow"));
  // A signed 64-bit range reaches one further below zero than above, so the lowest value has no
  // positive counterpart.
  EXPECT_TRUE(raises([] { (void)-Currency::MinValue(); }, "EOverflow", "Floating point overflow"));
  EXPECT_TRUE(raises([] { (void)(Currency::MaxValue() * raw(20000)); }, "EOverflow", "Floating point overflow"));
  EXPECT_TRUE(raises([] { (void)(Currency::MaxValue() * 2); }, "EOverflow", "Floating point overflow"));
  // Dividing by 0.0001 multiplies the amount by 10000, far out of range.
  EXPECT_TRUE(raises([] { (void)(Currency::MaxValue() / raw(1)); }, "EOverflow", "Floating point overflow"));
  EXPECT_TRUE(raises([] { (void)(raw(1) / raw(0)); }, "EZeroDivide", "Floating point division by zero"));
  // Zero over zero raises a different error from a nonzero amount over zero.
  EXPECT_TRUE(raises([] { (void)(raw(0) / raw(0)); }, "EInvalidOp", "Invalid floating point operation"));
  // The smallest whole number that no longer fits once scaled by 10000.
  EXPECT_TRUE(raises([] { (void)Currency::FromInt64(INT64_MAX / 10000 + 1); }, "EOverflow", "Floating point overflow"));
}

}  // namespace
}  // namespace quorvix
