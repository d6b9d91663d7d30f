/*
 * Byte-string routines that treat text as single-byte Windows-1252, one byte per character, with
 * Delphi's one-based positions where 0 means not found. One compile-time set of tables supplies
 * case folding and collation keys to the Ansi functions, while the plain variants fold ASCII
 * letters or compare raw bytes. Ordering calls run through a multi-pass collation; equality,
 * prefix, suffix and list searches compare folded or raw bytes directly and so skip that cost.
 * Nothing here keeps mutable state, and the functions that return strings build new ones from the
 * views they are given.
 */
#include "platform/rtl/sysutils/strings.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quorvix {
namespace {

// Lookup tables indexed by the unsigned byte value. A char must be cast to unsigned char before
// indexing, since a signed char of 0x80 or more would give a negative index.
struct CaseTables {
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> lower{};
  // Collation keys: primary (base letter or symbol), secondary (accent).
  std::array<std::uint16_t, 256> primary{};
  // Zero for plain letters, digits and symbols, so an unaccented letter sorts before its accented
  // forms when the primary keys tie.
  std::array<unsigned char, 256> secondary{};
  std::array<unsigned char, 256> tertiary{};  // 1 for upper-case letters
};

// Base letter of an accented Windows-1252 letter (lower case), or 0.
constexpr char baseLetter(unsigned char c) {
  // 0xE0..0xFF (upper-case letters are folded before the lookup); 0xF7 is the division sign.
  constexpr std::string_view kLatin{"aaaaaaaceeeeiiiidnooooo\0ouuuuyty", 32};
  // The explicit length of 32 keeps the embedded NUL in the view. That NUL fills the 0xF7 slot, so
  // the letters after it stay aligned with their codes: 0xE9 - 0xE0 = 9 gives 'e'.
  if (c >= 0xE0) {
    const char b = kLatin[c - 0xE0];
    return b == '\0' ? 0 : b;
  }
  // Only lower-case codes are listed, because makeTables passes the folded byte; 0x8A reaches this
  // switch as 0x9A.
  switch (c) {
    case 0x9A: return 's';  // š
    case 0x9C: return 'o';  // œ
    case 0x9E: return 'z';  // ž
    case 0x83: return 'f';  // ƒ
    default: return 0;
  }
}

// Fills the case maps first, then derives the collation keys from them. The order matters: the key
// loop reads t.lower, so a pair added after it would get the wrong keys.
constexpr CaseTables makeTables() {
  CaseTables t;
  for (int c = 0; c < 256; ++c) {
    t.upper[c] = static_cast<unsigned char>(c);
    t.lower[c] = static_cast<unsigned char>(c);
  }
  for (int c = 'a'; c <= 'z'; ++c) {
    t.upper[c] = static_cast<unsigned char>(c - 32);
    t.lower[c - 32] = static_cast<unsigned char>(c);
  }
  // Upper and lower case lie 32 apart in this block: 0xE9 pairs with 0xC9. 0xF7 is skipped because
  // it and 0xD7 are the division and multiplication signs, not two cases of a letter. The loop
  // stops at 0xFE because 0xFF - 32 is 0xDF, the sharp s.
  for (int c = 0xE0; c <= 0xFE; ++c) {
    if (c == 0xF7) continue;
    t.upper[c] = static_cast<unsigned char>(c - 32);
    t.lower[c - 32] = static_cast<unsigned char>(c);
  }
  // These pairs do not follow the distance of 32, so they are set one by one.
  const std::pair<int, int> pairs[] = {{0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};
  for (auto [lo, up] : pairs) {
    t.upper[lo] = static_cast<unsigned char>(up);
    t.lower[up] = static_cast<unsigned char>(lo);
  }
  for (int c = 0; c < 256; ++c) {
    const unsigned char lo = t.lower[c];
    // The folded byte differs only for upper-case letters, so with equal letters and accents lower
    // case sorts first.
    t.tertiary[c] = (lo != c) ? 1 : 0;
    char base = 0;
    if (lo >= 'a' && lo <= 'z') {
      base = static_cast<char>(lo);
    } else {
      base = baseLetter(lo);
      if (base != 0) t.secondary[c] = lo;  // accents order by their byte
    }
    // These three have no case partner and baseLetter gives 0 for them, so base and accent are set
    // by hand. The sharp s thus gets the primary key of 's' and sorts right after it on the accent
    // level.
    if (c == 0xDF) base = 's', t.secondary[c] = 0xDF;  // ß
    if (c == 0xAA) base = 'a', t.secondary[c] = 0xAA;  // ª
    if (c == 0xBA) base = 'o', t.secondary[c] = 0xBA;  // º
    if (base != 0) {
      // Letters start at 0x300, above the digits at 0x200 and the symbols, which stay at or below
      // 0xFF. Example: 'c' gives 0x300 + 2 * 2 = 0x304, and so do 'C' and both cases of c with
      // cedilla.
      t.primary[c] = static_cast<std::uint16_t>(0x300 + (base - 'a') * 2);
    } else if (c >= '0' && c <= '9') {
      t.primary[c] = static_cast<std::uint16_t>(0x200 + (c - '0'));
    } else {
      // Controls, blanks and symbols sort before digits and letters, by byte.
      t.primary[c] = static_cast<std::uint16_t>(c);
    }
  }
  return t;
}

// Built at compile time: no guard or first-use work on the hot paths.
constexpr CaseTables kTables = makeTables();
constexpr const CaseTables& tables() { return kTables; }

// Leaves bytes of 0x80 and above alone, so CompareText and SameText treat accented letters of
// different case as different.
inline unsigned char asciiLower(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// Control characters count as blanks too. The cast matters where char is signed: accented letters
// would be negative there and pass as blanks. The no-break space 0xA0 is not a blank here.
inline bool isBlank(char c) noexcept { return static_cast<unsigned char>(c) <= ' '; }

// Hyphens and apostrophes weigh only when all else is equal, so that
// "co-op" sorts next to "coop" (the word sort of the Windows collation).
inline bool isIgnorable(unsigned char c) noexcept { return c == '-' || c == '\'' || c == 0xAD; }

// Compares by primary keys, then secondary, then (when caseSensitive) case;
// ignorable characters take part only in the final tie-break.
int collate(std::string_view a, std::string_view b, bool caseSensitive) noexcept {
  const CaseTables& t = tables();
  // A common prefix weighs the same on both sides at every level and in every
  // tie-break, so only what follows it decides (equal strings end here).
  {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t k = 0;
    while (k < n && a[k] == b[k]) ++k;
    if (k == a.size() && k == b.size()) return 0;
    // Both views are shortened by the same length, so the size differences and the counts of
    // ignorable characters compared further down keep their relation.
    a.remove_prefix(k);
    b.remove_prefix(k);
  }
  // Each level is a complete pass over both strings, so a base letter difference late in the text
  // outweighs an accent difference early in it. Without caseSensitive the third pass is left out.
  for (int level = 0; level < (caseSensitive ? 3 : 2); ++level) {
    // The two positions advance separately, because skipping ignorable characters can put matching
    // letters at different offsets.
    std::size_t i = 0, j = 0;
    while (true) {
      while (i < a.size() && isIgnorable(static_cast<unsigned char>(a[i]))) ++i;
      while (j < b.size() && isIgnorable(static_cast<unsigned char>(b[j]))) ++j;
      if (i >= a.size() || j >= b.size()) break;
      const auto x = static_cast<unsigned char>(a[i++]);
      const auto y = static_cast<unsigned char>(b[j++]);
      int d;
      if (level == 0)
        d = int(t.primary[x]) - int(t.primary[y]);
      else if (level == 1)
        d = int(t.secondary[x]) - int(t.secondary[y]);
      else
        d = int(t.tertiary[x]) - int(t.tertiary[y]);
      if (d != 0) return d;
    }
    // With all compared letters equal, the side that still has a significant character is the
    // longer word and sorts later. Testing this on the first pass is enough: the later passes skip
    // the same characters and end at the same places.
    if (level == 0) {
      const bool aLeft = i < a.size(), bLeft = j < b.size();
      if (aLeft != bLeft) return aLeft ? 1 : -1;
    }
  }
  // Equal but for ignorable characters (fewer first) or case; distinct
  // strings never compare equal in the case-sensitive form.
  auto ignorables = [](std::string_view s) {
    return std::count_if(s.begin(), s.end(), [](char c) { return isIgnorable(static_cast<unsigned char>(c)); });
  };
  // For "co-op" and "coop" the prefix "co" is gone and "-op" meets "op". The levels tie, the
  // counts are 1 and 0, and "coop" comes first.
  const auto ia = ignorables(a), ib = ignorables(b);
  if (ia != ib) return ia < ib ? -1 : 1;
  // Reached for example by "a-b" and "ab-", which have the same letters and one hyphen each; the
  // byte order then decides.
  if (caseSensitive) return CompareStr(a, b);
  // Compares the folded bytes, so the result is 0 exactly when both strings have the same length
  // and the same folded bytes, which is also the test in AnsiSameText.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < n; ++k) {
    const int d = int(t.lower[static_cast<unsigned char>(a[k])]) - int(t.lower[static_cast<unsigned char>(b[k])]);
    if (d != 0) return d;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

// Shared by Copy and MidStr. An index below 1 is raised to 1 without shortening count, so index 0
// and count 3 on "abcdef" give "abc". A count past the end is cut: index 5 and count 10 give "ef".
// The result is a view into s and lives no longer than its buffer.
std::string_view sliceCopy(std::string_view s, int index, int count) noexcept {
  if (index < 1) index = 1;
  if (count <= 0 || static_cast<std::size_t>(index) > s.size()) return {};
  return s.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

}  // namespace

// The second loop stops at b, so text made up of blanks gives an empty string.
std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && isBlank(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && isBlank(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

// Changes a to z only; accented letters need AnsiUpperCase.
std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

char AnsiUpperChar(char c) noexcept {
  return static_cast<char>(tables().upper[static_cast<unsigned char>(c)]);
}
char AnsiLowerChar(char c) noexcept {
  return static_cast<char>(tables().lower[static_cast<unsigned char>(c)]);
}

namespace {

// Maps s through table into out (resized to fit); runs of eight ASCII bytes
// are changed together (the bytes from first to last move by delta: 'A'..'Z'
// by +32 or 'a'..'z' by -32), the table takes the rest.
template <char First, char Last, bool Up>
void mapCase(std::string& out, std::string_view s, const std::array<unsigned char, 256>& table) {
  // The old content of out is overwritten. s must not view out's own buffer, because the resize
  // may move or cut it before src is read.
  out.resize(s.size());
  char* dst = out.data();
  const char* src = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    // memcpy reads the eight bytes without needing aligned input. Byte order does not matter,
    // since each byte is tested and changed on its own.
    std::memcpy(&w, src + i, 8);
    if ((w & kHigh) == 0) {
      // Bytes below 0x80: the sums cannot carry into the next byte.
      const std::uint64_t geFirst = w + kOnes * (0x80 - static_cast<unsigned char>(First));
      // Worked for 'A' to 'Z': geFirst adds 0x3F, which sets the high bit from 0x41 on, and gtLast
      // adds 0x25, which sets it from 0x5B on. The largest sum is 0x7F + 0x3F = 0xBE, so nothing
      // spills over.
      const std::uint64_t gtLast = w + kOnes * (0x7F - static_cast<unsigned char>(Last));
      const std::uint64_t inRange = (geFirst & ~gtLast) & kHigh;
      // The high bit 0x80 shifted right by two is 0x20, the distance between the cases. Bytes
      // outside the range contribute 0 and stay as they are.
      w = Up ? w - (inRange >> 2) : w + (inRange >> 2);
      std::memcpy(dst + i, &w, 8);
    } else {
      // One byte of 0x80 or more sends the whole group of eight through the table, which also
      // covers the ASCII letters in it.
      for (std::size_t k = i; k < i + 8; ++k) dst[k] = static_cast<char>(table[static_cast<unsigned char>(src[k])]);
    }
  }
  // The last zero to seven bytes, too few for a full word.
  for (; i < n; ++i) dst[i] = static_cast<char>(table[static_cast<unsigned char>(src[i])]);
}

}  // namespace

std::string AnsiUpperCase(std::string_view s) {
  std::string out;
  mapCase<'a', 'z', true>(out, s, tables().upper);
  return out;
}

std::string AnsiLowerCase(std::string_view s) {
  std::string out;
  mapCase<'A', 'Z', false>(out, s, tables().lower);
  return out;
}

// Writes into a string the caller supplies, so repeated calls can reuse its capacity. s must not
// refer to out.
void AnsiLowerCaseInto(std::string& out, std::string_view s) { mapCase<'A', 'Z', false>(out, s, tables().lower); }

std::size_t CountLineFeeds(std::string_view text) noexcept {
  // memchr: a byte loop costs several times more.
  std::size_t n = 0;
  // The step after a match moves past the line feed. When that was the last byte, p equals end and
  // memchr searches zero bytes and returns null, which ends the loop.
  for (const char* p = text.data(), *end = p + text.size();
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr; ++p)
    ++n;
  return n;
}

int CompareStr(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  if (n != 0) {
    // memcmp promises only the sign of its result, so it serves as a quick test for equality and
    // the loop below finds the byte that differs.
    const int d = std::memcmp(a.data(), b.data(), n);
    if (d != 0) {
      // Delphi returns the difference of the first unequal bytes.
      std::size_t i = 0;
      while (a[i] == b[i]) ++i;
      return int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i]));
    }
  }
  // One string is a prefix of the other, and the shorter sorts first; 0 means equal.
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

int CompareText(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = asciiLower(static_cast<unsigned char>(a[i]));
    const unsigned char y = asciiLower(static_cast<unsigned char>(b[i]));
    if (x != y) {
      // Delphi folds to upper case before subtracting.
      const auto ux = static_cast<unsigned char>((x >= 'a' && x <= 'z') ? x - 32 : x);
      const auto uy = static_cast<unsigned char>((y >= 'a' && y <= 'z') ? y - 32 : y);
      return int(ux) - int(uy);
    }
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

bool SameText(std::string_view a, std::string_view b) noexcept {
  // Folding maps one byte to one byte, so strings of different length cannot match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] &&
        asciiLower(static_cast<unsigned char>(a[i])) != asciiLower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool SameStr(std::string_view a, std::string_view b) noexcept { return a == b; }

int AnsiCompareStr(std::string_view a, std::string_view b) noexcept { return collate(a, b, true); }
int AnsiCompareText(std::string_view a, std::string_view b) noexcept { return collate(a, b, false); }

// Gives the same answer as AnsiCompareText returning 0, without the collation passes.
bool AnsiSameText(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  const auto& lo = tables().lower;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lo[static_cast<unsigned char>(a[i])] != lo[static_cast<unsigned char>(b[i])]) return false;
  }
  return true;
}

bool AnsiSameStr(std::string_view a, std::string_view b) noexcept { return a == b; }

// Returns the one-based position of the first match. An empty subStr gives 0 rather than matching
// at the start.
int Pos(std::string_view subStr, std::string_view s) noexcept {
  if (subStr.empty()) return 0;
  const std::size_t p = s.find(subStr);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

int AnsiPos(std::string_view subStr, std::string_view s) noexcept { return Pos(subStr, s); }

// offset is one-based and the result still counts from the start of s: searching "banana" for "a"
// from 3 gives 4. An offset outside 1 to the length of s gives 0.
int PosEx(std::string_view subStr, std::string_view s, int offset) noexcept {
  if (subStr.empty() || offset < 1 || static_cast<std::size_t>(offset) > s.size()) return 0;
  const std::size_t p = s.find(subStr, static_cast<std::size_t>(offset - 1));
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

std::string StringReplace(std::string_view s, std::string_view oldPattern,
                          std::string_view newPattern, TReplaceFlags flags) {
  // An empty pattern would match at every position without moving from forward, so the loop below
  // would not end.
  if (oldPattern.empty()) return std::string(s);
  const bool all = flags.Contains(rfReplaceAll);
  std::string result;
  result.reserve(s.size());
  if (!flags.Contains(rfIgnoreCase)) {
    std::size_t from = 0;
    while (true) {
      const std::size_t p = s.find(oldPattern, from);
      if (p == std::string_view::npos) break;
      result.append(s.substr(from, p - from));
      result.append(newPattern);
      // The search goes on behind the match in the source, so inserted text is not scanned again.
      // Replacing "aa" by "a" throughout "aaa" gives "aa".
      from = p + oldPattern.size();
      if (!all) break;
    }
    result.append(s.substr(from));
    return result;
  }
  // The search runs on folded copies, but the kept pieces are taken from s and retain their case.
  // This relies on folding preserving the length, so that an offset in hay is valid in s.
  const std::string hay = AnsiLowerCase(s);
  const std::string needle = AnsiLowerCase(oldPattern);
  std::size_t from = 0;
  while (true) {
    const std::size_t p = std::string_view(hay).find(needle, from);
    if (p == std::string_view::npos) break;
    result.append(s.substr(from, p - from));
    result.append(newPattern);
    from = p + needle.size();
    if (!all) break;
  }
  result.append(s.substr(from));
  return result;
}

std::string AnsiReplaceStr(std::string_view s, std::string_view from, std::string_view to) {
  return StringReplace(s, from, to, rfReplaceAll);
}

std::string AnsiReplaceText(std::string_view s, std::string_view from, std::string_view to) {
  return StringReplace(s, from, to, rfReplaceAll | rfIgnoreCase);
}

std::string LeftStr(std::string_view s, int count) {
  // A negative count must stop here, since the cast to size_t would turn it into a huge number and
  // return the whole string.
  if (count <= 0) return {};
  return std::string(s.substr(0, static_cast<std::size_t>(count)));
}

std::string RightStr(std::string_view s, int count) {
  if (count <= 0) return {};
  // Limiting the count to the size keeps the subtraction below from wrapping around.
  const auto n = std::min(s.size(), static_cast<std::size_t>(count));
  return std::string(s.substr(s.size() - n));
}

std::string MidStr(std::string_view s, int start, int count) {
  return std::string(sliceCopy(s, start, count));
}

std::string Copy(std::string_view s, int index, int count) {
  return std::string(sliceCopy(s, index, count));
}

std::string DupeString(std::string_view s, int count) {
  std::string out;
  if (count <= 0 || s.empty()) return out;
  out.reserve(s.size() * static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) out.append(s);
  return out;
}

std::string StringOfChar(char c, int count) {
  return count <= 0 ? std::string() : std::string(static_cast<std::size_t>(count), c);
}

std::string ReverseString(std::string_view s) { return std::string(s.rbegin(), s.rend()); }

namespace {
template <class Range, class Eq>
int indexIn(std::string_view text, const Range& values, Eq eq) noexcept {
  int k = 0;
  for (const auto& v : values) {
    if (eq(text, std::string_view(v))) return k;
    ++k;
  }
  return -1;
}
}  // namespace

int AnsiIndexText(std::string_view text, std::initializer_list<std::string_view> values) noexcept {
  return indexIn(text, values, AnsiSameText);
}
int AnsiIndexText(std::string_view text, std::span<const std::string> values) noexcept {
  return indexIn(text, values, AnsiSameText);
}
int AnsiIndexStr(std::string_view text, std::initializer_list<std::string_view> values) noexcept {
  return indexIn(text, values, AnsiSameStr);
}
int AnsiIndexStr(std::string_view text, std::span<const std::string> values) noexcept {
  return indexIn(text, values, AnsiSameStr);
}
bool AnsiMatchText(std::string_view text, std::initializer_list<std::string_view> values) noexcept {
  return AnsiIndexText(text, values) >= 0;
}
bool AnsiMatchText(std::string_view text, std::span<const std::string> values) noexcept {
  return AnsiIndexText(text, values) >= 0;
}
bool AnsiMatchStr(std::string_view text, std::initializer_list<std::string_view> values) noexcept {
  return AnsiIndexStr(text, values) >= 0;
}
bool AnsiMatchStr(std::string_view text, std::span<const std::string> values) noexcept {
  return AnsiIndexStr(text, values) >= 0;
}

// Folds while comparing instead of making lower-case copies, so it allocates nothing. An empty
// subText is contained in every text, as in AnsiContainsStr, whereas Pos reports 0 for it.
bool AnsiContainsText(std::string_view text, std::string_view subText) noexcept {
  if (subText.empty()) return true;
  if (subText.size() > text.size()) return false;
  const auto& lo = tables().lower;
  for (std::size_t i = 0; i + subText.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < subText.size() && lo[static_cast<unsigned char>(text[i + k])] ==
                                     lo[static_cast<unsigned char>(subText[k])])
      ++k;
    if (k == subText.size()) return true;
  }
  return false;
}

bool AnsiContainsStr(std::string_view text, std::string_view subText) noexcept {
  return text.find(subText) != std::string_view::npos;
}
// The part to look for comes first here and in the other Starts and Ends functions, but second in
// the Contains functions.
bool AnsiStartsText(std::string_view subText, std::string_view text) noexcept {
  return text.size() >= subText.size() && AnsiSameText(text.substr(0, subText.size()), subText);
}
bool AnsiStartsStr(std::string_view subText, std::string_view text) noexcept {
  // substr stops at the end of a shorter text, and the comparison then fails on length, so no size
  // check is needed.
  return text.substr(0, subText.size()) == subText;
}
bool AnsiEndsText(std::string_view subText, std::string_view text) noexcept {
  // The size check must come first: otherwise the subtraction would wrap, substr would throw, and
  // the exception would end the program because the function is noexcept.
  return text.size() >= subText.size() &&
         AnsiSameText(text.substr(text.size() - subText.size()), subText);
}
bool AnsiEndsStr(std::string_view subText, std::string_view text) noexcept {
  return text.size() >= subText.size() && text.substr(text.size() - subText.size()) == subText;
}

std::string QuotedStr(std::string_view s) { return AnsiQuotedStr(s, '\''); }

// Doubles each quote inside the text, so it's becomes 'it''s' with a single quote. AnsiDequotedStr
// with the same quote character restores it.
std::string AnsiQuotedStr(std::string_view s, char quote) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back(quote);
  for (char c : s) {
    if (c == quote) out.push_back(quote);
    out.push_back(c);
  }
  out.push_back(quote);
  return out;
}

std::string AnsiDequotedStr(std::string_view s, char quote) {
  // Text that does not start with the quote is returned as it is.
  if (s.empty() || s[0] != quote) return std::string(s);
  std::string out;
  std::size_t i = 1;
  while (i < s.size()) {
    if (s[i] == quote) {
      // Two quotes in a row stand for one literal quote; both are consumed so that the second is
      // not taken for the closing one.
      if (i + 1 < s.size() && s[i + 1] == quote) {
        out.push_back(quote);
        i += 2;
        continue;
      }
      return out;  // closing quote; anything after it is dropped
    }
    out.push_back(s[i++]);
  }
  // No closing quote: Delphi hands back the text unchanged.
  return std::string(s);
}

// index is one-based; a position outside s is simply no delimiter.
bool IsDelimiter(std::string_view delimiters, std::string_view s, int index) noexcept {
  if (index < 1 || static_cast<std::size_t>(index) > s.size()) return false;
  return delimiters.find(s[static_cast<std::size_t>(index - 1)]) != std::string_view::npos;
}

// delimiters is a set of single characters, not a substring. With "/." the text "a/b.c" gives 4,
// the position of the dot.
int LastDelimiter(std::string_view delimiters, std::string_view s) noexcept {
  const std::size_t p = s.find_last_of(delimiters);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

}  // namespace quorvix
