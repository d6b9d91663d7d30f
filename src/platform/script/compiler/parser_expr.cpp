// Expressions: parsing, typing (the operand rules of the language), implicit
// and explicit conversions, constant folding, calls, members and intrinsics.

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/script/compiler/parser.h"

namespace quorvix::script {

std::int64_t wrapToType(std::int64_t v, const Type* t) {
  switch (t->kind) {
    case TypeKind::Byte: return static_cast<std::uint8_t>(v);
    case TypeKind::ShortInt: return static_cast<std::int8_t>(v);
    case TypeKind::Word: return static_cast<std::uint16_t>(v);
    case TypeKind::SmallInt: return static_cast<std::int16_t>(v);
    case TypeKind::Cardinal: return static_cast<std::uint32_t>(v);
    case TypeKind::Integer: return static_cast<std::int32_t>(v);
    case TypeKind::Char: return static_cast<std::uint8_t>(v);
    case TypeKind::WideChar: return static_cast<std::uint16_t>(v);
    default: return v;
  }
}

long double roundToReal(long double v, const Type* t) {
  if (t->kind == TypeKind::Single) return static_cast<float>(v);
  if (t->kind == TypeKind::Double) return static_cast<double>(v);
  return v;
}

std::int64_t realToCurrency(long double v) {
  long double scaled = v * 10000.0L;
  if (!(scaled > -9.2e18L && scaled < 9.2e18L)) return 0;
  return static_cast<std::int64_t>(std::nearbyint(scaled));  // ties to even (default mode)
}

namespace {

// Structural comparison of anonymous arrays and sets; bounded so that chains of
// declared types cannot recurse without limit.
bool sameTypeAt(const Type* a, const Type* b, int depth) {
  if (a == b) return true;
  if (!a || !b || depth > 64) return false;
  if (a->kind != b->kind) {
    // An open-array parameter takes a dynamic array of the same element type.
    bool arrays = (a->kind == TypeKind::DynArray || a->kind == TypeKind::OpenArray) &&
                  (b->kind == TypeKind::DynArray || b->kind == TypeKind::OpenArray);
    return arrays && sameTypeAt(a->element, b->element, depth + 1);
  }
  switch (a->kind) {
    case TypeKind::StaticArray:
      return a->low == b->low && a->high == b->high && sameTypeAt(a->element, b->element, depth + 1);
    case TypeKind::DynArray:
    case TypeKind::OpenArray:
    case TypeKind::Set: return sameTypeAt(a->element, b->element, depth + 1);
    case TypeKind::Boolean: return a->size == b->size;
    default: return false;
  }
}

}  // namespace

bool isSameType(const Type* a, const Type* b) { return sameTypeAt(a, b, 0); }

namespace {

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
  if ((a.result == nullptr) != (b.result == nullptr)) return false;
  return !a.result || isSameType(a.result, b.result);
}

struct IntrinsicName {
  const char* name;
  Intrinsic which;
};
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

bool findIntrinsic(std::string_view name, Intrinsic& out) {
  for (const auto& i : kIntrinsics) {
    if (sameName(i.name, name)) {
      out = i.which;
      return true;
    }
  }
  return false;
}

template <class T>
std::unique_ptr<T> node(SourcePos pos, const Type* type) {
  auto n = std::make_unique<T>();
  n->pos = pos;
  n->type = type;
  return n;
}

const ConstValue& cval(const ExprPtr& e) { return static_cast<const ConstExpr*>(e.get())->value; }
bool isConst(const ExprPtr& e) { return e && e->kind == ExprKind::Const; }

bool isWide(const Type* t) {
  return t->kind == TypeKind::WideString || t->kind == TypeKind::UnicodeString || t->kind == TypeKind::WideChar;
}

}  // namespace

// ------------------------------------------------------------ small helpers

void Parser::useClass(const ClassInfo* c) {
  if (!program_) return;
  for (int guard = 0; c && guard < 1000; c = c->parent, ++guard) {
    if (!used_.emplace(c, true).second) return;
    program_->classesUsed.push_back(c);
  }
}

void Parser::useExternal(const ExternalRoutine* r) {
  if (!program_ || !used_.emplace(r, true).second) return;
  program_->externalsUsed.push_back(r);
}

void Parser::useMethod(const MethodInfo* m) {
  if (!program_ || !used_.emplace(m, true).second) return;
  program_->methodsUsed.push_back(m);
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

ExprPtr Parser::intConst(std::int64_t v, const Type* t, SourcePos pos) {
  ConstValue cv;
  cv.i = v;
  return constOf(t, std::move(cv), pos);
}

const Type* Parser::literalIntType(std::int64_t v) const {
  const auto& b = builtinTypes();
  if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) return b.Integer;
  if (v >= 0 && v <= 4294967295LL) return b.Cardinal;
  return b.Int64;
}

void Parser::markRead(const VarExpr* v) {
  if (v->storage == VarStorage::Local) {
    if (v->index < localRefs_.size()) ++localRefs_[v->index];
  } else if (v->storage == VarStorage::Global) {
    if (v->index < globalRefs_.size()) ++globalRefs_[v->index];
  }
}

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

