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
inline bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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

std::string quoteName(const std::string& s) { return "'" + s + "'"; }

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

Lexer::Lexer(std::string_view mainText, std::string mainModule, const CompilerSettings* settings,
             std::vector<std::string>* modules)
    : settings_(settings), modules_(modules) {
  modules_->clear();
  modules_->push_back(std::move(mainModule));
  Frame f;
  f.text = mainText;
  f.module = 0;
  f.fileName = upperName((*modules_)[0]);
  frames_.push_back(std::move(f));
  if (settings_) {
    for (const auto& d : settings_->defines) defines_.insert(upperName(d));
  }
}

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

void Lexer::ppError(SourcePos p, const std::string& text) {
  throw PreprocessorError{moduleName(p.module) + "(" + std::to_string(p.row) + ":" +
                          std::to_string(p.col) + "): " + text};
}

void Lexer::newline(Frame& f, std::size_t at) {
  ++f.row;
  f.lineStart = at;
}

bool Lexer::skipTrivia(Frame& f) {
  const std::string_view t = f.text;
  const std::size_t n = t.size();
  const bool pp = settings_ && settings_->usePreProcessor;
  for (;;) {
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
        f.pos = n;
        if (isDirective) ppError(p0, "Unterminated directive");
        if (!active()) return false;
        throw CompileError{p0, "Comment error"};
      }
      std::size_t bodyStart = i + 2;
      i = j + 1;
      if (isDirective) {
        const std::size_t depth = frames_.size();
        directive(f, p0, bodyStart, j);
        // An include pushed a new source: lex from it first (`f` is stale now).
        if (frames_.size() != depth) return false;
      }
      continue;
    }
    if (c == '(' && i + 1 < n && t[i + 1] == '*') {
      const SourcePos p0 = posAt(f, i);
      std::size_t j = i + 2;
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
        if (!active()) return false;
        throw CompileError{p0, "Comment error"};
      }
      i = j + 2;
      continue;
    }
    if (!active()) {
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
  if (t[i] == '\'') {
    ++i;
    while (i < t.size() && t[i] != '\'' && t[i] != '\n' && t[i] != '\r') ++i;
    if (i < t.size() && t[i] == '\'') ++i;
    return;
  }
  ++i;
}

