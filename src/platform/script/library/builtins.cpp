/*
 * Declares the script language's core types, constants and routines and ties each routine to its
 * implementation. Types and constants come first, since routine texts further down name
 * TIFException and TVarType. Routines then go in by one of three ways: with a CoreOp when the
 * compiler turns them into instructions, through addNative when a C++ callable does the work, or
 * as a raw HostFn with its signature given by hand. The declaration text and the C++ parameter
 * types have to agree in order, storage class and var passing, which is what checkBindings
 * compares. The helpers at the top do the padding and number checks for several routines.
 */
#include "platform/script/library/builtins.h"

#include <cmath>
#include <string>

#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/datetime.h"
#include "platform/rtl/sysutils/numbers.h"
#include "platform/rtl/sysutils/strings.h"
#include "platform/rtl/sysutils/variant.h"
#include "platform/script/library/marshal.h"

namespace quorvix::script {

namespace {

// Here n is the total width wanted, not the number of characters to add, and a string already that
// long comes back uncut. "42" with width 5 and '0' on the left gets 3 fill characters and becomes
// "00042". A sign gets no special care: "-5" with width 4 becomes "00-5".
std::string pad(std::string_view s, std::int32_t n, char c, bool left) {
  // Testing n <= 0 first keeps a negative width from turning into a huge size_t in the cast. Past
  // this line n is greater than the length, so the subtraction below cannot wrap.
  if (n <= 0 || static_cast<std::size_t>(n) <= s.size()) return std::string(s);
  // The limit is checked before anything is allocated, so a script asking for an enormous width
  // gets a script error rather than a large allocation.
  if (static_cast<std::size_t>(n) > kMaxStringLength) throw VmError(ErrorKind::OutOfMemory, "");
  std::string fill(static_cast<std::size_t>(n) - s.size(), c);
  return left ? fill + std::string(s) : std::string(s) + fill;
}

// Zero and negative counts give an empty string, not an error. Both StringOfChar and Replicate are
// bound to this function.
std::string stringOfChar(char c, std::int32_t n) {
  if (n <= 0) return {};
  if (static_cast<std::size_t>(n) > kMaxStringLength) throw VmError(ErrorKind::OutOfMemory, "");
  return std::string(static_cast<std::size_t>(n), c);
}

// Turns NaN and both infinities into a script MathError, so that routines wrapped in it hand only
// finite numbers back to the script.
long double checkedMath(long double v) {
  if (!std::isfinite(v)) throw VmError(ErrorKind::MathError, "");
  return v;
}

// The position of a name is its ordinal, starting with ErNoError at 0. ExceptionToString casts
// that ordinal straight to ErrorKind, so a name added or moved here needs the same change in that
// enum.
constexpr const char* kErrorKindEnum =
    "(ErNoError, erCannotImport, erInvalidType, ErInternalError, erInvalidHeader, erInvalidOpcode, "
    "erInvalidOpcodeParameter, erNoMainProc, erOutOfGlobalVarsRange, erOutOfProcRange, ErOutOfRange, "
    "erOutOfStackRange, ErTypeMismatch, erUnexpectedEof, erVersionError, ErDivideByZero, ErMathError, "
    "erCouldNotCallProc, erOutofRecordRange, erOutOfMemory, erException, erNullPointerException, "
    "erNullVariantError, erInterfaceNotSupported, erCustomError)";

}  // namespace

void registerCoreRoutines(RoutineRegistry& reg, DeclarationRegistry& d) {
  d.declareType("TIFException", kErrorKindEnum);
  // Word matches the std::uint16_t that the VarType binding returns; the two have to change
  // together.
  d.declareType("TVarType", "Word");
  struct VarConst {
    const char* name;
    const char* value;
  };
  // The values are declaration text, with $ marking hexadecimal. varArray and varByRef are flag
  // bits above varTypeMask, so masking leaves the base type: $2003 and $FFF gives 3, varInteger.
  // MaxInt is no variant code but shares the table because it is declared the same way.
  static const VarConst kVarConsts[] = {
      {"varEmpty", "0"},       {"varNull", "1"},       {"varSmallInt", "2"},   {"varInteger", "3"},
      {"varSingle", "4"},      {"varDouble", "5"},     {"varCurrency", "6"},   {"varDate", "7"},
      {"varOleStr", "8"},      {"varDispatch", "9"},   {"varError", "10"},     {"varBoolean", "11"},
      {"varVariant", "12"},    {"varUnknown", "13"},   {"varShortInt", "16"},  {"varByte", "17"},
      {"varWord", "18"},       {"varLongWord", "19"},  {"varInt64", "20"},     {"varStrArg", "$48"},
      {"varString", "$100"},   {"varAny", "$101"},     {"varTypeMask", "$FFF"}, {"varArray", "$2000"},
      {"varByRef", "$4000"},   {"MaxInt", "2147483647"},
  };
  for (const VarConst& c : kVarConsts) d.declareConstant(c.name, c.value);

  // Compiled to instructions.
  HostFn none = [](HostCall&) { throw VmError(ErrorKind::InternalError, "built-in called indirectly"); };
  // The core op is what counts in this group. The function passed along only throws, should one of
  // these ever be called through the host path, and the binding check skips entries that have a
  // core op.
  reg.add(d, "function Pos(const SubStr, S: string): LongInt", none, CoreOp::Pos);
  reg.add(d, "procedure Delete(var S: string; Index, Count: LongInt)", none, CoreOp::Delete);
  reg.add(d, "procedure Insert(const Source: string; var S: string; Index: LongInt)", none, CoreOp::Insert);
  reg.add(d, "function StrGet(var S: string; I: Integer): Char", none, CoreOp::StrGet);
  reg.add(d, "procedure StrSet(C: Char; I: Integer; var S: string)", none, CoreOp::StrSet);
  reg.add(d, "function WStrGet(var S: WideString; I: Integer): WideChar", none, CoreOp::WStrGet);
  reg.add(d, "procedure WStrSet(C: WideChar; I: Integer; var S: WideString)", none, CoreOp::WStrSet);
  reg.add(d, "procedure RaiseException(Ex: TIFException; const Param: string)", none, CoreOp::RaiseException);
  reg.add(d, "procedure RaiseLastException", none, CoreOp::RaiseLastException);
  reg.add(d, "function ExceptionType: TIFException", none, CoreOp::ExceptionType);
  reg.add(d, "function ExceptionParam: string", none, CoreOp::ExceptionParam);
  reg.add(d, "function Trunc(E: Extended): LongInt", none, CoreOp::Trunc);
  reg.add(d, "function Round(E: Extended): LongInt", none, CoreOp::Round);

  // Strings.
  addNative(reg, d, "function UpperCase(const S: string): string", [](std::string_view s) { return UpperCase(s); });
  addNative(reg, d, "function LowerCase(const S: string): string", [](std::string_view s) { return LowerCase(s); });
  addNative(reg, d, "function AnsiUpperCase(const S: string): string",
            [](std::string_view s) { return AnsiUpperCase(s); });
  addNative(reg, d, "function AnsiLowerCase(const S: string): string",
            [](std::string_view s) { return AnsiLowerCase(s); });
  addNative(reg, d, "function Trim(const S: string): string", [](std::string_view s) { return Trim(s); });
  addNative(reg, d, "function TrimLeft(const S: string): string", [](std::string_view s) { return TrimLeft(s); });
  addNative(reg, d, "function TrimRight(const S: string): string", [](std::string_view s) { return TrimRight(s); });
  addNative(reg, d, "function StringOfChar(C: Char; I: LongInt): string", stringOfChar);
  addNative(reg, d, "function Replicate(C: Char; I: LongInt): string", stringOfChar);
  // The last argument of pad picks the side: true puts the fill in front, which moves the text to
  // the right.
  addNative(reg, d, "function PadL(const S: string; I: LongInt): string",
            [](std::string_view s, std::int32_t n) { return pad(s, n, ' ', true); });
  addNative(reg, d, "function PadR(const S: string; I: LongInt): string",
            [](std::string_view s, std::int32_t n) { return pad(s, n, ' ', false); });
  addNative(reg, d, "function PadZ(const S: string; I: LongInt): string",
            [](std::string_view s, std::int32_t n) { return pad(s, n, '0', true); });
  addNative(reg, d, "function QuotedStr(const S: string): string", [](std::string_view s) { return QuotedStr(s); });

  // Conversions.
  reg.add(d, "function IntToStr(I: Int64): string", [](HostCall& c) {
    // Straight to the result string: no general formatting on this hot path.
    char buf[24];
    // Digits are written backwards from the end of the buffer, since the lowest one comes out
    // first. The longest result, "-9223372036854775808", has 20 characters and fits in the 24.
    char* e = buf + sizeof buf;
    char* p = e;
    std::int64_t v = c.arg(0).i;
    // The negation is done in unsigned arithmetic because the smallest Int64 has no positive
    // counterpart. There 0 - u gives 2^63, which is the right magnitude, while -v would overflow.
    std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    // A do loop, so that zero still writes one digit. For -305 it writes 5, 0 and 3, and the sign
    // then goes in front.
    do {
      *--p = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u);
    if (v < 0) *--p = '-';
    // The buffer has no terminator, so the length has to come from the two pointers.
    strSet(*c.result, std::string_view(p, static_cast<std::size_t>(e - p)));
  }, nativeSignature<std::string (*)(std::int64_t)>());
  addNative(reg, d, "function Int64ToStr(I: Int64): string", [](std::int64_t v) { return IntToStr(v); });
  addNative(reg, d, "function StrToInt(const S: string): LongInt", [](std::string_view s) { return StrToInt(s); });
  addNative(reg, d, "function StrToInt64(const S: string): Int64", [](std::string_view s) { return StrToInt64(s); });
  addNative(reg, d, "function StrToIntDef(const S: string; Def: LongInt): LongInt",
            [](std::string_view s, std::int32_t def) { return StrToIntDef(s, def); });
  addNative(reg, d, "function StrToInt64Def(const S: string; Def: Int64): Int64",
            [](std::string_view s, std::int64_t def) { return StrToInt64Def(s, def); });
  // The value is narrowed to double before formatting, so digits that only an Extended can hold do
  // not appear in the text. FormatFloat below does the same.
  addNative(reg, d, "function FloatToStr(E: Extended): string",
            [](long double e) { return FloatToStr(static_cast<double>(e)); });
  // Parsing yields a double that is then widened, so the result carries double precision even
  // though the script sees an Extended.
  addNative(reg, d, "function StrToFloat(const S: string): Extended",
            [](std::string_view s) { return static_cast<long double>(StrToFloat(s)); });
  addNative(reg, d, "function IntToHex(Value: Integer; Digits: Integer): string",
            [](std::int32_t v, std::int32_t digits) { return IntToHex(v, digits); });
  addNative(reg, d, "function FormatFloat(const Format: string; Value: Extended): string",
            [](std::string_view f, long double v) { return FormatFloat(f, static_cast<double>(v)); });
  addNative(reg, d, "function BoolToStr(B: Boolean; UseBoolStrs: Boolean): string",
            [](bool b, bool names) { return BoolToStr(b, names); });

  // Mathematics.
  addNative(reg, d, "function Abs(E: Extended): Extended", [](long double e) { return std::fabs(e); });
  // Cuts toward zero and does not round down: Int(-2.75) is -2. Frac below takes what is left,
  // -0.75, so it keeps the sign of E and the two parts add up to E again.
  addNative(reg, d, "function Int(E: Extended): Extended", [](long double e) { return std::trunc(e); });
  addNative(reg, d, "function Frac(E: Extended): Extended", [](long double e) { return e - std::trunc(e); });
  addNative(reg, d, "function Sqrt(E: Extended): Extended", [](long double e) {
    // std::sqrt answers a negative number with NaN instead of an error, so the case is caught
    // before the call.
    if (e < 0) throw VmError(ErrorKind::MathError, "");
    return std::sqrt(e);
  });
  addNative(reg, d, "function Sin(E: Extended): Extended", [](long double e) { return checkedMath(std::sin(e)); });
  addNative(reg, d, "function Cos(E: Extended): Extended", [](long double e) { return checkedMath(std::cos(e)); });
  // The L suffix keeps the literal in long double; without it the constant would be rounded to
  // double first.
  addNative(reg, d, "function Pi: Extended", [] { return 3.14159265358979323846264338327950288L; });
  // The wrapper catches the cases std::pow reports only through its value: Power(0, -1) is
  // infinite, a negative base with a fractional exponent gives NaN, and a result too large for the
  // type overflows to infinity.
  addNative(reg, d, "function Power(Base, Exponent: Extended): Extended",
            [](long double b, long double e) { return checkedMath(std::pow(b, e)); });

  // Variants.
  addNative(reg, d, "function Null: Variant", [] { return Variant::Null(); });
  addNative(reg, d, "function Unassigned: Variant", [] { return Variant(); });
  addNative(reg, d, "function VarIsEmpty(const V: Variant): Boolean", [](const Variant& v) { return VarIsEmpty(v); });
  addNative(reg, d, "function VarIsNull(const V: Variant): Boolean", [](const Variant& v) { return VarIsNull(v); });
  addNative(reg, d, "function VarIsClear(const V: Variant): Boolean", [](const Variant& v) { return VarIsClear(v); });
  // The cast gives the return type the 16 bits of TVarType, so the binding's result is an ordinal
  // of the declared width.
  addNative(reg, d, "function VarType(const V: Variant): TVarType",
            [](const Variant& v) { return static_cast<std::uint16_t>(VarType(v)); });

  // Exceptions.
  addNative(reg, d, "function ExceptionToString(Ex: TIFException; const Param: string): string",
            [](std::int64_t kind, std::string param) {
              // The enumeration arrives as its plain ordinal in a 64-bit integer, and this cast
              // relies on the script names and ErrorKind having the same order.
              return errorKindText(static_cast<ErrorKind>(kind), param);
            });
  // A raw HostFn is used because the routine needs the VM, which a plain native callable is not
  // given here. Its own type says nothing about parameters or result, so the signature is spelled
  // out as a function pointer type; without one the binding check would report that it cannot be
  // checked.
  reg.add(d, "function ExceptionProc: Cardinal", [](HostCall& c) { c.result->i = c.vm.currentException().proc; },
          nativeSignature<std::uint32_t (*)()>());
  reg.add(d, "function ExceptionPos: Cardinal", [](HostCall& c) { c.result->i = c.vm.currentException().pc; },
          nativeSignature<std::uint32_t (*)()>());

  // Dates and times.
  addNative(reg, d, "function EncodeDate(Year, Month, Day: Word): TDateTime",
            [](std::uint16_t y, std::uint16_t m, std::uint16_t dd) { return EncodeDate(y, m, dd); });
  addNative(reg, d, "function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime",
            [](std::uint16_t h, std::uint16_t n, std::uint16_t s, std::uint16_t ms) { return EncodeTime(h, n, s, ms); });
  // The var parameter is matched by a double reference, through which the date goes back to the
  // script. A plain double here would be a value slot and would not agree with the declaration.
  addNative(reg, d, "function TryEncodeDate(Year, Month, Day: Word; var Date: TDateTime): Boolean",
            [](std::uint16_t y, std::uint16_t m, std::uint16_t dd, double& out) { return TryEncodeDate(y, m, dd, out); });
  addNative(reg, d, "function TryEncodeTime(Hour, Min, Sec, MSec: Word; var Time: TDateTime): Boolean",
            [](std::uint16_t h, std::uint16_t n, std::uint16_t s, std::uint16_t ms, double& out) {
              return TryEncodeTime(h, n, s, ms, out);
            });
  // A procedure, so the parts of the date come back only through the three references.
  addNative(reg, d, "procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word)",
            [](double dt, std::uint16_t& y, std::uint16_t& m, std::uint16_t& dd) { DecodeDate(dt, y, m, dd); });
  addNative(reg, d, "procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word)",
            [](double dt, std::uint16_t& h, std::uint16_t& n, std::uint16_t& s, std::uint16_t& ms) {
              DecodeTime(dt, h, n, s, ms);
            });
  addNative(reg, d, "function DayOfWeek(const DateTime: TDateTime): Word",
            [](double dt) { return static_cast<std::uint16_t>(DayOfWeek(dt)); });
  addNative(reg, d, "function Date: TDateTime", [] { return Date(); });
  addNative(reg, d, "function Time: TDateTime", [] { return Time(); });
  addNative(reg, d, "function Now: TDateTime", [] { return Now(); });
  addNative(reg, d, "function DateTimeToUnix(const D: TDateTime): Int64", [](double dt) {
    // Rounds to the nearest second instead of cutting off, because most seconds are not exact
    // fractions of a day in binary and a product just under a whole number would lose one. Half a
    // day past kUnixDateDelta gives 43200. No time zone is applied, here or in the reverse
    // function.
    return static_cast<std::int64_t>(std::llround((dt - kUnixDateDelta) * kSecsPerDay));
  });
  // The reverse of DateTimeToUnix: 0 gives kUnixDateDelta itself. U becomes a double before the
  // division, so the time of day survives as a fraction; 43200 adds 0.5.
  addNative(reg, d, "function UnixToDateTime(const U: Int64): TDateTime",
            [](std::int64_t u) { return static_cast<double>(u) / kSecsPerDay + kUnixDateDelta; });
  addNative(reg, d, "function DateToStr(const D: TDateTime): string", [](double dt) { return DateToStr(dt); });
  addNative(reg, d, "function TimeToStr(const D: TDateTime): string", [](double dt) { return TimeToStr(dt); });
  addNative(reg, d, "function StrToDate(const S: string): TDateTime", [](std::string_view s) { return StrToDate(s); });
  addNative(reg, d, "function FormatDateTime(const Fmt: string; D: TDateTime): string",
            [](std::string_view f, double dt) { return FormatDateTime(f, dt); });
}

}  // namespace quorvix::script