bool Parser::isLvalue(const Expr* e, bool forVarParam) const {
  switch (e->kind) {
    case ExprKind::Var: return true;
    case ExprKind::WithRef: {
      for (const auto& w : withs_) {
        if (w.slot == static_cast<const WithRefExpr*>(e)->slot) return true;
      }
      return false;
    }
    // Parts of a value are writable only when the whole is a variable: a
    // property holding a record or string would need a read-modify-write.
    case ExprKind::Field: {
      const Expr* base = static_cast<const FieldExpr*>(e)->record.get();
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
  if (e->kind == ExprKind::Property && !forVarParam) {
    if (!static_cast<const PropertyExpr*>(e)->property->canWrite) error(e->pos, "Read-only property");
    return;
  }
  if (!isLvalue(e, forVarParam)) error(e->pos, "Variable Expected");
}

bool Parser::wouldCoerce(ExprPtr& e, const Type* target, ConvKind* kind) {
  dryConv_ = kind;
  struct Reset {
    ConvKind*& p;
    ~Reset() { p = nullptr; }
  } reset{dryConv_};
  return tryCoerce(e, target, false);
}

ExprPtr Parser::coerce(ExprPtr e, const Type* target, bool explicitCast) {
  if (!tryCoerce(e, target, explicitCast)) error(e->pos, "Type mismatch");
  return e;
}

bool Parser::tryCoerce(ExprPtr& e, const Type* T, bool explicitCast) {
  const Type* S = e->type;
  if (!S || !T) return false;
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
    if (dryConv_) {
      *dryConv_ = k;
      return true;
    }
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
  if (Sk == TypeKind::Variant) {
    if (T->isOrdinal() || T->isReal() || T->isString() || Tk == TypeKind::DynArray || Tk == TypeKind::Interface)
      return conv(ConvKind::FromVariant);
    return false;
  }
  if (T->isInteger()) {
    if (S->isInteger()) return conv(ConvKind::IntToInt);
    if (explicitCast && (Sk == TypeKind::Enum || Sk == TypeKind::Boolean)) return conv(ConvKind::OrdinalCast);
    if ((Sk == TypeKind::Class || Sk == TypeKind::Interface) && (Tk == TypeKind::Integer || Tk == TypeKind::Cardinal))
      return conv(ConvKind::ClassToInt);
    return false;
  }
  if (T->isReal()) {
    if (S->isInteger()) return conv(Tk == TypeKind::Currency ? ConvKind::IntToCurrency : ConvKind::IntToReal);
    if (S->isFloat()) return conv(Tk == TypeKind::Currency ? ConvKind::RealToCurrency : ConvKind::RealToReal);
    if (Sk == TypeKind::Currency) return conv(ConvKind::CurrencyToReal);
    return false;
  }
  if (T->isString()) {
    if (S->isString()) return conv(ConvKind::StringToString);
    if (S->isChar()) return conv(ConvKind::CharToString);
    return false;
  }
  if (T->isChar()) {
    if (S->isChar()) return conv(ConvKind::OrdinalCast);
    return false;
  }
  if (Tk == TypeKind::Enum || Tk == TypeKind::Boolean) {
    if (Sk == TypeKind::Enum || Sk == TypeKind::Boolean) return conv(ConvKind::EnumToEnum);
    if (explicitCast && S->isInteger()) return conv(ConvKind::OrdinalCast);
    return false;
  }
  if (Tk == TypeKind::Set) {
    if (Sk == TypeKind::Set) {
      if (!S->element || !T->element || isSameType(S->element, T->element) ||
          ((S->element->kind == TypeKind::Enum || S->element->kind == TypeKind::Boolean) &&
           (T->element->kind == TypeKind::Enum || T->element->kind == TypeKind::Boolean)))
        return conv(ConvKind::SetToSet);
    }
    return false;
  }
  if (Tk == TypeKind::Record) return false;
  if (Tk == TypeKind::StaticArray || Tk == TypeKind::DynArray || Tk == TypeKind::OpenArray) {
    if (isSameType(S, T) && Sk == Tk) return conv(ConvKind::ArrayToArray);
    return false;
  }
  if (Tk == TypeKind::Class) {
    if (Sk == TypeKind::Nil) return conv(ConvKind::ClassUpcast);
    if (Sk == TypeKind::Class) {
      if (S->classInfo && S->classInfo->inheritsFrom(T->classInfo)) return conv(ConvKind::ClassUpcast);
      if (explicitCast) return conv(ConvKind::ClassCheckedCast);
      return false;
    }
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

// ------------------------------------------------------------ constant folding

ExprPtr Parser::fold(ExprPtr e) {
  const auto& b = builtinTypes();
  if (e->kind == ExprKind::Convert) {
    auto* c = static_cast<ConvertExpr*>(e.get());
    if (!isConst(c->operand)) return e;
    const ConstValue& v = cval(c->operand);
    const Type* T = c->type;
    const Type* S = c->operand->type;
    ConstValue r;
    switch (c->conv) {
      case ConvKind::IntToInt:
      case ConvKind::OrdinalCast:
        r.i = T->isOrdinal() && T->kind != TypeKind::Enum && T->kind != TypeKind::Boolean ? wrapToType(v.i, T) : v.i;
        if (T->kind == TypeKind::Boolean || T->kind == TypeKind::Enum) r.i = v.i;
        break;
      case ConvKind::EnumToEnum: r.i = v.i; break;
      case ConvKind::IntToReal: r.f = roundToReal(static_cast<long double>(v.i), T); break;
      case ConvKind::IntToCurrency:
        if (v.i > 922337203685477LL || v.i < -922337203685477LL) error(e->pos, "Constant out of range");
        r.i = v.i * 10000;
        break;
      case ConvKind::RealToReal: r.f = roundToReal(v.f, T); break;
      case ConvKind::RealToCurrency:
        if (!(v.f > -922337203685477.0L && v.f < 922337203685477.0L)) error(e->pos, "Constant out of range");
        r.i = realToCurrency(v.f);
        break;
      case ConvKind::CurrencyToReal: r.f = roundToReal(static_cast<long double>(v.i) / 10000.0L, T); break;
      case ConvKind::CharToString:
        if (T->isWideString() || S->kind == TypeKind::WideChar) return e;  // the back end converts code pages
        r.s = std::string(1, static_cast<char>(v.i));
        break;
      case ConvKind::StringToString:
        if (T->isWideString() || S->isWideString()) return e;
        r.s = v.s;
        break;
      case ConvKind::SetToSet: r.set = v.set; break;
      case ConvKind::ClassUpcast:
        if (S->kind != TypeKind::Nil) return e;
        break;
      default: return e;
    }
    return constOf(T, std::move(r), e->pos);
  }
  if (e->kind == ExprKind::Unary) {
    auto* u = static_cast<UnaryExpr*>(e.get());
    if (!isConst(u->operand)) return e;
    const ConstValue& v = cval(u->operand);
    const Type* T = u->type;
    ConstValue r;
    if (u->op == UnaryOp::Neg) {
      if (T->isInteger()) r.i = wrapToType(static_cast<std::int64_t>(0ULL - static_cast<std::uint64_t>(v.i)), T);
      else if (T->kind == TypeKind::Currency) r.i = static_cast<std::int64_t>(0ULL - static_cast<std::uint64_t>(v.i));
      else if (T->isFloat()) r.f = -v.f;
      else return e;
    } else {
      if (T->kind == TypeKind::Boolean) r.i = v.i ? 0 : 1;
      else if (T->isInteger()) r.i = wrapToType(~v.i, T);
      else return e;
    }
    return constOf(T, std::move(r), e->pos);
  }
  if (e->kind != ExprKind::Binary) return e;
  auto* bin = static_cast<BinaryExpr*>(e.get());
  if (!isConst(bin->left) || !isConst(bin->right)) return e;
  const ConstValue& l = cval(bin->left);
  const ConstValue& r = cval(bin->right);
  const Type* O = bin->operandType;
  const Type* T = bin->type;
  ConstValue out;
  auto boolResult = [&](bool v) {
    ConstValue cv;
    cv.i = v ? 1 : 0;
    return constOf(b.Boolean, std::move(cv), e->pos);
  };
  const BinaryOp op = bin->op;
  const bool cmp = op == BinaryOp::Eq || op == BinaryOp::Ne || op == BinaryOp::Lt || op == BinaryOp::Gt ||
                   op == BinaryOp::Le || op == BinaryOp::Ge;
  if (op == BinaryOp::In) {
    return boolResult(l.i >= 0 && l.i < 256 && r.set.test(static_cast<unsigned>(l.i)));
  }
  if (O->kind == TypeKind::Variant) return e;
  if (cmp) {
    int c = 0;
    if (O->isOrdinal() || O->kind == TypeKind::Currency) {
      if (O->kind == TypeKind::Cardinal || O->kind == TypeKind::Byte || O->kind == TypeKind::Word ||
          O->kind == TypeKind::Char || O->kind == TypeKind::WideChar)
        c = l.i < r.i ? -1 : (l.i > r.i ? 1 : 0);
      else
        c = l.i < r.i ? -1 : (l.i > r.i ? 1 : 0);
    } else if (O->isFloat()) {
      if (std::isnan(l.f) || std::isnan(r.f)) return boolResult(op == BinaryOp::Ne);
      c = l.f < r.f ? -1 : (l.f > r.f ? 1 : 0);
    } else if (O->isString()) {
      int x = l.s.compare(r.s);
      c = x < 0 ? -1 : (x > 0 ? 1 : 0);
    } else if (O->kind == TypeKind::Set) {
      bool eq = l.set == r.set;
      bool sub = true, sup = true;
      for (int w = 0; w < 4; ++w) {
        if (l.set.words[w] & ~r.set.words[w]) sub = false;
        if (r.set.words[w] & ~l.set.words[w]) sup = false;
      }
      switch (op) {
        case BinaryOp::Eq: return boolResult(eq);
        case BinaryOp::Ne: return boolResult(!eq);
        case BinaryOp::Le: return boolResult(sub);
        case BinaryOp::Ge: return boolResult(sup);
        default: return e;
      }
    } else if (O->kind == TypeKind::Nil || O->kind == TypeKind::Class || O->kind == TypeKind::Interface ||
               O->kind == TypeKind::Procedural || O->kind == TypeKind::Method) {
      c = 0;  // both constant: both nil
    } else {
      return e;
    }
    switch (op) {
      case BinaryOp::Eq: return boolResult(c == 0);
      case BinaryOp::Ne: return boolResult(c != 0);
      case BinaryOp::Lt: return boolResult(c < 0);
      case BinaryOp::Gt: return boolResult(c > 0);
      case BinaryOp::Le: return boolResult(c <= 0);
      case BinaryOp::Ge: return boolResult(c >= 0);
      default: return e;
    }
  }
  if (op == BinaryOp::Concat) {
    // Constants built from constants can double at every step: keep them bounded.
    if (l.s.size() + r.s.size() > kMaxStringConstant) error(e->pos, "String constant too long");
    out.s = l.s + r.s;
    return constOf(T, std::move(out), e->pos);
  }
  if (O->kind == TypeKind::Set) {
    for (int w = 0; w < 4; ++w) {
      if (op == BinaryOp::Add) out.set.words[w] = l.set.words[w] | r.set.words[w];
      else if (op == BinaryOp::Sub) out.set.words[w] = l.set.words[w] & ~r.set.words[w];
      else if (op == BinaryOp::Mul) out.set.words[w] = l.set.words[w] & r.set.words[w];
      else return e;
    }
    return constOf(T, std::move(out), e->pos);
  }
  if (O->kind == TypeKind::Boolean) {
    bool x = l.i != 0, y = r.i != 0;
    if (op == BinaryOp::And) out.i = x && y;
    else if (op == BinaryOp::Or) out.i = x || y;
    else if (op == BinaryOp::Xor) out.i = x != y;
    else return e;
    return constOf(T, std::move(out), e->pos);
  }
  if (O->isInteger()) {
    const std::uint64_t x = static_cast<std::uint64_t>(l.i), y = static_cast<std::uint64_t>(r.i);
    const int width = O->bitWidth();
    switch (op) {
      case BinaryOp::Add: out.i = static_cast<std::int64_t>(x + y); break;
      case BinaryOp::Sub: out.i = static_cast<std::int64_t>(x - y); break;
      case BinaryOp::Mul: out.i = static_cast<std::int64_t>(x * y); break;
      case BinaryOp::Divide:
      case BinaryOp::IntDiv:
        if (r.i == 0) error(bin->right->pos, "Divide by Zero");
        if (l.i == std::numeric_limits<std::int64_t>::min() && r.i == -1) out.i = l.i;
        else if (O->kind == TypeKind::Int64 || O->isSigned() || O->kind != TypeKind::Cardinal) out.i = l.i / r.i;
        else out.i = l.i / r.i;
        break;
      case BinaryOp::Mod:
        if (r.i == 0) error(bin->right->pos, "Divide by Zero");
        if (r.i == -1) out.i = 0;
        else out.i = l.i % r.i;
        break;
      case BinaryOp::Shl: {
        unsigned n = static_cast<unsigned>(r.i) & (width == 64 ? 63U : 31U);
        out.i = static_cast<std::int64_t>(x << n);
        break;
      }
      case BinaryOp::Shr: {
        unsigned n = static_cast<unsigned>(r.i) & (width == 64 ? 63U : 31U);
        std::uint64_t ux = width == 64 ? x : (x & ((std::uint64_t{1} << width) - 1));
        out.i = static_cast<std::int64_t>(ux >> n);
        break;
      }
      case BinaryOp::And: out.i = static_cast<std::int64_t>(x & y); break;
      case BinaryOp::Or: out.i = static_cast<std::int64_t>(x | y); break;
      case BinaryOp::Xor: out.i = static_cast<std::int64_t>(x ^ y); break;
      default: return e;
    }
    out.i = wrapToType(out.i, T);
    return constOf(T, std::move(out), e->pos);
  }
  if (O->kind == TypeKind::Currency) {
    switch (op) {
      case BinaryOp::Add: out.i = static_cast<std::int64_t>(static_cast<std::uint64_t>(l.i) + static_cast<std::uint64_t>(r.i)); break;
      case BinaryOp::Sub: out.i = static_cast<std::int64_t>(static_cast<std::uint64_t>(l.i) - static_cast<std::uint64_t>(r.i)); break;
      case BinaryOp::Mul: out.i = realToCurrency(static_cast<long double>(l.i) * static_cast<long double>(r.i) / 1e8L); break;
      case BinaryOp::Divide:
        if (r.i == 0) error(bin->right->pos, "Divide by Zero");
        out.i = realToCurrency(static_cast<long double>(l.i) / static_cast<long double>(r.i));
        break;
      default: return e;
    }
    return constOf(T, std::move(out), e->pos);
  }
  if (O->isFloat()) {
    switch (op) {
      case BinaryOp::Add: out.f = l.f + r.f; break;
      case BinaryOp::Sub: out.f = l.f - r.f; break;
      case BinaryOp::Mul: out.f = l.f * r.f; break;
      case BinaryOp::Divide:
        if (r.f == 0) error(bin->right->pos, "Divide by Zero");
        out.f = l.f / r.f;
        break;
      default: return e;
    }
    out.f = roundToReal(out.f, T);
    return constOf(T, std::move(out), e->pos);
  }
  return e;
}

// ------------------------------------------------------------ operators

ExprPtr Parser::unary(UnaryOp op, ExprPtr e, SourcePos pos) {
  const Type* t = e->type;
  if (e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral || !t) error(e->pos, "Type mismatch");
  bool ok = op == UnaryOp::Neg ? (t->isNumeric() || t->kind == TypeKind::Variant)
                               : (t->kind == TypeKind::Boolean || t->isInteger() || t->kind == TypeKind::Variant);
  if (!ok) error(e->pos, "Type mismatch");
  auto u = node<UnaryExpr>(pos, t);
  u->op = op;
  u->operand = std::move(e);
  return fold(std::move(u));
}

ExprPtr Parser::binary(BinaryOp op, ExprPtr l, ExprPtr r, SourcePos pos) {
  const auto& b = builtinTypes();
  auto raw = [](const ExprPtr& e) { return e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral; };
  if (!l->type) error(l->pos, "Type mismatch");
  if (!r->type) error(r->pos, "Type mismatch");
  if (op == BinaryOp::In) {
    // member in set
    if (raw(l)) error(l->pos, "Type mismatch");
    const Type* L = l->type;
    if (L->kind == TypeKind::Variant) l = coerce(std::move(l), b.Integer);
    L = l->type;
    if (!L->isOrdinal()) error(l->pos, "Type mismatch");
    if (raw(r)) {
      const Type* target = L->isInteger() ? setTypeOf(b.Byte) : setTypeOf(L);
      r = finishBracket(std::move(r), target);
    }
    if (r->type->kind != TypeKind::Set) error(r->pos, "Type mismatch");
    const Type* E = r->type->element;
    if (E) {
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
    l = finishBracket(std::move(l), nullptr);
    r = finishBracket(std::move(r), l->type->kind == TypeKind::Set && l->type->element ? l->type : nullptr);
  } else if (raw(l)) {
    l = finishBracket(std::move(l), r->type->kind == TypeKind::Set ? r->type : nullptr);
  } else if (raw(r)) {
    r = finishBracket(std::move(r), l->type->kind == TypeKind::Set ? l->type : nullptr);
  }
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
    if (!tryCoerce(l, b.Variant, false) || !tryCoerce(r, b.Variant, false)) mismatch();
    opType = b.Variant;
    resType = cmp ? b.Boolean : b.Variant;
  } else if (cmp) {
    if (L->isNumeric() && R->isNumeric()) {
      if (L->isInteger() && R->isInteger()) {
        if (L == R) opType = L;
        else if (L->kind == TypeKind::Int64 || R->kind == TypeKind::Int64) opType = b.Int64;
        else if (L->kind == TypeKind::Cardinal || R->kind == TypeKind::Cardinal) opType = b.Int64;
        else opType = b.Integer;
      } else if (L == R) {
        opType = L;
      } else {
        opType = b.Extended;
      }
    } else if (L->isStringLike() && R->isStringLike()) {
      if (L->isChar() && R->isChar()) opType = isWide(L) || isWide(R) ? b.WideChar : b.Char;
      else opType = isWide(L) || isWide(R) ? b.WideString : b.AnsiString;
    } else if ((L->kind == TypeKind::Enum || L->kind == TypeKind::Boolean) &&
               (R->kind == TypeKind::Enum || R->kind == TypeKind::Boolean)) {
      if (op != BinaryOp::Eq && op != BinaryOp::Ne) mismatch();
      opType = L;
    } else if (L->kind == TypeKind::Set && R->kind == TypeKind::Set) {
      if (op == BinaryOp::Lt || op == BinaryOp::Gt) mismatch();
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
        if (L->classInfo->inheritsFrom(R->classInfo)) opType = R;
        else if (R->classInfo->inheritsFrom(L->classInfo)) opType = L;
        else mismatch();
      } else if (L->kind == R->kind) {
        opType = L;
        if (L->kind == TypeKind::Interface || L->kind == TypeKind::Procedural || L->kind == TypeKind::Method) {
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
          if (op == BinaryOp::Divide && !settings_.integerSlashDivides) {
            opType = b.Extended;
          } else {
            opType = L;
          }
        } else if (L->isNumeric() && R->isNumeric()) {
          opType = L->isReal() ? L : R;
        } else if (op == BinaryOp::Add && L->isStringLike() && R->isStringLike()) {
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
        if (L->kind == TypeKind::Boolean && R->kind == TypeKind::Boolean) opType = L;
        else if (L->isInteger() && R->isInteger()) opType = L;
        else mismatch();
        break;
      default: mismatch();
    }
    resType = opType;
    if (!tryCoerce(l, opType, false) || !tryCoerce(r, opType, false)) mismatch();
  }
  auto n = node<BinaryExpr>(pos, resType);
  n->op = op;
  n->operandType = opType;
  n->integerDivide = op == BinaryOp::Divide && opType->isInteger();
  n->shortCircuit = (op == BinaryOp::And || op == BinaryOp::Or) && opType->kind == TypeKind::Boolean &&
                    settings_.booleanShortCircuit;
  if ((op == BinaryOp::And || op == BinaryOp::Or) && opType->kind == TypeKind::Boolean &&
      isConst(l) != isConst(r)) {
    const bool value = cval(isConst(l) ? l : r).i != 0;
    const bool isAnd = op == BinaryOp::And;
    if (isAnd && !value) warn(pos, DiagnosticKind::Warning, "Calculation always evaluates to False");
    else if (!isAnd && value) warn(pos, DiagnosticKind::Warning, "Calculation always evaluates to True");
    else warn(pos, DiagnosticKind::Warning, isAnd ? "\"True and\" is not needed" : "\"False or\" is not needed");
  }
  n->left = std::move(l);
  n->right = std::move(r);
  return fold(std::move(n));
}

// ------------------------------------------------------------ parsing

// `x is T` / `x as T` (out of line: keeps the recursive frames small).
[[gnu::noinline]] ExprPtr Parser::parseClassOperator(ExprPtr l, bool isTest) {
  SourcePos pos = tok_.pos;
  advance();
  SourcePos cpos = tok_.pos;
  std::string name = expectIdent();
  const Type* t = lookupTypeName(name);
  if (!t) error(cpos, "Unknown type '" + name + "'");
  if (t->kind != TypeKind::Class && t->kind != TypeKind::Interface) error(cpos, "Class type expected");
  useClass(t->classInfo);
  if (isTest) {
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

struct BinaryOperator {
  Tok token;
  int level;
  OperatorForm form;
  BinaryOp op;  // the Binary form only
};

constexpr int kTightestLevel = 2;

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

const BinaryOperator* binaryOperatorAt(Tok token, int level) {
  for (const BinaryOperator& o : kBinaryOperators)
    if (o.token == token && o.level == level) return &o;
  return nullptr;
}

}  // namespace

ExprPtr Parser::parseExpr() {
  DepthGuard guard(*this);
  return parseOperators(0);
}

// Operator chains of one level are built by the loop into left-deep trees
// that every later walker follows by a loop: operands do not count as
// nesting. Each `is`/`as` of a chain counts one level until the chain ends.
ExprPtr Parser::parseOperators(int level) {
  ExprPtr l = level == kTightestLevel ? parseFactor() : parseOperators(level + 1);
  std::uint32_t chain = 0;
  for (;;) {
    const BinaryOperator* o = binaryOperatorAt(tok_.kind, level);
    if (!o) {
      depth_ -= chain;
      return l;
    }
    if (o->form != OperatorForm::Binary) {
      l = parseClassOperator(std::move(l), o->form == OperatorForm::ClassTest);
      ++chain;
      ++depth_;
      continue;
    }
    SourcePos pos = tok_.pos;
    advance();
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
      if (tok_.intTooLarge || tok_.intValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        errorHere("Integer constant too large");
      std::int64_t v = static_cast<std::int64_t>(tok_.intValue);
      advance();
      return parsePostfix(intConst(v, literalIntType(v), pos));
    }
    case Tok::Minus: {
      // A minus right before an integer literal is part of it.
      advance();
      if (tok_.intTooLarge || tok_.intValue > (std::uint64_t{1} << 63)) errorHere("Integer constant too large");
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
    case Tok::KwNot: {
      advance();
      ExprPtr e = parseFactor();
      return unary(UnaryOp::Not, std::move(e), pos);
    }
    case Tok::Minus: {
      if (peekToken().kind == Tok::IntLit) return parseLeaf();
      advance();
      ExprPtr e = parseFactor();
      return unary(UnaryOp::Neg, std::move(e), pos);
    }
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
    if (!t->isOrdinal() || (el.high && !el.high->type->isOrdinal())) ordinal = false;
  }
  if (lit->elements.empty()) {
    if (!emptySetType_) emptySetType_ = setTypeOf(nullptr);
    natural = emptySetType_;
  } else if (ordinal) {
    const Type* first = lit->elements.front().low->type;
    natural = setTypeOf(first->isInteger() ? b.Byte : first);
  } else {
    for (const auto& el : lit->elements) {
      if (el.high) error(el.low->pos, "Type mismatch");
    }
    natural = b.TVariantArray;
  }
  lit->type = natural;
  return lit;
}

ExprPtr Parser::finishBracket(ExprPtr e, const Type* target) {
  const auto& b = builtinTypes();
  if (e->kind == ExprKind::ArrayLiteral) {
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
        if (!*x) continue;
        if (isConst(*x) && (*x)->type->isOrdinal()) {
          std::int64_t v = cval(*x).i;
          if (v < 0 || v > 255 || (E->isOrdinal() && v > E->ordHigh() && E->kind != TypeKind::Enum))
            error((*x)->pos, "Set member out of range (0..255)");
        }
        if (!tryCoerce(*x, E, false)) error((*x)->pos, "Type mismatch");
        if (!isConst(*x)) allConst = false;
      }
    }
    if (allConst) {
      ConstValue cv;
      for (auto& el : lit->elements) {
        std::int64_t lo = cval(el.low).i;
        std::int64_t hi = el.high ? cval(el.high).i : lo;
        for (std::int64_t v = lo; v <= hi; ++v) cv.set.set(static_cast<unsigned>(v));
      }
      return constOf(target, std::move(cv), e->pos);
    }
    lit->type = target;
    return e;
  }
  if (target->kind == TypeKind::ArrayOfConst || target->kind == TypeKind::DynArray ||
      target->kind == TypeKind::OpenArray || target->kind == TypeKind::Variant) {
    const Type* arrType = target->kind == TypeKind::Variant ? b.TVariantArray : target;
    auto arr = node<ArrayLiteralExpr>(e->pos, arrType);
    for (auto& el : lit->elements) {
      if (el.high) error(el.low->pos, "Type mismatch");
      ExprPtr x = std::move(el.low);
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

ExprPtr Parser::parseIdentifier() {
  const auto& b = builtinTypes();
  const SourcePos pos = tok_.pos;
  const std::string_view name = tok_.text;

  // `with` targets, innermost first.
  if (program_) {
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
        markRead(v.get());
        return v;
      }
      case SymKind::Const:
        advance();
        return constOf(s->type, s->value, pos);
      case SymKind::Type: {
        advance();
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
    std::string n(name);
    advance();
    return parseIntrinsic(which, pos, n);
  }
  if (sameName(name, "Self")) error(pos, "'Self' is not supported");
  if (sameName(name, "Result") && program_) error(pos, "Unknown identifier 'Result'");
  if (sameName(name, "WriteLn") || sameName(name, "ReadLn") || sameName(name, "Write") || sameName(name, "Read"))
    error(pos, "'" + std::string(name) + "' is not available: scripts have no console");
  error(pos, "Unknown identifier '" + std::string(name) + "'");
}

ExprPtr Parser::parseCast(const Type* target, SourcePos pos) {
  advance();  // (
  ExprPtr e = parseExpr();
  expect(Tok::RParen, nullptr);
  if (e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral) e = finishBracket(std::move(e), nullptr);
  if (!e->type) error(e->pos, "Type mismatch");
  if (e->type == target) return e;
  const Type* S = e->type;
  // Not allowed even explicitly: Integer(3.7), Integer('A'), Char(65).
  if (target->isInteger() && (S->isReal() || S->isChar())) error(pos, "Type mismatch");
  if (target->isChar() && S->isInteger()) error(pos, "Type mismatch");
  if (!tryCoerce(e, target, true)) error(pos, "Type mismatch");
  if (target->classInfo) useClass(target->classInfo);
  if (e->kind == ExprKind::Convert) static_cast<ConvertExpr*>(e.get())->explicitCast = true;
  e->pos = pos;
  return e;
}

ExprPtr Parser::parseCallTo(const Routine* r, const ExternalRoutine* ext, SourcePos pos) {
  const Signature& sig = r ? r->signature : ext->signature;
  auto call = node<CallExpr>(pos, sig.result);
  call->routine = r;
  call->external = ext;
  parseArguments(sig, call->args, pos, tok_.kind == Tok::LParen, Tok::RParen);
  if (sig.result && sig.result->kind == TypeKind::AnyString) {
    const Type* rt = builtinTypes().AnsiString;
    for (std::size_t i = 0; i < sig.params.size() && i < call->args.size(); ++i) {
      if (sig.params[i].type->kind == TypeKind::AnyString && call->args[i].expr->type) {
        const Type* at = call->args[i].expr->type;
        if (at->isString()) rt = at->kind == TypeKind::PChar ? builtinTypes().AnsiString : at;
        break;
      }
    }
    call->type = rt;
  }
  if (ext) {
    useExternal(ext);
  }
  return call;
}

Argument Parser::makeArgument(ExprPtr e, const Param& p) {
  const auto& b = builtinTypes();
  Argument a;
  if (p.byRef()) {
    if (e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral) error(e->pos, "Variable Expected");
    if (!e->type) error(e->pos, "Type mismatch");
    requireLvalue(e.get(), true);
    if (p.type->kind != TypeKind::Untyped) {
      bool ok = isSameType(e->type, p.type) ||
                (p.type->kind == TypeKind::AnyString && e->type->isString());
      if (!ok) error(e->pos, "Type mismatch");
    }
    markWritten(e.get());
    a.expr = std::move(e);
    a.byRef = true;
    return a;
  }
  switch (p.type->kind) {
    case TypeKind::Untyped:
      if (e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral) e = finishBracket(std::move(e), nullptr);
      if (!e->type || e->type->kind == TypeKind::ClassRef) error(e->pos, "Type mismatch");
      a.expr = std::move(e);
      return a;
    case TypeKind::AnyString:
      if (!e->type) error(e->pos, "Type mismatch");
      if (e->type->isChar()) {
        const Type* target = isWide(e->type) ? b.WideString : b.AnsiString;  // before e is moved from
        e = coerce(std::move(e), target);
      }
      else if (e->type->kind == TypeKind::Variant) e = coerce(std::move(e), b.AnsiString);
      else if (!e->type->isString()) error(e->pos, "Type mismatch");
      a.expr = std::move(e);
      return a;
    case TypeKind::ArrayOfConst:
      if (e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral) {
        a.expr = finishBracket(std::move(e), p.type);
        return a;
      }
      error(e->pos, "Type mismatch");
    case TypeKind::OpenArray:
      if (e->kind != ExprKind::SetLiteral && e->kind != ExprKind::ArrayLiteral && e->type && e->type->isArray() &&
          isSameType(e->type->element, p.type->element)) {
        a.expr = std::move(e);  // static or dynamic array of the element type, passed as is
        return a;
      }
      break;
    default: break;
  }
  a.expr = coerce(std::move(e), p.type);
  return a;
}

void Parser::parseArguments(const Signature& sig, std::vector<Argument>& out, SourcePos pos, bool parenthesised,
                            Tok closer) {
  if (!parenthesised) {
    if (!sig.params.empty()) error(pos, "Invalid number of parameters");
    return;
  }
  advance();  // ( or [
  if (tok_.kind == closer) {
    if (!sig.params.empty()) error(pos, "Invalid number of parameters");
    advance();
    return;
  }
  for (std::size_t i = 0;; ++i) {
    if (i >= sig.params.size()) error(tok_.pos, "Invalid number of parameters");
    ExprPtr e;
    const Param& p = sig.params[i];
    // A routine name given for a procedural parameter is its address.
    if ((p.type->kind == TypeKind::Procedural || p.type->kind == TypeKind::Method) && tok_.kind == Tok::Ident &&
        program_) {
      Symbol* s = findScriptSymbol(tok_.text);
      const Token& nx = peekToken();
      if (s && s->kind == SymKind::Routine && (nx.kind == Tok::Comma || nx.kind == closer)) {
        auto pa = node<ProcAddrExpr>(tok_.pos, nullptr);
        pa->routine = s->routine;
        Type* t = program_->types->make(TypeKind::Procedural);
        t->signature = s->routine->signature;
        pa->type = t;
        advance();
        e = std::move(pa);
      }
    }
    if (!e) e = parseExpr();
    out.push_back(makeArgument(std::move(e), p));
    if (accept(Tok::Comma)) continue;
    if (tok_.kind != closer) {
      if (tok_.kind == Tok::Eof) errorHere("Unexpected end of file");
      errorHere(closer == Tok::RParen ? "Closing parenthesis expected" : "Closing square bracket (']') expected");
    }
    advance();
    break;
  }
  if (out.size() != sig.params.size()) error(pos, "Invalid number of parameters");
}

// How well an argument fits a parameter: 0 exactly, 1 through a conversion,
// -1 not at all.
int Parser::argumentFit(ExprPtr& ep, const Param& p) {
  const Expr* e = ep.get();
  const TypeKind k = p.type ? p.type->kind : TypeKind::Untyped;
  if (e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral)
    return !p.byRef() && (k == TypeKind::ArrayOfConst || k == TypeKind::OpenArray || k == TypeKind::Set) ? 1 : -1;
  if (!e->type) return -1;
  if (p.byRef()) {
    if (!isLvalue(e, true)) return -1;
    if (k == TypeKind::Untyped) return 1;
    if (isSameType(e->type, p.type)) return 0;
    return k == TypeKind::AnyString && e->type->isString() ? 1 : -1;
  }
  if (k == TypeKind::Untyped) return e->type->kind == TypeKind::ClassRef ? -1 : 1;
  if (isSameType(e->type, p.type)) return 0;
  if (k == TypeKind::AnyString) {
    if (e->type->isString()) return 0;
    return e->type->isChar() || e->type->kind == TypeKind::Variant ? 1 : -1;
  }
  if (k == TypeKind::ArrayOfConst) return -1;
  if (k == TypeKind::OpenArray && e->type->isArray() && isSameType(e->type->element, p.type->element)) return 0;
  // Object handles and integers do not mix: those casts are refused anyway.
  ConvKind kind = ConvKind::ClassUpcast;
  if (!wouldCoerce(ep, p.type, &kind)) return -1;
  return kind == ConvKind::ClassToInt || kind == ConvKind::IntToClass ? -1 : 1;
}

// Parses the arguments once, then takes the one overload they fit best:
// every argument exact beats any conversion; a tie or no fit is an error.
const MethodInfo* Parser::resolveOverload(const std::vector<const MethodInfo*>& overloads, const std::string& name,
                                          SourcePos pos, std::vector<Argument>& args) {
  std::vector<ExprPtr> exprs;
  if (accept(Tok::LParen) && !accept(Tok::RParen)) {
    for (;;) {
      exprs.push_back(parseExpr());
      if (accept(Tok::Comma)) continue;
      if (tok_.kind == Tok::Eof) errorHere("Unexpected end of file");
      if (tok_.kind != Tok::RParen) errorHere("Closing parenthesis expected");
      advance();
      break;
    }
  }
  const MethodInfo* best = nullptr;
  int bestFit = 2;
  bool tie = false;
  for (const MethodInfo* m : overloads) {
    const auto& params = m->signature.params;
    if (params.size() != exprs.size()) continue;
    int fit = 0;
    for (std::size_t i = 0; i < exprs.size() && fit >= 0; ++i) {
      int f = argumentFit(exprs[i], params[i]);
      fit = f < 0 ? -1 : std::max(fit, f);
    }
    if (fit < 0 || fit > bestFit) continue;
    tie = fit == bestFit;
    if (fit < bestFit) best = m;
    bestFit = fit;
  }
  if (!best) error(pos, "There is no overloaded version of '" + name + "' that can be called with these arguments");
  if (tie) error(pos, "Ambiguous overloaded call to '" + name + "'");
  for (std::size_t i = 0; i < exprs.size(); ++i) args.push_back(makeArgument(std::move(exprs[i]), best->signature.params[i]));
  return best;
}

ExprPtr Parser::parseMember(ExprPtr object, const ClassInfo* cls, SourcePos /*pos*/, bool onClassRef) {
  const SourcePos npos = tok_.pos;
  std::string name = expectIdent();
  if (const MethodInfo* m = cls->findMethod(name)) {
    std::vector<Argument> chosenArgs;
    const std::vector<const MethodInfo*> overloads = cls->findOverloads(name);
    const bool overloaded = overloads.size() > 1;
    if (overloaded) m = resolveOverload(overloads, name, npos, chosenArgs);
    if (onClassRef && m->kind == MethodKind::Method)
      error(npos, "Method '" + name + "' needs an object");
    auto call = node<MethodCallExpr>(npos, m->signature.result);
    call->method = m;
    call->classInfo = cls;
    useMethod(m);
    useClass(cls);
    if (m->kind == MethodKind::Constructor) {
      call->type = onClassRef ? cls->type : object->type;
      if (onClassRef && cls->isAbstract) warn(npos, DiagnosticKind::Warning, "Abstract Class Construction");
    }
    call->object = onClassRef ? nullptr : std::move(object);
    if (overloaded) call->args = std::move(chosenArgs);
    else parseArguments(m->signature, call->args, npos, tok_.kind == Tok::LParen, Tok::RParen);
    return call;
  }
  if (const PropertyInfo* p = cls->findProperty(name)) {
    if (onClassRef) error(npos, "Property '" + name + "' needs an object");
    auto pe = node<PropertyExpr>(npos, p->type);
    pe->property = p;
    pe->object = std::move(object);
    useProperty(p);
    if (!p->indexParams.empty()) {
      if (tok_.kind != Tok::LBracket) errorHere("Opening square bracket ('[') expected");
      Signature s;
      s.params = p->indexParams;
      parseArguments(s, pe->indexArgs, npos, true, Tok::RBracket);
    }
    if (!p->canRead && tok_.kind != Tok::Assign) error(npos, "Write-only property");
    return pe;
  }
  error(npos, "Unknown identifier '" + name + "'");
}

ExprPtr Parser::parsePostfix(ExprPtr e) {
  const auto& b = builtinTypes();
  // Each postfix step deepens the tree: count it like an operator chain.
  std::uint32_t chain = 0;
  struct ChainRelease {
    std::uint32_t& depth;
    std::uint32_t& chain;
    ~ChainRelease() { depth -= chain; }
  } release{depth_, chain};
  for (;;) {
    if (tok_.kind == Tok::Dot || tok_.kind == Tok::LBracket || tok_.kind == Tok::LParen) {
      ++chain;
      if (++depth_ > settings_.maxNestingDepth) errorHere("Nesting too deep");
    }
    const SourcePos pos = tok_.pos;
    if (tok_.kind == Tok::Dot) {
      advance();
      const Type* t = e->type;
      if (!t) error(pos, "Type mismatch");
      if (t->kind == TypeKind::Record) {
        const SourcePos npos = tok_.pos;
        std::string name = expectIdent();
        std::size_t f = 0;
        for (; f < t->fields.size(); ++f) {
          if (sameName(t->fields[f].name, name)) break;
        }
        if (f == t->fields.size()) error(npos, "Unknown identifier '" + name + "'");
        auto fe = node<FieldExpr>(npos, t->fields[f].type);
        fe->record = std::move(e);
        fe->fieldIndex = static_cast<std::uint32_t>(f);
        e = std::move(fe);
        continue;
      }
      if ((t->kind == TypeKind::Class || t->kind == TypeKind::Interface) && t->classInfo) {
        e = parseMember(std::move(e), t->classInfo, pos, false);
        continue;
      }
      if (t->kind == TypeKind::ClassRef && t->classInfo) {
        e = parseMember(nullptr, t->classInfo, pos, true);
        continue;
      }
      if (t->kind == TypeKind::Variant) {
        e = parseLateBound(std::move(e));
        continue;
      }
      error(pos, "Record or object expected");
    }
    if (tok_.kind == Tok::LBracket) {
      const Type* t = e->type;
      if (!t || e->kind == ExprKind::SetLiteral) break;
      if ((t->kind == TypeKind::Class || t->kind == TypeKind::Interface) && t->classInfo) {
        const PropertyInfo* p = t->classInfo->findDefaultProperty();
        if (!p) error(pos, "Class has no default property");
        useProperty(p);
        auto pe = node<PropertyExpr>(pos, p->type);
        pe->property = p;
        pe->object = std::move(e);
        Signature s;
        s.params = p->indexParams;
        parseArguments(s, pe->indexArgs, pos, true, Tok::RBracket);
        if (!p->canRead && tok_.kind != Tok::Assign) error(pos, "Write-only property");
        e = std::move(pe);
        continue;
      }
      if (t->isString()) {
        advance();
        ExprPtr idx = parseExpr();
        if (!idx->type || !(idx->type->isInteger() || idx->type->kind == TypeKind::Variant)) error(idx->pos, "Type mismatch");
        idx = coerce(std::move(idx), b.Integer);
        expect(Tok::RBracket, nullptr);
        auto si = node<StringIndexExpr>(pos, isWide(t) ? b.WideChar : b.Char);
        si->string = std::move(e);
        si->index = std::move(idx);
        e = std::move(si);
        continue;
      }
      if (t->isArray()) {
        advance();
        for (;;) {
          const Type* at = e->type;
          if (!at->isArray()) error(tok_.pos, "Array type expected");
          ExprPtr idx = parseExpr();
          if (!idx->type || !(idx->type->isInteger() || idx->type->kind == TypeKind::Variant)) error(idx->pos, "Type mismatch");
          if (idx->type->kind != TypeKind::Int64) idx = coerce(std::move(idx), b.Integer);
          if (at->kind == TypeKind::StaticArray && isConst(idx)) {
            std::int64_t v = cval(idx).i;
            if (v < at->low || v > at->high) error(idx->pos, "Out of range");
          }
          auto ie = node<IndexExpr>(pos, at->element);
          ie->array = std::move(e);
          ie->index = std::move(idx);
          e = std::move(ie);
          if (accept(Tok::Comma)) continue;
          expect(Tok::RBracket, nullptr);
          break;
        }
        continue;
      }
      if (t->kind == TypeKind::Variant) {
        // v[i] reads through the engine's VarArrayGet(var S: Variant; I): Variant;
        // an assignment to it becomes VarArraySet (see parseSimpleStatement).
        const ExternalRoutine* get = registry_.findRoutine("VarArrayGet");
        if (!program_ || !get || get->signature.params.size() != 2 || !get->signature.result)
          error(pos, "Indexing a Variant is not supported");
        advance();
        ExprPtr idx = parseExpr();
        expect(Tok::RBracket, nullptr);
        auto call = node<CallExpr>(pos, get->signature.result);
        call->external = get;
        call->args.push_back(makeArgument(std::move(e), get->signature.params[0]));
        call->args.push_back(makeArgument(std::move(idx), get->signature.params[1]));
        useExternal(get);
        e = std::move(call);
        continue;
      }
      error(pos, "Array type expected");
    }
    if (tok_.kind == Tok::LParen && e->type &&
        (e->type->kind == TypeKind::Procedural || e->type->kind == TypeKind::Method) &&
        e->kind != ExprKind::ProcAddr) {
      const Signature& sig = e->type->signature;
      auto call = node<CallExpr>(pos, sig.result);
      call->procValue = std::move(e);
      parseArguments(sig, call->args, pos, true, Tok::RParen);
      e = std::move(call);
      continue;
    }
    if (tok_.kind == Tok::Caret) errorHere("Pointer types are not supported");
    break;
  }
  return e;
}

ExprPtr Parser::parseLateBound(ExprPtr object) {
  const auto& b = builtinTypes();
  const SourcePos npos = tok_.pos;
  auto lb = node<LateBoundExpr>(npos, b.Variant);
  lb->name = expectIdent();
  lb->object = std::move(object);
  if (tok_.kind == Tok::LParen || tok_.kind == Tok::LBracket) {
    const Tok close = tok_.kind == Tok::LParen ? Tok::RParen : Tok::RBracket;
    lb->call = close == Tok::RParen;
    advance();
    if (!lb->call && tok_.kind == close) error(npos, "Invalid number of parameters");
    if (tok_.kind != close) {
      for (;;) {
        ExprPtr a = parseExpr();
        if (a->kind == ExprKind::SetLiteral || a->kind == ExprKind::ArrayLiteral) a = finishBracket(std::move(a), b.Variant);
        if (!a->type) error(a->pos, "Type mismatch");
        lb->args.push_back(coerce(std::move(a), b.Variant));
        if (!accept(Tok::Comma)) break;
      }
    }
    expect(close, nullptr);
  }
  // The VM's bound (kMaxLateArgs, 64) less one for a write's value.
  if (lb->args.size() > 63) error(npos, "Too many parameters");
  return lb;
}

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
