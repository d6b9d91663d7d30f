// Compiles patterns with PCRE2 against hand-built Windows-1252 character tables and reports
// matches as byte offsets into the caller's text. The tables are built on first use and shared,
// because PCRE2 keeps a pointer to them instead of a copy. IsMatch, MatchAll and the list's Find
// all go through Match, the one place that runs pcre2_match. Results hold a view of the subject,
// so that text must outlive them. The code unit width has to be defined before pcre2.h, which
// picks its function names by it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/rtl/classes/regex.h"

#include <pcre2.h>

#include <array>
#include <cstring>

#include "platform/rtl/sysutils/format.h"

namespace quorvix {

namespace {

// Layout of PCRE2's character tables (pcre2_maketables): lower-case map,
// flip-case map, ten 32-byte class bitmaps, then a type byte per character.
constexpr std::size_t kLccOffset = 0;
constexpr std::size_t kFccOffset = 256;
constexpr std::size_t kCbitsOffset = 512;
constexpr std::size_t kCbitSpace = 0, kCbitXdigit = 32, kCbitDigit = 64, kCbitUpper = 96, kCbitLower = 128,
                      kCbitWord = 160, kCbitGraph = 192, kCbitPrint = 224, kCbitPunct = 256, kCbitCntrl = 288;
constexpr std::size_t kCbitLength = 320;
// The type bytes start at 512 + 320 = 832, and 256 of them bring the total to 1088.
constexpr std::size_t kCtypesOffset = kCbitsOffset + kCbitLength;
constexpr std::size_t kTablesLength = kCtypesOffset + 256;
// PCRE2 reads the type bytes directly, so these bits must equal its internal ones.
constexpr unsigned char kCtypeSpace = 0x01, kCtypeLetter = 0x02, kCtypeLcLetter = 0x04, kCtypeDigit = 0x08,
                        kCtypeWord = 0x10;

// Windows-1252 letters and their case partners (0 when none).
struct Cp1252 {
  std::array<unsigned char, 256> upper{}, lower{};
  std::array<bool, 256> isUpper{}, isLower{};
  Cp1252() {
    // Start with each byte as its own partner, so one that gets no pair maps to itself.
    for (int i = 0; i < 256; ++i) upper[i] = lower[i] = static_cast<unsigned char>(i);
    auto pair = [&](int up, int low) {
      isUpper[up] = isLower[low] = true;
      lower[up] = static_cast<unsigned char>(low);
      upper[low] = static_cast<unsigned char>(up);
    };
    for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
    // 0xC9 pairs with 0xE9, for example. 0xD7 and 0xF7 are the multiplication and division signs,
    // not letters. Stopping at 0xDE keeps sharp s (0xDF) from being paired with 0xFF, which
    // belongs to 0x9F.
    for (int c = 0xC0; c <= 0xDE; ++c)
      if (c != 0xD7) pair(c, c + 32);
    pair(0x8A, 0x9A);  // S caron
    pair(0x8C, 0x9C);  // OE
    pair(0x8E, 0x9E);  // Z caron
    pair(0x9F, 0xFF);  // Y diaeresis
    // Lower-case letters without a capital in this code page: they count as letters but keep the
    // identity mapping, so caseless matching does not fold them.
    for (int c : {0x83, 0xAA, 0xBA, 0xDF}) isLower[c] = true;  // f hook, ordinals, sharp s
  }
};

// Bytes without a character in Windows-1252; they stay out of the print, graph and punct classes.
bool unassigned(int c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

std::array<unsigned char, kTablesLength> buildTables() {
  Cp1252 cp;
  std::array<unsigned char, kTablesLength> t{};
  auto setBit = [&](std::size_t cbit, int c) {
    // One bit per character, lowest bit first: 'A' (65) is bit 1 of byte 8 in its bitmap.
    t[kCbitsOffset + cbit + static_cast<std::size_t>(c) / 8] |= static_cast<unsigned char>(1u << (c & 7));
  };
  for (int c = 0; c < 256; ++c) {
    std::size_t i = static_cast<std::size_t>(c);
    bool up = cp.isUpper[i], low = cp.isLower[i];
    bool alpha = up || low;
    bool digit = c >= '0' && c <= '9';
    bool xdigit = digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    bool space = c == ' ' || (c >= 0x09 && c <= 0x0D);
    bool cntrl = c < 0x20 || c == 0x7F;
    bool print = !cntrl && !unassigned(c);
    // The no-break space 0xA0 is printable but leaves no mark, and it is not in the space class
    // either, so \s does not match it.
    bool graph = print && c != ' ' && c != 0xA0;
    bool punct = graph && !alpha && !digit;
    t[kLccOffset + i] = cp.lower[i];
    t[kFccOffset + i] = up ? cp.lower[i] : low ? cp.upper[i] : static_cast<unsigned char>(c);
    if (space) setBit(kCbitSpace, c);
    if (xdigit) setBit(kCbitXdigit, c);
    if (digit) setBit(kCbitDigit, c);
    if (up) setBit(kCbitUpper, c);
    if (low) setBit(kCbitLower, c);
    if (alpha || digit || c == '_') setBit(kCbitWord, c);
    if (graph) setBit(kCbitGraph, c);
    if (print) setBit(kCbitPrint, c);
    if (punct) setBit(kCbitPunct, c);
    if (cntrl) setBit(kCbitCntrl, c);
    unsigned char type = 0;
    if (space) type |= kCtypeSpace;
    if (alpha) type |= kCtypeLetter;
    if (low) type |= kCtypeLcLetter;
    if (digit) type |= kCtypeDigit;
    if (alpha || digit || c == '_') type |= kCtypeWord;
    t[kCtypesOffset + i] = type;
  }
  return t;
}

std::string pcreMessage(int code) {
  PCRE2_UCHAR buf[256];
  int n = pcre2_get_error_message(code, buf, sizeof buf);
  // A negative result means an unknown code or a message too long for the buffer.
  if (n < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

}  // namespace

const unsigned char* Cp1252RegexTables() noexcept {
  static const std::array<unsigned char, kTablesLength> tables = buildTables();
  return tables.data();
}

std::string TRegexMatch::Text(int group) const {
  if (group < 0 || static_cast<std::size_t>(group) >= groups.size()) return std::string();
  const Group& g = groups[static_cast<std::size_t>(group)];
  return g.matched ? std::string(subject.substr(g.offset, g.length)) : std::string();
}

struct TRegularExpression::Impl {
  pcre2_code* code = nullptr;
  bool anchored = false;
  // Also runs when the constructor throws on a bad pattern; code is then still null, which
  // pcre2_code_free accepts.
  ~Impl() { pcre2_code_free(code); }
};

TRegularExpression::TRegularExpression(std::string_view pattern, TRegexOptions options)
    : pattern_(pattern), impl_(std::make_unique<Impl>()) {
  pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
  if (!ctx) throw ERegularExpressionError("Error in regular expression: out of memory");
  pcre2_set_character_tables(ctx, Cp1252RegexTables());
  // CR, LF and CR LF end a line. Byte 0x85, NEL elsewhere, is an ellipsis in
  // Windows-1252 text and must stay an ordinary character.
  pcre2_set_newline(ctx, PCRE2_NEWLINE_ANYCRLF);
  // Limits \R to CR, LF and CR LF, so that it does not take byte 0x85 either.
  pcre2_set_bsr(ctx, PCRE2_BSR_ANYCRLF);
  uint32_t flags = 0;
  if (options.caseless) flags |= PCRE2_CASELESS;
  if (options.multiline) flags |= PCRE2_MULTILINE;
  if (options.dotAll) flags |= PCRE2_DOTALL;
  if (options.extended) flags |= PCRE2_EXTENDED;
  int error = 0;
  PCRE2_SIZE offset = 0;
  impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(), flags, &error,
                              &offset, ctx);
  pcre2_compile_context_free(ctx);
  if (!impl_->code) {
    throw ERegularExpressionError(Format("Error in regular expression at offset %d: %s",
                                         {static_cast<long long>(offset), pcreMessage(error)}));
  }
  // Anchoring is not compiled in; Match applies it on each call, relative to its start offset.
  impl_->anchored = options.anchored;
}

// Defaulted here because unique_ptr needs the complete Impl to delete it. A moved-from object has
// no Impl and must be assigned again before it matches.
TRegularExpression::~TRegularExpression() = default;
TRegularExpression::TRegularExpression(TRegularExpression&&) noexcept = default;
TRegularExpression& TRegularExpression::operator=(TRegularExpression&&) noexcept = default;

int TRegularExpression::CaptureCount() const noexcept {
  uint32_t n = 0;
  pcre2_pattern_info(impl_->code, PCRE2_INFO_CAPTURECOUNT, &n);
  return static_cast<int>(n);
}

int TRegularExpression::GroupNumber(std::string_view name) const {
  // PCRE2 expects a zero-terminated name, which a string_view does not promise.
  std::string n(name);
  int rc = pcre2_substring_number_from_name(impl_->code, reinterpret_cast<PCRE2_SPTR>(n.c_str()));
  // A name shared by several groups is ambiguous to PCRE2 and gives -1 as well.
  return rc < 0 ? -1 : rc;
}

bool TRegularExpression::Match(std::string_view subject, TRegexMatch& match, std::size_t startOffset) const {
  // Cleared first, so a failed call leaves no groups from an earlier match.
  match = TRegexMatch{};
  if (startOffset > subject.size()) return false;
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(impl_->code, nullptr);
  if (!md) throw ERegularExpressionError("Error matching regular expression: out of memory");
  // Refusing an empty match makes PCRE2 look further: a* on "baa" gives offset 1, length 2.
  uint32_t flags = PCRE2_NOTEMPTY;
  if (impl_->anchored) flags |= PCRE2_ANCHORED;
  // An empty subject has no data pointer to speak of; PCRE2 wants a valid one.
  PCRE2_SPTR data = reinterpret_cast<PCRE2_SPTR>(subject.empty() ? "" : subject.data());
  int rc = pcre2_match(impl_->code, data, subject.size(), startOffset, flags, md, nullptr);
  if (rc == PCRE2_ERROR_NOMATCH || rc == PCRE2_ERROR_PARTIAL) {
    pcre2_match_data_free(md);
    return false;
  }
  if (rc < 0) {
    // The match data is freed by hand, so this must happen before the throw.
    std::string msg = pcreMessage(rc);
    pcre2_match_data_free(md);
    throw ERegularExpressionError(Format("Error matching regular expression: %s", {msg}));
  }
  uint32_t pairs = pcre2_get_ovector_count(md);
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  // Sized by the pattern, not by rc, so groups that took no part still exist as unmatched: (a)|(b)
  // on "a" gives three entries, the last unmatched.
  std::size_t groups = static_cast<std::size_t>(CaptureCount()) + 1;
  match.subject = subject;
  match.groups.resize(groups);
  for (std::size_t i = 0; i < groups && i < pairs; ++i) {
    if (ov[2 * i] == PCRE2_UNSET) continue;
    match.groups[i].matched = true;
    match.groups[i].offset = ov[2 * i];
    match.groups[i].length = ov[2 * i + 1] - ov[2 * i];
  }
  pcre2_match_data_free(md);
  return true;
}

bool TRegularExpression::IsMatch(std::string_view subject, std::size_t startOffset) const {
  TRegexMatch m;
  return Match(subject, m, startOffset);
}

std::vector<TRegexMatch> TRegularExpression::MatchAll(std::string_view subject) const {
  std::vector<TRegexMatch> out;
  std::size_t start = 0;
  TRegexMatch m;
  // Passing the whole subject with an offset, not a shortened one, lets lookbehind and ^ see the
  // text before start.
  while (start <= subject.size() && Match(subject, m, start)) {
    // \K can report a match ending before its start; step on by one then.
    std::size_t end = m.groups[0].offset + m.groups[0].length;
    // start grows on each pass, so the loop ends: a+ on "aab a" matches at 0 and 4, moving start
    // to 2 and then 5, where the last try fails.
    start = end > start ? end : start + 1;
    out.push_back(std::move(m));
  }
  return out;
}

int TRegularExpressionList::Add(std::string_view pattern, TRegexOptions options) {
  // A pattern that does not compile throws here and leaves the list as it was.
  items_.emplace_back(pattern, options);
  return Count() - 1;
}

int TRegularExpressionList::Find(std::string_view subject, TRegexMatch* match) const {
  int best = -1;
  TRegexMatch bestMatch, m;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (!items_[i].Match(subject, m)) continue;
    // The strict comparison lets the earlier pattern keep a tie. With "cd" and "ab" on "abcd", the
    // first matches at 2, the second at 0, and index 1 wins.
    if (best < 0 || m.Position() < bestMatch.Position()) {
      best = static_cast<int>(i);
      bestMatch = std::move(m);
      if (bestMatch.Position() == 0) break;  // nothing can start earlier
    }
  }
  // When nothing matches, the caller's match is left untouched, unlike in Match.
  if (match && best >= 0) *match = std::move(bestMatch);
  return best;
}

}  // namespace quorvix
