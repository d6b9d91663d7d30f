// Constant folding of typed expressions, with the value helpers the
// declaration registry shares.

#include <cmath>
#include <limits>

#include "platform/script/compiler/parser_expr_support.h"
#include "platform/script/vm/arith.h"

namespace quorvix::script {

// Reduces v to the range of the integer or character type t, so a folded result holds what a
// variable of that type could hold: 300 becomes 44 as a Byte, and 200 becomes -56 as a ShortInt.
// Kinds without a case, Boolean and Enum among them, pass through unchanged.
std::int64_t wrapToType(std::int64_t v, const Type* t) {
  switch (t->kind) {
    case TypeKind::Byte: return arith::wrapUnsigned(v, 8);
    case TypeKind::ShortInt: return arith::wrapSigned(v, 8);
    case TypeKind::Word: return arith::wrapUnsigned(v, 16);
    case TypeKind::SmallInt: return arith::wrapSigned(v, 16);
    case TypeKind::Cardinal: return arith::wrapUnsigned(v, 32);
    case TypeKind::Integer: return arith::wrapSigned(v, 32);
    case TypeKind::Char: return arith::wrapUnsigned(v, 8);
    case TypeKind::WideChar: return arith::wrapUnsigned(v, 16);
    default: return v;
  }
}

long double roundToReal(long double v, const Type* t) {
  if (t->kind == TypeKind::Single) return static_cast<float>(v);
  if (t->kind == TypeKind::Double) return static_cast<double>(v);
  return v;
}

using namespace expr_support;

// ------------------------------------------------------------ constant folding

ExprPtr Parser::fold(ExprPtr e) {
  // Looks only one level down: a node is replaced when its direct operands are constants already,
  // so nested constants collapse when each node is folded from the inside out.
  if (e->kind == ExprKind::Convert) return foldConversion(std::move(e));
  if (e->kind == ExprKind::Unary) return foldUnary(std::move(e));
  if (e->kind != ExprKind::Binary) return e;
  return foldBinary(std::move(e));
}

ExprPtr Parser::foldConversion(ExprPtr e) {
  auto* c = static_cast<ConvertExpr*>(e.get());
  if (!isConst(c->operand)) return e;
  // v refers into the operand that e owns, so e has to stay alive until the result is built.
  const ConstValue& v = cval(c->operand);
  const Type* T = c->type;
  const Type* S = c->operand->type;
  ConstValue r;
  switch (c->conv) {
    case ConvKind::IntToInt:
    case ConvKind::OrdinalCast:
      // Boolean and Enum targets keep the ordinal as given, while the other ordinal targets wrap:
      // 321 cast to Char gives 65.
      r.i = T->isOrdinal() && T->kind != TypeKind::Enum && T->kind != TypeKind::Boolean ? wrapToType(v.i, T) : v.i;
      if (T->kind == TypeKind::Boolean || T->kind == TypeKind::Enum) r.i = v.i;
      break;
    case ConvKind::EnumToEnum: r.i = v.i; break;
    case ConvKind::IntToReal: r.f = roundToReal(static_cast<long double>(v.i), T); break;
    case ConvKind::IntToCurrency:
      // Currency is held as an integer multiplied by kCurrencyScale, so a large integer may not
      // fit once it is scaled.
      if (!arith::intToCurrency(v.i, r.i)) error(e->pos, "Constant out of range");
      break;
    case ConvKind::RealToReal: r.f = roundToReal(v.f, T); break;
    case ConvKind::RealToCurrency:
      if (!arith::floatToCurrency(v.f, r.i)) error(e->pos, "Constant out of range");
      break;
    // The cast makes this a floating division, which keeps the fraction; rounding to T comes last.
    case ConvKind::CurrencyToReal: r.f = roundToReal(static_cast<long double>(v.i) / arith::kCurrencyScale, T); break;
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
      // A constant nil becomes a nil constant of the class type, with r left at its defaults.
      if (S->kind != TypeKind::Nil) return e;
      break;
    default: return e;
  }
  return constOf(T, std::move(r), e->pos);
}

ExprPtr Parser::foldUnary(ExprPtr e) {
  auto* u = static_cast<UnaryExpr*>(e.get());
  if (!isConst(u->operand)) return e;
  const ConstValue& v = cval(u->operand);
  const Type* T = u->type;
  ConstValue r;
  if (u->op == UnaryOp::Neg) {
    // Wrapping matters at the edge of a type: the negation of -128 is 128, which wraps back to
    // -128 as a ShortInt.
    if (T->isInteger()) r.i = wrapToType(arith::neg(v.i), T);
    else if (T->kind == TypeKind::Currency) r.i = arith::neg(v.i);
    else if (T->isFloat()) r.f = -v.f;
    else return e;
  } else {
    // An operator other than Neg is handled as a complement, logical for Boolean and bitwise for
    // integers. The bitwise result is wrapped to T, so the complement of 0 is 255 as a Byte and -1
    // as an Integer.
    if (T->kind == TypeKind::Boolean) r.i = v.i ? 0 : 1;
    else if (T->isInteger()) r.i = wrapToType(~v.i, T);
    else return e;
  }
  return constOf(T, std::move(r), e->pos);
}

// The operand type O selects the arithmetic and T types the result. The two can differ, as in a
// comparison, whose result is Boolean whatever it compares. Combinations without a rule here
// return e unfolded.
ExprPtr Parser::foldBinary(ExprPtr e) {
  const auto& b = builtinTypes();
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
  // Comes before the tests on O because the two sides differ in kind, an ordinal and a set. A
  // value outside 0..255 is not a member, and the range test also keeps the index passed to
  // set.test within bounds.
  if (op == BinaryOp::In) {
    return boolResult(l.i >= 0 && l.i < 256 && r.set.test(static_cast<unsigned>(l.i)));
  }
  if (O->kind == TypeKind::Variant) return e;
  if (cmp) {
    // c becomes -1, 0 or 1 for less, equal or greater, and the switch after the branches turns it
    // into the answer. NaN and sets do not fit such an order and return early.
    int c = 0;
    if (O->isOrdinal() || O->kind == TypeKind::Currency) {
      if (O->kind == TypeKind::Cardinal || O->kind == TypeKind::Byte || O->kind == TypeKind::Word ||
          O->kind == TypeKind::Char || O->kind == TypeKind::WideChar)
        c = l.i < r.i ? -1 : (l.i > r.i ? 1 : 0);
      else
        c = l.i < r.i ? -1 : (l.i > r.i ? 1 : 0);
    } else if (O->isFloat()) {
      // NaN is unordered, so Ne is true and the other comparisons are false. Without this test c
      // would be 0 and NaN would compare as equal.
      if (std::isnan(l.f) || std::isnan(r.f)) return boolResult(op == BinaryOp::Ne);
      c = l.f < r.f ? -1 : (l.f > r.f ? 1 : 0);
    } else if (O->isString()) {
      // The order is by byte value, so 'Z' sorts before 'a' and a prefix sorts before the longer
      // string.
      int x = l.s.compare(r.s);
      c = x < 0 ? -1 : (x > 0 ? 1 : 0);
    } else if (O->kind == TypeKind::Set) {
      bool eq = l.set == r.set;
      // Le means subset and Ge means superset. For [1] and [1, 2] no bit of l is missing from r,
      // so sub stays true, while the 2 found only in r clears sup. Lt and Gt are left unfolded.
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
  // Add is union, Sub is difference and Mul is intersection, taken word by word: [1, 2] - [2, 3]
  // gives [1].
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
    // The shifts need the operand width, because the 64-bit storage does not show where a narrower
    // type ends. The other operators run at full width and are cut to size by wrapToType
    // afterwards.
    const int width = O->bitWidth();
    switch (op) {
      case BinaryOp::Add: out.i = arith::add(l.i, r.i); break;
      case BinaryOp::Sub: out.i = arith::sub(l.i, r.i); break;
      case BinaryOp::Mul: out.i = arith::mul(l.i, r.i); break;
      case BinaryOp::Divide:
      case BinaryOp::IntDiv:
        // Relies on error not returning, since div would otherwise receive the zero divisor.
        if (r.i == 0) error(bin->right->pos, "Divide by Zero");
        out.i = arith::div(l.i, r.i);
        break;
      case BinaryOp::Mod:
        if (r.i == 0) error(bin->right->pos, "Divide by Zero");
        out.i = arith::mod(l.i, r.i);
        break;
      case BinaryOp::Shl: out.i = arith::shl(l.i, r.i, width); break;
      case BinaryOp::Shr: out.i = arith::shr(l.i, r.i, width); break;
      case BinaryOp::And: out.i = l.i & r.i; break;
      case BinaryOp::Or: out.i = l.i | r.i; break;
      case BinaryOp::Xor: out.i = l.i ^ r.i; break;
      default: return e;
    }
    // 2147483647 + 1 typed as Integer becomes -2147483648 here.
    out.i = wrapToType(out.i, T);
    return constOf(T, std::move(out), e->pos);
  }
  if (O->kind == TypeKind::Currency) {
    switch (op) {
      case BinaryOp::Add: out.i = arith::add(l.i, r.i); break;
      case BinaryOp::Sub: out.i = arith::sub(l.i, r.i); break;
      // Exact, rounded half to even, as the VM computes them.
      case BinaryOp::Mul:
        // Both factors carry the scale, so the raw product carries it twice and one is divided out
        // again. The product is formed in 128 bits because it can exceed 64; only a quotient that
        // does not fit is an error.
        if (!arith::divRoundEven(static_cast<__int128>(l.i) * r.i, arith::kCurrencyScale, out.i))
          error(e->pos, "Constant out of range");
        break;
      case BinaryOp::Divide:
        if (r.i == 0) error(bin->right->pos, "Divide by Zero");
        // The scales of dividend and divisor would cancel, so the dividend is scaled once more to
        // leave a Currency value.
        if (!arith::divRoundEven(static_cast<__int128>(l.i) * arith::kCurrencyScale, r.i, out.i))
          error(e->pos, "Constant out of range");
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
        // Folded, 0/0 is a zero divisor too (the VM calls it a math error).
        if (arith::floatDivFault(l.f, r.f) != arith::FloatDivFault::None) error(bin->right->pos, "Divide by Zero");
        out.f = l.f / r.f;
        break;
      default: return e;
    }
    // The operation ran in long double; rounding here gives the constant the precision of T, also
    // for later folds that use it.
    out.f = roundToReal(out.f, T);
    return constOf(T, std::move(out), e->pos);
  }
  return e;
}

}  // namespace quorvix::script
