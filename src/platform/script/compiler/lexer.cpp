/*
 * Turns source text into tokens one at a time, using a stack of text frames whose top is the text
 * being read. Each request first skips blanks, comments, directives and inactive text, then reads
 * a single token at the frame's position. A directive can push an included text, which is read to
 * its end and popped before the including text goes on just after the directive. Rows and line
 * starts are kept per frame, so a position must be computed before later line breaks are counted.
 * Lexical errors are thrown, which ends the run.
 */
#include "platform/script/compiler/lexer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvix::script {

namespace {

struct Keyword {
  const char* upper;
  Tok tok;
};

// Sorted by name for binary search.
constexpr Keyword kKeywords[] = {
    {"AND", Tok::KwAnd}, {"ARRAY", Tok::KwArray}, {"AS", Tok::KwAs}, {"BEGIN", Tok::KwBegin},
    {"CASE", Tok::KwCase}, {"CHR", Tok::KwChr}, {"CLASS", Tok::KwClass}, {"CONST", Tok::KwConst},
    {"CONSTRUCTOR", Tok::KwConstructor}, {"DESTRUCTOR", Tok::KwDestructor}, {"DIV", Tok::KwDiv},
    {"DO", Tok::KwDo}, {"DOWNTO", Tok::KwDownto}, {"ELSE", Tok::KwElse}, {"END", Tok::KwEnd},
    {"EXCEPT", Tok::KwExcept}, {"EXIT", Tok::KwExit}, {"EXPORT", Tok::KwExport},
    {"EXTERNAL", Tok::KwExternal}, {"FINALIZATION", Tok::KwFinalization},
    {"FINALLY", Tok::KwFinally}, {"FOR", Tok::KwFor}, {"FORWARD", Tok::KwForward},
    {"FUNCTION", Tok::KwFunction}, {"GOTO", Tok::KwGoto}, {"IF", Tok::KwIf},
    {"IMPLEMENTATION", Tok::KwImplementation}, {"IN", Tok::KwIn},
    {"INHERITED", Tok::KwInherited}, {"INITIALIZATION", Tok::KwInitialization},
    {"INTERFACE", Tok::KwInterface}, {"IS", Tok::KwIs}, {"LABEL", Tok::KwLabel},
    {"MOD", Tok::KwMod}, {"NIL", Tok::KwNil}, {"NOT", Tok::KwNot}, {"OF", Tok::KwOf},
    {"OR", Tok::KwOr}, {"ORD", Tok::KwOrd}, {"OUT", Tok::KwOut}, {"OVERRIDE", Tok::KwOverride},
    {"PRIVATE", Tok::KwPrivate}, {"PROCEDURE", Tok::KwProcedure}, {"PROGRAM", Tok::KwProgram},
    {"PROPERTY", Tok::KwProperty}, {"PROTECTED", Tok::KwProtected}, {"PUBLIC", Tok::KwPublic},
    {"PUBLISHED", Tok::KwPublished}, {"RECORD", Tok::KwRecord}, {"REPEAT", Tok::KwRepeat},
    {"SET", Tok::KwSet}, {"SHL", Tok::KwShl}, {"SHR", Tok::KwShr}, {"THEN", Tok::KwThen},
    {"TO", Tok::KwTo}, {"TRY", Tok::KwTry}, {"TYPE", Tok::KwType}, {"UNIT", Tok::KwUnit},
    {"UNTIL", Tok::KwUntil}, {"USES", Tok::KwUses}, {"VAR", Tok::KwVar},
    {"VIRTUAL", Tok::KwVirtual}, {"WHILE", Tok::KwWhile}, {"WITH", Tok::KwWith},
    {"XOR", Tok::KwXor},
};

inline bool isIdentStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
inline bool isIdentChar(unsigned char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }
inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Ignores ASCII case by upper-casing into a buffer, so "Begin" finds BEGIN. The shortest entries
// have 2 letters and the longest, IMPLEMENTATION and INITIALIZATION, have 14; the length test
// relies on that and also keeps the copy and its final zero inside 16 bytes. A longer keyword
// needs the test raised and, past 15 letters, the buffer too.
Tok keywordOf(std::string_view s) {
  if (s.size() < 2 || s.size() > 14) return Tok::Ident;
  char buf[16];
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    buf[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  buf[s.size()] = 0;
  std::size_t lo = 0, hi = std::size(kKeywords);
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    int c = std::strcmp(kKeywords[mid].upper, buf);
    if (c == 0) return kKeywords[mid].tok;
    if (c < 0) lo = mid + 1; else hi = mid;
  }
  return Tok::Ident;
}

}  // namespace

