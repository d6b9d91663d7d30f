/*
 * Expands Delphi-style format strings: literal text is copied through and each `%` specifier is
 * replaced by one converted argument. The `Format` overloads all end in a `Formatter`, whose `run`
 * scans the string once from left to right, parses index, alignment, width and precision, then has
 * `convert` produce the text that it pads. Arguments are drawn through a shared cursor, so a `*`
 * and the value it applies to come from the same sequence, in the order they are written. A
 * missing argument, an unknown specifier or an argument of the wrong kind ends the whole call with
 * an `EConvertError`; no partial result is returned.
 */
#include "platform/rtl/sysutils/format.h"

#include <algorithm>
#include <cstdint>

#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/codepage.h"
#include "platform/rtl/sysutils/floatdecimal.h"
#include "platform/rtl/sysutils/numbers.h"
#include "platform/rtl/sysutils/variant.h"

namespace quorvix {
namespace {

using sysutils_detail::decimalFromCurrency;
using sysutils_detail::decimalFromDouble;
using sysutils_detail::FloatRec;
using sysutils_detail::formatDecimal;

// Being `[[noreturn]]` lets `convert` end its default branch with this call and no return value.
[[noreturn]] void invalidFormat(std::string_view fmt) {
  throw EConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

[[noreturn]] void missingArgument(std::string_view fmt) {
  throw EConvertError("No argument for format '" + std::string(fmt) + "'");
}

// Holds views and a reference only, so format, arguments and settings must outlive it. `run` does
// not reset `next`, so one object serves one call.
struct Formatter {
  std::string_view fmt;
  std::span<const FormatArg> args;
  const TFormatSettings& fs;
  // Index of the argument the next `take` returns; an explicit index such as `%2:s` moves it.
  std::size_t next = 0;

  const FormatArg& take() {
    if (next >= args.size()) missingArgument(fmt);
    return args[next++];
  }

  // An integer for '*' or %d.
  bool integerOf(const FormatArg& a, std::int64_t& v, bool& is32) const {
    // `is32` tells `convert` to drop the sign extension for `%u` and `%x`. An unsigned 64-bit
    // value travels as the same bits in `v`, so it may look negative here.
    switch (a.kind()) {
      case FormatArg::Kind::Int: v = a.asInt64(); is32 = true; return true;
      case FormatArg::Kind::Int64: v = a.asInt64(); is32 = false; return true;
      case FormatArg::Kind::UInt64: v = static_cast<std::int64_t>(a.asUInt64()); is32 = false; return true;
      case FormatArg::Kind::Variant: {
        const Variant& var = a.asVariant();
        if (!VarIsOrdinal(var)) return false;
        v = var.AsInt64();
        is32 = var.VarType() != varInt64 && var.VarType() != varUInt64;
        return true;
      }
      default: return false;
    }
  }

  bool floatOf(const FormatArg& a, FloatRec& rec) const {
    // Integer arguments are not widened: `%f` with an `Int` returns false and becomes an error.
    switch (a.kind()) {
      case FormatArg::Kind::Extended: rec = decimalFromDouble(static_cast<double>(a.asExtended())); return true;
      case FormatArg::Kind::Currency: rec = decimalFromCurrency(a.asCurrency()); return true;
      case FormatArg::Kind::Variant: {
        const Variant& var = a.asVariant();
        // A Currency inside a Variant keeps its exact decimal digits instead of passing through a
        // double.
        if (var.VarType() == varCurrency) rec = decimalFromCurrency(var.AsCurrency(fs));
        else rec = decimalFromDouble(var.AsDouble(fs));
        return true;
      }
      default: return false;
    }
  }

  bool stringOf(const FormatArg& a, std::string& s) const {
    // Numbers are accepted only inside a Variant; a plain `Int` given to `%s` is an error.
    switch (a.kind()) {
      case FormatArg::Kind::String: s.assign(a.asString()); return true;
      case FormatArg::Kind::WideString: s = Utf16ToAnsi(a.asWideString()); return true;
      case FormatArg::Kind::Char: s.assign(1, a.asChar()); return true;
      case FormatArg::Kind::Variant: s = a.asVariant().AsString(fs); return true;
      default: return false;
    }
  }

  int number(std::size_t& i) {
    // '*' or digits; -1 when absent.
    if (i < fmt.size() && fmt[i] == '*') {
      ++i;
      std::int64_t v;
      bool is32;
      if (!integerOf(take(), v, is32)) invalidFormat(fmt);
      // A negative `*` value collapses to -1, which callers read as absent; large ones are capped
      // at 1048576 to bound the padding.
      return static_cast<int>(std::clamp<std::int64_t>(v, -1, 1 << 20));
    }
    if (i >= fmt.size() || fmt[i] < '0' || fmt[i] > '9') return -1;
    long v = 0;
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
      // Accumulation stops once the cap is reached, so a long digit run cannot overflow, while the
      // loop still consumes the remaining digits.
      if (v < (1 << 20)) v = v * 10 + (fmt[i] - '0');
      ++i;
    }
    return static_cast<int>(std::min<long>(v, 1 << 20));
  }

  std::string run() {
    std::string out;
    out.reserve(fmt.size() + 16);
    std::size_t i = 0;
    while (i < fmt.size()) {
      const std::size_t pct = fmt.find('%', i);
      if (pct == std::string_view::npos) {
        out.append(fmt.substr(i));
        break;
      }
      out.append(fmt.substr(i, pct - i));
      i = pct + 1;
      if (i >= fmt.size()) invalidFormat(fmt);
      if (fmt[i] == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
      // [index:]
      {
        // Looks ahead with `j` because digits may be an index or a width: in `%1:s` the colon
        // makes 1 an index, in `%10s` nothing is consumed and 10 is read as the width below.
        std::size_t j = i;
        if (j < fmt.size() && fmt[j] == '*') {
          ++j;
        } else {
          while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9') ++j;
        }
        if (j > i && j < fmt.size() && fmt[j] == ':') {
          const int index = number(i);
          if (index < 0) invalidFormat(fmt);
          ++i;  // ':'
          // Later specifiers continue from here: `%1:s %s` uses arguments 1 and 2. An index past
          // the end is only detected by `take`.
          next = static_cast<std::size_t>(index);
        }
      }
      bool left = false;
      if (i < fmt.size() && fmt[i] == '-') {
        left = true;
        ++i;
      }
      // Width must be read before precision, and both before `convert`, since each `*` takes an
      // argument: `%*.*f` expects width, precision, value.
      int width = number(i);
      int precision = -1;
      if (i < fmt.size() && fmt[i] == '.') {
        ++i;
        precision = number(i);
        // A dot without a number means zero, unlike no dot at all: `%.f` gives no decimals, `%f`
        // gives two.
        if (precision < 0) precision = 0;
      }
      if (i >= fmt.size()) invalidFormat(fmt);
      const char type = static_cast<char>(fmt[i] >= 'a' && fmt[i] <= 'z' ? fmt[i] - 32 : fmt[i]);
      ++i;
      std::string piece = convert(type, precision);
      // An absent width is -1 and never pads. Width is a minimum counted in bytes, so longer text
      // is kept whole.
      if (width > static_cast<int>(piece.size())) {
        const std::size_t pad = static_cast<std::size_t>(width) - piece.size();
        if (left) piece.append(pad, ' ');
        else piece.insert(0, pad, ' ');
      }
      out.append(piece);
    }
    return out;
  }

  std::string convert(char type, int precision) {
    switch (type) {
      case 'D':
      case 'U':
      case 'X': {
        const FormatArg& a = take();
        std::int64_t v;
        bool is32;
        if (!integerOf(a, v, is32)) invalidFormat(fmt);
        std::string digits;
        bool negative = false;
        if (type == 'D') {
          negative = v < 0;
          // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose
          // magnitude 9223372036854775808 does not fit in `int64_t`.
          digits = UIntToStr(negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
          // Values from 2^63 up arrive with the sign bit set; without this, 18446744073709551615
          // would print as -1.
          if (a.kind() == FormatArg::Kind::UInt64) {
            negative = false;
            digits = UIntToStr(static_cast<std::uint64_t>(v));
          }
        } else {
          // A 32-bit -1 becomes FFFFFFFF here rather than sixteen F digits.
          const std::uint64_t u = is32 ? static_cast<std::uint32_t>(v) : static_cast<std::uint64_t>(v);
          digits = type == 'U' ? UIntToStr(u) : IntToHex(static_cast<std::int64_t>(u), 0);
        }
        // Precision is a minimum digit count. The sign is added afterwards and not counted, so
        // `%.5d` of -42 gives -00042.
        if (precision > static_cast<int>(digits.size()))
          digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
        if (negative) digits.insert(0, 1, '-');
        return digits;
      }
      case 'E':
      case 'F':
      case 'G':
      case 'N':
      case 'M': {
        FloatRec rec;
        if (!floatOf(take(), rec)) invalidFormat(fmt);
        // For `%e` and `%g` the precision is the number of significant digits, 15 by default; for
        // the other three it is the number of decimals, with significant digits fixed at 18.
        switch (type) {
          case 'E': return formatDecimal(rec, ffExponent, precision < 0 ? 15 : precision, 3, fs);
          case 'F': return formatDecimal(rec, ffFixed, 18, precision < 0 ? 2 : precision, fs);
          case 'G': return formatDecimal(rec, ffGeneral, precision < 0 ? 15 : precision, 3, fs);
          case 'N': return formatDecimal(rec, ffNumber, 18, precision < 0 ? 2 : precision, fs);
          default:
            return formatDecimal(rec, ffCurrency, 18, precision < 0 ? fs.CurrencyDecimals : precision, fs);
        }
      }
      case 'S': {
        std::string s;
        if (!stringOf(take(), s)) invalidFormat(fmt);
        // Here precision is a maximum length in bytes: `%.3s` of abcdef gives abc.
        if (precision >= 0 && static_cast<std::size_t>(precision) < s.size())
          s.resize(static_cast<std::size_t>(precision));
        return s;
      }
      case 'P': {
        const FormatArg& a = take();
        if (a.kind() != FormatArg::Kind::Pointer) invalidFormat(fmt);
        // Two hex digits per pointer byte, so 16 digits on a 64-bit target; precision is ignored.
        return IntToHex(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(a.asPointer())),
                        static_cast<int>(sizeof(void*) * 2));
      }
      default: invalidFormat(fmt);
    }
  }
};

}  // namespace

std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
  // The span refers to the initializer list's own array, which lives until the caller's full
  // expression ends, long enough for this call.
  return Format(format, std::span<const FormatArg>(args.begin(), args.size()), FormatSettings());
}
std::string Format(std::string_view format, std::span<const FormatArg> args) {
  return Format(format, args, FormatSettings());
}
std::string Format(std::string_view format, std::initializer_list<FormatArg> args,
                   const TFormatSettings& fs) {
  return Format(format, std::span<const FormatArg>(args.begin(), args.size()), fs);
}
std::string Format(std::string_view format, std::span<const FormatArg> args,
                   const TFormatSettings& fs) {
  Formatter f{format, args, fs};
  return f.run();
}

}  // namespace quorvix
