#pragma once
// What the VM's files share and nothing outside the VM uses: the marks of
// host calls, the run's memory account scope and the small operations the
// dispatch loop inlines.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/rtl/sysutils/variant.h"
#include "platform/script/vm/arith.h"
#include "platform/script/vm/vm.h"

namespace quorvix::script::vm_detail {

// The executors inside a host routine on this thread, innermost first; the
// nodes live on the native stack of the calls.
struct HostCallMark {
  const Executor* vm;
  const HostCallMark* outer;
};
extern thread_local const HostCallMark* tHostCalls;

class HostCallGuard {
public:
  explicit HostCallGuard(const Executor* vm) : mark_{vm, tHostCalls} { tHostCalls = &mark_; }
  ~HostCallGuard() { tHostCalls = mark_.outer; }
  HostCallGuard(const HostCallGuard&) = delete;
  HostCallGuard& operator=(const HostCallGuard&) = delete;

private:
  HostCallMark mark_;
};

// Points this thread's allocations at a run's account while it lives.
class AccountScope {
public:
  explicit AccountScope(MemoryAccount* a) : outer_(tMemoryAccount) { tMemoryAccount = a; }
  ~AccountScope() { tMemoryAccount = outer_; }
  AccountScope(const AccountScope&) = delete;
  AccountScope& operator=(const AccountScope&) = delete;

private:
  MemoryAccount* outer_;
};

// Slots a call zeroes at once (see OP_CALL); the stack has one such block of
// slack at its end.
constexpr std::size_t kZeroBlock = 4;

// A scalar slot's bits, as two words in general registers. The value was
// mostly just stored through .i (eight bytes): a sixteen-byte load of it
// cannot take the store's data and waits for it to reach the cache.
[[gnu::always_inline]] inline void copyBits(Slot& d, const Slot& s) {
  std::uint64_t lo, hi;
  std::memcpy(&lo, &s, 8);
  std::memcpy(&hi, reinterpret_cast<const char*>(&s) + 8, 8);
  __asm__("" : "+r"(lo), "+r"(hi));  // keeps the two words apart
  std::memcpy(&d, &lo, 8);
  std::memcpy(reinterpret_cast<char*>(&d) + 8, &hi, 8);
}

inline std::int64_t narrowTo(std::int64_t v, IntKind k) {
  switch (k) {
    case IntKind::S8: return arith::wrapSigned(v, 8);
    case IntKind::U8: return arith::wrapUnsigned(v, 8);
    case IntKind::S16: return arith::wrapSigned(v, 16);
    case IntKind::U16: return arith::wrapUnsigned(v, 16);
    case IntKind::S32: return arith::wrapSigned(v, 32);
    case IntKind::U32: return arith::wrapUnsigned(v, 32);
    case IntKind::Bool: return v != 0;
    default: return v;
  }
}
inline std::int64_t i32(std::int64_t v) { return arith::wrapSigned(v, 32); }

inline int cmpStr(const Slot& a, const Slot& b) {
  return strView(a.s).compare(strView(b.s));
}
inline int cmpWStr(const Slot& a, const Slot& b) {
  return wstrView(a.w).compare(wstrView(b.w));
}

inline const Variant& varOf(const Slot& s) {
  static const Variant empty;
  return s.v ? *s.v : empty;
}
inline void varSet(Slot& s, Variant v) { varStore(s, std::move(v)); }

// Argument i of a call: the registers follow the call instruction, three to
// a word (a, b, c).
inline std::uint16_t argReg(const Instr* words, std::uint32_t i) {
  const Instr& w = words[i / 3];
  return (i % 3 == 0) ? w.a : (i % 3 == 1) ? w.b : w.c;
}
// The words n argument registers take.
constexpr std::uint32_t argWords(std::uint32_t n) { return (n + 2) / 3; }

// A late-bound call: LATE_GET / LATE_PUT / LATE_CALL at `in`, its argument
// registers in the words at `args`. A function of its own: the threaded
// dispatch leaves a handler by a computed goto, which runs no destructors.
void lateCall(const Module& M, Slot* R, const Instr& in, const Instr* args);

// The shared arithmetic's refusals are the engine's math error.
inline std::int64_t divRoundEven(__int128 n, __int128 d) {
  std::int64_t q = 0;
  if (!arith::divRoundEven(n, d, q)) throw VmError(ErrorKind::MathError, "");
  return q;
}
inline std::int64_t floatToInt64(long double v) {
  std::int64_t i = 0;
  if (!arith::floatToInt64(v, i)) throw VmError(ErrorKind::MathError, "");
  return i;
}

inline void checkF(double r) {
  if (!std::isfinite(r)) throw VmError(ErrorKind::MathError, "");
}
inline void checkE(long double r) {
  if (!std::isfinite(r)) throw VmError(ErrorKind::MathError, "");
}

void arrSetLength(Slot& s, const TypeDesc& arrType, std::int64_t len);

inline bool sameType(const Module& m, const TypeDesc& a, const TypeDesc& b) {
  if (&a == &b) return true;
  if (a.sc != b.sc) return false;
  switch (a.sc) {
    case SC::Rec: case SC::SArr: case SC::DArr: return false;
    case SC::Ref: return sameType(m, *a.elemP, *b.elemP);
    case SC::HostStr: case SC::HostObj: return false;
    default: return true;
  }
}

inline Slot* derefChecked(const Slot& s) {
  if (!s.r.ptr) throw VmError(ErrorKind::InternalError, "reference not set");
  return s.r.ptr;
}

inline void copyTyped(Slot& dst, const Slot& src, const TypeDesc& t) {
  if (isManaged(t.sc))
    slotCopy(dst, src, t);
  else
    dst = src;
}

inline std::size_t checkIndex(std::int64_t i, std::uint64_t n) {
  if (i < 0 || static_cast<std::uint64_t>(i) >= n) throw VmError(ErrorKind::OutOfRange, "");
  return static_cast<std::size_t>(i);
}

Variant variantFromInt(std::int64_t v, std::int32_t kind);

}  // namespace quorvix::script::vm_detail

