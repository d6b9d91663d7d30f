#pragma once
// Typed syntax tree produced by the front end; the code generator's input.
//
// Invariants the code generator may rely on:
// - every Expr has a non-null `type`, except a procedure call (nullptr), which
//   only appears as an ExprStmt;
// - implicit conversions are explicit Convert nodes: a value argument has the
//   parameter's type, an assignment's value has the target's type, both
//   operands of an arithmetic or comparison Binary have `operandType`;
// - constant subexpressions are folded into Const nodes;
// - the tree depth is bounded by the compiler's nesting limit (recursion over
//   it is safe), except along two unbounded chains a walker must follow by a
//   loop: the left operand of a BinaryExpr (a + b + c ...) and the else
//   branch of an IfStmt (else if ...);
// - names are resolved: variables to slots, routines to Routine or external
//   declarations, members to MethodInfo/PropertyInfo.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/script/compiler/types.h"

namespace quorvix::script {

struct ExternalRoutine;
struct HostVariable;

struct SourcePos {
  std::uint32_t module = 0;  // index into Program::modules (0 = main text)
  std::uint32_t row = 0;
  std::uint32_t col = 0;
};

// 256-bit set value (member ordinals 0..255).
struct SetBits {
  std::array<std::uint64_t, 4> words{};
  bool test(unsigned i) const { return i < 256 && ((words[i >> 6] >> (i & 63)) & 1U) != 0; }
  void set(unsigned i) { if (i < 256) words[i >> 6] |= (std::uint64_t{1} << (i & 63)); }
  void reset(unsigned i) { if (i < 256) words[i >> 6] &= ~(std::uint64_t{1} << (i & 63)); }
  bool operator==(const SetBits&) const = default;
};

// A compile-time value. Which member holds it follows from the owning node's type:
// ordinals (integers, Char, Boolean, enums) -> i; Currency -> i (scaled by 10 000);
// Single/Double/Extended -> f; strings -> s (8-bit Windows-1252 bytes: string
// constants are AnsiString/PChar only, a conversion to a wide string stays a
// Convert node over the 8-bit constant); sets -> set; nil -> nothing.
struct ConstValue {
  std::int64_t i = 0;
  long double f = 0;
  std::string s;
  SetBits set;
};

// ----------------------------------------------------------------- expressions

enum class ExprKind : std::uint8_t {
  Const,        // ConstExpr
  Var,          // VarExpr: local slot, global or host variable
  WithRef,      // WithRefExpr: the value of a `with` target
  Field,        // FieldExpr: record field
  Index,        // IndexExpr: static, dynamic or open array element
  StringIndex,  // StringIndexExpr: S[i] (1-based, range-checked at run time)
  Unary,        // UnaryExpr
  Binary,       // BinaryExpr
  Convert,      // ConvertExpr
  Call,         // CallExpr: script routine or external routine
  MethodCall,   // MethodCallExpr: host method, constructor, class method
  Property,     // PropertyExpr: host property read (or write target)
  ProcAddr,     // ProcAddrExpr: @ScriptRoutine as a procedural value
  SetLiteral,   // SetLiteralExpr: [a, b, lo..hi] with non-constant members
  ArrayLiteral, // ArrayLiteralExpr: [a, b] passed to array of const / open array / Variant
  Intrinsic,    // IntrinsicExpr: Length, High, Ord, ...
  ClassTest,    // ClassTestExpr: `is`
  LateBound,    // LateBoundExpr: a member of a dispatch object, resolved at run time
};

struct Expr {
  ExprKind kind;
  const Type* type = nullptr;  // nullptr only for a procedure call
  SourcePos pos;
  explicit Expr(ExprKind k) : kind(k) {}
  virtual ~Expr() = default;
  Expr(const Expr&) = delete;
  Expr& operator=(const Expr&) = delete;
};
using ExprPtr = std::unique_ptr<Expr>;

struct ConstExpr : Expr {
  ConstExpr() : Expr(ExprKind::Const) {}
  ConstValue value;
};

enum class VarStorage : std::uint8_t {
  Local,   // index into the current Routine::locals (params, Result, locals, temps)
  Global,  // index into Program::globals
  Host,    // index into Program::hostVariables (bound by reference at run time)
};

struct VarExpr : Expr {
  VarExpr() : Expr(ExprKind::Var) {}
  VarStorage storage = VarStorage::Local;
  std::uint32_t index = 0;
};

// Reads the `with` target held in the routine's temp slot `slot`. For a record
// target the slot holds a reference to the record (so field writes reach it);
// for an object it holds the object reference.
struct WithRefExpr : Expr {
  WithRefExpr() : Expr(ExprKind::WithRef) {}
  std::uint32_t slot = 0;
};

struct FieldExpr : Expr {
  FieldExpr() : Expr(ExprKind::Field) {}
  ExprPtr record;               // of a Record type
  std::uint32_t fieldIndex = 0; // into record->type->fields
};

struct IndexExpr : Expr {
  IndexExpr() : Expr(ExprKind::Index) {}
  ExprPtr array;  // StaticArray (index minus array->type->low), DynArray or OpenArray (0-based)
  ExprPtr index;  // converted to Integer (Int64 kept when the index is Int64)
};

struct StringIndexExpr : Expr {
  StringIndexExpr() : Expr(ExprKind::StringIndex) {}
  ExprPtr string;  // AnsiString / WideString / UnicodeString / PChar; type = Char or WideChar
  ExprPtr index;   // Integer
};

enum class UnaryOp : std::uint8_t {
  Neg,  // arithmetic negation (integers in the operand's type, reals, Currency, Variant)
  Not,  // Boolean not, or bitwise not of an integer, or Variant
};

struct UnaryExpr : Expr {
  UnaryExpr() : Expr(ExprKind::Unary) {}
  UnaryOp op = UnaryOp::Neg;
  ExprPtr operand;  // of the node's type
};

enum class BinaryOp : std::uint8_t {
  Add, Sub, Mul,
  Divide,   // `/`: real division, or truncating integer division (see `integerDivide`)
  IntDiv,   // div
  Mod,
  Shl, Shr,
  And, Or, Xor,  // Boolean (logical) or integer (bitwise) by operandType
  Eq, Ne, Lt, Gt, Le, Ge,  // set operands: Le = subset, Ge = superset
  In,       // left: member (converted to the set's member type, or to Integer for an
            // integer test against a set literal), right: Set value
  Concat,   // `+` on strings: operands converted to the result string type
};

struct BinaryExpr : Expr {
  BinaryExpr() : Expr(ExprKind::Binary) {}
  BinaryOp op = BinaryOp::Add;
  // The type the operation is computed in; both operands have it, except Shl/Shr
  // (right operand: its own integer type) and In. For comparisons the node's
  // type is Boolean and operandType says how to compare.
  const Type* operandType = nullptr;
  bool shortCircuit = false;   // And/Or on Booleans with the short-circuit option on
  bool integerDivide = false;  // Divide on two integers (truncating, in operandType)
  ExprPtr left;
  ExprPtr right;
  ~BinaryExpr() override;  // frees a long left chain by a loop
};

enum class ConvKind : std::uint8_t {
  IntToInt,        // wrap/truncate/extend between integer types
  OrdinalCast,     // integer <-> enum/Boolean/Char by explicit cast (value kept, width adjusted)
  EnumToEnum,      // any enumeration to another (no-op at run time)
  IntToReal,       // integer -> Single/Double/Extended
  IntToCurrency,
  RealToReal,      // between Single/Double/Extended
  RealToCurrency,  // round to 4 decimals, ties to even
  CurrencyToReal,
  CharToString,    // Char/WideChar -> any string type
  StringToString,  // between AnsiString, WideString, UnicodeString, PChar
  ToVariant,       // anything -> Variant
  FromVariant,     // Variant -> the target type (may fail at run time)
  ClassUpcast,     // descendant -> ancestor, or nil -> class/interface/procedural (no-op)
  ClassCheckedCast,// `as` and T(obj): checked at run time ("Cannot cast an object")
  ClassToInt,      // class reference <-> LongInt/Cardinal
  IntToClass,
  SetToSet,        // between set types / from an empty set literal (no-op)
  ArrayToArray,    // array of compatible elements (copy)
};

struct ConvertExpr : Expr {
  ConvertExpr() : Expr(ExprKind::Convert) {}
  ConvKind conv = ConvKind::IntToInt;
  bool explicitCast = false;  // written as T(expr) or `as`
  ExprPtr operand;            // node's type is the target
};

struct Routine;

// One argument: a value (already converted to the parameter's type) or, for
// var/out parameters (byRef), an lvalue expression of exactly the parameter's
// type (its own type for an untyped `var S`). Value arguments keep their own
// type for: an untyped `const X` parameter; an AnyString parameter (any string
// type; a Char arrives converted to string); an `array of const` parameter (an
// ArrayLiteralExpr whose elements keep their types); an open-array parameter
// given an array variable of the element type (static or dynamic, as is).
struct Argument {
  ExprPtr expr;
  bool byRef = false;
};

struct CallExpr : Expr {
  CallExpr() : Expr(ExprKind::Call) {}
  const Routine* routine = nullptr;          // script routine, or
  const ExternalRoutine* external = nullptr; // built-in / plug-in routine (registry)
  ExprPtr procValue;                         // or a call through a procedural variable
  std::vector<Argument> args;
};

struct MethodCallExpr : Expr {
  MethodCallExpr() : Expr(ExprKind::MethodCall) {}
  const MethodInfo* method = nullptr;
  ExprPtr object;  // the receiver; for constructors and class methods called on a
                   // class name it is null and `classInfo` names the class
  const ClassInfo* classInfo = nullptr;  // static class of the receiver
  std::vector<Argument> args;
};

// Read of a host property; as an Assign target, a write.
struct PropertyExpr : Expr {
  PropertyExpr() : Expr(ExprKind::Property) {}
  const PropertyInfo* property = nullptr;
  ExprPtr object;
  std::vector<Argument> indexArgs;  // converted to the index parameters' types
};

struct ProcAddrExpr : Expr {
  ProcAddrExpr() : Expr(ExprKind::ProcAddr) {}
  const Routine* routine = nullptr;
};

struct SetElement {
  ExprPtr low;   // converted to the set's member type
  ExprPtr high;  // null unless a range lo..hi
};

struct SetLiteralExpr : Expr {
  SetLiteralExpr() : Expr(ExprKind::SetLiteral) {}
  std::vector<SetElement> elements;
};

struct ArrayLiteralExpr : Expr {
  ArrayLiteralExpr() : Expr(ExprKind::ArrayLiteral) {}
  // For ArrayOfConst each element keeps its own type (the callee sees its kind);
  // for an open/dynamic array or TVariantArray each is converted to the element type.
  std::vector<ExprPtr> elements;
};

enum class Intrinsic : std::uint8_t {
  Length,          // string, Char (constant 1), array, Variant -> Integer
  SetLength,       // (var string | var dyn array, Integer)
  High, Low,       // arrays, strings, ordinal variables/types -> folded when constant
  Inc, Dec,        // (var integer [, delta]); delta converted to the variable's type
  Ord,             // ordinal -> Cardinal (folded when constant)
  Chr,             // integer -> Char (byte N mod 256)
  Succ, Pred,      // ordinal -> same type, no range check
  Assigned,        // class/interface/procedural/string -> Boolean
  Copy,            // (string, Integer, Integer) -> string; (dyn array, Integer, Integer) -> array
  Include, Exclude,// (var set, member)
  SizeOf,          // folded to a constant
  GetArrayLength,  // = Length on arrays
  SetArrayLength,  // = SetLength on dynamic arrays
};

struct IntrinsicExpr : Expr {
  IntrinsicExpr() : Expr(ExprKind::Intrinsic) {}
  Intrinsic which = Intrinsic::Length;
  std::vector<Argument> args;  // var arguments have byRef = true
};

struct ClassTestExpr : Expr {
  ClassTestExpr() : Expr(ExprKind::ClassTest) {}
  ExprPtr object;
  const ClassInfo* classInfo = nullptr;
};

// v.Name, v.Name[i] (a read), v.Name(args) (a call) on a Variant; as an
// Assign target (never a call), a write. The name is resolved by the object
// when the code runs; the node's type is Variant.
struct LateBoundExpr : Expr {
  LateBoundExpr() : Expr(ExprKind::LateBound) {}
  ExprPtr object;             // Variant
  std::string name;
  bool call = false;          // written with parentheses
  std::vector<ExprPtr> args;  // each converted to Variant
};

// ------------------------------------------------------------------ statements

enum class StmtKind : std::uint8_t {
  Assign, ExprStmt, Compound, If, Case, For, While, Repeat, With, Try,
  Break, Continue, Exit, Goto, Labeled, Empty,
};

struct Stmt {
  StmtKind kind;
  SourcePos pos;
  explicit Stmt(StmtKind k) : kind(k) {}
  virtual ~Stmt() = default;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
};
using StmtPtr = std::unique_ptr<Stmt>;

struct AssignStmt : Stmt {
  AssignStmt() : Stmt(StmtKind::Assign) {}
  ExprPtr target;  // Var, WithRef, Field, Index, StringIndex, Property (write), LateBound (write)
  ExprPtr value;   // converted to target->type
};

struct ExprStmt : Stmt {
  ExprStmt() : Stmt(StmtKind::ExprStmt) {}
  ExprPtr expr;  // Call, MethodCall, Intrinsic (Inc, SetLength, ...), LateBound; a result is dropped
};

struct CompoundStmt : Stmt {
  CompoundStmt() : Stmt(StmtKind::Compound) {}
  std::vector<StmtPtr> body;
};

struct IfStmt : Stmt {
  IfStmt() : Stmt(StmtKind::If) {}
  ExprPtr cond;  // Boolean (or Variant converted to Boolean)
  StmtPtr thenStmt;
  StmtPtr elseStmt;  // may be null
  ~IfStmt() override;  // frees a long else-if chain by a loop
};

struct CaseLabel {
  ExprPtr low;   // converted to CaseStmt::compareType
  ExprPtr high;  // null unless lo..hi (matches when sel >= low and sel <= high)
};

struct CaseBranch {
  std::vector<CaseLabel> labels;
  StmtPtr body;
  SourcePos pos;
};

struct CaseStmt : Stmt {
  CaseStmt() : Stmt(StmtKind::Case) {}
  ExprPtr selector;           // evaluated once; converted to compareType
  const Type* compareType = nullptr;
  std::uint32_t tempSlot = 0; // local temp slot reserved for the selector
  std::vector<CaseBranch> branches;  // tried in order, first match wins
  StmtPtr elseStmt;           // may be null (a Compound for a statement list)
};

struct ForStmt : Stmt {
  ForStmt() : Stmt(StmtKind::For) {}
  ExprPtr var;    // VarExpr (local, global or host) of an integer, enum or Variant type
  ExprPtr start;  // converted to var's type; evaluated once
  ExprPtr bound;  // converted to var's type; re-evaluated before every iteration
  bool downto = false;
  StmtPtr body;
};

struct WhileStmt : Stmt {
  WhileStmt() : Stmt(StmtKind::While) {}
  ExprPtr cond;
  StmtPtr body;
};

struct RepeatStmt : Stmt {
  RepeatStmt() : Stmt(StmtKind::Repeat) {}
  std::vector<StmtPtr> body;
  ExprPtr cond;
};

struct WithTarget {
  ExprPtr expr;             // record lvalue, record value or object
  std::uint32_t slot = 0;   // temp slot (see WithRefExpr)
  bool isRecordRef = false; // record designator: the slot holds a reference
};

struct WithStmt : Stmt {
  WithStmt() : Stmt(StmtKind::With) {}
  std::vector<WithTarget> targets;  // evaluated in order, once
  StmtPtr body;
};

struct TryStmt : Stmt {
  TryStmt() : Stmt(StmtKind::Try) {}
  std::vector<StmtPtr> body;
  // try..except, try..finally, and the combined forms. When both are present,
  // `exceptFirst` tells which comes first in the source (try S except E finally F
  // end: the finally part also runs after the handler).
  bool hasExcept = false;
  bool hasFinally = false;
  bool exceptFirst = true;
  std::vector<StmtPtr> exceptBody;
  std::vector<StmtPtr> finallyBody;
};

struct BreakStmt : Stmt { BreakStmt() : Stmt(StmtKind::Break) {} };
struct ContinueStmt : Stmt { ContinueStmt() : Stmt(StmtKind::Continue) {} };

struct ExitStmt : Stmt {
  ExitStmt() : Stmt(StmtKind::Exit) {}
  ExprPtr value;  // Exit(value): converted to the result type; stored in Result first
};

struct GotoStmt : Stmt {
  GotoStmt() : Stmt(StmtKind::Goto) {}
  std::uint32_t label = 0;  // index into Routine::labels
};

struct LabeledStmt : Stmt {
  LabeledStmt() : Stmt(StmtKind::Labeled) {}
  std::uint32_t label = 0;
  StmtPtr stmt;
};

struct EmptyStmt : Stmt { EmptyStmt() : Stmt(StmtKind::Empty) {} };

// -------------------------------------------------------------------- program

enum class LocalKind : std::uint8_t { Param, Result, Local, Temp };

struct LocalVar {
  std::string name;
  const Type* type = nullptr;  // Temp slots of `with` on records: the record type
  LocalKind kind = LocalKind::Local;
  ParamMode mode = ParamMode::Value;  // for params: var/out are references
  SourcePos pos;
};

struct GlobalVar {
  std::string name;
  const Type* type = nullptr;
  SourcePos pos;
};

struct Routine {
  std::string name;
  Signature signature;
  std::uint32_t index = 0;   // into Program::routines
  SourcePos pos;
  // Slots: parameters first (in order), then Result for a function, then the
  // declared locals, then compiler temps.
  std::vector<LocalVar> locals;
  std::int32_t resultSlot = -1;
  std::vector<std::string> labels;
  StmtPtr body;  // CompoundStmt
  bool exported = false;
};

struct Program {
  std::vector<std::string> modules;  // [0] = main module name, then include files as requested
  std::vector<GlobalVar> globals;
  std::vector<std::unique_ptr<Routine>> routines;  // script routines in declaration order
  std::unique_ptr<Routine> main;                   // the main block (locals = temps only)
  // Externals the program refers to (each once, in order of first use); VarExpr
  // with storage Host indexes hostVariables.
  std::vector<const ExternalRoutine*> externalsUsed;
  std::vector<const HostVariable*> hostVariables;
  // Host classes and members the program names (each once, in order of first use):
  // classes of constructor calls, casts, `is`/`as`, variables and members' owners.
  std::vector<const ClassInfo*> classesUsed;
  std::vector<const MethodInfo*> methodsUsed;
  std::vector<const PropertyInfo*> propertiesUsed;
  // Types the script declared (user enums, records, arrays, sets, procedural).
  std::unique_ptr<TypeTable> types;
  std::uint32_t maxDepth = 0;  // nesting limit the tree respects
};

// Unlinked link by link: no destructor recurses along a long chain.
inline BinaryExpr::~BinaryExpr() {
  while (left && left->kind == ExprKind::Binary) {
    ExprPtr next = std::move(static_cast<BinaryExpr*>(left.get())->left);
    left = std::move(next);
  }
}

inline IfStmt::~IfStmt() {
  while (elseStmt && elseStmt->kind == StmtKind::If) {
    StmtPtr next = std::move(static_cast<IfStmt*>(elseStmt.get())->elseStmt);
    elseStmt = std::move(next);
  }
}

}  // namespace quorvix::script
