/*
 * Offers scripts a library of free routines for text, file names, dates, currency amounts and XML.
 * Most are kept in a list whose entries hold a declaration together with its native code, the name
 * being cut out of the declaration. The list is filled when the plug-in is constructed; Declare
 * then announces the entries and Bind attaches their code under the extracted names. A few
 * routines stand outside the list and are declared and bound by hand, so a change to one of those
 * has to be made in both methods.
 */
#include "script_api/uPSI_SysUtils.h"

#include <bitset>
#include <cstdint>
#include <span>

#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/paths.h"
#include "platform/rtl/classes/stringlist.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/datetime.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/numbers.h"
#include "platform/rtl/sysutils/strings.h"
#include "platform/rtl/sysutils/variant.h"
#include "platform/script/library/object_handles.h"
#include "script_api/zelScriptFunctions.h"

namespace quorvix {

using script::Nullable;

namespace {

// Position of the first occurrence of word in s, letter case ignored.
std::size_t findNoCase(std::string_view s, std::string_view word) {
  if (word.size() > s.size()) return std::string_view::npos;
  // Stops at the last start where the whole word still fits, so substr is never cut short. In a
  // text of 10 characters, a word of 8 is tried at 0, 1 and 2.
  for (std::size_t i = 0; i + word.size() <= s.size(); ++i)
    if (SameText(s.substr(i, word.size()), word)) return i;
  return std::string_view::npos;
}

// Removes one occurrence, wherever in the text it stands, and leaves the text alone if there is
// none.
void eraseFirst(std::string& s, std::string_view word) {
  std::size_t p = findNoCase(s, word);
  if (p != std::string::npos) s.erase(p, word.size());
}

// TReplaceFlags as the script passes it: rfReplaceAll is ordinal 0, rfIgnoreCase 1.
TReplaceFlags replaceFlags(const std::bitset<256>& set) {
  // Translates set members into the library's flag bits. The two tests are independent, so an
  // empty set gives no bits and a full one gives both.
  TReplaceFlags f;
  if (set.test(0)) f.bits |= rfReplaceAll;
  if (set.test(1)) f.bits |= rfIgnoreCase;
  return f;
}

void fill(TzelPluginFunctionList& L) {
  using W = std::uint16_t;
  using I = std::int32_t;
  using SV = std::string_view;
  // The run-time library's routines.
  L.Add("function CompareStr(const S1, S2: string): Integer;", PluginProc([](SV a, SV b) { return I(CompareStr(a, b)); }));
  L.Add("function CompareText(const S1, S2: string): Integer;",
        PluginProc([](SV a, SV b) { return I(CompareText(a, b)); }));
  L.Add("function CurrToStr(Value: Currency): string;", PluginProc([](Currency v) { return CurrToStr(v); }));
  L.Add("function CreateDir(const Dir: string): Boolean;", PluginProc([](SV d) { return CreateDir(d); }));
  // Narrowed to 16 bits to match the declared Word.
  L.Add("function CurrentYear: Word;", PluginProc([] { return W(CurrentYear()); }));
  L.Add("function DateTimeToStr(const DateTime: TDateTime): string;",
        PluginProc([](double dt) { return DateTimeToStr(dt); }));
  L.Add("function DeleteFile(const FileName: string): Boolean;", PluginProc([](SV f) { return DeleteFile(f); }));
  L.Add("function DirectoryExists(const Directory: string): Boolean;",
        PluginProc([](SV d) { return DirectoryExists(d); }));
  L.Add("function ExpandFileName(const FileName: string): string;",
        PluginProc([](SV f) { return ExpandFileName(f); }));
  L.Add("function ExtractFileDir(const FileName: string): string;",
        PluginProc([](SV f) { return ExtractFileDir(f); }));
  L.Add("function ExtractFileExt(const FileName: string): string;",
        PluginProc([](SV f) { return ExtractFileExt(f); }));
  L.Add("function ExtractFileName(const FileName: string): string;",
        PluginProc([](SV f) { return ExtractFileName(f); }));
  L.Add("function ExtractFilePath(const FileName: string): string;",
        PluginProc([](SV f) { return ExtractFilePath(f); }));
  L.Add("function ExtractRelativePath(const BaseName, DestName: string): string;",
        PluginProc([](SV b, SV d) { return ExtractRelativePath(b, d); }));
  L.Add("function FileExists(const FileName: string): Boolean;", PluginProc([](SV f) { return FileExists(f); }));
  // Extended arrives as long double and is narrowed to double first, so digits beyond double
  // precision are lost before the conversion to Currency.
  L.Add("function FloatToCurr(const Value: Extended): Currency;",
        PluginProc([](long double v) { return FloatToCurr(static_cast<double>(v)); }));
  // The script's set arrives as a bitset indexed by ordinal, and replaceFlags turns it into the
  // form StringReplace takes.
  L.Add("function StringReplace(const S, OldPattern, NewPattern: string; Flags: TReplaceFlags): string;",
        PluginProc([](SV s, SV o, SV n, std::bitset<256> flags) { return StringReplace(s, o, n, replaceFlags(flags)); }));
  L.Add("function AnsiPos(const Substr, S: string): Integer;", PluginProc([](SV sub, SV s) { return I(AnsiPos(sub, s)); }));
  L.Add("function LeftStr(const AText: string; const ACount: Integer): string;",
        PluginProc([](SV s, I n) { return LeftStr(s, n); }));
  L.Add("function RightStr(const AText: string; const ACount: Integer): string;",
        PluginProc([](SV s, I n) { return RightStr(s, n); }));
  L.Add("function DupeString(const AText: string; ACount: Integer): string;",
        PluginProc([](SV s, I n) {
          // Refuses a result over the string limit before memory is requested for it. The n > 0
          // test has to come first: cast to a 64-bit size, -1 times 5 characters would wrap to
          // 2^64 - 5 and be reported as out of memory. Zero and negative counts go straight to
          // DupeString.
          if (n > 0 && s.size() * static_cast<std::size_t>(n) > script::kMaxStringLength)
            throw script::VmError(script::ErrorKind::OutOfMemory, "");
          return DupeString(s, n);
        }));
  // The system's own.
  L.Add("procedure RaiseException(const Msg: string);", PluginProc([](SV m) { RaiseException(m); }));
  L.Add("procedure OutputDebugString(const OutputString: string);", PluginProc([](SV s) { OutputDebugString(s); }));
  // The open array comes in as a span, which carries its own length, so the script passes no
  // count.
  L.Add("function IntInArray(const aInteger: Integer; aArray: array of Integer): Boolean;",
        PluginProc([](I v, std::span<const I> a) { return IntInArray(v, a); }));
  L.Add("function XmlDeepNodeSearch(const aXml, aNodeName: string; const aValidationCommand: string): string;",
        PluginProc([](SV x, SV n, SV c) { return XmlDeepNodeSearch(x, n, c); }));
  L.Add("function AnyDateTimeToDateTime(const aAnyDateTime: string): TDateTime;",
        PluginProc([](SV s) { return AnyDateTimeToDateTime(s); }));
  L.Add("function FormatAnyDateTime(const aAnyDateTime, aFormat: string): string;",
        PluginProc([](SV s, SV f) { return FormatAnyDateTime(s, f); }));
  L.Add("function AnyCurrencyToCurrency(aCurrencyStr: string): Currency;",
        PluginProc([](SV s) { return AnyCurrencyToCurrency(s); }));
  L.Add("function PadC(const s: string; L: integer; c: char; Front: Boolean): string;",
        PluginProc([](SV s, I n, char c, bool front) { return PadC(s, n, c, front); }));
  L.Add("function MaxDouble(const A, B: Double): Double;", PluginProc([](double a, double b) { return MaxDouble(a, b); }));
  L.Add("function MinDouble(const A, B: Double): Double;", PluginProc([](double a, double b) { return MinDouble(a, b); }));
  L.Add("function XsdDateTimeToDateTime(aXsdDateTime: string): TDateTime;",
        PluginProc([](SV s) { return XsdDateTimeToDateTime(s); }));
  L.Add("function DateTimeToXsdDateTime(aDateTime: TDateTime): string;",
        PluginProc([](double dt) { return DateTimeToXsdDateTime(dt); }));
  // Amounts cross as Double here and in the two routines that follow, whereas
  // AnyCurrencyToCurrency above returns Currency.
  L.Add("function XsdCurrencyToCurrency(aXsdCurrency: string): Double;",
        PluginProc([](SV s) { return XsdCurrencyToCurrency(s); }));
  L.Add("function CurrencyToXsdCurrency(aCurrency: Double): String;",
        PluginProc([](double v) { return CurrencyToXsdCurrency(v); }));
  // aInteiro and aFracao arrive as p and d. Both are Integers, so swapping them would still build
  // and only show in the text produced.
  L.Add("function CurrencyToXsdCurrencyExtended(aCurrency: Double; aInteiro, aFracao : Integer): String;",
        PluginProc([](double v, I p, I d) { return CurrencyToXsdCurrencyExtended(v, p, d); }));
  // A var parameter is taken as a non-const string reference, which lets the routine write to
  // aValor while the Boolean is returned separately.
  L.Add("function XmlSelectNodeValue(const aXml: string; const aComando: string; var aValor: string): boolean;",
        PluginProc([](SV x, SV c, std::string& v) { return XmlSelectNodeValue(x, c, v); }));
  L.Add("function ExtractXMLIndent(const aXML: string): string;", PluginProc([](SV x) { return ExtractXMLIndent(x); }));
  L.Add("function XmlSelect(const aXml: string; const aComando: string): string;",
        PluginProc([](SV x, SV c) { return XmlSelect(x, c); }));
  L.Add("function XmlSelectCountNode(const aXml: string; const aComando: string): integer;",
        PluginProc([](SV x, SV c) { return XmlSelectCountNode(x, c); }));
  // The index is handed on unchecked, so its valid range is decided by XmlSelectItemIndexNode.
  L.Add("function XmlSelectItemIndexNode(const aXml: string; const aComando: string; const aIndex : integer): string;",
        PluginProc([](SV x, SV c, I i) { return XmlSelectItemIndexNode(x, c, i); }));
  // Nullable lets a script pass nil, which reaches ReconhecerPadrao as a null pointer.
  L.Add("function ReconhecerPadrao(const aTexto: string; aListaRegEx: TStrings): Integer;",
        PluginProc([](SV t, Nullable<TStrings> l) { return ReconhecerPadrao(t, l.get()); }));
  L.Add("function ObterStringRegEx(const aTexto, aRegEx: string; var aSubstring: string): boolean;",
        PluginProc([](SV t, SV r, std::string& sub) { return ObterStringRegEx(t, r, sub); }));
  // The run-time library's again.
  L.Add("function VarToStr(const V: Variant): string;", PluginProc([](const Variant& v) { return VarToStr(v); }));
  // The parts are unsigned 16-bit values, so a negative number cannot reach IsValidDate as such.
  L.Add("function IsValidDate(const AYear, AMonth, ADay: Word): Boolean;",
        PluginProc([](W y, W m, W d) { return IsValidDate(y, m, d); }));
  L.Add("function DaysBetween(const ANow, AThen: TDateTime): Integer;",
        PluginProc([](double a, double b) { return static_cast<I>(DaysBetween(a, b)); }));
}

}  // namespace

// Takes over the native code and returns the index of the new entry: 0 for the first, 1 for the
// second. Entries are allocated one by one, so a reference obtained from Items stays good when the
// list grows.
int TzelPluginFunctionList::Add(std::string_view aDeclaration, TzelPluginProc aProc) {
  auto f = std::make_unique<TzelPluginFunction>();
  f->Declaration = Trim(aDeclaration);
  // Bind registers the code under this name, so it has to equal the one a script reads in the
  // declaration.
  f->Name = ExtractName(aDeclaration);
  f->Proc = std::move(aProc);
  items_.push_back(std::move(f));
  return Count() - 1;
}

// Cuts the bare name out of a declaration. From "function CurrentYear: Word;" the keyword is
// erased, the rest is cut at the colon, and trimming leaves "CurrentYear".
std::string TzelPluginFunctionList::ExtractName(std::string_view aDeclaration) const {
  std::string s(aDeclaration);
  // Both keywords are tried on each declaration and matched anywhere in it, so a routine's name
  // must contain neither word.
  eraseFirst(s, "procedure");
  eraseFirst(s, "function");
  // Whichever comes first ends the name: the bracket that opens the parameters, or the colon
  // before the result type of a function without any.
  std::size_t end = s.find_first_of("(:");
  // A procedure without parameters has neither character and yields an empty name. The procedures
  // in the list above all take a parameter.
  if (end == std::string::npos) return {};
  return Trim(std::string_view(s).substr(0, end));
}

TzelPluginFunction& TzelPluginFunctionList::Items(int i) const {
  // Tested as a signed number, before the cast below could turn a negative index into a huge one.
  if (i < 0 || i >= Count()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  return *items_[static_cast<std::size_t>(i)];
}

// The list is complete once the plug-in exists, so Declare and Bind walk the same entries.
TPSImport_SysUtils::TPSImport_SysUtils() { fill(functions_); }

void TPSImport_SysUtils::Declare(script::DeclarationRegistry& d) {
  // Makes a date a plain Double for scripts, which is why the lambdas in the list take and return
  // dates as double.
  d.declareType("TDateTime", "Double");
  // The order of the names sets the ordinals that replaceFlags tests, so a new flag belongs at the
  // end.
  d.declareType("TReplaceFlag", "(rfReplaceAll, rfIgnoreCase)");
  d.declareType("TReplaceFlags", "set of TReplaceFlag");
  // This routine and the next three are not in the list; their code is attached by name at the top
  // of Bind.
  d.declareRoutine("function Format(const Format: string; const Args: array of const): string");
  d.declareRoutine("function SameText( const S1, S2 : string) : Boolean");
  d.declareRoutine("function AnsiIndexText(const AText: string; const AValues: array of string): Integer");
  d.declareRoutine("function AnsiMatchText(const AText: string; const AValues: array of string): Boolean");
  d.declareConstant("MaxInt", "2147483647");
  // Constants are given as script source, so a string carries its own single quotes. The double
  // quotes around T mark it as literal text within the date format.
  d.declareConstant("XSDDATETIMEFORMAT", "'YYYY-MM-DD\"T\"hh:mm:ss.zzz'");
  d.declareConstant("XSDDATEFORMAT", "'YYYY-MM-DD'");
  // Announces the entries in the order they were added, by their trimmed text.
  for (int i = 0; i < functions_.Count(); ++i) d.declareRoutine(functions_.Items(i).Declaration);
}

void TPSImport_SysUtils::Bind(script::RoutineRegistry& R) {
  using SV = std::string_view;
  // "array of const" arrives as a span of FormatArg, so the arguments of one call may differ in
  // type.
  script::bindNative(R, "Format", [](SV f, std::span<const FormatArg> args) { return Format(f, args); });
  script::bindNative(R, "SameText", [](SV a, SV b) { return SameText(a, b); });
  // The strings come in as a vector owned by the call; the span only views them and must not be
  // kept after the return.
  script::bindNative(R, "AnsiIndexText", [](SV t, const std::vector<std::string>& values) {
    return static_cast<std::int32_t>(AnsiIndexText(t, std::span<const std::string>(values)));
  });
  script::bindNative(R, "AnsiMatchText", [](SV t, const std::vector<std::string>& values) {
    return AnsiMatchText(t, std::span<const std::string>(values));
  });
  // Goes through the same list as Declare, so an entry added in fill gets both its declaration and
  // its code with no change here.
  for (int i = 0; i < functions_.Count(); ++i) {
    const TzelPluginFunction& f = functions_.Items(i);
    R.bind(f.Name, f.Proc.fn, f.Proc.signature);
  }
}

}  // namespace quorvix
