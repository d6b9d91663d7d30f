#pragma once
// The parser and type checker (one pass: scripts declare before use) and the
// parser of plug-in declaration texts, which shares the type and routine
// header grammar with it. Internal to the front end.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/script/compiler/ast.h"
#include "platform/script/compiler/compiler_frontend.h"
#include "platform/script/compiler/declarations.h"
#include "platform/script/compiler/lexer.h"

namespace quorvix::script {

// ---- declaration syntax (names not yet resolved) ----

struct HeaderSyntax;

struct TypeSyntax {
  enum class K : std::uint8_t { Named, Enum, Set, StaticArray, DynArray, ArrayOfConst, Record, Proc };
  K k = K::Named;
  SourcePos pos;
  std::string name;                                  // Named
  std::vector<std::string> names;                    // Enum members; Record field names
  std::vector<std::unique_ptr<TypeSyntax>> fieldTypes;  // Record: one per field name
  std::unique_ptr<TypeSyntax> elem;                  // Set, arrays
  std::int64_t low = 0, high = -1;                   // StaticArray
  bool openArray = false;                            // DynArray as a parameter type
  std::unique_ptr<HeaderSyntax> header;              // Proc
  bool ofObject = false;
};

struct ParamGroupSyntax {
  std::vector<std::string> names;
  ParamMode mode = ParamMode::Value;
  std::unique_ptr<TypeSyntax> type;  // null: untyped
  SourcePos pos;
};

struct HeaderSyntax {
  Tok kind = Tok::KwProcedure;  // KwProcedure, KwFunction, KwConstructor
  bool classMethod = false;
  std::string name;
  SourcePos pos;
  std::vector<ParamGroupSyntax> params;
  std::unique_ptr<TypeSyntax> result;
};

struct PropertySyntax {
  std::string name;
  SourcePos pos;
  std::vector<ParamGroupSyntax> index;
  std::unique_ptr<TypeSyntax> type;
  bool canRead = false, canWrite = false, isDefault = false;
};

struct ClassSyntax {
  std::string name;
  std::string parent;
  std::string guid;
  bool isInterface = false;
  std::vector<std::unique_ptr<HeaderSyntax>> methods;
  std::vector<std::unique_ptr<PropertySyntax>> properties;
};

// Case-insensitive hashing for identifier maps keyed by string_view.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    std::size_t h = 1469598103934665603ULL;
    for (char c : s) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u >= 'a' && u <= 'z') u = static_cast<unsigned char>(u - 32);
      h = (h ^ u) * 1099511628211ULL;
    }
    return h;
  }
};
struct NameEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return sameName(a, b); }
};

enum class SymKind : std::uint8_t { Var, Const, Type, Routine, Label };

struct Symbol {
  SymKind kind = SymKind::Var;
  std::string name;
  SourcePos pos;
  const Type* type = nullptr;
  VarStorage storage = VarStorage::Local;  // Var
  std::uint32_t index = 0;                 // Var slot / label index
  ConstValue value;                        // Const
  Routine* routine = nullptr;              // Routine
  bool forwardPending = false;
};

using SymbolMap = std::unordered_map<std::string_view, Symbol*, NameHash, NameEq>;

// Result of looking up a name for a type: used by both modes.
using TypeLookup = const Type* (*)(void* ctx, std::string_view name);

class Parser {
public:
  // Script mode.
  Parser(Lexer& lexer, const CompilerSettings& settings, DeclarationRegistry& registry,
         Program& program, std::vector<Diagnostic>& diagnostics);
  // Declaration mode (plug-in texts): no program, names looked up in `registry`.
  Parser(Lexer& lexer, DeclarationRegistry& registry);

  void parseProgram();

  // Declaration mode entries (they throw CompileError on syntax errors).
  std::unique_ptr<HeaderSyntax> parseDeclHeader();        // routine or method text
  std::unique_ptr<TypeSyntax> parseDeclTypeDefinition();  // right side of `T =`
  // "Name = definition" (returns the name through `name`).
  std::unique_ptr<TypeSyntax> parseDeclNamedType(std::string& name);
  std::unique_ptr<PropertySyntax> parseDeclProperty();
  std::unique_ptr<HeaderSyntax> parseDeclHeaderBody();
  void skipHostDirectives();
  std::unique_ptr<PropertySyntax> parseDeclPropertyBody();
  // "TName = class(TParent) members end", "IName = interface(IParent) ['{GUID}'] ... end".
  std::unique_ptr<ClassSyntax> parseDeclClass();
  // A constant expression; `type` receives its type.
  ConstValue parseDeclConstant(const Type*& type);
  void expectEnd();  // only trailing ';' may follow

