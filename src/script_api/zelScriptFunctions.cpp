/*
 * Converts dates and money between XSD text, locale text and numbers, runs XPath lookups over XML
 * text, and matches regular expressions. The loose date and money conversions first prepare or try
 * the text and then hand it to the stricter XSD ones. Each XPath lookup parses its own document,
 * so no parsed XML is carried from one call to the next. The deep search switches between walking
 * nodes and parsing escaped text found inside them. The only state shared between calls is the
 * cache of compiled patterns, which a mutex guards.
 */
#include "script_api/zelScriptFunctions.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/rtl/classes/regex.h"
#include "platform/rtl/classes/stringlist.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/numbers.h"
#include "platform/rtl/sysutils/strings.h"
#include "platform/script/vm/errors.h"
#include "platform/script/vm/value.h"
#include "xml/zelXMLUtils.h"
#include "xsd/zelXsdDiagnostics.h"

namespace quorvix {

namespace {

// A hex escape runs on for as long as hex digits follow, so wording that puts a digit or a letter
// from a to f right after one needs a split literal.
constexpr const char* kMsgXsdDateTime =
    "aXsdDateTime n\xE3o est\xE1 no formato \"[-]YYYY-MM-DDThh:mm:ss.zzzzzzz[Z|(+|-)hh:mm]\".";
constexpr const char* kMsgUnknownDate = "Data especificada n\xE3o pertence a nenhum formato conhecido";
constexpr const char* kMsgOneDelimiter = "Favor usar apenas um delimitador para o valor monet\xE1rio";
constexpr const char* kMsgNoRegexList = "Lista de strings aListaRegEx n\xE3o est\xE1 instanciada";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Internal signal for a field that cannot be read. XsdDateTimeToDateTime catches it and raises
// EConvertError instead, so callers see one message whichever field was bad.
struct BadXsdDate {};

// The run of digits at the front as a number; the digits and the one
// character after them are consumed. No digit: 0, nothing consumed.
int readNumber(std::string_view& s) {
  std::size_t n = 0;
  long long v = 0;
  while (n < s.size() && isDigit(s[n])) {
    v = v * 10 + (s[n] - '0');
    // Tested after every digit, so v never passes 999999 and can neither overflow nor be cut short
    // by the cast to int.
    if (v > 99999) throw BadXsdDate{};  // no field of a date is that long
    ++n;
  }
  if (n == 0) return 0;
  // At the end of the text there is no separator to drop. Later calls then see an empty view and
  // return 0, which is how "2024-05-17" gets the time 00:00:00.
  s.remove_prefix(n < s.size() ? n + 1 : n);
  return static_cast<int>(v);
}

// Compiled patterns by text, so a script matching in a loop compiles once.
// Bounded: a script building patterns from data cannot grow it for ever.
std::shared_ptr<const TRegularExpression> compiledPattern(std::string_view pattern) {
  static std::mutex mu;
  static std::unordered_map<std::string, std::shared_ptr<const TRegularExpression>> cache;
  constexpr std::size_t kMaxCached = 512;
  std::string key(pattern);
  {
    std::lock_guard<std::mutex> lock(mu);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
  }
  // Compiled outside the lock, so a slow pattern does not hold up other threads. Two threads may
  // compile the same text at once; emplace keeps the first and both results work. A pattern that
  // raises is not cached.
  auto re = std::make_shared<const TRegularExpression>(pattern);  // raises when it does not compile
  std::lock_guard<std::mutex> lock(mu);
  // Dropping everything is harmless to callers still matching, because their shared_ptr keeps the
  // pattern alive.
  if (cache.size() >= kMaxCached) cache.clear();
  cache.emplace(std::move(key), re);
  return re;
}

// A fresh XPath document over the text; false when it is not well-formed.
bool loadXPath(TzelXPath& xp, std::string_view xml) { return xp.Document().LoadXML(xml); }

// Declared ahead because searchNode and searchDocument call each other.
std::string searchDocument(std::string_view xml, std::string_view name, std::string_view command);

// Tests the node itself before its children, so the outermost match in document order wins. An
// empty result means not found, which lets the caller move on to the next sibling.
std::string searchNode(const XmlNode& node, std::string_view name, std::string_view command) {
  if (node.LocalName() == name) {
    const std::string markup = node.Xml();
    std::string value;
    // The command runs against this node's markup as a document of its own, so its paths start at
    // the node. Only the success counts; the value is thrown away.
    if (XmlSelectNodeValue(markup, command, value)) return markup;
  }
  if (!node.HasChildNodes()) return {};
  for (const XmlNode& child : node.ChildNodes()) {
    const std::string markup = child.Xml();
    // Text that carries another document shows up here with its tags still escaped, as in
    // "&lt;a/&gt;", and is parsed afresh. Other children are walked in place.
    std::string found = IsEscapedXml(markup) ? searchDocument(markup, name, command) : searchNode(child, name, command);
    if (!found.empty()) return found;
  }
  return {};
}

// Removes one level of escaping and searches from the root element. Text that only looks like
// escaped XML fails to parse and gives the empty result, so the search goes on elsewhere.
std::string searchDocument(std::string_view xml, std::string_view name, std::string_view command) {
  std::string text = IsEscapedXml(xml) ? UnescapeXml(xml) : std::string(xml);
  TzelXPath xp;
  if (!loadXPath(xp, text)) return {};
  XmlNode root = xp.Document().SelectSingleNode("*");
  if (!root) return {};
  return searchNode(root, name, command);
}

}  // namespace

void RaiseException(std::string_view Msg) { throw Exception(std::string(Msg)); }

void OutputDebugString(std::string_view OutputString) { XsdDebugOutput(OutputString); }

bool IntInArray(std::int32_t aInteger, std::span<const std::int32_t> aArray) noexcept {
  for (std::int32_t v : aArray)
    if (v == aInteger) return true;
  return false;
}

std::string PadC(std::string_view s, std::int32_t L, char c, bool Front) {
  // The sign is tested before the cast, since a negative L would turn into a huge size.
  if (L <= 0 || static_cast<std::size_t>(L) <= s.size()) return std::string(s);
  if (static_cast<std::size_t>(L) > script::kMaxStringLength) throw script::VmError(script::ErrorKind::OutOfMemory, "");
  // PadC("7", 3, '0', true) builds a fill of "00" and returns "007". Lengths are counted in bytes.
  std::string fill(static_cast<std::size_t>(L) - s.size(), c);
  return Front ? fill.append(s) : std::string(s).append(fill);
}

// With a NaN on either side the comparison is false and B comes back; MinDouble does the same.
double MaxDouble(double A, double B) noexcept { return A > B ? A : B; }

double MinDouble(double A, double B) noexcept { return A < B ? A : B; }

TDateTime XsdDateTimeToDateTime(std::string_view aXsdDateTime) {
  try {
    std::string_view s = aXsdDateTime;
    if (s.empty()) throw BadXsdDate{};
    if (s.front() == '-') s.remove_prefix(1);
    const int year = readNumber(s);
    const int month = readNumber(s);
    const int day = readNumber(s);
    const int hour = readNumber(s);
    const int minute = readNumber(s);
    int second = 0;
    int msec = 0;
    // Only what follows the minutes is searched. When a '.' is there, reading the seconds also
    // consumes it, leaving s at the first digit of the fraction.
    if (s.find('.') != std::string_view::npos) {
      second = readNumber(s);
      std::string digits;
      // Keeps three digits at most, cutting rather than rounding: ".1239999" gives 123 and ".5" is
      // filled up to "500".
      for (std::size_t i = 0; i < s.size() && isDigit(s[i]) && digits.size() < 3; ++i) digits += s[i];
      digits.resize(3, '0');
      msec = std::stoi(digits);
    } else {
      second = readNumber(s);
    }
    TDateTime dt = 0;
    // readNumber limits only the size of a number; whether month, day and time form a real date is
    // decided here.
    if (!TryEncodeDateTime(year, month, day, hour, minute, second, msec, dt)) throw BadXsdDate{};
    return dt;
  } catch (const BadXsdDate&) {
    throw EConvertError(kMsgXsdDateTime);
  }
}

std::string DateTimeToXsdDateTime(TDateTime aDateTime) {
  // The T is quoted because a bare t is a format letter itself, and mm means minutes only because
  // it follows hh.
  return FormatDateTime("YYYY-MM-DD\"T\"hh:mm:ss.zzz", aDateTime);
}

TDateTime AnyDateTimeToDateTime(std::string_view aAnyDateTime) {
  TDateTime dt = 0;
  // The locale's form goes first, so a text readable both ways takes the locale's meaning.
  if (TryStrToDateTime(aAnyDateTime, dt)) return dt;
  try {
    return XsdDateTimeToDateTime(aAnyDateTime);
  } catch (const EConvertError&) {
    throw EConvertError(kMsgUnknownDate);
  }
}

std::string FormatAnyDateTime(std::string_view aAnyDateTime, std::string_view aFormat) {
  return FormatDateTime(aFormat, AnyDateTimeToDateTime(aAnyDateTime));
}

double XsdCurrencyToCurrency(std::string_view aXsdCurrency) {
  std::string s(aXsdCurrency);
  // "1234.56" becomes "1234,56" before StrToFloat sees it. A text already written with a comma
  // passes through unchanged.
  for (char& c : s)
    if (c == '.') c = ',';
  return StrToFloat(s);
}

Currency AnyCurrencyToCurrency(std::string_view aCurrencyStr) {
  int delimiters = 0;
  for (char c : aCurrencyStr)
    if (c == ',' || c == '.') ++delimiters;
  // Thousands separators are refused by this count: "1.234,56" holds two delimiters and raises.
  if (delimiters > 1) RaiseException(kMsgOneDelimiter);
  // Blank text is replaced because StrToFloat has no number to read in it.
  std::string_view text = Trim(aCurrencyStr).empty() ? std::string_view("0") : aCurrencyStr;
  return Currency::FromDouble(XsdCurrencyToCurrency(text));
}

std::string CurrencyToXsdCurrency(double aCurrency) { return CurrencyToXsdCurrencyExtended(aCurrency, 18, 2); }

std::string CurrencyToXsdCurrencyExtended(double aCurrency, std::int32_t aInteiro, std::int32_t aFracao) {
  // aInteiro is the total of significant digits, not the digits before the separator. The fixed
  // format writes no thousands separators, so the only comma to replace is the decimal one.
  std::string s = FloatToStrF(aCurrency, ffFixed, aInteiro, aFracao);
  for (char& c : s)
    if (c == ',') c = '.';
  return s;
}

// False means malformed XML or no match, and leaves aValor empty because it is cleared first. A
// match without a typed value raises instead of returning false.
bool XmlSelectNodeValue(std::string_view aXml, std::string_view aComando, std::string& aValor) {
  aValor.clear();
  TzelXPath xp;
  if (!loadXPath(xp, aXml)) return false;
  if (!xp.SelectSingleNode(std::string(aComando))) return false;
  std::optional<std::string> value = xp.SelectedNode().TypedValue();
  // A node without a typed value converts as a Null variant does.
  if (!value) throw EVariantTypeCastError("Could not convert variant of type (Null) into type (String)");
  aValor = std::move(*value);
  return true;
}

// Gives the markup of the first match, tags included, where XmlSelectNodeValue gives its value.
std::string XmlSelect(std::string_view aXml, std::string_view aComando) {
  TzelXPath xp;
  if (!loadXPath(xp, aXml) || !xp.SelectSingleNode(std::string(aComando))) return {};
  return xp.SelectedNode().Xml();
}

std::int32_t XmlSelectCountNode(std::string_view aXml, std::string_view aComando) {
  TzelXPath xp;
  if (!loadXPath(xp, aXml) || !xp.SelectNodes(std::string(aComando))) return 0;
  return xp.SelectedNodes().Length();
}

std::string XmlSelectItemIndexNode(std::string_view aXml, std::string_view aComando, std::int32_t aIndex) {
  TzelXPath xp;
  if (!loadXPath(xp, aXml) || !xp.SelectNodes(std::string(aComando))) return {};
  XmlNodeList nodes = xp.SelectedNodes();
  // The index counts from 0, so the last valid one is Length() - 1.
  if (aIndex < 0 || aIndex >= nodes.Length()) return {};
  return nodes.Item(aIndex).Xml();
}

bool IsEscapedXml(std::string_view text) {
  const std::string t = Trim(text);
  // The length test comes first because t.size() - 4 would wrap around on shorter text.
  return t.size() >= 4 && t.compare(0, 4, "&lt;") == 0 && t.compare(t.size() - 4, 4, "&gt;") == 0;
}

std::string UnescapeXml(std::string_view text) {
  std::string s = StringReplace(text, "&apos;", "'", rfReplaceAll);
  s = StringReplace(s, "&quot;", "\"", rfReplaceAll);
  s = StringReplace(s, "&gt;", ">", rfReplaceAll);
  s = StringReplace(s, "&lt;", "<", rfReplaceAll);
  // The ampersand goes last so that one level is undone: "&amp;lt;" ends as "&lt;". Done first, it
  // would end as "<".
  return StringReplace(s, "&amp;", "&", rfReplaceAll);
}

std::string XmlDeepNodeSearch(std::string_view aXml, std::string_view aNodeName, std::string_view aValidationCommand) {
  return searchDocument(aXml, aNodeName, aValidationCommand);
}

std::string ExtractXMLIndent(std::string_view aXML) {
  std::string noBreaks;
  noBreaks.reserve(aXML.size());
  for (std::size_t i = 0; i < aXML.size(); ++i) {
    // Only the pair is removed; a lone CR or LF is copied.
    if (aXML[i] == '\r' && i + 1 < aXML.size() && aXML[i + 1] == '\n') {
      ++i;
      continue;
    }
    noBreaks += aXML[i];
  }
  // Tabs go before blanks are looked at, so "> \t x" loses every blank too.
  std::string out;
  out.reserve(noBreaks.size());
  for (char c : noBreaks) {
    if (c == '\t') continue;
    // A skipped blank leaves '>' at the end of out, so the whole run after it goes. Blanks that
    // open an element's text go as well.
    if (c == ' ' && !out.empty() && out.back() == '>') continue;
    out += c;
  }
  return out;
}

// The result counts the patterns kept, not the list's own lines: with "a", "" and "b", a match of
// "b" gives 1. All patterns are compiled before matching starts, so a bad one raises even if an
// earlier one would match.
std::int32_t ReconhecerPadrao(std::string_view aTexto, const TStrings* aListaRegEx) {
  if (!aListaRegEx) throw EConvertError(kMsgNoRegexList);
  std::vector<std::shared_ptr<const TRegularExpression>> patterns;
  for (int i = 0; i < aListaRegEx->Count(); ++i) {
    const std::string line = aListaRegEx->Strings(i);
    if (!Trim(line).empty()) patterns.push_back(compiledPattern(line));
  }
  std::int32_t best = -1;
  std::size_t bestPos = 0;
  TRegexMatch m;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (!patterns[i]->Match(aTexto, m)) continue;
    if (best < 0 || m.Position() < bestPos) {
      best = static_cast<std::int32_t>(i);
      bestPos = m.Position();
      // No later pattern can start before position 0, and a tie keeps the earlier one.
      if (bestPos == 0) break;
    }
  }
  return best;
}

// True can come with an empty aSubstring when the pattern matches zero characters, so test the
// result and not the text.
bool ObterStringRegEx(std::string_view aTexto, std::string_view aRegEx, std::string& aSubstring) {
  aSubstring.clear();
  TRegexMatch m;
  if (!compiledPattern(aRegEx)->Match(aTexto, m)) return false;
  aSubstring = m.Value();
  return true;
}

}  // namespace quorvix
