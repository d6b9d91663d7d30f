/*
 * Converts between text and integers, doubles, Currency and booleans. Parsing runs in two steps:
 * parseNumber reduces the text to significant digits and a decimal point position, then
 * numberToDouble or numberToCurrency turns those into a value. Output goes the other way: a value
 * becomes a FloatRec of decimal digits, roundDecimal cuts it to the requested size, and
 * formatDecimal or a FormatFloat pattern lays it out. Overloads without a settings argument read
 * the process-wide FormatSettings(). The Try and Def forms report bad text through their result,
 * while the plain forms throw EConvertError.
 */
#include "platform/rtl/sysutils/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/floatdecimal.h"
#include "platform/rtl/sysutils/strings.h"

namespace quorvix {

using sysutils_detail::FloatRec;

namespace {

// Because this never returns, callers may read their uninitialised result variable right after the
// failure branch. The text is quoted ahead of the tail, as in 'abc' is not a valid integer value.
[[noreturn]] void convertError(std::string_view s, const char* tail) {
  std::string msg;
  msg.reserve(s.size() + 40);
  msg.push_back('\'');
  msg.append(s);
  msg.push_back('\'');
  msg.append(tail);
  throw EConvertError(std::move(msg));
}

constexpr const char* kInvalidInteger = " is not a valid integer value";
constexpr const char* kInvalidFloat = " is not a valid floating point value";

// Delphi's Val rules for integers; `bits` is 32 or 64.
bool parseInteger(std::string_view s, int bits, std::int64_t& out) noexcept {
  // Only leading spaces are skipped. A trailing space fails the digit tests below, unlike in
  // parseNumber, which accepts it. The out parameter is written only on success, and TryStrToInt64
  // relies on that to leave its caller's value alone.
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  // The prefix comes after the sign, so "-$10" gives -16. The prefixes $, x and 0x mean the same.
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Rejects empty text, a lone sign and a prefix with no digits after it.
  if (i >= s.size()) return false;
  std::uint64_t acc = 0;
  if (hex) {
    const std::uint64_t limit = bits == 32 ? 0xFFFFFFFFull : ~0ull;
    for (; i < s.size(); ++i) {
      const char c = s[i];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return false;
      // Tests before shifting whether another hex digit still fits. For 32 bits, acc may be at
      // most 0x0FFFFFFF here. Leading zeros cost nothing, so "$00000000FF" is accepted.
      if (acc > (limit >> 4)) return false;
      acc = (acc << 4) | static_cast<std::uint64_t>(d);
    }
    // Hex text names a bit pattern, so the top bit becomes the sign: "$FFFFFFFF" is -1 when read
    // as 32 bits but 4294967295 when read as 64.
    std::int64_t v = bits == 32 ? static_cast<std::int64_t>(static_cast<std::int32_t>(acc))
                                : static_cast<std::int64_t>(acc);
    if (negative) {
      // Negating in unsigned arithmetic avoids signed overflow for the lowest value. The 32-bit
      // case narrows once more, so "-$80000000" wraps back to -2147483648 and stays in range.
      v = static_cast<std::int64_t>(0ull - static_cast<std::uint64_t>(v));
      if (bits == 32) v = static_cast<std::int32_t>(v);
    }
    out = v;
    return true;
  }
  // The negative range reaches one further than the positive one: "-2147483648" fits in 32 bits,
  // "2147483648" does not.
  const std::uint64_t limit =
      bits == 32 ? (negative ? 0x80000000ull : 0x7FFFFFFFull)
                 : (negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull);
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return false;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Checks for overflow before multiplying. With limit 2147483647 and acc 214748364, the digit 7
    // passes because (limit - 7) / 10 is 214748364, while 8 gives 214748363 and is refused.
    if (acc > (limit - d) / 10) return false;
    acc = acc * 10 + d;
  }
  out = negative ? static_cast<std::int64_t>(0ull - acc) : static_cast<std::int64_t>(acc);
  return true;
}

// The number grammar shared by floats and Currency: blanks, sign, digits
// with the decimal separator, exponent, blanks. Fills the significant digits
// (no leading zeros) and the decimal exponent: value = 0.D * 10^pointPos.
struct ParsedNumber {
  bool negative = false;
  std::string digits;
  long long pointPos = 0;
};

// Expects a fresh ParsedNumber, since digits are appended to it. With ',' as separator, "-012,50"
// gives negative, digits "125" and pointPos 2, which is 0.125 * 10^2. "0,005" gives digits "5" and
// pointPos -2. Thousand separators are not part of the grammar and make the text fail.
bool parseNumber(std::string_view s, char decimalSeparator, ParsedNumber& out) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;
  if (i < n && (s[i] == '+' || s[i] == '-')) out.negative = s[i++] == '-';
  bool any = false;
  long long intDigits = 0;
  bool leading = true;
  for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
    any = true;
    // Zeros before the first significant digit are dropped. The flag stays set into the fraction,
    // where such zeros must be counted because they move the decimal point.
    if (leading && s[i] == '0') continue;
    leading = false;
    out.digits.push_back(s[i]);
    ++intDigits;
  }
  long long leadingFracZeros = 0;
  if (i < n && s[i] == decimalSeparator) {
    ++i;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
      any = true;
      if (leading && s[i] == '0') {
        ++leadingFracZeros;
        continue;
      }
      leading = false;
      out.digits.push_back(s[i]);
    }
  }
  // At least one digit is needed on either side of the separator: "5," and ",5" pass, a lone ","
  // does not.
  if (!any) return false;
  long long exp10 = 0;
  if (i < n && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    bool expNeg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) expNeg = s[i++] == '-';
    bool expAny = false;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
      expAny = true;
      // Stops accumulating once the exponent reaches 100000, so a long run of digits cannot
      // overflow. The remaining digits are still consumed, and the result is far outside what the
      // converters accept.
      if (exp10 < 100000) exp10 = exp10 * 10 + (s[i] - '0');
    }
    if (!expAny) return false;
    if (expNeg) exp10 = -exp10;
  }
  while (i < n && s[i] == ' ') ++i;
  if (i != n) return false;
  while (!out.digits.empty() && out.digits.back() == '0') out.digits.pop_back();
  // Trailing zeros can be stripped from the digits without touching this, because the position
  // counts from the left: "100" becomes digits "1" with pointPos 3.
  out.pointPos = (intDigits > 0 ? intDigits : -leadingFracZeros) + exp10;
  return true;
}