  // Resolution shared by both modes; lookup failure throws "Unknown type 'X'".
  const Type* resolveType(const TypeSyntax& s, TypeTable& table, const std::string& typeName);
  Signature resolveHeader(const HeaderSyntax& h, TypeTable& table, bool hostDeclaration);

  // Enum members created while resolving a type: (name, type, ordinal).
  struct EnumMember {
    std::string name;
    const Type* type;
    std::int64_t ordinal;
    SourcePos pos;
  };
  std::vector<EnumMember> newEnumMembers;

private:
  // tokens
  void advance();
  const Token& peekToken();
  bool accept(Tok t);
  void expect(Tok t, const char* message);
  [[noreturn]] void error(const SourcePos& pos, std::string text);
  [[noreturn]] void errorHere(std::string text) { error(tok_.pos, std::move(text)); }
  [[noreturn]] void syntaxError();
  std::string expectIdent();
  void warn(const SourcePos& pos, DiagnosticKind kind, std::string text);

  // depth guard
  struct DepthGuard {
    Parser& p;
    explicit DepthGuard(Parser& parser);
    ~DepthGuard() { --p.depth_; }
  };

  // declarations
  void parseConstSection();
  void parseTypeSection();
  void parseVarSection(bool global);
  void parseLabelSection();
  void parseRoutine();
  void rejectUnsupportedTopLevel();
  std::unique_ptr<TypeSyntax> parseTypeSyntax(bool paramType, bool allowStructured);
  std::unique_ptr<HeaderSyntax> parseHeaderSyntax(Tok kind, bool hostDeclaration);
  void parseParamList(std::vector<ParamGroupSyntax>& out, bool hostDeclaration, Tok closer);
  std::int64_t parseConstInt();
  const Type* lookupTypeName(std::string_view name) const;
  void declareGlobal(Symbol* sym);
  void declareLocal(Symbol* sym);
  Symbol* newSymbol(SymKind kind, std::string name, SourcePos pos);
  Symbol* findScriptSymbol(std::string_view name) const;
  const Type* setTypeOf(const Type* element);
  void addEnumConstants();
  void finishRoutineHints(Routine& r, std::size_t firstLocal);

  // statements
  StmtPtr parseStatement();
  StmtPtr parseCompound();
  void parseStatementList(std::vector<StmtPtr>& out, Tok end1, Tok end2 = Tok::Eof,
                          Tok end3 = Tok::Eof);
  StmtPtr parseIf();
  StmtPtr parseCase();
  StmtPtr parseFor();
  StmtPtr parseWhile();
  StmtPtr parseRepeat();
  StmtPtr parseWith();
  StmtPtr parseTry();
  StmtPtr parseExit();
  StmtPtr parseGoto();
  StmtPtr parseSimpleStatement();
  std::uint32_t newTemp(const Type* type, SourcePos pos);

