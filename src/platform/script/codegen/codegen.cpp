// Code generator driver: module setup, types, constants of the type table and routines.

#include "platform/script/codegen/codegen.h"
#include "platform/script/codegen/generator.h"

namespace quorvix::script::codegen {

// Drives the translation of a typed program into one VM module. run interns the common types,
// reserves a slot for every routine, generates the script routines and then the main block, and
// links the module at the end. genRoutine resets the per-routine state, assigns registers, emits
// the body and then rewrites the finished code. ty and its helpers map source types to the module
// type indexes that registers and imports refer to. The exceptions caught in run become a message
// and a position, and the module pointer is handed out only after linking.
CodegenResult Generator::run() {
  CodegenResult res;
  try {
    setup();
    // Host variables sit right after the globals; routines are generated
    // before the main block and must already know where.
    hostBase = static_cast<std::uint32_t>(program.globals.size());
    // The table gets its full size before the first genRoutine call, since vmRoutine points into
    // it while a routine is generated and growth would move the elements. With 4 script routines,
    // main is entry 4.
    vmModule.routines.resize(program.routines.size());
    vmModule.routines.emplace_back();  // main
    vmModule.mainRoutine = static_cast<std::uint32_t>(program.routines.size());
    for (std::size_t i = 0; i < program.routines.size(); ++i) genRoutine(*program.routines[i], vmModule.routines[i], false);
    if (!program.main) throw CgError{"Program has no main block", {}};
    genRoutine(*program.main, vmModule.routines[vmModule.mainRoutine], true);
    vmModule.moduleNames = program.modules;
    // An unnamed module is added so that the name list is never empty.
    if (vmModule.moduleNames.empty()) vmModule.moduleNames.push_back("");
    vmModule.link();
    res.module = modulePtr;
  } catch (CgError& e) {
    res.error = e.msg;
    res.pos = e.pos;
  } catch (std::bad_alloc&) {
    outOfMemory(res);
  } catch (std::length_error&) {
    outOfMemory(res);
  } catch (VmError&) {  // a constant the VM cannot hold
    outOfMemory(res);
  }
  return res;
}

// At the statement being generated; nothing of the module is kept.
void Generator::outOfMemory(CodegenResult& res) {
  res.module.reset();
  res.error = "Out Of Memory";
  res.pos = curPos;
}

// Gives the width and signedness of an ordinal type. Characters share the kinds of the unsigned
// integers of their size, and whatever is not listed, Integer included, counts as a signed 32-bit
// value.
IntKind Generator::ikOf(const Type* t) {
  switch (t->kind) {
    case TypeKind::Byte: case TypeKind::Char: return IntKind::U8;
    case TypeKind::ShortInt: return IntKind::S8;
    case TypeKind::Word: case TypeKind::WideChar: return IntKind::U16;
    case TypeKind::SmallInt: return IntKind::S16;
    case TypeKind::Cardinal: case TypeKind::Enum: return IntKind::U32;
    case TypeKind::Int64: return IntKind::S64;
    case TypeKind::Boolean: return IntKind::Bool;
    case TypeKind::Currency: return IntKind::Cur;
    default: return IntKind::S32;
  }
}

// Maps a source type to its index in the module's type table, remembering the answer per Type
// object. Element and field types are resolved first, so their indexes exist when the enclosing
// description is interned.
std::uint32_t Generator::ty(const Type* t) {
  if (!t) fail("internal: missing type");
  auto it = typeIndex.find(t);
  if (it != typeIndex.end()) return it->second;
  TypeDesc d;
  d.name = t->displayName();
  switch (t->kind) {
    case TypeKind::Byte: case TypeKind::ShortInt: case TypeKind::Word: case TypeKind::SmallInt:
    case TypeKind::Cardinal: case TypeKind::Integer: case TypeKind::Int64: case TypeKind::Char:
    case TypeKind::WideChar: case TypeKind::Boolean: case TypeKind::Enum: case TypeKind::Currency:
      d.sc = SC::Int;
      d.ik = ikOf(t);
      break;
    case TypeKind::Single: d.sc = SC::F64; d.fk = FloatKind::Single; break;
    case TypeKind::Double: d.sc = SC::F64; d.fk = FloatKind::Double; break;
    case TypeKind::Extended: d.sc = SC::F80; d.fk = FloatKind::Extended; break;
    case TypeKind::AnsiString: case TypeKind::PChar: case TypeKind::AnyString: d.sc = SC::Str; break;
    case TypeKind::WideString: case TypeKind::UnicodeString: d.sc = SC::WStr; break;
    case TypeKind::Variant: d.sc = SC::Var; break;
    case TypeKind::StaticArray: {
      d.sc = SC::SArr;
      d.elem = ty(t->element);
      d.low = t->low;
      // Both bounds are included: low 5 and high 9 give 5 elements. A high bound below low gives a
      // count of 0 rather than a negative number, which the unsigned count could not hold.
      std::int64_t n = t->high - t->low + 1;
      if (n < 0) n = 0;
      if (n > kMaxStaticArray) fail("Array '" + t->displayName() + "' is too large");
      d.count = static_cast<std::uint32_t>(n);
      break;
    }
    case TypeKind::DynArray: case TypeKind::OpenArray: d.sc = SC::DArr; d.elem = ty(t->element); break;
    // Elements are Variants. tyVar must already be set, which is why setup resolves Variant before
    // anything else.
    case TypeKind::ArrayOfConst: d.sc = SC::DArr; d.elem = tyVar; break;
    case TypeKind::Record:
      d.sc = SC::Rec;
      for (const RecordField& f : t->fields) d.fields.push_back(ty(f.type));
      break;
    case TypeKind::Set: d.sc = SC::Set; break;
    case TypeKind::Procedural: case TypeKind::Method: d.sc = SC::Proc; break;
    case TypeKind::Class: case TypeKind::Interface: case TypeKind::Nil: case TypeKind::ClassRef:
      d.sc = SC::Obj;
      break;
    case TypeKind::Untyped: fail("Untyped parameters are not supported here");
  }
  std::uint32_t idx = vmModule.internType(d);
  // slotsOf looks the description up by index, so the size can only be checked after interning. A
  // type that fails is not entered in typeIndex.
  if (slotsOf(idx) > kMaxValueSlots) fail("Type '" + t->displayName() + "' is too large");
  typeIndex[t] = idx;
  return idx;
}

// Slots a value of the type occupies (records and static arrays are blocks).
std::uint64_t Generator::slotsOf(std::uint32_t t) const {
  const TypeDesc& d = vmModule.types[t];
  // A block costs one slot more than its contents. A record of two integers and a static array of
  // 3 integers takes 1 + 1 + 1 + (1 + 3) = 7 slots.
  if (d.sc == SC::Rec) {
    std::uint64_t n = 1;
    for (std::uint32_t f : d.fields) n += slotsOf(f);
    // Capping at one above the limit keeps the result recognizable as too large while stopping
    // nested arrays from multiplying up to an overflow.
    return std::min<std::uint64_t>(n, kMaxValueSlots + 1);
  }
  if (d.sc == SC::SArr) return std::min<std::uint64_t>(1 + d.count * slotsOf(d.elem), kMaxValueSlots + 1);
  return 1;
}

// Builds the type of a register that refers to a value of type target, as used for var and out
// parameters and for record targets of with.
std::uint32_t Generator::refTy(std::uint32_t target) {
  TypeDesc d;
  d.sc = SC::Ref;
  d.elem = target;
  d.name = "^" + vmModule.types[target].name;
  return vmModule.internType(d);
}

void Generator::setup() {
  const BuiltinTypes& b = builtinTypes();
  // These indexes are used all over the generator without a further check, so this runs before any
  // routine is generated.
  tyVar = ty(b.Variant);
  tyInt = ty(b.Integer);
  tyBool = ty(b.Boolean);
  tyStr = ty(b.AnsiString);
  tyF80 = ty(b.Extended);
  TypeDesc e;
  e.sc = SC::Exc;
  e.name = "exception";
  tyExc = vmModule.internType(e);
  TypeDesc s;
  s.sc = SC::Set;
  s.name = "set";
  tySet = vmModule.internType(s);
}

// Collects the local slots that with statements use to refer to a record. It runs before registers
// are handed out, because such a slot needs a reference register and a register's type is fixed
// when it is created.
void Generator::scanWith(const Stmt* s, std::vector<std::uint32_t>& refSlots) {
  if (!s) return;
  switch (s->kind) {
    case StmtKind::Compound:
      for (const StmtPtr& c : static_cast<const CompoundStmt*>(s)->body) scanWith(c.get(), refSlots);
      break;
    case StmtKind::If: {
      // An else-if chain is walked in a loop, so a long chain does not deepen the recursion. The
      // loop ends at the final else or at null, and scanWith accepts both.
      const Stmt* arm = s;
      for (; arm && arm->kind == StmtKind::If; arm = static_cast<const IfStmt*>(arm)->elseStmt.get())
        scanWith(static_cast<const IfStmt*>(arm)->thenStmt.get(), refSlots);
      scanWith(arm, refSlots);
      break;
    }
    case StmtKind::Case:
      for (const CaseBranch& b : static_cast<const CaseStmt*>(s)->branches) scanWith(b.body.get(), refSlots);
      scanWith(static_cast<const CaseStmt*>(s)->elseStmt.get(), refSlots);
      break;
    case StmtKind::For: scanWith(static_cast<const ForStmt*>(s)->body.get(), refSlots); break;
    case StmtKind::While: scanWith(static_cast<const WhileStmt*>(s)->body.get(), refSlots); break;
    case StmtKind::Repeat:
      for (const StmtPtr& c : static_cast<const RepeatStmt*>(s)->body) scanWith(c.get(), refSlots);
      break;
    case StmtKind::With: {
      auto* w = static_cast<const WithStmt*>(s);
      for (const WithTarget& t : w->targets)
        if (t.isRecordRef) refSlots.push_back(t.slot);
      scanWith(w->body.get(), refSlots);
      break;
    }
    case StmtKind::Try: {
      auto* t = static_cast<const TryStmt*>(s);
      for (const StmtPtr& c : t->body) scanWith(c.get(), refSlots);
      for (const StmtPtr& c : t->exceptBody) scanWith(c.get(), refSlots);
      for (const StmtPtr& c : t->finallyBody) scanWith(c.get(), refSlots);
      break;
    }
    case StmtKind::Labeled: scanWith(static_cast<const LabeledStmt*>(s)->stmt.get(), refSlots); break;
    default: break;
  }
}

void Generator::genRoutine(const Routine& ast, VmRoutine& vr, bool isMain) {
  // From here on newReg, tmp, emit and the label methods work on this routine. The state below
  // holds register numbers and code positions that mean nothing in another routine, so all of it
  // is reset.
  vmRoutine = &vr;
  astRoutine = &ast;
  inMain = isMain;
  curPos = ast.pos;
  vr.name = ast.name;
  localRegs.assign(ast.locals.size(), 0);
  localIsRef.assign(ast.locals.size(), false);
  freeTemps.clear();
  tempStack.clear();
  loops.clear();
  fins.clear();
  handlers.clear();
  gotoLabels.clear();
  loopDepth = 0;
  hoisted.clear();
  prologue.clear();
  gotoLabels.resize(ast.labels.size());
  std::vector<std::uint32_t> withRefs;
  scanWith(ast.body.get(), withRefs);
  for (std::uint32_t s : withRefs)
    if (s < localIsRef.size()) localIsRef[s] = true;

  if (isMain) {
    // Globals are the first registers main creates, so global i is register i. Host variables come
    // next, where hostBase expects them: with 3 globals they start at register 3. Allocating
    // anything earlier would shift both.
    for (const GlobalVar& g : program.globals) newReg(ty(g.type));
    vmModule.hostVars.clear();
    for (const HostVariable* h : program.hostVariables) {
      TypeDesc d;
      d.name = h->name;
      if (h->type && h->type->isString() && !h->type->isWideString()) d.sc = SC::HostStr;
      else if (h->type && h->type->kind == TypeKind::Class) d.sc = SC::HostObj;
      else fail("Host variable '" + h->name + "' has a type the engine cannot bind");
      std::uint32_t ti = vmModule.internType(d);
      std::uint16_t reg = newReg(ti);
      vmModule.hostVars.push_back(HostVarDecl{h->name, reg, ti});
    }
    // Counts the host variables as well as the globals, and is taken before main's own locals get
    // registers.
    vmModule.nglobals = static_cast<std::uint32_t>(vr.regTypes.size());
  } else {
    vr.hasResult = ast.signature.result != nullptr;
    vr.nparams = static_cast<std::uint16_t>(ast.signature.params.size());
    if (vr.hasResult) {
      if (ast.resultSlot < 0) fail("internal: function without Result");
      // Result is created first and so is register 0, which the OP_RET_I rewrite below relies on.
      // Parameters follow in order: a function with two parameters has them in registers 1 and 2,
      // a procedure in 0 and 1.
      localRegs[static_cast<std::size_t>(ast.resultSlot)] = newReg(ty(ast.signature.result));
    }
    for (std::size_t i = 0; i < ast.locals.size(); ++i)
      if (ast.locals[i].kind == LocalKind::Param) {
        const LocalVar& l = ast.locals[i];
        // Var and out parameters hold a reference to the caller's variable; other modes hold the
        // value itself.
        bool ref = l.mode == ParamMode::Var || l.mode == ParamMode::Out;
        localIsRef[i] = ref;
        localRegs[i] = newReg(ref ? refTy(ty(l.type)) : ty(l.type));
      }
  }
  for (std::size_t i = 0; i < ast.locals.size(); ++i) {
    const LocalVar& l = ast.locals[i];
    // These already have registers from the branch above. Main skips nothing, as that branch did
    // not run for it.
    if (!isMain && (l.kind == LocalKind::Param || l.kind == LocalKind::Result)) continue;
    std::uint32_t t = ty(l.type);
    localRegs[i] = newReg(localIsRef[i] ? refTy(t) : t);
  }
  Label exit;
  exitLabel = &exit;
  genStmt(ast.body.get());
  bind(exit);
  emit(OP_RET);
  exitLabel = nullptr;
  // Jumps to a return become the return; jump chains go straight to their end.
  for (Instr& in : vr.code) {
    if (in.op != OP_JMP) continue;
    // The hop limit ends the walk when jumps form a cycle, such as an empty endless loop that
    // jumps to itself.
    for (int hops = 0; hops < 8 && vr.code[static_cast<std::size_t>(in.x)].op == OP_JMP; ++hops)
      in.x = vr.code[static_cast<std::size_t>(in.x)].x;
    if (vr.code[static_cast<std::size_t>(in.x)].op == OP_RET) in = Instr{OP_RET, 0, 0, 0, 0};
  }
  // An ordinal Result set just before a return: one instruction does both
  // (the return stays for the jumps that land on it).
  if (vr.hasResult && scOf(vr.regTypes[0]) == SC::Int)
    for (std::size_t pc = 0; pc + 1 < vr.code.size(); ++pc) {
      Instr& in = vr.code[pc];
      // Operand a being 0 means the target is Result. The value's register moves to operand a of
      // the new instruction.
      if (in.op == OP_MOV_I && in.a == 0 && vr.code[pc + 1].op == OP_RET) in = Instr{OP_RET_I, in.b, 0, 0, 0};
    }
  // The prologue is collected while the body is generated and goes in front of it, so each
  // absolute code position moves up by its length k. With k = 2, a jump to 10 must become a jump
  // to 12.
  if (!prologue.empty()) {
    auto k = static_cast<std::int32_t>(prologue.size());
    for (Instr& in : vr.code) {
      // Only these instructions keep a code position in x; in others it may be a constant, an
      // import index or an integer kind and must stay as it is. A new jump instruction has to be
      // added here, or it would land k instructions too early.
      switch (in.op) {
        case OP_JMP: case OP_JT: case OP_JF: case OP_JEQ_I: case OP_JNE_I: case OP_JLT_I: case OP_JLE_I:
        case OP_JGT_I: case OP_JGE_I: case OP_FORNEXT: case OP_FORPREV: case OP_FORNEXTB: case OP_FORPREVB:
        case OP_JEQ_IK: case OP_JNE_IK: case OP_JLT_IK: case OP_JLE_IK: case OP_JGT_IK: case OP_JGE_IK:
        case OP_TARGET:
          in.x += k;
          break;
        default:
          break;
      }
    }
    // The bounds of try blocks and their handlers are code positions too and need the same shift.
    for (TryEntry& t : vr.tries) {
      t.start += static_cast<std::uint32_t>(k);
      t.end += static_cast<std::uint32_t>(k);
      t.handler += static_cast<std::uint32_t>(k);
    }
    for (LineEntry& l : vr.lines)
      if (l.pc > 0) l.pc += static_cast<std::uint32_t>(k);
    vr.code.insert(vr.code.begin(), prologue.begin(), prologue.end());
  }
  for (Label& l : gotoLabels)
    if (!l.patches.empty()) fail("Label not set");
}

}  // namespace quorvix::script::codegen

namespace quorvix::script {

// The generator lives only for this call; the result shares ownership of the finished module.
CodegenResult generateCode(const Program& program, const RoutineRegistry& routines) {
  codegen::Generator generator(program, routines);
  return generator.run();
}

}  // namespace quorvix::script