// Returns false when the magnitude is too large for a double, but turns one that is too small into
// zero. The sign survives on zero, so "-0" gives -0.0. The value is written only on success.
bool numberToDouble(const ParsedNumber& p, double& value) noexcept {
  if (p.digits.empty()) {
    value = p.negative ? -0.0 : 0.0;
    return true;
  }
  // Doubles end near 1e308 and 5e-324, so the outcome beyond these bounds is already settled. The
  // bounds also keep the exponent text short enough for the buffer below.
  if (p.pointPos > 400) return false;
  if (p.pointPos < -400) {
    value = p.negative ? -0.0 : 0.0;
    return true;
  }
  // Up to 15 digits times a power of ten up to 1e22: both exact as doubles,
  // so one multiplication or division gives the correctly rounded value the
  // general conversion gives.
  if (p.digits.size() <= 15) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Exponent for the digits read as a whole number: "12,5" has digits 125 and pointPos 2, so e
    // is -1 and the value is 125 / 10.
    const long long e = p.pointPos - static_cast<long long>(p.digits.size());
    if (e >= -22 && e <= 22) {
      std::uint64_t m = 0;
      for (char c : p.digits) m = m * 10 + static_cast<unsigned>(c - '0');
      const double v = e < 0 ? static_cast<double>(m) / kPow10[-e] : static_cast<double>(m) * kPow10[e];
      value = p.negative ? -v : v;
      return true;
    }
  }
  char buf[96];
  const std::size_t nd = std::min<std::size_t>(p.digits.size(), 40);
  std::size_t k = 0;
  buf[k++] = '0';
  buf[k++] = '.';
  std::memcpy(buf + k, p.digits.data(), nd);
  k += nd;
  // Digits beyond 40 cannot change a double except at an exact tie; a
  // trailing 1 keeps such ties rounding upward as the longer text would.
  if (p.digits.size() > 40) buf[k++] = '1';
  buf[k++] = 'e';
  // Completes a text such as "0.125e2". std::from_chars expects '.' whatever the locale, which is
  // why the separator is written literally and not taken from the settings.
  auto [ptr, ec] = std::to_chars(buf + k, buf + sizeof buf, p.pointPos);
  (void)ec;
  double v = 0;
  auto res = std::from_chars(buf, ptr, v);
  // The same error code covers overflow and underflow, so the sign of the exponent tells them
  // apart: large values fail, tiny ones become zero.
  if (res.ec == std::errc::result_out_of_range) {
    if (p.pointPos > 0) return false;
    v = 0;
  } else if (res.ec != std::errc()) {
    return false;
  }
  if (!std::isfinite(v)) return false;
  value = p.negative ? -v : v;
  return true;
}

// Works on the digits directly, never through a double, so no binary rounding enters. The raw
// value counts ten-thousandths: "12,5" has digits 125 and pointPos 2, so k is 6 and acc becomes
// 125000.
bool numberToCurrency(const ParsedNumber& p, Currency& value) noexcept {
  if (p.digits.empty()) {
    value = Currency();
    return true;
  }
  const long long k = p.pointPos + 4;  // digits of the scaled integer
  // The first stored digit is never zero, so 20 digits mean at least 10^19, more than 64 signed
  // bits can hold. This also bounds the loop below and keeps acc well inside 128 bits.
  if (k > 19) return false;
  unsigned __int128 acc = 0;
  for (long long d = 0; d < k; ++d) {
    const char c = d < static_cast<long long>(p.digits.size()) ? p.digits[static_cast<std::size_t>(d)] : '0';
    acc = acc * 10 + static_cast<unsigned>(c - '0');
  }
  // Half to even on the rest.
  const std::size_t restStart = k < 0 ? 0 : static_cast<std::size_t>(k);
  // 0.00005 leaves acc 0 and a lone 5, an exact tie that stays at the even 0. 0.00015 leaves acc 1
  // and a lone 5, so it rounds to 2, or 0.0002. With k below zero the value is under a tenth of
  // the smallest unit and becomes zero.
  if (k >= 0 && restStart < p.digits.size()) {
    const char first = p.digits[restStart];
    const bool more = restStart + 1 < p.digits.size();  // no trailing zeros kept
    if (first > '5' || (first == '5' && (more || (acc & 1) != 0))) ++acc;
  }
  // Checked after rounding, which can itself push the value past the limit. Negative values may
  // reach 2^63, one more than positive ones.
  const unsigned __int128 limit = p.negative ? (unsigned __int128)1 << 63 : ((unsigned __int128)1 << 63) - 1;
  if (acc > limit) return false;
  value = Currency::FromRaw(p.negative ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(acc))
                                       : static_cast<std::int64_t>(acc));
  return true;
}

