#pragma once
// Lexer: include files are lexed in place from a stack of sources (positions
// stay those of each file), conditional regions are skipped token-free,
// directives go to the preprocessor and never reach the parser.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/compiler/ast.h"
#include "platform/script/compiler/compiler_frontend.h"
#include "platform/script/compiler/preprocessor.h"

namespace quorvix::script {

enum class Tok : std::uint8_t {
  Eof, Ident, IntLit, FloatLit, StrLit,
  // symbols
  Assign, Eq, Ne, Lt, Le, Gt, Ge, Plus, Minus, Star, Slash, LParen, RParen,
  LBracket, RBracket, Comma, Semi, Colon, Dot, DotDot, At, Caret,
  // reserved words, alphabetical
  KwAnd, KwArray, KwAs, KwBegin, KwCase, KwChr, KwClass, KwConst, KwConstructor,
  KwDestructor, KwDiv, KwDo, KwDownto, KwElse, KwEnd, KwExcept, KwExit, KwExport,
  KwExternal, KwFinalization, KwFinally, KwFor, KwForward, KwFunction, KwGoto, KwIf,
  KwImplementation, KwIn, KwInherited, KwInitialization, KwInterface, KwIs, KwLabel,
  KwMod, KwNil, KwNot, KwOf, KwOr, KwOrd, KwOut, KwOverride, KwPrivate, KwProcedure,
  KwProgram, KwProperty, KwProtected, KwPublic, KwPublished, KwRecord, KwRepeat, KwSet,
  KwShl, KwShr, KwThen, KwTo, KwTry, KwType, KwUnit, KwUntil, KwUses, KwVar, KwVirtual,
  KwWhile, KwWith, KwXor,
};

const char* tokenSpelling(Tok t);

// Longest string constant, literal or folded ("String constant too long").
inline constexpr std::size_t kMaxStringConstant = std::size_t{1} << 24;  // "begin", ":=", "identifier", ...

struct Token {
  Tok kind = Tok::Eof;
  SourcePos pos;
  std::string_view text;  // identifier spelling (original case); raw text otherwise
  std::uint64_t intValue = 0;   // IntLit (magnitude; literals are never negative)
  bool intTooLarge = false;     // IntLit beyond 64 bits
  long double floatValue = 0;   // FloatLit
  std::string str;              // StrLit: decoded bytes
  bool isChar = false;          // StrLit of exactly one character (a Char)
  bool wideChar = false;        // single #n with n > 255
  std::uint32_t charCode = 0;   // the code of a single-character literal
};

// Thrown for a lexical or syntax error: compilation stops at the first error.
struct CompileError {
  SourcePos pos;
  std::string text;
};

class Lexer {
public:
  // `modules` receives module names (index 0 = main). With `settings == nullptr`
  // the preprocessor is off and no includes exist (declaration texts).
  Lexer(std::string_view mainText, std::string mainModule, const CompilerSettings* settings,
        std::vector<std::string>* modules);

  // Next token (skips comments, directives and inactive regions).
  void next(Token& out);
  // After the final `end.`: the rest is ignored, but its directives still count
  // (an unknown directive fails, a region must be closed), as when the
  // preprocessor runs over the whole text first.
  void drainAfterEnd();
  // Where the last token began: what a failure inside the compiler reports.
  SourcePos lastPos() const { return lastPos_; }

private:
  struct Frame {
    std::string_view text;
    std::size_t pos = 0;
    std::uint32_t row = 1;
    std::size_t lineStart = 0;
    std::uint32_t module = 0;
  };

  SourcePos posAt(const Frame& f, std::size_t at) const;
  [[noreturn]] void lexError(const Frame& f, std::size_t at, const char* text);
  void newline(Frame& f, std::size_t at);  // call with the index after the break
  // Skips blanks/comments/directives; false at the end of the current frame.
  bool skipTrivia(Frame& f);
  void lexToken(Frame& f, Token& out);
  void lexNumber(Frame& f, Token& out);
  void lexString(Frame& f, Token& out);
  void skipInactiveToken(Frame& f);

  Preprocessor preprocessor_;
  std::deque<Frame> frames_;
  SourcePos lastPos_;
};

}  // namespace quorvix::script
