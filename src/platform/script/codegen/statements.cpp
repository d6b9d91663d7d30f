// Code generator: statements, loops and exception frames.

#include "platform/script/codegen/generator.h"
#include "platform/script/vm/opcode_layout.h"  // picks comparisons by family + operator index

namespace quorvix::script::codegen {

// Leaving except handlers by a jump restores the error state they saw on entry.
void Generator::restoreHandlers(std::size_t downTo) {
  // Runs from the innermost handler outwards: with three open and downTo 1, the registers at
  // indices 2 and 1 are restored in that order. The handlers stack itself is left alone, because
  // code after the jump is still inside those handlers.
  for (std::size_t i = handlers.size(); i > downTo; --i) emit(OP_EXC_RESTORE, handlers[i - 1]);
}

// Leaves nested try blocks for label l. depth and hdepth are the numbers of finally blocks and
// except handlers open at the target. With no finally in between, this is a restore and a jump.
// Otherwise control goes to the innermost finally, and genFinally calls jumpOut again after that
// block. For a Break out of two finally blocks with depth 0, fins.size() is 2, then 1, then 0, and
// only the last call jumps to l.
void Generator::jumpOut(Label& l, std::size_t depth, std::size_t hdepth) {
  if (fins.size() <= depth) {
    restoreHandlers(hdepth);
    jmp(l);
    return;
  }
  Fin& f = fins.back();
  // Handlers opened inside this try are closed now; those outside it wait until the jump resumes
  // after the finally. With two open, f.hdepth 1 and hdepth 0, index 1 is restored here and index
  // 0 later.
  restoreHandlers(std::max(hdepth, f.hdepth));
  // The label is kept by pointer, so it must outlive the try statement. Loop and exit labels do,
  // since the try is generated while their owners are still active.
  f.pending.emplace_back(&l, depth, hdepth);
  // The size after the insertion gives numbers from 1 up, leaving 0 to mean that the body ended
  // without a jump.
  loadInt(f.act, static_cast<std::int64_t>(f.pending.size()));
  jmp(*f.start);
}

void Generator::genStmts(const std::vector<StmtPtr>& body) {
  for (const StmtPtr& s : body) genStmt(s.get());
}

// Temps taken by the statement are released at its end through the mark, so no temp may carry a
// value from one statement to the next. Values that must last longer belong in registers from
// newReg or in locals. A null statement generates nothing.
void Generator::genStmt(const Stmt* s) {
  if (!s) return;
  if (s->kind != StmtKind::Compound && s->kind != StmtKind::Empty) addLine(s->pos);
  std::size_t m = mark();
  switch (s->kind) {
    case StmtKind::Assign: genAssign(static_cast<const AssignStmt*>(s)); break;
    case StmtKind::ExprStmt: {
      const Expr* e = static_cast<const ExprStmt*>(s)->expr.get();
      if (e->kind == ExprKind::Call) genCall(static_cast<const CallExpr*>(e), -1);
      else if (e->kind == ExprKind::MethodCall) genMethodCall(static_cast<const MethodCallExpr*>(e), -1);
      else if (e->kind == ExprKind::Intrinsic) genIntrinsic(static_cast<const IntrinsicExpr*>(e), -1);
      else if (e->kind == ExprKind::LateBound) genLateBound(static_cast<const LateBoundExpr*>(e), -2, kNoReg);
      else gen(e, -1);
      break;
    }
    case StmtKind::Compound: genStmts(static_cast<const CompoundStmt*>(s)->body); break;
    case StmtKind::If: genIf(static_cast<const IfStmt*>(s)); break;
    case StmtKind::Case: genCase(static_cast<const CaseStmt*>(s)); break;
    case StmtKind::For:
      ++loopDepth;
      genFor(static_cast<const ForStmt*>(s));
      --loopDepth;
      break;
    case StmtKind::While: {
      // Raised before the condition is generated, because the condition runs on every pass and its
      // constants count as used inside the loop.
      ++loopDepth;
      auto* w = static_cast<const WhileStmt*>(s);
      Label head, exit;
      bind(head);
      condJump(w->cond.get(), false, exit);
      // The current depths are stored with the labels so that Break and Continue close just the
      // try blocks opened within the body. Continue goes to head, which tests the condition again.
      loops.push_back({&exit, &head, fins.size(), handlers.size()});
      genStmt(w->body.get());
      loops.pop_back();
      jmp(head);
      bind(exit);
      --loopDepth;
      break;
    }
    case StmtKind::Repeat: {
      ++loopDepth;
      auto* r = static_cast<const RepeatStmt*>(s);
      Label head, cont, exit;
      bind(head);
      loops.push_back({&exit, &cont, fins.size(), handlers.size()});
      genStmts(r->body);
      loops.pop_back();
      // Continue in a repeat loop lands here, ahead of the condition, so it can still end the
      // loop.
      bind(cont);
      // A row of 0 means the condition has no position of its own, and the statement's position is
      // used.
      addLine(r->cond->pos.row ? r->cond->pos : s->pos);
      condJump(r->cond.get(), false, head);
      bind(exit);
      --loopDepth;
      break;
    }
    case StmtKind::With: {
      auto* w = static_cast<const WithStmt*>(s);
      // Targets are set up in source order, as a later one may be reached through an earlier one.
      // Each is evaluated once, before the body: a reference slot receives the address, another
      // slot the value.
      for (const WithTarget& t : w->targets) {
        std::uint16_t slot = localRegs[t.slot];
        if (localIsRef[t.slot]) {
          std::uint16_t r = lref(t.expr.get());
          move(slot, r, vmRoutine->regTypes[slot]);
        } else {
          evTo(t.expr.get(), slot);
        }
      }
      genStmt(w->body.get());
      break;
    }
    case StmtKind::Try: genTry(static_cast<const TryStmt*>(s)); break;
    case StmtKind::Break:
      if (loops.empty()) fail("Not in a loop");
      jumpOut(*loops.back().brk, loops.back().fdepth, loops.back().hdepth);
      break;
    case StmtKind::Continue:
      if (loops.empty()) fail("Not in a loop");
      jumpOut(*loops.back().cont, loops.back().fdepth, loops.back().hdepth);
      break;
    case StmtKind::Exit: {
      auto* x = static_cast<const ExitStmt*>(s);
      if (x->value) {
        if (astRoutine->resultSlot < 0) fail("Exit with a value in a procedure");
        // The result is stored before any finally block runs, so those blocks already see it.
        evTo(x->value.get(), localRegs[static_cast<std::size_t>(astRoutine->resultSlot)]);
      }
      // Depths of 0 make the jump pass through all finally blocks and handlers still open in the
      // routine.
      jumpOut(*exitLabel, 0, 0);
      break;
    }
    case StmtKind::Goto: {
      auto* g = static_cast<const GotoStmt*>(s);
      if (g->label >= gotoLabels.size()) fail("Label not declared");
      jmp(gotoLabels[g->label]);
      break;
    }
    case StmtKind::Labeled: {
      auto* l = static_cast<const LabeledStmt*>(s);
      if (l->label >= gotoLabels.size()) fail("Label not declared");
      bind(gotoLabels[l->label]);
      genStmt(l->stmt.get());
      break;
    }
    case StmtKind::Empty: break;
  }
  release(m);
}

// if .. else if .. else if ...: the arms by a loop. Each later arm is a
// statement of its own (line entry, temps released when it ends), as if
// generated nested.
void Generator::genIf(const IfStmt* i) {
  std::deque<Label> ends;
  std::vector<std::size_t> marks;  // of the arms after the first
  // Going round the loop instead of recursing keeps the native stack flat for long else-if chains.
  for (;;) {
    Label elseL;
    condJump(i->cond.get(), false, elseL);
    genStmt(i->thenStmt.get());
    if (!i->elseStmt) {
      bind(elseL);
      break;
    }
    jmp(ends.emplace_back());
    bind(elseL);
    const Stmt* e = i->elseStmt.get();
    if (e->kind != StmtKind::If) {
      genStmt(e);
      break;
    }
    addLine(e->pos);
    marks.push_back(mark());
    i = static_cast<const IfStmt*>(e);
  }
  // Closes the arms from the last to the first, as nested calls would. For if A, else if B, else C
  // there are two ends and one mark: j = 1 binds ends[1] and releases marks[0], then j = 0 binds
  // ends[0]. Without the final else there is one end, so j = 1 only releases.
  for (std::size_t j = marks.size() + 1; j-- > 0;) {
    if (j < ends.size()) bind(ends[j]);
    if (j > 0) release(marks[j - 1]);
  }
}

// Tells whether evaluating e might run script code, which could read or change a variable the
// caller is working on. The answer errs towards true: arguments passed by reference and expression
// kinds not listed count as calls. Calls of external routines do not by themselves. The left side
// is followed by the loop, so recursion depth does not grow with the length of a chain.
bool Generator::callsScript(const Expr* e) {
  while (e && e->kind == ExprKind::Binary) {  // a long chain leans left
    auto* b = static_cast<const BinaryExpr*>(e);
    if (callsScript(b->right.get())) return true;
    e = b->left.get();
  }
  if (!e) return false;
  switch (e->kind) {
    case ExprKind::Call: {
      auto* c = static_cast<const CallExpr*>(e);
      if (!c->external) return true;
      for (const Argument& a : c->args)
        if (a.byRef || callsScript(a.expr.get())) return true;
      return false;
    }
    case ExprKind::Unary: return callsScript(static_cast<const UnaryExpr*>(e)->operand.get());
    case ExprKind::Convert: return callsScript(static_cast<const ConvertExpr*>(e)->operand.get());
    case ExprKind::Intrinsic: {
      for (const Argument& a : static_cast<const IntrinsicExpr*>(e)->args)
        if (a.byRef || callsScript(a.expr.get())) return true;
      return false;
    }
    case ExprKind::Field: return callsScript(static_cast<const FieldExpr*>(e)->record.get());
    case ExprKind::Index:
      return callsScript(static_cast<const IndexExpr*>(e)->array.get()) ||
             callsScript(static_cast<const IndexExpr*>(e)->index.get());
    case ExprKind::StringIndex:
      return callsScript(static_cast<const StringIndexExpr*>(e)->string.get()) ||
             callsScript(static_cast<const StringIndexExpr*>(e)->index.get());
    case ExprKind::Const: case ExprKind::Var: case ExprKind::WithRef: case ExprKind::ProcAddr:
      return false;
    default: return true;
  }
}

// Matches plain variables only. Two mentions of the same field or element compare as different,
// which merely costs the caller its shortcut.
bool Generator::sameVar(const Expr* a, const Expr* b) {
  if (a->kind != ExprKind::Var || b->kind != ExprKind::Var) return false;
  auto* x = static_cast<const VarExpr*>(a);
  auto* y = static_cast<const VarExpr*>(b);
  return x->storage == y->storage && x->index == y->index;
}

// `s := s + a + b`: append in place (amortised constant time per append).
bool Generator::tryAppend(const AssignStmt* as) {
  // No instruction is emitted before the last test that can return false, so genAssign can carry
  // on with the ordinary path.
  if (scOf(as->target->type) != SC::Str || as->value->kind != ExprKind::Binary) return false;
  auto* b = static_cast<const BinaryExpr*>(as->value.get());
  if (b->op != BinaryOp::Concat) return false;
  std::vector<const Expr*> parts;
  flattenConcat(b, parts);
  // The target has to be the leftmost part: s := s + a qualifies, s := a + s does not, since
  // appending would put a on the wrong side.
  if (parts.size() < 2 || !sameVar(parts[0], as->target.get())) return false;
  bool calls = false;
  for (std::size_t i = 1; i < parts.size(); ++i)
    if (callsScript(parts[i])) calls = true;
  if (calls) {
    // A routine on the right may read the target: it must see it unchanged,
    // so the right-hand side goes to a temporary first, then is appended.
    std::uint16_t v;
    // A single part needs no concatenation and is appended as it is; several are first joined,
    // starting after the target at index 0.
    if (parts.size() == 2) {
      v = gen(parts[1], -1);
    } else {
      v = genConcatFrom(parts, 1);
    }
    if (isHostVar(as->target.get()))
      emit(OP_APPH_S, v, 0, 0, static_cast<std::int32_t>(hostSlot(static_cast<const VarExpr*>(as->target.get()))));
    else
      emit(OP_APP_S, lref(as->target.get()), v);
    return true;
  }
  if (isHostVar(as->target.get())) {
    auto* v = static_cast<const VarExpr*>(as->target.get());
    for (std::size_t i = 1; i < parts.size(); ++i) {
      const std::size_t m = mark();
      std::uint16_t r = gen(parts[i], -1);
      emit(OP_APPH_S, r, 0, 0, static_cast<std::int32_t>(hostSlot(v)));
      if (parts.size() > kLongChain) release(m);
    }
    return true;
  }
  std::uint16_t ref = lref(as->target.get());
  appendParts(ref, parts, 1);
  return true;
}

// Except for register variables and appends, the value is generated first and the target's
// address, array or index afterwards. Side effects of the value are thus complete before the
// target is located, and an address is not held while the value runs.
void Generator::genAssign(const AssignStmt* as) {
  const Expr* t = as->target.get();
  std::uint32_t tt = ty(t->type);
  if (tryAppend(as)) return;
  std::uint16_t reg;
  if (isRegisterVar(t, &reg)) {
    // The value is generated straight into the variable's register, so no store follows.
    evTo(as->value.get(), reg);
    return;
  }
  switch (t->kind) {
    case ExprKind::Var: {
      auto* v = static_cast<const VarExpr*>(t);
      std::uint16_t val = gen(as->value.get(), -1);
      // A local that is not a register variable holds an address, so the value is stored through
      // it.
      if (v->storage == VarStorage::Local) {
        emit(scOf(tt) == SC::Int ? OP_STR_I : OP_STR, localRegs[v->index], val);
      } else if (v->storage == VarStorage::Global) {
        emit(OP_SETG, val, 0, 0, static_cast<std::int32_t>(v->index));
      } else {
        if (scOf(tt) != SC::Str && scOf(tt) != SC::Obj)
          fail("Host variables of type '" + t->type->displayName() + "' are not supported");
        emit(scOf(tt) == SC::Obj ? OP_SETH_O : OP_SETH_S, val, 0, 0, static_cast<std::int32_t>(hostSlot(v)));
      }
      return;
    }
    case ExprKind::WithRef: {
      std::uint16_t val = gen(as->value.get(), -1);
      emit(scOf(tt) == SC::Int ? OP_STR_I : OP_STR, localRegs[static_cast<const WithRefExpr*>(t)->slot], val);
      return;
    }
    case ExprKind::Field: {
      auto* f = static_cast<const FieldExpr*>(t);
      std::uint16_t val = gen(as->value.get(), -1);
      std::uint16_t rec;
      // A record held in a register has its field set in place by number; any other record needs
      // the field's address.
      if (isRegisterVar(f->record.get(), &rec)) {
        emit(OP_SETF, rec, val, static_cast<std::uint16_t>(f->fieldIndex));
        return;
      }
      std::uint16_t fr = lref(t);
      emit(scOf(tt) == SC::Int ? OP_STR_I : OP_STR, fr, val);
      return;
    }
    case ExprKind::Index: {
      auto* ix = static_cast<const IndexExpr*>(t);
      std::uint16_t val = gen(as->value.get(), -1);
      if (ix->array->type->kind == TypeKind::StaticArray) {
        std::uint16_t ar;
        if (isRegisterVar(ix->array.get(), &ar)) {
          std::uint16_t i = gen(ix->index.get(), -1);
          emit(OP_SETA, ar, val, i);
          return;
        }
        std::uint16_t er = lref(t);
        emit(scOf(tt) == SC::Int ? OP_STR_I : OP_STR, er, val);
        return;
      }
      // For a dynamic array, OP_SETD reaches the element through the array value in arr, so the
      // variable holding the array is not written again.
      std::uint16_t arr = gen(ix->array.get(), -1);
      std::uint16_t i = gen(ix->index.get(), -1);
      emit(scOf(tt) == SC::Int ? OP_SETD_I : OP_SETD, arr, val, i);
      return;
    }
    case ExprKind::StringIndex: {
      auto* si = static_cast<const StringIndexExpr*>(t);
      std::uint16_t val = gen(as->value.get(), -1);
      std::vector<HostWriteBack> wb;
      if (scOf(si->string->type) == SC::WStr) {
        std::uint16_t ref = lref(si->string.get());
        std::uint16_t i = gen(si->index.get(), -1);
        emit(OP_WSSET, ref, i, val);
        return;
      }
      // argRef notes a host string in wb. The character is changed first and writeBack then hands
      // the string back, so the order of these calls matters.
      std::uint16_t ref = argRef(si->string.get(), wb);
      std::uint16_t i = gen(si->index.get(), -1);
      emit(OP_SSET, ref, i, val);
      writeBack(wb);
      return;
    }
    case ExprKind::Property: {
      auto* p = static_cast<const PropertyExpr*>(t);
      std::uint16_t val = gen(as->value.get(), -1);
      genPropertyWrite(p, val);
      return;
    }
    case ExprKind::LateBound: {
      auto* lb = static_cast<const LateBoundExpr*>(t);
      // The call form of a late-bound expression yields a result and names nothing that could be
      // assigned.
      if (lb->call) fail("Variable Expected");
      std::uint16_t val = gen(as->value.get(), -1);
      genLateBound(lb, -1, val);
      return;
    }
    default: fail("Variable Expected");
  }
}

// Evaluates the selector once into its own local, then tests the labels in source order, so the
// first match wins. Each body ends with a jump to end, so there is no fall-through into the next
// branch.
void Generator::genCase(const CaseStmt* cs) {
  std::uint16_t sel = localRegs[cs->tempSlot];
  if (localIsRef[cs->tempSlot]) fail("internal: case selector slot");
  evTo(cs->selector.get(), sel);
  const Type* ct = cs->compareType;
  SC sc = scOf(ct);
  Label end;
  for (const CaseBranch& br : cs->branches) {
    Label body, next;
    for (const CaseLabel& lab : br.labels) {
      std::size_t m = mark();
      // A range takes two tests. For 3..7, a selector of 2 is below 3 and jumps to miss, 5 passes
      // that test and enters the body because 5 <= 7, and 9 fails both and falls through. miss
      // lies right after the range, so the branch's remaining labels are still tried.
      if (lab.high) {
        Label miss;
        compareJump(BinaryOp::Lt, ct, sc, sel, gen(lab.low.get(), -1), miss);
        compareJump(BinaryOp::Le, ct, sc, sel, gen(lab.high.get(), -1), body);
        bind(miss);
      } else {
        compareJump(BinaryOp::Eq, ct, sc, sel, gen(lab.low.get(), -1), body);
      }
      release(m);
    }
    // Reached when none of this branch's labels matched; without it control would run into the
    // body.
    jmp(next);
    bind(body);
    genStmt(br.body.get());
    jmp(end);
    bind(next);
  }
  if (cs->elseStmt) genStmt(cs->elseStmt.get());
  bind(end);
}

void Generator::compareJump(BinaryOp op, const Type* ct, SC sc, std::uint16_t a, std::uint16_t b, Label& target) {
  if (sc == SC::Int) {
    // The integer compare-and-jump opcodes are picked by offset from OP_JEQ_I, so their order must
    // agree with cmpIndex.
    jmp(target, static_cast<Op>(OP_JEQ_I + cmpIndex(op)), a, b);
    return;
  }
  // Other types have no combined instruction: the comparison goes to a boolean temp, which is then
  // tested. Callers release that temp with their own mark.
  std::uint16_t r = tmp(tyBool);
  emitBinary(op, ct, builtinTypes().Boolean, r, a, b, false);
  jmp(target, OP_JT, r);
}

void Generator::genFor(const ForStmt* f) {
  const Expr* v = f->var.get();
  if (scOf(v->type) == SC::Var) {
    genVariantFor(f);
    return;
  }
  if (scOf(v->type) != SC::Int) fail("For loop variables of type '" + v->type->displayName() + "' are not supported");
  std::uint32_t t = ty(v->type);
  // The last value the variable's type can hold in the loop's direction. Stepping has to stop
  // there: for a type ending at 255, a loop to 255 would otherwise go on to 256 and never exceed
  // its bound.
  std::int64_t limit = f->downto ? v->type->ordLow() : v->type->ordHigh();
  Label head, cont, exit;
  std::uint16_t reg;
  if (isRegisterVar(v, &reg)) {
    evTo(f->start.get(), reg);
    // A constant bound has no side effects: load it once.
    bool constBound = f->bound->kind == ExprKind::Const;
    std::uint16_t cb = constBound ? gen(f->bound.get(), -1) : 0;
    bind(head);
    {
      std::size_t m = mark();
      std::uint16_t b = constBound ? cb : gen(f->bound.get(), -1);
      // Tested before the first pass, so a loop from 5 to 3 does not run its body. A bound that is
      // not constant is evaluated again at this point on every pass.
      jmp(exit, f->downto ? OP_JLT_I : OP_JGT_I, reg, b);
      release(m);
    }
    Label body;
    bind(body);
    loops.push_back({&exit, &cont, fins.size(), handlers.size()});
    genStmt(f->body.get());
    loops.pop_back();
    bind(cont);
    std::uint32_t k = kint(limit);
    // The constant's index travels in a 16-bit operand, so a larger one would be cut off.
    if (k > 0xFFFF) fail("Too many constants");
    // With a constant bound the closing instruction receives the bound too and goes straight back
    // to body, past the test at head. Otherwise it goes to head, where the bound is evaluated
    // anew.
    if (constBound)
      emit(f->downto ? OP_FORPREVB : OP_FORNEXTB, reg, cb, static_cast<std::uint16_t>(k),
           static_cast<std::int32_t>(body.pc));
    else
      emit(f->downto ? OP_FORPREV : OP_FORNEXT, reg, static_cast<std::uint16_t>(k), 0,
           static_cast<std::int32_t>(head.pc));
    bind(exit);
    return;
  }
  // The variable is a global or is reached through an address, which is computed once for the
  // whole loop. cur and lim come from newReg, so the releases inside the loop do not free them.
  LValue lv = lvalue(v);
  std::uint16_t cur = newReg(t);
  std::uint16_t lim = newReg(t);
  {
    std::uint16_t s = gen(f->start.get(), -1);
    store(lv, s, t);
  }
  bind(head);
  {
    std::size_t m = mark();
    // Read from the variable again on each pass, so an assignment made by the body takes effect in
    // the test.
    std::uint16_t x = load(lv, t);
    move(cur, x, t);
    std::uint16_t b = gen(f->bound.get(), -1);
    jmp(exit, f->downto ? OP_JLT_I : OP_JGT_I, cur, b);
    release(m);
  }
  loops.push_back({&exit, &cont, fins.size(), handlers.size()});
  genStmt(f->body.get());
  loops.pop_back();
  bind(cont);
  {
    std::size_t m = mark();
    std::uint16_t x = load(lv, t);
    move(cur, x, t);
    loadInt(lim, limit);
    // The limit is checked before the step: at 255 with limit 255 the loop exits and the variable
    // stays 255. Below the limit the step cannot leave the type, so the sum needs no narrowing.
    jmp(exit, f->downto ? OP_JLE_I : OP_JGE_I, cur, lim);
    emit(OP_ADDI_I64, cur, cur, 0, f->downto ? -1 : 1);
    store(lv, cur, t);
    jmp(head);
    release(m);
  }
  bind(exit);
}

// A Variant loop variable steps by Variant arithmetic (no type limit to stop at).
void Generator::genVariantFor(const ForStmt* f) {
  const Expr* v = f->var.get();
  LValue lv = lvalue(v);
  std::uint16_t cur = newReg(tyVar);
  std::uint16_t one = newReg(tyVar);
  std::uint16_t test = newReg(tyBool);
  {
    std::uint16_t k = intConst(1);
    // The step is converted to a Variant once, ahead of the loop, and then used on each pass.
    emit(OP_V_FROM_I, one, k, 0, static_cast<std::int32_t>(IntKind::S32));
    std::uint16_t s = gen(f->start.get(), -1);
    store(lv, s, tyVar);
  }
  Label head, cont, exit;
  bind(head);
  {
    std::size_t m = mark();
    std::uint16_t x = load(lv, tyVar);
    move(cur, x, tyVar);
    std::uint16_t b = gen(f->bound.get(), -1);
    emit(f->downto ? OP_V_LT : OP_V_GT, test, cur, b);
    jmp(exit, OP_JT, test);
    release(m);
  }
  loops.push_back({&exit, &cont, fins.size(), handlers.size()});
  genStmt(f->body.get());
  loops.pop_back();
  bind(cont);
  {
    std::size_t m = mark();
    std::uint16_t x = load(lv, tyVar);
    move(cur, x, tyVar);
    emit(f->downto ? OP_V_SUB : OP_V_ADD, cur, cur, one);
    store(lv, cur, tyVar);
    jmp(head);
    release(m);
  }
  bind(exit);
}

void Generator::genTry(const TryStmt* t) {
  // The outer form covers the inner one completely. With the finally outside, it also runs when
  // the except handler raises; with the except outside, it also catches errors raised by the
  // finally block.
  if (t->hasExcept && t->hasFinally) {
    // Combined forms nest: the part written last is the outer one.
    if (t->exceptFirst) {
      genFinally([&] { genExcept([&] { genStmts(t->body); }, t->exceptBody); }, t->finallyBody);
    } else {
      genExcept([&] { genFinally([&] { genStmts(t->body); }, t->finallyBody); }, t->exceptBody);
    }
  } else if (t->hasExcept) {
    genExcept([&] { genStmts(t->body); }, t->exceptBody);
  } else if (t->hasFinally) {
    genFinally([&] { genStmts(t->body); }, t->finallyBody);
  } else {
    genStmts(t->body);
  }
}

// Lays out the protected body, a jump over the handler, the handler, and the restore. An error
// enters at e.handler; a body that ends normally never touches the saved state.
template <class Body>
void Generator::genExcept(Body body, const std::vector<StmtPtr>& handler) {
  std::uint16_t exc = newReg(tyExc);
  std::uint16_t saved = newReg(tyExc);
  Label after;
  // Saved ahead of the protected range, so the register is filled before any error can lead to the
  // handler.
  emit(OP_EXC_SAVE, saved);
  TryEntry e;
  e.start = static_cast<std::uint32_t>(vmRoutine->code.size());
  body();
  e.end = static_cast<std::uint32_t>(vmRoutine->code.size());
  jmp(after);
  e.handler = static_cast<std::uint32_t>(vmRoutine->code.size());
  e.excReg = exc;
  // No action register: an except handler has no pending jump to resume, unlike the entry made by
  // genFinally.
  e.actReg = kNoReg;
  vmRoutine->tries.push_back(e);
  // Registered only while the handler is generated. Jumps out of the body need no restore, but
  // jumps out of the handler must emit one through restoreHandlers.
  handlers.push_back(saved);
  genStmts(handler);
  handlers.pop_back();
  emit(OP_EXC_RESTORE, saved);
  bind(after);
}

// Generates the finally block once and leads every way out of the body to it. act tells how the
// body was left: 0 for its normal end, n for the jump stored at pending[n - 1].
template <class Body>
void Generator::genFinally(Body body, const std::vector<StmtPtr>& fin) {
  std::uint16_t act = newReg(tyInt);
  std::uint16_t exc = newReg(tyExc);
  Label start;
  // Set on each entry, because in a loop an earlier pass that left by Continue would still have
  // its jump number here.
  loadInt(act, 0);
  TryEntry e;
  e.start = static_cast<std::uint32_t>(vmRoutine->code.size());
  fins.push_back(Fin{act, &start, handlers.size(), {}});
  body();
  std::vector<std::tuple<Label*, std::size_t, std::size_t>> pending = std::move(fins.back().pending);
  // Popped before the finally block is generated, so a jump inside that block heads for the next
  // outer finally and not back to its own start.
  fins.pop_back();
  e.end = static_cast<std::uint32_t>(vmRoutine->code.size());
  loadInt(act, 0);
  // Bound after act is cleared, so jumps arriving here keep their number. Errors enter at this
  // same position.
  bind(start);
  e.handler = static_cast<std::uint32_t>(vmRoutine->code.size());
  e.excReg = exc;
  e.actReg = act;
  vmRoutine->tries.push_back(e);
  genStmts(fin);
  emit(OP_ENDFIN, act, exc, static_cast<std::uint16_t>(pending.size()));
  std::vector<std::size_t> targets;
  // One OP_TARGET per pending jump directly follows OP_ENDFIN, in numbering order, so act 1
  // belongs to the first.
  for (std::size_t i = 0; i < pending.size(); ++i) targets.push_back(emit(OP_TARGET));
  if (!pending.empty()) {
    Label over;
    // Skips the jump stubs when the finally ends without a jump to resume.
    jmp(over);
    for (std::size_t i = 0; i < pending.size(); ++i) {
      // The stub's position is known only now, so the target emitted earlier is filled in here.
      vmRoutine->code[targets[i]].x = static_cast<std::int32_t>(vmRoutine->code.size());
      // Continues the jump with this finally already off the stack: it goes to the next outer
      // finally, or restores the remaining handlers and jumps to the label.
      jumpOut(*std::get<0>(pending[i]), std::get<1>(pending[i]), std::get<2>(pending[i]));
    }
    bind(over);
  }
}

}  // namespace quorvix::script::codegen
