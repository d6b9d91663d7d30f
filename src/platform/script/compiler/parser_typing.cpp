// Expression typing: the operand rules of the language, lvalues, the uses a
// program records, and implicit and explicit conversions.

#include <limits>

#include "platform/script/compiler/parser_expr_support.h"

namespace quorvix::script {

using namespace expr_support;

namespace {

// Structural comparison of anonymous arrays and sets; bounded so that chains of
// declared types cannot recurse without limit.
bool sameTypeAt(const Type* a, const Type* b, int depth) {
  // Identity settles shared types at once, and it also makes two missing element types equal.
  if (a == b) return true;
  // Beyond 64 levels the types count as different, so a self-referring array type ends in a
  // refusal and not in endless recursion.
  if (!a || !b || depth > 64) return false;
  if (a->kind != b->kind) {
    // An open-array parameter takes a dynamic array of the same element type.
    bool arrays = (a->kind == TypeKind::DynArray || a->kind == TypeKind::OpenArray) &&
                  (b->kind == TypeKind::DynArray || b->kind == TypeKind::OpenArray);
    return arrays && sameTypeAt(a->element, b->element, depth + 1);
  }
  switch (a->kind) {
    case TypeKind::StaticArray:
      // Both bounds must agree, not just the length: array[0..9] and array[1..10] differ.
      return a->low == b->low && a->high == b->high && sameTypeAt(a->element, b->element, depth + 1);
    case TypeKind::DynArray:
    case TypeKind::OpenArray:
    case TypeKind::Set: return sameTypeAt(a->element, b->element, depth + 1);
    case TypeKind::Boolean: return a->size == b->size;
    // Kinds not listed, such as enumerations, records and classes, match only by identity, which
    // was tested first.
    default: return false;
  }
}

}  // namespace

bool isSameType(const Type* a, const Type* b) { return sameTypeAt(a, b, 0); }

namespace {

// Compares by position. Parameter names are ignored, and modes matter only in whether they pass by
// reference.
bool signaturesMatch(const Signature& a, const Signature& b) {
  if (a.params.size() != b.params.size()) return false;
  for (std::size_t i = 0; i < a.params.size(); ++i) {
    bool ra = a.params[i].byRef(), rb = b.params[i].byRef();
    if (ra != rb) return false;
    if (!isSameType(a.params[i].type, b.params[i].type)) {
      // Class parameters of event types match on the class alone.
      const Type* x = a.params[i].type;
      const Type* y = b.params[i].type;
      if (!(x && y && x->kind == TypeKind::Class && y->kind == TypeKind::Class && x->classInfo == y->classInfo))
        return false;
    }
  }
  // A function never matches a procedure, and this test also keeps a null result out of the
  // comparison below.
  if ((a.result == nullptr) != (b.result == nullptr)) return false;
  return !a.result || isSameType(a.result, b.result);
}

}  // namespace

// ------------------------------------------------------------ small helpers

void Parser::useClass(const ClassInfo* c) {
  // Without a program there is nowhere to record uses; the other use methods follow the same rule.
  if (!program_) return;
  for (int guard = 0; c && guard < 1000; c = c->parent, ++guard) {
    // A class already recorded had its ancestors recorded in that same walk, so the climb can
    // stop. New classes are listed before their parents.
    if (!used_.emplace(c, true).second) return;
    program_->classesUsed.push_back(c);
  }
}

void Parser::useExternal(const ExternalRoutine* r) {
  // used_ is shared by classes, externals, methods and properties and is keyed by address. A
  // failed insertion means the item is already listed.
  if (!program_ || !used_.emplace(r, true).second) return;
  program_->externalsUsed.push_back(r);
}

void Parser::useMethod(const MethodInfo* m) {
  if (!program_ || !used_.emplace(m, true).second) return;
  program_->methodsUsed.push_back(m);
  // The owning class is recorded along with the method, and through it the ancestors.
  useClass(m->owner);
}

void Parser::useProperty(const PropertyInfo* p) {
  if (!program_ || !used_.emplace(p, true).second) return;
  program_->propertiesUsed.push_back(p);
  useClass(p->owner);
}

ExprPtr Parser::constOf(const Type* t, ConstValue v, SourcePos pos) {
  auto c = node<ConstExpr>(pos, t);
  c->value = std::move(v);
  return c;
}

// Does not check that v fits t; literalIntType picks a type that holds a given value.
ExprPtr Parser::intConst(std::int64_t v, const Type* t, SourcePos pos) {
  ConstValue cv;
  cv.i = v;
  return constOf(t, std::move(cv), pos);
}

// Picks the first type that holds the value: 2147483647 is Integer, 2147483648 is Cardinal, and
// 4294967296 or -2147483649 is Int64.
const Type* Parser::literalIntType(std::int64_t v) const {
  const auto& b = builtinTypes();
  if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) return b.Integer;
  if (v >= 0 && v <= 4294967295LL) return b.Cardinal;
  return b.Int64;
}

