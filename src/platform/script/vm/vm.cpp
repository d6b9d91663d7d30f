// The dispatch loop: every opcode, and the unwinding of an error into the
// innermost handler of the frames it passes.
#include "platform/script/vm/vm.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <new>

#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/codepage.h"
#include "platform/rtl/sysutils/variant.h"
#include "platform/script/vm/vm_internal.h"

namespace quorvix::script {

using namespace vm_detail;

// Runs script code from the saved pc of the innermost frame until the frame stack has shrunk to
// `entry` frames, so the caller pushes a frame before calling. A routine's result goes to its
// caller's register, or to entryResult_ for the frame at index `entry`. An error that no handler
// takes leaves as a ScriptFailure once that frame is gone. The outer loop sets up a try block, the
// inner one dispatches, and the code after the catch clauses picks a handler. A host routine may
// call back in, which runs a nested execute with its own entry.
void Executor::execute(std::size_t entry) {
  const Module& M = *module_;
  const TypeDesc* types = M.types.data();
  // F, code, R and ip mirror the innermost frame so that handlers need not go through frames_.
  // Whatever pushes or pops a frame has to bring all four into step before the next dispatch. The
  // frame's own pc is written at calls, not at each instruction.
  Frame* F = &frames_.back();
  const Instr* code = F->r->code.data();  // the running routine's code
  // frames_ never reallocates (reserved past the depth limit): depth checks
  // compare the innermost frame's address instead of dividing sizes.
  Frame* const entryFrame = frames_.data() + entry;
  // The last frame that may exist. A call made while F is already here raises OutOfStackRange, so
  // script calls can fill kMaxDepth frames and no more.
  Frame* const deepest = frames_.data() + (kMaxDepth - 1);
  Slot* R = F->base;
  const Instr* ip = F->pc;
  const std::int64_t* K = M.kints.data();
  // Globals sit at the bottom of the same slot array whose upper part holds the registers, so GETG
  // and SETG index from stack_ while registers index from the frame's base.
  Slot* G = stack_;
  // The step countdown lives here while this loop runs; countdown_ holds it
  // across host calls (which may call back in) and when the loop is left.
  std::int64_t budget = countdown_;

// Threaded dispatch where the compiler has label addresses (g++, clang):
// each handler jumps straight to the next one; the switch stays as the
// entry point and as the whole dispatch elsewhere (or when forced with
// QUORVIX_SWITCH_DISPATCH).
#if defined(__GNUC__) && !defined(QUORVIX_SWITCH_DISPATCH)
#define QVX_LABEL(n) &&L_##n,
  // Built from the opcode list and indexed by op, so its entries follow the order of that list.
  // Taking the label addresses also means that an opcode added to the list without a QVX_CASE
  // below fails to compile.
  static const void* const kHandlers[OP_COUNT_] = {QVX_OPCODES(QVX_LABEL)};
#undef QVX_LABEL
#define QVX_CASE(n) L_##n: case OP_##n
// Leaves pI on the instruction to run and ip on the one after it. Handlers that end in a plain
// break go back to the switch instead, which does the same step, so both ways may be mixed.
#define NEXT() goto *kHandlers[(pI = ip++)->op]
#else
#define QVX_CASE(n) case OP_##n
#define NEXT() break
#endif
  const Instr* pI = ip;
// Operands are read through pI because ip has already moved on. For an instruction with extra
// words behind it, ip points at the first of those words.
#define I (*pI)
#define RA R[I.a]
#define RB R[I.b]
#define RC R[I.c]
#define TYPE_OF(reg) types[F->r->regTypes[reg]]
#define DEREF(slot) (derefChecked(slot))
// A step: taken backward jumps and calls count against the budget.
#define STEP() \
  do { \
    if (--budget == 0) [[unlikely]] budget = poll(); \
  } while (0)
// The target is an instruction index within the routine. As ip is already one past the jump, a
// jump to itself counts as backward: at index 7 with target 7, ip is 8 and 7 < 8, so it takes a
// step. The step comes before ip changes, so an error thrown by poll is still located at the jump.
#define JUMP(target) \
  do { \
    const Instr* to_ = code + (target); \
    if (to_ < ip) STEP(); \
    ip = to_; \
  } while (0)
// For loop instructions, whose target lies behind them: it takes the step without comparing
// addresses.
#define JUMP_BACK(target) \
  do { \
    STEP(); \
    ip = code + (target); \
  } while (0)
// Enters a script routine: its frame above the caller's, the arguments in
// the words behind the call, the caller resuming after them.
#define ENTER_CALL(callee) \
  do { \
    Slot* const nb_ = R + F->r->nregs; \
    if (F >= deepest || nb_ + (callee).nregs > stack_ + kStackSlots) [[unlikely]] \
      raise(ErrorKind::OutOfStackRange, ""); \
    enterCall((callee), nb_, R, ip, I.c); \
    const std::uint16_t dest_ = I.a; \
    ip += argWords(I.c); \
    F->pc = ip; \
    code = (callee).code.data(); \
    F = frames_.push(Frame{&(callee), nb_, code, dest_}); \
    R = nb_; \
    ip = code; \
  } while (0)

  // One round for each stretch of code that runs without an error. When a handler is found, ip is
  // set to it and the next round starts with an empty exc and a new try block.
  for (;;) {
    ExcRep exc;
    try {
      for (;;) {
        pI = ip++;
        switch (pI->op) {
          QVX_CASE(NOP): NEXT();
          QVX_CASE(JMP): JUMP(I.x); NEXT();
          QVX_CASE(JT): if (RB.i) JUMP(I.x); NEXT();
          QVX_CASE(JF): if (!RB.i) JUMP(I.x); NEXT();
          QVX_CASE(JEQ_I): if (RB.i == RC.i) JUMP(I.x); NEXT();
          QVX_CASE(JNE_I): if (RB.i != RC.i) JUMP(I.x); NEXT();
          QVX_CASE(JLT_I): if (RB.i < RC.i) JUMP(I.x); NEXT();
          QVX_CASE(JLE_I): if (RB.i <= RC.i) JUMP(I.x); NEXT();
          QVX_CASE(JGT_I): if (RB.i > RC.i) JUMP(I.x); NEXT();
          QVX_CASE(JGE_I): if (RB.i >= RC.i) JUMP(I.x); NEXT();
          QVX_CASE(JEQ_IK): if (RB.i == K[I.c]) JUMP(I.x); NEXT();
          QVX_CASE(JNE_IK): if (RB.i != K[I.c]) JUMP(I.x); NEXT();
          QVX_CASE(JLT_IK): if (RB.i < K[I.c]) JUMP(I.x); NEXT();
          QVX_CASE(JLE_IK): if (RB.i <= K[I.c]) JUMP(I.x); NEXT();
          QVX_CASE(JGT_IK): if (RB.i > K[I.c]) JUMP(I.x); NEXT();
          QVX_CASE(JGE_IK): if (RB.i >= K[I.c]) JUMP(I.x); NEXT();
          // The counter is tested before it is changed, so it stops at the bound and cannot
          // overflow even when the bound is the largest Int64. With bound 3, a counter of 2
          // becomes 3 and loops; a counter of 3 falls through and stays 3.
          QVX_CASE(FORNEXT):
            if (RA.i < K[I.b]) { ++RA.i; JUMP_BACK(I.x); }
            NEXT();
          QVX_CASE(FORPREV):
            if (RA.i > K[I.b]) { --RA.i; JUMP_BACK(I.x); }
            NEXT();
          // Loops with a bound held in a register: step and test in one go.
          QVX_CASE(FORNEXTB):
            if (RA.i < K[I.c]) {
              // Two limits are at work: K[I.c] is a constant ceiling the counter may not pass, RB
              // the loop's bound. With ceiling 255 and bound 10, a counter of 10 becomes 11 and
              // the loop ends. With bound 255, a counter of 255 fails the first test and stays
              // there, so the increment cannot leave the range. RB is read again each round.
              ++RA.i;
              if (RA.i <= RB.i) JUMP_BACK(I.x);
            }
            NEXT();
          QVX_CASE(FORPREVB):
            if (RA.i > K[I.c]) {
              // The mirror image, with K[I.c] as the floor: with floor 0 and bound 0, a counter of
              // 0 ends the loop without going to -1.
              --RA.i;
              if (RA.i >= RB.i) JUMP_BACK(I.x);
            }
            NEXT();

          QVX_CASE(LOADI): RA.i = I.x; NEXT();
          QVX_CASE(LOADK_I): RA.i = K[I.x]; NEXT();
          QVX_CASE(LOADK_F): RA.d = static_cast<double>(M.kflts[I.x]); NEXT();
          QVX_CASE(LOADK_E): RA.e = M.kflts[I.x]; NEXT();
          // The register takes a reference to the module's own rep, not a copy of the text. Code
          // that changes a string in place has to make it unshared first, or the constant itself
          // would change.
          QVX_CASE(LOADK_S): strAssign(RA, M.kstrReps[I.x]); NEXT();
          QVX_CASE(LOADK_T): setAssign(RA, &M.ksets[I.x]); NEXT();
          QVX_CASE(MOV_I): RA.i = RB.i; NEXT();
          QVX_CASE(MOV_F): RA.d = RB.d; NEXT();
          QVX_CASE(MOV_E): RA.e = RB.e; NEXT();
          QVX_CASE(MOV_S): strAssign(RA, RB.s); NEXT();
          // The type of the destination register decides how the value is copied. The MOV_I, MOV_F
          // and MOV_E forms above skip that lookup and release nothing, so they suit only slots
          // that own nothing.
          QVX_CASE(MOV): copyTyped(RA, RB, TYPE_OF(I.a)); NEXT();
          QVX_CASE(CLEAR): {
            const TypeDesc& t = TYPE_OF(I.a);
            slotRelease(RA, t);
            // A zero slot is the empty value of the other types, but a record or static array
            // needs its block back: GETF, SETF, GETA and SETA go through .g without a null test.
            if (t.sc == SC::Rec || t.sc == SC::SArr) slotInit(RA, t);
            NEXT();
          }
          QVX_CASE(GETG): copyTyped(RA, G[I.x], TYPE_OF(I.a)); NEXT();
          QVX_CASE(SETG): copyTyped(G[I.x], RA, TYPE_OF(I.a)); NEXT();
          // The global slot holds a pointer to the host's std::string, null while nothing is
          // bound. The text is copied into a new rep, so later changes on either side do not show
          // on the other.
          QVX_CASE(GETH_S): {
            auto* h = static_cast<std::string*>(G[I.x].p);
            if (!h) raise(ErrorKind::NullPointerException, "");
            strSet(RA, *h);
            NEXT();
          }
          // Reads of a host string in place: no copy of what may be the whole output.
          QVX_CASE(LENH_S): {
            auto* h = static_cast<std::string*>(G[I.x].p);
            if (!h) raise(ErrorKind::NullPointerException, "");
            RA.i = static_cast<std::int64_t>(h->size());
            NEXT();
          }
          QVX_CASE(SGETH_S): {
            auto* h = static_cast<std::string*>(G[I.x].p);
            if (!h) raise(ErrorKind::NullPointerException, "");
            std::int64_t i = RC.i;
            // Indexes are 1-based: for "abc", 3 reads element 2, while 0 and 4 raise. Testing i <
            // 1 first keeps a negative index from turning into a huge unsigned one.
            if (i < 1 || static_cast<std::uint64_t>(i) > h->size()) raise(ErrorKind::CustomError, "Out of string range");
            // Going through unsigned char gives 128 to 255 for the upper half of the code page; a
            // plain char could give negative values.
            RA.i = static_cast<unsigned char>((*h)[static_cast<std::size_t>(i - 1)]);
            NEXT();
          }
          QVX_CASE(SETH_S): {
            auto* h = static_cast<std::string*>(G[I.x].p);
            if (!h) raise(ErrorKind::NullPointerException, "");
            h->assign(strView(RA.s));
            NEXT();
          }
          QVX_CASE(APPH_S): {
            auto* h = static_cast<std::string*>(G[I.x].p);
            if (!h) raise(ErrorKind::NullPointerException, "");
            std::string_view t = strView(RA.s);
            // Holds the host's string to the same limit as script strings. The test comes before
            // the append, so a refused append leaves the text as it was.
            if (h->size() + t.size() > kMaxStringLength) raise(ErrorKind::OutOfMemory, "");
            h->append(t);
            NEXT();
          }

          // `is`: false for nil; `as` and casts: nil passes, a live object must fit.
          QVX_CASE(IS_O): {
            ObjRef* o = RB.o;
            RA.i = o && o->object && hostClassIs(o->cls, M.kstrs[static_cast<std::size_t>(I.x)]);
            NEXT();
          }
          QVX_CASE(AS_O): {
            ObjRef* o = RB.o;
            if (o && o->object && !hostClassIs(o->cls, M.kstrs[static_cast<std::size_t>(I.x)]))
              raise(ErrorKind::CustomError, "Cannot cast an object");
            // The new reference is counted before the old one is dropped. With RA and RB the same
            // register and a count of 1, the other order would free the handle that is about to be
            // stored.
            if (o) ++o->rc;
            objRelease(RA.o);
            RA.o = o;
            NEXT();
          }
          QVX_CASE(GETH_O): {
            auto* h = static_cast<HostObjectBinding*>(G[I.x].p);
            if (!h) raise(ErrorKind::NullPointerException, "");
            // The handle is stored without raising its count, so get() has to hand over a
            // reference that the register then owns.
            ObjRef* o = h->get();
            objRelease(RA.o);
            RA.o = o;
            NEXT();
          }
          QVX_CASE(SETH_O): {
            auto* h = static_cast<HostObjectBinding*>(G[I.x].p);
            if (!h) raise(ErrorKind::NullPointerException, "");
            h->set(RA.o);
            NEXT();
          }
          QVX_CASE(ADD_I32): RA.i = i32(arith::add(RB.i, RC.i)); NEXT();
          QVX_CASE(SUB_I32): RA.i = i32(arith::sub(RB.i, RC.i)); NEXT();
          QVX_CASE(MUL_I32): RA.i = i32(arith::mul(RB.i, RC.i)); NEXT();
          QVX_CASE(ADD_I64): RA.i = arith::add(RB.i, RC.i); NEXT();
          QVX_CASE(SUB_I64): RA.i = arith::sub(RB.i, RC.i); NEXT();
          QVX_CASE(MUL_I64): RA.i = arith::mul(RB.i, RC.i); NEXT();
          QVX_CASE(ADDI_I32): RA.i = i32(arith::add(RB.i, I.x)); NEXT();
          QVX_CASE(ADDI_I64): RA.i = arith::add(RB.i, I.x); NEXT();
          // Integer division by zero is undefined in C++, so it is turned into a script error
          // before arith::div or arith::mod is reached.
          QVX_CASE(DIV_I):
            if (RC.i == 0) raise(ErrorKind::DivideByZero, "");
            RA.i = arith::div(RB.i, RC.i);
            NEXT();
          QVX_CASE(MOD_I):
            if (RC.i == 0) raise(ErrorKind::DivideByZero, "");
            RA.i = arith::mod(RB.i, RC.i);
            NEXT();
          QVX_CASE(AND_I): RA.i = RB.i & RC.i; NEXT();
          QVX_CASE(OR_I): RA.i = RB.i | RC.i; NEXT();
          QVX_CASE(XOR_I): RA.i = RB.i ^ RC.i; NEXT();
          QVX_CASE(NOT_I): RA.i = ~RB.i; NEXT();
          QVX_CASE(NEG_I): RA.i = arith::neg(RB.i); NEXT();
          QVX_CASE(SHL_I): RA.i = arith::shl(RB.i, RC.i, I.x); NEXT();
          QVX_CASE(SHR_I): RA.i = arith::shr(RB.i, RC.i, I.x); NEXT();
          QVX_CASE(NARROW): RA.i = narrowTo(RB.i, static_cast<IntKind>(I.x)); NEXT();
          QVX_CASE(EQ_I): RA.i = RB.i == RC.i; NEXT();
          QVX_CASE(NE_I): RA.i = RB.i != RC.i; NEXT();
          QVX_CASE(LT_I): RA.i = RB.i < RC.i; NEXT();
          QVX_CASE(LE_I): RA.i = RB.i <= RC.i; NEXT();
          QVX_CASE(GT_I): RA.i = RB.i > RC.i; NEXT();
          QVX_CASE(GE_I): RA.i = RB.i >= RC.i; NEXT();
          QVX_CASE(NOT_B): RA.i = !RB.i; NEXT();

          QVX_CASE(ADD_F): RA.d = RB.d + RC.d; checkF(RA.d); NEXT();
          QVX_CASE(SUB_F): RA.d = RB.d - RC.d; checkF(RA.d); NEXT();
          QVX_CASE(MUL_F): RA.d = RB.d * RC.d; checkF(RA.d); NEXT();
          // The operands are judged before dividing: an Invalid fault raises MathError, another
          // fault DivideByZero. checkF then looks at the quotient, which is already stored in RA.
          QVX_CASE(DIV_F):
            if (auto f = arith::floatDivFault(RB.d, RC.d); f != arith::FloatDivFault::None)
              raise(f == arith::FloatDivFault::Invalid ? ErrorKind::MathError : ErrorKind::DivideByZero, "");
            RA.d = RB.d / RC.d;
            checkF(RA.d);
            NEXT();
          QVX_CASE(NEG_F): RA.d = -RB.d; NEXT();
          // Comparisons go by IEEE rules: with a NaN on either side EQ, LT, LE, GT and GE give 0,
          // and NE gives 1.
          QVX_CASE(EQ_F): RA.i = RB.d == RC.d; NEXT();
          QVX_CASE(NE_F): RA.i = RB.d != RC.d; NEXT();
          QVX_CASE(LT_F): RA.i = RB.d < RC.d; NEXT();
          QVX_CASE(LE_F): RA.i = RB.d <= RC.d; NEXT();
          QVX_CASE(GT_F): RA.i = RB.d > RC.d; NEXT();
          QVX_CASE(GE_F): RA.i = RB.d >= RC.d; NEXT();
          QVX_CASE(ADD_E): RA.e = RB.e + RC.e; checkE(RA.e); NEXT();
          QVX_CASE(SUB_E): RA.e = RB.e - RC.e; checkE(RA.e); NEXT();
          QVX_CASE(MUL_E): RA.e = RB.e * RC.e; checkE(RA.e); NEXT();
          QVX_CASE(DIV_E):
            if (auto f = arith::floatDivFault(RB.e, RC.e); f != arith::FloatDivFault::None)
              raise(f == arith::FloatDivFault::Invalid ? ErrorKind::MathError : ErrorKind::DivideByZero, "");
            RA.e = RB.e / RC.e;
            checkE(RA.e);
            NEXT();
          QVX_CASE(NEG_E): RA.e = -RB.e; NEXT();
          QVX_CASE(EQ_E): RA.i = RB.e == RC.e; NEXT();
          QVX_CASE(NE_E): RA.i = RB.e != RC.e; NEXT();
          QVX_CASE(LT_E): RA.i = RB.e < RC.e; NEXT();
          QVX_CASE(LE_E): RA.i = RB.e <= RC.e; NEXT();
          QVX_CASE(GT_E): RA.i = RB.e > RC.e; NEXT();
          QVX_CASE(GE_E): RA.i = RB.e >= RC.e; NEXT();
          // A Single lives in a double slot but has to hold a value a float can represent, so a
          // nonzero I.x rounds once more: 16777217 becomes 16777216 under the default rounding
          // mode.
          QVX_CASE(I2F): RA.d = static_cast<double>(RB.i); if (I.x) RA.d = static_cast<float>(RA.d); NEXT();
          QVX_CASE(I2E): RA.e = static_cast<long double>(RB.i); NEXT();
          QVX_CASE(F2E): RA.e = RB.d; NEXT();
          QVX_CASE(E2F): RA.d = static_cast<double>(RB.e); checkF(RA.d); NEXT();
          QVX_CASE(F2S): RA.d = static_cast<float>(RB.d); NEXT();
          QVX_CASE(E2S): RA.d = static_cast<float>(RB.e); checkF(RA.d); NEXT();
          QVX_CASE(CUR2E): RA.e = static_cast<long double>(RB.i) / arith::kCurrencyScale; NEXT();
          QVX_CASE(E2CUR): {
            if (!arith::floatToCurrency(RB.e, RA.i)) raise(ErrorKind::MathError, "");
            NEXT();
          }
          QVX_CASE(I2CUR): {
            if (!arith::intToCurrency(RB.i, RA.i)) raise(ErrorKind::MathError, "");
            NEXT();
          }
          // A Currency is stored as its amount times a scale S. The product of two raw values
          // carries S twice, so one is divided out: 2S times 3S over S is 6S. The product is made
          // in 128 bits because it can exceed 64 bits before the division.
          QVX_CASE(MUL_CUR): RA.i = divRoundEven(static_cast<__int128>(RB.i) * RC.i, arith::kCurrencyScale); NEXT();
          QVX_CASE(DIV_CUR):
            if (RC.i == 0) raise(ErrorKind::DivideByZero, "");
            // The dividend is scaled up first because dividing two raw values cancels the scale:
            // 6S times S over 3S gives 2S, a raw 2. Without it the fraction would be lost.
            RA.i = divRoundEven(static_cast<__int128>(RB.i) * arith::kCurrencyScale, RC.i);
            NEXT();
          QVX_CASE(TRUNC_E): RA.i = i32(floatToInt64(std::trunc(RB.e))); NEXT();
          // nearbyint follows the current floating-point rounding mode. In the default mode halves
          // go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
          QVX_CASE(ROUND_E): RA.i = i32(floatToInt64(std::nearbyint(RB.e))); NEXT();

          QVX_CASE(CAT_S): {
            StrRep* b = RB.s;
            StrRep* c = RC.s;
            // An empty operand is a null pointer, so the other string is shared instead of copied;
            // with both empty, RA becomes null.
            if (!b) { strAssign(RA, c); break; }
            if (!c) { strAssign(RA, b); break; }
            std::size_t n = std::size_t{b->len} + c->len;
            // The new string is complete before strMoveIn releases the old one in RA, so RA may be
            // the same register as either operand.
            StrRep* r = strAlloc(n, n);
            std::memcpy(r->data, b->data, b->len);
            std::memcpy(r->data + b->len, c->data, c->len);
            strMoveIn(RA, r);
            NEXT();
          }
          // RA holds a reference, not a string, so the append changes the target where it lives,
          // be it a register, a global, a field or an array element.
          QVX_CASE(APP_S): strAppend(*DEREF(RA), strView(RB.s)); NEXT();
          QVX_CASE(APPC_S): strAppendChar(*DEREF(RA), static_cast<char>(RB.i)); NEXT();
          QVX_CASE(C2S): { char ch = static_cast<char>(RB.i); strSet(RA, std::string_view(&ch, 1)); break; }
          QVX_CASE(LEN_S): RA.i = strLen(RB.s); NEXT();
          QVX_CASE(SGET): {
            std::int64_t i = RC.i;
            // strLen gives 0 for a null string, so on an empty string each index raises here and
            // the read below cannot meet a null rep.
            if (i < 1 || i > strLen(RB.s)) raise(ErrorKind::CustomError, "Out of string range");
            RA.i = static_cast<unsigned char>(RB.s->data[i - 1]);
            NEXT();
          }
          QVX_CASE(SSET): {
            Slot& s = *DEREF(RA);
            std::int64_t i = RB.i;
            if (i < 1 || i > strLen(s.s)) raise(ErrorKind::CustomError, "Out of string range");
            // The text may be shared with other slots; strUnique gives this one its own copy
            // before the write, so the others keep the old character. It runs after the range
            // test, so a bad index copies nothing.
            strUnique(s)[i - 1] = static_cast<char>(RC.i);
            NEXT();
          }
          QVX_CASE(EQ_S): RA.i = strView(RB.s) == strView(RC.s); NEXT();
          QVX_CASE(NE_S): RA.i = strView(RB.s) != strView(RC.s); NEXT();
          QVX_CASE(LT_S): RA.i = cmpStr(RB, RC) < 0; NEXT();
          QVX_CASE(LE_S): RA.i = cmpStr(RB, RC) <= 0; NEXT();
          QVX_CASE(GT_S): RA.i = cmpStr(RB, RC) > 0; NEXT();
          QVX_CASE(GE_S): RA.i = cmpStr(RB, RC) >= 0; NEXT();
          QVX_CASE(COPY_S): {
            std::string_view s = strView(RB.s);
            std::int64_t from = RC.i, count = R[I.x].i;
            // A start before the string is moved to 1 without shortening the count, so from -1
            // with count 2 on "abcdef" gives "ab".
            if (from < 1) from = 1;
            if (count <= 0 || from > static_cast<std::int64_t>(s.size())) { strMoveIn(RA, nullptr); break; }
            std::size_t start = static_cast<std::size_t>(from - 1);
            // Cuts the count to what is left after start: from 5 with count 9 on "abcdef" has
            // start 4 and n = min(9, 2), giving "ef". Comparing with the rest avoids adding from
            // and count, which could overflow.
            std::size_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), s.size() - start);
            if (start == 0 && n == s.size()) { strAssign(RA, RB.s); break; }
            strMoveIn(RA, strNew(s.substr(start, n)));
            NEXT();
          }
          QVX_CASE(POS_S): {
            std::string_view sub = strView(RB.s), s = strView(RC.s);
            // find would report an empty pattern at offset 0, which would come out as position 1;
            // here it counts as not found.
            if (sub.empty()) { RA.i = 0; break; }
            std::size_t p = s.find(sub);
            RA.i = p == std::string_view::npos ? 0 : static_cast<std::int64_t>(p + 1);
            NEXT();
          }
          QVX_CASE(DEL_S): {
            Slot& s = *DEREF(RA);
            std::int64_t from = RB.i, count = RC.i;
            std::int64_t len = strLen(s.s);
            // A start outside the string or a count below 1 leaves the target untouched and raises
            // nothing.
            if (from < 1 || from > len || count <= 0) break;
            // Cuts the count to the end of the string. For "abcdef" with from 3 and count 2, n is
            // min(2, 4) = 2, and the memmove below shifts the last 6 - 2 - 2 = 2 characters to
            // offset 2, leaving "abef".
            std::int64_t n = std::min(count, len - from + 1);
            // May put a new rep into the slot, so the lines below reach the string through s.s
            // again instead of a pointer taken earlier.
            char* d = strUnique(s);
            std::memmove(d + from - 1, d + from - 1 + n, static_cast<std::size_t>(len - (from - 1) - n));
            s.s->len = static_cast<std::uint32_t>(len - n);
            s.s->data[s.s->len] = 0;
            // Keeps to the rule that an empty string is a null pointer, and gives its block back.
            if (s.s->len == 0) strMoveIn(s, nullptr);
            NEXT();
          }
          QVX_CASE(INS_S): {
            Slot& s = *DEREF(RB);
            std::string_view src = strView(RA.s);
            if (src.empty()) break;
            std::size_t len = strLen(s.s);
            std::int64_t pos = RC.i;
            // Positions outside the string are clamped: below 1 inserts at the front, past the end
            // appends. Inserting "X" at 3 into "abcd" has at = 2 and gives "abXcd".
            if (pos < 1) pos = 1;
            if (pos > static_cast<std::int64_t>(len)) pos = static_cast<std::int64_t>(len) + 1;
            std::size_t at = static_cast<std::size_t>(pos - 1);
            if (len + src.size() > kMaxStringLength) raise(ErrorKind::OutOfMemory, "");
            // One new string: head, inserted text, tail (src may be s itself).
            StrRep* n = strAlloc(len + src.size(), len + src.size());
            // An empty target has a null rep; at is then 0 and len is not above at, so neither
            // copy from the old string runs.
            if (at) std::memcpy(n->data, s.s->data, at);
            std::memcpy(n->data + at, src.data(), src.size());
            if (len > at) std::memcpy(n->data + at + src.size(), s.s->data + at, len - at);
            strMoveIn(s, n);
            NEXT();
          }
          QVX_CASE(SETLEN_S): strSetLength(*DEREF(RA), RB.i); NEXT();

          QVX_CASE(W2S): strSet(RA, Utf16ToAnsi(wstrView(RB.w))); NEXT();
          QVX_CASE(S2W): wstrMoveIn(RA, wstrNew(AnsiToUtf16(strView(RB.s)))); NEXT();
          QVX_CASE(CAT_W): {
            std::u16string t(wstrView(RB.w));
            t += wstrView(RC.w);
            wstrMoveIn(RA, wstrNew(t));
            break;  // t has a destructor: an indirect jump may not leave its scope
          }
          QVX_CASE(LEN_W): RA.i = RB.w ? RB.w->len : 0; NEXT();
          QVX_CASE(WSGET): {
            std::int64_t i = RC.i;
            if (i < 1 || i > (RB.w ? RB.w->len : 0)) raise(ErrorKind::CustomError, "Out of string range");
            RA.i = RB.w->data[i - 1];
            NEXT();
          }
          QVX_CASE(WSSET): {
            Slot& s = *DEREF(RA);
            std::int64_t i = RB.i;
            if (i < 1 || i > (s.w ? s.w->len : 0)) raise(ErrorKind::CustomError, "Out of string range");
            // Copy on write for wide strings: a shared rep is replaced by a private copy before
            // the write. The index test has already ruled out a null rep.
            if (s.w->rc != 1) wstrMoveIn(s, wstrNew(wstrView(s.w)));
            s.w->data[i - 1] = static_cast<char16_t>(RC.i);
            NEXT();
          }
          QVX_CASE(WC2W): {
            char16_t ch = static_cast<char16_t>(RB.i);
            wstrMoveIn(RA, wstrNew(std::u16string_view(&ch, 1)));
            NEXT();
          }
          QVX_CASE(EQ_W): RA.i = cmpWStr(RB, RC) == 0; NEXT();
          QVX_CASE(NE_W): RA.i = cmpWStr(RB, RC) != 0; NEXT();
          QVX_CASE(LT_W): RA.i = cmpWStr(RB, RC) < 0; NEXT();
          QVX_CASE(LE_W): RA.i = cmpWStr(RB, RC) <= 0; NEXT();
          QVX_CASE(GT_W): RA.i = cmpWStr(RB, RC) > 0; NEXT();
          QVX_CASE(GE_W): RA.i = cmpWStr(RB, RC) >= 0; NEXT();

          QVX_CASE(SET_INCL): {
            std::int64_t m = RB.i;
            // m >> 6 picks the 64-bit word and m & 63 the bit in it: 70 is bit 6 of word 1. Values
            // outside 0..255 cannot be members and are ignored.
            if (m >= 0 && m < 256) setMutable(RA)->bits[m >> 6] |= std::uint64_t{1} << (m & 63);
            NEXT();
          }
          QVX_CASE(SET_EXCL): {
            std::int64_t m = RB.i;
            // A null set is already empty, so removing a member from it allocates nothing.
            if (RA.set && m >= 0 && m < 256) RA.set->bits[m >> 6] &= ~(std::uint64_t{1} << (m & 63));
            NEXT();
          }
          QVX_CASE(SET_RANGE): {
            // The range is cut to 0..255, so 250..300 adds 250 to 255. A range whose start lies
            // above its end adds nothing and allocates nothing.
            std::int64_t lo = std::max<std::int64_t>(RB.i, 0), hi = std::min<std::int64_t>(RC.i, 255);
            if (lo <= hi) {
              SetRep* s = setMutable(RA);
              for (std::int64_t m = lo; m <= hi; ++m) s->bits[m >> 6] |= std::uint64_t{1} << (m & 63);
            }
            NEXT();
          }
          QVX_CASE(SET_IN): RA.i = setHas(RC.set, RB.i); NEXT();
          QVX_CASE(SET_ADD): QVX_CASE(SET_SUB): QVX_CASE(SET_MUL): {
            // The result is worked out in a local block because RA may also be one of the
            // operands; writing it word by word into RA is thereby avoided. A null operand counts
            // as four zero words.
            SetRep r{{0, 0, 0, 0}};
            for (int k = 0; k < 4; ++k) {
              std::uint64_t b = RB.set ? RB.set->bits[k] : 0, c = RC.set ? RC.set->bits[k] : 0;
              r.bits[k] = I.op == OP_SET_ADD ? (b | c) : I.op == OP_SET_SUB ? (b & ~c) : (b & c);
            }
            *setMutable(RA) = r;
            NEXT();
          }
          QVX_CASE(SET_EQ): QVX_CASE(SET_NE): QVX_CASE(SET_LE): QVX_CASE(SET_GE): {
            // One pass answers all four comparisons. b & ~c holds the members of RB that RC lacks,
            // so any such bit means RB is not a subset: [1] <= [1, 2] is true, the reverse false.
            bool eq = true, le = true, ge = true;
            for (int k = 0; k < 4; ++k) {
              std::uint64_t b = RB.set ? RB.set->bits[k] : 0, c = RC.set ? RC.set->bits[k] : 0;
              if (b != c) eq = false;
              if (b & ~c) le = false;
              if (c & ~b) ge = false;
            }
            RA.i = I.op == OP_SET_EQ ? eq : I.op == OP_SET_NE ? !eq : I.op == OP_SET_LE ? le : ge;
            NEXT();
          }

          // The reference points at a register of this frame with no owner. Nothing keeps that
          // slot alive, so the reference is good only while the frame is.
          QVX_CASE(REF_L): refSet(RA, &RB, nullptr); NEXT();
          QVX_CASE(REF_G): refSet(RA, &G[I.x], nullptr); NEXT();
          QVX_CASE(LDR): copyTyped(RA, *DEREF(RB), TYPE_OF(I.a)); NEXT();
          QVX_CASE(STR): copyTyped(*DEREF(RA), RB, TYPE_OF(I.b)); NEXT();
          QVX_CASE(LDR_I): RA.i = DEREF(RB)->i; NEXT();
          QVX_CASE(STR_I): DEREF(RA)->i = RB.i; NEXT();
          QVX_CASE(REF_FLD): {
            Slot* rec = DEREF(RB);
            // The owner is passed on, so a reference to a field of a record inside a dynamic array
            // still keeps the array alive.
            refSet(RA, &rec->g->data[I.c], RB.r.owner);
            NEXT();
          }
          QVX_CASE(REF_IDX): {
            AggRep* g = DEREF(RB)->g;
            const TypeDesc& at = *g->type;
            // The declared lower bound is taken off before the check: for array[5..9], index 7
            // becomes 2 and is checked against a count of 5.
            refSet(RA, &g->data[checkIndex(arith::sub(RC.i, at.low), at.count)], RB.r.owner);
            NEXT();
          }
          QVX_CASE(REF_DIDX): {
            ArrRep* a = RB.a;
            // A null array counts as length 0, so the index is checked against 0 before a->data is
            // touched.
            std::size_t k = checkIndex(RC.i, a ? a->len : 0);
            refSet(RA, &a->data[k], a);
            NEXT();
          }
          QVX_CASE(GETF): copyTyped(RA, RB.g->data[I.c], TYPE_OF(I.a)); NEXT();
          QVX_CASE(SETF): copyTyped(RA.g->data[I.c], RB, TYPE_OF(I.b)); NEXT();
          QVX_CASE(GETA): {
            const TypeDesc& at = TYPE_OF(I.b);
            copyTyped(RA, RB.g->data[checkIndex(arith::sub(RC.i, at.low), at.count)], TYPE_OF(I.a));
            NEXT();
          }
          QVX_CASE(SETA): {
            const TypeDesc& at = TYPE_OF(I.a);
            copyTyped(RA.g->data[checkIndex(arith::sub(RC.i, at.low), at.count)], RB, TYPE_OF(I.b));
            NEXT();
          }
          QVX_CASE(GETD): {
            ArrRep* a = RB.a;
            std::size_t k = checkIndex(RC.i, a ? a->len : 0);
            copyTyped(RA, a->data[k], TYPE_OF(I.a));
            NEXT();
          }
          // The element is written into the shared array without copying it first, so other
          // variables holding the same array see the change. Strings, by contrast, copy on write.
          QVX_CASE(SETD): {
            ArrRep* a = RA.a;
            std::size_t k = checkIndex(RC.i, a ? a->len : 0);
            copyTyped(a->data[k], RB, TYPE_OF(I.b));
            NEXT();
          }
          QVX_CASE(GETD_I): {
            ArrRep* a = RB.a;
            std::size_t k = checkIndex(RC.i, a ? a->len : 0);
            RA.i = a->data[k].i;
            NEXT();
          }
          QVX_CASE(SETD_I): {
            ArrRep* a = RA.a;
            std::size_t k = checkIndex(RC.i, a ? a->len : 0);
            a->data[k].i = RB.i;
            NEXT();
          }
          QVX_CASE(DLEN): RA.i = RB.a ? RB.a->len : 0; NEXT();
          // RA is a reference, so the elemP of its type is the type of the array it points to.
          // That is what arrSetLength takes; DCOPY passes an array type too.
          QVX_CASE(DSETLEN): arrSetLength(*DEREF(RA), *TYPE_OF(I.a).elemP, RB.i); NEXT();

          QVX_CASE(CALL): {
            // Calls count as steps so that recursion without any loop also uses up the budget.
            STEP();
            const VmRoutine& callee = M.routines[static_cast<std::uint32_t>(I.x)];
            ENTER_CALL(callee);
            NEXT();
          }
          QVX_CASE(CALLH): {
            const ImportDecl& d = M.imports[static_cast<std::uint32_t>(I.x)];
            Slot* argv[64];
            // The host routine gets the addresses of the caller's registers, not copies of their
            // values.
            for (std::uint32_t i = 0; i < I.c; ++i) argv[i] = &R[argReg(ip, i)];
            // ip moves past the argument words before anything can fail, so an error from here on
            // is located at ip - 1: the last of those words, or the call itself when there are
            // none.
            ip += argWords(I.c);
            F->pc = ip;
            // A nil handle and one whose object has died are refused alike before the host routine
            // runs.
            if (d.receiver && (!argv[0]->o || !argv[0]->o->object)) raise(ErrorKind::NullPointerException, "");
            // A var argument whose reference was never set (only a crafted image has one).
            for (std::uint32_t i = 0; i < I.c && i < d.params.size(); ++i)
              if (d.params[i].byRef) derefChecked(*argv[i]);
            Slot res;
            std::memset(static_cast<void*>(&res), 0, sizeof res);
            // Only records and static arrays start as more than zero bits.
            if (d.hasResult && (types[d.resultType].sc == SC::Rec || types[d.resultType].sc == SC::SArr)) {
              try {
                // slotInit allocates and can fail partway, so whatever it has already put into res
                // is released before the error goes on to the catch clauses below.
                slotInit(res, types[d.resultType]);
              } catch (...) {
                slotRelease(res, types[d.resultType]);
                throw;
              }
            }
            HostCall call{*this, d, argv, &res};
            // Handed over so that script code run from within the host routine draws on the same
            // step budget. It is read back on the normal path and in the catch, or the steps spent
            // there would be forgotten.
            countdown_ = budget;
            try {
              HostCallGuard inHost(this);
              M.importFns[static_cast<std::uint32_t>(I.x)](call);
            } catch (...) {
              budget = countdown_;
              if (d.hasResult) slotRelease(res, types[d.resultType]);
              throw;
            }
            budget = countdown_;
            F = &frames_.back();
            code = F->r->code.data();
            R = F->base;
            if (memory_.exceeded) [[unlikely]] {  // the host routine swallowed the stop
              if (d.hasResult) slotRelease(res, types[d.resultType]);
              raise(ErrorKind::OutOfMemory, "");
            }
            if (d.hasResult) {
              const TypeDesc& rt = types[d.resultType];
              // Other types own at most what their slot points to, so moving the bits hands over
              // ownership once the register's old value is released. Releasing res after that
              // would free the value just stored.
              if (I.a != kNoReg && rt.sc != SC::Rec && rt.sc != SC::SArr) {
                // Moved: res is left holding nothing.
                Slot& dst = RA;
                if (isManaged(rt.sc)) slotRelease(dst, rt);
                dst = res;
              } else {
                // A record or static array is copied into the block the register already has, and
                // the temporary one is then released. A managed result that the call discards is
                // released here as well.
                if (I.a != kNoReg) slotCopy(RA, res, rt);
                if (isManaged(rt.sc)) slotRelease(res, rt);
              }
            }
            NEXT();
          }
          QVX_CASE(CALLP): {
            STEP();
            // The value is the routine index plus 1, so 0 can stand for nil. With 5 routines, 1 to
            // 5 are valid, and 5 means index 4.
            std::int64_t p = RB.i;
            if (p <= 0 || static_cast<std::uint64_t>(p) > M.routines.size())
              raise(ErrorKind::NullPointerException, "");
            const VmRoutine& callee = M.routines[static_cast<std::size_t>(p - 1)];
            // The procedural value came from elsewhere: check it fits this call.
            if (&callee == &M.routines[M.mainRoutine] || callee.nparams != I.c ||
                (I.a != kNoReg && (!callee.hasResult || !sameType(M, TYPE_OF(I.a), types[callee.regTypes[0]]))))
              raise(ErrorKind::TypeMismatch, "");
            // Checked before ENTER_CALL passes the arguments on: slots carry no tag, so a string
            // read as a record would go unnoticed later. The callee's parameters start at
            // paramBase().
            for (std::uint32_t i = 0; i < I.c; ++i)
              if (!sameType(M, TYPE_OF(argReg(ip, i)), types[callee.regTypes[callee.paramBase() + i]]))
                raise(ErrorKind::TypeMismatch, "");
            ENTER_CALL(callee);
            NEXT();
          }
          QVX_CASE(LOADP): RA.i = static_cast<std::int64_t>(I.x) + 1; NEXT();
          // The move into Result and the return in one dispatch.
          QVX_CASE(RET_I): R[0].i = RA.i; goto ret;
          QVX_CASE(RET): ret: {
            const VmRoutine& r = *F->r;
            // Quick return for a routine marked scalarOnly: its frame is popped without
            // leaveFrame. The entry frame takes the long way, as its result belongs in
            // entryResult_ and this loop has to end.
            if (r.scalarOnly && F != entryFrame) {
              const std::uint16_t dest = F->dest;
              frames_.popTo(--F);
              code = F->r->code.data();
              // F is already the caller here while R still points at the callee's registers, so
              // the result has to be read before R is changed.
              if (r.hasResult && dest != kNoReg) copyBits(F->base[dest], R[0]);
              R = F->base;
              ip = F->pc;
              NEXT();
            }
            Frame done = frames_.back();
            if (r.hasResult) {
              const TypeDesc& rt = types[r.regTypes[0]];
              Slot* dst = nullptr;
              // Leaves dst null when the caller dropped the result; the value then stays in R[0]
              // when leaveFrame is called.
              if (frames_.size() - 1 == entry)
                dst = entryResult_;
              else if (done.dest != kNoReg)
                dst = &frames_[frames_.size() - 2].base[done.dest];
              if (dst) {
                if (rt.sc == SC::Rec || rt.sc == SC::SArr) {
                  // A destination that has a block gets the contents copied into it; one without
                  // takes over the callee's block, whose pointer in R[0] is then cleared so that
                  // it has one owner.
                  if (dst->g) slotCopy(*dst, R[0], rt);
                  else { dst->g = R[0].g; R[0].g = nullptr; }
                } else {
                  slotRelease(*dst, rt);
                  *dst = R[0];
                  // Clears the callee's slot after the move, or leaveFrame could release a value
                  // the destination now owns.
                  std::memset(static_cast<void*>(&R[0]), 0, sizeof(Slot));
                }
              }
            }
            leaveFrame(done);
            frames_.pop_back();
            if (frames_.size() == entry) {
              countdown_ = budget;
              return;
            }
            F = &frames_.back();
            code = F->r->code.data();
            R = F->base;
            ip = F->pc;
            NEXT();
          }
          // Words of these kinds do nothing when dispatched. Calls and ENDFIN read the words
          // behind them through ip and step over them.
          QVX_CASE(ARGS): QVX_CASE(TARGET): NEXT();

          QVX_CASE(RAISE): {
            std::int64_t k = RB.i;
            // The number comes from the script, so one outside the known kinds becomes CustomError
            // before the cast to the enumeration.
            if (k < 0 || k >= kErrorKindCount) k = static_cast<std::int64_t>(ErrorKind::CustomError);
            raise(static_cast<ErrorKind>(k), std::string(strView(RC.s)));
          }
          QVX_CASE(RERAISE):
            if (RA.x) throw ScriptFailure{*RA.x};
            NEXT();
          QVX_CASE(ENDFIN): {
            // Says how the protected part was left: -1, set by the unwinder, throws the saved
            // error again; 1 to I.c picks one of the targets in the words behind. Any other value
            // goes on after those words. With I.c = 2, 2 jumps to ip[1].x and 0 skips two words.
            std::int64_t act = RA.i;
            if (act == -1 && RB.x) throw ScriptFailure{*RB.x};
            if (act >= 1 && act <= I.c) {
              // A target behind is a backward jump (only a crafted image has one): it steps.
              JUMP(ip[act - 1].x);
            } else {
              ip += I.c;
            }
            NEXT();
          }
          QVX_CASE(EXC_TYPE): RA.i = static_cast<std::int64_t>(current_.kind); NEXT();
          QVX_CASE(EXC_PARAM): strSet(RA, current_.param); NEXT();
          QVX_CASE(EXC_LAST):
            if (current_.kind != ErrorKind::NoError) throw ScriptFailure{current_};
            NEXT();
          QVX_CASE(EXC_SAVE):
            delete RA.x;
            // Having no current error is saved as null, which EXC_RESTORE turns back into an empty
            // ExcRep.
            RA.x = current_.kind == ErrorKind::NoError ? nullptr : new ExcRep(current_);
            NEXT();
          QVX_CASE(EXC_RESTORE):
            current_ = RA.x ? *RA.x : ExcRep{};
            NEXT();
          QVX_CASE(DCOPY): {
            ArrRep* src = RB.a;
            std::int64_t n = src ? src->len : 0;
            std::int64_t from = std::max<std::int64_t>(RC.i, 0);
            std::int64_t count = R[I.x].i;
            // Indexes are zero-based here and are clamped without an error: with 5 elements, from
            // 3 and count 9 gives 2 elements, and from 8 gives an empty array.
            if (from > n) from = n;
            if (count < 0) count = 0;
            if (count > n - from) count = n - from;
            const TypeDesc& at = TYPE_OF(I.a);
            // The copy is built in a slot of its own because RA may be the source array; the old
            // value of RA is released only after the last element has been read.
            Slot fresh;
            std::memset(static_cast<void*>(&fresh), 0, sizeof fresh);
            arrSetLength(fresh, at, count);
            for (std::int64_t k = 0; k < count; ++k)
              copyTyped(fresh.a->data[k], src->data[from + k], *at.elemP);
            slotRelease(RA, at);
            RA = fresh;
            NEXT();
          }
          QVX_CASE(V_FROM_I): varSet(RA, variantFromInt(RB.i, I.x)); NEXT();
          QVX_CASE(V_FROM_F): varSet(RA, I.x ? Variant(static_cast<float>(RB.d)) : Variant(RB.d)); NEXT();
          QVX_CASE(V_FROM_E): varSet(RA, Variant(static_cast<double>(RB.e))); NEXT();
          QVX_CASE(V_FROM_S): varSet(RA, Variant(std::string(strView(RB.s)))); NEXT();
          QVX_CASE(V_FROM_CUR): varSet(RA, Variant(Currency::FromRaw(RB.i))); NEXT();
          QVX_CASE(V_FROM_W): varSet(RA, Variant(std::u16string(wstrView(RB.w)))); NEXT();
          QVX_CASE(V_TO_I): {
            const Variant& v = varOf(RB);
            // Bool and Cur have their own conversions because their slot value is not a plain
            // narrowed integer: Cur stores the scaled raw value.
            if (I.x == static_cast<int>(IntKind::Bool)) RA.i = v.AsBoolean();
            else if (I.x == static_cast<int>(IntKind::Cur)) RA.i = v.AsCurrency().Raw();
            else if (I.x == 100) {
              std::string s = v.AsString();
              // This case yields the code of a single character, so "A" gives 65. An empty or
              // longer text is a type mismatch.
              if (s.size() != 1) raise(ErrorKind::TypeMismatch, "");
              RA.i = static_cast<unsigned char>(s[0]);
            } else RA.i = narrowTo(v.AsInt64(), static_cast<IntKind>(I.x));
            NEXT();
          }
          QVX_CASE(V_TO_F): RA.d = varOf(RB).AsDouble(); if (I.x) RA.d = static_cast<float>(RA.d); NEXT();
          QVX_CASE(V_TO_E): RA.e = varOf(RB).AsDouble(); NEXT();
          QVX_CASE(V_TO_S): strSet(RA, varOf(RB).AsString()); NEXT();
          QVX_CASE(V_TO_B): RA.i = varOf(RB).AsBoolean(); NEXT();
          QVX_CASE(V_TO_CUR): RA.i = varOf(RB).AsCurrency().Raw(); NEXT();
          QVX_CASE(V_TO_W): wstrMoveIn(RA, wstrNew(varOf(RB).AsWideString())); NEXT();
          // The result is a temporary that is finished before varSet stores it, so RA may be one
          // of the operands. An EVariantError thrown by an operator is caught below and becomes a
          // TypeMismatch.
          QVX_CASE(V_ADD): varSet(RA, varOf(RB) + varOf(RC)); NEXT();
          QVX_CASE(V_SUB): varSet(RA, varOf(RB) - varOf(RC)); NEXT();
          QVX_CASE(V_MUL): varSet(RA, varOf(RB) * varOf(RC)); NEXT();
          QVX_CASE(V_DIV): varSet(RA, varOf(RB) / varOf(RC)); NEXT();
          QVX_CASE(V_IDIV): varSet(RA, varOf(RB).IntDiv(varOf(RC))); NEXT();
          QVX_CASE(V_MOD): varSet(RA, varOf(RB).Mod(varOf(RC))); NEXT();
          QVX_CASE(V_AND): varSet(RA, varOf(RB) & varOf(RC)); NEXT();
          QVX_CASE(V_OR): varSet(RA, varOf(RB) | varOf(RC)); NEXT();
          QVX_CASE(V_XOR): varSet(RA, varOf(RB) ^ varOf(RC)); NEXT();
          QVX_CASE(V_NEG): varSet(RA, -varOf(RB)); NEXT();
          QVX_CASE(V_NOT): varSet(RA, !varOf(RB)); NEXT();
          QVX_CASE(V_EQ): RA.i = varOf(RB) == varOf(RC); NEXT();
          QVX_CASE(V_NE): RA.i = varOf(RB) != varOf(RC); NEXT();
          QVX_CASE(V_LT): RA.i = varOf(RB) < varOf(RC); NEXT();
          QVX_CASE(V_LE): RA.i = varOf(RB) <= varOf(RC); NEXT();
          QVX_CASE(V_GT): RA.i = varOf(RB) > varOf(RC); NEXT();
          QVX_CASE(V_GE): RA.i = varOf(RB) >= varOf(RC); NEXT();
          QVX_CASE(V_TYPE): RA.i = varOf(RB).VarType(); NEXT();

          QVX_CASE(EQ_P): QVX_CASE(NE_P): {
            bool eq;
            // With I.x 0 the objects are compared, not the handles: two handles to one object are
            // equal, and a handle whose object has died equals nil. Otherwise the .i values are
            // compared.
            if (I.x == 0) {
              void* b = RB.o ? RB.o->object : nullptr;
              void* c = RC.o ? RC.o->object : nullptr;
              eq = b == c;
            } else {
              eq = RB.i == RC.i;
            }
            RA.i = I.op == OP_EQ_P ? eq : !eq;
            NEXT();
          }
          QVX_CASE(CHKOBJ):
            if (!RA.o || !RA.o->object) raise(ErrorKind::NullPointerException, "");
            NEXT();
          QVX_CASE(LATE_GET): QVX_CASE(LATE_PUT): QVX_CASE(LATE_CALL): {
            const Instr* at = pI;
            // The argument words are remembered before ip moves past them. The countdown is handed
            // over and read back around the call as in CALLH, for the same reason.
            const Instr* args = ip;
            ip += argWords(at->c);
            F->pc = ip;
            countdown_ = budget;
            try {
              HostCallGuard inHost(this);
              lateCall(M, R, *at, args);
            } catch (...) {
              budget = countdown_;
              throw;
            }
            budget = countdown_;
            F = &frames_.back();
            code = F->r->code.data();
            R = F->base;
            if (memory_.exceeded) [[unlikely]] raise(ErrorKind::OutOfMemory, "");
            NEXT();
          }
          default:
            raise(ErrorKind::InvalidOpcode, "");
        }
      }
    } catch (ScriptFailure& f) {
      // A ScriptFailure already carries a whole error record, possibly with its position. The
      // other clauses fill in kind and text, and the position is added below.
      exc = std::move(f.exc);
    } catch (VmError& e) {
      exc.kind = e.kind;
      exc.param = std::move(e.param);
      exc.className = std::move(e.className);
    } catch (quorvix::Exception& e) {
      // A Variant that cannot take the requested type is the engine's type mismatch.
      exc.kind = e.InheritsFrom("EVariantError") ? ErrorKind::TypeMismatch : ErrorKind::Exception;
      exc.param = e.Message();
      exc.className = e.ClassName();
    } catch (std::bad_alloc&) {
      // Caught ahead of std::exception, its base class, so that a failed allocation shows up as
      // OutOfMemory and not as a general exception.
      exc.kind = ErrorKind::OutOfMemory;
      exc.param.clear();
      exc.className.clear();
    } catch (std::exception& e) {
      exc.kind = ErrorKind::Exception;
      exc.param = e.what();
    }
    // Unwind: innermost protected range of each frame, from the top.
    F = &frames_.back();
    code = F->r->code.data();
    // ip was advanced before the handler ran, so the failing instruction, or the last argument
    // word of a host call, lies one behind it.
    const Instr* fault = ip - 1;
    // An error thrown again from a handler or a finally part keeps its first position, routine and
    // pc; only a new one gets them here.
    if (!exc.positioned) {
      exc.pos = positionOf(*F->r, fault);
      exc.positioned = true;
      exc.proc = static_cast<std::uint32_t>(F->r - M.routines.data());
      exc.pc = static_cast<std::uint32_t>(fault - F->r->code.data());
    }
    // Comes before stop_ is read, so that a stop it sets already counts in this pass.
    if (memory_.exceeded) [[unlikely]] memoryStop();
    // Once stopped, every error is the stop, and only finally parts see it.
    const bool stopped = stop_ != StopReason::None;
    if (stopped) {
      budget = 1;  // the next step stops again
      // The stop takes the place of the first error seen after it and keeps it. From then on
      // whatever is thrown, even inside a finally part, is replaced by the same stop error.
      if (!stopError_.positioned) {
        stopError_.pos = exc.pos;
        stopError_.positioned = true;
        stopError_.proc = exc.proc;
        stopError_.pc = exc.pc;
      }
      exc = stopError_;
    }
    for (;;) {
      F = &frames_.back();
      code = F->r->code.data();
      std::uint32_t at = static_cast<std::uint32_t>(fault - F->r->code.data());
      const TryEntry* hit = nullptr;
      // The first matching entry wins, so inner ranges have to come before the outer ones around
      // them: an error at 12 must meet 10..20 before 5..30. The start belongs to the range, the
      // end does not. Entries without an actReg are passed over once the run is stopped.
      for (const TryEntry& t : F->r->tries)
        if (at >= t.start && at < t.end && !(stopped && t.actReg == kNoReg)) { hit = &t; break; }
      if (hit) {
        R = F->base;
        Slot& xs = R[hit->excReg];
        delete xs.x;
        // The register owns its copy, and the old one was deleted just before; RERAISE and ENDFIN
        // throw from it. Setting actReg to -1 tells ENDFIN to go on with the error after the
        // finally part.
        xs.x = new ExcRep(exc);
        if (hit->actReg != kNoReg) R[hit->actReg].i = -1;
        // EXC_TYPE, EXC_PARAM and EXC_LAST read the error from here while the handler runs.
        current_ = exc;
        ip = F->r->code.data() + hit->handler;
        break;
      }
      Frame done = frames_.back();
      // No handler in this frame: it is cleaned up before it is popped, and the search goes on in
      // its caller.
      leaveFrame(done);
      frames_.pop_back();
      // The frame this run began with is gone, so the error goes to whoever called execute. Frames
      // below belong to an outer run, which does its own search.
      if (frames_.size() == entry) {
        countdown_ = budget;
        throw ScriptFailure{std::move(exc)};
      }
      // The caller's call instruction (or its last argument word).
      fault = frames_.back().pc - 1;
    }
  }
#undef QVX_CASE
#undef NEXT
#undef I
#undef RA
#undef RB
#undef RC
#undef TYPE_OF
#undef DEREF
#undef STEP
#undef JUMP
#undef JUMP_BACK
#undef ENTER_CALL
}

}  // namespace quorvix::script
