/*
 * Turns bytes of UTF-8, UTF-16, ISO-8859-1 or Windows-1252 into Windows-1252 text and back, and
 * XML bytes into UTF-8. DecodeText first settles on one encoding, from the caller, a byte-order
 * mark or the bytes themselves, then runs the loop for it. The loops fill a TDecodedText as they
 * go and keep the position of the first stray byte and the first lost character. XmlBytesToUtf8
 * takes a separate path: it goes by mark and declaration and fails on an encoding it cannot read.
 * Sequences must pass multiByteAt before codePoint sees them.
 */
#include "platform/rtl/sysutils/textdecoding.h"

#include <cctype>

#include "platform/rtl/sysutils/codepage.h"

namespace quorvix {
namespace {

// Length of the valid UTF-8 sequence of two or more bytes at s[i], else 0.
std::size_t multiByteAt(std::string_view s, std::size_t i) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len;
  char32_t cp, minimum;
  // 0x80..0xBF are continuation bytes, 0xC0 and 0xC1 could start nothing but overlong forms, and
  // 0xF5 upwards would pass U+10FFFF, so none of these counts as a lead byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    // minimum is the smallest code point that needs this length; the final test uses it to refuse
    // overlong forms.
    len = 2, cp = b0 & 0x1F, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, so its bytes are later read one at a
  // time.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // E0 80 AF yields 0x2F, below the minimum 0x800, and is refused; ED A0 80 yields the surrogate
  // 0xD800 and is refused too.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Does no checking: seq must be two to four bytes that multiByteAt accepted. C3 A9 gives (3 << 6)
// | 0x29 = 0xE9.
char32_t codePoint(std::string_view seq) noexcept {
  const auto b0 = static_cast<unsigned char>(seq[0]);
  char32_t cp = seq.size() == 2 ? (b0 & 0x1F) : seq.size() == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < seq.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(seq[k]) & 0x3F);
  return cp;
}

// Lines end at LF, CR LF or a bare CR.
struct LineCounter {
  int line = 1;
  // Looks one byte ahead, so it needs the whole text and not a slice. In CR LF the CR is passed
  // over and the LF counts, which makes the pair one line break.
  void step(std::string_view s, std::size_t i) {
    if (s[i] == '\n' || (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'))) ++line;
  }
};

// Adds one byte to the text for each code point. Lines start at 1, so a lostLine of 0 can stand
// for "nothing lost yet" and later losses leave the first one in place.
void appendCodePoint(TDecodedText& out, char32_t cp, int line) {
  if (IsAnsiRepresentable(cp)) {
    out.ansi += UnicodeToAnsiChar(cp);
    return;
  }
  out.ansi += '?';
  if (out.lostLine == 0) {
    out.lostLine = line;
    out.lostChar = cp;
  }
}

void decodeUtf8Mixed(std::string_view s, TDecodedText& out) {
  LineCounter lines;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.ansi += static_cast<char>(b);
      lines.step(s, i);
      ++i;
      continue;
    }
    // The line counter is not stepped here because no byte of a multi-byte sequence can be CR or
    // LF.
    if (std::size_t len = multiByteAt(s, i)) {
      appendCodePoint(out, codePoint(s.substr(i, len)), lines.line);
      i += len;
      continue;
    }
    // A stray byte: the Windows-1252 character it is.
    out.ansi += static_cast<char>(b);
    // Just one byte is consumed, so decoding can resume inside a broken sequence: E2 82 41 gives
    // two stray bytes and then a plain 'A'.
    out.mixed = true;
    if (out.strayLine == 0) out.strayLine = lines.line;
    ++i;
  }
}

void decodeUtf16(std::string_view s, bool bigEndian, TDecodedText& out) {
  const std::u16string units = Utf16BytesToString(s, bigEndian);
  int line = 1;
  for (std::size_t i = 0; i < units.size();) {
    char32_t cp = units[i++];
    // Joins a surrogate pair: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
    // surrogate without its partner goes on as its own value.
    if (cp >= 0xD800 && cp <= 0xDBFF && i < units.size() && units[i] >= 0xDC00 && units[i] <= 0xDFFF)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(units[i++]) - 0xDC00);
    appendCodePoint(out, cp, line);
    // i already points past the current unit, so units[i] is the look-ahead. Counting after the
    // append keeps a character on the line it stands on.
    if (cp == '\n' || (cp == '\r' && (i >= units.size() || units[i] != '\n'))) ++line;
  }
}