// Positions outside the stored digits read as '0'. This supplies the trailing zeros that records
// drop, and the zeros after the point when the exponent is negative.
char digitAt(const FloatRec& r, int i) { return i >= 0 && i < r.count ? r.digits[i] : '0'; }

// Padding goes between sign and digits: 5 with a forced sign and two digits gives "+05".
void appendExponent(std::string& out, int exp, bool forceSign, int minDigits) {
  if (exp < 0) out.push_back('-');
  else if (forceSign) out.push_back('+');
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, exp < 0 ? -exp : exp);
  const int len = static_cast<int>(res.ptr - buf);
  for (int k = len; k < minDigits; ++k) out.push_back('0');
  out.append(buf, res.ptr);
}

// A separator follows a digit when the number of digits still to come is a multiple of three, so
// "1234567" becomes 1.234.567. A '\0' separator turns grouping off.
void appendThousands(std::string& out, std::string_view intDigits, char sep) {
  const std::size_t n = intDigits.size();
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(intDigits[i]);
    const std::size_t left = n - 1 - i;
    if (sep != '\0' && left > 0 && left % 3 == 0) out.push_back(sep);
  }
}

}  // namespace

// ---- integers ----

std::string IntToStr(std::int32_t value) {
  // The longest 32-bit text has 11 characters and the longest 64-bit one 20, so the buffers here
  // and below always suffice and the error code needs no check.
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string IntToStr(std::int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string UIntToStr(std::uint64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// Appends in place, sparing callers that build longer texts a temporary string.
void AppendIntToStr(std::string& out, std::int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

std::int32_t StrToInt(std::string_view s) {
  std::int64_t v;
  // The 32-bit parse already keeps the result in range, so the narrowing cast loses nothing.
  if (!parseInteger(s, 32, v)) convertError(s, kInvalidInteger);
  return static_cast<std::int32_t>(v);
}

std::int32_t StrToIntDef(std::string_view s, std::int32_t defaultValue) noexcept {
  std::int64_t v;
  return parseInteger(s, 32, v) ? static_cast<std::int32_t>(v) : defaultValue;
}

// Leaves value unchanged when the text is not a valid integer.
bool TryStrToInt(std::string_view s, std::int32_t& value) noexcept {
  std::int64_t v;
  if (!parseInteger(s, 32, v)) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

std::int64_t StrToInt64(std::string_view s) {
  std::int64_t v;
  if (!parseInteger(s, 64, v)) convertError(s, kInvalidInteger);
  return v;
}

std::int64_t StrToInt64Def(std::string_view s, std::int64_t defaultValue) noexcept {
  std::int64_t v;
  return parseInteger(s, 64, v) ? v : defaultValue;
}

bool TryStrToInt64(std::string_view s, std::int64_t& value) noexcept {
  return parseInteger(s, 64, value);
}

namespace {
std::string hexOf(std::uint64_t v, int digits) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string out;
  const int len = static_cast<int>(r.ptr - buf);
  // The digit count is a minimum, capped at 32, and never truncates: 255 with four digits gives
  // "00FF", with one digit "FF".
  if (digits > len) out.assign(static_cast<std::size_t>(std::min(digits, 32) - len), '0');
  // std::to_chars writes lowercase hex letters; subtracting 32 makes them uppercase, and decimal
  // digits pass through unchanged.
  for (char* p = buf; p != r.ptr; ++p) out.push_back(static_cast<char>(*p >= 'a' ? *p - 32 : *p));
  return out;
}
}  // namespace

std::string IntToHex(std::int32_t value, int digits) {
  // Going through the unsigned 32-bit type first prevents sign extension, so -1 shows as FFFFFFFF
  // and not as sixteen digits.
  return hexOf(static_cast<std::uint32_t>(value), digits);
}

std::string IntToHex(std::int64_t value, int digits) {
  return hexOf(static_cast<std::uint64_t>(value), digits);
}

// ---- the decimal core ----

namespace sysutils_detail {

namespace {

// Reads "d.ddde[+-]x" into the record's digits and exponent.
void readScientific(const char* buf, const char* end, FloatRec& r) {
  int k = 0;
  const char* p = buf;
  for (; p != end && *p != 'e'; ++p) {
    // Skips the decimal point by taking digits only, and stops storing when the record's array is
    // full.
    if (*p >= '0' && *p <= '9' && k < static_cast<int>(sizeof r.digits)) r.digits[k++] = *p;
  }
  int exp10 = 0;
  // std::from_chars does not accept a leading '+', so it is stepped over, while a '-' is left for
  // it to read.
  if (p != end) std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exp10);
  // Records mean 0.D * 10^exponent, one place off scientific notation: "1.25e+01" gives digits 125
  // and exponent 2.
  r.exponent = exp10 + 1;
  while (k > 0 && r.digits[k - 1] == '0') --k;
  r.count = k;
}

// One digit before the point and 17 after it make 18 significant digits. The sign is recorded
// separately, so only the magnitude is printed.
FloatRec decimal18(double value) {
  FloatRec r;
  r.negative = value < 0;
  char buf[40];
  const int len = std::snprintf(buf, sizeof buf, "%.17e", std::fabs(value));
  readScientific(buf, buf + len, r);
  return r;
}

}  // namespace

// Prefers the shortest digits that read back as the same double, so 0.1 is held as the single
// digit 1 with exponent 0. When that takes more than 15 digits, the 18-digit expansion is used
// instead.
FloatRec decimalFromDouble(double value) {
  FloatRec r;
  if (std::isnan(value)) {
    r.special = FloatRec::kNaN;
    return r;
  }
  if (std::isinf(value)) {
    r.special = value > 0 ? FloatRec::kPosInf : FloatRec::kNegInf;
    r.negative = value < 0;
    return r;
  }
  // A record without digits stands for zero, and later code tests count == 0 for it. Negative zero
  // loses its sign here.
  if (value == 0) return r;
  // Subnormals carry too few bits for their shortest form to stand for them.
  if (std::fabs(value) < std::numeric_limits<double>::min()) return decimal18(value);
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  readScientific(buf, res.ptr, r);
  if (r.count > 15) return decimal18(value);
  r.negative = value < 0;
  r.shortest = true;
  // Kept so that roundDecimal can return to the 18-digit expansion when the short form is not
  // enough to round from.
  r.source = value;
  return r;
}

// Exact, since the raw value is a whole number of ten-thousandths: 12.5 has raw value 125000, six
// digits, so the exponent is 6 - 4 = 2 and the digits trim to 125.
FloatRec decimalFromCurrency(Currency value) {
  FloatRec r;
  const std::int64_t raw = value.Raw();
  if (raw == 0) return r;
  r.negative = raw < 0;
  // Negates in unsigned arithmetic, so that the lowest raw value has a magnitude too.
  const std::uint64_t mag = r.negative ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, mag);
  int len = static_cast<int>(res.ptr - buf);
  r.exponent = len - 4;
  while (len > 0 && buf[len - 1] == '0') --len;
  std::memcpy(r.digits, buf, static_cast<std::size_t>(len));
  r.count = len;
  return r;
}

// Limits the record to `precision` significant digits and `decimals` places after the point,
// whichever cuts sooner. Callers that want only the first limit pass 9999 decimals. Special values
// and zero pass through unchanged.
void roundDecimal(FloatRec& r, int precision, int decimals) {
  if (r.special != FloatRec::kNormal || r.count == 0) return;
  long long keepL = std::min<long long>(precision, static_cast<long long>(r.exponent) + decimals);
  // The short form may hide which side of a tie the double lies on. 1.005 is stored as
  // 1.00499999999999989, so two decimals must give 1.00, whereas its short digits 1005 would round
  // to 1.01. More than 15 digits also need the longer expansion. The exponent is reread because
  // the record was replaced.
  if (r.shortest && (keepL < r.count || keepL > 15)) {
    r = decimal18(r.source);
    keepL = std::min<long long>(precision, static_cast<long long>(r.exponent) + decimals);
  }
  if (keepL >= r.count) return;
  // The value lies below a tenth of the last kept place, so it cannot round up: 0.001 to one
  // decimal has keep -1.
  if (keepL < 0) {
    r = FloatRec();
    return;
  }
  const int keep = static_cast<int>(keepL);
  // A tie rounds away from zero, since only the magnitude's digits are looked at. With keep at 0
  // the first digit alone decides: 0.6 to no decimals becomes 1.
  const bool up = r.digits[keep] >= '5';
  r.count = keep;
  if (up) {
    int i = keep - 1;
    while (i >= 0 && r.digits[i] == '9') --i;
    // Every kept digit was a 9, or none was kept, so the carry creates a new leading digit: 9.99
    // to one decimal becomes digit 1 with exponent 2, which is 10.
    if (i < 0) {
      r.digits[0] = '1';
      r.count = 1;
      ++r.exponent;
    } else {
      ++r.digits[i];
      // The nines after the incremented digit turned into zeros, and records do not store trailing
      // zeros.
      r.count = i + 1;
    }
  }
  while (r.count > 0 && r.digits[r.count - 1] == '0') --r.count;
  // A value rounded away to nothing must look like plain zero, so that no minus sign is printed
  // for it.
  if (r.count == 0) {
    r.exponent = 0;
    r.negative = false;
  }
}

namespace {

std::string special(const FloatRec& r) {
  if (r.special == FloatRec::kNaN) return "NAN";
  return r.special == FloatRec::kPosInf ? "INF" : "-INF";
}

// Integer part and `decimals` digits of an already rounded record.
void appendFixed(std::string& out, const FloatRec& r, int decimals, char thousands, char decimalSep) {
  std::string intDigits;
  if (r.exponent <= 0) intDigits = "0";
  else
    for (int i = 0; i < r.exponent; ++i) intDigits.push_back(digitAt(r, i));
  appendThousands(out, intDigits, thousands);
  if (decimals > 0) {
    out.push_back(decimalSep);
    // Positions are relative to the first significant digit: 0.05 has exponent -1, so the loop
    // reads positions -1 and 0 and prints "05".
    for (int k = 0; k < decimals; ++k) out.push_back(digitAt(r, r.exponent + k));
  }
}

std::string general(FloatRec r, int precision, int expDigits, const TFormatSettings& fs) {
  roundDecimal(r, precision, 9999);
  if (r.count == 0) return "0";
  std::string out;
  if (r.negative) out.push_back('-');
  // Chooses between exponent and plain notation. At precision 15, 1E14 has exponent 15 and prints
  // in full, while 1E15 switches. On the small side 0,0001 has exponent -3 and stays plain, while
  // 0.00001 prints as 1E-5.
  if (r.exponent > precision || r.exponent < -3) {
    out.push_back(r.digits[0]);
    if (r.count > 1) {
      out.push_back(fs.DecimalSeparator);
      out.append(r.digits + 1, static_cast<std::size_t>(r.count - 1));
    }
    out.push_back('E');
    appendExponent(out, r.exponent - 1, false, expDigits);
    return out;
  }
  if (r.exponent <= 0) {
    out.push_back('0');
    out.push_back(fs.DecimalSeparator);
    out.append(static_cast<std::size_t>(-r.exponent), '0');
    out.append(r.digits, static_cast<std::size_t>(r.count));
    return out;
  }
  // Missing digits are filled with zeros: 1500 is held as digits 15 with exponent 4.
  for (int i = 0; i < r.exponent; ++i) out.push_back(digitAt(r, i));
  if (r.count > r.exponent) {
    out.push_back(fs.DecimalSeparator);
    out.append(r.digits + r.exponent, static_cast<std::size_t>(r.count - r.exponent));
  }
  return out;
}

// The number arrives without a sign, because each negative layout places the minus or the
// parentheses itself. With the default settings 1 shows as "R$ 1,00" and -1 as "-R$ 1,00" at two
// decimals. Values beyond the listed cases fall to the last layout.
std::string currencyLayout(std::string_view number, bool negative, const TFormatSettings& fs) {
  const std::string& cur = fs.CurrencyString;
  std::string out;
  if (!negative) {
    switch (fs.CurrencyFormat) {
      case 0: out.append(cur).append(number); break;
      case 1: out.append(number).append(cur); break;
      case 2: out.append(cur).append(" ").append(number); break;
      default: out.append(number).append(" ").append(cur); break;
    }
    return out;
  }
  const std::string n(number);
  switch (fs.NegCurrFormat) {
    case 0: return "(" + cur + n + ")";
    case 1: return "-" + cur + n;
    case 2: return cur + "-" + n;
    case 3: return cur + n + "-";
    case 4: return "(" + n + cur + ")";
    case 5: return "-" + n + cur;
    case 6: return n + "-" + cur;
    case 7: return n + cur + "-";
    case 8: return "-" + n + " " + cur;
    case 9: return "-" + cur + " " + n;
    case 10: return n + " " + cur + "-";
    case 11: return cur + " " + n + "-";
    case 12: return cur + " -" + n;
    case 13: return n + "- " + cur;
    case 14: return "(" + cur + " " + n + ")";
    default: return "(" + n + " " + cur + ")";
  }
}

}  // namespace

std::string formatDecimal(FloatRec r, TFloatFormat format, int precision, int digits,
                          const TFormatSettings& fs) {
  // NaN and the infinities bypass every layout, so they never get separators or a currency string.
  if (r.special != FloatRec::kNormal) return special(r);
  precision = std::clamp(precision, 1, 19);
  switch (format) {
    case ffGeneral:
      return general(r, precision, std::clamp(digits, 0, 4), fs);
    case ffExponent: {
      roundDecimal(r, precision, 9999);
      std::string out;
      if (r.negative) out.push_back('-');
      out.push_back(digitAt(r, 0));
      // The mantissa always has `precision` digits, padded with zeros if need be: 1234.5 at
      // precision 5 with two exponent digits gives 1,2345E+03.
      if (precision > 1) {
        out.push_back(fs.DecimalSeparator);
        for (int i = 1; i < precision; ++i) out.push_back(digitAt(r, i));
      }
      out.push_back('E');
      // Zero has no first significant digit to count from, so its exponent is set to 0 rather than
      // derived, which would give -1.
      appendExponent(out, r.count == 0 ? 0 : r.exponent - 1, true, std::clamp(digits, 0, 4));
      return out;
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      digits = std::clamp(digits, 0, 18);
      // Rounds a copy, because the general fallback below needs the digits as they were.
      FloatRec rounded = r;
      roundDecimal(rounded, precision, digits);
      // With more integer digits than the precision allows, fixed notation would show made-up
      // zeros: 123456789 at precision 7 prints as 1,234568E8 instead. Currency output keeps its
      // layout regardless.
      if (format != ffCurrency && rounded.exponent > precision) return general(r, precision, 0, fs);
      std::string number;
      const char thousands = format == ffFixed ? '\0' : fs.ThousandSeparator;
      if (format == ffCurrency) {
        appendFixed(number, rounded, digits, thousands, fs.DecimalSeparator);
        // The sign is decided after rounding, here and below, so -0.001 at two decimals prints as
        // zero without a minus.
        return currencyLayout(number, rounded.negative && rounded.count > 0, fs);
      }
      if (rounded.negative && rounded.count > 0) number.push_back('-');
      appendFixed(number, rounded, digits, thousands, fs.DecimalSeparator);
      return number;
    }
  }
  return {};
}

}  // namespace sysutils_detail

using sysutils_detail::decimalFromCurrency;
using sysutils_detail::decimalFromDouble;
using sysutils_detail::formatDecimal;
using sysutils_detail::roundDecimal;

// ---- floating point ----

std::string FloatToStr(double value) { return FloatToStr(value, FormatSettings()); }
std::string FloatToStr(double value, const TFormatSettings& fs) {
  // Fifteen digits hide the binary noise of doubles: the sum of 0.1 and 0.2 prints as 0,3.
  return formatDecimal(decimalFromDouble(value), ffGeneral, 15, 0, fs);
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(value, format, precision, digits, FormatSettings());
}
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs) {
  // Records made from doubles hold at most 18 digits, so a larger precision is lowered. Currency
  // output uses 19.
  return formatDecimal(decimalFromDouble(value), format, std::min(precision, 18), digits, fs);
}

namespace {

// One section of a FormatFloat pattern, analysed.
struct Section {
  // A view into the caller's pattern, which applySection walks a second time, so the pattern must
  // outlive the Section.
  std::string_view text;
  bool thousands = false;
  bool scientific = false;
  bool expForceSign = false;
  int expDigits = 0;
  int intPlaceholders = 0;  // '0' and '#' before the point
  int minInt = 0;           // placeholders from the first '0' to the point
  int fracPlaceholders = 0;
  int minFrac = 0;  // up to the last '0' after the point
};

// Splits at ';' outside quotes into at most three sections (a further ';'
// ends the third).
int splitSections(std::string_view fmt, std::string_view out[3]) {
  int n = 0;
  std::size_t start = 0;
  char quote = 0;
  std::size_t i = 0;
  for (; i < fmt.size(); ++i) {
    const char c = fmt[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      out[n++] = fmt.substr(start, i - start);
      start = i + 1;
      if (n == 3) return n;
    }
  }
  // The remainder is always added, even when empty, so the result is at least 1. A quote left open
  // runs to the end and hides any ';' in it.
  out[n++] = fmt.substr(start);
  return n;
}

// Counts what the pattern asks for before any digit is placed: "#,##0.00" has four integer
// placeholders, one of them required, two required decimals and grouping. Quoted text counts for
// nothing.
Section analyse(std::string_view text) {
  Section s;
  s.text = text;
  char quote = 0;
  bool inFrac = false;
  int firstZero = -1;  // index among int placeholders
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    switch (c) {
      case '\'':
      case '"': quote = c; break;
      case '0':
      case '#':
        if (inFrac) {
          ++s.fracPlaceholders;
          // Runs on to the last '0', so an earlier '#' becomes required too: "0.0#0" always shows
          // three decimals.
          if (c == '0') s.minFrac = s.fracPlaceholders;
        } else {
          if (c == '0' && firstZero < 0) firstZero = s.intPlaceholders;
          ++s.intPlaceholders;
        }
        break;
      case '.':
        inFrac = true;
        break;
      case ',':
        // Where the comma stands before the point does not matter; it only switches grouping on.
        if (!inFrac) s.thousands = true;
        break;
      case 'E':
      case 'e':
        // An E counts as an exponent only when a sign follows; otherwise it is literal text. The
        // zeros after the sign give the minimum number of exponent digits, at most 4.
        if (!s.scientific && i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-')) {
          s.scientific = true;
          s.expForceSign = text[i + 1] == '+';
          std::size_t k = i + 2;
          while (k < text.size() && text[k] == '0') ++k;
          s.expDigits = std::min<int>(static_cast<int>(k - (i + 2)), 4);
          i = k - 1;
          // Nothing after the exponent counts as a placeholder.
          inFrac = true;
        }
        break;
      default: break;
    }
  }
  if (firstZero >= 0) s.minInt = s.intPlaceholders - firstZero;
  return s;
}

// Works in two passes: the first rounds and prepares the integer and fraction digits, the second
// walks the pattern and drops them into its placeholders between the literal characters.
std::string applySection(const Section& sec, const FloatRec& raw, bool showMinus,
                         const TFormatSettings& fs) {
  FloatRec r = raw;
  int displayExp = 0;
  std::string intDigits, fracDigits;
  if (sec.scientific) {
    const int total = std::clamp(sec.intPlaceholders + sec.fracPlaceholders, 1, 18);
    roundDecimal(r, total, 9999);
    const int intCount = sec.intPlaceholders;
    if (r.count == 0) {
      displayExp = 0;
    } else {
      // The integer placeholders take that many leading digits, and the exponent makes up the
      // rest: 1234 with "0.00E+00" rounds to 123, leaves exponent 4 - 1 = 3 and prints 1,23E+03.
      displayExp = r.exponent - intCount;
    }
    for (int i = 0; i < intCount; ++i) intDigits.push_back(r.count == 0 ? '0' : digitAt(r, i));
    // Drop leading zeros beyond the '0' placeholders; zero still shows one
    // digit ("0E0").
    std::size_t lead = 0;
    while (lead < intDigits.size() && intDigits[lead] == '0' &&
           static_cast<int>(intDigits.size() - lead) > std::max(sec.minInt, 1))
      ++lead;
    intDigits.erase(0, lead);
    for (int i = 0; i < sec.fracPlaceholders; ++i)
      fracDigits.push_back(r.count == 0 ? '0' : digitAt(r, intCount + i));
  } else {
    roundDecimal(r, 15, sec.fracPlaceholders);
    // Values below 1 get no integer digit unless a '0' asks for one: 0.5 prints as ",5" with
    // "#.##" and as "0,5" with "0.##".
    if (r.count != 0 && r.exponent > 0)
      for (int i = 0; i < r.exponent; ++i) intDigits.push_back(digitAt(r, i));
    for (int i = 0; i < sec.fracPlaceholders; ++i)
      fracDigits.push_back(r.count == 0 ? '0' : digitAt(r, r.exponent + i));
    if (static_cast<int>(intDigits.size()) < sec.minInt)
      intDigits.insert(0, static_cast<std::size_t>(sec.minInt) - intDigits.size(), '0');
  }
  // Zeros under trailing '#' places are dropped, but never below the required count: 1.5 with
  // "0.0##" keeps one decimal.
  while (static_cast<int>(fracDigits.size()) > sec.minFrac && fracDigits.back() == '0')
    fracDigits.pop_back();

  const bool isZero = r.count == 0;
  std::string out;
  // The minus goes before the whole section, ahead of any literal text at its start.
  if (showMinus && !isZero) out.push_back('-');
  const int intLen = static_cast<int>(intDigits.size());
  int intSlot = 0;   // placeholders seen before the point
  int fracSlot = 0;  // placeholders seen after the point
  bool inFrac = false;
  bool expDone = false;
  char quote = 0;
  auto emitIntDigit = [&](int idx) {
    out.push_back(intDigits[static_cast<std::size_t>(idx)]);
    // Grouping counts from the right end of the number, not of the pattern, so it stays correct
    // when there are more digits than placeholders.
    const int left = intLen - 1 - idx;
    if (sec.thousands && left > 0 && left % 3 == 0) out.push_back(fs.ThousandSeparator);
  };
  const std::string_view t = sec.text;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (quote) {
      if (c == quote) quote = 0;
      else out.push_back(c);
      continue;
    }
    switch (c) {
      case '\'':
      case '"': quote = c; break;
      case '0':
      case '#':
        if (!inFrac) {
          // Placeholder k stands for digit position intPlaceholders-1-k from the right.
          const int first = intLen - (sec.intPlaceholders - intSlot);
          // The first placeholder also prints digits the pattern has no room for: 12345 with "#0"
          // gives first = 3, so digits 0 to 2 come out here, then digit 3, and the second
          // placeholder prints digit 4.
          if (intSlot == 0)
            for (int d = 0; d < first; ++d) emitIntDigit(d);
          // A negative index means the number is shorter than the pattern, so this place stays
          // empty.
          if (first >= 0) emitIntDigit(first);
          ++intSlot;
        } else if (!expDone) {
          if (fracSlot < static_cast<int>(fracDigits.size())) out.push_back(fracDigits[static_cast<std::size_t>(fracSlot)]);
          ++fracSlot;
        }
        break;
      case '.':
        if (!inFrac) {
          if (intSlot == 0)  // no integer placeholders: digits go before the point
            for (int d = 0; d < intLen; ++d) emitIntDigit(d);
          inFrac = true;
          // No separator is left dangling when all decimals were dropped: 3 with "0.##" prints as
          // "3".
          if (!fracDigits.empty()) out.push_back(fs.DecimalSeparator);
        }
        break;
      case ',': break;
      case 'E':
      case 'e':
        if (sec.scientific && !expDone && i + 1 < t.size() && (t[i + 1] == '+' || t[i + 1] == '-')) {
          if (!inFrac && intSlot == 0)
            for (int d = 0; d < intLen; ++d) emitIntDigit(d);
          out.push_back(c);
          appendExponent(out, displayExp, sec.expForceSign, sec.expDigits);
          std::size_t k = i + 2;
          while (k < t.size() && t[k] == '0') ++k;
          // Steps over the zeros that appendExponent has already accounted for. Placeholders after
          // this point print nothing.
          i = k - 1;
          expDone = true;
          inFrac = true;
        } else {
          out.push_back(c);
        }
        break;
      default: out.push_back(c); break;
    }
  }
  return out;
}

}  // namespace

