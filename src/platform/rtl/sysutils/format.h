#pragma once
// Delphi's Format over an `array of const`-like list of FormatArg values.
// Specifiers: %[index:][-][width][.precision]type with type one of
// d u x e f g n m s p; '*' takes width or precision from the next argument;
// %% is a percent sign. A specifier whose argument has the wrong kind raises
// EConvertError "Format '%s' invalid or incompatible with argument"; a missing
// argument raises "No argument for format '%s'".

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/sysutils/currency.h"
#include "platform/rtl/sysutils/formatsettings.h"

namespace quorvix {

class Variant;

// One element of the argument list. Borrows strings and variants: the
// referenced text must outlive the Format call.
class FormatArg {
public:
  enum class Kind { Int, Int64, UInt64, Extended, Currency, String, WideString, Char, Bool, Pointer, Variant };

  // 32-bit kinds keep their width for %u and %x (-1 shows as FFFFFFFF).
  FormatArg(int v) noexcept : kind_(Kind::Int) { u_.i = v; }
  FormatArg(long v) noexcept : kind_(Kind::Int64) { u_.i = v; }
  FormatArg(long long v) noexcept : kind_(Kind::Int64) { u_.i = v; }
  FormatArg(short v) noexcept : kind_(Kind::Int) { u_.i = v; }
  FormatArg(signed char v) noexcept : kind_(Kind::Int) { u_.i = v; }
  FormatArg(unsigned v) noexcept : kind_(Kind::Int64) { u_.i = v; }
  FormatArg(unsigned short v) noexcept : kind_(Kind::Int) { u_.i = v; }
  FormatArg(unsigned char v) noexcept : kind_(Kind::Int) { u_.i = v; }
  FormatArg(unsigned long v) noexcept : kind_(Kind::UInt64) { u_.u = v; }
  FormatArg(unsigned long long v) noexcept : kind_(Kind::UInt64) { u_.u = v; }
  FormatArg(float v) noexcept : kind_(Kind::Extended) { u_.d = v; }
  FormatArg(double v) noexcept : kind_(Kind::Extended) { u_.d = v; }
  FormatArg(long double v) noexcept : kind_(Kind::Extended) { u_.d = v; }
  FormatArg(Currency v) noexcept : kind_(Kind::Currency) { u_.c = v.Raw(); }
  FormatArg(bool v) noexcept : kind_(Kind::Bool) { u_.b = v; }
  FormatArg(char v) noexcept : kind_(Kind::Char) { u_.ch = v; }
  FormatArg(const char* s) noexcept : kind_(Kind::String), str_(s ? s : "") {}
  FormatArg(std::string_view s) noexcept : kind_(Kind::String), str_(s) {}
  FormatArg(const std::string& s) noexcept : kind_(Kind::String), str_(s) {}
  FormatArg(std::u16string_view s) noexcept : kind_(Kind::WideString), wstr_(s) {}
  FormatArg(const std::u16string& s) noexcept : kind_(Kind::WideString), wstr_(s) {}
  FormatArg(const void* p) noexcept : kind_(Kind::Pointer) { u_.p = p; }
  FormatArg(std::nullptr_t) noexcept : kind_(Kind::Pointer) { u_.p = nullptr; }
  FormatArg(const Variant& v) noexcept : kind_(Kind::Variant) { u_.v = &v; }

  Kind kind() const noexcept { return kind_; }
  std::int64_t asInt64() const noexcept { return u_.i; }
  std::uint64_t asUInt64() const noexcept { return u_.u; }
  long double asExtended() const noexcept { return u_.d; }
  Currency asCurrency() const noexcept { return Currency::FromRaw(u_.c); }
  bool asBool() const noexcept { return u_.b; }
  char asChar() const noexcept { return u_.ch; }
  std::string_view asString() const noexcept { return str_; }
  std::u16string_view asWideString() const noexcept { return wstr_; }
  const void* asPointer() const noexcept { return u_.p; }
  const Variant& asVariant() const noexcept { return *u_.v; }

private:
  Kind kind_;
  union {
    std::int64_t i;
    std::uint64_t u;
    long double d;
    std::int64_t c;
    bool b;
    char ch;
    const void* p;
    const Variant* v;
  } u_{};
  std::string_view str_;
  std::u16string_view wstr_;
};

std::string Format(std::string_view format, std::initializer_list<FormatArg> args);
std::string Format(std::string_view format, std::span<const FormatArg> args);
std::string Format(std::string_view format, std::initializer_list<FormatArg> args,
                   const TFormatSettings& fs);
std::string Format(std::string_view format, std::span<const FormatArg> args,
                   const TFormatSettings& fs);

}  // namespace quorvix