// Counts reads of locals and globals only. An index outside the counter table is ignored.
void Parser::markRead(const VarExpr* v) {
  if (v->storage == VarStorage::Local) {
    if (v->index < localRefs_.size()) ++localRefs_[v->index];
  } else if (v->storage == VarStorage::Global) {
    if (v->index < globalRefs_.size()) ++globalRefs_[v->index];
  }
}

// Walks from a part to the variable that holds it, so a write to r.items[3] counts as a write to
// r. The walk ends without counting when it meets something else, such as a property.
void Parser::markWritten(const Expr* e) {
  for (int guard = 0; e && guard < 100000; ++guard) {
    switch (e->kind) {
      case ExprKind::Var: {
        auto* v = static_cast<const VarExpr*>(e);
        if (v->storage == VarStorage::Local) {
          if (v->index < localWrites_.size()) ++localWrites_[v->index];
        } else if (v->storage == VarStorage::Global) {
          if (v->index < globalWrites_.size()) ++globalWrites_[v->index];
        }
        return;
      }
      case ExprKind::Field: e = static_cast<const FieldExpr*>(e)->record.get(); break;
      case ExprKind::Index: e = static_cast<const IndexExpr*>(e)->array.get(); break;
      case ExprKind::StringIndex: e = static_cast<const StringIndexExpr*>(e)->string.get(); break;
      default: return;
    }
  }
}

// With forVarParam the expression must be storage that can be passed by reference. Without it,
// targets that can merely be assigned, such as a writable property or a character of a string, are
// accepted too.
bool Parser::isLvalue(const Expr* e, bool forVarParam) const {
  switch (e->kind) {
    case ExprKind::Var: return true;
    case ExprKind::WithRef: {
      // A with reference counts as a variable only while its slot is among the entries of withs_.
      for (const auto& w : withs_) {
        if (w.slot == static_cast<const WithRefExpr*>(e)->slot) return true;
      }
      return false;
    }
    // Parts of a value are writable only when the whole is a variable: a
    // property holding a record or string would need a read-modify-write.
    case ExprKind::Field: {
      const Expr* base = static_cast<const FieldExpr*>(e)->record.get();
      // Passing true demands real storage for the base, so Obj.Rec.X is refused when Rec is a
      // property, even a writable one.
      return isLvalue(base, true);
    }
    case ExprKind::Index: {
      const Expr* base = static_cast<const IndexExpr*>(e)->array.get();
      // A dynamic array element is storage of its own whatever the base is.
      if (base->type->kind == TypeKind::DynArray || base->type->kind == TypeKind::OpenArray) return true;
      return isLvalue(base, true);
    }
    case ExprKind::StringIndex: return !forVarParam && isLvalue(static_cast<const StringIndexExpr*>(e)->string.get(), true);
    case ExprKind::Property: return !forVarParam && static_cast<const PropertyExpr*>(e)->property->canWrite;
    default: return false;
  }
}

