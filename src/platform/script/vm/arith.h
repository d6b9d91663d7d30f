#pragma once
// The engine's integer and float arithmetic, one definition for the VM's
// opcodes and the compiler's constant folding, so a constant expression
// folds to what the same expression computes at run time. Pure functions of
// plain numbers (the compiler includes this header without the VM): a
// refusal comes back as false, and each caller raises its own error.

#include <cmath>
#include <cstdint>

namespace quorvix::script::arith {

// Two's-complement wrapping in the 64-bit slot.
constexpr std::int64_t add(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
constexpr std::int64_t sub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
constexpr std::int64_t mul(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
constexpr std::int64_t neg(std::int64_t a) { return sub(0, a); }

// v kept in an ordinal of `bits` bits (8, 16 or 32; 64 leaves it as it is),
// sign- or zero-extended back into the slot.
constexpr std::int64_t wrapSigned(std::int64_t v, int bits) {
  switch (bits) {
    case 8: return static_cast<std::int8_t>(v);
    case 16: return static_cast<std::int16_t>(v);
    case 32: return static_cast<std::int32_t>(v);
    default: return v;
  }
}
constexpr std::int64_t wrapUnsigned(std::int64_t v, int bits) {
  switch (bits) {
    case 8: return static_cast<std::uint8_t>(v);
    case 16: return static_cast<std::uint16_t>(v);
    case 32: return static_cast<std::uint32_t>(v);
    default: return v;
  }
}

// div and mod by a divisor the caller checked is not zero. The lowest value
// div -1 wraps to itself (no trap); anything mod -1 is 0.
constexpr std::int64_t div(std::int64_t a, std::int64_t b) { return b == -1 ? neg(a) : a / b; }
constexpr std::int64_t mod(std::int64_t a, std::int64_t b) { return b == -1 ? 0 : a % b; }

// Shifts of an operand `width` bits wide: the count is taken mod 64 for
// 64-bit operands, mod 32 otherwise; shr shifts zeros in from the width.
constexpr std::int64_t shl(std::int64_t v, std::int64_t n, int width) {
  const unsigned s = static_cast<unsigned>(n) & (width == 64 ? 63U : 31U);
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) << s);
}
constexpr std::int64_t shr(std::int64_t v, std::int64_t n, int width) {
  const unsigned s = static_cast<unsigned>(n) & (width == 64 ? 63U : 31U);
  std::uint64_t u = static_cast<std::uint64_t>(v);
  if (width != 64) u &= (std::uint64_t{1} << (width == 8 || width == 16 ? width : 32)) - 1;
  return static_cast<std::int64_t>(u >> s);
}

// Currency is an integer count of ten-thousandths.
inline constexpr std::int64_t kCurrencyScale = 10000;

// An integer as Currency; false past Currency's range.
constexpr bool intToCurrency(std::int64_t v, std::int64_t& out) {
  const __int128 scaled = static_cast<__int128>(v) * kCurrencyScale;
  if (scaled > INT64_MAX || scaled < INT64_MIN) return false;
  out = static_cast<std::int64_t>(scaled);
  return true;
}

// n / d rounded half to even; false when the quotient leaves 64 bits.
constexpr bool divRoundEven(__int128 n, __int128 d, std::int64_t& out) {
  __int128 q = n / d;
  const __int128 r = n % d;
  const __int128 r2 = (r < 0 ? -r : r) * 2;
  const __int128 ad = d < 0 ? -d : d;
  if (r2 > ad || (r2 == ad && (q & 1) != 0)) q += ((n < 0) != (d < 0)) ? -1 : 1;
  if (q > INT64_MAX || q < INT64_MIN) return false;
  out = static_cast<std::int64_t>(q);
  return true;
}

// An integral float value as a 64-bit integer; false for infinities, NaN
// and values past the range.
inline bool floatToInt64(long double v, std::int64_t& out) {
  if (!std::isfinite(v) || v >= 9223372036854775807.0L || v <= -9223372036854775808.0L) return false;
  out = static_cast<std::int64_t>(v);
  return true;
}

// A float value as Currency, rounded half to even; false past Currency's range.
inline bool floatToCurrency(long double v, std::int64_t& out) {
  return floatToInt64(std::nearbyint(v * kCurrencyScale), out);
}

// Why a float division cannot give a number: none, a zero divisor, or an
// invalid operation (0/0, NaN/0).
enum class FloatDivFault : std::uint8_t { None, ByZero, Invalid };
template <class F>
FloatDivFault floatDivFault(F a, F b) {
  if (b != 0) return FloatDivFault::None;
  return a == 0 || std::isnan(a) ? FloatDivFault::Invalid : FloatDivFault::ByZero;
}

}  // namespace quorvix::script::arith