std::string FormatFloat(std::string_view format, double value) {
  return FormatFloat(format, value, FormatSettings());
}

std::string FormatFloat(std::string_view format, double value, const TFormatSettings& fs) {
  const FloatRec rec = decimalFromDouble(value);
  if (rec.special != FloatRec::kNormal) return formatDecimal(rec, ffGeneral, 15, 0, fs);
  if (format.empty()) return formatDecimal(rec, ffGeneral, 15, 0, fs);
  std::string_view parts[3];
  const int n = splitSections(format, parts);
  // An empty first section means the general format, as an empty pattern does.
  if (parts[0].empty()) return formatDecimal(rec, ffGeneral, 15, 0, fs);
  int index = 0;
  bool showMinus = rec.negative && rec.count > 0;
  // A separate negative section supplies its own sign marking, so the minus is suppressed: -2.5
  // with "0.0;(0.0)" prints as (2,5). An empty one falls back to the first section with a minus.
  if (showMinus && n >= 2 && !parts[1].empty()) {
    index = 1;
    showMinus = false;
  }
  Section sec = analyse(parts[index]);
  // The zero section applies when the value rounds to zero in the chosen section.
  {
    // Rounds a copy exactly as applySection will, to learn whether anything remains: -0.001 with
    // "0.00;(0.00);-" is zero at two decimals and prints "-".
    FloatRec probe = rec;
    if (sec.scientific)
      roundDecimal(probe, std::clamp(sec.intPlaceholders + sec.fracPlaceholders, 1, 18), 9999);
    else
      roundDecimal(probe, 15, sec.fracPlaceholders);
    if (probe.count == 0 && n >= 3 && !parts[2].empty()) {
      return applySection(analyse(parts[2]), rec, false, fs);
    }
    if (probe.count == 0) showMinus = false;
    // Beyond 18 integer digits the pattern gives way to the general format.
    if (!sec.scientific && probe.exponent > 18) return formatDecimal(rec, ffGeneral, 15, 0, fs);
  }
  return applySection(sec, rec, showMinus, fs);
}

