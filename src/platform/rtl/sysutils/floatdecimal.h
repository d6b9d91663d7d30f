#pragma once
// Internal: the decimal digits of a number, as the float formatters need them.

#include <string>

#include "platform/rtl/sysutils/currency.h"
#include "platform/rtl/sysutils/formatsettings.h"
#include "platform/rtl/sysutils/numbers.h"

namespace quorvix::sysutils_detail {

// value = 0.d1 d2 d3 ... * 10^exponent; no trailing zeros; count == 0 is zero.
struct FloatRec {
  enum Special { kNormal, kNaN, kPosInf, kNegInf };
  Special special = kNormal;
  bool negative = false;
  int exponent = 0;
  int count = 0;
  char digits[24] = {};
  // Set when the digits are the shortest form of `source` (at most 15 of
  // them); rounding to fewer digits, or asking for more than 15, goes back to
  // the 18-digit form first.
  bool shortest = false;
  double source = 0;
};

// The digits of a double as an extended register holds them (18
// significant digits), or its shortest form when that has 15 digits or fewer
// (the same result for every rounding that keeps those digits, and cheaper).
FloatRec decimalFromDouble(double value);
// The exact digits of a Currency.
FloatRec decimalFromCurrency(Currency value);
// Rounds half away from zero to at most `precision` significant digits and
// at most `decimals` digits after the point.
void roundDecimal(FloatRec& rec, int precision, int decimals);
// FloatToStrF over a decimal record (not yet rounded).
std::string formatDecimal(FloatRec rec, TFloatFormat format, int precision, int digits,
                          const TFormatSettings& fs);

}  // namespace quorvix::sysutils_detail