void Lexer::directive(Frame& f, SourcePos at, std::size_t bodyStart, std::size_t bodyEnd) {
  const std::string_view body = f.text.substr(bodyStart, bodyEnd - bodyStart);
  std::size_t k = 0;
  while (k < body.size() && !isBlank(static_cast<unsigned char>(body[k]))) ++k;
  const std::string name = upperName(body.substr(0, k));
  std::string_view param = body.substr(k);
  while (!param.empty() && isBlank(static_cast<unsigned char>(param.front()))) param.remove_prefix(1);
  while (!param.empty() && isBlank(static_cast<unsigned char>(param.back()))) param.remove_suffix(1);
  auto oneWord = [&](const char* dir) -> std::string {
    if (param.empty()) ppError(at, std::string("Missing parameter in directive ") + dir);
    for (char ch : param) {
      if (isBlank(static_cast<unsigned char>(ch)))
        ppError(at, std::string("Too many parameters in directive ") + dir);
    }
    return upperName(param);
  };

  if (name == "IFDEF" || name == "IFNDEF") {
    std::string sym = oneWord(name.c_str());
    bool parentActive = active();
    bool defined = defines_.count(sym) != 0;
    bool cond = name == "IFDEF" ? defined : !defined;
    regions_.push_back(Region{parentActive && cond, parentActive, false});
    return;
  }
  if (name == "ELSE") {
    if (regions_.empty()) ppError(at, "ELSE without IFDEF");
    if (!param.empty()) ppError(at, "Too many parameters in directive ELSE");
    Region& r = regions_.back();
    if (r.seenElse) ppError(at, "Duplicate ELSE");
    r.seenElse = true;
    r.active = r.parentActive && !r.active;
    return;
  }
  if (name == "ENDIF") {
    if (regions_.empty()) ppError(at, "ENDIF without IFDEF");
    regions_.pop_back();
    return;
  }
  if (name == "DEFINE" || name == "UNDEF") {
    std::string sym = oneWord(name.c_str());
    if (!active()) return;
    if (name == "DEFINE") defines_.insert(sym); else defines_.erase(sym);
    return;
  }
  if (name == "I" || name == "INCLUDE") {
    if (param.empty()) ppError(at, "Missing file name in include directive");
    if (!active()) return;
    const std::uint32_t maxDepth = settings_ ? settings_->maxIncludeDepth : 20;
    if (frames_.size() > maxDepth) {
      ppError(at, "Too many nested include files (more than " + std::to_string(maxDepth) +
                             " levels) at " + quoteName(std::string(param)));
    }
    std::string fileName(param);
    std::string text;
    {
      const std::string requested = upperName(fileName);
      for (const Frame& fr : frames_) {
        if (fr.fileName == requested)
          ppError(at, "Include file " + quoteName(fileName) + " includes itself (include cycle)");
      }
    }
    const std::string& including = moduleName(f.module);
    bool found = settings_ && settings_->includeHandler &&
                 settings_->includeHandler(including, fileName, text);
    if (!found) {
      ppError(at, "Include file " + quoteName(std::string(param)) + " not found" +
                             (including.empty() ? std::string(" (included from the main script)")
                                                : " (included from " + quoteName(including) + ")"));
    }
    const std::uint32_t maxCount = settings_ ? settings_->maxIncludeCount : 4096;
    const std::uint64_t maxBytes = settings_ ? settings_->maxIncludedBytes : std::uint64_t{32} << 20;
    if (texts_.size() >= maxCount)
      ppError(at, "Too many include files (more than " + std::to_string(maxCount) + " in one compilation) at " +
                      quoteName(fileName));
    includedBytes_ += text.size();
    if (includedBytes_ > maxBytes)
      ppError(at, "Included text too long (more than " + std::to_string(maxBytes) + " bytes in one compilation) at " +
                      quoteName(fileName));
    std::string upper = upperName(fileName);
    for (const Frame& fr : frames_) {
      if (fr.fileName == upper) {
        ppError(at, "Include file " + quoteName(fileName) + " includes itself (include cycle)");
      }
    }
    std::uint32_t module = 0;
    bool known = false;
    for (std::uint32_t m = 1; m < modules_->size(); ++m) {
      if ((*modules_)[m] == fileName) {
        module = m;
        known = true;
        break;
      }
    }
    if (!known) {
      module = static_cast<std::uint32_t>(modules_->size());
      modules_->push_back(fileName);
    }
    texts_.push_back(std::move(text));
    Frame nf;
    nf.text = texts_.back();
    nf.module = module;
    nf.fileName = std::move(upper);
    frames_.push_back(std::move(nf));
    return;
  }
  ppError(at, "Unknown directive '{$" + std::string(body) + "}'");
}

void Lexer::drainAfterEnd() {
  if (!settings_ || !settings_->usePreProcessor) return;
  draining_ = true;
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
      continue;
    }
    if (!regions_.empty()) ppError(posAt(f, f.pos), "Define not closed (missing ENDIF)");
    out.kind = Tok::Eof;
    out.pos = posAt(f, f.pos);
    out.text = {};
    return;
  }
}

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
    if (v > (UINT64_MAX - dgt) / 10) out.intTooLarge = true;
    v = v * 10 + dgt;
    ++i;
  }
  bool isFloat = false;
  if (i < n && t[i] == '.' && !(i + 1 < n && t[i + 1] == '.')) {
    isFloat = true;
    ++i;
    while (i < n && isDigit(static_cast<unsigned char>(t[i]))) ++i;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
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
  out.charCode = out.isChar ? (out.wideChar ? lastCode : static_cast<unsigned char>(out.str[0])) : 0;
  out.text = t.substr(start, i - start);
  f.pos = i;
}

}  // namespace quorvix::script