const char* tokenSpelling(Tok t) {
  switch (t) {
    case Tok::Eof: return "end of file";
    case Tok::Ident: return "identifier";
    case Tok::IntLit: return "integer";
    case Tok::FloatLit: return "number";
    case Tok::StrLit: return "string";
    case Tok::Assign: return ":=";
    case Tok::Eq: return "=";
    case Tok::Ne: return "<>";
    case Tok::Lt: return "<";
    case Tok::Le: return "<=";
    case Tok::Gt: return ">";
    case Tok::Ge: return ">=";
    case Tok::Plus: return "+";
    case Tok::Minus: return "-";
    case Tok::Star: return "*";
    case Tok::Slash: return "/";
    case Tok::LParen: return "(";
    case Tok::RParen: return ")";
    case Tok::LBracket: return "[";
    case Tok::RBracket: return "]";
    case Tok::Comma: return ",";
    case Tok::Semi: return ";";
    case Tok::Colon: return ":";
    case Tok::Dot: return ".";
    case Tok::DotDot: return "..";
    case Tok::At: return "@";
    case Tok::Caret: return "^";
    default: break;
  }
  for (const auto& k : kKeywords) {
    if (k.tok == t) return k.upper;
  }
  return "?";
}

// The main text becomes the bottom frame with module index 0. Frames hold views, so the text must
// outlive the lexer and the tokens taken from it.
Lexer::Lexer(std::string_view mainText, std::string mainModule, const CompilerSettings* settings,
             std::vector<std::string>* modules)
    : preprocessor_(std::move(mainModule), settings, modules) {
  Frame f;
  f.text = mainText;
  f.module = 0;
  frames_.push_back(f);
}

// Columns count bytes from 1: with a line starting at offset 10, offset 14 is column 5. The
// frame's row and line start must still be those of the line holding `at`.
SourcePos Lexer::posAt(const Frame& f, std::size_t at) const {
  SourcePos p;
  p.module = f.module;
  p.row = f.row;
  p.col = static_cast<std::uint32_t>(at - f.lineStart + 1);
  return p;
}

void Lexer::lexError(const Frame& f, std::size_t at, const char* text) {
  throw CompileError{posAt(f, at), text};
}

void Lexer::newline(Frame& f, std::size_t at) {
  ++f.row;
  f.lineStart = at;
}

