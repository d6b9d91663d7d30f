#pragma once
// Conversions between the system's ANSI code page (Windows-1252), UTF-16 and
// UTF-8. A character with no Windows-1252 counterpart becomes '?'; malformed
// UTF-8 or unpaired surrogates never fail: each bad unit becomes one '?'
// (ANSI targets) or U+FFFD (Unicode targets).

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvix {

std::u16string AnsiToUtf16(std::string_view ansi);
std::string Utf16ToAnsi(std::u16string_view utf16);
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// One Windows-1252 byte as a Unicode code point (the five unassigned bytes
// 0x81 0x8D 0x8F 0x90 0x9D map to the C1 controls of the same value).
char32_t AnsiCharToUnicode(unsigned char ch) noexcept;
// The Windows-1252 byte for a code point, or '?' when there is none.
char UnicodeToAnsiChar(char32_t cp) noexcept;
// True when the code point has a Windows-1252 byte.
bool IsAnsiRepresentable(char32_t cp) noexcept;

// Byte-order marks.
enum class TBomKind { None, Utf8, Utf16LE, Utf16BE };
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
inline constexpr std::string_view kUtf16LEBom = "\xFF\xFE";
inline constexpr std::string_view kUtf16BEBom = "\xFE\xFF";

TBomKind DetectBom(std::string_view bytes) noexcept;
std::size_t BomLength(TBomKind kind) noexcept;
bool HasUtf8Bom(std::string_view bytes) noexcept;
// The bytes without a leading UTF-8 BOM (unchanged when there is none).
std::string_view StripUtf8Bom(std::string_view bytes) noexcept;
// The bytes without whatever BOM DetectBom finds.
std::string_view StripBom(std::string_view bytes) noexcept;
// Decodes bytes from a file into ANSI text: a UTF-8 BOM means UTF-8, a UTF-16
// BOM means UTF-16 of that byte order (an odd trailing byte is dropped), no BOM
// means the bytes already are ANSI.
std::string BytesToAnsi(std::string_view bytes);
// UTF-16 code units from little- or big-endian bytes (an odd last byte is dropped).
std::u16string Utf16BytesToString(std::string_view bytes, bool bigEndian);
// UTF-16 code units as little- or big-endian bytes, without a BOM.
std::string StringToUtf16Bytes(std::u16string_view text, bool bigEndian);

}  // namespace quorvix
