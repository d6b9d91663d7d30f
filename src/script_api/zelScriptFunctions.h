#pragma once
// The script utility functions of the system's own: conversions of the texts
// found in invoices (XSD dates and money, loose dates and money), XPath
// lookups, a deep search through nested and escaped XML, padding, regular
// expressions and a one-argument RaiseException. TPSImport_SysUtils offers
// them to scripts; they are plain C++ here so hosts and tests call them too.
// Texts are Windows-1252 bytes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/sysutils/currency.h"
#include "platform/rtl/sysutils/datetime.h"

namespace quorvix {

class TStrings;

// Raises a plain Exception with the message.
[[noreturn]] void RaiseException(std::string_view Msg);
// To the diagnostic sink (off unless QUORVIX_DEBUG=1 or a sink is installed).
void OutputDebugString(std::string_view OutputString);

bool IntInArray(std::int32_t aInteger, std::span<const std::int32_t> aArray) noexcept;
// L - length(s) copies of c before (Front) or after s; s is never shortened.
std::string PadC(std::string_view s, std::int32_t L, char c, bool Front);
double MaxDouble(double A, double B) noexcept;
double MinDouble(double A, double B) noexcept;

// "[-]YYYY-MM-DDThh:mm:ss.zzzzzzz[Z|(+|-)hh:mm]"; the zone is ignored.
// EConvertError with the XSD format message for anything else.
TDateTime XsdDateTimeToDateTime(std::string_view aXsdDateTime);
// YYYY-MM-DDThh:mm:ss.zzz, no zone.
std::string DateTimeToXsdDateTime(TDateTime aDateTime);
// The locale's date-time form, else the XSD form; EConvertError
// "Data especificada não pertence a nenhum formato conhecido" otherwise.
TDateTime AnyDateTimeToDateTime(std::string_view aAnyDateTime);
std::string FormatAnyDateTime(std::string_view aAnyDateTime, std::string_view aFormat);

// '.' read as the decimal separator (under the locale's comma).
double XsdCurrencyToCurrency(std::string_view aXsdCurrency);
// One ',' or '.' at most; blank reads as 0; four decimals, ties to even.
Currency AnyCurrencyToCurrency(std::string_view aCurrencyStr);
// Fixed-point, 2 decimals, 18 significant digits, '.' as the separator.
std::string CurrencyToXsdCurrency(double aCurrency);
std::string CurrencyToXsdCurrencyExtended(double aCurrency, std::int32_t aInteiro, std::int32_t aFracao);

// XPath over a fresh document; text that is not well-formed XML gives the
// empty result. An expression the XPath engine rejects raises its error.
bool XmlSelectNodeValue(std::string_view aXml, std::string_view aComando, std::string& aValor);
std::string XmlSelect(std::string_view aXml, std::string_view aComando);
std::int32_t XmlSelectCountNode(std::string_view aXml, std::string_view aComando);
// The empty string when aIndex is not among the matched nodes.
std::string XmlSelectItemIndexNode(std::string_view aXml, std::string_view aComando, std::int32_t aIndex);

// Trimmed text starting with "&lt;" and ending with "&gt;".
bool IsEscapedXml(std::string_view text);
std::string UnescapeXml(std::string_view text);
// The markup of the first element named aNodeName (local name, exact case)
// for which XmlSelectNodeValue(its markup, aValidationCommand) is true,
// depth-first, descending into escaped XML documents carried as text.
std::string XmlDeepNodeSearch(std::string_view aXml, std::string_view aNodeName,
                              std::string_view aValidationCommand);
// Without CR LF pairs, tabs, and blanks directly after '>'.
std::string ExtractXMLIndent(std::string_view aXML);

// Index among the non-blank lines of the pattern whose match starts first
// (the earlier pattern on a tie), or -1. A null list raises EConvertError.
std::int32_t ReconhecerPadrao(std::string_view aTexto, const TStrings* aListaRegEx);
bool ObterStringRegEx(std::string_view aTexto, std::string_view aRegEx, std::string& aSubstring);

}  // namespace quorvix
