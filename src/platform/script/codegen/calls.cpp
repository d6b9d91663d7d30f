// Code generator: calls of script and host routines, host methods, properties and late binding.

#include "platform/script/codegen/generator.h"

namespace quorvix::script::codegen {

// Turns routine calls, method calls, property accesses and late-bound member uses into call
// instructions. Operands are evaluated first and their registers collected; then comes one call
// instruction carrying the operand count, followed by OP_ARGS instructions that list the
// registers. Host targets go through import declarations, which importFor and memberImport create
// on first use and share through importIdx. A host variable passed by reference is lent as a
// temporary copy and queued in wb, so whoever calls argRef must run writeBack after the call or
// the callee's change is lost.
std::uint16_t Generator::argRef(const Expr* e, std::vector<HostWriteBack>& wb) {
  if (isHostVar(e)) {
    auto* v = static_cast<const VarExpr*>(e);
    std::uint32_t vt = ty(e->type);
    bool obj = scOf(vt) == SC::Obj;
    // Host variables are read and written only by the object and string forms of OP_GETH and
    // OP_SETH, so no other storage class can be lent.
    if (!obj && scOf(vt) != SC::Str) fail("Host variables of type '" + e->type->displayName() + "' are not supported");
    std::uint16_t t = tmp(vt);
    emit(obj ? OP_GETH_O : OP_GETH_S, t, 0, 0, static_cast<std::int32_t>(hostSlot(v)));
    std::uint16_t r = tmp(refTy(vt));
    emit(OP_REF_L, r, t);
    // The queued entry names the temporary t, not the reference r: the callee changes t through r,
    // and writeBack then stores t in the host slot.
    wb.push_back({t, hostSlot(v), obj});
    return r;
  }
  return lref(e);
}

// Stores follow argument order. If one host variable is passed by reference twice, each argument
// has its own temporary and the later argument's value is the one that remains.
void Generator::writeBack(const std::vector<HostWriteBack>& wb) {
  for (const HostWriteBack& w : wb)
    emit(w.object ? OP_SETH_O : OP_SETH_S, w.value, 0, 0, static_cast<std::int32_t>(w.slot));
}

// A value argument for a host routine: AnyString parameters always get a string.
std::uint16_t Generator::hostValueArg(const Expr* e, const Param& p) {
  if (p.type && p.type->kind == TypeKind::AnyString) return strArg(e);
  return gen(e, -1);
}

// Returns the index that OP_CALLH uses to name a plain host routine. The key is the upper-cased
// name, so calls spelled in different case share one import, and the signature is read only when
// the name is first seen.
std::uint32_t Generator::importFor(const ExternalRoutine* ext) {
  std::string key = upperName(ext->name);
  auto it = importIdx.find(key);
  if (it != importIdx.end()) return it->second;
  ImportDecl d;
  d.name = ext->name;
  for (const Param& p : ext->signature.params) {
    if (!p.type || p.type->kind == TypeKind::Untyped)
      fail("Routine '" + ext->name + "' has an untyped parameter, which compiled code cannot pass");
    ImportParam ip;
    ip.type = ty(p.type);
    ip.sc = scOf(ip.type);
    ip.byRef = p.byRef();
    d.params.push_back(ip);
  }
  if (ext->signature.result) {
    d.hasResult = true;
    d.resultType = ty(ext->signature.result);
    d.resultSc = scOf(d.resultType);
  }
  if (d.params.size() > 64) fail("Too many parameters");
  vmModule.imports.push_back(std::move(d));
  return importIdx[key] = static_cast<std::uint32_t>(vmModule.imports.size() - 1);
}

// Handles four targets: built-ins, host imports, script routines and procedural values. dest is a
// register the caller would like the result in, negative when it has none; the caller must use the
// returned register, which may differ, and gets kNoReg when there is no result.
std::uint16_t Generator::genCall(const CallExpr* c, int dest) {
  std::vector<std::uint16_t> regs;
  std::vector<HostWriteBack> wb;
  bool hasResult = c->type != nullptr;
  if (c->external) {
    const RoutineEntry* entry = registry.byBinding(c->external->bindingId);
    // Built-ins leave here before any argument code is emitted, because genCore receives the whole
    // call expression and no import is declared for them.
    if (entry && entry->core != CoreOp::None) return genCore(entry->core, c, dest);
    const auto& params = c->external->signature.params;
    if (params.size() != c->args.size()) fail("Invalid number of parameters");
    for (std::size_t i = 0; i < c->args.size(); ++i) {
      // Either side can ask for a reference: the argument as marked in the call, or the parameter
      // as declared.
      if (c->args[i].byRef || params[i].byRef())
        regs.push_back(argRef(c->args[i].expr.get(), wb));
      else
        regs.push_back(hostValueArg(c->args[i].expr.get(), params[i]));
    }
    std::uint32_t imp = importFor(c->external);
    std::uint16_t r = hasResult ? out(dest, vmModule.imports[imp].resultType) : kNoReg;
    // The import's declared result type decides the register type. If the requested register has
    // another type, the result goes to a temporary instead.
    if (hasResult && dest >= 0 && vmRoutine->regTypes[r] != vmModule.imports[imp].resultType) r = tmp(vmModule.imports[imp].resultType);
    emit(OP_CALLH, r, 0, static_cast<std::uint16_t>(regs.size()), static_cast<std::int32_t>(imp));
    emitArgs(regs);
    // The OP_ARGS instructions belong directly behind their call, so the stores to host variables
    // can only follow them.
    writeBack(wb);
    return r;
  }
  for (const Argument& a : c->args) regs.push_back(a.byRef ? argRef(a.expr.get(), wb) : gen(a.expr.get(), -1));
  std::uint16_t r = hasResult ? out(dest, ty(c->type)) : kNoReg;
  if (c->routine) {
    // The operand is the routine's index, not a code address. run sizes the routine table before
    // generating anything, so a callee may still be ungenerated.
    emit(OP_CALL, r, 0, static_cast<std::uint16_t>(regs.size()), static_cast<std::int32_t>(c->routine->index));
  } else if (c->procValue) {
    // The procedural value is evaluated after the arguments and travels in operand b, outside the
    // argument count.
    std::uint16_t p = gen(c->procValue.get(), -1);
    emit(OP_CALLP, r, p, static_cast<std::uint16_t>(regs.size()));
  } else {
    fail("internal: call without target");
  }
  emitArgs(regs);
  writeBack(wb);
  return r;
}

// Host methods and properties are imports named "Class.Member" (the class
// that declares the member), with the receiver as the first argument;
// property accessors are "Class.Prop:get" and "Class.Prop:set".
std::uint32_t Generator::memberImport(const std::string& name, const ClassInfo* receiver, const std::vector<Param>& params,
                           const Type* result, const Type* extraValue) {
  // The name alone identifies the import: on a second use params, result and extraValue are not
  // looked at. Members with different signatures therefore need different names, which is why
  // genMethodCall adds the overload suffix.
  std::string key = upperName(name);
  auto it = importIdx.find(key);
  if (it != importIdx.end()) return it->second;
  ImportDecl d;
  d.name = name;
  d.receiver = receiver != nullptr;
  if (receiver) {
    ImportParam rp;
    rp.type = ty(receiver->type);
    rp.sc = scOf(rp.type);
    d.params.push_back(rp);
  }
  for (const Param& p : params) {
    if (!p.type || p.type->kind == TypeKind::Untyped) fail("Member '" + name + "' has an untyped parameter");
    ImportParam ip;
    ip.type = ty(p.type);
    ip.sc = scOf(ip.type);
    ip.byRef = p.byRef();
    d.params.push_back(ip);
  }
  // The value of a property write is declared last, after the receiver and the index parameters,
  // matching the order in which genPropertyWrite collects registers.
  if (extraValue) {
    ImportParam ip;
    ip.type = ty(extraValue);
    ip.sc = scOf(ip.type);
    d.params.push_back(ip);
  }
  if (result) {
    d.hasResult = true;
    d.resultType = ty(result);
    d.resultSc = scOf(d.resultType);
  }
  if (d.params.size() > 64) fail("Too many parameters");
  vmModule.imports.push_back(std::move(d));
  return importIdx[key] = static_cast<std::uint32_t>(vmModule.imports.size() - 1);
}

// The check is emitted straight after the object expression, so it comes before the code of the
// arguments or indexes that follow.
std::uint16_t Generator::receiver(const Expr* obj) {
  std::uint16_t o = gen(obj, -1);
  emit(OP_CHKOBJ, o);
  return o;
}

std::uint16_t Generator::genMethodCall(const MethodCallExpr* c, int dest) {
  const MethodInfo* m = c->method;
  if (!m || !m->owner) fail("internal: method without owner");
  std::vector<std::uint16_t> regs;
  std::vector<HostWriteBack> wb;
  // Constructors and other kinds that are not plain methods pass no receiver, even when the call
  // has an object expression.
  bool hasRecv = c->object != nullptr && m->kind == MethodKind::Method;
  if (hasRecv) regs.push_back(receiver(c->object.get()));
  const auto& params = m->signature.params;
  if (params.size() != c->args.size()) fail("Invalid number of parameters");
  for (std::size_t i = 0; i < c->args.size(); ++i) {
    if (c->args[i].byRef || params[i].byRef()) regs.push_back(argRef(c->args[i].expr.get(), wb));
    else regs.push_back(hostValueArg(c->args[i].expr.get(), params[i]));
  }
  // The result type of a constructor comes from the call expression; other methods use their
  // signature, where null means no result.
  const Type* result = m->kind == MethodKind::Constructor ? c->type : m->signature.result;
  // A constructor builds the class it is called on: an inherited one is
  // imported under that class's name, so the host constructs the right class.
  const ClassInfo* owner = m->kind == MethodKind::Constructor && c->classInfo ? c->classInfo : m->owner;
  std::uint32_t imp = memberImport(owner->name + "." + m->name + overloadSuffix(*m), hasRecv ? m->owner : nullptr, params,
                                   result, nullptr);
  std::uint16_t r = kNoReg;
  if (result) {
    r = out(dest, vmModule.imports[imp].resultType);
    if (dest >= 0 && vmRoutine->regTypes[r] != vmModule.imports[imp].resultType) r = tmp(vmModule.imports[imp].resultType);
  }
  emit(OP_CALLH, r, 0, static_cast<std::uint16_t>(regs.size()), static_cast<std::int32_t>(imp));
  emitArgs(regs);
  writeBack(wb);
  return r;
}

std::uint16_t Generator::genPropertyRead(const PropertyExpr* p, int dest) {
  const PropertyInfo* pi = p->property;
  if (!pi || !pi->owner) fail("internal: property without owner");
  if (!pi->canRead) fail("Write-only property");
  std::vector<std::uint16_t> regs{receiver(p->object.get())};
  for (std::size_t i = 0; i < p->indexArgs.size(); ++i) regs.push_back(gen(p->indexArgs[i].expr.get(), -1));
  std::uint32_t imp = memberImport(pi->owner->name + "." + pi->name + ":get", pi->owner, pi->indexParams, pi->type,
                                   nullptr);
  std::uint16_t r = out(dest, vmModule.imports[imp].resultType);
  emit(OP_CALLH, r, 0, static_cast<std::uint16_t>(regs.size()), static_cast<std::int32_t>(imp));
  emitArgs(regs);
  return r;
}

void Generator::genPropertyWrite(const PropertyExpr* p, std::uint16_t value) {
  const PropertyInfo* pi = p->property;
  if (!pi || !pi->owner) fail("internal: property without owner");
  if (!pi->canWrite) fail("Read-only property");
  std::vector<std::uint16_t> regs{receiver(p->object.get())};
  for (std::size_t i = 0; i < p->indexArgs.size(); ++i) regs.push_back(gen(p->indexArgs[i].expr.get(), -1));
  // For a write with one index the registers are receiver, index, value: a count of 3, which fits
  // a single OP_ARGS.
  regs.push_back(value);
  std::uint32_t imp = memberImport(pi->owner->name + "." + pi->name + ":set", pi->owner, pi->indexParams, nullptr,
                                   pi->type);
  emit(OP_CALLH, kNoReg, 0, static_cast<std::uint16_t>(regs.size()), static_cast<std::int32_t>(imp));
  emitArgs(regs);
}

// A late-bound read or call (value == kNoReg; dest < -1 drops the result),
// or a write of value. Every operand is a Variant register.
std::uint16_t Generator::genLateBound(const LateBoundExpr* lb, int dest, std::uint16_t value) {
  // The object travels in operand b, so it is not part of the count checked against kMaxLateArgs,
  // whereas a written value is.
  if (lb->name.empty()) fail("internal: late-bound member without a name");
  std::vector<std::uint16_t> regs;
  std::uint16_t obj = gen(lb->object.get(), -1);
  for (const ExprPtr& a : lb->args) regs.push_back(gen(a.get(), -1));
  if (value != kNoReg) regs.push_back(value);
  if (regs.size() > kMaxLateArgs) fail("Too many parameters");
  Op op = value != kNoReg ? OP_LATE_PUT : lb->call ? OP_LATE_CALL : OP_LATE_GET;
  // With dest -1 a result register is still chosen; with -2 the call gets kNoReg and its result is
  // dropped. Writes never have a result.
  std::uint16_t r = value != kNoReg || dest < -1 ? kNoReg : out(dest, tyVar);
  if (r != kNoReg && vmRoutine->regTypes[r] != tyVar) r = tmp(tyVar);
  emit(op, r, obj, static_cast<std::uint16_t>(regs.size()), static_cast<std::int32_t>(kstr(lb->name)));
  emitArgs(regs);
  return r;
}

// Yields a register of class Str. Int-class operands are converted by OP_C2S and wide strings by
// OP_W2S, each into a new temporary; a Str operand is returned in its own register without a copy.
std::uint16_t Generator::strArg(const Expr* e) {
  std::uint16_t v = gen(e, -1);
  SC sc = scOf(e->type);
  if (sc == SC::Int) {
    std::uint16_t s = tmp(tyStr);
    emit(OP_C2S, s, v);
    return s;
  }
  if (sc == SC::WStr) {
    std::uint16_t s = tmp(tyStr);
    emit(OP_W2S, s, v);
    return s;
  }
  if (sc != SC::Str) fail("Type mismatch");
  return v;
}

std::uint16_t Generator::strRefArg(const Expr* e, std::vector<HostWriteBack>& wb) {
  // No conversion is possible here: the callee writes through the reference, and a converted
  // temporary would not carry the change back to the variable.
  if (scOf(e->type) != SC::Str) fail("Type mismatch");
  return argRef(e, wb);
}

}  // namespace quorvix::script::codegen
