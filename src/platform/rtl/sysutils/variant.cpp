/*
 * Implements the conversions, arithmetic and comparisons of Variant with Delphi's promotion rules.
 * A type tag says which field holds the value: the scalar, the ANSI string or the UTF-16 string.
 * The As methods and AsType rely on the to... helpers, which switch on the tag and throw
 * EVariantTypeCastError where no conversion exists. Binary operators meet in binary(), which
 * settles Null, text joining and Boolean logic before it picks a numeric kind and converts the
 * operands. Comparisons meet in compare(), whose unordered flag marks pairs that have no order.
 */
#include "platform/rtl/sysutils/variant.h"

#include <cmath>
#include <limits>

#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/codepage.h"
#include "platform/rtl/sysutils/numbers.h"
#include "platform/rtl/sysutils/strings.h"

namespace quorvix {

// Lets the free helpers below reach the fields of a Variant. The building overload sets tag and
// scalar as given: it does not check that they match and takes no reference on a pointer, so
// callers do that first.
struct VariantAccess {
  static Variant scalar(TVarType t, Variant::Scalar sc) noexcept {
    Variant v;
    v.type_ = t;
    v.scalar_ = sc;
    return v;
  }
  static const Variant::Scalar& scalar(const Variant& v) noexcept { return v.scalar_; }
  static const std::string& str(const Variant& v) noexcept { return v.str_; }
  static const std::u16string& wstr(const Variant& v) noexcept { return v.wstr_; }
};

namespace {

// Being noreturn, it can end a path of a function that returns a value.
[[noreturn]] void castError(TVarType from, TVarType to) {
  throw EVariantTypeCastError("Could not convert variant of type (" + VarTypeAsText(from) +
                              ") into type (" + VarTypeAsText(to) + ")");
}

// Booleans are not included; callers that accept them as integers test for varBoolean themselves.
bool isInt(TVarType t) {
  switch (t) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64: return true;
    default: return false;
  }
}
bool isFloatType(TVarType t) { return t == varSingle || t == varDouble; }
bool isStrType(TVarType t) { return t == varString || t == varOleStr; }

// The raw readers do not look at the tag, so the caller must have tested it. A varUInt64 comes
// back here as signed bits and has to be cast to unsigned again.
std::int64_t rawInt(const Variant& v) { return VariantAccess::scalar(v).i; }
double rawDouble(const Variant& v) { return VariantAccess::scalar(v).d; }
Currency rawCurr(const Variant& v) { return Currency::FromRaw(VariantAccess::scalar(v).c); }
bool rawBool(const Variant& v) { return VariantAccess::scalar(v).b; }
void* rawPtr(const Variant& v) { return VariantAccess::scalar(v).p; }

// Meant for the two string types: any tag other than varString reads the wide field.
std::string ansiOf(const Variant& v) {
  if (v.VarType() == varString) return VariantAccess::str(v);
  return Utf16ToAnsi(VariantAccess::wstr(v));
}

// Half to even, as the FPU's store rounds.
bool roundToInt64(double d, std::int64_t& out) {
  if (!std::isfinite(d)) return false;
  // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
  const double r = std::nearbyint(d);
  // Both limits are exact powers of two as doubles. INT64_MAX itself has no exact double, so the
  // upper test uses >= against 2^63.
  if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return false;
  out = static_cast<std::int64_t>(r);
  return true;
}

// String to a number for arithmetic and comparison: Double.
double stringToDouble(const Variant& v, TVarType target, const TFormatSettings& fs) {
  double d;
  const std::string s = ansiOf(v);
  // Numeric text is tried first; the words True and False then count as -1 and 0, the same values
  // a Boolean has in arithmetic.
  if (TryStrToFloat(s, d, fs)) return d;
  if (AnsiSameText(Trim(s), "True")) return -1;
  if (AnsiSameText(Trim(s), "False")) return 0;
  castError(v.VarType(), target);
}

// target serves just to name the wanted type in the error text. Null has no case here and throws,
// while Empty counts as 0.
std::int64_t toInt64(const Variant& v, TVarType target, const TFormatSettings& fs) {
  const TVarType t = v.VarType();
  if (isInt(t)) return rawInt(v);
  std::int64_t out = 0;
  switch (t) {
    case varEmpty: return 0;
    case varBoolean: return rawBool(v) ? -1 : 0;
    case varSingle:
    case varDouble:
    case varDate:
      if (!roundToInt64(rawDouble(v), out)) castError(t, target);
      return out;
    case varCurrency: return rawCurr(v).Round();
    case varString:
    case varOleStr: {
      const std::string s = ansiOf(v);
      // Whole numbers are parsed as integers first because a Double would lose digits:
      // 9007199254740993 has no exact Double. Text such as "2.5" takes the second route and rounds
      // to 2.
      if (TryStrToInt64(s, out)) return out;
      double d;
      if (TryStrToFloat(s, d, fs) && roundToInt64(d, out)) return out;
      if (AnsiSameText(Trim(s), "True")) return -1;
      if (AnsiSameText(Trim(s), "False")) return 0;
      castError(t, target);
    }
    default: castError(t, target);
  }
}

double toDouble(const Variant& v, TVarType target, const TFormatSettings& fs) {
  const TVarType t = v.VarType();
  if (isInt(t)) {
    // Read as signed, a value above INT64_MAX would turn negative; the cast keeps it at its true
    // size.
    if (t == varUInt64) return static_cast<double>(static_cast<std::uint64_t>(rawInt(v)));
    return static_cast<double>(rawInt(v));
  }
  switch (t) {
    case varEmpty: return 0;
    case varBoolean: return rawBool(v) ? -1 : 0;
    case varSingle:
    case varDouble:
    case varDate: return rawDouble(v);
    case varCurrency: return rawCurr(v).ToDouble();
    case varString:
    case varOleStr: return stringToDouble(v, target, fs);
    default: castError(t, target);
  }
}

Currency toCurrency(const Variant& v, const TFormatSettings& fs) {
  const TVarType t = v.VarType();
  Currency c;
  switch (t) {
    case varCurrency: return rawCurr(v);
    case varString:
    case varOleStr:
      if (TryStrToCurr(ansiOf(v), c, fs)) return c;
      break;
    default: break;
  }
  if (isInt(t) || t == varEmpty || t == varBoolean) {
    const std::int64_t i = toInt64(v, varCurrency, fs);
    // The range is tested before the multiplication, since the scaled product could overflow
    // Int64.
    if (i > INT64_MAX / Currency::kScale || i < INT64_MIN / Currency::kScale) castError(t, varCurrency);
    return Currency::FromRaw(i * Currency::kScale);
  }
  if (!Currency::TryFromDouble(toDouble(v, varCurrency, fs), c)) castError(t, varCurrency);
  return c;
}

TDateTime toDate(const Variant& v, const TFormatSettings& fs) {
  const TVarType t = v.VarType();
  if (isStrType(t)) {
    const std::string s = ansiOf(v);
    TDateTime dt;
    // Text is read as a date first and as a plain day number second. stringToDouble is not used,
    // so the words True and False are refused here.
    if (TryStrToDateTime(s, dt, fs)) return dt;
    double d;
    if (TryStrToFloat(s, d, fs)) return d;
    castError(t, varDate);
  }
  return toDouble(v, varDate, fs);
}

bool toBool(const Variant& v) {
  const TVarType t = v.VarType();
  switch (t) {
    case varEmpty: return false;
    case varBoolean: return rawBool(v);
    case varCurrency: return rawCurr(v).Raw() != 0;
    // NaN differs from 0 and so counts as true.
    case varSingle:
    case varDouble:
    case varDate: return rawDouble(v) != 0;
    case varString:
    case varOleStr: {
      const std::string s = ansiOf(v);
      bool b;
      if (TryStrToBool(s, b)) return b;
      castError(t, varBoolean);
    }
    default:
      if (isInt(t)) return rawInt(v) != 0;
      castError(t, varBoolean);
  }
}

std::string toString(const Variant& v, const TFormatSettings& fs) {
  const TVarType t = v.VarType();
  switch (t) {
    // Null gives an empty text here, although the numeric conversions refuse it.
    case varEmpty:
    case varNull: return {};
    case varBoolean: return rawBool(v) ? "True" : "False";
    case varSingle:
    case varDouble: return FloatToStr(rawDouble(v), fs);
    case varCurrency: return CurrToStr(rawCurr(v), fs);
    case varDate: return DateTimeToStr(rawDouble(v), fs);
    case varString:
    case varOleStr: return ansiOf(v);
    // Kept apart from the other integers so that values above INT64_MAX print without a minus
    // sign.
    case varUInt64: return UIntToStr(static_cast<std::uint64_t>(rawInt(v)));
    default:
      if (isInt(t)) return IntToStr(rawInt(v));
      castError(t, varString);
  }
}

// ---- operators ----

enum class Op { Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Xor, Shl, Shr };

// The kind an operand takes part in arithmetic with.
enum class Cls { Int, Int64, Curr, Dbl, Date, Str, Bool };

// Groups types by the width of their result. A LongWord can exceed a signed 32-bit integer and
// therefore counts as Int64; Empty takes part as an integer zero.
Cls classify(TVarType t) {
  switch (t) {
    case varEmpty:
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord: return Cls::Int;
    case varLongWord:
    case varInt64:
    case varUInt64: return Cls::Int64;
    case varSingle:
    case varDouble: return Cls::Dbl;
    case varCurrency: return Cls::Curr;
    case varDate: return Cls::Date;
    case varString:
    case varOleStr: return Cls::Str;
    case varBoolean: return Cls::Bool;
    default: return Cls::Int;  // unreachable after the checks in binary()
  }
}

// Null is not included, so binary() has to handle it before this test. Objects, interfaces and
// error codes fail it.
bool isArithmetic(TVarType t) {
  return t == varEmpty || isInt(t) || isFloatType(t) || t == varCurrency || t == varDate ||
         isStrType(t) || t == varBoolean;
}

// A wide result stays Int64 even when small. A narrow one widens when needed: 2147483647 + 1 comes
// back as an Int64.
Variant intResult(std::int64_t v, bool wide) {
  if (!wide && v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int>(v));
  return Variant(static_cast<long long>(v));
}

[[noreturn]] void divByZero() { throw EDivByZero("Division by zero"); }

double floatDivide(double a, double b) {
  // 0 / 0 and NaN / 0 are invalid operations, any other value over zero is a zero divide. Negative
  // zero also equals 0 here.
  if (b == 0) {
    if (a == 0 || std::isnan(a)) throw EInvalidOp("Invalid floating point operation");
    throw EZeroDivide("Floating point division by zero");
  }
  return a / b;
}

Variant binary(Op op, const Variant& a, const Variant& b) {
  const TVarType ta = a.VarType(), tb = b.VarType();
  const TFormatSettings& fs = FormatSettings();
  if (ta == varNull || tb == varNull) {
    // Null combined with an arithmetic type or another Null gives Null, but Null combined with,
    // say, an object still throws.
    if (!(isArithmetic(ta) || ta == varNull) || !(isArithmetic(tb) || tb == varNull))
      castError(ta == varNull ? tb : ta, ta == varNull ? ta : tb);
    return Variant::Null();
  }
  if (!isArithmetic(ta)) castError(ta, isArithmetic(tb) ? tb : varDouble);
  if (!isArithmetic(tb)) castError(tb, ta);

  Cls ca = classify(ta), cb = classify(tb);
  // Strings: + joins two texts (Empty counts as ''); otherwise they are numbers.
  if (op == Op::Add && (ca == Cls::Str || ta == varEmpty) && (cb == Cls::Str || tb == varEmpty) &&
      (ca == Cls::Str || cb == Cls::Str)) {
    // Two wide strings are joined without leaving UTF-16. Other pairings pass through ANSI, where
    // characters outside the code page cannot be kept.
    if (ta == varOleStr && tb == varOleStr)
      return Variant(VariantAccess::wstr(a) + VariantAccess::wstr(b));
    return Variant(toString(a, fs) + toString(b, fs));
  }
  // Logical operators on Booleans stay Boolean.
  if ((op == Op::And || op == Op::Or || op == Op::Xor) &&
      ((ca == Cls::Bool && (cb == Cls::Bool || cb == Cls::Str)) || (cb == Cls::Bool && ca == Cls::Str))) {
    // Both sides are converted before the operator applies, so unreadable text throws even when
    // the other side would settle the result.
    const bool x = toBool(a), y = toBool(b);
    return Variant(op == Op::And ? (x && y) : op == Op::Or ? (x || y) : (x != y));
  }
  // From here on strings calculate as Double and Booleans as integers. This has to follow the two
  // blocks above, which need the original classes.
  if (ca == Cls::Str) ca = Cls::Dbl;
  if (cb == Cls::Str) cb = Cls::Dbl;
  if (ca == Cls::Bool) ca = Cls::Int;
  if (cb == Cls::Bool) cb = Cls::Int;

  // These operators work on whole numbers, so fractions are rounded first: 7.5 div 2 becomes 8 div
  // 2 = 4.
  if (op == Op::IntDiv || op == Op::Mod || op == Op::And || op == Op::Or || op == Op::Xor ||
      op == Op::Shl || op == Op::Shr) {
    const std::int64_t x = toInt64(a, varInt64, fs);
    const std::int64_t y = toInt64(b, varInt64, fs);
    const bool wide = ca == Cls::Int64 || cb == Cls::Int64;
    switch (op) {
      case Op::IntDiv:
        if (y == 0) divByZero();
        // The quotient 2^63 does not fit Int64, and the division itself would be undefined, so the
        // result is a Double.
        if (x == INT64_MIN && y == -1) return Variant(static_cast<double>(x) * -1.0);
        return intResult(x / y, wide);
      case Op::Mod:
        if (y == 0) divByZero();
        // A remainder by -1 is 0 for any x; computing INT64_MIN % -1 would be undefined.
        if (y == -1) return intResult(0, wide);
        return intResult(x % y, wide);
      case Op::And: return intResult(x & y, wide);
      case Op::Or: return intResult(x | y, wide);
      case Op::Xor: return intResult(x ^ y, wide);
      case Op::Shl: {
        // The count wraps at the operand width: a narrow 1 shl 33 shifts by 1 and gives 2.
        // Shifting the unsigned form keeps negative values defined.
        const int n = static_cast<int>(y & (wide ? 63 : 31));
        if (wide) return intResult(static_cast<std::int64_t>(static_cast<std::uint64_t>(x) << n), true);
        return intResult(static_cast<std::int32_t>(static_cast<std::uint32_t>(x) << n), false);
      }
      default: {
        // A logical shift that fills with zeros: a narrow -1 shr 1 is 0xFFFFFFFF >> 1 =
        // 2147483647.
        const int n = static_cast<int>(y & (wide ? 63 : 31));
        if (wide) return intResult(static_cast<std::int64_t>(static_cast<std::uint64_t>(x) >> n), true);
        return intResult(static_cast<std::int32_t>(static_cast<std::uint32_t>(x) >> n), false);
      }
    }
  }

  // Checked in order of precedence: Date before Double before Currency, with integers left for
  // last.
  const bool anyDouble = ca == Cls::Dbl || cb == Cls::Dbl;
  const bool anyDate = ca == Cls::Date || cb == Cls::Date;
  const bool anyCurr = ca == Cls::Curr || cb == Cls::Curr;

  // Division leaves the integers even when it comes out whole: 6 / 2 is the Double 3. Currency
  // without a Double or Date on the other side keeps its own division.
  if (op == Op::Div) {
    if (anyCurr && !anyDouble && !anyDate) {
      try {
        return Variant(toCurrency(a, fs) / toCurrency(b, fs));
      } catch (const EOverflow&) {
        // Past the Currency range the quotient is still a valid Double.
      }
    }
    return Variant(floatDivide(toDouble(a, varDouble, fs), toDouble(b, varDouble, fs)));
  }

  // Date plus or minus a number stays a Date. Two dates subtracted skip this block and give a
  // Double count of days, 45000.5 - 45000 = 0.5; a product involving a date is a plain Double.
  if (anyDate && !(op == Op::Sub && ca == Cls::Date && cb == Cls::Date)) {
    const double x = toDouble(a, varDate, fs), y = toDouble(b, varDate, fs);
    const double r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
    return op == Op::Mul ? Variant(r) : Variant::FromDate(r);
  }
  if (anyDouble || anyDate) {
    const double x = toDouble(a, varDouble, fs), y = toDouble(b, varDouble, fs);
    return Variant(op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y);
  }
  if (anyCurr) {
    // The conversions stand outside the try, so an operand that cannot become Currency throws,
    // while an overflow in the operation itself falls back to Double.
    const Currency x = toCurrency(a, fs), y = toCurrency(b, fs);
    try {
      return Variant(op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y);
    } catch (const EOverflow&) {
      const double dx = x.ToDouble(), dy = y.ToDouble();
      return Variant(op == Op::Add ? dx + dy : op == Op::Sub ? dx - dy : dx * dy);
    }
  }
  // Integers: 32-bit results while they fit, then Int64, then Double.
  const std::int64_t x = toInt64(a, varInt64, fs), y = toInt64(b, varInt64, fs);
  std::int64_t r;
  bool overflow;
  // Add, Sub and Mul are what is left at this point, so default means Mul. The builtins report
  // overflow without the undefined behaviour of signed arithmetic.
  switch (op) {
    case Op::Add: overflow = __builtin_add_overflow(x, y, &r); break;
    case Op::Sub: overflow = __builtin_sub_overflow(x, y, &r); break;
    default: overflow = __builtin_mul_overflow(x, y, &r); break;
  }
  // Recalculated from the operands because r holds the wrapped value.
  if (overflow) {
    const double dx = static_cast<double>(x), dy = static_cast<double>(y);
    return Variant(op == Op::Add ? dx + dy : op == Op::Sub ? dx - dy : dx * dy);
  }
  return intResult(r, ca == Cls::Int64 || cb == Cls::Int64);
}

// <0, 0, >0; `unordered` set when the two can only be compared for equality.
int compare(const Variant& a, const Variant& b, bool& unordered) {
  unordered = false;
  const TVarType ta = a.VarType(), tb = b.VarType();
  // Two Nulls are equal, and Null sorts before any other value.
  if (ta == varNull || tb == varNull) {
    if (ta == tb) return 0;
    return ta == varNull ? -1 : 1;
  }
  const bool refA = ta == varObject || ta == varDispatch || ta == varUnknown;
  const bool refB = tb == varObject || tb == varDispatch || tb == varUnknown;
  if (refA || refB) {
    // References are compared by address, with Empty standing for a nil pointer. Any other partner
    // throws, and the flag tells callers that the 1 means "different" and not "greater".
    const void* pa = refA ? rawPtr(a) : nullptr;
    const void* pb = refB ? rawPtr(b) : nullptr;
    if ((refA && !refB && tb != varEmpty) || (refB && !refA && ta != varEmpty)) castError(refA ? ta : tb, refA ? tb : ta);
    unordered = true;
    return pa == pb ? 0 : 1;
  }
  if (ta == varError || tb == varError) castError(varError, ta == varError ? tb : ta);
  const TFormatSettings& fs = FormatSettings();
  const bool sa = isStrType(ta) || ta == varEmpty, sb = isStrType(tb) || tb == varEmpty;
  // Two texts compare as text, so "10" sorts before "9"; text against a number is compared as
  // Double further down. Empty equals the empty string.
  if (sa && sb) return AnsiCompareStr(toString(a, fs), toString(b, fs));
  if (ta == varBoolean && tb == varBoolean) {
    // True is -1 and False is 0, so True sorts before False.
    const int x = rawBool(a) ? -1 : 0, y = rawBool(b) ? -1 : 0;
    return x - y;
  }
  // Comparing as Int64 keeps large neighbours apart that would merge as Double. UInt64 stays out
  // because its upper half would read as negative, and takes the Double route.
  if ((isInt(ta) || ta == varEmpty || ta == varBoolean) && (isInt(tb) || tb == varEmpty || tb == varBoolean) &&
      ta != varUInt64 && tb != varUInt64) {
    const std::int64_t x = toInt64(a, varInt64, fs), y = toInt64(b, varInt64, fs);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (ta == varCurrency && tb == varCurrency) {
    const Currency x = rawCurr(a), y = rawCurr(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  const double x = toDouble(a, varDouble, fs), y = toDouble(b, varDouble, fs);
  // NaN equals nothing, itself included, so the result must not be 0.
  if (std::isnan(x) || std::isnan(y)) {
    unordered = true;
    return 1;
  }
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

Variant Variant::Null() noexcept { return VariantAccess::scalar(varNull, Scalar{.i = 0}); }
Variant Variant::FromDate(TDateTime dt) noexcept { return VariantAccess::scalar(varDate, Scalar{.d = dt}); }
// Takes a reference before storing the pointer, as the scalar builder does not. FromUnknown works
// the same way.
Variant Variant::FromDispatch(void* p) noexcept {
  InterfaceAddRef(p);
  return VariantAccess::scalar(varDispatch, Scalar{.p = p});
}
Variant Variant::FromUnknown(void* p) noexcept {
  InterfaceAddRef(p);
  return VariantAccess::scalar(varUnknown, Scalar{.p = p});
}
Variant Variant::FromError(std::int32_t scode) noexcept {
  return VariantAccess::scalar(varError, Scalar{.i = scode});
}

std::int32_t Variant::AsInteger() const {
  const std::int64_t v = toInt64(*this, varInteger, FormatSettings());
  // The range check is skipped for these two: LongWord 4294967295 returns -1, while a Double of
  // 3000000000 throws below.
  if (type_ == varLongWord || type_ == varUInt64) {
    // Delphi keeps the bits of a LongWord as Integer.
    return static_cast<std::int32_t>(v);
  }
  if (v < INT32_MIN || v > INT32_MAX) castError(type_, varInteger);
  return static_cast<std::int32_t>(v);
}

// The overloads without settings use the global FormatSettings(). Null throws in the numeric, date
// and Boolean readers, but AsString returns an empty text for it.
std::int64_t Variant::AsInt64() const { return toInt64(*this, varInt64, FormatSettings()); }
double Variant::AsDouble() const { return toDouble(*this, varDouble, FormatSettings()); }
double Variant::AsDouble(const TFormatSettings& fs) const { return toDouble(*this, varDouble, fs); }
Currency Variant::AsCurrency() const { return toCurrency(*this, FormatSettings()); }
Currency Variant::AsCurrency(const TFormatSettings& fs) const { return toCurrency(*this, fs); }
TDateTime Variant::AsDateTime() const { return toDate(*this, FormatSettings()); }
TDateTime Variant::AsDateTime(const TFormatSettings& fs) const { return toDate(*this, fs); }
bool Variant::AsBoolean() const { return toBool(*this); }
std::string Variant::AsString() const { return toString(*this, FormatSettings()); }
std::string Variant::AsString(const TFormatSettings& fs) const { return toString(*this, fs); }

std::u16string Variant::AsWideString() const {
  // Returned directly, since a trip through ANSI could lose characters.
  if (type_ == varOleStr) return wstr_;
  return AnsiToUtf16(toString(*this, FormatSettings()));
}

TObject* Variant::AsObject() const {
  if (type_ == varObject) return static_cast<TObject*>(scalar_.p);
  if (type_ == varEmpty || type_ == varNull) return nullptr;
  castError(type_, varObject);
}

// Hands out the stored pointer without adding a reference, so a caller that keeps it beyond the
// life of this Variant needs one of its own.
void* Variant::AsInterface() const {
  if (type_ == varDispatch || type_ == varUnknown) return scalar_.p;
  if (type_ == varEmpty || type_ == varNull) return nullptr;
  castError(type_, varUnknown);
}

std::int32_t Variant::AsError() const {
  if (type_ == varError) return static_cast<std::int32_t>(scalar_.i);
  castError(type_, varError);
}

Variant Variant::AsType(TVarType type) const {
  if (type == type_) return *this;
  const TFormatSettings& fs = FormatSettings();
  // Null converts to nothing but Null and Empty. Even a string target throws here, unlike
  // AsString.
  if (type_ == varNull) {
    if (type == varNull || type == varEmpty) return type == varNull ? *this : Variant();
    castError(type_, type);
  }
  // Converts first and tests the range afterwards, so 2.5 as Byte gives 2 and 300 as Byte throws.
  auto ranged = [&](std::int64_t lo, std::int64_t hi) {
    const std::int64_t v = toInt64(*this, type, fs);
    if (v < lo || v > hi) castError(type_, type);
    return v;
  };
  switch (type) {
    case varEmpty: return Variant();
    case varNull: return Null();
    case varSmallint: return Variant(static_cast<short>(ranged(INT16_MIN, INT16_MAX)));
    case varInteger: return Variant(static_cast<int>(ranged(INT32_MIN, INT32_MAX)));
    case varShortInt: return Variant(static_cast<signed char>(ranged(INT8_MIN, INT8_MAX)));
    case varByte: return Variant(static_cast<unsigned char>(ranged(0, UINT8_MAX)));
    case varWord: return Variant(static_cast<unsigned short>(ranged(0, UINT16_MAX)));
    case varLongWord: return Variant(static_cast<unsigned>(ranged(0, UINT32_MAX)));
    case varInt64: return Variant(static_cast<long long>(toInt64(*this, type, fs)));
    // The upper limit is INT64_MAX because toInt64 delivers a signed value.
    case varUInt64: return Variant(static_cast<unsigned long long>(ranged(0, INT64_MAX)));
    case varSingle: return Variant(static_cast<float>(toDouble(*this, type, fs)));
    case varDouble: return Variant(toDouble(*this, type, fs));
    case varCurrency: return Variant(toCurrency(*this, fs));
    case varDate: return FromDate(toDate(*this, fs));
    case varBoolean: return Variant(toBool(*this));
    case varString: return Variant(toString(*this, fs));
    case varOleStr: return Variant(AsWideString());
    case varVariant: return *this;
    default: castError(type_, type);
  }
}

// The operators and the named methods below just pick an Op, so promotion, Null handling and
// errors have to be changed in binary().
Variant operator+(const Variant& a, const Variant& b) { return binary(Op::Add, a, b); }
Variant operator-(const Variant& a, const Variant& b) { return binary(Op::Sub, a, b); }
Variant operator*(const Variant& a, const Variant& b) { return binary(Op::Mul, a, b); }
Variant operator/(const Variant& a, const Variant& b) { return binary(Op::Div, a, b); }
Variant Variant::IntDiv(const Variant& b) const { return binary(Op::IntDiv, *this, b); }
Variant Variant::Mod(const Variant& b) const { return binary(Op::Mod, *this, b); }
Variant operator&(const Variant& a, const Variant& b) { return binary(Op::And, a, b); }
Variant operator|(const Variant& a, const Variant& b) { return binary(Op::Or, a, b); }
Variant operator^(const Variant& a, const Variant& b) { return binary(Op::Xor, a, b); }
Variant Variant::Shl(const Variant& b) const { return binary(Op::Shl, *this, b); }
Variant Variant::Shr(const Variant& b) const { return binary(Op::Shr, *this, b); }

Variant Variant::operator-() const {
  const TFormatSettings& fs = FormatSettings();
  switch (type_) {
    case varNull: return *this;
    case varEmpty: return Variant(0);
    case varCurrency: return Variant(-rawCurr(*this));
    case varSingle:
    case varDouble: return Variant(-rawDouble(*this));
    case varDate: return FromDate(-rawDouble(*this));
    // A numeric text becomes a negative Double, not a text.
    case varString:
    case varOleStr: return Variant(-stringToDouble(*this, varDouble, fs));
    default:
      if (isInt(type_) || type_ == varBoolean) {
        const std::int64_t v = toInt64(*this, varInt64, fs);
        // Negating INT64_MIN overflows, so it turns into the Double 2^63. True is -1 as an integer
        // and becomes 1.
        if (v == INT64_MIN) return Variant(-static_cast<double>(v));
        return intResult(-v, type_ == varInt64 || type_ == varUInt64 || type_ == varLongWord);
      }
      castError(type_, varDouble);
  }
}

Variant Variant::operator!() const {
  switch (type_) {
    case varNull: return *this;
    case varBoolean: return Variant(!rawBool(*this));
    case varString:
    case varOleStr: {
      bool b;
      const std::string s = ansiOf(*this);
      std::int64_t i;
      // Integer text is tried before Boolean text, so "0" gives the bitwise result -1 and not
      // True, while "True" gives False.
      if (TryStrToInt64(s, i)) return intResult(~i, false);
      if (TryStrToBool(s, b)) return Variant(!b);
      castError(type_, varBoolean);
    }
    default:
      // Integers are inverted bit by bit, 5 becoming -6, and Empty counts as 0 and gives -1.
      // Floating-point, Currency and Date values throw.
      if (isInt(type_) || type_ == varEmpty) {
        const std::int64_t v = toInt64(*this, varInt64, FormatSettings());
        return intResult(~v, type_ == varInt64 || type_ == varUInt64 || type_ == varLongWord);
      }
      castError(type_, varInteger);
  }
}

bool operator==(const Variant& a, const Variant& b) {
  bool unordered;
  // The flag can be ignored here: for unordered pairs compare() returns 0 solely when both
  // addresses match.
  return compare(a, b, unordered) == 0;
}

bool operator<(const Variant& a, const Variant& b) {
  bool unordered;
  const int c = compare(a, b, unordered);
  // Two causes share the flag: references have no order and throw, while a NaN simply makes the
  // comparison false.
  if (unordered) {
    if (a.VarType() == varObject || b.VarType() == varObject || a.VarType() == varDispatch ||
        b.VarType() == varDispatch || a.VarType() == varUnknown || b.VarType() == varUnknown)
      castError(a.VarType(), b.VarType());
    return false;
  }
  return c < 0;
}

Variant Null() noexcept { return Variant::Null(); }
Variant Unassigned() noexcept { return Variant(); }
TVarType VarType(const Variant& v) noexcept { return v.VarType(); }
bool VarIsNull(const Variant& v) noexcept { return v.IsNull(); }
bool VarIsEmpty(const Variant& v) noexcept { return v.IsEmpty(); }
// A nil object or interface counts as clear too, besides Empty and Null.
bool VarIsClear(const Variant& v) noexcept {
  const TVarType t = v.VarType();
  if (t == varEmpty || t == varNull) return true;
  if (t == varObject || t == varDispatch || t == varUnknown) return rawPtr(v) == nullptr;
  return false;
}
bool VarIsOrdinal(const Variant& v) noexcept { return isInt(v.VarType()) || v.VarType() == varBoolean; }
// Counts Currency and Date as floating point, which isFloatType does not.
bool VarIsFloat(const Variant& v) noexcept {
  const TVarType t = v.VarType();
  return isFloatType(t) || t == varCurrency || t == varDate;
}
// Dates and Booleans are left out, although both can take part in arithmetic.
bool VarIsNumeric(const Variant& v) noexcept {
  const TVarType t = v.VarType();
  return isInt(t) || isFloatType(t) || t == varCurrency;
}
bool VarIsStr(const Variant& v) noexcept { return isStrType(v.VarType()); }

std::string VarToStr(const Variant& v) { return VarToStrDef(v, ""); }
std::string VarToStrDef(const Variant& v, std::string_view defaultValue) {
  // The default replaces Null alone; an Empty value gives an empty text whatever the default is.
  if (v.IsNull()) return std::string(defaultValue);
  return v.AsString();
}
std::u16string VarToWideStr(const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) return {};
  return v.AsWideString();
}
Variant VarAsType(const Variant& v, TVarType type) { return v.AsType(type); }
bool VarIsType(const Variant& v, TVarType type) noexcept { return v.VarType() == type; }
TDateTime VarToDateTime(const Variant& v) { return v.AsDateTime(); }
Variant VarFromDateTime(TDateTime dt) noexcept { return Variant::FromDate(dt); }

std::string VarTypeAsText(TVarType type) {
  // Indexed by type code, so the order of the names is fixed and a gap needs its placeholder.
  // String and Object have codes outside the table and are handled below.
  static const char* const kNames[] = {"Empty",    "Null",    "Smallint", "Integer", "Single",
                                       "Double",   "Currency", "Date",    "OleStr",  "Dispatch",
                                       "Error",    "Boolean", "Variant",  "Unknown", "Decimal",
                                       "$000F",    "ShortInt", "Byte",    "Word",    "LongWord",
                                       "Int64",    "UInt64"};
  const TVarType base = type & varTypeMask;
  std::string name;
  if (base < std::size(kNames)) name = kNames[base];
  else if (base == varString) name = "String";
  else if (base == varObject) name = "Object";
  else name = "$" + IntToHex(static_cast<int>(base), 4);
  // The flag bits were masked off for the lookup and are put back as words: 0x2003 reads "Array
  // Integer". With both bits set, ByRef comes first.
  if (type & 0x2000) name = "Array " + name;
  if (type & 0x4000) name = "ByRef " + name;
  return name;
}

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
  bool unordered;
  const int c = compare(a, b, unordered);
  // Equality is tested before the flag, so identical references and two Nulls still report
  // vrEqual.
  if (c == 0) return vrEqual;
  // compare() does order Null before other values, but here a single Null reports just vrNotEqual,
  // as does NaN.
  if (unordered || a.IsNull() || b.IsNull()) return vrNotEqual;
  return c < 0 ? vrLessThan : vrGreaterThan;
}

bool VarSameValue(const Variant& a, const Variant& b) {
  // Empty matches nothing but Empty here, whereas the == operator also lets it equal 0 or an empty
  // string.
  if (a.VarType() == varEmpty || b.VarType() == varEmpty) return a.VarType() == b.VarType();
  return a == b;
}

}  // namespace quorvix