void Parser::requireLvalue(const Expr* e, bool forVarParam) {
  // Tested apart from isLvalue to give a read-only property its own message.
  if (e->kind == ExprKind::Property && !forVarParam) {
    if (!static_cast<const PropertyExpr*>(e)->property->canWrite) error(e->pos, "Read-only property");
    return;
  }
  if (!isLvalue(e, forVarParam)) error(e->pos, "Variable Expected");
}

// Asks whether a conversion exists without changing e. kind must not be null, because a non-null
// dryConv_ is what puts tryCoerce into query mode. It is left untouched when the types are
// identical or e is a bracket literal, so the caller should set it beforehand.
bool Parser::wouldCoerce(ExprPtr& e, const Type* target, ConvKind* kind) {
  dryConv_ = kind;
  struct Reset {
    ConvKind*& p;
    // Query mode has to end on leaving, or later conversions would report success without being
    // built.
    ~Reset() { p = nullptr; }
  } reset{dryConv_};
  return tryCoerce(e, target, false);
}

ExprPtr Parser::coerce(ExprPtr e, const Type* target, bool explicitCast) {
  // A refused conversion leaves e in place, so its position can still be used for the message.
  if (!tryCoerce(e, target, explicitCast)) error(e->pos, "Type mismatch");
  return e;
}