namespace quorvix::script {

template <class ArgAt>
void Executor::enterFrame(const VmRoutine& r, Slot* base, ArgAt argAt, std::uint32_t n) {
  const TypeDesc* types = module_->types.data();
  const std::uint32_t pb = r.paramBase();
  std::memset(static_cast<void*>(base), 0, sizeof(Slot) * r.nregs);
  try {
    for (std::uint32_t i = 0; i < n; ++i) {
      const TypeDesc& t = types[r.regTypes[pb + i]];
      if (t.sc == SC::Rec || t.sc == SC::SArr) slotInit(base[pb + i], t);
      vm_detail::copyTyped(base[pb + i], argAt(i), t);
    }
    for (std::uint16_t reg : r.aggRegs)
      if (reg < pb || reg >= pb + n) slotInit(base[reg], types[r.regTypes[reg]]);
  } catch (...) {
    releaseRegs(r, base);  // the frame was zeroed: what was not made yet releases as nothing
    throw;
  }
}

[[gnu::always_inline]] inline void Executor::enterCall(const VmRoutine& callee, Slot* nb, const Slot* R,
                                                       const Instr* args, std::uint32_t nargs) {
  if (!callee.scalarOnly) {
    enterRegArgs(callee, nb, R, args, nargs);
    return;
  }
  // Bits only: the frame is zeroed, then the arguments go straight to their
  // registers. Frames are small: whole blocks of four slots, no call into
  // the C library. The last block may run past the frame, into slots no
  // frame uses yet (the stack has a block of slack at its end).
  Slot* d = nb;
  for (Slot* const end = nb + callee.nregs; d < end; d += vm_detail::kZeroBlock)
    std::memset(static_cast<void*>(d), 0, sizeof(Slot) * vm_detail::kZeroBlock);
  d = nb + callee.paramBase();
  const Instr* w = args;
  std::uint32_t k = nargs;
  for (; k >= 3; k -= 3, ++w, d += 3) {
    vm_detail::copyBits(d[0], R[w->a]);
    vm_detail::copyBits(d[1], R[w->b]);
    vm_detail::copyBits(d[2], R[w->c]);
  }
  if (k > 0) vm_detail::copyBits(d[0], R[w->a]);
  if (k > 1) vm_detail::copyBits(d[1], R[w->b]);
}

}  // namespace quorvix::script
