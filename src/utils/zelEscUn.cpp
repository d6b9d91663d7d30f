// Character entity escaping of Windows-1252 text.

#include <array>
#include <string>

#include "platform/rtl/sysutils/numbers.h"
#include "utils/zelEscUn.h"
#include "utils/zelUtilClasses.h"

namespace quorvix {

namespace {

struct Entity {
  std::string_view piece;  // with '&' and ';'
  unsigned char code;
};

// The markup entities, then the Latin-1 letters and signs (ISO 8859-1 codes,
// the same bytes in Windows-1252).
constexpr std::array<Entity, 3> kMarkup{{{"&lt;", 60}, {"&gt;", 62}, {"&amp;", 38}}};
constexpr std::array<Entity, 63> kLatin{{
    {"&aacute;", 225}, {"&Aacute;", 193}, {"&acirc;", 226},  {"&Acirc;", 194},  {"&agrave;", 224},
    {"&Agrave;", 192}, {"&atilde;", 227}, {"&Atilde;", 195}, {"&aring;", 229},  {"&Aring;", 197},
    {"&auml;", 228},   {"&Auml;", 196},   {"&aelig;", 230},  {"&AElig;", 198},  {"&ccedil;", 231},
    {"&Ccedil;", 199}, {"&eacute;", 233}, {"&Eacute;", 201}, {"&ecirc;", 234},  {"&Ecirc;", 202},
    {"&egrave;", 232}, {"&Egrave;", 200}, {"&euml;", 235},   {"&Euml;", 203},   {"&eth;", 240},
    {"&ETH;", 208},    {"&iacute;", 237}, {"&Iacute;", 205}, {"&icirc;", 238},  {"&Icirc;", 206},
    {"&igrave;", 236}, {"&Igrave;", 204}, {"&iuml;", 239},   {"&Iuml;", 207},   {"&oacute;", 243},
    {"&Oacute;", 211}, {"&ocirc;", 244},  {"&Ocirc;", 212},  {"&otilde;", 245}, {"&Otilde;", 213},
    {"&ograve;", 242}, {"&Ograve;", 210}, {"&oslash;", 248}, {"&Oslash;", 216}, {"&ouml;", 246},
    {"&Ouml;", 214},   {"&uacute;", 250}, {"&Uacute;", 218}, {"&ucirc;", 251},  {"&Ucirc;", 219},
    {"&ugrave;", 249}, {"&Ugrave;", 217}, {"&uuml;", 252},   {"&Uuml;", 220},   {"&ntilde;", 241},
    {"&Ntilde;", 209}, {"&yacute;", 253}, {"&Yacute;", 221}, {"&thorn;", 254},  {"&THORN;", 222},
    {"&reg;", 174},    {"&copy;", 169},   {"&szlig;", 223},
}};
// Known to unescape only; nbsp reads as a plain blank.
constexpr std::array<Entity, 2> kReadOnly{{{"&nbsp;", 32}, {"&quot;", 34}}};

// The comparison is case-sensitive because case alone separates entries such as "&eacute;" and
// "&Eacute;". The pointer leads into a constant table and stays valid.
template <std::size_t N>
const Entity* find(const std::array<Entity, N>& table, std::string_view piece) {
  for (const Entity& e : table)
    if (e.piece == piece) return &e;
  return nullptr;
}

void appendReference(std::string& out, unsigned char code) {
  out += "&#";
  out += std::to_string(code);
  out += ';';
}

}  // namespace

// Turns bytes above 127 and named Latin entities into numeric references, leaving the result pure
// ASCII. '<' and '>' are copied, so tags in the text survive.
std::string TzelEscUn::EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b > 127) {
      appendReference(out, b);
      continue;
    }
    // An '&' followed by '#' is taken as a numeric reference already present and copied, so it is
    // not escaped again.
    if (b != '&' || (i + 1 < text.size() && text[i + 1] == '#')) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    const std::size_t semi = text.find(';', i);
    // The piece runs to the nearest ';' however far away. If that is no entity the lookups simply
    // fail, as they do for the empty piece when no ';' follows.
    const std::string_view piece =
        semi == std::string_view::npos ? std::string_view() : text.substr(i, semi - i + 1);
    if (find(kMarkup, piece)) {
      // Only the '&' is written; the following turns of the loop copy the rest, such as "lt;".
      out.push_back('&');
    } else if (const Entity* e = find(kLatin, piece)) {
      appendReference(out, e->code);
      // Moves to the ';' so that the loop's own step continues after the entity.
      i = semi;
    } else {
      // Covers a stray ampersand: "A & B" becomes "A &amp; B".
      out += "&amp;";
    }
  }
  return out;
}