  // expressions
  ExprPtr parseExpr();
  // Binary operators from a precedence level on (0 relational, 1 additive,
  // 2 multiplicative; see kBinaryOperators), over factors at the tightest.
  ExprPtr parseOperators(int level);
  ExprPtr parseSimple() { return parseOperators(1); }  // no relational operator
  ExprPtr parseFactor();
  ExprPtr parseLeaf();
  ExprPtr parseClassOperator(ExprPtr l, bool isTest);
  ExprPtr parseIdentifier();
  ExprPtr parsePostfix(ExprPtr e);
  // After `v.` on a Variant: the member name and its arguments, if any.
  ExprPtr parseLateBound(ExprPtr object);
  ExprPtr parseBracketLiteral();
  ExprPtr parseIntrinsic(Intrinsic which, SourcePos pos, std::string_view name);
  void intrinsicOpen(SourcePos pos);
  void intrinsicClose();
  void intrinsicComma();
  void addIntrinsicArg(IntrinsicExpr& in, ExprPtr e, bool byRef);
  ExprPtr intrinsicOperand();
  const Type* intrinsicTypeArg();
  ExprPtr parseCast(const Type* target, SourcePos pos);
  ExprPtr parseCallTo(const Routine* r, const ExternalRoutine* ext, SourcePos pos);
  ExprPtr parseMember(ExprPtr object, const ClassInfo* cls, SourcePos pos, bool onClassRef);
  int argumentFit(ExprPtr& e, const Param& p);
  const MethodInfo* resolveOverload(const std::vector<const MethodInfo*>& overloads, const std::string& name,
                                    SourcePos pos, std::vector<Argument>& args);
  void parseArguments(const Signature& sig, std::vector<Argument>& out, SourcePos pos,
                      bool parenthesised, Tok closer);
  Argument makeArgument(ExprPtr e, const Param& p);
  ExprPtr binary(BinaryOp op, ExprPtr l, ExprPtr r, SourcePos pos);
  ExprPtr unary(UnaryOp op, ExprPtr e, SourcePos pos);
  ExprPtr fold(ExprPtr e);
  ExprPtr foldConversion(ExprPtr e);  // of a constant operand
  ExprPtr foldUnary(ExprPtr e);
  ExprPtr foldBinary(ExprPtr e);

public:
  // conversions (also used by the registry for constants)
  ExprPtr coerce(ExprPtr e, const Type* target, bool explicitCast = false);
  bool tryCoerce(ExprPtr& e, const Type* target, bool explicitCast);
  ConvKind* dryConv_ = nullptr;  // set while wouldCoerce asks
  // Whether tryCoerce would convert e implicitly, leaving e as it is; *kind
  // gets the conversion (unchanged when none is needed).
  bool wouldCoerce(ExprPtr& e, const Type* target, ConvKind* kind);

private:
  bool isLvalue(const Expr* e, bool forVarParam) const;
  void requireLvalue(const Expr* e, bool forVarParam);
  void markWritten(const Expr* e);
  void markRead(const VarExpr* v);
  ExprPtr finishBracket(ExprPtr e, const Type* target);
  ExprPtr constOf(const Type* t, ConstValue v, SourcePos pos);
  ExprPtr intConst(std::int64_t v, const Type* t, SourcePos pos);
  const Type* literalIntType(std::int64_t v) const;
  ExprPtr procValueFor(ExprPtr e, const Type* target);

  Lexer& lexer_;
  CompilerSettings defaultSettings_;
  const CompilerSettings& settings_;
  DeclarationRegistry& registry_;
  Program* program_;  // null in declaration mode
  std::vector<Diagnostic>* diagnostics_;
  Token tok_;
  Token peek_;
  bool hasPeek_ = false;
  std::uint32_t depth_ = 0;
  std::uint32_t typeDepth_ = 0;
  static constexpr std::uint32_t kMaxTypeNesting = 64;

  // symbols
  std::deque<Symbol> symbols_;
  SymbolMap globals_;
  SymbolMap locals_;
  Routine* current_ = nullptr;  // routine being compiled (main block included)
  std::vector<std::uint32_t> localRefs_, localWrites_;
  std::vector<std::uint32_t> globalRefs_, globalWrites_;
  std::vector<Routine*> forwards_;
  std::unordered_map<const Type*, const Type*> setTypes_;
  const Type* emptySetType_ = nullptr;

  // statement context
  int loopDepth_ = 0;
  struct WithScope {
    const Type* type;
    std::uint32_t slot;
  };
  std::vector<WithScope> withs_;
  std::vector<std::uint32_t> context_;  // ids of enclosing loop/try/with bodies (goto checks)
  std::uint32_t nextContextId_ = 1;
  struct LabelInfo {
    std::vector<std::uint32_t> placedContext;
    bool placed = false;
    SourcePos pos;
    struct Use {
      std::vector<std::uint32_t> context;
      SourcePos pos;
    };
    std::vector<Use> uses;
  };
  std::vector<LabelInfo> labels_;
  void checkLabels();
  // Records host classes and members the program uses (Program::*Used).
  void useClass(const ClassInfo* c);
  void useExternal(const ExternalRoutine* r);
  std::unordered_map<const HostVariable*, std::uint32_t> hostIndex_;
  void useMethod(const MethodInfo* m);
  void useProperty(const PropertyInfo* p);
  std::unordered_map<const void*, bool> used_;
};

// Value helpers shared with the registry.
std::int64_t wrapToType(std::int64_t v, const Type* t);
long double roundToReal(long double v, const Type* t);
std::int64_t realToCurrency(long double v);

}  // namespace quorvix::script