std::string lower(std::string_view s) {
  std::string v;
  // The cast keeps bytes from 0x80 up non-negative; std::tolower is undefined for other negative
  // values than EOF.
  for (char c : s) v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v;
}

}  // namespace

// On false, encoding is left untouched, so a caller must test the result before reading it. No
// name maps to Detect.
bool ParseTextEncoding(std::string_view name, TTextEncoding& encoding) {
  const std::string v = lower(name);
  if (v == "utf8" || v == "utf-8") encoding = TTextEncoding::Utf8;
  else if (v == "cp1252" || v == "windows-1252" || v == "ansi") encoding = TTextEncoding::Windows1252;
  else if (v == "iso-8859-1" || v == "latin1" || v == "iso8859-1" || v == "latin-1") encoding = TTextEncoding::Latin1;
  else if (v == "utf-16le" || v == "utf16le") encoding = TTextEncoding::Utf16LE;
  else if (v == "utf-16be" || v == "utf16be") encoding = TTextEncoding::Utf16BE;
  else return false;
  return true;
}

std::string_view TextEncodingName(TTextEncoding encoding) {
  switch (encoding) {
    case TTextEncoding::Windows1252: return "windows-1252";
    case TTextEncoding::Latin1: return "ISO-8859-1";
    case TTextEncoding::Utf16LE: return "UTF-16LE";
    case TTextEncoding::Utf16BE: return "UTF-16BE";
    case TTextEncoding::Detect:
    case TTextEncoding::Utf8: break;
  }
  return "UTF-8";
}

TDecodedText DecodeText(std::string_view bytes, TTextEncoding forced) {
  TDecodedText out;
  TTextEncoding enc = forced;
  if (enc == TTextEncoding::Detect) {
    switch (DetectBom(bytes)) {
      case TBomKind::Utf8: enc = TTextEncoding::Utf8; break;
      case TBomKind::Utf16LE: enc = TTextEncoding::Utf16LE; break;
      case TBomKind::Utf16BE: enc = TTextEncoding::Utf16BE; break;
      case TBomKind::None: {
        bool anyMultiByte = false;
        // One valid sequence anywhere is enough to choose UTF-8 for the whole text;
        // decodeUtf8Mixed then deals with bytes that do not fit.
        for (std::size_t i = 0; i < bytes.size() && !anyMultiByte; ++i)
          anyMultiByte = static_cast<unsigned char>(bytes[i]) >= 0x80 && multiByteAt(bytes, i) != 0;
        enc = anyMultiByte ? TTextEncoding::Utf8 : TTextEncoding::Windows1252;
        break;
      }
    }
    // Pure ASCII reads the same either way: call it UTF-8.
    if (enc == TTextEncoding::Windows1252) {
      // An empty text passes this test as well and is reported as UTF-8.
      bool ascii = true;
      for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
      if (ascii) enc = TTextEncoding::Utf8;
    }
  }
  out.encoding = enc;
  switch (enc) {
    case TTextEncoding::Windows1252: out.ansi.assign(bytes); break;
    case TTextEncoding::Latin1: {
      // 0x80..0x9F are C1 controls in ISO-8859-1; Windows-1252 holds most of them elsewhere.
      LineCounter lines;
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // The bytes outside this range mean the same in both encodings and are copied; these go
        // through appendCodePoint so that a loss is recorded with its line.
        if (b >= 0x80 && b <= 0x9F) appendCodePoint(out, b, lines.line);
        else out.ansi += static_cast<char>(b);
        lines.step(bytes, i);
      }
      break;
    }
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE: {
      const TBomKind bom = DetectBom(bytes);
      const bool be = enc == TTextEncoding::Utf16BE;
      // The mark is dropped only when it matches the byte order in use; left in, it would be
      // decoded as the character U+FEFF.
      if ((be && bom == TBomKind::Utf16BE) || (!be && bom == TBomKind::Utf16LE)) bytes.remove_prefix(2);
      decodeUtf16(bytes, be, out);
      break;
    }
    case TTextEncoding::Detect:
    case TTextEncoding::Utf8: decodeUtf8Mixed(StripUtf8Bom(bytes), out); break;
  }
  return out;
}