double StrToFloat(std::string_view s) { return StrToFloat(s, FormatSettings()); }
// Overflow counts as invalid text just like a syntax error, so "1E999" throws the same message.
double StrToFloat(std::string_view s, const TFormatSettings& fs) {
  double v;
  if (!TryStrToFloat(s, v, fs)) convertError(s, kInvalidFloat);
  return v;
}
double StrToFloatDef(std::string_view s, double defaultValue) noexcept {
  return StrToFloatDef(s, defaultValue, FormatSettings());
}
double StrToFloatDef(std::string_view s, double defaultValue, const TFormatSettings& fs) noexcept {
  double v;
  return TryStrToFloat(s, v, fs) ? v : defaultValue;
}
bool TryStrToFloat(std::string_view s, double& value) noexcept {
  return TryStrToFloat(s, value, FormatSettings());
}
// The caller's value changes only on success, since numberToDouble does not write it before a
// failure.
bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& fs) noexcept {
  try {
    ParsedNumber p;
    if (!parseNumber(s, fs.DecimalSeparator, p)) return false;
    return numberToDouble(p, value);
  } catch (...) {  // allocation failure only
    return false;
  }
}

// ---- Currency ----

std::string CurrToStr(Currency value) { return CurrToStr(value, FormatSettings()); }
std::string CurrToStr(Currency value, const TFormatSettings& fs) {
  // A Currency has at most 15 integer digits and four decimals, so 19 digits show it exactly and
  // without an exponent, down to 0,0001.
  return formatDecimal(decimalFromCurrency(value), ffGeneral, 19, 0, fs);
}
std::string CurrToStrF(Currency value, TFloatFormat format, int digits) {
  return CurrToStrF(value, format, digits, FormatSettings());
}
std::string CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& fs) {
  return formatDecimal(decimalFromCurrency(value), format, 19, digits, fs);
}

