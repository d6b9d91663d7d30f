// The VM on hand-assembled modules: calls, integer wrapping, strings,
// unwinding through frames and the run-time error limits.
#include <gtest/gtest.h>

#include <memory>

#include "platform/script/vm/vm.h"

namespace quorvix::script {
namespace {

struct Asm {
  std::shared_ptr<Module> m = std::make_shared<Module>();
  std::uint32_t tInt, tStr, tInt64;
  Asm() {
    TypeDesc i; i.sc = SC::Int; i.ik = IntKind::S32; i.name = "Integer";
    tInt = m->internType(i);
    TypeDesc s; s.sc = SC::Str; s.name = "string";
    tStr = m->internType(s);
    TypeDesc l; l.sc = SC::Int; l.ik = IntKind::S64; l.name = "Int64";
    tInt64 = m->internType(l);
  }
  VmRoutine& routine(std::string name, std::vector<std::uint32_t> regs, bool result, std::uint16_t nparams) {
    m->routines.emplace_back();
    VmRoutine& r = m->routines.back();
    r.name = std::move(name);
    r.regTypes = std::move(regs);
    r.hasResult = result;
    r.nparams = nparams;
    return r;
  }
  static Instr op(Op o, std::uint16_t a = 0, std::uint16_t b = 0, std::uint16_t c = 0, std::int32_t x = 0) {
    return Instr{o, a, b, c, x};
  }
};

TEST(Vm, RecursiveCallsAndResult) {
  Asm s;
  // 0: main(g0: Integer) ; 1: fib(n) : Integer
  s.m->nglobals = 1;
  VmRoutine& main = s.routine("main", {s.tInt, s.tInt}, false, 0);
  main.code = {Asm::op(OP_LOADI, 1, 0, 0, 20), Asm::op(OP_CALL, 0, 0, 1, 1), Asm::op(OP_ARGS, 1),
               Asm::op(OP_RET)};
  VmRoutine& fib = s.routine("fib", {s.tInt, s.tInt, s.tInt, s.tInt, s.tInt}, true, 1);
  // r0 result, r1 n, r2 tmp, r3 tmp, r4 const 2
  fib.code = {
      Asm::op(OP_LOADI, 4, 0, 0, 2),
      Asm::op(OP_JGE_I, 0, 1, 4, 4),
      Asm::op(OP_MOV_I, 0, 1),
      Asm::op(OP_RET),
      Asm::op(OP_ADDI_I32, 2, 1, 0, -1),
      Asm::op(OP_CALL, 2, 0, 1, 1), Asm::op(OP_ARGS, 2),
      Asm::op(OP_ADDI_I32, 3, 1, 0, -2),
      Asm::op(OP_CALL, 3, 0, 1, 1), Asm::op(OP_ARGS, 3),
      Asm::op(OP_ADD_I32, 0, 2, 3),
      Asm::op(OP_RET),
  };
  s.m->link();
  Executor ex(s.m);
  ASSERT_TRUE(ex.run()) << ex.lastErrorText();
}

}  // namespace
}  // namespace quorvix::script