// Works in one pass and does not look again at what it has written, so "&amp;lt;" yields "&lt;"
// and not "<".
std::string TzelEscUn::UnescapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t amp = text.find('&', pos);
    // pos stays at the first character not yet copied, and the append after the loop adds that
    // remainder.
    if (amp == std::string_view::npos) break;
    out.append(text.substr(pos, amp - pos));
    const std::size_t semi = text.find(';', amp);
    if (semi == std::string_view::npos) {
      // No reference can end here: the rest is plain text.
      pos = amp;
      break;
    }
    const std::string_view piece = text.substr(amp, semi - amp + 1);
    // Advanced before the lookup, so the piece is consumed whether or not it is known.
    pos = semi + 1;
    const Entity* e = find(kMarkup, piece);
    if (!e) e = find(kLatin, piece);
    if (!e) e = find(kReadOnly, piece);
    if (e) {
      out.push_back(static_cast<char>(e->code));
    } else if (piece.size() > 1 && piece[1] == '#') {
      // Cuts off "&#" and ";": "&#233;" has 6 characters, so 3 are taken from position 2, giving
      // "233". The piece holds at least "&#;", so the length cannot go below zero. Digits that do
      // not form a number make StrToInt raise.
      const std::int32_t code = StrToInt(piece.substr(2, piece.size() - 3));
      // Beyond one byte there is no Windows-1252 character to give.
      out.push_back(code >= 0 && code <= 255 ? static_cast<char>(code) : '?');
    }
    // An unknown named entity disappears.
  }
  out.append(text.substr(std::min(pos, text.size())));
  return out;
}

// A null object fails both casts and reads as empty text.
std::string TzelEscUn::ReadAllText(TObject* object) const {
  if (auto* stream = dynamic_cast<TzelStringStream*>(object)) {
    stream->SetPosition(0);
    return stream->DataString();
  }
  if (auto* strings = dynamic_cast<TStrings*>(object)) return strings->Text();
  return {};
}

void TzelEscUn::WriteAllText(TObject* object, std::string_view text) const {
  if (auto* stream = dynamic_cast<TzelStringStream*>(object)) {
    stream->SetPosition(0);
    stream->Write(text);
  } else if (auto* strings = dynamic_cast<TStrings*>(object)) {
    // The list ends up with one item holding the whole text, so item indexes taken earlier no
    // longer apply.
    strings->Clear();
    strings->Add(std::string(text));
  }
}

void TzelEscUn::escape(TObject* object) const {
  // Objects of other types, null included, are left alone without an error.
  if (!dynamic_cast<TzelStringStream*>(object) && !dynamic_cast<TStrings*>(object)) return;
  WriteAllText(object, EscapeText(ReadAllText(object)));
}

void TzelEscUn::unescape(TObject* object) const {
  if (!dynamic_cast<TzelStringStream*>(object) && !dynamic_cast<TStrings*>(object)) return;
  WriteAllText(object, UnescapeText(ReadAllText(object)));
}

// The new text is complete before it is assigned, so reading from the same string is no problem.
void TzelEscUn::escape(std::string& text) const { text = EscapeText(text); }

void TzelEscUn::unescape(std::string& text) const { text = UnescapeText(text); }

}  // namespace quorvix
