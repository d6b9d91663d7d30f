#pragma once
// Delphi's Currency: a 64-bit integer holding the value times 10 000.
// Conversion from floating point and the results of * and / round half to
// even; a result outside the range raises EOverflow, division by zero
// raises EZeroDivide.

#include <compare>
#include <cstdint>

namespace quorvix {

struct Currency {
  static constexpr std::int64_t kScale = 10000;

  constexpr Currency() = default;
  // Whole units (5 -> 5.0000); raises EOverflow out of range.
  static Currency FromInt64(std::int64_t units);
  // Rounds to four decimals, half to even; NaN, infinities and values out of
  // range raise EOverflow.
  static Currency FromDouble(double value);
  static bool TryFromDouble(double value, Currency& out) noexcept;
  // The scaled integer itself (12345 -> 1.2345).
  static constexpr Currency FromRaw(std::int64_t raw) noexcept {
    Currency c;
    c.raw_ = raw;
    return c;
  }
  static constexpr Currency MaxValue() noexcept { return FromRaw(INT64_MAX); }
  static constexpr Currency MinValue() noexcept { return FromRaw(INT64_MIN); }

  constexpr std::int64_t Raw() const noexcept { return raw_; }
  double ToDouble() const noexcept;
  long double ToExtended() const noexcept;
  // Towards zero / half to even, in whole units.
  std::int64_t Trunc() const noexcept { return raw_ / kScale; }
  std::int64_t Round() const noexcept;

  Currency operator-() const;
  Currency operator+() const noexcept { return *this; }
  Currency& operator+=(Currency o);
  Currency& operator-=(Currency o);
  Currency& operator*=(Currency o);
  Currency& operator/=(Currency o);
  friend Currency operator+(Currency a, Currency b) { return a += b; }
  friend Currency operator-(Currency a, Currency b) { return a -= b; }
  friend Currency operator*(Currency a, Currency b) { return a *= b; }
  friend Currency operator/(Currency a, Currency b) { return a /= b; }
  // Scaling by a whole number: exact; raises EOverflow out of range.
  friend Currency operator*(Currency a, std::int64_t n);
  friend Currency operator*(std::int64_t n, Currency a) { return a * n; }

  friend constexpr bool operator==(Currency a, Currency b) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(Currency a, Currency b) noexcept {
    return a.raw_ <=> b.raw_;
  }

private:
  std::int64_t raw_ = 0;
};

}  // namespace quorvix
