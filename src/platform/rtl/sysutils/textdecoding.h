#pragma once
// Reading text files whose encoding nobody wrote down, into the system's
// ANSI code page (Windows-1252), without losing a character silently:
//   a byte-order mark decides; else text that is valid UTF-8 is UTF-8; else
//   text with no valid multi-byte UTF-8 sequence is Windows-1252; else (mixed)
//   each valid sequence is UTF-8 and each stray byte Windows-1252.
// The result says where the first stray byte and the first character without
// a Windows-1252 byte (written as '?') were, so a caller can warn once.
// XML documents name their own encoding: XmlBytesToUtf8 follows it.

#include <string>
#include <string_view>

namespace quorvix {

enum class TTextEncoding { Detect, Utf8, Windows1252, Latin1, Utf16LE, Utf16BE };

// "utf8", "UTF-8", "cp1252", "windows-1252", "ansi", "iso-8859-1", "latin1",
// "utf-16le", "utf-16be" (any case); false for another name.
bool ParseTextEncoding(std::string_view name, TTextEncoding& encoding);
// The name an XML declaration uses ("UTF-8", "windows-1252"...).
std::string_view TextEncodingName(TTextEncoding encoding);

struct TDecodedText {
  std::string ansi;                             // the text in Windows-1252
  TTextEncoding encoding = TTextEncoding::Utf8;  // how it was read
  bool mixed = false;                           // UTF-8 with stray bytes read as Windows-1252
  int strayLine = 0;                            // line of the first stray byte (1-based; 0: none)
  int lostLine = 0;                             // line of the first character written as '?'
  char32_t lostChar = 0;                        // that character
};

// Decodes by the rule above, or as `forced` says (a forced UTF-8 text still
// reads its stray bytes as Windows-1252).
TDecodedText DecodeText(std::string_view bytes, TTextEncoding forced = TTextEncoding::Detect);

// ANSI text in the target encoding (Windows-1252: unchanged; a character
// ISO-8859-1 lacks becomes '?').
std::string EncodeAnsiText(std::string_view ansi, TTextEncoding target);

// The encoding named by the XML declaration at the start of the text (which
// is ASCII up to there in every encoding read here once UTF-16 is undone);
// empty when there is no declaration or it names none.
std::string XmlDeclaredEncoding(std::string_view text);

// An XML document's bytes as UTF-8, decoded as its byte-order mark or its
// declaration says (UTF-8 without either). False with `error` set for an
// encoding not read here. Bytes invalid in the declared encoding are left for
// the parser to reject.
bool XmlBytesToUtf8(std::string_view bytes, std::string& utf8, std::string& error);

}  // namespace quorvix
