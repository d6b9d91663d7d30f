// Typed tree facts: operand types, conversions made explicit, constant folding,
// resolved symbols. Expressions are passed to an untyped `const` parameter of
// a host routine, which keeps the expression's own type.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "test_support.h"

namespace quorvix::script::testing {
namespace {

// Declared ahead of every probed expression. The order of the variables fixes the slot numbers in
// the fact table: b is Global#0, i is Global#2, v is Global#12 and o is Global#20. Add new
// variables at the end, or the expected strings after the insertion point shift.
const char* kPrelude =
    "type TColor = (clRed, clGreen, clBlue);\n"
    "  TRec = record a: Integer; s: string; end;\n"
    "  TArr = array[-2..3] of Integer;\n"
    "  TDyn = array of Integer;\n"
    "  TChars = set of Char;\n"
    "const Ten = 10;\n"
    "var b: Byte; w: Word; i: Integer; card: Cardinal; i64: Int64; c: Char; s: string; ws: WideString;\n"
    "  d: Double; sg: Single; e: Extended; cur: Currency; v: Variant; bo: Boolean;\n"
    "  col: TColor; r: TRec; arr: TArr; dyn: TDyn; cs: TChars; sl: TStringList; o: TObject;\n";

// Names, not ordinals, in the table below (a new enumerator without a name
// is a -Wswitch error).
const char* convName(ConvKind k) {
  switch (k) {
    case ConvKind::IntToInt: return "IntToInt";
    case ConvKind::OrdinalCast: return "OrdinalCast";
    case ConvKind::EnumToEnum: return "EnumToEnum";
    case ConvKind::IntToReal: return "IntToReal";
    case ConvKind::IntToCurrency: return "IntToCurrency";
    case ConvKind::RealToReal: return "RealToReal";
    case ConvKind::RealToCurrency: return "RealToCurrency";
    case ConvKind::CurrencyToReal: return "CurrencyToReal";
    case ConvKind::CharToString: return "CharToString";
    case ConvKind::StringToString: return "StringToString";
    case ConvKind::ToVariant: return "ToVariant";
    case ConvKind::FromVariant: return "FromVariant";
    case ConvKind::ClassUpcast: return "ClassUpcast";
    case ConvKind::ClassCheckedCast: return "ClassCheckedCast";
    case ConvKind::ClassToInt: return "ClassToInt";
    case ConvKind::IntToClass: return "IntToClass";
    case ConvKind::SetToSet: return "SetToSet";
    case ConvKind::ArrayToArray: return "ArrayToArray";
  }
  // Reached only when k holds a value that is none of the enumerators above.
  return "?";
}

const char* intrinsicName(Intrinsic k) {
  switch (k) {
    case Intrinsic::Length: return "Length";
    case Intrinsic::SetLength: return "SetLength";
    case Intrinsic::High: return "High";
    case Intrinsic::Low: return "Low";
    case Intrinsic::Inc: return "Inc";
    case Intrinsic::Dec: return "Dec";
    case Intrinsic::Ord: return "Ord";
    case Intrinsic::Chr: return "Chr";
    case Intrinsic::Succ: return "Succ";
    case Intrinsic::Pred: return "Pred";
    case Intrinsic::Assigned: return "Assigned";
    case Intrinsic::Copy: return "Copy";
    case Intrinsic::Include: return "Include";
    case Intrinsic::Exclude: return "Exclude";
    case Intrinsic::SizeOf: return "SizeOf";
    case Intrinsic::GetArrayLength: return "GetArrayLength";
    case Intrinsic::SetArrayLength: return "SetArrayLength";
  }
  return "?";
}

// Renders a node as one line: its kind, its type, then details. Only Binary, Unary, Convert and
// LateBound recurse into their operands; the other kinds stop at themselves, so r.s gives "Field#1
// string" without naming the record. The fact table compares this text exactly, so any change in
// wording or spacing has to be carried into the expected strings.
std::string describe(const Expr* e) {
  if (!e) return "null";
  // Nodes without a type, such as a call to a procedure, print as void rather than being
  // dereferenced.
  std::string t = e->type ? e->type->displayName() : "void";
  switch (e->kind) {
    case ExprKind::Const: {
      // The type decides which member of the value is meaningful: s for strings, f for floats, set
      // for sets and i for everything else. Currency takes the last path and shows its scaled
      // integer, so 2 prints as 20000; characters, Booleans and enumerators show their ordinals.
      const auto& v = static_cast<const ConstExpr*>(e)->value;
      // Has to come before the tests below, which all dereference the type.
      if (!e->type) return "Const";
      if (e->type->isString()) return "Const " + t + " '" + v.s + "'";
      if (e->type->isFloat()) {
        char buf[64];
        // The L modifier requires a long double argument. The g format drops trailing zeros, so
        // 2e3 prints as 2000 and 0.25 stays 0.25.
        std::snprintf(buf, sizeof buf, "%.10Lg", v.f);
        return "Const " + t + " " + buf;
      }
      if (e->type->kind == TypeKind::Set) {
        std::string out = "Const " + t + " [";
        bool first = true;
        // Walks all 256 possible ordinals in ascending order, so the text does not depend on the
        // order in which the source listed the elements: ['a', 'c'] gives [97,99].
        for (unsigned k = 0; k < 256; ++k) {
          if (v.set.test(k)) {
            out += (first ? "" : ",") + std::to_string(k);
            first = false;
          }
        }
        return out + "]";
      }
      // Covers a nil that still has its own type. Once converted to a class type it falls through
      // to the ordinal form, as in "Const TStringList 0".
      if (e->type->kind == TypeKind::Nil) return "Const nil";
      return "Const " + t + " " + std::to_string(v.i);
    }
    case ExprKind::Var: {
      auto* v = static_cast<const VarExpr*>(e);
      const char* st = v->storage == VarStorage::Local ? "Local" : v->storage == VarStorage::Global ? "Global" : "Host";
      return std::string("Var ") + st + "#" + std::to_string(v->index) + " " + t;
    }
    case ExprKind::Binary: {
      auto* b = static_cast<const BinaryExpr*>(e);
      std::string flags;
      // sc marks short-circuit evaluation and intdiv marks integer division written with a slash.
      // The operand type is printed apart from the result type because comparisons differ in the
      // two: i > 0 is "Boolean on Integer".
      if (b->shortCircuit) flags += " sc";
      if (b->integerDivide) flags += " intdiv";
      return "Binary " + t + " on " + b->operandType->displayName() + flags + " (" + describe(b->left.get()) + ", " +
             describe(b->right.get()) + ")";
    }
    case ExprKind::Unary: return "Unary " + t + " (" + describe(static_cast<const UnaryExpr*>(e)->operand.get()) + ")";
    case ExprKind::Convert: {
      auto* c = static_cast<const ConvertExpr*>(e);
      // An exclamation mark separates a cast written in the source from a conversion the compiler
      // inserted: Double(i) prints "IntToReal!", while i + 1.5 has a plain "IntToReal".
      return std::string("Convert ") + convName(c->conv) + (c->explicitCast ? "!" : "") + " " + t + " (" +
             describe(c->operand.get()) + ")";
    }
    case ExprKind::Intrinsic:
      // Seen only for intrinsics that were not folded. Length(arr) has fixed bounds and arrives as
      // a constant 6, while High(dyn) depends on run-time length and stays an Intrinsic node.
      return std::string("Intrinsic ") + intrinsicName(static_cast<const IntrinsicExpr*>(e)->which) + " " + t;
    case ExprKind::Call: return "Call " + t;
    case ExprKind::MethodCall: return "Method " + static_cast<const MethodCallExpr*>(e)->method->name + " " + t;
    case ExprKind::Property: return "Property " + static_cast<const PropertyExpr*>(e)->property->name + " " + t;
    case ExprKind::Field: return "Field#" + std::to_string(static_cast<const FieldExpr*>(e)->fieldIndex) + " " + t;
    case ExprKind::Index: return "Index " + t;
    case ExprKind::StringIndex: return "StringIndex " + t;
    case ExprKind::SetLiteral: return "SetLiteral " + t;
    case ExprKind::ArrayLiteral: return "ArrayLiteral " + t + " n=" + std::to_string(static_cast<const ArrayLiteralExpr*>(e)->elements.size());
    case ExprKind::ClassTest: return "Is " + t;
    case ExprKind::ProcAddr: return "ProcAddr " + t;
    case ExprKind::WithRef: return "WithRef " + t;
    case ExprKind::LateBound: {
      auto* l = static_cast<const LateBoundExpr*>(e);
      std::string args;
      for (const ExprPtr& a : l->args) args += ", " + describe(a.get());
      // Empty parentheses after the name show that the node is a call, which tells v.Name() from
      // v.Name. The object comes first in the list, followed by the arguments.
      return "Late " + t + " " + l->name + (l->call ? "()" : "") + " (" + describe(l->object.get()) + args + ")";
    }
  }
  return "?";
}

// Compiles `Probe(<expr>)` and describes the argument.
std::string probe(const std::string& expr, CompilerSettings settings = {}) {
  // Repeats the steps of compile by hand, because Probe must be in the registry before
  // compileProgram runs.
  auto c = std::make_unique<Compiled>();
  declareSampleHost(c->registry);
  c->registry.declareRoutine("procedure Probe(const X)");
  std::string src = std::string(kPrelude) + "begin\n  Probe(" + expr + ");\nend.";
  c->result = compileProgram(src, settings, c->registry);
  // Returning the message as text lets a failing expression show up as a mismatch in the table,
  // and keeps the code below from using a program that may not exist.
  if (!c->result.success()) return "ERROR " + firstError(c->result);
  // These unchecked casts depend on the source built above: its main block holds exactly one
  // statement, a call to Probe with one argument. The text is built while c still owns the tree
  // and is returned by value.
  auto* body = static_cast<const CompoundStmt*>(c->result.program->main->body.get());
  auto* st = static_cast<const ExprStmt*>(body->body.at(0).get());
  auto* call = static_cast<const CallExpr*>(st->expr.get());
  return describe(call->args.at(0).expr.get());
}

// One table row: the text pasted between the parentheses of Probe, and the exact description
// expected for it.
struct FactCase {
  const char* expr;
  const char* expected;
};

class ExpressionFacts : public ::testing::TestWithParam<FactCase> {};

TEST_P(ExpressionFacts, Describe) {
  std::string got = probe(GetParam().expr);
  // Any value of the variable turns this on, even an empty one. Each line carries the expression
  // and the description actually produced, separated by tabs, which helps when many expected
  // strings change together.
  if (std::getenv("DUMP_FACTS")) std::printf("FACT\t%s\t%s\n", GetParam().expr, got.c_str());
  EXPECT_EQ(got, GetParam().expected) << GetParam().expr;
}

// Several constants show wrapping. In b * 1000 the literal takes the left operand's type, Byte,
// and 1000 mod 256 is 232. 100000 * 100000 is 10000000000, which leaves 1410065408 modulo 2^32.
// Byte(300) is 300 - 256 = 44, and Chr(322) is character 66. Shifting right fills with zeros, so
// -1 shr 28 leaves the top four bits, 15. Division truncates toward zero: -7 div 2 is -3, and the
// remainder follows the sign of the dividend.
const FactCase kFacts[] = {
    // literals
    {"123", "Const Integer 123"},
    {"-2147483648", "Const Integer -2147483648"},
    {"2147483648", "Const Cardinal 2147483648"},
    {"$FFFFFFFF", "Const Cardinal 4294967295"},
    {"$100000000", "Const Int64 4294967296"},
    {"1.5", "Const Extended 1.5"},
    {"2e3", "Const Extended 2000"},
    {"'a'", "Const Char 97"},
    {"#65", "Const Char 65"},
    {"#$41", "Const Char 65"},
    {"''", "Const string ''"},
    {"'it''s'", "Const string 'it's'"},
    {"'a'#66'c'", "Const string 'aBc'"},
    {"nil", "Const nil"},
    {"True", "Const Boolean 1"},
    {"Ten", "Const Integer 10"},
    {"clBlue", "Const TColor 2"},
    {"fmCreate", "Const Integer 65535"},
    // integer arithmetic: the left operand's type, wrapping
    {"b * 1000", "Binary Byte on Byte (Var Global#0 Byte, Const Byte 232)"},
    {"i + i64", "Binary Integer on Integer (Var Global#2 Integer, Convert IntToInt Integer (Var Global#4 Int64))"},
    {"100000 * 100000", "Const Integer 1410065408"},
    {"7 / 2", "Const Integer 3"},
    {"30 / 100", "Const Integer 0"},
    {"-7 div 2", "Const Integer -3"},
    {"-7 mod 3", "Const Integer -1"},
    {"7 mod -2", "Const Integer 1"},
    {"1 shl 4", "Const Integer 16"},
    {"255 shr 4", "Const Integer 15"},
    {"-1 shr 28", "Const Integer 15"},
    {"2 + 3 * 4", "Const Integer 14"},
    {"(2 + 3) * 4", "Const Integer 20"},
    {"i / 2", "Binary Integer on Integer intdiv (Var Global#2 Integer, Const Integer 2)"},
    {"not 0", "Const Integer -1"},
    {"5 and 3", "Const Integer 1"},
    {"5 xor 3", "Const Integer 6"},
    // reals
    {"i + 1.5", "Binary Extended on Extended (Convert IntToReal Extended (Var Global#2 Integer), Const Extended 1.5)"},
    {"sg * d", "Binary Single on Single (Var Global#9 Single, Convert RealToReal Single (Var Global#8 Double))"},
    {"d / 2", "Binary Double on Double (Var Global#8 Double, Const Double 2)"},
    {"1 / 4.0", "Const Extended 0.25"},
    {"cur * 2", "Binary Currency on Currency (Var Global#11 Currency, Const Currency 20000)"},
    // strings
    {"'a' + 'b'", "Const string 'ab'"},
    {"s + c", "Binary string on string (Var Global#6 string, Convert CharToString string (Var Global#5 Char))"},
    {"c + c", "Binary string on string (Convert CharToString string (Var Global#5 Char), Convert CharToString string (Var Global#5 Char))"},
    {"ws + s", "Binary WideString on WideString (Var Global#7 WideString, Convert StringToString WideString (Var Global#6 string))"},
    {"s[1]", "StringIndex Char"},
    {"WideString('ab')", "Convert StringToString! WideString (Const string 'ab')"},
    {"'Z' < 'a'", "Const Boolean 1"},
    {"'ab' < 'abc'", "Const Boolean 1"},
    {"Length('abc')", "Const Integer 3"},
    // Booleans
    {"bo and (i > 0)", "Binary Boolean on Boolean sc (Var Global#13 Boolean, Binary Boolean on Integer (Var Global#2 Integer, Const Integer 0))"},
    {"bo or bo", "Binary Boolean on Boolean sc (Var Global#13 Boolean, Var Global#13 Boolean)"},
    {"bo xor bo", "Binary Boolean on Boolean (Var Global#13 Boolean, Var Global#13 Boolean)"},
    {"not True", "Const Boolean 0"},
    {"i = card", "Binary Boolean on Int64 (Convert IntToInt Int64 (Var Global#2 Integer), Convert IntToInt Int64 (Var Global#3 Cardinal))"},
    // variants
    {"v + 1", "Binary Variant on Variant (Var Global#12 Variant, Convert ToVariant Variant (Const Integer 1))"},
    // ordinals
    {"Ord('A')", "Const Cardinal 65"},
    {"Ord(clGreen)", "Const Cardinal 1"},
    {"Chr(66)", "Const Char 66"},
    {"Chr(322)", "Const Char 66"},
    {"Succ(clRed)", "Const TColor 1"},
    {"Pred(10)", "Const Integer 9"},
    {"High(Integer)", "Const Integer 2147483647"},
    {"Low(ShortInt)", "Const ShortInt -128"},
    {"High(TColor)", "Const TColor 2"},
    {"High(Byte)", "Const Byte 255"},
    {"Low(arr)", "Const Int64 -2"},
    {"High(arr)", "Const Int64 3"},
    {"Length(arr)", "Const Integer 6"},
    {"High(dyn)", "Intrinsic High Int64"},
    {"Low(s)", "Const Int64 1"},
    {"SizeOf(Integer)", "Const Integer 4"},
    {"SizeOf(TRec)", "Const Integer 8"},
    {"Integer(clBlue)", "Const Integer 2"},
    {"TColor(1)", "Const TColor 1"},
    {"Boolean(1)", "Const Boolean 1"},
    {"Byte(300)", "Const Byte 44"},
    {"Double(i)", "Convert IntToReal! Double (Var Global#2 Integer)"},
    {"string(c)", "Convert CharToString! string (Var Global#5 Char)"},
    // sets
    {"['a', 'c']", "Const set of Char [97,99]"},
    {"['a'..'c']", "Const set of Char [97,98,99]"},
    {"[clRed, clBlue]", "Const set of TColor [0,2]"},
    {"[1, 5, 9]", "Const set of Byte [1,5,9]"},
    {"c in ['a'..'z']", "Binary Boolean on set of Char (Var Global#5 Char, Const set of Char [97,98,99,100,101,102,103,104,105,106,107,108,109,110,111,112,113,114,115,116,117,118,119,120,121,122])"},
    {"i in [1, 5]", "Binary Boolean on set of Byte (Var Global#2 Integer, Const set of Byte [1,5])"},
    {"3 in [1, 3]", "Const Boolean 1"},
    {"cs + ['x']", "Binary TChars on TChars (Var Global#18 TChars, Const TChars [120])"},
    {"cs <= cs", "Binary Boolean on TChars (Var Global#18 TChars, Var Global#18 TChars)"},
    {"[c]", "SetLiteral set of Char"},
    // structured
    {"r.s", "Field#1 string"},
    {"arr[0]", "Index Integer"},
    {"dyn[i]", "Index Integer"},
    {"sl[0]", "Property Strings string"},
    {"sl.Strings[i]", "Property Strings string"},
    {"sl.Values['k']", "Property Values string"},
    {"sl.Count", "Property Count Integer"},
    {"TStringList.Create", "Method Create TStringList"},
    {"sl.Add('x')", "Method Add Integer"},
    {"sl is TStringList", "Is Boolean"},
    {"o as TStringList", "Convert ClassCheckedCast! TStringList (Var Global#20 TObject)"},
    {"TStringList(o)", "Convert ClassCheckedCast! TStringList (Var Global#20 TObject)"},
    {"sl = nil", "Binary Boolean on TStringList (Var Global#19 TStringList, Const TStringList 0)"},
    {"Assigned(sl)", "Intrinsic Assigned Boolean"},
    {"Output", "Var Host#0 string"},
    {"Params.Count", "Property Count Integer"},
    {"Copy(s, 1, 2)", "Intrinsic Copy string"},
    {"Copy(c, 1, 2)", "Intrinsic Copy string"},
    {"Pos('a', s)", "Call Integer"},
    {"Trim(ws)", "Call WideString"},
    {"Format('%d', [i, 'x', 1.5])", "Call string"},
    // late binding: every argument arrives as a Variant, every result is one
    {"v.Name", "Late Variant Name (Var Global#12 Variant)"},
    {"v.Name()", "Late Variant Name() (Var Global#12 Variant)"},
    {"v.Add(i, 'x')", "Late Variant Add() (Var Global#12 Variant, Convert ToVariant Variant (Var Global#2 Integer), Convert ToVariant Variant (Const Char 120))"},
    {"v.Items[1]", "Late Variant Items (Var Global#12 Variant, Convert ToVariant Variant (Const Integer 1))"},
    {"v.a.b(v.c)", "Late Variant b() (Late Variant a (Var Global#12 Variant), Late Variant c (Var Global#12 Variant))"},
    {"v.Count + 1", "Binary Variant on Variant (Late Variant Count (Var Global#12 Variant), Convert ToVariant Variant (Const Integer 1))"},
};

// Each row becomes a separate test numbered by its position, so inserting a row renumbers those
// after it. The prefix makes the suite Table/ExpressionFacts, which is why the plain tests below
// can use the name ExpressionFacts without clashing with its fixture.
INSTANTIATE_TEST_SUITE_P(Table, ExpressionFacts, ::testing::ValuesIn(kFacts));

// The table covers the default, where 7 / 2 is the Integer 3. With the setting off, both operands
// are converted to Extended before dividing, and the conversion of a literal is folded into the
// constant.
TEST(ExpressionFacts, SlashOnIntegersCanBeRealDivision) {
  CompilerSettings s;
  s.integerSlashDivides = false;
  EXPECT_EQ(probe("7 / 2", s), "Const Extended 3.5");
  EXPECT_EQ(probe("i / 2", s), "Binary Extended on Extended (Convert IntToReal Extended (Var Global#2 Integer), Const Extended 2)");
}

// Only the sc flag disappears compared with the default; the operands and types stay as they were.
TEST(ExpressionFacts, ShortCircuitIsAnOption) {
  CompilerSettings s;
  s.booleanShortCircuit = false;
  EXPECT_EQ(probe("bo and bo", s), "Binary Boolean on Boolean (Var Global#13 Boolean, Var Global#13 Boolean)");
}

// A Currency constant is kept as an integer count of ten-thousandths. 2.5 * 1.1 is 2.75 and is
// stored as 27500; 0.00015 scales to 1.5 and has to be rounded to a whole unit.
TEST(ExpressionFacts, CurrencyAndRealConstantsRoundOnConversion) {
  auto c = compile("var cur: Currency; d: Double;\nbegin\n  cur := 0.00015;\n  cur := 2.5 * 1.1;\nend.");
  ASSERT_TRUE(c->result.success()) << allMessages(c->result);
  const Expr* v = lastAssignedValue(*c->result.program);
  // Stops the test if folding did not happen, since the cast on the next line is valid only for a
  // constant node.
  ASSERT_EQ(v->kind, ExprKind::Const);
  EXPECT_EQ(static_cast<const ConstExpr*>(v)->value.i, 27500);
  // lastAssignedValue gives only the second assignment, so the first is fetched by its index.
  auto* body = static_cast<const CompoundStmt*>(c->result.program->main->body.get());
  auto* first = static_cast<const AssignStmt*>(body->body[0].get());
  EXPECT_EQ(static_cast<const ConstExpr*>(first->value.get())->value.i, 2);  // 1.5 -> 2 (ties to even)
}

TEST(TypedTree, RoutineSlotsAndResult) {
  auto c = compile(
      "function F(a: Integer; var b: string; const c: Double): Integer;\n"
      "var x, y: Integer;\nbegin\n  x := a; y := x; b := ''; Result := y + Round(c);\nend;\n"
      "var s: string;\nbegin\n  F(1, s, 2);\nend.");
  ASSERT_TRUE(c->result.success()) << allMessages(c->result);
  const Routine& r = *c->result.program->routines.at(0);
  // Parameters, result and local variables share one list in that order: a, b and c take slots 0
  // to 2, Result takes 3, and x and y take 4 and 5.
  ASSERT_EQ(r.locals.size(), 6u);
  EXPECT_EQ(r.locals[0].kind, LocalKind::Param);
  EXPECT_EQ(r.locals[1].mode, ParamMode::Var);
  EXPECT_EQ(r.locals[2].mode, ParamMode::Const);
  EXPECT_EQ(r.locals[3].kind, LocalKind::Result);
  EXPECT_EQ(r.resultSlot, 3);
  EXPECT_EQ(r.locals[4].name, "x");
  auto* body = static_cast<const CompoundStmt*>(c->result.program->main->body.get());
  auto* call = static_cast<const CallExpr*>(static_cast<const ExprStmt*>(body->body[0].get())->expr.get());
  // The call must point at the very object in the program's routine list, not at an equal copy.
  EXPECT_EQ(call->routine, &r);
  // byRef follows the parameter's mode: a is passed by value, and b is declared var.
  EXPECT_FALSE(call->args[0].byRef);
  EXPECT_TRUE(call->args[1].byRef);
  // The literal 2 was written as an integer but takes the type of parameter c.
  EXPECT_EQ(describe(call->args[2].expr.get()), "Const Double 2");
}

TEST(TypedTree, StatementsCarryTheirShape) {
  auto c = compile(
      "type TRec = record a, b: Integer; end;\n"
      "var r: TRec; i: Integer; s: string; sl: TStringList;\n"
      "procedure H(Sender: TObject); begin end;\n"
      "begin\n"
      "  with r do a := b;\n"
      "  case s of 'x', 'y': i := 1; 'a'..'c': i := 2; else i := 3; i := 4; end;\n"
      "  for i := 10 downto 1 do Continue;\n"
      "  try i := 1; except i := 2; finally i := 3; end;\n"
      "  sl.OnChange := @H;\n"
      "  sl.OnChange := H;\n"
      "  sl.OnChange := nil;\n"
      "  repeat Break; until True;\n"
      "  Exit;\n"
      "end.");
  ASSERT_TRUE(c->result.success()) << allMessages(c->result);
  const Program& p = *c->result.program;
  auto* body = static_cast<const CompoundStmt*>(p.main->body.get());
  // The checks below pick statements by index, so this count must hold first. Adding a statement
  // to the source moves every index after it.
  ASSERT_EQ(body->body.size(), 9u);
  auto* w = static_cast<const WithStmt*>(body->body[0].get());
  ASSERT_EQ(w->kind, StmtKind::With);
  EXPECT_TRUE(w->targets[0].isRecordRef);
  auto* wa = static_cast<const AssignStmt*>(w->body.get());
  // Inside the with block, a bare a resolves to field 0 of the record, reached through a WithRef
  // node rather than through the variable r.
  EXPECT_EQ(describe(wa->target.get()), "Field#0 Integer");
  EXPECT_EQ(static_cast<const FieldExpr*>(wa->target.get())->record->kind, ExprKind::WithRef);
  auto* cs = static_cast<const CaseStmt*>(body->body[1].get());
  EXPECT_EQ(cs->compareType->kind, TypeKind::AnsiString);
  ASSERT_EQ(cs->branches.size(), 2u);
  EXPECT_EQ(cs->branches[0].labels.size(), 2u);
  // A one-character literal would be a Char by itself; as a label it is converted to the
  // selector's string type.
  EXPECT_EQ(describe(cs->branches[0].labels[0].low.get()), "Const string 'x'");
  // The range 'a'..'c' is one label with a low and a high bound, not three labels.
  EXPECT_NE(cs->branches[1].labels[0].high, nullptr);
  ASSERT_NE(cs->elseStmt, nullptr);
  // The else part holds two statements without begin and end, so they are wrapped in a compound
  // statement.
  EXPECT_EQ(static_cast<const CompoundStmt*>(cs->elseStmt.get())->body.size(), 2u);
  // The case statement refers to a temporary slot among the locals of the main block.
  EXPECT_EQ(p.main->locals.at(cs->tempSlot).kind, LocalKind::Temp);
  auto* f = static_cast<const ForStmt*>(body->body[2].get());
  EXPECT_TRUE(f->downto);
  auto* t = static_cast<const TryStmt*>(body->body[3].get());
  EXPECT_TRUE(t->hasExcept && t->hasFinally && t->exceptFirst);
  // Covers @H, H and nil in turn. All three must end up with the method type of the property; only
  // the first two are then required to be ProcAddr nodes, as nil has no routine to point at.
  for (int k = 4; k <= 6; ++k) {
    auto* a = static_cast<const AssignStmt*>(body->body[k].get());
    EXPECT_EQ(a->target->kind, ExprKind::Property);
    EXPECT_EQ(a->value->type->kind, TypeKind::Method) << k;
  }
  EXPECT_EQ(static_cast<const AssignStmt*>(body->body[4].get())->value->kind, ExprKind::ProcAddr);
  EXPECT_EQ(static_cast<const AssignStmt*>(body->body[5].get())->value->kind, ExprKind::ProcAddr);
  EXPECT_EQ(body->body[8]->kind, StmtKind::Exit);
}

TEST(TypedTree, ExternalsAndHostVariablesAreListedOnce) {
  auto c = compile("begin\n  Output := IntToStr(1) + IntToStr(2);\n  Output := Trim(Output);\nend.");
  ASSERT_TRUE(c->result.success()) << allMessages(c->result);
  const Program& p = *c->result.program;
  // IntToStr is called twice and Output appears three times, yet each has one entry, and the
  // externals stand in order of first use.
  ASSERT_EQ(p.externalsUsed.size(), 2u);
  EXPECT_EQ(p.externalsUsed[0]->name, "IntToStr");
  EXPECT_EQ(p.externalsUsed[1]->name, "Trim");
  ASSERT_EQ(p.hostVariables.size(), 1u);
  EXPECT_EQ(p.hostVariables[0]->name, "Output");
}

TEST(TypedTree, HostClassesAndMembersUsedAreListed) {
  auto c = compile("var o: TObject;\nbegin\n  o := TStringList.Create;\n  TStringList(o).Add(Params.Text);\n  o.Free;\nend.");
  ASSERT_TRUE(c->result.success()) << allMessages(c->result);
  const Program& p = *c->result.program;
  std::string classes, members;
  for (const ClassInfo* k : p.classesUsed) classes += k->name + " ";
  // Naming the owner shows the class that declares a member, not the one it was used through:
  // TStringList.Create is recorded as TObject.Create because the constructor is inherited.
  for (const MethodInfo* m : p.methodsUsed) members += m->owner->name + "." + m->name + " ";
  for (const PropertyInfo* pr : p.propertiesUsed) members += pr->owner->name + "." + pr->name + " ";
  // TStrings and TPersistent are not named in the source. TStrings declares Add and Text, and
  // TPersistent stands between it and TObject, so the list has to include ancestors as well.
  EXPECT_EQ(classes, "TObject TStringList TStrings TPersistent ");
  EXPECT_EQ(members, "TObject.Create TStrings.Add TObject.Free TStrings.Text ");
}

TEST(TypedTree, VariantIndexingGoesThroughVarArrayGetAndSet) {
  auto c = std::make_unique<Compiled>();
  declareSampleHost(c->registry);
  // The sample host lacks these two routines, so they are added by hand here. The last check of
  // this test relies on compile still lacking them.
  c->registry.declareRoutine("function VarArrayGet(var S: Variant; I: Integer): Variant");
  c->registry.declareRoutine("procedure VarArraySet(C: Variant; I: Integer; var S: Variant)");
  c->result = compileProgram("var v, x: Variant;\nbegin\n  x := v[1];\n  v[2] := x;\nend.", CompilerSettings{}, c->registry);
  ASSERT_TRUE(c->result.success()) << allMessages(c->result);
  auto* body = static_cast<const CompoundStmt*>(c->result.program->main->body.get());
  // Reading v[1] turns into a call that stands as the value of the assignment. The first argument
  // is by reference because the routine declares it var.
  auto* get = static_cast<const CallExpr*>(static_cast<const AssignStmt*>(body->body[0].get())->value.get());
  EXPECT_EQ(get->external->name, "VarArrayGet");
  EXPECT_TRUE(get->args[0].byRef);
  // Writing v[2] changes the kind of statement: the assignment becomes an expression statement
  // holding a call, and the assigned value moves into the third argument, a var parameter.
  auto* set = static_cast<const CallExpr*>(static_cast<const ExprStmt*>(body->body[1].get())->expr.get());
  EXPECT_EQ(set->external->name, "VarArraySet");
  EXPECT_TRUE(set->args[2].byRef);
  // Without the routines the construct is refused clearly.
  EXPECT_EQ(firstError(compile("var v: Variant;\nbegin\n  v[1] := 2;\nend.")->result),
            "[Error] (3:4): Indexing a Variant is not supported");
}

TEST(TypedTree, LateBoundStatements) {
  auto c = compile("var v: Variant;\nbegin\n  v.A := 1;\n  v.Items[2] := v.A;\n  v.Run;\n  v.Run(3);\nend.");
  ASSERT_TRUE(c->result.success()) << allMessages(c->result);
  auto* body = static_cast<const CompoundStmt*>(c->result.program->main->body.get());
  ASSERT_EQ(body->body.size(), 4u);
  auto* write = static_cast<const AssignStmt*>(body->body[0].get());
  EXPECT_EQ(describe(write->target.get()), "Late Variant A (Var Global#0 Variant)");
  EXPECT_EQ(describe(write->value.get()), "Convert ToVariant Variant (Const Integer 1)");
  auto* indexed = static_cast<const AssignStmt*>(body->body[1].get());
  // A write through a named member remains an assignment. The target node itself carries the index
  // as an argument, converted to Variant.
  EXPECT_EQ(describe(indexed->target.get()), "Late Variant Items (Var Global#0 Variant, Convert ToVariant Variant (Const Integer 2))");
  // v.Run without parentheses and v.Run(3) must both be accepted as statements and give the same
  // kind of node.
  for (int k = 2; k <= 3; ++k) {
    ASSERT_EQ(body->body[k]->kind, StmtKind::ExprStmt) << k;
    EXPECT_EQ(static_cast<const ExprStmt*>(body->body[k].get())->expr->kind, ExprKind::LateBound) << k;
  }
}

TEST(TypedTree, ExitWithValueAndForwardDeclarations) {
  auto c = compile(
      "function Odd(n: Integer): Boolean; forward;\n"
      "function Even(n: Integer): Boolean;\nbegin\n  if n = 0 then Exit(True);\n  Result := Odd(n - 1);\nend;\n"
      "function Odd(n: Integer): Boolean;\nbegin\n  if n = 0 then Result := False else Result := Even(n - 1);\nend;\n"
      "begin\n  if Even(4) then ;\nend.");
  ASSERT_TRUE(c->result.success()) << allMessages(c->result);
  // The forward declaration of Odd and its later body share one entry, so there are two routines
  // rather than three.
  EXPECT_EQ(c->result.program->routines.size(), 2u);
  // A forward declaration must not leave an entry without a body once the routine has been
  // defined.
  EXPECT_NE(c->result.program->routines[0]->body, nullptr);
}

struct HintCase {
  const char* source;
  const char* expected;  // all messages joined with \n
};

class Hints : public ::testing::TestWithParam<HintCase> {};

TEST_P(Hints, MessagesDoNotFailTheCompilation) {
  auto c = compile(GetParam().source);
  // The whole message text is compared, so an extra message fails a row as surely as a missing
  // one, and an empty expected string demands silence.
  EXPECT_EQ(allMessages(c->result), GetParam().expected) << GetParam().source;
  EXPECT_TRUE(c->result.success());
}

// Positions are row and column, both counted from 1, and point at the token concerned. In "begin
// sl := TStrings.Create" column 22 is the C of Create, and in the Boolean rows the column is that
// of the operator. Passing g to a var parameter counts as using it, so that row expects no
// message.
const HintCase kHints[] = {
    {"var g: Integer;\nbegin end.", "[Hint] (1:5): Variable 'g' never used\n"},
    {"procedure P;\nvar x: Integer;\nbegin end;\nbegin P; end.", "[Hint] (2:5): Variable 'x' never used\n"},
    {"procedure P;\nvar x, y: Integer;\nbegin y := x; end;\nbegin P; end.",
     "[Warning] (2:5): Variable 'x' might not have been initialized\n"},
    {"function F: Integer;\nbegin end;\nbegin F; end.", "[Warning] (1:1): Return value of function 'F' might be undefined\n"},
    {"function F: Integer;\nbegin Exit(1); end;\nbegin F; end.", ""},
    {"var sl: TStrings;\nbegin sl := TStrings.Create; end.", "[Warning] (2:22): Abstract Class Construction\n"},
    {"procedure P(var x: Integer);\nbegin end;\nvar g: Integer;\nbegin P(g); end.", ""},
    {"begin Output := 'x'; end.", ""},
    {"const Debug = False;\nbegin\n  if Debug and (Output = '') then ;\nend.", "[Warning] (3:12): Calculation always evaluates to False\n"},
    {"begin\n  if (Output = '') or True then ;\nend.", "[Warning] (2:20): Calculation always evaluates to True\n"},
    {"begin\n  if True and (Output = '') then ;\nend.", "[Warning] (2:11): \"True and\" is not needed\n"},
    {"begin\n  if False or (Output = '') then ;\nend.", "[Warning] (2:12): \"False or\" is not needed\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, Hints, ::testing::ValuesIn(kHints));

// The unused variable belongs to a routine that ends before the unknown name is met. Its hint has
// to survive the failed compilation and come before the error.
TEST(Hints, WarningsBeforeAnErrorAreKept) {
  auto c = compile("procedure P;\nvar x: Integer;\nbegin end;\nbegin\n  Foo;\nend.");
  EXPECT_EQ(allMessages(c->result),
            "[Hint] (2:5): Variable 'x' never used\n[Error] (5:3): Unknown identifier 'Foo'\n");
}

}  // namespace
}  // namespace quorvix::script::testing
