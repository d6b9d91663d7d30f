// Code generator: built-in routines compiled to instructions and intrinsics.

#include "platform/script/codegen/generator.h"

namespace quorvix::script::codegen {

// Turns calls of built-in routines and intrinsics into VM instructions placed directly in the
// calling routine. Both entry points switch on the operation, generate the arguments with gen,
// strArg or an address helper, and return the register holding the result, or kNoReg when the
// operation yields none. A dest of 0 or more asks for the result in that register, while a
// negative one normally gets a fresh temp through out. Operations that change a variable either
// work on its address and end with writeBack for host strings, or go through lvalue, load and
// store in that order.
std::uint16_t Generator::genCore(CoreOp op, const CallExpr* c, int dest) {
  const auto& a = c->args;
  // Demands an exact argument count. fail throws, so the indexing of a that follows stays in
  // bounds.
  auto need = [&](std::size_t n) {
    if (a.size() != n) fail("Invalid number of parameters");
  };
  std::vector<HostWriteBack> wb;
  switch (op) {
    case CoreOp::Pos: {
      need(2);
      std::uint16_t sub = strArg(a[0].expr.get()), s = strArg(a[1].expr.get());
      std::uint16_t r = out(dest, tyInt);
      emit(OP_POS_S, r, sub, s);
      return r;
    }
    case CoreOp::Delete: {
      need(3);
      // A host string cannot be edited through an address of its own: strRefArg records it in wb,
      // and writeBack must come after the deletion to carry the changed value back.
      std::uint16_t ref = strRefArg(a[0].expr.get(), wb);
      std::uint16_t f = gen(a[1].expr.get(), -1), n = gen(a[2].expr.get(), -1);
      emit(OP_DEL_S, ref, f, n);
      writeBack(wb);
      return kNoReg;
    }
    case CoreOp::Insert: {
      need(3);
      std::uint16_t src = strArg(a[0].expr.get());
      std::uint16_t ref = strRefArg(a[1].expr.get(), wb);
      std::uint16_t p = gen(a[2].expr.get(), -1);
      emit(OP_INS_S, src, ref, p);
      writeBack(wb);
      return kNoReg;
    }
    case CoreOp::StrGet: {
      need(2);
      std::uint16_t s = strArg(a[0].expr.get()), i = gen(a[1].expr.get(), -1);
      std::uint16_t r = out(dest, ty(c->type));
      emit(OP_SGET, r, s, i);
      return r;
    }
    case CoreOp::StrSet: {
      need(3);
      // The call lists character, index, string, while OP_SSET takes the string address first,
      // then the index and the character.
      std::uint16_t ch = gen(a[0].expr.get(), -1), i = gen(a[1].expr.get(), -1);
      std::uint16_t ref = strRefArg(a[2].expr.get(), wb);
      emit(OP_SSET, ref, i, ch);
      writeBack(wb);
      return kNoReg;
    }
    case CoreOp::WStrGet: {
      need(2);
      std::uint16_t s = gen(a[0].expr.get(), -1), i = gen(a[1].expr.get(), -1);
      if (scOf(a[0].expr->type) != SC::WStr) fail("Type mismatch");
      std::uint16_t r = out(dest, ty(c->type));
      emit(OP_WSGET, r, s, i);
      return r;
    }
    case CoreOp::WStrSet: {
      need(3);
      std::uint16_t ch = gen(a[0].expr.get(), -1), i = gen(a[1].expr.get(), -1);
      // Wide strings have no write-back step here, so a host variable is refused and the address
      // from lref is written directly.
      if (scOf(a[2].expr->type) != SC::WStr || isHostVar(a[2].expr.get())) fail("Type mismatch");
      std::uint16_t ref = lref(a[2].expr.get());
      emit(OP_WSSET, ref, i, ch);
      return kNoReg;
    }
    case CoreOp::RaiseException: {
      // A single argument is the message alone, and the error kind is then fixed to CustomError.
      // With two arguments the first gives the kind and the second the message.
      if (a.size() == 1) {
        std::uint16_t k = intConst(static_cast<std::int64_t>(ErrorKind::CustomError));
        emit(OP_RAISE, 0, k, strArg(a[0].expr.get()));
        return kNoReg;
      }
      need(2);
      std::uint16_t k = gen(a[0].expr.get(), -1);
      emit(OP_RAISE, 0, k, strArg(a[1].expr.get()));
      return kNoReg;
    }
    case CoreOp::RaiseLastException: emit(OP_EXC_LAST); return kNoReg;
    case CoreOp::ExceptionType: {
      std::uint16_t r = out(dest, ty(c->type));
      emit(OP_EXC_TYPE, r);
      return r;
    }
    case CoreOp::ExceptionParam: {
      std::uint16_t r = out(dest, tyStr);
      emit(OP_EXC_PARAM, r);
      return r;
    }
    case CoreOp::Trunc:
    case CoreOp::Round: {
      need(1);
      std::uint16_t v = gen(a[0].expr.get(), -1);
      if (scOf(a[0].expr->type) != SC::F80) fail("Type mismatch");
      std::uint16_t r = out(dest, ty(c->type));
      emit(op == CoreOp::Trunc ? OP_TRUNC_E : OP_ROUND_E, r, v);
      return r;
    }
    case CoreOp::None: break;
  }
  // CoreOp::None ends up here. fail does not return, so no result is needed after it.
  fail("internal: unknown built-in");
}

// Sorts a variable by how it has to be read and written. The register test comes first, because
// such a variable needs no memory access at all; globals and host strings are then named by slot,
// and whatever remains, such as a field or an element, is reached through an address computed once
// here. load and store can therefore both use the result without evaluating the designator twice.
Generator::LValue Generator::lvalue(const Expr* e) {
  std::uint16_t r;
  if (isRegisterVar(e, &r)) return {LValue::Reg, r, 0};
  if (e->kind == ExprKind::Var) {
    auto* v = static_cast<const VarExpr*>(e);
    if (v->storage == VarStorage::Global) return {LValue::Global, 0, v->index};
    if (v->storage == VarStorage::Host) {
      if (scOf(e->type) != SC::Str) fail("Host variables of type '" + e->type->displayName() + "' are not supported");
      return {LValue::HostStr, 0, hostSlot(v)};
    }
  }
  return {LValue::Ref, lref(e), 0};
}

// For a register variable this returns the variable's own register, not a copy, so writing to the
// result changes the variable. For the other kinds the result is a temp, and a change to it is
// lost unless store follows.
std::uint16_t Generator::load(const LValue& lv, std::uint32_t t) {
  switch (lv.kind) {
    case LValue::Reg: return lv.reg;
    case LValue::Global: {
      std::uint16_t r = tmp(t);
      emit(OP_GETG, r, 0, 0, static_cast<std::int32_t>(lv.slot));
      return r;
    }
    case LValue::HostStr: {
      std::uint16_t r = tmp(t);
      emit(OP_GETH_S, r, 0, 0, static_cast<std::int32_t>(lv.slot));
      return r;
    }
    case LValue::Ref: {
      std::uint16_t r = tmp(t);
      emit(scOf(t) == SC::Int ? OP_LDR_I : OP_LDR, r, lv.reg);
      return r;
    }
  }
  return lv.reg;
}

// Counterpart of load: t must be the type that was loaded, since it selects between the integer
// and the general form of the store.
void Generator::store(const LValue& lv, std::uint16_t v, std::uint32_t t) {
  switch (lv.kind) {
    case LValue::Reg: move(lv.reg, v, t); break;
    case LValue::Global: emit(OP_SETG, v, 0, 0, static_cast<std::int32_t>(lv.slot)); break;
    case LValue::HostStr: emit(OP_SETH_S, v, 0, 0, static_cast<std::int32_t>(lv.slot)); break;
    case LValue::Ref: emit(scOf(t) == SC::Int ? OP_STR_I : OP_STR, lv.reg, v); break;
  }
}

std::uint16_t Generator::genIntrinsic(const IntrinsicExpr* x, int dest) {
  const auto& a = x->args;
  // Checks the count when an argument is asked for, so optional ones, such as the step of Inc, can
  // be absent without an error.
  auto arg = [&](std::size_t i) -> const Expr* {
    if (i >= a.size()) fail("Invalid number of parameters");
    return a[i].expr.get();
  };
  std::vector<HostWriteBack> wb;
  switch (x->which) {
    case Intrinsic::Length:
    case Intrinsic::GetArrayLength: {
      const Expr* e = arg(0);
      std::uint32_t t = ty(e->type);
      std::uint16_t r = out(dest, ty(x->type));
      switch (scOf(t)) {
        case SC::Str:
          // The length of a host string is read by slot, which saves fetching the string into a
          // register first.
          if (isHostVar(e))
            emit(OP_LENH_S, r, 0, 0, static_cast<std::int32_t>(hostSlot(static_cast<const VarExpr*>(e))));
          else
            emit(OP_LEN_S, r, gen(e, -1));
          break;
        case SC::WStr: emit(OP_LEN_W, r, gen(e, -1)); break;
        case SC::DArr: emit(OP_DLEN, r, gen(e, -1)); break;
        // The length of a static array is part of its type, so the argument is not evaluated and
        // its side effects do not happen. The same holds for an ordinal value, which counts as one
        // character.
        case SC::SArr: loadInt(r, vmModule.types[t].count); break;
        case SC::Int: loadInt(r, 1); break;
        case SC::Var: {
          std::uint16_t s = tmp(tyStr);
          emit(OP_V_TO_S, s, gen(e, -1));
          emit(OP_LEN_S, r, s);
          break;
        }
        default: fail("Type mismatch");
      }
      return r;
    }
    case Intrinsic::SetLength:
    case Intrinsic::SetArrayLength: {
      const Expr* e = arg(0);
      std::uint32_t t = ty(e->type);
      // The new length is evaluated before the address is taken, so the address is not held across
      // whatever that expression does.
      std::uint16_t n = gen(arg(1), -1);
      std::uint16_t ref = refWithWriteBack(e, wb);
      if (scOf(t) == SC::Str) emit(OP_SETLEN_S, ref, n);
      else if (scOf(t) == SC::DArr) emit(OP_DSETLEN, ref, n);
      else fail("Type mismatch");
      writeBack(wb);
      return kNoReg;
    }
    case Intrinsic::High:
    case Intrinsic::Low: {
      const Expr* e = arg(0);
      bool high = x->which == Intrinsic::High;
      std::uint32_t t = ty(e->type);
      std::uint16_t r = out(dest, ty(x->type));
      switch (scOf(t)) {
        case SC::DArr:
          if (high) {
            emit(OP_DLEN, r, gen(e, -1));
            // The highest index is the length minus one: 5 elements give 4, and an empty array
            // gives -1, which keeps a loop from Low to High from running.
            emit(OP_ADDI_I64, r, r, 0, -1);
          } else {
            loadInt(r, 0);
          }
          break;
        case SC::Str:
          // Strings are indexed from 1, so High equals the length, and an empty string gives 0,
          // just below Low.
          if (high) emit(OP_LEN_S, r, gen(e, -1));
          else loadInt(r, 1);
          break;
        case SC::SArr: loadInt(r, high ? e->type->high : e->type->low); break;
        case SC::Int: loadInt(r, high ? e->type->ordHigh() : e->type->ordLow()); break;
        default: fail("Type mismatch");
      }
      return r;
    }
    case Intrinsic::Inc:
    case Intrinsic::Dec: {
      const Expr* e = arg(0);
      // A non-integer operand is not a compile error: the statement becomes code that raises
      // CouldNotCallProc when it is reached, and neither argument is evaluated.
      if (!e->type->isInteger()) {
        std::uint16_t k = intConst(static_cast<std::int64_t>(ErrorKind::CouldNotCallProc));
        std::uint16_t s = tmp(tyStr);
        emit(OP_LOADK_S, s, 0, 0, static_cast<std::int32_t>(kstr("")));
        emit(OP_RAISE, 0, k, s);
        return kNoReg;
      }
      std::uint32_t t = ty(e->type);
      LValue lv = lvalue(e);
      std::uint16_t v = load(lv, t);
      // In both cases the sum is written over the register that load returned. For a register
      // variable that already updates the variable, so the store below is skipped.
      std::uint16_t nv = lv.kind == LValue::Reg ? lv.reg : v;
      if (a.size() > 1) {
        std::uint16_t d = gen(arg(1), -1);
        IntKind k = ikOf(e->type);
        Op o = x->which == Intrinsic::Inc ? (k == IntKind::S32 ? OP_ADD_I32 : OP_ADD_I64)
                                          : (k == IntKind::S32 ? OP_SUB_I32 : OP_SUB_I64);
        emit(o, nv, v, d);
      } else {
        emit(ikOf(e->type) == IntKind::S32 ? OP_ADDI_I32 : OP_ADDI_I64, nv, v, 0,
             x->which == Intrinsic::Inc ? 1 : -1);
      }
      // Types other than S32 are computed in 64 bits and have to be brought back to their own
      // range: a U8 operand at 255 plus 1 is 256 until it is narrowed.
      if (ikOf(e->type) != IntKind::S32) narrow(nv, e->type);
      if (lv.kind != LValue::Reg) store(lv, nv, t);
      return kNoReg;
    }
    case Intrinsic::Ord: {
      std::uint16_t v = gen(arg(0), -1);
      std::uint16_t r = out(dest, ty(x->type));
      if (scOf(arg(0)->type) != SC::Int) fail("Type mismatch");
      move(r, v, ty(x->type));
      return r;
    }
    case Intrinsic::Chr: {
      std::uint16_t v = gen(arg(0), -1);
      std::uint16_t r = out(dest, ty(x->type));
      // The argument may be any wider integer, so it is cut to the eight bits of a character.
      emit(OP_NARROW, r, v, 0, static_cast<std::int32_t>(IntKind::U8));
      return r;
    }
    case Intrinsic::Succ:
    case Intrinsic::Pred: {
      std::uint16_t v = gen(arg(0), -1);
      std::uint16_t r = out(dest, ty(x->type));
      emit(OP_ADDI_I64, r, v, 0, x->which == Intrinsic::Succ ? 1 : -1);
      if (x->type->kind != TypeKind::Enum && x->type->kind != TypeKind::Boolean) narrow(r, x->type);
      return r;
    }
    case Intrinsic::Assigned: {
      const Expr* e = arg(0);
      std::uint32_t t = ty(e->type);
      std::uint16_t v = gen(e, -1);
      std::uint16_t r = out(dest, tyBool);
      switch (scOf(t)) {
        case SC::Obj: case SC::Proc: {
          // A cleared register of the same type serves as the nil to compare with. The last
          // operand tells OP_NE_P which kind it compares: 0 for objects, 1 for procedure values.
          std::uint16_t z = tmp(t);
          emit(OP_CLEAR, z);
          emit(OP_NE_P, r, v, z, scOf(t) == SC::Obj ? 0 : 1);
          break;
        }
        case SC::Str: {
          // A string counts as assigned when its length is not zero.
          std::uint16_t n = tmp(tyInt);
          emit(OP_LEN_S, n, v);
          std::uint16_t z = intConst(0);
          emit(OP_NE_I, r, n, z);
          break;
        }
        default: fail("Type mismatch");
      }
      return r;
    }
    case Intrinsic::Copy: {
      const Expr* e = arg(0);
      if (scOf(e->type) == SC::DArr) {
        std::uint16_t a = gen(e, -1);
        std::uint16_t f = gen(arg(1), -1);
        std::uint16_t n = gen(arg(2), -1);
        std::uint32_t at = ty(e->type);
        // dest is used only if its register has exactly this array type; otherwise the copy lands
        // in a temp. The caller has to use the returned register and not assume it is dest.
        std::uint16_t r = dest >= 0 && vmRoutine->regTypes[static_cast<std::size_t>(dest)] == at ? static_cast<std::uint16_t>(dest) : tmp(at);
        emit(OP_DCOPY, r, a, f, n);
        return r;
      }
      if (scOf(e->type) != SC::Str) fail("Copy of '" + e->type->displayName() + "' is not supported");
      std::uint16_t s = gen(e, -1);
      std::uint16_t f = gen(arg(1), -1);
      std::uint16_t n = gen(arg(2), -1);
      std::uint16_t r = out(dest, tyStr);
      emit(OP_COPY_S, r, s, f, n);
      return r;
    }
    case Intrinsic::Include:
    case Intrinsic::Exclude: {
      const Expr* e = arg(0);
      std::uint32_t t = ty(e->type);
      // The member is evaluated before the set is located and loaded, so the set is read after any
      // side effects of that expression.
      std::uint16_t m = gen(arg(1), -1);
      LValue lv = lvalue(e);
      std::uint16_t s = load(lv, t);
      emit(x->which == Intrinsic::Include ? OP_SET_INCL : OP_SET_EXCL, s, m);
      // OP_SET_INCL and OP_SET_EXCL change the set in s. For a register variable s is the variable
      // itself; otherwise s is a loaded copy that must be stored.
      if (lv.kind != LValue::Reg) store(lv, s, t);
      return kNoReg;
    }
    case Intrinsic::SizeOf: {
      std::uint16_t r = out(dest, ty(x->type));
      // Just the type of the argument matters, so no code is generated for the argument itself.
      loadInt(r, typeSize(vmModule.types[ty(arg(0)->type)]));
      return r;
    }
  }
  fail("internal: unknown intrinsic");
}

}  // namespace quorvix::script::codegen