// Apart from the early tests, the target's kind selects one group of rules, and each group returns
// by itself. On success e may have been replaced by a new node, so callers must read its type
// again.
bool Parser::tryCoerce(ExprPtr& e, const Type* T, bool explicitCast) {
  const Type* S = e->type;
  if (!S || !T) return false;
  // A bracket literal has no settled type until a target is known, so finishBracket completes it
  // here. In query mode it is accepted without looking at its elements.
  if (e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral) {
    if (e->type == T || dryConv_) return true;
    auto finished = finishBracket(std::move(e), T);
    e = std::move(finished);
    return true;
  }
  if (S == T) return true;
  const TypeKind Tk = T->kind, Sk = S->kind;
  if (Sk == TypeKind::ClassRef || Sk == TypeKind::Untyped || Sk == TypeKind::ArrayOfConst) return false;
  auto conv = [&](ConvKind k) {
    // Query mode only reports the kind found and leaves the expression untouched.
    if (dryConv_) {
      *dryConv_ = k;
      return true;
    }
    // The position is read here, before e is moved into the new node. Folding may then reduce the
    // conversion of a constant to a constant.
    auto c = node<ConvertExpr>(e->pos, T);
    c->conv = k;
    c->explicitCast = explicitCast;
    c->operand = std::move(e);
    e = fold(std::move(c));
    return true;
  };
  if (Tk == TypeKind::Variant) {
    if (S->isOrdinal() || S->isReal() || S->isString() || S->isChar() || Sk == TypeKind::DynArray ||
        Sk == TypeKind::Interface)
      return conv(ConvKind::ToVariant);
    return false;
  }
  // Has to come before the target groups below, which do not list Variant as a source and would
  // refuse it.
  if (Sk == TypeKind::Variant) {
    if (T->isOrdinal() || T->isReal() || T->isString() || Tk == TypeKind::DynArray || Tk == TypeKind::Interface)
      return conv(ConvKind::FromVariant);
    return false;
  }
  if (T->isInteger()) {
    // Narrowing is accepted without a cast, so an Int64 may go to a Byte.
    if (S->isInteger()) return conv(ConvKind::IntToInt);
    // Enumerations and Booleans become integers only through an explicit cast.
    if (explicitCast && (Sk == TypeKind::Enum || Sk == TypeKind::Boolean)) return conv(ConvKind::OrdinalCast);
    // References convert without a cast, but only to Integer or Cardinal.
    if ((Sk == TypeKind::Class || Sk == TypeKind::Interface) && (Tk == TypeKind::Integer || Tk == TypeKind::Cardinal))
      return conv(ConvKind::ClassToInt);
    return false;
  }
  if (T->isReal()) {
    // Currency has conversion kinds of its own in both directions; the other real types share one.
    if (S->isInteger()) return conv(Tk == TypeKind::Currency ? ConvKind::IntToCurrency : ConvKind::IntToReal);
    if (S->isFloat()) return conv(Tk == TypeKind::Currency ? ConvKind::RealToCurrency : ConvKind::RealToReal);
    if (Sk == TypeKind::Currency) return conv(ConvKind::CurrencyToReal);
    return false;
  }
  if (T->isString()) {
    if (S->isString()) return conv(ConvKind::StringToString);
    // This works one way only: a character becomes a string, but a string is refused where a
    // character is expected.
    if (S->isChar()) return conv(ConvKind::CharToString);
    return false;
  }
  if (T->isChar()) {
    if (S->isChar()) return conv(ConvKind::OrdinalCast);
    return false;
  }
  if (Tk == TypeKind::Enum || Tk == TypeKind::Boolean) {
    // Enumerations and Boolean convert into one another without a cast, even when they are
    // different types.
    if (Sk == TypeKind::Enum || Sk == TypeKind::Boolean) return conv(ConvKind::EnumToEnum);
    if (explicitCast && S->isInteger()) return conv(ConvKind::OrdinalCast);
    return false;
  }
  if (Tk == TypeKind::Set) {
    if (Sk == TypeKind::Set) {
      // A set without an element type, as an empty literal can have, fits any set type.
      if (!S->element || !T->element || isSameType(S->element, T->element) ||
          ((S->element->kind == TypeKind::Enum || S->element->kind == TypeKind::Boolean) &&
           (T->element->kind == TypeKind::Enum || T->element->kind == TypeKind::Boolean)))
        return conv(ConvKind::SetToSet);
    }
    return false;
  }
  // Records convert only to the identical type, which was accepted above.
  if (Tk == TypeKind::Record) return false;
  if (Tk == TypeKind::StaticArray || Tk == TypeKind::DynArray || Tk == TypeKind::OpenArray) {
    // isSameType also accepts a dynamic array for an open one, so the kinds are compared as well
    // to keep that pair out of this conversion.
    if (isSameType(S, T) && Sk == Tk) return conv(ConvKind::ArrayToArray);
    return false;
  }
  if (Tk == TypeKind::Class) {
    if (Sk == TypeKind::Nil) return conv(ConvKind::ClassUpcast);
    if (Sk == TypeKind::Class) {
      // Going to an ancestor is implicit; any other pair of classes needs an explicit cast and
      // becomes a checked one.
      if (S->classInfo && S->classInfo->inheritsFrom(T->classInfo)) return conv(ConvKind::ClassUpcast);
      if (explicitCast) return conv(ConvKind::ClassCheckedCast);
      return false;
    }
    // Integer and Cardinal convert implicitly, while other integer types need a cast.
    if (S->isInteger() && (Sk == TypeKind::Integer || Sk == TypeKind::Cardinal || explicitCast))
      return conv(ConvKind::IntToClass);
    return false;
  }
  if (Tk == TypeKind::Interface) {
    if (Sk == TypeKind::Nil) return conv(ConvKind::ClassUpcast);
    if (Sk == TypeKind::Interface && S->classInfo && S->classInfo->inheritsFrom(T->classInfo))
      return conv(ConvKind::ClassUpcast);
    if (explicitCast && (Sk == TypeKind::Interface || Sk == TypeKind::Class)) return conv(ConvKind::ClassCheckedCast);
    return false;
  }
  if (Tk == TypeKind::Procedural || Tk == TypeKind::Method) {
    if (Sk == TypeKind::Nil) return conv(ConvKind::ClassUpcast);
    if ((Sk == TypeKind::Procedural || Sk == TypeKind::Method) && signaturesMatch(S->signature, T->signature)) {
      // The address of a routine simply takes the target type and needs no conversion node. A
      // query must not alter e, so it takes the general path below.
      if (e->kind == ExprKind::ProcAddr && !dryConv_) {
        e->type = T;
        return true;
      }
      return conv(ConvKind::ClassUpcast);
    }
    return false;
  }
  return false;
}

// ------------------------------------------------------------ operators

