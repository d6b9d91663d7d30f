/*
 * Converts text between Windows-1252 bytes, UTF-16 and UTF-8 by way of single Unicode code points.
 * For each Unicode encoding a decoder takes one code point off the input and moves the caller's
 * index forward, and an appender writes one code point out; the conversions are loops that pair
 * them. ANSI targets map through a 32-entry table for the bytes 0x80..0x9F. The byte-order-mark
 * functions sit beside this, and BytesToAnsi joins both: it detects the mark, drops it and picks
 * the decoder. No state is kept between calls.
 */
#include "platform/rtl/sysutils/codepage.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace quorvix {
namespace {

// Code points of the bytes 0x80..0x9F; the unassigned ones keep their C1 value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// A genuine U+FFFD in the input looks the same as a decoding error. Both end as '?' in ANSI, which
// has no byte for it.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at s[i]; advances i. Malformed input (bad lead,
// bad or missing continuation, overlong form, surrogate, beyond U+10FFFF)
// yields kReplacement and consumes one byte, so each bad byte is one '?'.
char32_t decodeUtf8(std::string_view s, std::size_t& i) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len;
  char32_t cp;
  char32_t minimum;
  // 0xC0 and 0xC1 could start only overlong forms and 0xF5 and above only values past U+10FFFF, so
  // these fall to the last branch together with stray continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
    minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    minimum = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // Must come before the loop, which reads s[i + k] unchecked. In a sequence cut off by the end,
  // the bytes after the lead are then decoded on their own and count as bad too.
  if (i + len > s.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // The shape was right but the value may not be: E0 80 80 gives 0, below the minimum 0x800, and
  // ED A0 80 gives the surrogate 0xD800.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

// Decodes one UTF-16 code point at s[i]; an unpaired surrogate yields kReplacement.
char32_t decodeUtf16(std::u16string_view s, std::size_t& i) noexcept {
  const char16_t u = s[i++];
  if (u < 0xD800 || u > 0xDFFF) return u;
  // The second unit is consumed only when it completes the pair; otherwise it stays for the next
  // call and is decoded on its own.
  if (u <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
    const char16_t lo = s[i++];
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(lo) - 0xDC00);
  }
  return kReplacement;
}

// Does no range check: the callers pass code points from decodeUtf16 or AnsiCharToUnicode, which
// are at most 0x10FFFF and hold no surrogates.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // The inverse of decodeUtf16: 0x1F600 leaves 0xF600, whose upper bits 0x3D and lower ten bits
    // 0x200 give D83D DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Length of the run of ASCII bytes at the start of s, eight bytes at a time:
// both conversions copy such runs whole (most of a document is ASCII).
std::size_t asciiPrefix(std::string_view s) noexcept {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    // memcpy because the data need not be aligned for a 64-bit read. The mask finds a set top bit
    // in one of the eight bytes whatever the byte order; the byte loop below then finds the exact
    // place.
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace

char32_t AnsiCharToUnicode(unsigned char ch) noexcept {
  if (ch >= 0x80 && ch <= 0x9F) return kHigh[ch - 0x80];
  return ch;
}

char UnicodeToAnsiChar(char32_t cp) noexcept {
  // Code points 0x80..0x9F are left out here because those bytes mean other characters. U+0081 is
  // still found through the table, while U+0080 becomes '?'.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (std::size_t k = 0; k < kHigh.size(); ++k) {
    if (kHigh[k] == cp) return static_cast<char>(0x80 + k);
  }
  return '?';
}

bool IsAnsiRepresentable(char32_t cp) noexcept {
  // '?' is also the failure value of UnicodeToAnsiChar, so the real question mark has to be tested
  // first.
  return cp == '?' || UnicodeToAnsiChar(cp) != '?';
}

std::u16string AnsiToUtf16(std::string_view ansi) {
  std::u16string out;
  // One ANSI byte gives exactly one UTF-16 unit, since no table entry lies above 0xFFFF.
  out.resize(ansi.size());
  for (std::size_t i = 0; i < ansi.size(); ++i) {
    out[i] = static_cast<char16_t>(AnsiCharToUnicode(static_cast<unsigned char>(ansi[i])));
  }
  return out;
}

std::string Utf16ToAnsi(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size();) {
    const char32_t cp = decodeUtf16(utf16, i);
    out.push_back(cp == kReplacement ? '?' : UnicodeToAnsiChar(cp));
  }
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  // Only an estimate: a byte from 0x80 up takes two or three bytes in UTF-8 (the euro sign takes
  // three), and the string grows when the extra eighth is not enough.
  out.reserve(ansi.size() + ansi.size() / 8);
  for (std::size_t i = 0; i < ansi.size();) {
    const std::size_t run = asciiPrefix(ansi.substr(i));
    out.append(ansi.data() + i, run);
    i += run;
    // After the run the next byte, if there is one, is not ASCII, so each pass moves forward even
    // when the run is empty.
    if (i < ansi.size()) appendUtf8(out, AnsiCharToUnicode(static_cast<unsigned char>(ansi[i++])));
  }
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t run = asciiPrefix(utf8.substr(i));
    out.append(utf8.data() + i, run);
    i += run;
    // decodeUtf8 reads its first byte without a check, so it must not be called at the end.
    if (i == utf8.size()) break;
    const char32_t cp = decodeUtf8(utf8, i);
    out.push_back(cp == kReplacement ? '?' : UnicodeToAnsiChar(cp));
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: a code point takes no more UTF-16 units than UTF-8 bytes (four bytes
  // give two units).
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) appendUtf16(out, decodeUtf8(utf8, i));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size();) appendUtf8(out, decodeUtf16(utf16, i));
  return out;
}

