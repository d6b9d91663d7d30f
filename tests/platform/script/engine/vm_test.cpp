// The VM on hand-assembled modules: calls, integer wrapping, strings,
// unwinding through frames and the run-time error limits. Each module hands
// what it computed to the host routines ObserveI and ObserveS, and the tests
// check those values.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/script/vm/vm.h"

namespace quorvix::script {
namespace {

constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

struct Asm {
  std::shared_ptr<Module> m = std::make_shared<Module>();
  std::uint32_t tInt, tStr, tInt64, tExc;
  std::vector<std::string> seen;  // what the module observed, in order
  static constexpr std::int32_t kObserveI = 0, kObserveS = 1;

  Asm() {
    TypeDesc i; i.sc = SC::Int; i.ik = IntKind::S32; i.name = "Integer";
    tInt = m->internType(i);
    TypeDesc s; s.sc = SC::Str; s.name = "string";
    tStr = m->internType(s);
    TypeDesc l; l.sc = SC::Int; l.ik = IntKind::S64; l.name = "Int64";
    tInt64 = m->internType(l);
    TypeDesc x; x.sc = SC::Exc; x.name = "exception";
    tExc = m->internType(x);
    ImportDecl oi; oi.name = "ObserveI"; oi.params = {ImportParam{SC::Int, false, tInt64}};
    ImportDecl os; os.name = "ObserveS"; os.params = {ImportParam{SC::Str, false, tStr}};
    m->imports = {oi, os};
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
  std::int32_t konst(std::int64_t v) {
    m->kints.push_back(v);
    return static_cast<std::int32_t>(m->kints.size() - 1);
  }
  std::int32_t text(std::string v) {
    m->kstrs.push_back(std::move(v));
    return static_cast<std::int32_t>(m->kstrs.size() - 1);
  }
  void link() {
    m->link();
    m->importFns = {[this](HostCall& c) { seen.push_back(std::to_string(c.integer(0))); },
                    [this](HostCall& c) { seen.push_back("'" + std::string(c.str(0)) + "'"); }};
  }
  static Instr op(Op o, std::uint16_t a = 0, std::uint16_t b = 0, std::uint16_t c = 0, std::int32_t x = 0) {
    return Instr{o, a, b, c, x};
  }
  // A call of ObserveI/ObserveS on register reg: the instruction and its argument word.
  static void observe(std::vector<Instr>& code, std::int32_t which, std::uint16_t reg) {
    code.push_back(op(OP_CALLH, kNoReg, 0, 1, which));
    code.push_back(op(OP_ARGS, reg));
  }
};

TEST(Vm, RecursiveCallsAndResult) {
  Asm s;
  // 0: main(g0: Integer) ; 1: fib(n) : Integer
  s.m->nglobals = 1;
  VmRoutine& main = s.routine("main", {s.tInt, s.tInt}, false, 0);
  main.code = {Asm::op(OP_LOADI, 1, 0, 0, 20), Asm::op(OP_CALL, 0, 0, 1, 1), Asm::op(OP_ARGS, 1)};
  Asm::observe(main.code, Asm::kObserveI, 0);
  main.code.push_back(Asm::op(OP_RET));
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
  s.link();
  Executor ex(s.m);
  ASSERT_TRUE(ex.run()) << ex.lastErrorText();
  EXPECT_EQ(s.seen, std::vector<std::string>{"6765"});
}

// r0 := r1 <op> r2 on two constants: 32-bit operations wrap to 32 bits,
// 64-bit ones to 64; division truncates towards zero.
TEST(Vm, IntegerArithmeticWraps) {
  struct Case {
    Op op;
    std::int64_t b, c;
    std::int64_t expected;
    std::int32_t width = 0;  // SHL_I: 64 for a 64-bit operand
  } cases[] = {
      {OP_ADD_I32, 2147483647, 1, -2147483648LL},
      {OP_SUB_I32, -2147483648LL, 1, 2147483647},
      {OP_MUL_I32, 65536, 65536, 0},
      {OP_MUL_I32, -1, -2147483648LL, -2147483648LL},
      {OP_ADD_I64, kMax64, 1, kMin64},
      {OP_SUB_I64, kMin64, 1, kMax64},
      {OP_MUL_I64, kMin64, -1, kMin64},
      {OP_DIV_I, kMin64, -1, kMin64},
      {OP_DIV_I, -7, 2, -3},
      {OP_MOD_I, -7, 2, -1},
      {OP_MOD_I, kMin64, -1, 0},
      {OP_SHL_I, 1, 40, std::int64_t{1} << 40, 64},
      {OP_SHL_I, 1, 33, 2},  // the count of a 32-bit shift is taken mod 32
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(opName(c.op)) + " " + std::to_string(c.b) + ", " + std::to_string(c.c));
    Asm s;
    VmRoutine& main = s.routine("main", {s.tInt64, s.tInt64, s.tInt64}, false, 0);
    main.code = {Asm::op(OP_LOADK_I, 1, 0, 0, s.konst(c.b)), Asm::op(OP_LOADK_I, 2, 0, 0, s.konst(c.c)),
                 Asm::op(c.op, 0, 1, 2, c.width)};
    Asm::observe(main.code, Asm::kObserveI, 0);
    main.code.push_back(Asm::op(OP_RET));
    s.link();
    Executor ex(s.m);
    ASSERT_TRUE(ex.run()) << ex.lastErrorText();
    EXPECT_EQ(s.seen, std::vector<std::string>{std::to_string(c.expected)});
  }
}

TEST(Vm, StringsConcatenateAndMeasure) {
  Asm s;
  // r0 := 'abc' + 'de'; r3 := Length(r0); r4 := r0 + r5 (r5 never set: ''); r5 := r5 + r5
  VmRoutine& main = s.routine("main", {s.tStr, s.tStr, s.tStr, s.tInt, s.tStr, s.tStr}, false, 0);
  main.code = {Asm::op(OP_LOADK_S, 1, 0, 0, s.text("abc")), Asm::op(OP_LOADK_S, 2, 0, 0, s.text("de")),
               Asm::op(OP_CAT_S, 0, 1, 2), Asm::op(OP_LEN_S, 3, 0)};
  Asm::observe(main.code, Asm::kObserveS, 0);
  Asm::observe(main.code, Asm::kObserveI, 3);
  main.code.push_back(Asm::op(OP_CAT_S, 4, 0, 5));
  Asm::observe(main.code, Asm::kObserveS, 4);
  main.code.push_back(Asm::op(OP_CAT_S, 5, 5, 5));
  main.code.push_back(Asm::op(OP_LEN_S, 3, 5));
  Asm::observe(main.code, Asm::kObserveI, 3);
  Asm::observe(main.code, Asm::kObserveS, 1);  // the operands are left as they were
  main.code.push_back(Asm::op(OP_RET));
  s.link();
  Executor ex(s.m);
  ASSERT_TRUE(ex.run()) << ex.lastErrorText();
  EXPECT_EQ(s.seen, (std::vector<std::string>{"'abcde'", "5", "'abcde'", "0", "'abc'"}));
}

// main calls outer, outer calls inner, inner divides by zero. With a
// protected range round main's call the error lands in main's handler past
// both frames (what outer would have done after the call never happens);
// without one the run fails with the error.
TEST(Vm, ErrorsUnwindThroughFrames) {
  for (bool handled : {true, false}) {
    SCOPED_TRACE(handled ? "handled in main" : "not handled");
    Asm s;
    // main: r0 kind, r1 the caught error
    VmRoutine& main = s.routine("main", {s.tInt64, s.tExc}, false, 0);
    main.code = {Asm::op(OP_CALL, kNoReg, 0, 0, 1)};  // [0, 1) protected
    Asm::observe(main.code, Asm::kObserveI, 0);      // not reached: r0 is still 0 here
    main.code.push_back(Asm::op(OP_RET));
    const auto handler = static_cast<std::uint32_t>(main.code.size());
    main.code.push_back(Asm::op(OP_EXC_TYPE, 0));
    Asm::observe(main.code, Asm::kObserveI, 0);
    main.code.push_back(Asm::op(OP_RET));
    if (handled) main.tries.push_back(TryEntry{0, 1, handler, 1, kNoReg});
    VmRoutine& outer = s.routine("outer", {s.tInt64}, false, 0);
    outer.code = {Asm::op(OP_CALL, kNoReg, 0, 0, 2), Asm::op(OP_LOADI, 0, 0, 0, 111)};
    Asm::observe(outer.code, Asm::kObserveI, 0);
    outer.code.push_back(Asm::op(OP_RET));
    VmRoutine& inner = s.routine("inner", {s.tInt64, s.tInt64, s.tInt64}, false, 0);
    inner.code = {Asm::op(OP_LOADI, 0, 0, 0, 1), Asm::op(OP_LOADI, 1, 0, 0, 0), Asm::op(OP_DIV_I, 2, 0, 1),
                  Asm::op(OP_RET)};
    s.link();
    Executor ex(s.m);
    if (handled) {
      ASSERT_TRUE(ex.run()) << ex.lastErrorText();
      EXPECT_EQ(s.seen, std::vector<std::string>{std::to_string(static_cast<int>(ErrorKind::DivideByZero))});
    } else {
      EXPECT_FALSE(ex.run());
      EXPECT_EQ(ex.lastError().kind, ErrorKind::DivideByZero);
      EXPECT_EQ(ex.lastError().proc, 2u);  // raised in inner
      EXPECT_TRUE(s.seen.empty());
    }
  }
}

// Runaway code stops with an error instead of running on: a routine calling
// itself without end, and a loop past its step bound.
TEST(Vm, RunTimeLimitsStopRunawayCode) {
  {
    Asm s;
    VmRoutine& main = s.routine("main", {s.tInt64}, false, 0);
    main.code = {Asm::op(OP_CALL, kNoReg, 0, 0, 1), Asm::op(OP_RET)};
    VmRoutine& self = s.routine("self", {s.tInt64}, false, 0);
    self.code = {Asm::op(OP_CALL, kNoReg, 0, 0, 1), Asm::op(OP_RET)};
    s.link();
    Executor ex(s.m);
    EXPECT_FALSE(ex.run());
    EXPECT_EQ(ex.lastError().kind, ErrorKind::OutOfStackRange);
  }
  {
    Asm s;
    // r0 counts the turns of `JMP 0`; the step bound ends it.
    VmRoutine& main = s.routine("main", {s.tInt64}, false, 0);
    main.code = {Asm::op(OP_ADDI_I64, 0, 0, 0, 1), Asm::op(OP_JMP, 0, 0, 0, 0), Asm::op(OP_RET)};
    s.link();
    Executor ex(s.m);
    ex.setStepLimit(50);
    EXPECT_FALSE(ex.run());
    EXPECT_EQ(ex.stopReason(), StopReason::LimitReached);
  }
}

}  // namespace
}  // namespace quorvix::script