// Returns true with the frame at the first character of an active token, and false when the frame
// has ended or an include was pushed; next() tells these two apart by the stack depth.
bool Lexer::skipTrivia(Frame& f) {
  const std::string_view t = f.text;
  const std::size_t n = t.size();
  const bool pp = preprocessor_.enabled();
  for (;;) {
    // A reference, so each advance is at once the frame's saved position.
    std::size_t& i = f.pos;
    if (i >= n) return false;
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == 0) {
      ++i;
      continue;
    }
    if (c == '\n') {
      ++i;
      newline(f, i);
      continue;
    }
    if (c == '\r') {
      ++i;
      if (i < n && t[i] == '\n') ++i;
      newline(f, i);
      continue;
    }
    if (c == '/' && i + 1 < n && t[i + 1] == '/') {
      while (i < n && t[i] != '\n' && t[i] != '\r') ++i;
      continue;
    }
    if (c == '{') {
      // Taken before the scan, which moves the row on for each break inside the comment; errors
      // then point at the opening brace.
      const SourcePos p0 = posAt(f, i);
      bool isDirective = pp && i + 1 < n && t[i + 1] == '$';
      std::size_t j = i + 1;
      while (j < n && t[j] != '}') {
        if (t[j] == '\n') newline(f, j + 1);
        else if (t[j] == '\r') {
          if (j + 1 < n && t[j + 1] == '\n') ++j;
          newline(f, j + 1);
        }
        ++j;
      }
      if (j >= n) {
        // An unclosed directive is reported even in an inactive region, while an unclosed plain
        // comment there just ends the frame.
        f.pos = n;
        if (isDirective) preprocessor_.error(p0, "Unterminated directive");
        if (!preprocessor_.active()) return false;
        throw CompileError{p0, "Comment error"};
      }
      std::size_t bodyStart = i + 2;
      // Step past the brace before the directive is handled: if it pushes an include, this frame
      // later resumes here and does not run the directive again.
      i = j + 1;
      if (isDirective) {
        Preprocessor::Include inc;
        if (preprocessor_.directive(t.substr(bodyStart, j - bodyStart), p0, f.module, inc)) {
          // An include pushes a new source: lex from it first (`f` is stale then).
          Frame nf;
          nf.text = inc.text;
          nf.module = inc.module;
          frames_.push_back(nf);
          return false;
        }
      }
      continue;
    }
    if (c == '(' && i + 1 < n && t[i + 1] == '*') {
      const SourcePos p0 = posAt(f, i);
      std::size_t j = i + 2;
      // The closing test reads two characters, so the scan stops one short of the end; starting at
      // i + 2 keeps "(*)" from closing itself.
      while (j + 1 < n && !(t[j] == '*' && t[j + 1] == ')')) {
        if (t[j] == '\n') newline(f, j + 1);
        else if (t[j] == '\r') {
          if (t[j + 1] == '\n') ++j;
          newline(f, j + 1);
        }
        ++j;
      }
      if (j + 1 >= n) {
        f.pos = n;
        if (!preprocessor_.active()) return false;
        throw CompileError{p0, "Comment error"};
      }
      i = j + 2;
      continue;
    }
    // Comments and directives are handled before this test, so a directive inside an inactive
    // region is still seen and can end it.
    if (!preprocessor_.active()) {
      skipInactiveToken(f);
      continue;
    }
    return true;
  }
}

// Inactive text: strings are skipped so that `{$` inside them is no directive;
// nothing here is an error.
void Lexer::skipInactiveToken(Frame& f) {
  const std::string_view t = f.text;
  std::size_t& i = f.pos;
  // A string ends at its quote or at the line break, so an apostrophe in inactive prose hides the
  // rest of one line at most; the break is left for skipTrivia() to count.
  if (t[i] == '\'') {
    ++i;
    while (i < t.size() && t[i] != '\'' && t[i] != '\n' && t[i] != '\r') ++i;
    if (i < t.size() && t[i] == '\'') ++i;
    return;
  }
  ++i;
}

void Lexer::drainAfterEnd() {
  if (!preprocessor_.enabled()) return;
  preprocessor_.drain();
  Token t;
  next(t);  // inactive text yields no token: this runs to the end
}

void Lexer::next(Token& out) {
  for (;;) {
    const std::size_t depth = frames_.size();
    if (skipTrivia(frames_.back())) {
      lexToken(frames_.back(), out);
      lastPos_ = out.pos;
      return;
    }
    if (frames_.size() != depth) continue;  // entered an include file
    Frame& f = frames_.back();
    if (frames_.size() > 1) {
      frames_.pop_back();
      preprocessor_.leaveInclude();
      continue;
    }
    // Only the end of the main text gets here, so finish() runs with no include left on the stack.
    // lastPos_ is not updated and stays at the last real token.
    preprocessor_.finish(posAt(f, f.pos));
    out.kind = Tok::Eof;
    out.pos = posAt(f, f.pos);
    out.text = {};
    return;
  }
}

