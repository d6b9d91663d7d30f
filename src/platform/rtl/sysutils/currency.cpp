/*
 * Does the arithmetic and conversions of a decimal amount held as a 64-bit count of
 * ten-thousandths. The binary operators widen to 128 bits, round there where needed and narrow
 * through checked(), which raises EOverflow. They store the result last, so an operation that
 * raises leaves the amount as it was.
 */
#include "platform/rtl/sysutils/currency.h"

#include <cmath>

#include "platform/rtl/exception.h"

namespace quorvix {
namespace {

[[noreturn]] void overflow() { throw EOverflow("Floating point overflow"); }

std::int64_t checked(__int128 v) {
  if (v > INT64_MAX || v < INT64_MIN) overflow();
  return static_cast<std::int64_t>(v);
}

// num / den rounded half to even (den != 0).
__int128 divRoundEven(__int128 num, __int128 den) {
  __int128 q = num / den;
  __int128 r = num % den;
  if (r != 0) {
    const __int128 absR2 = (r < 0 ? -r : r) * 2;
    const __int128 absDen = den < 0 ? -den : den;
    // The sign comes from the operands because q may already be 0: -7 / 10 gives q = 0 and must
    // become -1. Ties go to the even neighbour: 25 / 10 stays 2, 35 / 10 becomes 4.
    const bool negative = (num < 0) != (den < 0);
    if (absR2 > absDen || (absR2 == absDen && (q % 2 != 0))) q += negative ? -1 : 1;
  }
  return q;
}

}  // namespace

Currency Currency::FromInt64(std::int64_t units) {
  return FromRaw(checked(static_cast<__int128>(units) * kScale));
}

bool Currency::TryFromDouble(double value, Currency& out) noexcept {
  if (!std::isfinite(value)) return false;
  // The scaling happens in extended precision and rounds half to even, as
  // the FPU's store does.
  // rintl rounds as nearbyintl does, without saving and restoring the FPU
  // environment (only the inexact flag differs, and nothing here reads it).
  const long double scaled = std::rintl(static_cast<long double>(value) * 10000.0L);
  // The upper bound is exclusive: 2^63 itself does not fit, and casting it would be undefined. On
  // failure out is left untouched.
  if (!(scaled >= -9223372036854775808.0L && scaled < 9223372036854775808.0L)) return false;
  out = FromRaw(static_cast<std::int64_t>(scaled));
  return true;
}

Currency Currency::FromDouble(double value) {
  Currency c;
  if (!TryFromDouble(value, c)) overflow();
  return c;
}

double Currency::ToDouble() const noexcept {
  return static_cast<double>(static_cast<long double>(raw_) / 10000.0L);
}

long double Currency::ToExtended() const noexcept { return static_cast<long double>(raw_) / 10000.0L; }

std::int64_t Currency::Round() const noexcept {
  return static_cast<std::int64_t>(divRoundEven(raw_, kScale));
}

Currency Currency::operator-() const {
  // The lowest value has no positive counterpart in 64 bits.
  if (raw_ == INT64_MIN) overflow();
  return FromRaw(-raw_);
}

Currency& Currency::operator+=(Currency o) {
  raw_ = checked(static_cast<__int128>(raw_) + o.raw_);
  return *this;
}

Currency& Currency::operator-=(Currency o) {
  raw_ = checked(static_cast<__int128>(raw_) - o.raw_);
  return *this;
}

Currency& Currency::operator*=(Currency o) {
  // The product carries the scale twice, so one is divided out: 1.5 * 2.5 is 15000 * 25000 / 10000
  // = 37500, that is 3.75.
  raw_ = checked(divRoundEven(static_cast<__int128>(raw_) * o.raw_, kScale));
  return *this;
}

Currency& Currency::operator/=(Currency o) {
  if (o.raw_ == 0) {
    if (raw_ == 0) throw EInvalidOp("Invalid floating point operation");
    throw EZeroDivide("Floating point division by zero");
  }
  // Scaled up first, as dividing the raw values would cancel the scale: 1 / 3 is 10000 * 10000 /
  // 30000 = 3333, that is 0.3333.
  raw_ = checked(divRoundEven(static_cast<__int128>(raw_) * kScale, o.raw_));
  return *this;
}

Currency operator*(Currency a, std::int64_t n) {
  return Currency::FromRaw(checked(static_cast<__int128>(a.Raw()) * n));
}

}  // namespace quorvix