TBomKind DetectBom(std::string_view bytes) noexcept {
  if (bytes.substr(0, 3) == kUtf8Bom) return TBomKind::Utf8;
  if (bytes.substr(0, 2) == kUtf16LEBom) return TBomKind::Utf16LE;
  if (bytes.substr(0, 2) == kUtf16BEBom) return TBomKind::Utf16BE;
  return TBomKind::None;
}

std::size_t BomLength(TBomKind kind) noexcept {
  switch (kind) {
    case TBomKind::Utf8: return 3;
    case TBomKind::Utf16LE:
    case TBomKind::Utf16BE: return 2;
    case TBomKind::None: break;
  }
  return 0;
}

bool HasUtf8Bom(std::string_view bytes) noexcept { return DetectBom(bytes) == TBomKind::Utf8; }

std::string_view StripUtf8Bom(std::string_view bytes) noexcept {
  return HasUtf8Bom(bytes) ? bytes.substr(3) : bytes;
}

std::string_view StripBom(std::string_view bytes) noexcept {
  // The length cannot exceed the input, because DetectBom reports a mark only when its bytes are
  // all there.
  return bytes.substr(BomLength(DetectBom(bytes)));
}

std::u16string Utf16BytesToString(std::string_view bytes, bool bigEndian) {
  std::u16string out;
  out.resize(bytes.size() / 2);
  for (std::size_t k = 0; k < out.size(); ++k) {
    // Through unsigned char, so that a byte such as 0xAC is not sign-extended into the other half
    // of the unit.
    const auto a = static_cast<unsigned char>(bytes[2 * k]);
    const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
    out[k] = bigEndian ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>((b << 8) | a);
  }
  return out;
}

std::string StringToUtf16Bytes(std::u16string_view text, bool bigEndian) {
  std::string out;
  out.resize(text.size() * 2);
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char hi = static_cast<char>(text[k] >> 8);
    const char lo = static_cast<char>(text[k] & 0xFF);
    out[2 * k] = bigEndian ? hi : lo;
    out[2 * k + 1] = bigEndian ? lo : hi;
  }
  return out;
}

std::string BytesToAnsi(std::string_view bytes) {
  const TBomKind kind = DetectBom(bytes);
  const std::string_view body = bytes.substr(BomLength(kind));
  switch (kind) {
    case TBomKind::Utf8: return Utf8ToAnsi(body);
    case TBomKind::Utf16LE: return Utf16ToAnsi(Utf16BytesToString(body, false));
    case TBomKind::Utf16BE: return Utf16ToAnsi(Utf16BytesToString(body, true));
    case TBomKind::None: break;
  }
  // UTF-8 text without a mark is taken as ANSI too and copied byte for byte.
  return std::string(body);
}

}  // namespace quorvix
