// Code generator: constants, register allocation and instruction emission.

#include "platform/script/codegen/generator.h"

namespace quorvix::script::codegen {

// Maintains the constant tables of the module and the registers, code and line table of the
// current routine. Temporaries work as a stack: a caller notes the size of tempStack, takes
// registers with tmp, and passes the noted size to release, which makes them available again by
// type. Jumps may be emitted before or after their label is bound, since jmp records the
// unresolved ones and bind fills them in.
std::uint32_t Generator::kint(std::int64_t v) {
  auto it = kintIdx.find(v);
  if (it != kintIdx.end()) return it->second;
  vmModule.kints.push_back(v);
  return kintIdx[v] = static_cast<std::uint32_t>(vmModule.kints.size() - 1);
}

std::uint32_t Generator::kstr(const std::string& s) {
  auto it = kstrIdx.find(s);
  if (it != kstrIdx.end()) return it->second;
  vmModule.kstrs.push_back(s);
  return kstrIdx[s] = static_cast<std::uint32_t>(vmModule.kstrs.size() - 1);
}

std::uint32_t Generator::kflt(long double v) {
  // There is no lookup here, so equal values used twice take two entries.
  vmModule.kflts.push_back(v);
  return static_cast<std::uint32_t>(vmModule.kflts.size() - 1);
}

std::uint16_t Generator::newReg(std::uint32_t type) {
  // The highest number handed out is kNoReg - 2, so no register can be mistaken for kNoReg.
  if (vmRoutine->regTypes.size() >= kNoReg - 1) fail("Routine '" + vmRoutine->name + "' is too large");
  vmRoutine->regTypes.push_back(type);
  return static_cast<std::uint16_t>(vmRoutine->regTypes.size() - 1);
}

std::uint16_t Generator::tmp(std::uint32_t type) {
  // Only a register of exactly this type is reused, as its type is fixed for the whole routine. It
  // may still hold its former value.
  auto& fl = freeTemps[type];
  std::uint16_t r;
  if (!fl.empty()) {
    r = fl.back();
    fl.pop_back();
  } else {
    r = newReg(type);
  }
  tempStack.push_back(r);
  return r;
}

void Generator::release(std::size_t m) {
  while (tempStack.size() > m) {
    std::uint16_t r = tempStack.back();
    tempStack.pop_back();
    freeTemps[vmRoutine->regTypes[r]].push_back(r);
  }
}

// Frees the temps above `m` except `keep`, which stays allocated.
void Generator::releaseKeeping(std::size_t m, std::uint16_t keep) {
  bool kept = false;
  while (tempStack.size() > m) {
    std::uint16_t r = tempStack.back();
    tempStack.pop_back();
    if (r == keep && !kept) {
      kept = true;
      continue;
    }
    freeTemps[vmRoutine->regTypes[r]].push_back(r);
  }
  // With m = 2, a stack of 4, 5, 6, 7 and keep = 6, the stack becomes 4, 5, 6 and only 7 is freed.
  // An outer release still frees the kept one.
  if (kept) tempStack.push_back(keep);
}

std::size_t Generator::emit(Op op, std::uint16_t a, std::uint16_t b, std::uint16_t c, std::int32_t x) {
  // Jump targets are stored in the signed 32-bit x, and genRoutine may still add the prologue's
  // length to them.
  if (vmRoutine->code.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2))
    fail("Routine '" + vmRoutine->name + "' is too large");
  vmRoutine->code.push_back(Instr{op, a, b, c, x});
  return vmRoutine->code.size() - 1;
}

void Generator::emitArgs(const std::vector<std::uint16_t>& regs) {
  // Four registers take two instructions, the second padded with zeros; the count in the call
  // tells padding from register 0.
  for (std::size_t i = 0; i < regs.size(); i += 3)
    emit(OP_ARGS, regs[i], i + 1 < regs.size() ? regs[i + 1] : 0, i + 2 < regs.size() ? regs[i + 2] : 0);
}

void Generator::jmp(Label& l, Op op, std::uint16_t b, std::uint16_t c) {
  std::size_t pc = emit(op, 0, b, c, static_cast<std::int32_t>(l.pc));
  // A negative pc means the label is not bound yet, so x is only a placeholder until bind.
  if (l.pc < 0) l.patches.push_back(pc);
}

void Generator::bind(Label& l) {
  l.pc = static_cast<std::int64_t>(vmRoutine->code.size());
  for (std::size_t p : l.patches) vmRoutine->code[p].x = static_cast<std::int32_t>(l.pc);
  l.patches.clear();
}

void Generator::addLine(const SourcePos& pos) {
  curPos = pos;
  auto pc = static_cast<std::uint32_t>(vmRoutine->code.size());
  // A statement that emitted no code leaves its entry at the same pc; the newer one replaces it,
  // keeping one entry per pc.
  if (!vmRoutine->lines.empty() && vmRoutine->lines.back().pc == pc) vmRoutine->lines.pop_back();
  vmRoutine->lines.push_back(LineEntry{pc, pos.module, pos.row, pos.col});
}

void Generator::move(std::uint16_t dst, std::uint16_t src, std::uint32_t type) {
  if (dst == src) return;
  switch (scOf(type)) {
    case SC::Int: case SC::Proc: emit(OP_MOV_I, dst, src); break;
    case SC::F64: emit(OP_MOV_F, dst, src); break;
    case SC::F80: emit(OP_MOV_E, dst, src); break;
    case SC::Str: emit(OP_MOV_S, dst, src); break;
    default: emit(OP_MOV, dst, src); break;
  }
}

void Generator::loadInt(std::uint16_t r, std::int64_t v) {
  // Values that fit 32 bits sit in the instruction itself; 2147483648 is one too large and goes
  // through the constant table.
  if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
    emit(OP_LOADI, r, 0, 0, static_cast<std::int32_t>(v));
  else
    emit(OP_LOADK_I, r, 0, 0, static_cast<std::int32_t>(kint(v)));
}

std::uint16_t Generator::intConst(std::int64_t v) {
  std::uint16_t r = tmp(tyInt);
  loadInt(r, v);
  return r;
}

void Generator::narrow(std::uint16_t r, const Type* t) {
  IntKind k = ikOf(t);
  // Int64 and Currency use the full 64 bits, so nothing is emitted for them.
  if (k != IntKind::S64 && k != IntKind::Cur) emit(OP_NARROW, r, r, 0, static_cast<std::int32_t>(k));
}

}  // namespace quorvix::script::codegen