// Sets only the value fields that belong to the kind it finds; the others keep what an earlier
// token left in a reused `out`, so read them only after checking the kind. The first character
// selects words, numbers and strings; the rest are symbols of one or two characters.
void Lexer::lexToken(Frame& f, Token& out) {
  const std::string_view t = f.text;
  const std::size_t n = t.size();
  std::size_t i = f.pos;
  out.pos = posAt(f, i);
  unsigned char c = static_cast<unsigned char>(t[i]);
  if (isIdentStart(c)) {
    std::size_t j = i + 1;
    while (j < n && isIdentChar(static_cast<unsigned char>(t[j]))) ++j;
    out.text = t.substr(i, j - i);
    out.kind = keywordOf(out.text);
    f.pos = j;
    return;
  }
  if (isDigit(c) || c == '$') {
    lexNumber(f, out);
    return;
  }
  if (c == '\'' || c == '#') {
    lexString(f, out);
    return;
  }
  Tok k;
  std::size_t len = 1;
  unsigned char d = i + 1 < n ? static_cast<unsigned char>(t[i + 1]) : 0;
  switch (c) {
    case ':': if (d == '=') { k = Tok::Assign; len = 2; } else k = Tok::Colon; break;
    case '=': k = Tok::Eq; break;
    case '<':
      if (d == '>') { k = Tok::Ne; len = 2; }
      else if (d == '=') { k = Tok::Le; len = 2; }
      else k = Tok::Lt;
      break;
    case '>': if (d == '=') { k = Tok::Ge; len = 2; } else k = Tok::Gt; break;
    case '+': k = Tok::Plus; break;
    case '-': k = Tok::Minus; break;
    case '*': k = Tok::Star; break;
    case '/': k = Tok::Slash; break;
    case '(': k = Tok::LParen; break;
    case ')': k = Tok::RParen; break;
    case '[': k = Tok::LBracket; break;
    case ']': k = Tok::RBracket; break;
    case ',': k = Tok::Comma; break;
    case ';': k = Tok::Semi; break;
    case '.': if (d == '.') { k = Tok::DotDot; len = 2; } else k = Tok::Dot; break;
    case '@': k = Tok::At; break;
    case '^': k = Tok::Caret; break;
    default: lexError(f, i, "Syntax error");
  }
  out.kind = k;
  out.text = t.substr(i, len);
  f.pos = i + len;
}

void Lexer::lexNumber(Frame& f, Token& out) {
  const std::string_view t = f.text;
  const std::size_t n = t.size();
  std::size_t i = f.pos;
  const std::size_t start = i;
  out.intTooLarge = false;
  if (t[i] == '$') {
    ++i;
    std::uint64_t v = 0;
    std::size_t digits = 0;
    while (i < n && hexValue(static_cast<unsigned char>(t[i])) >= 0) {
      // The next shift drops the top four bits, so a bit set there means overflow: 16 digits fit,
      // but a 17th after a nonzero first digit does not. The value then wraps and only the flag
      // tells.
      if (v >> 60) out.intTooLarge = true;
      v = (v << 4) | static_cast<std::uint64_t>(hexValue(static_cast<unsigned char>(t[i])));
      ++i;
      ++digits;
    }
    if (digits == 0) lexError(f, start, "Syntax error");
    if (i < n && isIdentChar(static_cast<unsigned char>(t[i]))) lexError(f, start, "Syntax error");
    out.kind = Tok::IntLit;
    out.intValue = v;
    out.text = t.substr(start, i - start);
    f.pos = i;
    return;
  }
  std::uint64_t v = 0;
  while (i < n && isDigit(static_cast<unsigned char>(t[i]))) {
    std::uint64_t dgt = static_cast<std::uint64_t>(t[i] - '0');
    // Tests before multiplying whether v * 10 + dgt would pass UINT64_MAX: at v =
    // 1844674407370955161 a digit 5 still fits and a 6 sets the flag.
    if (v > (UINT64_MAX - dgt) / 10) out.intTooLarge = true;
    v = v * 10 + dgt;
    ++i;
  }
  bool isFloat = false;
  // Two dots are a range, so "1..5" leaves "1" as an integer, while "1." with no second dot is a
  // float.
  if (i < n && t[i] == '.' && !(i + 1 < n && t[i + 1] == '.')) {
    isFloat = true;
    ++i;
    while (i < n && isDigit(static_cast<unsigned char>(t[i]))) ++i;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    // The exponent is taken only if a digit follows: "2e-3" is one float, but in "2e" the 'e'
    // stays behind and fails the identifier check below.
    std::size_t j = i + 1;
    if (j < n && (t[j] == '+' || t[j] == '-')) ++j;
    if (j < n && isDigit(static_cast<unsigned char>(t[j]))) {
      isFloat = true;
      i = j;
      while (i < n && isDigit(static_cast<unsigned char>(t[i]))) ++i;
    }
  }
  if (i < n && isIdentChar(static_cast<unsigned char>(t[i]))) lexError(f, start, "Syntax error");
  out.text = t.substr(start, i - start);
  f.pos = i;
  if (isFloat) {
    // strtold needs a terminated buffer; literals are short.
    std::string buf(out.text);
    out.kind = Tok::FloatLit;
    out.floatValue = std::strtold(buf.c_str(), nullptr);
    return;
  }
  out.kind = Tok::IntLit;
  out.intValue = v;
}