ExprPtr Parser::unary(UnaryOp op, ExprPtr e, SourcePos pos) {
  const Type* t = e->type;
  if (e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral || !t) error(e->pos, "Type mismatch");
  // Negation takes numbers, the other operator takes Booleans and integers, and both accept
  // Variant.
  bool ok = op == UnaryOp::Neg ? (t->isNumeric() || t->kind == TypeKind::Variant)
                               : (t->kind == TypeKind::Boolean || t->isInteger() || t->kind == TypeKind::Variant);
  if (!ok) error(e->pos, "Type mismatch");
  // The result keeps the operand's type; nothing is widened.
  auto u = node<UnaryExpr>(pos, t);
  u->op = op;
  u->operand = std::move(e);
  return fold(std::move(u));
}

// Settles bracket literals first, then picks one operand type from both sides, converts both to
// it, and builds and folds the node. "in" and the shifts leave early because their two operands do
// not share a type.
ExprPtr Parser::binary(BinaryOp op, ExprPtr l, ExprPtr r, SourcePos pos) {
  const auto& b = builtinTypes();
  auto raw = [](const ExprPtr& e) { return e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral; };
  if (!l->type) error(l->pos, "Type mismatch");
  if (!r->type) error(r->pos, "Type mismatch");
  if (op == BinaryOp::In) {
    // member in set
    if (raw(l)) error(l->pos, "Type mismatch");
    const Type* L = l->type;
    // A Variant member becomes an Integer first, so the choice of set type below treats it like
    // any integer.
    if (L->kind == TypeKind::Variant) l = coerce(std::move(l), b.Integer);
    L = l->type;
    if (!L->isOrdinal()) error(l->pos, "Type mismatch");
    if (raw(r)) {
      // Integers are tested against a set of Byte, other ordinals against a set of their own type:
      // for a Char c, "c in ['a', 'b']" uses a set of Char.
      const Type* target = L->isInteger() ? setTypeOf(b.Byte) : setTypeOf(L);
      r = finishBracket(std::move(r), target);
    }
    if (r->type->kind != TypeKind::Set) error(r->pos, "Type mismatch");
    const Type* E = r->type->element;
    // An empty set has no element type, so the member needs no conversion.
    if (E) {
      // Integer members go to Integer and not to the element type: narrowing 300 to a Byte could
      // turn it into 44 and find a wrong member.
      if (L->isInteger() && E->isInteger()) l = coerce(std::move(l), b.Integer);
      else if (!tryCoerce(l, E, false)) error(l->pos, "Type mismatch");
    }
    auto n = node<BinaryExpr>(pos, b.Boolean);
    n->op = op;
    n->operandType = r->type;
    n->left = std::move(l);
    n->right = std::move(r);
    return fold(std::move(n));
  }
  // Set literals take the other operand's set type.
  if (raw(l) && raw(r)) {
    // With two literals the left is settled alone and then guides the right. In "[] + [1]" the
    // left has no element type to offer, so the right is settled alone too.
    l = finishBracket(std::move(l), nullptr);
    r = finishBracket(std::move(r), l->type->kind == TypeKind::Set && l->type->element ? l->type : nullptr);
  } else if (raw(l)) {
    l = finishBracket(std::move(l), r->type->kind == TypeKind::Set ? r->type : nullptr);
  } else if (raw(r)) {
    r = finishBracket(std::move(r), l->type->kind == TypeKind::Set ? l->type : nullptr);
  }
  // Read only now, because finishing a literal changes its type.
  const Type* L = l->type;
  const Type* R = r->type;
  const bool cmp = op == BinaryOp::Eq || op == BinaryOp::Ne || op == BinaryOp::Lt || op == BinaryOp::Gt ||
                   op == BinaryOp::Le || op == BinaryOp::Ge;
  const Type* opType = nullptr;
  const Type* resType = nullptr;
  auto mismatch = [&]() { error(pos, "Type mismatch"); };
  if (L->kind == TypeKind::Variant || R->kind == TypeKind::Variant) {
    if (op == BinaryOp::Shl || op == BinaryOp::Shr) {
      // fine: Variant shifts
    }
    // One Variant operand turns both sides into Variants; operands with no such conversion, such
    // as records, are refused.
    if (!tryCoerce(l, b.Variant, false) || !tryCoerce(r, b.Variant, false)) mismatch();
    opType = b.Variant;
    resType = cmp ? b.Boolean : b.Variant;
  } else if (cmp) {
    if (L->isNumeric() && R->isNumeric()) {
      if (L->isInteger() && R->isInteger()) {
        // Comparisons widen when needed. Integer with Cardinal is compared as Int64, since neither
        // type can hold both -1 and 4294967295.
        if (L == R) opType = L;
        else if (L->kind == TypeKind::Int64 || R->kind == TypeKind::Int64) opType = b.Int64;
        else if (L->kind == TypeKind::Cardinal || R->kind == TypeKind::Cardinal) opType = b.Int64;
        else opType = b.Integer;
      } else if (L == R) {
        opType = L;
      } else {
        // Different numeric types with a real among them meet in Extended, so neither side's type
        // is preferred.
        opType = b.Extended;
      }
    } else if (L->isStringLike() && R->isStringLike()) {
      // Two characters are compared as characters; as soon as a string is involved both sides
      // become strings. One wide operand makes both wide.
      if (L->isChar() && R->isChar()) opType = isWide(L) || isWide(R) ? b.WideChar : b.Char;
      else opType = isWide(L) || isWide(R) ? b.WideString : b.AnsiString;
    } else if ((L->kind == TypeKind::Enum || L->kind == TypeKind::Boolean) &&
               (R->kind == TypeKind::Enum || R->kind == TypeKind::Boolean)) {
      // Enumerations and Booleans are compared for equality only, in the left operand's type.
      if (op != BinaryOp::Eq && op != BinaryOp::Ne) mismatch();
      opType = L;
    } else if (L->kind == TypeKind::Set && R->kind == TypeKind::Set) {
      // Sets allow "<=" and ">=" but not the strict forms.
      if (op == BinaryOp::Lt || op == BinaryOp::Gt) mismatch();
      // An empty set takes the other side's type, so "[] = s" is compared in the type of s.
      opType = L->element ? L : R;
    } else {
      auto isRef = [](const Type* t) {
        return t->kind == TypeKind::Class || t->kind == TypeKind::Interface || t->kind == TypeKind::Nil ||
               t->kind == TypeKind::Procedural || t->kind == TypeKind::Method;
      };
      if (!isRef(L) || !isRef(R) || (op != BinaryOp::Eq && op != BinaryOp::Ne)) mismatch();
      if (L->kind == TypeKind::Nil && R->kind == TypeKind::Nil) opType = b.Nil;
      else if (L->kind == TypeKind::Nil) opType = R;
      else if (R->kind == TypeKind::Nil) opType = L;
      else if (L->kind == TypeKind::Class && R->kind == TypeKind::Class) {
        // Related classes are compared as the ancestor, so the descendant is the side that gets
        // converted. Unrelated classes are refused.
        if (L->classInfo->inheritsFrom(R->classInfo)) opType = R;
        else if (R->classInfo->inheritsFrom(L->classInfo)) opType = L;
        else mismatch();
      } else if (L->kind == R->kind) {
        opType = L;
        if (L->kind == TypeKind::Interface || L->kind == TypeKind::Procedural || L->kind == TypeKind::Method) {
          // The right side must convert to the left type, so a right-hand interface has to be the
          // same as the left one or inherit from it.
          if (!tryCoerce(r, L, false)) mismatch();
        }
      } else {
        mismatch();
      }
    }
    resType = b.Boolean;
    if (opType != b.Nil) {
      if (!tryCoerce(l, opType, false) || !tryCoerce(r, opType, false)) mismatch();
    }
  } else {
    switch (op) {
      case BinaryOp::Add:
      case BinaryOp::Sub:
      case BinaryOp::Mul:
      case BinaryOp::Divide:
        if (L->isInteger() && R->isInteger()) {
          // The setting decides what "/" means for two integers: without it 7 / 2 is computed in
          // Extended as 3.5, with it as an integer division giving 3.
          if (op == BinaryOp::Divide && !settings_.integerSlashDivides) {
            opType = b.Extended;
          } else {
            // Unlike comparisons, integer arithmetic takes the left operand's type: Int64 +
            // Integer is Int64, while Integer + Int64 is Integer.
            opType = L;
          }
        } else if (L->isNumeric() && R->isNumeric()) {
          // The real operand decides the type, and the left one does when both are real.
          opType = L->isReal() ? L : R;
        } else if (op == BinaryOp::Add && L->isStringLike() && R->isStringLike()) {
          // The operator itself is changed, so the node built below is a concatenation. The result
          // is a string type even when both operands are single characters.
          op = BinaryOp::Concat;
          if (isWide(L)) opType = L->kind == TypeKind::WideChar ? b.WideString : L;
          else if (isWide(R)) opType = R->kind == TypeKind::WideChar ? b.WideString : R;
          else opType = b.AnsiString;
        } else if (op != BinaryOp::Divide && L->kind == TypeKind::Set && R->kind == TypeKind::Set) {
          opType = L->element ? L : R;
        } else {
          mismatch();
        }
        break;
      case BinaryOp::IntDiv:
      case BinaryOp::Mod:
        if (!L->isInteger() || !R->isInteger()) mismatch();
        opType = L;
        break;
      case BinaryOp::Shl:
      case BinaryOp::Shr: {
        if (!L->isInteger() || !R->isInteger()) mismatch();
        // The shift count keeps its own type. Leaving here skips the conversion of both sides to
        // one type further down.
        auto n = node<BinaryExpr>(pos, L);
        n->op = op;
        n->operandType = L;
        n->left = std::move(l);
        n->right = std::move(r);
        return fold(std::move(n));
      }
      case BinaryOp::And:
      case BinaryOp::Or:
      case BinaryOp::Xor:
        // The same operators are logical on Booleans and bitwise on integers; mixing the two is a
        // mismatch.
        if (L->kind == TypeKind::Boolean && R->kind == TypeKind::Boolean) opType = L;
        else if (L->isInteger() && R->isInteger()) opType = L;
        else mismatch();
        break;
      default: mismatch();
    }
    resType = opType;
    // Here an operand that differs from the chosen type gets its conversion node.
    if (!tryCoerce(l, opType, false) || !tryCoerce(r, opType, false)) mismatch();
  }
  auto n = node<BinaryExpr>(pos, resType);
  n->op = op;
  n->operandType = opType;
  // Tells an integer "/" from a real one, since both carry the same operator.
  n->integerDivide = op == BinaryOp::Divide && opType->isInteger();
  // Only Boolean "and" and "or" can skip the right side; on integers and Variants both sides are
  // evaluated.
  n->shortCircuit = (op == BinaryOp::And || op == BinaryOp::Or) && opType->kind == TypeKind::Boolean &&
                    settings_.booleanShortCircuit;
  // Applies when exactly one side is constant; two constants get no warning and go straight to
  // folding. It must run before the operands are moved into the node.
  if ((op == BinaryOp::And || op == BinaryOp::Or) && opType->kind == TypeKind::Boolean &&
      isConst(l) != isConst(r)) {
    const bool value = cval(isConst(l) ? l : r).i != 0;
    const bool isAnd = op == BinaryOp::And;
    // "x and False" and "x or True" have a fixed result, while "x and True" and "x or False"
    // merely repeat x.
    if (isAnd && !value) warn(pos, DiagnosticKind::Warning, "Calculation always evaluates to False");
    else if (!isAnd && value) warn(pos, DiagnosticKind::Warning, "Calculation always evaluates to True");
    else warn(pos, DiagnosticKind::Warning, isAnd ? "\"True and\" is not needed" : "\"False or\" is not needed");
  }
  n->left = std::move(l);
  n->right = std::move(r);
  return fold(std::move(n));
}

}  // namespace quorvix::script
