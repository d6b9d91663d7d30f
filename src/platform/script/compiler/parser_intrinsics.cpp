// Intrinsics: Length, SetLength, High, Low, Inc, Dec, Succ, Pred, Assigned,
// Copy, Include, Exclude, SizeOf and the array length routines.

#include "platform/script/compiler/parser_expr_support.h"

namespace quorvix::script {

using namespace expr_support;

// Argument syntax of the intrinsics.
void Parser::intrinsicOpen(SourcePos pos) {
  // The error goes to the position of the intrinsic, since a missing argument list has no token of
  // its own to point at.
  if (tok_.kind != Tok::LParen) error(pos, "Invalid number of parameters");
  advance();
}

void Parser::intrinsicClose() {
  // A comma here means one argument too many, so it gets the message about the count before expect
  // can complain about the parenthesis.
  if (tok_.kind == Tok::Comma) error(tok_.pos, "Invalid number of parameters");
  expect(Tok::RParen, nullptr);
}

void Parser::intrinsicComma() {
  // A closing parenthesis here means too few arguments; other tokens are plain bad syntax.
  if (tok_.kind != Tok::Comma) error(tok_.pos, tok_.kind == Tok::RParen ? "Invalid number of parameters" : "Syntax error");
  advance();
}

// byRef marks an argument that the intrinsic writes to. Such an argument must be an lvalue, and
// both the check and the write mark have to come before the move, which leaves e null.
void Parser::addIntrinsicArg(IntrinsicExpr& in, ExprPtr e, bool byRef) {
  if (byRef) {
    requireLvalue(e.get(), true);
    markWritten(e.get());
  }
  Argument a;
  a.expr = std::move(e);
  a.byRef = byRef;
  in.args.push_back(std::move(a));
}

// Parses an argument that is read by value. Bracket literals go through finishBracket first, and
// an operand that still has no type is rejected, so callers may use the type of the result without
// a null test.
ExprPtr Parser::intrinsicOperand() {
  ExprPtr e = parseExpr();
  if (e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral) e = finishBracket(std::move(e), nullptr);
  if (!e->type) error(e->pos, "Type mismatch");
  return e;
}

// A type name as the argument (High(Integer), SizeOf(TRec)).
const Type* Parser::intrinsicTypeArg() {
  // Returns null without consuming a token when the argument is not a type name, so the caller can
  // parse the same tokens as an expression.
  if (tok_.kind != Tok::Ident) return nullptr;
  // A script symbol that is not a type hides a type of the same name.
  if (program_ && findScriptSymbol(tok_.text) && findScriptSymbol(tok_.text)->kind != SymKind::Type) return nullptr;
  const Token& nx = peekToken();
  // The name must be the whole argument: in High(Byte(x)) it only begins a cast, and the
  // parenthesis after it sends the caller to the expression path.
  if (nx.kind != Tok::RParen) return nullptr;
  const Type* t = lookupTypeName(tok_.text);
  if (t) advance();
  return t;
}

// Parses the argument list, starting at its opening parenthesis, and returns either a folded
// constant or an IntrinsicExpr. The node's type stays null for intrinsics that only act, such as
// Inc and SetLength, so intrinsicOperand rejects them as values.
ExprPtr Parser::parseIntrinsic(Intrinsic which, SourcePos pos, std::string_view name) {
  const auto& b = builtinTypes();
  auto in = node<IntrinsicExpr>(pos, nullptr);
  in->which = which;
  (void)name;
  switch (which) {
    case Intrinsic::Length:
    case Intrinsic::GetArrayLength: {
      intrinsicOpen(pos);
      ExprPtr e = intrinsicOperand();
      intrinsicClose();
      const Type* t = e->type;
      in->type = b.Integer;
      if (isConst(e) && t->isString()) return intConst(static_cast<std::int64_t>(cval(e).s.size()), b.Integer, pos);
      if (isConst(e) && t->isChar()) return intConst(1, b.Integer, pos);
      // The length follows from the bounds in the type: array[3..7] gives 7 - 3 + 1 = 5.
      if (t->kind == TypeKind::StaticArray) return intConst(t->high - t->low + 1, b.Integer, pos);
      bool ok = which == Intrinsic::Length ? (t->isString() || t->isChar() || t->isArray() || t->kind == TypeKind::Variant)
                                           : (t->isArray() || t->kind == TypeKind::Variant);
      if (!ok) error(e->pos, "Type mismatch");
      if (t->isChar()) return intConst(1, b.Integer, pos);
      addIntrinsicArg(*in, std::move(e), false);
      return in;
    }
    case Intrinsic::SetLength:
    case Intrinsic::SetArrayLength: {
      intrinsicOpen(pos);
      ExprPtr e = parseExpr();
      if (!e->type) error(e->pos, "Type mismatch");
      bool ok = which == Intrinsic::SetLength ? (e->type->isString() || e->type->kind == TypeKind::DynArray)
                                              : e->type->kind == TypeKind::DynArray;
      if (!ok) error(e->pos, "Type mismatch");
      // The array or string is resized in place and goes in by reference; the new length is
      // converted to Integer and goes in by value.
      addIntrinsicArg(*in, std::move(e), true);
      intrinsicComma();
      ExprPtr n = intrinsicOperand();
      addIntrinsicArg(*in, coerce(std::move(n), b.Integer), false);
      intrinsicClose();
      return in;
    }
    case Intrinsic::High:
    case Intrinsic::Low:
    case Intrinsic::SizeOf: {
      intrinsicOpen(pos);
      // A type name leaves e null, which the High case for strings and dynamic arrays tests below.
      const Type* t = intrinsicTypeArg();
      ExprPtr e;
      if (!t) {
        e = intrinsicOperand();
        t = e->type;
      }
      intrinsicClose();
      if (which == Intrinsic::SizeOf) {
        if (t->kind == TypeKind::ClassRef || t->kind == TypeKind::Nil || t->kind == TypeKind::ArrayOfConst)
          error(pos, "Type mismatch");
        // Only the type matters, so an operand expression is parsed for its type and then dropped.
        return intConst(t->size, b.Integer, pos);
      }
      const bool high = which == Intrinsic::High;
      if (t->kind == TypeKind::StaticArray) return intConst(high ? t->high : t->low, b.Int64, pos);
      if (t->isOrdinal()) {
        const Type* rt = t;
        // The result keeps the type t itself, so High of an enumeration is a value of that
        // enumeration.
        return intConst(high ? t->ordHigh() : t->ordLow(), rt, pos);
      }
      if (t->isString() || t->kind == TypeKind::DynArray || t->kind == TypeKind::OpenArray) {
        // Strings are indexed from 1 and these arrays from 0, so Low needs nothing but the type.
        if (!high) return intConst(t->isString() ? 1 : 0, b.Int64, pos);
        // High depends on the actual value here, so a bare type name is not enough.
        if (!e) error(pos, "Type mismatch");
        // With indexes from 1, the last index of a string equals its length.
        if (isConst(e) && t->isString()) return intConst(static_cast<std::int64_t>(cval(e).s.size()), b.Int64, pos);
        in->type = b.Int64;
        addIntrinsicArg(*in, std::move(e), false);
        return in;
      }
      error(pos, "Type mismatch");
    }
    case Intrinsic::Inc:
    case Intrinsic::Dec: {
      intrinsicOpen(pos);
      ExprPtr e = parseExpr();
      if (!e->type || !e->type->isInteger()) error(e->pos, "Type mismatch");
      // Read before e is moved away, because the step below is converted to this type.
      const Type* t = e->type;
      addIntrinsicArg(*in, std::move(e), true);
      // The step is optional, and without one the node keeps a single argument.
      if (accept(Tok::Comma)) {
        ExprPtr d = intrinsicOperand();
        if (!d->type->isInteger()) error(d->pos, "Type mismatch");
        addIntrinsicArg(*in, coerce(std::move(d), t), false);
      }
      intrinsicClose();
      return in;
    }
    case Intrinsic::Ord: {
      intrinsicOpen(pos);
      ExprPtr e = intrinsicOperand();
      intrinsicClose();
      if (!e->type->isOrdinal()) error(e->pos, "Type mismatch");
      in->type = b.Cardinal;
      // Wrapping to Cardinal makes a negative constant positive: Ord of the Integer constant -1
      // folds to 4294967295.
      if (isConst(e)) return intConst(wrapToType(cval(e).i, b.Cardinal), b.Cardinal, pos);
      addIntrinsicArg(*in, std::move(e), false);
      return in;
    }
    case Intrinsic::Chr: {
      intrinsicOpen(pos);
      ExprPtr e = intrinsicOperand();
      intrinsicClose();
      if (!e->type->isInteger()) error(e->pos, "Type mismatch");
      in->type = b.Char;
      // Keeps the low eight bits, so Chr(321) folds to character 65.
      if (isConst(e)) return intConst(static_cast<std::uint8_t>(cval(e).i), b.Char, pos);
      addIntrinsicArg(*in, std::move(e), false);
      return in;
    }
    case Intrinsic::Succ:
    case Intrinsic::Pred: {
      intrinsicOpen(pos);
      ExprPtr e = intrinsicOperand();
      intrinsicClose();
      const Type* t = e->type;
      if (!(t->isInteger() || t->kind == TypeKind::Enum || t->kind == TypeKind::Boolean)) error(e->pos, "Type mismatch");
      in->type = t;
      if (isConst(e)) {
        std::int64_t v = cval(e).i + (which == Intrinsic::Succ ? 1 : -1);
        // An integer wraps within its own type: Succ of the Byte constant 255 folds to 0.
        return intConst(t->isInteger() ? wrapToType(v, t) : v, t, pos);
      }
      addIntrinsicArg(*in, std::move(e), false);
      return in;
    }
    case Intrinsic::Assigned: {
      intrinsicOpen(pos);
      ExprPtr e = intrinsicOperand();
      intrinsicClose();
      const TypeKind k = e->type->kind;
      bool ok = k == TypeKind::Class || k == TypeKind::Interface || k == TypeKind::Procedural ||
                k == TypeKind::Method || k == TypeKind::Nil || e->type->isString();
      if (!ok) error(e->pos, "Type mismatch");
      in->type = b.Boolean;
      if (isConst(e) && k == TypeKind::Nil) return intConst(0, b.Boolean, pos);
      // A string counts as assigned when it is not empty.
      if (isConst(e) && e->type->isString()) return intConst(cval(e).s.empty() ? 0 : 1, b.Boolean, pos);
      addIntrinsicArg(*in, std::move(e), false);
      return in;
    }
    case Intrinsic::Copy: {
      intrinsicOpen(pos);
      ExprPtr e = intrinsicOperand();
      const Type* t = e->type;
      // A single character becomes a string first, wide if the character was wide. t is read again
      // after the conversion because it also serves as the result type of Copy.
      if (t->isChar()) {
        e = coerce(std::move(e), isWide(t) ? b.WideString : b.AnsiString);
        t = e->type;
      }
      if (t->kind == TypeKind::PChar) {
        e = coerce(std::move(e), b.AnsiString);
        t = e->type;
      }
      if (!(t->isString() || t->kind == TypeKind::DynArray)) error(e->pos, "Type mismatch");
      addIntrinsicArg(*in, std::move(e), false);
      intrinsicComma();
      addIntrinsicArg(*in, coerce(intrinsicOperand(), b.Integer), false);
      intrinsicComma();
      addIntrinsicArg(*in, coerce(intrinsicOperand(), b.Integer), false);
      intrinsicClose();
      in->type = t;
      return in;
    }
    case Intrinsic::Include:
    case Intrinsic::Exclude: {
      intrinsicOpen(pos);
      ExprPtr s = parseExpr();
      if (!s->type || s->type->kind != TypeKind::Set || !s->type->element) error(s->pos, "Type mismatch");
      // The value to add or remove is converted to this element type, which is why a set type
      // without one is refused above. It is read before s is moved.
      const Type* et = s->type->element;
      addIntrinsicArg(*in, std::move(s), true);
      intrinsicComma();
      addIntrinsicArg(*in, coerce(intrinsicOperand(), et), false);
      intrinsicClose();
      return in;
    }
  }
  // An intrinsic with no case above ends here.
  error(pos, "Syntax error");
}
}  // namespace quorvix::script