Currency StrToCurr(std::string_view s) { return StrToCurr(s, FormatSettings()); }
// The digits go to Currency without passing through a double, so all four decimals are exact;
// further ones are rounded half to even.
Currency StrToCurr(std::string_view s, const TFormatSettings& fs) {
  Currency c;
  if (!TryStrToCurr(s, c, fs)) convertError(s, kInvalidFloat);
  return c;
}
Currency StrToCurrDef(std::string_view s, Currency defaultValue) noexcept {
  return StrToCurrDef(s, defaultValue, FormatSettings());
}
// The default is returned for values out of range as well as for malformed text.
Currency StrToCurrDef(std::string_view s, Currency defaultValue, const TFormatSettings& fs) noexcept {
  Currency c;
  return TryStrToCurr(s, c, fs) ? c : defaultValue;
}
bool TryStrToCurr(std::string_view s, Currency& value) noexcept {
  return TryStrToCurr(s, value, FormatSettings());
}
bool TryStrToCurr(std::string_view s, Currency& value, const TFormatSettings& fs) noexcept {
  try {
    ParsedNumber p;
    if (!parseNumber(s, fs.DecimalSeparator, p)) return false;
    return numberToCurrency(p, value);
  } catch (...) {
    return false;
  }
}

Currency FloatToCurr(double value) {
  Currency c;
  // The message shows the value as FloatToStr writes it, with the process-wide decimal separator.
  if (!Currency::TryFromDouble(value, c)) convertError(FloatToStr(value), " is not a valid currency value");
  return c;
}

bool TryFloatToCurr(double value, Currency& out) noexcept { return Currency::TryFromDouble(value, out); }

// ---- Boolean ----

std::string BoolToStr(bool value, bool useBoolStrs) {
  if (useBoolStrs) return value ? "True" : "False";
  // Both number texts read back through TryStrToBool, which takes nonzero as true.
  return value ? "-1" : "0";
}

bool TryStrToBool(std::string_view s, bool& value) noexcept {
  double d;
  // Numbers are tried first, with the process-wide separator, so under the default settings "0,5"
  // is true and "0" is false. Only then are the two words compared.
  if (TryStrToFloat(s, d)) {
    value = d != 0;
    return true;
  }
  if (AnsiSameText(s, "True")) {
    value = true;
    return true;
  }
  if (AnsiSameText(s, "False")) {
    value = false;
    return true;
  }
  return false;
}

bool StrToBool(std::string_view s) {
  bool b;
  // Reached when the text is neither a number in range nor one of the two words.
  if (!TryStrToBool(s, b)) convertError(s, " is not a valid boolean value");
  return b;
}

bool StrToBoolDef(std::string_view s, bool defaultValue) noexcept {
  bool b;
  return TryStrToBool(s, b) ? b : defaultValue;
}

}  // namespace quorvix