// Joins quoted pieces and # codes that touch into one literal: 'ab'#13'c' gives four bytes. Errors
// point at the start of the literal, except the one for a piece set apart by blanks, which points
// at that piece.
void Lexer::lexString(Frame& f, Token& out) {
  const std::string_view t = f.text;
  const std::size_t n = t.size();
  std::size_t i = f.pos;
  const std::size_t start = i;
  out.str.clear();
  out.wideChar = false;
  std::uint32_t lastCode = 0;
  while (i < n && (t[i] == '\'' || t[i] == '#')) {
    if (t[i] == '\'') {
      ++i;
      for (;;) {
        if (i >= n || t[i] == '\n' || t[i] == '\r') lexError(f, start, "String error");
        if (t[i] == '\'') {
          // A doubled quote stands for one quote in the value, so '''' yields a single-character
          // literal.
          if (i + 1 < n && t[i + 1] == '\'') {
            out.str += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out.str += t[i];
        lastCode = static_cast<unsigned char>(t[i]);
        ++i;
      }
      if (out.str.size() > kMaxStringConstant) lexError(f, start, "String constant too long");
    } else {
      ++i;
      std::uint64_t code = 0;
      std::size_t digits = 0;
      if (i < n && t[i] == '$') {
        ++i;
        while (i < n && hexValue(static_cast<unsigned char>(t[i])) >= 0) {
          code = code * 16 + static_cast<std::uint64_t>(hexValue(static_cast<unsigned char>(t[i])));
          // Checked at each digit, so the number cannot overflow however many digits follow:
          // #$FFFF passes and #$10000 fails.
          if (code > 0xFFFF) lexError(f, start, "Char error");
          ++i;
          ++digits;
        }
      } else {
        while (i < n && isDigit(static_cast<unsigned char>(t[i]))) {
          code = code * 10 + static_cast<std::uint64_t>(t[i] - '0');
          if (code > 0xFFFF) lexError(f, start, "Char error");
          ++i;
          ++digits;
        }
      }
      if (digits == 0) lexError(f, start, "Char error");
      lastCode = static_cast<std::uint32_t>(code);
      // A code above 255 does not fit a byte and is stored as '?'; the real code survives in
      // lastCode.
      out.str += code > 255 ? '?' : static_cast<char>(code);
      if (out.str.size() > kMaxStringConstant) lexError(f, start, "String constant too long");
      if (code > 255) out.wideChar = true;
    }
  }
  {
    // 'a' 'b': pieces must touch.
    std::size_t j = i;
    while (j < n && (t[j] == ' ' || t[j] == '\t')) ++j;
    if (j > i && j < n && (t[j] == '\'' || t[j] == '#')) lexError(f, j, "Syntax error");
  }
  out.kind = Tok::StrLit;
  out.isChar = out.str.size() == 1;
  if (out.wideChar && !out.isChar) out.wideChar = false;  // '?' stored in an 8-bit string
  // A lone #960 gives charCode 960 with "?" in str, 'A' gives 65, and an empty or longer literal
  // gives 0. The cast to unsigned keeps bytes above 127 from turning negative.
  out.charCode = out.isChar ? (out.wideChar ? lastCode : static_cast<unsigned char>(out.str[0])) : 0;
  out.text = t.substr(start, i - start);
  f.pos = i;
}

}  // namespace quorvix::script
