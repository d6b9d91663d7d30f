// Expression parsing: binary operators by precedence, factors, literals,
// set and array brackets and identifiers.

#include <limits>

#include "platform/script/compiler/parser_expr_support.h"

namespace quorvix::script {

using namespace expr_support;

namespace {

struct IntrinsicName {
  const char* name;
  Intrinsic which;
};
// `Chr` and `Ord` are absent because they arrive as keyword tokens, which parseLeaf handles.
constexpr IntrinsicName kIntrinsics[] = {
    {"Length", Intrinsic::Length},   {"SetLength", Intrinsic::SetLength},
    {"High", Intrinsic::High},       {"Low", Intrinsic::Low},
    {"Inc", Intrinsic::Inc},         {"Dec", Intrinsic::Dec},
    {"Succ", Intrinsic::Succ},       {"Pred", Intrinsic::Pred},
    {"Assigned", Intrinsic::Assigned}, {"Copy", Intrinsic::Copy},
    {"Include", Intrinsic::Include}, {"Exclude", Intrinsic::Exclude},
    {"SizeOf", Intrinsic::SizeOf},   {"GetArrayLength", Intrinsic::GetArrayLength},
    {"SetArrayLength", Intrinsic::SetArrayLength},
};

// Leaves `out` unset when the name is not in the table, so callers must test the result first.
bool findIntrinsic(std::string_view name, Intrinsic& out) {
  for (const auto& i : kIntrinsics) {
    if (sameName(i.name, name)) {
      out = i.which;
      return true;
    }
  }
  return false;
}

}  // namespace

// ------------------------------------------------------------ parsing

// `x is T` / `x as T` (out of line: keeps the recursive frames small).
[[gnu::noinline]] ExprPtr Parser::parseClassOperator(ExprPtr l, bool isTest) {
  // Two positions are kept: the operator's for the new node, and the class name's for errors about
  // the type.
  SourcePos pos = tok_.pos;
  advance();
  SourcePos cpos = tok_.pos;
  std::string name = expectIdent();
  const Type* t = lookupTypeName(name);
  if (!t) error(cpos, "Unknown type '" + name + "'");
  if (t->kind != TypeKind::Class && t->kind != TypeKind::Interface) error(cpos, "Class type expected");
  useClass(t->classInfo);
  if (isTest) {
    // A test needs a class or interface operand, so `nil is T` is refused here, while the cast
    // below accepts nil.
    if (!l->type || (l->type->kind != TypeKind::Class && l->type->kind != TypeKind::Interface))
      error(l->pos, "Type mismatch");
    auto n = node<ClassTestExpr>(pos, builtinTypes().Boolean);
    n->object = std::move(l);
    n->classInfo = t->classInfo;
    return n;
  }
  if (!l->type || (l->type->kind != TypeKind::Class && l->type->kind != TypeKind::Interface &&
                   l->type->kind != TypeKind::Nil))
    error(l->pos, "Type mismatch");
  auto c = node<ConvertExpr>(pos, t);
  // Nil has no class to check, so it converts as an upcast; other operands get the checked cast.
  c->conv = l->type->kind == TypeKind::Nil ? ConvKind::ClassUpcast : ConvKind::ClassCheckedCast;
  c->explicitCast = true;
  c->operand = std::move(l);
  return c;
}

namespace {

// Binary operators by precedence level, loosest first: relational, additive,
// multiplicative. `is` and `as` sit at their levels but take a class name on
// the right instead of an operand.
enum class OperatorForm : std::uint8_t { Binary, ClassTest, ClassCast };

// Rows for `is` and `as` carry BinaryOp::Eq only to fill the field. parseOperators looks at `form`
// first and never passes that value on.
struct BinaryOperator {
  Tok token;
  int level;
  OperatorForm form;
  BinaryOp op;  // the Binary form only
};

// Must equal the highest level in the table below. parseOperators stops descending here and reads
// factors, so a row with a higher level would never match.
constexpr int kTightestLevel = 2;

// `and` and `or` bind tighter than comparisons: `a = 1 and b = 2` groups as `(a = (1 and b)) = 2`,
// so scripts need parentheses around each comparison.
constexpr BinaryOperator kBinaryOperators[] = {
    {Tok::Eq, 0, OperatorForm::Binary, BinaryOp::Eq},
    {Tok::Ne, 0, OperatorForm::Binary, BinaryOp::Ne},
    {Tok::Lt, 0, OperatorForm::Binary, BinaryOp::Lt},
    {Tok::Gt, 0, OperatorForm::Binary, BinaryOp::Gt},
    {Tok::Le, 0, OperatorForm::Binary, BinaryOp::Le},
    {Tok::Ge, 0, OperatorForm::Binary, BinaryOp::Ge},
    {Tok::KwIn, 0, OperatorForm::Binary, BinaryOp::In},
    {Tok::KwIs, 0, OperatorForm::ClassTest, BinaryOp::Eq},
    {Tok::Plus, 1, OperatorForm::Binary, BinaryOp::Add},
    {Tok::Minus, 1, OperatorForm::Binary, BinaryOp::Sub},
    {Tok::KwOr, 1, OperatorForm::Binary, BinaryOp::Or},
    {Tok::KwXor, 1, OperatorForm::Binary, BinaryOp::Xor},
    {Tok::Star, 2, OperatorForm::Binary, BinaryOp::Mul},
    {Tok::Slash, 2, OperatorForm::Binary, BinaryOp::Divide},
    {Tok::KwDiv, 2, OperatorForm::Binary, BinaryOp::IntDiv},
    {Tok::KwMod, 2, OperatorForm::Binary, BinaryOp::Mod},
    {Tok::KwAnd, 2, OperatorForm::Binary, BinaryOp::And},
    {Tok::KwShl, 2, OperatorForm::Binary, BinaryOp::Shl},
    {Tok::KwShr, 2, OperatorForm::Binary, BinaryOp::Shr},
    {Tok::KwAs, 2, OperatorForm::ClassCast, BinaryOp::Eq},
};

// A null result tells parseOperators that its chain at this level has ended; the token may still
// belong to a looser level further up.
const BinaryOperator* binaryOperatorAt(Tok token, int level) {
  for (const BinaryOperator& o : kBinaryOperators)
    if (o.token == token && o.level == level) return &o;
  return nullptr;
}

}  // namespace

ExprPtr Parser::parseExpr() {
  // Counts one level of nesting for each expression entered, such as one inside parentheses or
  // brackets.
  DepthGuard guard(*this);
  return parseOperators(0);
}

// Operator chains of one level are built by the loop into left-deep trees
// that every later walker follows by a loop: operands do not count as
// nesting. Each `is`/`as` of a chain counts one level until the chain ends.
ExprPtr Parser::parseOperators(int level) {
  // Operands come from the next tighter level, so in `a + b * c` the product is complete before
  // the addition is built.
  ExprPtr l = level == kTightestLevel ? parseFactor() : parseOperators(level + 1);
  std::uint32_t chain = 0;
  for (;;) {
    const BinaryOperator* o = binaryOperatorAt(tok_.kind, level);
    if (!o) {
      // Gives back the levels that this chain's `is` and `as` operators added, so they do not
      // count against whatever follows.
      depth_ -= chain;
      return l;
    }
    if (o->form != OperatorForm::Binary) {
      // parseClassOperator consumes both the operator and the class name, so no right operand is
      // read on this path.
      l = parseClassOperator(std::move(l), o->form == OperatorForm::ClassTest);
      ++chain;
      ++depth_;
      continue;
    }
    SourcePos pos = tok_.pos;
    advance();
    // The right operand excludes operators of this same level, which leaves them to the loop: `10
    // - 4 - 3` becomes `(10 - 4) - 3`, not `10 - (4 - 3)`.
    ExprPtr r = level == kTightestLevel ? parseFactor() : parseOperators(level + 1);
    l = binary(o->op, std::move(l), std::move(r), pos);
  }
}

// Literals, `@` and other leaves: kept out of parseFactor so that the frame of
// the recursive path (parentheses, unary operators) stays small.
[[gnu::noinline]] ExprPtr Parser::parseLeaf() {
  const auto& b = builtinTypes();
  const SourcePos pos = tok_.pos;
  switch (tok_.kind) {
    case Tok::IntLit: {
      // The token holds an unsigned magnitude. Without a minus the largest accepted value is
      // 9223372036854775807; one more would not fit the signed constant.
      if (tok_.intTooLarge || tok_.intValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        errorHere("Integer constant too large");
      std::int64_t v = static_cast<std::int64_t>(tok_.intValue);
      advance();
      return parsePostfix(intConst(v, literalIntType(v), pos));
    }
    // parseFactor comes here with a minus only after peeking an integer literal, so the token
    // after advance() is known to be that literal.
    case Tok::Minus: {
      // A minus right before an integer literal is part of it.
      advance();
      // The magnitude may reach 2^63, one more than a positive literal allows, because the lowest
      // signed 64-bit value has exactly that magnitude.
      if (tok_.intTooLarge || tok_.intValue > (std::uint64_t{1} << 63)) errorHere("Integer constant too large");
      // The subtraction is done unsigned because negating 2^63 as a signed value would overflow.
      // For 5 it gives 2^64 - 5, which converts to -5; for 2^63 it gives 2^63 again, which
      // converts to the minimum.
      std::int64_t v = static_cast<std::int64_t>(0ULL - tok_.intValue);
      advance();
      return parsePostfix(intConst(v, literalIntType(v), pos));
    }
    case Tok::FloatLit: {
      ConstValue cv;
      cv.f = tok_.floatValue;
      advance();
      return constOf(b.Extended, std::move(cv), pos);
    }
    case Tok::StrLit: {
      ConstValue cv;
      const Type* t;
      // A character literal stores its code in the integer field, other strings store text. The
      // string is moved out of the token, so this has to happen before advance() loads the next
      // one.
      if (tok_.isChar) {
        cv.i = tok_.charCode;
        t = tok_.wideChar ? b.WideChar : b.Char;
      } else {
        cv.s = std::move(tok_.str);
        t = b.AnsiString;
      }
      advance();
      return parsePostfix(constOf(t, std::move(cv), pos));
    }
    case Tok::KwNil:
      advance();
      return constOf(b.Nil, ConstValue{}, pos);
    // `@` takes the address of a routine declared in the script; other names are rejected. Each
    // use makes a new procedural type that takes over the routine's signature, so the pointer can
    // be matched by signature.
    case Tok::At: {
      advance();
      SourcePos npos = tok_.pos;
      std::string name = expectIdent();
      Symbol* s = findScriptSymbol(name);
      if (!s || s->kind != SymKind::Routine) error(npos, "Unknown identifier '" + name + "'");
      auto p = node<ProcAddrExpr>(pos, nullptr);
      p->routine = s->routine;
      Type* t = program_->types->make(TypeKind::Procedural);
      t->signature = s->routine->signature;
      t->size = 4;
      p->type = t;
      return p;
    }
    case Tok::KwChr:
    case Tok::KwOrd: {
      Intrinsic w = tok_.kind == Tok::KwChr ? Intrinsic::Chr : Intrinsic::Ord;
      std::string_view name = tok_.kind == Tok::KwChr ? "Chr" : "Ord";
      advance();
      return parsePostfix(parseIntrinsic(w, pos, name));
    }
    case Tok::KwInherited:
      errorHere("'inherited' is not supported");
    case Tok::Caret:
      errorHere("Pointer types are not supported");
    case Tok::Eof:
      errorHere("Unexpected end of file");
    default:
      syntaxError();
  }
}

// Reads one operand with its prefix operators. The depth guard is needed here as well as in
// parseExpr, because `not not x` and `- - x` recurse straight into this method.
ExprPtr Parser::parseFactor() {
  DepthGuard guard(*this);
  const SourcePos pos = tok_.pos;
  switch (tok_.kind) {
    case Tok::LParen: {
      advance();
      ExprPtr e = parseExpr();
      expect(Tok::RParen, nullptr);
      return parsePostfix(std::move(e));
    }
    case Tok::LBracket:
      return parseBracketLiteral();
    // The operand is a single factor, so `not a = b` means `(not a) = b`.
    case Tok::KwNot: {
      advance();
      ExprPtr e = parseFactor();
      return unary(UnaryOp::Not, std::move(e), pos);
    }
    case Tok::Minus: {
      // Sends the minus and literal to parseLeaf together. Reading the literal alone first would
      // reject -9223372036854775808, whose magnitude is too large for a positive constant.
      if (peekToken().kind == Tok::IntLit) return parseLeaf();
      advance();
      ExprPtr e = parseFactor();
      return unary(UnaryOp::Neg, std::move(e), pos);
    }
    // Unary plus leaves no node: it only checks that the operand is numeric or a Variant and
    // returns it unchanged.
    case Tok::Plus: {
      advance();
      ExprPtr e = parseFactor();
      if (!e->type || !(e->type->isNumeric() || e->type->kind == TypeKind::Variant)) error(e->pos, "Type mismatch");
      return e;
    }
    case Tok::Ident:
      return parsePostfix(parseIdentifier());
    default:
      return parseLeaf();
  }
}

// The brackets may turn out to be a set or an array, which depends on where they are used. The
// result is therefore a SetLiteralExpr with a provisional type, and finishBracket settles it once
// the target is known.
ExprPtr Parser::parseBracketLiteral() {
  const auto& b = builtinTypes();
  const SourcePos pos = tok_.pos;
  advance();
  auto lit = node<SetLiteralExpr>(pos, nullptr);
  if (!accept(Tok::RBracket)) {
    for (;;) {
      SetElement el;
      el.low = parseExpr();
      if (!el.low->type) error(el.low->pos, "Type mismatch");
      // A nested list has no target of its own yet, so it is finished with its natural type before
      // it becomes an element.
      if (el.low->kind == ExprKind::SetLiteral || el.low->kind == ExprKind::ArrayLiteral)
        el.low = finishBracket(std::move(el.low), nullptr);
      if (accept(Tok::DotDot)) {
        el.high = parseExpr();
        if (!el.high->type || el.high->kind == ExprKind::SetLiteral || el.high->kind == ExprKind::ArrayLiteral)
          error(el.high->pos, "Type mismatch");
        if (!isConst(el.low) || !isConst(el.high)) error(el.low->pos, "Set ranges must be constant");
      }
      lit->elements.push_back(std::move(el));
      if (accept(Tok::Comma)) continue;
      expect(Tok::RBracket, nullptr);
      break;
    }
  }
  // Natural type: a set of the members' type, or an array of Variant.
  const Type* natural = nullptr;
  bool ordinal = true;
  for (const auto& el : lit->elements) {
    const Type* t = el.low->type;
    // One member that is not ordinal, or a range with such a bound, makes the whole list an array
    // instead of a set.
    if (!t->isOrdinal() || (el.high && !el.high->type->isOrdinal())) ordinal = false;
  }
  if (lit->elements.empty()) {
    // The type of `[]` is made once and reused. It has no element type, which finishBracket relies
    // on to recognise an empty set.
    if (!emptySetType_) emptySetType_ = setTypeOf(nullptr);
    natural = emptySetType_;
  } else if (ordinal) {
    const Type* first = lit->elements.front().low->type;
    // The first member alone decides: `[1, 2]` becomes a set of Byte and `['a', 'b']` a set of
    // Char. The others are not compared with it here; finishBracket coerces each member to the
    // element type.
    natural = setTypeOf(first->isInteger() ? b.Byte : first);
  } else {
    for (const auto& el : lit->elements) {
      // A range such as `1..3` has meaning only in a set, so it cannot stand in a list that became
      // an array.
      if (el.high) error(el.low->pos, "Type mismatch");
    }
    natural = b.TVariantArray;
  }
  lit->type = natural;
  return lit;
}

// Turns a bracket literal into its final form for `target`: a constant set, a set built from its
// members, an array, or an array wrapped as a Variant. A null target means the literal's natural
// type. Expressions other than bracket literals are simply coerced, or returned unchanged without
// a target.
ExprPtr Parser::finishBracket(ExprPtr e, const Type* target) {
  const auto& b = builtinTypes();
  if (e->kind == ExprKind::ArrayLiteral) {
    // An array literal already has its elements converted, so it fits only its own type, compared
    // by pointer, or a Variant.
    if (!target || target == e->type) return e;
    if (target->kind == TypeKind::Variant) {
      auto c = node<ConvertExpr>(e->pos, target);
      c->conv = ConvKind::ToVariant;
      c->operand = std::move(e);
      return c;
    }
    error(e->pos, "Type mismatch");
  }
  if (e->kind != ExprKind::SetLiteral) return target ? coerce(std::move(e), target) : std::move(e);
  auto* lit = static_cast<SetLiteralExpr*>(e.get());
  if (!target) target = lit->type;
  // A target set without an element type says nothing about the members, so the literal's own type
  // takes over.
  if (target->kind == TypeKind::Set && !target->element && lit->type->kind == TypeKind::Set) target = lit->type;
  if (target->kind == TypeKind::Set) {
    const Type* E = target->element;
    if (!E) {
      // empty set literal
      if (!lit->elements.empty()) error(e->pos, "Type mismatch");
      auto c = constOf(target, ConstValue{}, e->pos);
      return c;
    }
    bool allConst = true;
    for (auto& el : lit->elements) {
      for (ExprPtr* x : {&el.low, &el.high}) {
        // `high` is null for a single member.
        if (!*x) continue;
        if (isConst(*x) && (*x)->type->isOrdinal()) {
          std::int64_t v = cval(*x).i;
          // The check runs on the original value, before coercion. For a set of Byte, 255 passes
          // while 256 and -1 fail. An enumeration element type skips the ordHigh bound, but 0..255
          // still applies to it.
          if (v < 0 || v > 255 || (E->isOrdinal() && v > E->ordHigh() && E->kind != TypeKind::Enum))
            error((*x)->pos, "Set member out of range (0..255)");
        }
        if (!tryCoerce(*x, E, false)) error((*x)->pos, "Type mismatch");
        // Tested after coercion, since the converted expression is the one that is folded or kept.
        if (!isConst(*x)) allConst = false;
      }
    }
    if (allConst) {
      ConstValue cv;
      for (auto& el : lit->elements) {
        std::int64_t lo = cval(el.low).i;
        std::int64_t hi = el.high ? cval(el.high).i : lo;
        // `[1, 3..5]` sets bits 1, 3, 4 and 5. A reversed range such as `5..3` runs no iterations
        // and adds nothing.
        for (std::int64_t v = lo; v <= hi; ++v) cv.set.set(static_cast<unsigned>(v));
      }
      return constOf(target, std::move(cv), e->pos);
    }
    // With a member known only at run time the literal node stays, now typed as the target and
    // with its members already coerced.
    lit->type = target;
    return e;
  }
  if (target->kind == TypeKind::ArrayOfConst || target->kind == TypeKind::DynArray ||
      target->kind == TypeKind::OpenArray || target->kind == TypeKind::Variant) {
    // A Variant target is built in two steps: first an array of Variant, then a conversion of that
    // whole array to one Variant.
    const Type* arrType = target->kind == TypeKind::Variant ? b.TVariantArray : target;
    auto arr = node<ArrayLiteralExpr>(e->pos, arrType);
    for (auto& el : lit->elements) {
      if (el.high) error(el.low->pos, "Type mismatch");
      ExprPtr x = std::move(el.low);
      // Elements are coerced to the element type, except for ArrayOfConst, where each keeps its
      // own type and only untyped expressions and class references are refused.
      if (arrType->kind != TypeKind::ArrayOfConst) x = coerce(std::move(x), arrType->element);
      else if (!x->type || x->type->kind == TypeKind::ClassRef) error(x->pos, "Type mismatch");
      arr->elements.push_back(std::move(x));
    }
    if (target->kind == TypeKind::Variant) {
      auto c = node<ConvertExpr>(arr->pos, target);
      c->conv = ConvKind::ToVariant;
      c->operand = std::move(arr);
      return c;
    }
    return arr;
  }
  error(e->pos, "Type mismatch");
}

// Resolves a name in a fixed order: `with` targets, script symbols, host variables, host routines,
// host constants, types, True and False, then intrinsics. An earlier match hides a later one, so a
// script routine named Length replaces the intrinsic. Without a program_, only host constants,
// type names and the Boolean names can resolve.
ExprPtr Parser::parseIdentifier() {
  const auto& b = builtinTypes();
  const SourcePos pos = tok_.pos;
  const std::string_view name = tok_.text;

  // `with` targets, innermost first.
  if (program_) {
    // Searching backwards lets the innermost `with` win when two targets have a member of the same
    // name.
    for (auto it = withs_.rbegin(); it != withs_.rend(); ++it) {
      const Type* wt = it->type;
      if (wt->kind == TypeKind::Record) {
        for (std::size_t f = 0; f < wt->fields.size(); ++f) {
          if (sameName(wt->fields[f].name, name)) {
            advance();
            auto ref = node<WithRefExpr>(pos, wt);
            ref->slot = it->slot;
            auto fe = node<FieldExpr>(pos, wt->fields[f].type);
            fe->record = std::move(ref);
            fe->fieldIndex = static_cast<std::uint32_t>(f);
            return fe;
          }
        }
      } else if (wt->classInfo && (wt->classInfo->findMethod(name) || wt->classInfo->findProperty(name))) {
        // The name token is not consumed on this path, unlike for a record field: parseMember gets
        // it as the current token.
        auto ref = node<WithRefExpr>(pos, wt);
        ref->slot = it->slot;
        return parseMember(std::move(ref), wt->classInfo, pos, false);
      }
    }
  }

  if (Symbol* s = program_ ? findScriptSymbol(name) : nullptr) {
    switch (s->kind) {
      case SymKind::Var: {
        advance();
        auto v = node<VarExpr>(pos, s->type);
        v->storage = s->storage;
        v->index = s->index;
        // This reports the variable as read for every use of its name that comes through here.
        markRead(v.get());
        return v;
      }
      case SymKind::Const:
        advance();
        return constOf(s->type, s->value, pos);
      case SymKind::Type: {
        advance();
        // A type name in an expression is accepted here only as the start of a cast such as
        // `T(x)`.
        if (tok_.kind == Tok::LParen) return parseCast(s->type, pos);
        error(pos, "Type mismatch");
      }
      case SymKind::Routine:
        advance();
        return parseCallTo(s->routine, nullptr, pos);
      case SymKind::Label:
        syntaxError();
    }
  }
  if (const HostVariable* hv = program_ ? registry_.findVariable(name) : nullptr) {
    advance();
    // The index offered is the current list size, the place a new entry would take. emplace keeps
    // an existing entry, so a second use of the same variable gets its old index and the list is
    // not extended; map and list must grow together.
    auto [slot, added] = hostIndex_.emplace(hv, static_cast<std::uint32_t>(program_->hostVariables.size()));
    if (added) program_->hostVariables.push_back(hv);
    const std::uint32_t index = slot->second;
    if (hv->type && hv->type->classInfo) useClass(hv->type->classInfo);
    auto v = node<VarExpr>(pos, hv->type);
    v->storage = VarStorage::Host;
    v->index = index;
    return v;
  }
  if (const ExternalRoutine* r = program_ ? registry_.findRoutine(name) : nullptr) {
    advance();
    return parseCallTo(nullptr, r, pos);
  }
  if (const ExternalConstant* c = registry_.findConstant(name)) {
    advance();
    return constOf(c->type, c->value, pos);
  }
  if (const Type* t = lookupTypeName(name)) {
    advance();
    if (tok_.kind == Tok::LParen) return parseCast(t, pos);
    // A class name followed by a dot becomes a class reference value. The dot is left for
    // parsePostfix, which parseFactor calls on the result.
    if ((t->kind == TypeKind::Class || t->kind == TypeKind::Interface) && tok_.kind == Tok::Dot && program_) {
      auto ref = node<ConstExpr>(pos, nullptr);
      Type* rt = program_->types->make(TypeKind::ClassRef, t->name);
      rt->classInfo = t->classInfo;
      ref->type = rt;
      return ref;
    }
    error(pos, "Type mismatch");
  }
  if (sameName(name, "True") || sameName(name, "False")) {
    bool v = sameName(name, "True");
    advance();
    return intConst(v ? 1 : 0, b.Boolean, pos);
  }
  Intrinsic which;
  if (program_ && findIntrinsic(name, which)) {
    // The name is copied before advance() replaces the token it was taken from.
    std::string n(name);
    advance();
    return parseIntrinsic(which, pos, n);
  }
  // Nothing matched, so the rest only picks the message. These tests come last so that a declared
  // symbol with one of these names is still found above.
  if (sameName(name, "Self")) error(pos, "'Self' is not supported");
  if (sameName(name, "Result") && program_) error(pos, "Unknown identifier 'Result'");
  if (sameName(name, "WriteLn") || sameName(name, "ReadLn") || sameName(name, "Write") || sameName(name, "Read"))
    error(pos, "'" + std::string(name) + "' is not available: scripts have no console");
  error(pos, "Unknown identifier '" + std::string(name) + "'");
}

}  // namespace quorvix::script
