// Code generator: designators, expressions, operators, conversions and conditions.

#include "platform/script/codegen/generator.h"
#include "platform/script/vm/opcode_layout.h"  // picks comparisons by family + operator index

namespace quorvix::script::codegen {

// Lowers typed expression trees into register instructions for the script VM. gen is the central
// dispatcher: it returns the register that holds a value, while lref returns a register holding an
// address, and each calls the other for fields, indexes and computed operands. Binary operators
// pass through genBinary, which sends short-circuit logic and string chains to their own routines
// and the rest through genStep to emitBinary. condJump and condLeaf turn conditions into branches
// without first storing a Boolean where they can. All share the temporary register stack, handled
// with tmp, mark and release, and the module's constant pools; unsupported types end in fail.
bool Generator::isRegisterVar(const Expr* e, std::uint16_t* reg) {
  if (e->kind == ExprKind::Var) {
    auto* v = static_cast<const VarExpr*>(e);
    if (v->storage == VarStorage::Local && !localIsRef[v->index]) {
      if (reg) *reg = localRegs[v->index];
      return true;
    }
    // In the main routine a global's index is also its register number, so no load is needed. gen
    // applies the same rule for globals, and the two must stay in step because the field and index
    // paths ask here before calling gen.
    if (v->storage == VarStorage::Global && inMain) {
      if (reg) *reg = static_cast<std::uint16_t>(v->index);
      return true;
    }
  }
  if (e->kind == ExprKind::WithRef) {
    auto* w = static_cast<const WithRefExpr*>(e);
    // A by-reference slot holds an address, not the value, so it does not count as a register
    // variable.
    if (!localIsRef[w->slot]) {
      if (reg) *reg = localRegs[w->slot];
      return true;
    }
  }
  return false;
}

bool Generator::isHostVar(const Expr* e) {
  return e->kind == ExprKind::Var && static_cast<const VarExpr*>(e)->storage == VarStorage::Host;
}

bool Generator::isAddressable(const Expr* e) {
  switch (e->kind) {
    case ExprKind::Var: return !isHostVar(e);
    case ExprKind::WithRef: return true;
    case ExprKind::Field: return isAddressable(static_cast<const FieldExpr*>(e)->record.get()) ||
                                 true;
    case ExprKind::Index: {
      auto* ix = static_cast<const IndexExpr*>(e);
      return ix->array->type->kind != TypeKind::StaticArray || isAddressable(ix->array.get()) || true;
    }
    default: return false;
  }
}

// A register holding the address of the designator.
std::uint16_t Generator::lref(const Expr* e) {
  // The result register is typed as a reference to the designator's type, not as that type itself.
  std::uint32_t rt = refTy(ty(e->type));
  switch (e->kind) {
    case ExprKind::Var: {
      auto* v = static_cast<const VarExpr*>(e);
      if (v->storage == VarStorage::Local) {
        // A by-reference local already holds an address, so its own register is returned and no
        // instruction is emitted. Callers must therefore not overwrite the register they get back.
        if (localIsRef[v->index]) return localRegs[v->index];
        std::uint16_t r = tmp(rt);
        emit(OP_REF_L, r, localRegs[v->index]);
        return r;
      }
      if (v->storage == VarStorage::Global) {
        std::uint16_t r = tmp(rt);
        emit(OP_REF_G, r, 0, 0, static_cast<std::int32_t>(v->index));
        return r;
      }
      fail("A host variable cannot be used here");
    }
    case ExprKind::WithRef: {
      auto* w = static_cast<const WithRefExpr*>(e);
      if (localIsRef[w->slot]) return localRegs[w->slot];
      std::uint16_t r = tmp(rt);
      emit(OP_REF_L, r, localRegs[w->slot]);
      return r;
    }
    case ExprKind::Field: {
      auto* f = static_cast<const FieldExpr*>(e);
      // The address is built outward from the base: for r.p.x the address of r is taken first,
      // then the field p is applied to it, then x.
      std::uint16_t rr = lrefOrTemp(f->record.get());
      std::uint16_t r = tmp(rt);
      emit(OP_REF_FLD, r, rr, static_cast<std::uint16_t>(f->fieldIndex));
      return r;
    }
    case ExprKind::Index: {
      auto* ix = static_cast<const IndexExpr*>(e);
      if (ix->array->type->kind == TypeKind::StaticArray) {
        std::uint16_t ar = lrefOrTemp(ix->array.get());
        std::uint16_t i = gen(ix->index.get(), -1);
        std::uint16_t r = tmp(rt);
        emit(OP_REF_IDX, r, ar, i);
        return r;
      }
      // The array register keeps the storage alive while the address is in use.
      std::uint32_t at = ty(ix->array->type);
      // The array goes into a temporary of its own, since gen may return the register of the
      // variable itself. An index expression that reassigns that variable then leaves the address
      // pointing into the array held by keep.
      std::uint16_t keep = tmp(at);
      std::uint16_t a = gen(ix->array.get(), keep);
      move(keep, a, at);
      std::uint16_t i = gen(ix->index.get(), -1);
      std::uint16_t r = tmp(rt);
      emit(OP_REF_DIDX, r, keep, i);
      return r;
    }
    // Any other expression has no storage of its own, so its value is put in a temporary and the
    // address of that temporary is returned. A write through this address changes only the
    // temporary.
    default: {
      std::uint32_t t = ty(e->type);
      std::uint16_t v = tmp(t);
      std::uint16_t g = gen(e, v);
      // gen may ignore the suggested register and return another, for example that of a local.
      // Without this move the reference below could point at a register that was never filled.
      move(v, g, t);
      std::uint16_t r = tmp(rt);
      emit(OP_REF_L, r, v);
      return r;
    }
  }
}

// dest is only a hint: -1 lets the code choose, and even with a dest the value may come back
// elsewhere, as a plain local returns its own register. A caller that needs the value in a fixed
// place must use evTo or add a move. The returned register may belong to a variable or to a shared
// loop constant, so it must be treated as read-only.
std::uint16_t Generator::gen(const Expr* e, int dest) {
  switch (e->kind) {
    case ExprKind::Const: return genConst(static_cast<const ConstExpr*>(e), dest);
    case ExprKind::Var: {
      auto* v = static_cast<const VarExpr*>(e);
      std::uint32_t t = ty(e->type);
      if (v->storage == VarStorage::Local) {
        if (!localIsRef[v->index]) return localRegs[v->index];
        std::uint16_t r = out(dest, t);
        emit(scOf(t) == SC::Int ? OP_LDR_I : OP_LDR, r, localRegs[v->index]);
        return r;
      }
      if (v->storage == VarStorage::Global) {
        // No copy is made here, whereas outside the main routine each read of a global emits a
        // load into a register.
        if (inMain) return static_cast<std::uint16_t>(v->index);
        std::uint16_t r = out(dest, t);
        emit(OP_GETG, r, 0, 0, static_cast<std::int32_t>(v->index));
        return r;
      }
      // Host variables are read through one opcode for strings and one for objects; other register
      // classes are refused before a register is chosen.
      if (scOf(t) != SC::Str && scOf(t) != SC::Obj)
        fail("Host variables of type '" + e->type->displayName() + "' are not supported");
      std::uint16_t r = out(dest, t);
      emit(scOf(t) == SC::Obj ? OP_GETH_O : OP_GETH_S, r, 0, 0, static_cast<std::int32_t>(hostSlot(v)));
      return r;
    }
    case ExprKind::WithRef: {
      auto* w = static_cast<const WithRefExpr*>(e);
      if (!localIsRef[w->slot]) return localRegs[w->slot];
      std::uint32_t t = ty(e->type);
      std::uint16_t r = out(dest, t);
      emit(OP_LDR, r, localRegs[w->slot]);
      return r;
    }
    case ExprKind::Field: {
      auto* f = static_cast<const FieldExpr*>(e);
      std::uint32_t t = ty(e->type);
      std::uint16_t rec;
      // Two ways to read a field. If the record is already in a register, or has no address, the
      // field is picked out of that register. Otherwise lref(e) forms the address of the field and
      // only the field is loaded, so a nested read such as r.p.x does not copy the whole of r.p
      // first.
      if (isRegisterVar(f->record.get(), &rec) || !isAddressable(f->record.get())) {
        rec = gen(f->record.get(), -1);
        std::uint16_t r = out(dest, t);
        emit(OP_GETF, r, rec, static_cast<std::uint16_t>(f->fieldIndex));
        return r;
      }
      std::uint16_t fr = lref(e);
      std::uint16_t r = out(dest, t);
      emit(scOf(t) == SC::Int ? OP_LDR_I : OP_LDR, r, fr);
      return r;
    }
    case ExprKind::Index: {
      auto* ix = static_cast<const IndexExpr*>(e);
      std::uint32_t t = ty(e->type);
      // Static arrays follow the same choice as records: pick the element out of a register, or
      // form its address and load just that element. Dynamic arrays, further down, are always read
      // through their register.
      if (ix->array->type->kind == TypeKind::StaticArray) {
        std::uint16_t ar;
        if (isRegisterVar(ix->array.get(), &ar) || !isAddressable(ix->array.get())) {
          ar = gen(ix->array.get(), -1);
          std::uint16_t i = gen(ix->index.get(), -1);
          std::uint16_t r = out(dest, t);
          emit(OP_GETA, r, ar, i);
          return r;
        }
        std::uint16_t er = lref(e);
        std::uint16_t r = out(dest, t);
        emit(scOf(t) == SC::Int ? OP_LDR_I : OP_LDR, r, er);
        return r;
      }
      std::uint16_t a = gen(ix->array.get(), -1);
      std::uint16_t i = gen(ix->index.get(), -1);
      std::uint16_t r = out(dest, t);
      // Integer elements have an opcode of their own here, as integer loads through a reference
      // do. The choice depends on the register class of the element, not of the array.
      emit(scOf(t) == SC::Int ? OP_GETD_I : OP_GETD, r, a, i);
      return r;
    }
    case ExprKind::StringIndex: {
      auto* si = static_cast<const StringIndexExpr*>(e);
      SC ssc = scOf(si->string->type);
      // Indexing a host string names the host slot in the instruction itself, so the whole string
      // is not first read into a register just to take one character.
      if (ssc == SC::Str && isHostVar(si->string.get())) {
        std::uint16_t i = gen(si->index.get(), -1);
        std::uint16_t r = out(dest, ty(e->type));
        emit(OP_SGETH_S, r, 0, i,
             static_cast<std::int32_t>(hostSlot(static_cast<const VarExpr*>(si->string.get()))));
        return r;
      }
      std::uint16_t s = gen(si->string.get(), -1);
      std::uint16_t i = gen(si->index.get(), -1);
      std::uint16_t r = out(dest, ty(e->type));
      emit(ssc == SC::WStr ? OP_WSGET : OP_SGET, r, s, i);
      return r;
    }
    case ExprKind::Unary: return genUnary(static_cast<const UnaryExpr*>(e), dest);
    case ExprKind::Binary: return genBinary(static_cast<const BinaryExpr*>(e), dest);
    case ExprKind::Convert: return genConvert(static_cast<const ConvertExpr*>(e), dest);
    case ExprKind::Call: {
      std::uint16_t r = genCall(static_cast<const CallExpr*>(e), dest);
      // kNoReg is how the call generators report that there is no result. It must be caught here,
      // or it would be used as an ordinary register number by the surrounding expression.
      if (r == kNoReg) fail("Procedure call used as a value");
      return r;
    }
    case ExprKind::ProcAddr: {
      auto* p = static_cast<const ProcAddrExpr*>(e);
      std::uint16_t r = out(dest, ty(e->type));
      emit(OP_LOADP, r, 0, 0, static_cast<std::int32_t>(p->routine->index));
      return r;
    }
    case ExprKind::SetLiteral: {
      auto* s = static_cast<const SetLiteralExpr*>(e);
      // The set is built in a temporary and copied to dest at the end, so an element expression
      // that reads the destination still sees its old value. The clear comes first because the
      // include and range opcodes add to what the register already holds.
      std::uint16_t r = tmp(tySet);
      emit(OP_CLEAR, r);
      for (const SetElement& el : s->elements) {
        std::uint16_t lo = gen(el.low.get(), -1);
        if (el.high) {
          std::uint16_t hi = gen(el.high.get(), -1);
          emit(OP_SET_RANGE, r, lo, hi);
        } else {
          emit(OP_SET_INCL, r, lo);
        }
      }
      if (dest >= 0) { move(static_cast<std::uint16_t>(dest), r, tySet); return static_cast<std::uint16_t>(dest); }
      return r;
    }
    case ExprKind::ArrayLiteral: return genArrayLiteral(static_cast<const ArrayLiteralExpr*>(e), dest);
    case ExprKind::Intrinsic: {
      std::uint16_t r = genIntrinsic(static_cast<const IntrinsicExpr*>(e), dest);
      if (r == kNoReg) fail("Procedure call used as a value");
      return r;
    }
    case ExprKind::MethodCall: {
      std::uint16_t r = genMethodCall(static_cast<const MethodCallExpr*>(e), dest);
      if (r == kNoReg) fail("Procedure call used as a value");
      return r;
    }
    case ExprKind::Property: return genPropertyRead(static_cast<const PropertyExpr*>(e), dest);
    case ExprKind::LateBound: return genLateBound(static_cast<const LateBoundExpr*>(e), dest, kNoReg);
    case ExprKind::ClassTest: {
      auto* ct = static_cast<const ClassTestExpr*>(e);
      if (!ct->classInfo) fail("internal: 'is' without class");
      std::uint16_t o = gen(ct->object.get(), -1);
      std::uint16_t r = out(dest, tyBool);
      // The class is identified to the VM by its name, stored as a string constant, and not by a
      // pointer or index.
      emit(OP_IS_O, r, o, 0, static_cast<std::int32_t>(kstr(ct->classInfo->name)));
      return r;
    }
  }
  fail("internal: unknown expression");
}

// Guarantees that the value ends up in dest. gen is offered dest as a hint, and the move covers
// the cases where it answers with a different register.
void Generator::evTo(const Expr* e, std::uint16_t dest) {
  std::uint16_t r = gen(e, dest);
  move(dest, r, ty(e->type));
}

std::uint16_t Generator::genConst(const ConstExpr* c, int dest) {
  std::uint32_t t = ty(c->type);
  SC csc = scOf(t);
  // Inside a loop, a number wanted in no particular register is loaded once in the prologue and
  // kept. Because the prologue does not depend on which branch runs, later uses may share the
  // register even when the first use sits in a conditional part. With a dest given, the constant
  // is loaded in place instead.
  if (dest < 0 && loopDepth > 0 && (csc == SC::Int || csc == SC::F64 || csc == SC::F80)) {
    // Reals are keyed by their raw bytes rather than compared as numbers, so 0.0 and -0.0 get
    // separate registers. The register class is part of the key, since the same value in F64 and
    // F80 needs different loads. Integer types share: a Byte 5 and an Integer 5 give the same key.
    std::string bits = csc == SC::Int ? std::to_string(c->value.i)
                                      : std::string(reinterpret_cast<const char*>(&c->value.f), 10);
    auto key = std::make_pair(static_cast<std::uint32_t>(csc), bits);
    auto it = hoisted.find(key);
    if (it != hoisted.end()) return it->second;
    std::uint16_t r = newReg(t);
    if (csc == SC::Int) {
      std::int64_t v = c->value.i;
      // The immediate field is 32 bits wide. 2147483647 still fits in the instruction, while
      // 2147483648 goes to the integer pool and is loaded by index.
      if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
        prologue.push_back(Instr{OP_LOADI, r, 0, 0, static_cast<std::int32_t>(v)});
      else
        prologue.push_back(Instr{OP_LOADK_I, r, 0, 0, static_cast<std::int32_t>(kint(v))});
    } else {
      prologue.push_back(Instr{csc == SC::F64 ? OP_LOADK_F : OP_LOADK_E, r, 0, 0,
                               static_cast<std::int32_t>(kflt(c->value.f))});
    }
    hoisted[key] = r;
    return r;
  }
  std::uint16_t r = out(dest, t);
  switch (scOf(t)) {
    case SC::Int: loadInt(r, c->value.i); break;
    case SC::F64: emit(OP_LOADK_F, r, 0, 0, static_cast<std::int32_t>(kflt(c->value.f))); break;
    case SC::F80: emit(OP_LOADK_E, r, 0, 0, static_cast<std::int32_t>(kflt(c->value.f))); break;
    case SC::Str: emit(OP_LOADK_S, r, 0, 0, static_cast<std::int32_t>(kstr(c->value.s))); break;
    case SC::WStr: {
      // Constant text is 8-bit (ANSI) in the tree.
      std::uint16_t s = tmp(tyStr);
      emit(OP_LOADK_S, s, 0, 0, static_cast<std::int32_t>(kstr(c->value.s)));
      emit(OP_S2W, r, s);
      break;
    }
    case SC::Set: {
      SetRep s;
      for (int k = 0; k < 4; ++k) s.bits[k] = c->value.set.words[static_cast<std::size_t>(k)];
      // Each generation of a set constant appends a new pool entry without looking for an equal
      // one, so its index is always the last position.
      vmModule.ksets.push_back(s);
      emit(OP_LOADK_T, r, 0, 0, static_cast<std::int32_t>(vmModule.ksets.size() - 1));
      break;
    }
    // The constant's value is not looked at for objects and procedures: the register is simply
    // cleared, which gives nil.
    case SC::Obj: case SC::Proc: emit(OP_CLEAR, r); break;
    default: fail("Constants of type '" + c->type->displayName() + "' are not supported");
  }
  return r;
}

std::uint16_t Generator::genUnary(const UnaryExpr* u, int dest) {
  std::uint32_t t = ty(u->type);
  // The operand is generated without the dest hint, so dest is written only by the operation
  // itself.
  std::uint16_t a = gen(u->operand.get(), -1);
  std::uint16_t r = out(dest, t);
  SC sc = scOf(t);
  if (u->op == UnaryOp::Neg) {
    switch (sc) {
      // Negation can leave the type's range: the lowest Integer, -2147483648, becomes 2147483648
      // in a 64-bit register. narrow brings the result back to the type. Currency is left out
      // because it uses the full value.
      case SC::Int: emit(OP_NEG_I, r, a); if (u->type->kind != TypeKind::Currency) narrow(r, u->type); break;
      case SC::F64: emit(OP_NEG_F, r, a); break;
      case SC::F80: emit(OP_NEG_E, r, a); break;
      case SC::Var: emit(OP_V_NEG, r, a); break;
      default: fail("Type mismatch");
    }
  } else {
    switch (sc) {
      case SC::Int:
        // Boolean needs a logical not. Other integers are inverted bit by bit and then narrowed,
        // because for a Byte 5 the inverted 64-bit value is -6, outside 0..255.
        if (u->type->kind == TypeKind::Boolean) emit(OP_NOT_B, r, a);
        else { emit(OP_NOT_I, r, a); narrow(r, u->type); }
        break;
      case SC::Var: emit(OP_V_NOT, r, a); break;
      default: fail("Type mismatch");
    }
  }
  return r;
}

// The operands of a left-deep chain of same-typed concatenations, in order.
void Generator::flattenConcat(const Expr* e, std::vector<const Expr*>& parts) {
  // The walk goes from the last operand to the first, so ((a + b) + c) is collected as c, b, a and
  // then reversed. Only the part added by this call is reversed, so entries already in the vector
  // keep their order. A left operand of a different type ends the walk and becomes one part.
  const std::size_t first = parts.size();
  while (e->kind == ExprKind::Binary) {
    auto* b = static_cast<const BinaryExpr*>(e);
    if (b->op != BinaryOp::Concat || b->left->type != e->type) break;
    parts.push_back(b->right.get());
    e = b->left.get();
  }
  parts.push_back(e);
  std::reverse(parts.begin() + static_cast<std::ptrdiff_t>(first), parts.end());
}

// Appends parts[from..] in place; a long chain frees each part's temps.
void Generator::appendParts(std::uint16_t ref, const std::vector<const Expr*>& parts, std::size_t from) {
  const bool longChain = parts.size() > kLongChain;
  for (std::size_t i = from; i < parts.size(); ++i) {
    // The mark is taken after ref and the accumulator exist, so releasing to it frees only what
    // this part used. Register use then does not grow with the length of a long chain.
    const std::size_t m = mark();
    appendTo(ref, parts[i]);
    if (longChain) release(m);
  }
}

// parts[from] + parts[from + 1] + ... into a new string register: the
// first two concatenated, the rest appended in place.
std::uint16_t Generator::genConcatFrom(const std::vector<const Expr*>& parts, std::size_t from) {
  // At least two parts must remain from this position on. genBinary meets that, because
  // flattensConcat demands a concatenation inside a concatenation, hence three parts or more. acc
  // is a fresh temporary, so a part that reads the final destination is not affected by the
  // appends.
  std::uint16_t acc = tmp(tyStr);
  std::uint16_t l = gen(parts[from], -1);
  std::uint16_t r1 = gen(parts[from + 1], -1);
  emit(OP_CAT_S, acc, l, r1);
  std::uint16_t ref = tmp(refTy(tyStr));
  emit(OP_REF_L, ref, acc);
  appendParts(ref, parts, from + 2);
  return acc;
}

// The flag matters: an And or Or without it, such as a bitwise one on integers, evaluates both
// sides and takes the ordinary operator path.
bool Generator::isShortCircuit(const Expr* e) {
  if (e->kind != ExprKind::Binary) return false;
  auto* b = static_cast<const BinaryExpr*>(e);
  return (b->op == BinaryOp::And || b->op == BinaryOp::Or) && b->shortCircuit;
}

// Appends a string-typed operand in place; a converted Char goes in as a byte.
void Generator::appendTo(std::uint16_t ref, const Expr* part) {
  if (part->kind == ExprKind::Convert) {
    auto* c = static_cast<const ConvertExpr*>(part);
    if (c->conv == ConvKind::CharToString && c->operand->type->kind == TypeKind::Char) {
      std::uint16_t ch = gen(c->operand.get(), -1);
      emit(OP_APPC_S, ref, ch);
      return;
    }
  }
  std::uint16_t v = gen(part, -1);
  emit(OP_APP_S, ref, v);
}

// a and b and c ...: the left spine by a loop. Each step has its result
// register (one shared by all in a long chain); a step that decides the
// value jumps to its end, where the enclosing step takes the value over.
std::uint16_t Generator::genShortCircuit(const BinaryExpr* b, int dest) {
  // For (a and b) or c, spine[0] is the or and spine[1] the and. The code emitted is: a into
  // regs[1], jump if false to ends[1], b into regs[1], then ends[1] and a copy to regs[0], jump if
  // true to ends[0], c into regs[0], and finally ends[0].
  std::vector<const BinaryExpr*> spine{b};
  while (isShortCircuit(spine.back()->left.get()))
    spine.push_back(static_cast<const BinaryExpr*>(spine.back()->left.get()));
  const bool longChain = spine.size() > kLongChain;
  std::vector<std::uint16_t> regs(spine.size());
  for (std::size_t i = 0; i < spine.size(); ++i) regs[i] = longChain && i > 0 ? regs[0] : tmp(tyBool);
  std::deque<Label> ends(spine.size());
  evTo(spine.back()->left.get(), regs.back());
  for (std::size_t i = spine.size(); i-- > 0;) {
    const BinaryExpr* n = spine[i];
    jmp(ends[i], n->op == BinaryOp::And ? OP_JF : OP_JT, regs[i]);
    const std::size_t m = mark();
    evTo(n->right.get(), regs[i]);
    if (longChain) release(m);
    // The label must come before the copy below: a step that was decided early jumps here, and its
    // value still has to reach the register of the enclosing step.
    bind(ends[i]);
    if (i > 0) move(regs[i - 1], regs[i], tyBool);
  }
  // dest is written only now. Writing it during the steps would change a variable that a later
  // operand may still read, as in x := a and x.
  if (dest >= 0) { move(static_cast<std::uint16_t>(dest), regs[0], tyBool); return static_cast<std::uint16_t>(dest); }
  return regs[0];
}

// A string concatenation generated from its flattened parts (more than two).
bool Generator::flattensConcat(const BinaryExpr* b) {
  if (b->op != BinaryOp::Concat || scOf(b->type) != SC::Str) return false;
  // Two plain operands do not qualify: a + b has no concatenation on its left and is handled by
  // one ordinary step.
  const Expr* l = b->left.get();
  return l->kind == ExprKind::Binary && static_cast<const BinaryExpr*>(l)->op == BinaryOp::Concat &&
         l->type == b->type;
}

// Add/Sub of a small constant on Integer/Int64: one instruction.
bool Generator::addsImmediate(const BinaryExpr* b) {
  const Type* ot = b->operandType;
  if (!((b->op == BinaryOp::Add || b->op == BinaryOp::Sub) && b->right->kind == ExprKind::Const &&
        scOf(ot) == SC::Int && (ikOf(ot) == IntKind::S32 || ikOf(ot) == IntKind::S64)))
    return false;
  std::int64_t k = static_cast<const ConstExpr*>(b->right.get())->value.i;
  // A subtraction is treated as adding the negated constant, so x - 5 becomes an add of -5.
  // genStep repeats this negation when it emits the instruction, and the two must agree.
  if (b->op == BinaryOp::Sub) k = -k;
  // The bounds are exclusive: 1073741823 is accepted, while 1073741824, which is 2 to the 30th, is
  // loaded into a register by the normal path.
  return k > -(1ll << 30) && k < (1ll << 30);
}

std::uint16_t Generator::genBinary(const BinaryExpr* b, int dest) {
  if (isShortCircuit(b)) return genShortCircuit(b, dest);
  if (flattensConcat(b)) {
    std::vector<const Expr*> parts;
    flattenConcat(b, parts);
    std::uint16_t acc = genConcatFrom(parts, 0);
    if (dest >= 0) { move(static_cast<std::uint16_t>(dest), acc, tyStr); return static_cast<std::uint16_t>(dest); }
    return acc;
  }
  // Left operand, right operand, operation: a left-deep chain of such steps
  // by a loop. The checks run top-down first, in the order they register
  // types, then the steps bottom-up.
  std::vector<const BinaryExpr*> spine;
  std::vector<bool> immediate;
  for (const BinaryExpr* n = b;;) {
    spine.push_back(n);
    immediate.push_back(n->op != BinaryOp::In && addsImmediate(n));
    const Expr* l = n->left.get();
    // The walk stops before a left operand that has its own generator. gen then handles that
    // operand as the starting value, and the loop below applies the collected steps to it from the
    // innermost outwards.
    if (l->kind != ExprKind::Binary || isShortCircuit(l)) break;
    n = static_cast<const BinaryExpr*>(l);
    if (flattensConcat(n)) break;
  }
  const bool longChain = spine.size() > kLongChain;
  const std::size_t base = mark();
  std::uint16_t acc = gen(spine.back()->left.get(), -1);
  for (std::size_t i = spine.size(); i-- > 0;) {
    // Only the outermost step may write dest. An inner result placed there could overwrite a
    // variable that an operand further right still reads.
    std::uint16_t r = genStep(spine[i], acc, immediate[i], i == 0 ? dest : -1);
    // In a long chain everything allocated since base is given back except the running result,
    // which the next step needs as its left operand.
    if (longChain && i > 0) releaseKeeping(base, r);
    acc = r;
  }
  return acc;
}

// One step of the plain path, its left operand already in `l`.
std::uint16_t Generator::genStep(const BinaryExpr* b, std::uint16_t l, bool immediate, int dest) {
  const Type* ot = b->operandType;
  if (b->op == BinaryOp::In) {
    // The set is the right operand, and the left one, the element, is already in l. The result is
    // Boolean.
    std::uint16_t s = gen(b->right.get(), -1);
    std::uint16_t r = out(dest, tyBool);
    emit(OP_SET_IN, r, l, s);
    return r;
  }
  if (immediate) {
    std::int64_t k = static_cast<const ConstExpr*>(b->right.get())->value.i;
    if (b->op == BinaryOp::Sub) k = -k;
    std::uint16_t r = out(dest, ty(b->type));
    emit(ikOf(ot) == IntKind::S32 ? OP_ADDI_I32 : OP_ADDI_I64, r, l, 0, static_cast<std::int32_t>(k));
    return r;
  }
  // The right operand gets no dest hint, because l may be the very register that dest names, as in
  // x := x + y * z. dest is written only once both operands are ready.
  std::uint16_t rr = gen(b->right.get(), -1);
  std::uint32_t rt = ty(b->type);
  std::uint16_t r = out(dest, rt);
  emitBinary(b->op, ot, b->type, r, l, rr, b->integerDivide);
  return r;
}

bool Generator::isCompare(BinaryOp op) {
  return op == BinaryOp::Eq || op == BinaryOp::Ne || op == BinaryOp::Lt || op == BinaryOp::Gt ||
         op == BinaryOp::Le || op == BinaryOp::Ge;
}

// These numbers are offsets from the first opcode of each comparison family, so they must match
// the opcode order Eq, Ne, Lt, Le, Gt, Ge. They also index setOps below and the inverse table in
// condLeaf. The default covers Ge, so callers check isCompare first.
int Generator::cmpIndex(BinaryOp op) {
  switch (op) {
    case BinaryOp::Eq: return 0;
    case BinaryOp::Ne: return 1;
    case BinaryOp::Lt: return 2;
    case BinaryOp::Le: return 3;
    case BinaryOp::Gt: return 4;
    default: return 5;
  }
}

void Generator::emitBinary(BinaryOp op, const Type* ot, const Type* resultType, std::uint16_t r, std::uint16_t l,
                std::uint16_t rr, bool intDivide) {
  SC sc = scOf(ot);
  if (isCompare(op)) {
    int k = cmpIndex(op);
    switch (sc) {
      // The opcode is computed, not looked up: Le has index 3, so an integer comparison uses the
      // third opcode after OP_EQ_I. Inserting an opcode inside a family would silently select the
      // wrong comparison.
      case SC::Int: emit(static_cast<Op>(OP_EQ_I + k), r, l, rr); return;
      case SC::F64: emit(static_cast<Op>(OP_EQ_F + k), r, l, rr); return;
      case SC::F80: emit(static_cast<Op>(OP_EQ_E + k), r, l, rr); return;
      case SC::Str: emit(static_cast<Op>(OP_EQ_S + k), r, l, rr); return;
      case SC::WStr: emit(static_cast<Op>(OP_EQ_W + k), r, l, rr); return;
      case SC::Var: emit(static_cast<Op>(OP_V_EQ + k), r, l, rr); return;
      case SC::Set: {
        // Sets have equality and the two inclusion tests, but no strict order, so Lt and Gt map to
        // OP_NOP, which serves here only as a marker for a type mismatch.
        static const Op setOps[6] = {OP_SET_EQ, OP_SET_NE, OP_NOP, OP_SET_LE, OP_NOP, OP_SET_GE};
        if (setOps[k] == OP_NOP) fail("Type mismatch");
        emit(setOps[k], r, l, rr);
        return;
      }
      case SC::Obj: case SC::Proc:
        // References can only be tested for equality. The last operand tells the VM whether the
        // registers hold objects (0) or procedures (1).
        if (k > 1) fail("Type mismatch");
        emit(k == 0 ? OP_EQ_P : OP_NE_P, r, l, rr, sc == SC::Obj ? 0 : 1);
        return;
      default: fail("Type mismatch");
    }
  }
  switch (sc) {
    case SC::Int: {
      // Currency shares the integer register class, but multiplication and division have opcodes
      // of their own and return at once. Its sums and differences use the integer opcodes and skip
      // the narrowing at the end.
      bool cur = ot->kind == TypeKind::Currency;
      IntKind k = ikOf(ot);
      switch (op) {
        case BinaryOp::Add:
          emit(k == IntKind::S32 ? OP_ADD_I32 : OP_ADD_I64, r, l, rr);
          break;
        case BinaryOp::Sub:
          emit(k == IntKind::S32 ? OP_SUB_I32 : OP_SUB_I64, r, l, rr);
          break;
        case BinaryOp::Mul:
          if (cur) { emit(OP_MUL_CUR, r, l, rr); return; }
          emit(k == IntKind::S32 ? OP_MUL_I32 : OP_MUL_I64, r, l, rr);
          break;
        case BinaryOp::Divide:
          if (cur) { emit(OP_DIV_CUR, r, l, rr); return; }
          if (!intDivide) fail("Type mismatch");
          emit(OP_DIV_I, r, l, rr);
          break;
        case BinaryOp::IntDiv: emit(OP_DIV_I, r, l, rr); break;
        case BinaryOp::Mod: emit(OP_MOD_I, r, l, rr); break;
        // A left shift works at 64 or 32 bits, so a Byte is shifted as 32 bits and cut to size by
        // the narrowing below. The right shift gets the exact width of the type.
        case BinaryOp::Shl: emit(OP_SHL_I, r, l, rr, ot->bitWidth() == 64 ? 64 : 32); break;
        case BinaryOp::Shr: emit(OP_SHR_I, r, l, rr, ot->bitWidth()); break;
        // And, Or and Xor leave without narrowing: combining the bits of two values that are in
        // range for a type cannot produce one outside it.
        case BinaryOp::And: emit(OP_AND_I, r, l, rr); return;
        case BinaryOp::Or: emit(OP_OR_I, r, l, rr); return;
        case BinaryOp::Xor: emit(OP_XOR_I, r, l, rr); return;
        default: fail("Type mismatch");
      }
      // ADD/SUB/MUL_I32 wrap themselves; everything else is narrowed to the type.
      bool wrapped32 = k == IntKind::S32 && (op == BinaryOp::Add || op == BinaryOp::Sub || op == BinaryOp::Mul);
      // Integers narrower than the register can overflow their type: two Bytes 200 and 100 are
      // added in 64 bits and give 300, which must be narrowed before anything else reads it.
      if (!cur && !wrapped32 && ot->kind != TypeKind::Boolean) narrow(r, ot);
      (void)resultType;
      return;
    }
    case SC::F64: {
      switch (op) {
        case BinaryOp::Add: emit(OP_ADD_F, r, l, rr); break;
        case BinaryOp::Sub: emit(OP_SUB_F, r, l, rr); break;
        case BinaryOp::Mul: emit(OP_MUL_F, r, l, rr); break;
        case BinaryOp::Divide: emit(OP_DIV_F, r, l, rr); break;
        default: fail("Type mismatch");
      }
      // Single values live in F64 registers, so each operation is rounded back to single precision
      // in place. Leaving this out would carry extra precision into later steps.
      if (ot->kind == TypeKind::Single) emit(OP_F2S, r, r);
      return;
    }
    case SC::F80:
      switch (op) {
        case BinaryOp::Add: emit(OP_ADD_E, r, l, rr); return;
        case BinaryOp::Sub: emit(OP_SUB_E, r, l, rr); return;
        case BinaryOp::Mul: emit(OP_MUL_E, r, l, rr); return;
        case BinaryOp::Divide: emit(OP_DIV_E, r, l, rr); return;
        default: fail("Type mismatch");
      }
    case SC::Str:
      if (op != BinaryOp::Concat && op != BinaryOp::Add) fail("Type mismatch");
      emit(OP_CAT_S, r, l, rr);
      return;
    case SC::WStr:
      if (op != BinaryOp::Concat && op != BinaryOp::Add) fail("Type mismatch");
      emit(OP_CAT_W, r, l, rr);
      return;
    case SC::Set:
      switch (op) {
        case BinaryOp::Add: emit(OP_SET_ADD, r, l, rr); return;
        case BinaryOp::Sub: emit(OP_SET_SUB, r, l, rr); return;
        case BinaryOp::Mul: emit(OP_SET_MUL, r, l, rr); return;
        default: fail("Type mismatch");
      }
    case SC::Var:
      switch (op) {
        case BinaryOp::Add: case BinaryOp::Concat: emit(OP_V_ADD, r, l, rr); return;
        case BinaryOp::Sub: emit(OP_V_SUB, r, l, rr); return;
        case BinaryOp::Mul: emit(OP_V_MUL, r, l, rr); return;
        case BinaryOp::Divide: emit(OP_V_DIV, r, l, rr); return;
        case BinaryOp::IntDiv: emit(OP_V_IDIV, r, l, rr); return;
        case BinaryOp::Mod: emit(OP_V_MOD, r, l, rr); return;
        case BinaryOp::And: emit(OP_V_AND, r, l, rr); return;
        case BinaryOp::Or: emit(OP_V_OR, r, l, rr); return;
        case BinaryOp::Xor: emit(OP_V_XOR, r, l, rr); return;
        default: fail("Type mismatch");
      }
    default: fail("Type mismatch");
  }
}

// The code tells the VM which integer type a Variant is made from or read as. Char has a value of
// its own beside the IntKind numbers, and both directions of conversion use this same mapping.
std::int32_t Generator::variantKind(const Type* t) {
  if (t->kind == TypeKind::Char) return 100;
  return static_cast<std::int32_t>(ikOf(t));
}

// Writes into the register chosen by the caller and returns it, so the call can stand as an
// expression. A source that is already a Variant is just moved.
std::uint16_t Generator::toVariant(std::uint16_t src, const Type* st, std::uint16_t r) {
  switch (scOf(st)) {
    case SC::Int: emit(OP_V_FROM_I, r, src, 0, variantKind(st)); break;
    case SC::F64: emit(OP_V_FROM_F, r, src, 0, st->kind == TypeKind::Single ? 1 : 0); break;
    case SC::F80: emit(OP_V_FROM_E, r, src); break;
    case SC::Str: emit(OP_V_FROM_S, r, src); break;
    case SC::WStr: emit(OP_V_FROM_W, r, src); break;
    case SC::Var: move(r, src, tyVar); break;
    default: fail("Cannot convert '" + st->displayName() + "' to Variant");
  }
  return r;
}

std::uint16_t Generator::genConvert(const ConvertExpr* c, int dest) {
  const Type* tt = c->type;
  const Type* st = c->operand->type;
  std::uint32_t t = ty(tt);
  // nil as a class value needs no operand at all, so this is settled before the operand is
  // generated.
  if (c->conv == ConvKind::ClassUpcast && st->kind == TypeKind::Nil) {
    std::uint16_t r = out(dest, t);
    emit(OP_CLEAR, r);
    return r;
  }
  std::uint16_t a = gen(c->operand.get(), -1);
  SC ssc = scOf(st), tsc = scOf(t);
  switch (c->conv) {
    case ConvKind::IntToInt:
    case ConvKind::OrdinalCast: {
      if (ssc != SC::Int || tsc != SC::Int) fail("Invalid type cast");
      // A conversion is free when each value of the source type also exists in the target: Byte
      // 0..255 to Integer fits, Integer to Byte does not and is narrowed. Boolean targets are
      // excluded, so they go through the narrowing opcode even when the ranges agree.
      bool fits = st->ordLow() >= tt->ordLow() && st->ordHigh() <= tt->ordHigh() && tt->kind != TypeKind::Boolean;
      if (fits && dest < 0) return a;  // same representation: no instruction
      std::uint16_t r = out(dest, t);
      if (fits) {
        move(r, a, t);
      } else {
        emit(OP_NARROW, r, a, 0, static_cast<std::int32_t>(ikOf(tt)));
      }
      return r;
    }
    case ConvKind::EnumToEnum:
    case ConvKind::ClassUpcast:
    case ConvKind::SetToSet: {
      if (ssc != tsc) fail("Invalid type cast");
      if (dest >= 0) { move(static_cast<std::uint16_t>(dest), a, t); return static_cast<std::uint16_t>(dest); }
      // With the same VM type the operand's register can stand for the result. Otherwise the value
      // is moved into a register declared with the target type.
      if (ty(st) == t) return a;
      std::uint16_t r = tmp(t);
      move(r, a, t);
      return r;
    }
    case ConvKind::IntToReal: {
      std::uint16_t r = out(dest, t);
      if (tsc == SC::F64) emit(OP_I2F, r, a, 0, tt->kind == TypeKind::Single ? 1 : 0);
      else emit(OP_I2E, r, a);
      return r;
    }
    case ConvKind::IntToCurrency: {
      std::uint16_t r = out(dest, t);
      emit(OP_I2CUR, r, a);
      return r;
    }
    case ConvKind::RealToReal: {
      std::uint16_t r = out(dest, t);
      // Single and Double share the F64 class, so the class alone does not settle the case. Going
      // to Single needs rounding, from F80 by its own opcode and from Double by OP_F2S, while
      // Single to Double is a plain move.
      if (ssc == SC::F64 && tsc == SC::F80) emit(OP_F2E, r, a);
      else if (ssc == SC::F80 && tsc == SC::F64) emit(tt->kind == TypeKind::Single ? OP_E2S : OP_E2F, r, a);
      else if (tt->kind == TypeKind::Single && st->kind != TypeKind::Single) emit(OP_F2S, r, a);
      else move(r, a, t);
      return r;
    }
    case ConvKind::RealToCurrency: {
      std::uint16_t src = a;
      // The conversion to Currency takes an F80 register, so F64 input is widened first. In the
      // other direction Currency is likewise turned into F80 before it becomes Single or Double.
      if (ssc == SC::F64) {
        src = tmp(tyF80);
        emit(OP_F2E, src, a);
      }
      std::uint16_t r = out(dest, t);
      emit(OP_E2CUR, r, src);
      return r;
    }
    case ConvKind::CurrencyToReal: {
      if (tsc == SC::F80) {
        std::uint16_t r = out(dest, t);
        emit(OP_CUR2E, r, a);
        return r;
      }
      std::uint16_t e = tmp(tyF80);
      emit(OP_CUR2E, e, a);
      std::uint16_t r = out(dest, t);
      emit(tt->kind == TypeKind::Single ? OP_E2S : OP_E2F, r, e);
      return r;
    }
    case ConvKind::CharToString: {
      if (tsc == SC::Str) {
        std::uint16_t r = out(dest, t);
        emit(OP_C2S, r, a);
        return r;
      }
      std::uint16_t r = out(dest, t);
      if (st->kind == TypeKind::WideChar) {
        emit(OP_WC2W, r, a);
        return r;
      }
      // An 8-bit Char reaches a wide string in two steps, through a one-character 8-bit string,
      // and so shares the conversion used for whole strings. A WideChar has a direct opcode.
      std::uint16_t s = tmp(tyStr);
      emit(OP_C2S, s, a);
      emit(OP_S2W, r, s);
      return r;
    }
    case ConvKind::StringToString: {
      std::uint16_t r = out(dest, t);
      if (ssc == tsc) move(r, a, t);
      else if (ssc == SC::Str) emit(OP_S2W, r, a);
      else emit(OP_W2S, r, a);
      return r;
    }
    case ConvKind::ToVariant: return toVariant(a, st, out(dest, t));
    case ConvKind::FromVariant: {
      std::uint16_t r = out(dest, t);
      switch (tsc) {
        case SC::Int: emit(OP_V_TO_I, r, a, 0, variantKind(tt)); break;
        case SC::F64: emit(OP_V_TO_F, r, a, 0, tt->kind == TypeKind::Single ? 1 : 0); break;
        case SC::F80: emit(OP_V_TO_E, r, a); break;
        case SC::Str: emit(OP_V_TO_S, r, a); break;
        case SC::WStr: emit(OP_V_TO_W, r, a); break;
        default: fail("Cannot convert Variant to '" + tt->displayName() + "'");
      }
      return r;
    }
    case ConvKind::ArrayToArray:
      // Arrays convert only when both types map to the same VM type, where the register is reused
      // or moved to dest. No conversion of elements is attempted.
      if (ty(st) == t) return dest >= 0 ? (move(static_cast<std::uint16_t>(dest), a, t), static_cast<std::uint16_t>(dest)) : a;
      fail("Array conversion from '" + st->displayName() + "' to '" + tt->displayName() + "' is not supported");
    case ConvKind::ClassCheckedCast: {
      if (ssc != SC::Obj || tsc != SC::Obj || !tt->classInfo) fail("Invalid type cast");
      std::uint16_t r = out(dest, t);
      // As with the class test, the target class is passed by name in the string pool.
      emit(OP_AS_O, r, a, 0, static_cast<std::int32_t>(kstr(tt->classInfo->name)));
      return r;
    }
    case ConvKind::ClassToInt:
    case ConvKind::IntToClass:
      fail("Host classes are not available in this engine build");
  }
  fail("internal: unknown conversion");
}

std::uint16_t Generator::genArrayLiteral(const ArrayLiteralExpr* a, int dest) {
  std::uint32_t t = ty(a->type);
  if (scOf(t) != SC::DArr) fail("Array literal of type '" + a->type->displayName() + "' is not supported");
  bool ofConst = a->type->kind == TypeKind::ArrayOfConst;
  // The array is filled in a temporary and handed to dest only when complete, so elements may read
  // the variable being assigned. A reference to it is needed because setting the length works
  // through an address, while the element stores use the array register directly.
  std::uint16_t arr = tmp(t);
  std::uint16_t ref = tmp(refTy(t));
  emit(OP_REF_L, ref, arr);
  std::uint16_t n = intConst(static_cast<std::int64_t>(a->elements.size()));
  emit(OP_DSETLEN, ref, n);
  std::uint32_t et = vmModule.types[t].elem;
  for (std::size_t i = 0; i < a->elements.size(); ++i) {
    const Expr* el = a->elements[i].get();
    std::uint16_t v = gen(el, -1);
    // In an array of const the elements may differ in type, so each one is wrapped as a Variant
    // according to its own type before it is stored.
    if (ofConst) v = toVariant(v, el->type, tmp(tyVar));
    std::uint16_t ix = intConst(static_cast<std::int64_t>(i));
    // The value comes before the index in the store, while the dynamic array load in gen has the
    // index as its last operand too.
    emit(scOf(et) == SC::Int ? OP_SETD_I : OP_SETD, arr, v, ix);
  }
  if (dest >= 0) { move(static_cast<std::uint16_t>(dest), arr, t); return static_cast<std::uint16_t>(dest); }
  return arr;
}

// `not` and short-circuit and/or descend to the left by a loop (a long
// chain leans left); each and/or step leaves its right operand pending.
void Generator::condJump(const Expr* e, bool when, Label& target) {
  struct Pending {
    const Expr* right;
    bool when;
    Label* target;
    Label* skip;  // bound after the right operand, or null
  };
  // Right operands wait here while the loop goes left. They are taken from the end, so the
  // innermost one is generated first, which keeps evaluation in source order.
  std::vector<Pending> pending;
  // pending and to hold pointers to these labels. A deque keeps its elements in place when it
  // grows at the end, whereas a vector could move them.
  std::deque<Label> skips;
  Label* to = &target;
  for (;;) {
    // A Boolean not emits nothing: it only reverses the sense of the jump. On other types not is a
    // bitwise operation, so it is left to condLeaf.
    if (e->kind == ExprKind::Unary && static_cast<const UnaryExpr*>(e)->op == UnaryOp::Not &&
        e->type->kind == TypeKind::Boolean) {
      e = static_cast<const UnaryExpr*>(e)->operand.get();
      when = !when;
      continue;
    }
    if (!isShortCircuit(e)) break;
    auto* b = static_cast<const BinaryExpr*>(e);
    if ((b->op == BinaryOp::And) != when) {
      // (a and b) false -> a false or b false; (a or b) true -> a true or b true
      pending.push_back({b->right.get(), when, to, nullptr});
    } else {
      // Here one operand alone cannot decide in favour of the jump. For (a and b) and c, jumping
      // when true: a false goes to skip, b false goes to skip, c true goes to target, and then
      // skip is bound. The left side therefore gets the opposite sense and the local label.
      Label* skip = &skips.emplace_back();
      pending.push_back({b->right.get(), when, to, skip});
      when = !when;
      to = skip;
    }
    e = b->left.get();
  }
  condLeaf(e, when, *to);
  while (!pending.empty()) {
    const Pending p = pending.back();
    pending.pop_back();
    // Only right operands recurse, so the nesting depth follows parentheses on the right and not
    // the length of the chain.
    condJump(p.right, p.when, *p.target);
    if (p.skip) bind(*p.skip);
  }
}

void Generator::condLeaf(const Expr* e, bool when, Label& target) {
  if (e->kind == ExprKind::Binary) {
    auto* b = static_cast<const BinaryExpr*>(e);
    // Only integer comparisons are merged with the jump. Turning one around is valid for integers,
    // but for reals the opposite of a < b is not a >= b when a NaN is involved, so those produce a
    // Boolean first.
    if (isCompare(b->op) && scOf(b->operandType) == SC::Int) {
      std::size_t m = mark();
      std::uint16_t l = gen(b->left.get(), -1);
      int k = cmpIndex(b->op);
      // Indexed by cmpIndex: for x < 5 with when false, index 2 becomes 5, and the jump is taken
      // when x >= 5. Eq and Ne swap, as do Le and Gt.
      static const int inverse[6] = {1, 0, 5, 4, 3, 2};
      if (!when) k = inverse[k];
      // Against a constant: the constant's index in the jump, no register loaded first.
      const Expr* rhs = b->right.get();
      if (rhs->kind == ExprKind::Const && scOf(ty(rhs->type)) == SC::Int) {
        std::uint32_t ki = kint(static_cast<const ConstExpr*>(rhs)->value.i);
        // The pool index travels in a 16-bit register operand, so it must stay below kNoReg. A
        // larger index falls through, and the constant is loaded into a register like any other
        // operand.
        if (ki < kNoReg) {
          jmp(target, static_cast<Op>(OP_JEQ_IK + k), l, static_cast<std::uint16_t>(ki));
          release(m);
          return;
        }
      }
      std::uint16_t r = gen(rhs, -1);
      jmp(target, static_cast<Op>(OP_JEQ_I + k), l, r);
      release(m);
      return;
    }
  }
  // The general case evaluates the condition to a Boolean register and tests it. The temporaries
  // can be released right after the jump, since nothing reads them later.
  std::size_t m = mark();
  std::uint16_t r = gen(e, -1);
  jmp(target, when ? OP_JT : OP_JF, r);
  release(m);
}

}  // namespace quorvix::script::codegen
