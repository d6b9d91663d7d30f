#pragma once
// String routines over ANSI (Windows-1252) byte strings with Delphi's
// semantics: positions are 1-based, 0 means "not found"; counts below zero
// act as zero.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace quorvix {

// Blanks and control characters (every byte <= ' ').
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// ASCII letters only.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Windows-1252 letters, accented ones included (ç <-> Ç, ÿ -> Ÿ, ß unchanged).
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
// AnsiLowerCase into a buffer the caller keeps (no new string per call).
void AnsiLowerCaseInto(std::string& out, std::string_view s);
char AnsiUpperChar(char c) noexcept;
// The line feeds in text (to reserve a line list before cutting it).
std::size_t CountLineFeeds(std::string_view text) noexcept;
// Calls each(line, lineBreak) for every line of text, as a string list cuts
// its text: a line ends at CR, LF or CR LF (its break; empty for a last line
// without one); an empty text has no lines.
template <class Each>
void ForEachTextLine(std::string_view text, Each&& each) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const std::size_t start = i;
    while (i < n && text[i] != '\r' && text[i] != '\n') ++i;
    const std::size_t brk = i;
    if (i < n && text[i] == '\r') ++i;
    if (i < n && text[i] == '\n') ++i;
    each(text.substr(start, brk - start), text.substr(brk, i - brk));
  }
}
char AnsiLowerChar(char c) noexcept;

// Ordinal comparisons; results < 0, 0, > 0.
int CompareStr(std::string_view a, std::string_view b) noexcept;
// ASCII letters folded.
int CompareText(std::string_view a, std::string_view b) noexcept;
bool SameText(std::string_view a, std::string_view b) noexcept;
bool SameStr(std::string_view a, std::string_view b) noexcept;
// Windows-1252 aware: accented letters fold and sort next to their base letter.
int AnsiCompareStr(std::string_view a, std::string_view b) noexcept;
int AnsiCompareText(std::string_view a, std::string_view b) noexcept;
bool AnsiSameText(std::string_view a, std::string_view b) noexcept;
bool AnsiSameStr(std::string_view a, std::string_view b) noexcept;

int Pos(std::string_view subStr, std::string_view s) noexcept;
int AnsiPos(std::string_view subStr, std::string_view s) noexcept;
// Search starting at the 1-based offset; 0 when offset is out of range.
int PosEx(std::string_view subStr, std::string_view s, int offset = 1) noexcept;

enum TReplaceFlag : unsigned { rfReplaceAll = 1u, rfIgnoreCase = 2u };
// A set of TReplaceFlag: {rfReplaceAll, rfIgnoreCase} or rfReplaceAll | rfIgnoreCase.
struct TReplaceFlags {
  unsigned bits = 0;
  constexpr TReplaceFlags() = default;
  constexpr TReplaceFlags(TReplaceFlag f) : bits(f) {}
  constexpr TReplaceFlags(std::initializer_list<TReplaceFlag> fs) {
    for (TReplaceFlag f : fs) bits |= f;
  }
  constexpr bool Contains(TReplaceFlag f) const { return (bits & f) != 0; }
};
constexpr TReplaceFlags operator|(TReplaceFlag a, TReplaceFlag b) { return TReplaceFlags{a, b}; }

// rfIgnoreCase folds Windows-1252 letters.
std::string StringReplace(std::string_view s, std::string_view oldPattern,
                          std::string_view newPattern, TReplaceFlags flags = {});
std::string AnsiReplaceStr(std::string_view s, std::string_view from, std::string_view to);
std::string AnsiReplaceText(std::string_view s, std::string_view from, std::string_view to);

std::string LeftStr(std::string_view s, int count);
std::string RightStr(std::string_view s, int count);
// Delphi's Copy: characters from the 1-based start; start < 1 counts from 1.
std::string MidStr(std::string_view s, int start, int count);
std::string Copy(std::string_view s, int index, int count);
std::string DupeString(std::string_view s, int count);
std::string StringOfChar(char c, int count);
std::string ReverseString(std::string_view s);

// Index of the first value equal to text (case-insensitive / case-sensitive), or -1.
int AnsiIndexText(std::string_view text, std::initializer_list<std::string_view> values) noexcept;
int AnsiIndexText(std::string_view text, std::span<const std::string> values) noexcept;
int AnsiIndexStr(std::string_view text, std::initializer_list<std::string_view> values) noexcept;
int AnsiIndexStr(std::string_view text, std::span<const std::string> values) noexcept;
bool AnsiMatchText(std::string_view text, std::initializer_list<std::string_view> values) noexcept;
bool AnsiMatchText(std::string_view text, std::span<const std::string> values) noexcept;
bool AnsiMatchStr(std::string_view text, std::initializer_list<std::string_view> values) noexcept;
bool AnsiMatchStr(std::string_view text, std::span<const std::string> values) noexcept;

bool AnsiContainsText(std::string_view text, std::string_view subText) noexcept;
bool AnsiContainsStr(std::string_view text, std::string_view subText) noexcept;
bool AnsiStartsText(std::string_view subText, std::string_view text) noexcept;
bool AnsiStartsStr(std::string_view subText, std::string_view text) noexcept;
bool AnsiEndsText(std::string_view subText, std::string_view text) noexcept;
bool AnsiEndsStr(std::string_view subText, std::string_view text) noexcept;

// 'text' with embedded quotes doubled.
std::string QuotedStr(std::string_view s);
std::string AnsiQuotedStr(std::string_view s, char quote);
// Removes the enclosing quotes and undoubles inner ones; text that does not
// start with the quote comes back unchanged. Stops at the closing quote.
std::string AnsiDequotedStr(std::string_view s, char quote);

// True when the character at the 1-based index is one of delimiters.
bool IsDelimiter(std::string_view delimiters, std::string_view s, int index) noexcept;
// 1-based index of the last character of s that is in delimiters, or 0.
int LastDelimiter(std::string_view delimiters, std::string_view s) noexcept;

}  // namespace quorvix
