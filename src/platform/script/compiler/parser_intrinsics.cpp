// Intrinsics: Length, SetLength, High, Low, Inc, Dec, Succ, Pred, Assigned,
// Copy, Include, Exclude, SizeOf and the array length routines.

#include "platform/script/compiler/parser_expr_support.h"

namespace quorvix::script {

using namespace expr_support;

ExprPtr Parser::parseIntrinsic(Intrinsic which, SourcePos pos, std::string_view name) {
  const auto& b = builtinTypes();
  auto in = node<IntrinsicExpr>(pos, nullptr);
  in->which = which;
  auto needParen = [&]() {
    if (tok_.kind != Tok::LParen) error(pos, "Invalid number of parameters");
    advance();
  };
  auto closeParen = [&]() {
    if (tok_.kind == Tok::Comma) error(tok_.pos, "Invalid number of parameters");
    expect(Tok::RParen, nullptr);
  };
  auto comma = [&]() {
    if (tok_.kind != Tok::Comma) error(tok_.pos, tok_.kind == Tok::RParen ? "Invalid number of parameters" : "Syntax error");
    advance();
  };
  auto value = [&](ExprPtr e) {
    Argument a;
    a.expr = std::move(e);
    in->args.push_back(std::move(a));
  };
  auto byRef = [&](ExprPtr e) {
    requireLvalue(e.get(), true);
    markWritten(e.get());
    Argument a;
    a.expr = std::move(e);
    a.byRef = true;
    in->args.push_back(std::move(a));
  };
  auto valueExpr = [&]() {
    ExprPtr e = parseExpr();
    if (e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral) e = finishBracket(std::move(e), nullptr);
    if (!e->type) error(e->pos, "Type mismatch");
    return e;
  };
  // A type name as the argument (High(Integer), SizeOf(TRec)).
  auto typeArg = [&]() -> const Type* {
    if (tok_.kind != Tok::Ident) return nullptr;
    if (program_ && findScriptSymbol(tok_.text) && findScriptSymbol(tok_.text)->kind != SymKind::Type) return nullptr;
    const Token& nx = peekToken();
    if (nx.kind != Tok::RParen) return nullptr;
    const Type* t = lookupTypeName(tok_.text);
    if (t) advance();
    return t;
  };
  (void)name;
  switch (which) {
    case Intrinsic::Length:
    case Intrinsic::GetArrayLength: {
      needParen();
      ExprPtr e = valueExpr();
      closeParen();
      const Type* t = e->type;
      in->type = b.Integer;
      if (isConst(e) && t->isString()) return intConst(static_cast<std::int64_t>(cval(e).s.size()), b.Integer, pos);
      if (isConst(e) && t->isChar()) return intConst(1, b.Integer, pos);
      if (t->kind == TypeKind::StaticArray) return intConst(t->high - t->low + 1, b.Integer, pos);
      bool ok = which == Intrinsic::Length ? (t->isString() || t->isChar() || t->isArray() || t->kind == TypeKind::Variant)
                                           : (t->isArray() || t->kind == TypeKind::Variant);
      if (!ok) error(e->pos, "Type mismatch");
      if (t->isChar()) return intConst(1, b.Integer, pos);
      value(std::move(e));
      return in;
    }
    case Intrinsic::SetLength:
    case Intrinsic::SetArrayLength: {
      needParen();
      ExprPtr e = parseExpr();
      if (!e->type) error(e->pos, "Type mismatch");
      bool ok = which == Intrinsic::SetLength ? (e->type->isString() || e->type->kind == TypeKind::DynArray)
                                              : e->type->kind == TypeKind::DynArray;
      if (!ok) error(e->pos, "Type mismatch");
      byRef(std::move(e));
      comma();
      ExprPtr n = valueExpr();
      value(coerce(std::move(n), b.Integer));
      closeParen();
      return in;
    }
    case Intrinsic::High:
    case Intrinsic::Low:
    case Intrinsic::SizeOf: {
      needParen();
      const Type* t = typeArg();
      ExprPtr e;
      if (!t) {
        e = valueExpr();
        t = e->type;
      }
      closeParen();
      if (which == Intrinsic::SizeOf) {
        if (t->kind == TypeKind::ClassRef || t->kind == TypeKind::Nil || t->kind == TypeKind::ArrayOfConst)
          error(pos, "Type mismatch");
        return intConst(t->size, b.Integer, pos);
      }
      const bool high = which == Intrinsic::High;
      if (t->kind == TypeKind::StaticArray) return intConst(high ? t->high : t->low, b.Int64, pos);
      if (t->isOrdinal()) {
        const Type* rt = t;
        return intConst(high ? t->ordHigh() : t->ordLow(), rt, pos);
      }
      if (t->isString() || t->kind == TypeKind::DynArray || t->kind == TypeKind::OpenArray) {
        if (!high) return intConst(t->isString() ? 1 : 0, b.Int64, pos);
        if (!e) error(pos, "Type mismatch");
        if (isConst(e) && t->isString()) return intConst(static_cast<std::int64_t>(cval(e).s.size()), b.Int64, pos);
        in->type = b.Int64;
        value(std::move(e));
        return in;
      }
      error(pos, "Type mismatch");
    }
    case Intrinsic::Inc:
    case Intrinsic::Dec: {
      needParen();
      ExprPtr e = parseExpr();
      if (!e->type || !e->type->isInteger()) error(e->pos, "Type mismatch");
      const Type* t = e->type;
      byRef(std::move(e));
      if (accept(Tok::Comma)) {
        ExprPtr d = valueExpr();
        if (!d->type->isInteger()) error(d->pos, "Type mismatch");
        value(coerce(std::move(d), t));
      }
      closeParen();
      return in;
    }
    case Intrinsic::Ord: {
      needParen();
      ExprPtr e = valueExpr();
      closeParen();
      if (!e->type->isOrdinal()) error(e->pos, "Type mismatch");
      in->type = b.Cardinal;
      if (isConst(e)) return intConst(wrapToType(cval(e).i, b.Cardinal), b.Cardinal, pos);
      value(std::move(e));
      return in;
    }
    case Intrinsic::Chr: {
      needParen();
      ExprPtr e = valueExpr();
      closeParen();
      if (!e->type->isInteger()) error(e->pos, "Type mismatch");
      in->type = b.Char;
      if (isConst(e)) return intConst(static_cast<std::uint8_t>(cval(e).i), b.Char, pos);
      value(std::move(e));
      return in;
    }
    case Intrinsic::Succ:
    case Intrinsic::Pred: {
      needParen();
      ExprPtr e = valueExpr();
      closeParen();
      const Type* t = e->type;
      if (!(t->isInteger() || t->kind == TypeKind::Enum || t->kind == TypeKind::Boolean)) error(e->pos, "Type mismatch");
      in->type = t;
      if (isConst(e)) {
        std::int64_t v = cval(e).i + (which == Intrinsic::Succ ? 1 : -1);
        return intConst(t->isInteger() ? wrapToType(v, t) : v, t, pos);
      }
      value(std::move(e));
      return in;
    }
    case Intrinsic::Assigned: {
      needParen();
      ExprPtr e = valueExpr();
      closeParen();
      const TypeKind k = e->type->kind;
      bool ok = k == TypeKind::Class || k == TypeKind::Interface || k == TypeKind::Procedural ||
                k == TypeKind::Method || k == TypeKind::Nil || e->type->isString();
      if (!ok) error(e->pos, "Type mismatch");
      in->type = b.Boolean;
      if (isConst(e) && k == TypeKind::Nil) return intConst(0, b.Boolean, pos);
      if (isConst(e) && e->type->isString()) return intConst(cval(e).s.empty() ? 0 : 1, b.Boolean, pos);
      value(std::move(e));
      return in;
    }
    case Intrinsic::Copy: {
      needParen();
      ExprPtr e = valueExpr();
      const Type* t = e->type;
      if (t->isChar()) {
        e = coerce(std::move(e), isWide(t) ? b.WideString : b.AnsiString);
        t = e->type;
      }
      if (t->kind == TypeKind::PChar) {
        e = coerce(std::move(e), b.AnsiString);
        t = e->type;
      }
      if (!(t->isString() || t->kind == TypeKind::DynArray)) error(e->pos, "Type mismatch");
      value(std::move(e));
      comma();
      value(coerce(valueExpr(), b.Integer));
      comma();
      value(coerce(valueExpr(), b.Integer));
      closeParen();
      in->type = t;
      return in;
    }
    case Intrinsic::Include:
    case Intrinsic::Exclude: {
      needParen();
      ExprPtr s = parseExpr();
      if (!s->type || s->type->kind != TypeKind::Set || !s->type->element) error(s->pos, "Type mismatch");
      const Type* et = s->type->element;
      byRef(std::move(s));
      comma();
      value(coerce(valueExpr(), et));
      closeParen();
      return in;
    }
  }
  error(pos, "Syntax error");
}
}  // namespace quorvix::script
