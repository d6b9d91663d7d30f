/*
 * Turns fields, rows and parameters into an XML data packet and parses such a packet back into
 * typed cells. Both directions share one table of type names and one grouping of field types into
 * kinds; valueText writes a cell by its kind and cellFrom reads it by the same kind, so a change
 * to one needs its match in the other. Text is UTF-8 inside the XML and is converted from and to
 * the ANSI code page at names and cells. Problems are raised as exceptions, so a caller gets a
 * whole packet or none.
 */
#include "platform/db/datapacket.h"

#include "platform/db/names.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/rtl/sysutils/codepage.h"
#include "platform/rtl/sysutils/datetime.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/formatsettings.h"
#include "platform/rtl/sysutils/numbers.h"
#include "platform/rtl/sysutils/strings.h"

namespace quorvix::dbimpl {

namespace {

// How a field type is named in a packet: fieldtype and SUBTYPE.
struct TypeName {
  TFieldType type;
  const char* fieldType;
  const char* subType;  // "" for none
};
// Searched from the top in both directions. An entry with an empty subtype is the plain type of
// its fieldtype; bin.hex has none, so it is accepted only with a subtype listed here.
constexpr TypeName kTypes[] = {
    {ftString, "string", ""},          {ftFixedChar, "string", "FixedChar"},
    {ftGuid, "string", "Guid"},        {ftWideString, "string.uni", ""},
    {ftSmallint, "i2", ""},            {ftWord, "ui2", ""},
    {ftInteger, "i4", ""},             {ftAutoInc, "i4", "Autoinc"},
    {ftLargeint, "i8", ""},            {ftBoolean, "boolean", ""},
    {ftFloat, "r8", ""},               {ftCurrency, "r8", "Money"},
    {ftBCD, "fixed", ""},              {ftFMTBcd, "fixedFMT", ""},
    {ftDate, "date", ""},              {ftTime, "time", ""},
    {ftDateTime, "dateTime", ""},      {ftTimeStamp, "SQLdateTime", ""},
    {ftBytes, "bytes", ""},            {ftVarBytes, "bytes", "VarBytes"},
    {ftBlob, "bin.hex", "Binary"},     {ftMemo, "bin.hex", "Text"},
    {ftFmtMemo, "bin.hex", "Formatted"}, {ftGraphic, "bin.hex", "Graphics"},
    {ftTypedBinary, "bin.hex", "TypedBinary"}, {ftParadoxOle, "bin.hex", "Ole"},
    {ftDBaseOle, "bin.hex", "DBaseOle"}, {ftOraBlob, "bin.hex", "OraBlob"},
    {ftOraClob, "bin.hex", "OraClob"},
};

const TypeName* typeOf(TFieldType t) {
  for (const TypeName& n : kTypes)
    if (n.type == t) return &n;
  return nullptr;
}

// An exact pair wins, otherwise the plain entry is used: "i4" with "Autoinc" gives ftAutoInc, "i4"
// with an unlisted subtype gives ftInteger. Null means neither was found.
const TypeName* typeNamed(std::string_view fieldType, std::string_view subType) {
  const TypeName* plain = nullptr;
  for (const TypeName& n : kTypes) {
    if (!SameText(n.fieldType, fieldType)) continue;
    if (SameText(n.subType, subType)) return &n;
    if (!*n.subType && !plain) plain = &n;
  }
  return plain;  // an unknown subtype reads as the plain type
}

// Groups the types whose cells are converted to and from text in the same way. Wide is apart from
// Text because its cell holds UTF-16 units as raw bytes.
enum class Kind { Text, Wide, Int, Bool, Float, Bcd, Date, Time, DateTime, Binary };

Kind kindOf(TFieldType t) {
  switch (t) {
    case ftWideString: return Kind::Wide;
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint: return Kind::Int;
    case ftBoolean: return Kind::Bool;
    case ftFloat: case ftCurrency: return Kind::Float;
    case ftBCD: case ftFMTBcd: return Kind::Bcd;
    case ftDate: return Kind::Date;
    case ftTime: return Kind::Time;
    case ftDateTime: case ftTimeStamp: return Kind::DateTime;
    case ftString: case ftFixedChar: case ftGuid: return Kind::Text;
    default: return Kind::Binary;
  }
}

[[noreturn]] void invalid(const std::string& reason) { DatabaseError("Invalid data packet: " + reason); }

// ---------------------------------------------------------------- base64

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and emits four 6-bit digits, padding a short tail with '=': "Man"
// gives "TWFu", "Ma" gives "TWE=" and "M" gives "TQ==".
std::string toBase64(std::string_view in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap around for inputs shorter than two
  // bytes.
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8 |
                 static_cast<unsigned char>(in[i + 2]);
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += i + 1 < in.size() ? kB64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Collects 6 bits per digit and emits a byte once 8 are there. For "TQ==", 19 and 16 give 12 bits,
// 1232; shifted right by 4 that is 77, 'M', and the last 4 bits are dropped.
bool fromBase64(std::string_view in, std::string& out) {
  out.clear();
  unsigned acc = 0;
  int bits = 0;
  std::size_t pad = 0;
  for (char ch : in) {
    if (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t') continue;
    if (ch == '=') {
      ++pad;
      continue;
    }
    if (pad) return false;
    const char* p = std::strchr(kB64, ch);
    // strchr also finds the terminating zero of kB64, so a zero byte has to be refused on its own.
    if (!p || !ch) return false;
    // acc is not cleared between bytes: its old high bits are shifted out, and the mask on output
    // keeps just the byte wanted.
    acc = (acc << 6) | static_cast<unsigned>(p - kB64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return pad <= 2;
}

// ---------------------------------------------------------------- writing

// Appends UTF-8 text escaped for an attribute; beyond ASCII as character
// references unless utf8.
bool appendEscaped(std::string& out, std::string_view utf8Text, bool utf8) {
  for (std::size_t i = 0; i < utf8Text.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(utf8Text[i]);
    switch (ch) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      // Written as references because an XML parser turns a literal tab or line break in an
      // attribute into a space.
      case '\t': out += "&#9;"; continue;
      case '\n': out += "&#10;"; continue;
      case '\r': out += "&#13;"; continue;
      default: break;
    }
    // Other control characters are not allowed in XML 1.0 even as references. The text before this
    // one is already in out, so callers must discard out on false, as WritePacket does by raising
    // an error.
    if (ch < 0x20) return false;
    if (ch < 0x80 || utf8) {
      out += static_cast<char>(ch);
      continue;
    }
    // A UTF-8 sequence: decode one code point.
    int len = ch >= 0xF0 ? 4 : ch >= 0xE0 ? 3 : 2;
    unsigned cp = ch & (len == 4 ? 0x07 : len == 3 ? 0x0F : 0x1F);
    // Advances i past the bytes it uses and stops at the end of a cut-off sequence. C3 A9 starts
    // with 3 and becomes 3 * 64 + 41 = 233, written as &#233;.
    for (int k = 1; k < len && i + 1 < utf8Text.size(); ++k) cp = (cp << 6) | (utf8Text[++i] & 0x3F);
    out += "&#" + std::to_string(cp) + ";";
  }
  return true;
}

// Without a format or precision, to_chars gives the shortest text that reads back as the same
// double, with '.' in any locale.
std::string floatText(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string dateText(TDateTime dt) {
  std::uint16_t y, m, d;
  DecodeDate(dt, y, m, d);
  char b[16];
  std::snprintf(b, sizeof b, "%04u%02u%02u", static_cast<unsigned>(y), static_cast<unsigned>(m),
                static_cast<unsigned>(d));
  return b;
}

// The milliseconds follow the seconds without a separator: 9:05:07 and 40 ms gives "09:05:07040",
// the 11 characters parseTime accepts.
std::string timeText(TDateTime dt) {
  std::uint16_t h, mi, s, ms;
  DecodeTime(dt, h, mi, s, ms);
  char b[24];
  std::snprintf(b, sizeof b, "%02u:%02u:%02u%03u", static_cast<unsigned>(h), static_cast<unsigned>(mi),
                static_cast<unsigned>(s), static_cast<unsigned>(ms));
  return b;
}

// raw counts ten-thousandths: 12345 gives "1.2345". The sign is written apart because -5 has a
// whole part of 0, which would lose it; the result is "-0.0005".
std::string bcdText(std::int64_t raw) {
  const bool neg = raw < 0;
  // Magnitude without overflow for the smallest value.
  unsigned long long mag = neg ? 0ull - static_cast<unsigned long long>(raw) : static_cast<unsigned long long>(raw);
  char b[40];
  std::snprintf(b, sizeof b, "%s%llu.%04llu", neg ? "-" : "", mag / 10000, mag % 10000);
  return b;
}

// The cell's text in the packet, UTF-8; false when it cannot be written.
bool valueText(const Cell& c, Kind k, std::string& out) {
  switch (k) {
    case Kind::Text: out = AnsiToUtf8(c.text()); return true;
    case Kind::Wide: {
      std::string_view b = c.text();
      std::u16string w(b.size() / 2, u'\0');
      // Copied with memcpy because the cell's bytes need not be aligned for char16_t; an empty
      // string skips it.
      if (!w.empty()) std::memcpy(w.data(), b.data(), w.size() * 2);
      out = Utf16ToUtf8(w);
      return true;
    }
    case Kind::Int: out = std::to_string(c.asInt()); return true;
    case Kind::Bool: out = c.asInt() ? "TRUE" : "FALSE"; return true;
    case Kind::Float: out = floatText(c.asFloat()); return true;
    case Kind::Bcd: out = bcdText(c.asInt()); return true;
    case Kind::Date: out = dateText(c.asFloat()); return true;
    case Kind::Time: out = timeText(c.asFloat()); return true;
    case Kind::DateTime: out = dateText(c.asFloat()) + "T" + timeText(c.asFloat()); return true;
    case Kind::Binary: out = toBase64(c.text()); return true;
  }
  // The switch covers every Kind, so WritePacket can ignore the result.
  return false;
}

// ---------------------------------------------------------------- reading

bool parseInt(std::string_view s, std::int64_t& v) {
  // The whole text must be the number: "12x", " 12", "+12" and an empty text all fail, as does a
  // value beyond 64 bits.
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// Reads exactly n digits at a fixed position; v holds a usable number only when the result is
// true.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& v) {
  if (at + n > s.size()) return false;
  v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  return true;
}

bool parseDate(std::string_view s, TDateTime& dt) {
  int y, m, d;
  return s.size() == 8 && digits(s, 0, 4, y) && digits(s, 4, 2, m) && digits(s, 6, 2, d) &&
         TryEncodeDate(y, m, d, dt);
}

// HH:MM:SS with optional milliseconds (three digits).
bool parseTime(std::string_view s, TDateTime& dt) {
  int h, mi, sec, ms = 0;
  if (s.size() != 8 && s.size() != 11) return false;
  if (!digits(s, 0, 2, h) || s[2] != ':' || !digits(s, 3, 2, mi) || s[5] != ':' || !digits(s, 6, 2, sec)) return false;
  if (s.size() == 11 && !digits(s, 8, 3, ms)) return false;
  return TryEncodeTime(h, mi, sec, ms, dt);
}

bool parseBcd(std::string_view s, std::int64_t& raw) {
  // Set up once. '.' is fixed as the decimal separator to match bcdText, whatever the invariant
  // settings hold.
  static const TFormatSettings dot = [] {
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.DecimalSeparator = '.';
    fs.ThousandSeparator = '\0';
    return fs;
  }();
  Currency c;
  if (s.empty() || !TryStrToCurr(s, c, dot)) return false;
  raw = c.Raw();
  return true;
}

// The reverse of valueText. t is needed besides k because the integer types share one kind but
// differ in range; a result of false makes ReadPacket reject the packet.
bool cellFrom(std::string_view utf8, Kind k, TFieldType t, Cell& c) {
  switch (k) {
    case Kind::Text: c.setText(Utf8ToAnsi(utf8)); return true;
    case Kind::Wide: {
      std::u16string w = Utf8ToUtf16(utf8);
      std::string b(w.size() * 2, '\0');
      if (!w.empty()) std::memcpy(b.data(), w.data(), b.size());
      c.setText(b);
      return true;
    }
    case Kind::Int: {
      std::int64_t v;
      if (!parseInt(utf8, v)) return false;
      if (t == ftSmallint && (v < -32768 || v > 32767)) return false;
      if (t == ftWord && (v < 0 || v > 65535)) return false;
      if ((t == ftInteger || t == ftAutoInc) && (v < INT32_MIN || v > INT32_MAX)) return false;
      c.setInt(v);
      return true;
    }
    case Kind::Bool:
      if (SameText(utf8, "TRUE")) c.setInt(1);
      else if (SameText(utf8, "FALSE")) c.setInt(0);
      else return false;
      return true;
    case Kind::Float: {
      double v;
      auto r = std::from_chars(utf8.data(), utf8.data() + utf8.size(), v);
      // from_chars also accepts "inf" and "nan", hence the isfinite test.
      if (r.ec != std::errc() || r.ptr != utf8.data() + utf8.size() || utf8.empty() || !std::isfinite(v))
        return false;
      c.setFloat(v);
      return true;
    }
    case Kind::Bcd: {
      std::int64_t raw;
      if (!parseBcd(utf8, raw)) return false;
      c.setInt(raw);
      return true;
    }
    case Kind::Date: {
      TDateTime dt;
      if (!parseDate(utf8, dt)) return false;
      c.setFloat(dt);
      return true;
    }
    case Kind::Time: {
      TDateTime dt;
      if (!parseTime(utf8, dt)) return false;
      c.setFloat(dt);
      return true;
    }
    case Kind::DateTime: {
      // tm starts at 0, so a date without a 'T' part means midnight.
      TDateTime d, tm = 0;
      std::size_t sep = utf8.find('T');
      if (!parseDate(utf8.substr(0, sep), d)) return false;
      if (sep != std::string_view::npos && !parseTime(utf8.substr(sep + 1), tm)) return false;
      // In a TDateTime the fraction is the time of day whatever the sign, so before day 0 it is
      // subtracted: day -1 at 06:00 is -1 - 0.25 = -1.25, where adding would give -0.75, on
      // another day.
      c.setFloat(d < 0 ? d - tm : d + tm);
      return true;
    }
    case Kind::Binary: {
      std::string bytes;
      if (!fromBase64(utf8, bytes)) return false;
      c.setText(bytes);
      return true;
    }
  }
  return false;
}

// Frees the document when ReadPacket leaves, including by an exception from invalid().
struct DocFree {
  void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};

// The view points into the document and must not outlive it.
std::string_view nameOf(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

// libxml2 may keep an attribute's value as several child nodes, so they are joined. No children
// gives an empty string.
std::string attrText(const xmlAttr* a) {
  std::string out;
  for (const xmlNode* t = a->children; t; t = t->next)
    if (t->content) out += reinterpret_cast<const char*>(t->content);
  return out;
}

const xmlAttr* findAttr(const xmlNode* n, std::string_view name) {
  for (const xmlAttr* a = n->properties; a; a = a->next)
    if (SameText(reinterpret_cast<const char*>(a->name), name)) return a;
  return nullptr;
}

std::string attrOr(const xmlNode* n, std::string_view name, std::string def = {}) {
  const xmlAttr* a = findAttr(n, name);
  return a ? attrText(a) : def;
}

// Accepts a null parent, which lets lookups be nested without a test at each level.
const xmlNode* child(const xmlNode* n, std::string_view name) {
  for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && SameText(nameOf(c), name)) return c;
  return nullptr;
}

int intAttr(const xmlNode* n, std::string_view name, const std::string& what) {
  std::string s = attrOr(n, name);
  if (s.empty()) return 0;
  std::int64_t v;
  if (!parseInt(s, v) || v < 0 || v > INT32_MAX) invalid(Format("'%s' is not a valid %s of field '%s'", {s, std::string(name), what}));
  return static_cast<int>(v);
}

// An attribute name in ASCII: a letter or '_' first, then letters, digits, '_', '-' and '.'.
bool isXmlName(std::string_view s) {
  if (s.empty()) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(s[0])) return false;
  for (char c : s)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
  return true;
}

}  // namespace

// slots[i] is the column of fields[i] in each row, so slots needs an entry for every field. Kinds
// and escaped names are worked out once per field and reused for each row.
std::string WritePacket(const std::vector<PacketField>& fields, const std::vector<int>& slots,
                        const std::vector<PacketOutRow>& rows, bool utf8, const std::vector<PacketParam>& params) {
  std::vector<Kind> kinds;
  std::vector<std::string> names;
  std::string out = utf8 ? "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         : "<?xml version=\"1.0\" standalone=\"yes\"?>\n";
  out += "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
  for (const PacketField& f : fields) {
    const TypeName* tn = typeOf(f.type);
    if (!tn) DatabaseError(Format("Field type %s cannot be stored in a data packet", {std::string(FieldTypeName(f.type))}));
    std::string name;
    if (!appendEscaped(name, AnsiToUtf8(f.name), utf8))
      DatabaseError(Format("Field name '%s' cannot be written to a data packet", {f.name}));
    names.push_back(name);
    kinds.push_back(kindOf(f.type));
    out += "<FIELD attrname=\"" + name + "\" fieldtype=\"" + tn->fieldType + "\"";
    // For BCD types size is the number of decimals and WIDTH is the precision, 18 if none is set:
    // precision 10 and size 2 give WIDTH="10" DECIMALS="2". ReadPacket maps them back the same
    // way.
    if (kindOf(f.type) == Kind::Bcd) {
      out += " WIDTH=\"" + std::to_string(f.precision > 0 ? f.precision : 18) + "\" DECIMALS=\"" +
             std::to_string(f.size) + "\"";
    } else if (f.size > 0) {
      out += " WIDTH=\"" + std::to_string(f.size) + "\"";
    }
    if (*tn->subType) out += std::string(" SUBTYPE=\"") + tn->subType + "\"";
    if (f.required) out += " required=\"true\"";
    out += "/>";
  }
  out += "</FIELDS><PARAMS";
  for (const PacketParam& prm : params) {
    // Parameters are written as attributes of PARAMS, so the name itself must be valid in XML;
    // escaping could not rescue it.
    if (!isXmlName(prm.name) || SameText(prm.name, "RowState"))
      DatabaseError(Format("Parameter name '%s' cannot be written to a data packet", {prm.name}));
    out += " " + prm.name + "=\"";
    if (!appendEscaped(out, AnsiToUtf8(prm.value), utf8))
      DatabaseError(Format("The value of parameter '%s' has a control character and cannot be written to a data packet",
                           {prm.name}));
    out += "\"";
  }
  out += "/></METADATA><ROWDATA>";
  std::string text;
  for (const PacketOutRow& r : rows) {
    out += "<ROW";
    if (r.state != kRowPlain) out += " RowState=\"" + std::to_string(r.state) + "\"";
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const Cell& c = (*r.row)[static_cast<std::size_t>(slots[i])];
      // A null cell gets no attribute, while an empty string is written as an empty attribute, so
      // the two are distinct in the packet.
      if (c.isNull()) continue;
      valueText(c, kinds[i], text);
      out += " " + names[i] + "=\"";
      if (!appendEscaped(out, text, utf8))
        DatabaseError(Format("A value of field '%s' has a control character and cannot be written to a data packet",
                             {fields[i].name}));
      out += "\"";
    }
    out += "/>";
  }
  out += "</ROWDATA></DATAPACKET>\n";
  return out;
}

// Checks the document's shape, then reads the field definitions, since rows can only be parsed
// with their kinds known, then parameters and rows. The first problem found raises an error and
// nothing is returned.
Packet ReadPacket(std::string_view bytes) {
  if (bytes.empty()) invalid("the packet is empty");
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) invalid("the packet is too large");
  // No network, no DTD loading, no entity substitution.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options));
  if (!doc) {
    const xmlError* e = xmlGetLastError();
    std::string why = e && e->message ? e->message : "not an XML document";
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
    invalid(Format("%s (line %d)", {why, e ? e->line : 0}));
  }
  if (doc->intSubset || doc->extSubset) invalid("a document type declaration is not allowed");
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root || !SameText(nameOf(root), "DATAPACKET")) invalid("the root element is not DATAPACKET");
  const xmlNode* fieldsNode = child(child(root, "METADATA"), "FIELDS");
  if (!fieldsNode) invalid("METADATA/FIELDS is missing");
  Packet p;
  std::vector<Kind> kinds;
  NameMap<int> byName;
  for (const xmlNode* f = fieldsNode->children; f; f = f->next) {
    if (f->type != XML_ELEMENT_NODE) continue;
    if (!SameText(nameOf(f), "FIELD")) invalid(Format("unexpected element '%s' in FIELDS", {std::string(nameOf(f))}));
    PacketField pf;
    pf.name = Utf8ToAnsi(attrOr(f, "attrname"));
    if (pf.name.empty()) invalid("a FIELD has no attrname");
    std::string ft = attrOr(f, "fieldtype"), st = attrOr(f, "SUBTYPE");
    const TypeName* tn = typeNamed(ft, st);
    if (!tn) invalid(Format("field '%s' has an unknown type '%s'", {pf.name, ft}));
    pf.type = tn->type;
    if (kindOf(pf.type) == Kind::Bcd) {
      pf.precision = intAttr(f, "WIDTH", pf.name);
      pf.size = intAttr(f, "DECIMALS", pf.name);
    } else {
      pf.size = intAttr(f, "WIDTH", pf.name);
    }
    pf.required = SameText(attrOr(f, "required"), "true");
    // The map gets the index the field is about to have, so this must come before the push_back; a
    // failed emplace means the name is taken.
    if (!byName.emplace(pf.name, static_cast<int>(p.fields.size())).second)
      invalid(Format("field '%s' appears twice", {pf.name}));
    kinds.push_back(kindOf(pf.type));
    p.fields.push_back(std::move(pf));
  }
  if (p.fields.empty()) invalid("the packet defines no fields");
  // PARAMS may be missing; each of its attributes becomes one parameter.
  if (const xmlNode* params = child(child(root, "METADATA"), "PARAMS"))
    for (const xmlAttr* a = params->properties; a; a = a->next)
      p.params.push_back({Utf8ToAnsi(reinterpret_cast<const char*>(a->name)), Utf8ToAnsi(attrText(a))});
  const xmlNode* rowData = child(root, "ROWDATA");
  int rowNo = 0;
  for (const xmlNode* r = rowData ? rowData->children : nullptr; r; r = r->next) {
    if (r->type != XML_ELEMENT_NODE) continue;
    ++rowNo;
    if (!SameText(nameOf(r), "ROW")) invalid(Format("unexpected element '%s' in ROWDATA", {std::string(nameOf(r))}));
    PacketRow pr;
    pr.row.reset(Row::create(static_cast<std::uint32_t>(p.fields.size())));
    for (const xmlAttr* a = r->properties; a; a = a->next) {
      std::string an = Utf8ToAnsi(reinterpret_cast<const char*>(a->name));
      std::string value = attrText(a);
      if (SameText(an, "RowState")) {
        std::int64_t s;
        // Only the range is checked here; whether an original is followed by its modified row is
        // checked by LoadFromString.
        if (!parseInt(value, s) || s < 0 || s > 15) invalid(Format("row %d has an invalid RowState '%s'", {rowNo, value}));
        pr.state = static_cast<int>(s);
        continue;
      }
      auto it = byName.find(an);
      if (it == byName.end()) invalid(Format("row %d names an unknown field '%s'", {rowNo, an}));
      const auto i = static_cast<std::size_t>(it->second);
      // Takes the UTF-8 text, since cellFrom converts it itself according to the kind.
      if (!cellFrom(value, kinds[i], p.fields[i].type, (*pr.row)[i]))
        invalid(Format("'%s' is not a valid value for field '%s' (row %d)", {Utf8ToAnsi(value), p.fields[i].name, rowNo}));
    }
    p.rows.push_back(std::move(pr));
  }
  return p;
}

}  // namespace quorvix::dbimpl