std::string EncodeAnsiText(std::string_view ansi, TTextEncoding target) {
  switch (target) {
    case TTextEncoding::Windows1252: return std::string(ansi);
    case TTextEncoding::Latin1: {
      std::string out;
      for (char c : ansi) {
        const char32_t cp = AnsiCharToUnicode(static_cast<unsigned char>(c));
        // The Euro sign, byte 0x80, is U+20AC and becomes '?', while 0xE9 is U+00E9 and keeps its
        // value.
        out += cp <= 0xFF ? static_cast<char>(cp) : '?';
      }
      return out;
    }
    case TTextEncoding::Utf16LE: return StringToUtf16Bytes(AnsiToUtf16(ansi), false);
    case TTextEncoding::Utf16BE: return StringToUtf16Bytes(AnsiToUtf16(ansi), true);
    case TTextEncoding::Detect:
    case TTextEncoding::Utf8: break;
  }
  return AnsiToUtf8(ansi);
}

std::string XmlDeclaredEncoding(std::string_view text) {
  text = StripUtf8Bom(text);
  if (text.substr(0, 5) != "<?xml") return {};
  // Without a "?>" the position is npos and substr takes the entire text as the declaration.
  const std::size_t end = text.find("?>");
  const std::string_view decl = text.substr(0, end);
  std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  // 8 is the length of "encoding". Blanks are allowed on both sides of the equals sign.
  at = decl.find_first_not_of(" \t\r\n", at + 8);
  if (at == std::string_view::npos || decl[at] != '=') return {};
  at = decl.find_first_not_of(" \t\r\n", at + 1);
  if (at == std::string_view::npos || (decl[at] != '"' && decl[at] != '\'')) return {};
  // The closing quote has to be the same character as the opening one. An empty value returns the
  // same empty string as a missing declaration.
  const std::size_t close = decl.find(decl[at], at + 1);
  if (close == std::string_view::npos) return {};
  return std::string(decl.substr(at + 1, close - at - 1));
}

bool XmlBytesToUtf8(std::string_view bytes, std::string& utf8, std::string& error) {
  // UTF-16 announces itself by its BOM or by "<?" of two-byte units.
  TTextEncoding enc = TTextEncoding::Utf8;
  switch (DetectBom(bytes)) {
    case TBomKind::Utf8: bytes.remove_prefix(3); break;
    case TBomKind::Utf16LE: enc = TTextEncoding::Utf16LE; break;
    case TBomKind::Utf16BE: enc = TTextEncoding::Utf16BE; break;
    case TBomKind::None:
      // The explicit length 4 is needed because the literals contain zero bytes, at which a view
      // built from the bare literal would end.
      if (bytes.substr(0, 4) == std::string_view("<\0?\0", 4)) enc = TTextEncoding::Utf16LE;
      else if (bytes.substr(0, 4) == std::string_view("\0<\0?", 4)) enc = TTextEncoding::Utf16BE;
      break;
  }
  // For UTF-16 the declaration is not consulted, since the byte layout has already decided.
  if (enc == TTextEncoding::Utf16LE || enc == TTextEncoding::Utf16BE) {
    const TBomKind bom = DetectBom(bytes);
    if (bom == TBomKind::Utf16LE || bom == TBomKind::Utf16BE) bytes.remove_prefix(2);
    utf8 = Utf16ToUtf8(Utf16BytesToString(bytes, enc == TTextEncoding::Utf16BE));
    return true;
  }
  const std::string declared = XmlDeclaredEncoding(bytes);
  const std::string name = lower(declared);
  if (declared.empty() || name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii") {
    utf8.assign(bytes);
    return true;
  }
  if (name == "utf-16") {
    // Declared UTF-16 but written in single bytes: as libxml2, read what is there.
    utf8.assign(bytes);
    return true;
  }
  TTextEncoding single;
  // single has no value until ParseTextEncoding returns true, so the order of these two tests
  // matters. On failure utf8 stays as the caller passed it.
  if (!ParseTextEncoding(name, single) || single == TTextEncoding::Utf8) {
    error = "unsupported encoding " + declared;
    return false;
  }
  if (single == TTextEncoding::Windows1252) {
    utf8 = AnsiToUtf8(bytes);
  } else {
    // The loop appends, so earlier content has to go first.
    utf8.clear();
    for (char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x80) {
        utf8 += c;
      } else {
        // An ISO-8859-1 byte equals its code point, so from 0x80 up it takes two UTF-8 bytes: E9
        // becomes C3 A9.
        utf8 += static_cast<char>(0xC0 | (b >> 6));
        utf8 += static_cast<char>(0x80 | (b & 0x3F));
      }
    }
  }
  return true;
}

}  // namespace quorvix
