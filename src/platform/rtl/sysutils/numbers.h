#pragma once
// Number <-> text conversions with Delphi's results and messages. Failures
// raise EConvertError ("'abc' is not a valid integer value" and the like).

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/rtl/sysutils/currency.h"
#include "platform/rtl/sysutils/formatsettings.h"

namespace quorvix {

// ---- integers ----
std::string IntToStr(std::int32_t value);
std::string IntToStr(std::int64_t value);
std::string UIntToStr(std::uint64_t value);
// Other integer types (short, long long, unsigned ...) go to the 64-bit forms.
template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, std::int32_t> &&
           !std::same_as<T, std::int64_t>)
std::string IntToStr(T value) {
  if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t))
    return UIntToStr(static_cast<std::uint64_t>(value));
  else
    return IntToStr(static_cast<std::int64_t>(value));
}
// Appends the decimal digits to out (no allocation beyond out's growth).
void AppendIntToStr(std::string& out, std::int64_t value);

// Decimal with an optional sign, or hexadecimal after '$', 'x', '0x' (sign
// allowed before it); leading blanks allowed, nothing after the digits.
// Hexadecimal may use the full unsigned width (StrToInt("$FFFFFFFF") == -1).
std::int32_t StrToInt(std::string_view s);
std::int32_t StrToIntDef(std::string_view s, std::int32_t defaultValue) noexcept;
bool TryStrToInt(std::string_view s, std::int32_t& value) noexcept;
std::int64_t StrToInt64(std::string_view s);
std::int64_t StrToInt64Def(std::string_view s, std::int64_t defaultValue) noexcept;
bool TryStrToInt64(std::string_view s, std::int64_t& value) noexcept;

// Upper-case hexadecimal, at least `digits` wide; a negative 32-bit value
// shows its two's complement in 8 digits, a negative 64-bit one in 16.
std::string IntToHex(std::int32_t value, int digits);
std::string IntToHex(std::int64_t value, int digits);
// Narrower signed types widen as Integer; unsigned and 64-bit ones as Int64.
template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, std::int32_t> &&
           !std::same_as<T, std::int64_t>)
std::string IntToHex(T value, int digits) {
  if constexpr (sizeof(T) < sizeof(std::int32_t) || (std::is_signed_v<T> && sizeof(T) == sizeof(std::int32_t)))
    return IntToHex(static_cast<std::int32_t>(value), digits);
  else
    return IntToHex(static_cast<std::int64_t>(value), digits);
}

// ---- floating point ----
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// General format with 15 significant digits: "1,5", "1E20", "1,23456789012346E-5".
std::string FloatToStr(double value);
std::string FloatToStr(double value, const TFormatSettings& fs);
// precision: significant digits (clamped to 1..18 as Delphi does for
// Extended); digits: ffGeneral's minimum exponent digits, ffExponent's
// exponent digits, decimals for ffFixed/ffNumber/ffCurrency (0..18).
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs);
// Patterns: 0 # . , E+ E- e+ e- 'literal' "literal" and up to three sections
// separated by ';' (positive;negative;zero).
std::string FormatFloat(std::string_view format, double value);
std::string FormatFloat(std::string_view format, double value, const TFormatSettings& fs);

// Leading and trailing blanks allowed; the settings' decimal separator; an
// exponent E/e with optional sign. "'%s' is not a valid floating point value".
double StrToFloat(std::string_view s);
double StrToFloat(std::string_view s, const TFormatSettings& fs);
double StrToFloatDef(std::string_view s, double defaultValue) noexcept;
double StrToFloatDef(std::string_view s, double defaultValue, const TFormatSettings& fs) noexcept;
bool TryStrToFloat(std::string_view s, double& value) noexcept;
bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& fs) noexcept;

// ---- Currency ----
// Up to four decimals, no thousands separators: "1234,5".
std::string CurrToStr(Currency value);
std::string CurrToStr(Currency value, const TFormatSettings& fs);
std::string CurrToStrF(Currency value, TFloatFormat format, int digits);
std::string CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& fs);
// "'%s' is not a valid floating point value" as Delphi reports it.
Currency StrToCurr(std::string_view s);
Currency StrToCurr(std::string_view s, const TFormatSettings& fs);
Currency StrToCurrDef(std::string_view s, Currency defaultValue) noexcept;
Currency StrToCurrDef(std::string_view s, Currency defaultValue, const TFormatSettings& fs) noexcept;
bool TryStrToCurr(std::string_view s, Currency& value) noexcept;
bool TryStrToCurr(std::string_view s, Currency& value, const TFormatSettings& fs) noexcept;
// Half to even; "'%s' is not a valid currency value" when out of range.
Currency FloatToCurr(double value);
bool TryFloatToCurr(double value, Currency& out) noexcept;

// ---- Boolean ----
// useBoolStrs false: "-1" / "0"; true: "True" / "False".
std::string BoolToStr(bool value, bool useBoolStrs = false);
// "True"/"False" (any case) or a number (zero is False);
// "'%s' is not a valid boolean value".
bool StrToBool(std::string_view s);
bool StrToBoolDef(std::string_view s, bool defaultValue) noexcept;
bool TryStrToBool(std::string_view s, bool& value) noexcept;

}  // namespace quorvix
