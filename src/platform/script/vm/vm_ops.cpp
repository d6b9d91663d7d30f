// Operations the dispatch loop calls out of line: late-bound calls, the
// length of a dynamic array, Variants made from integers.

#include "platform/script/vm/late_binding.h"
#include "platform/script/vm/vm_internal.h"

namespace quorvix::script::vm_detail {

void lateCall(const Module& M, Slot* R, const Instr& in, const Instr* args) {
  const std::string& name = M.kstrs[static_cast<std::uint32_t>(in.x)];
  // Copies: each holds its own reference while the object runs, whatever
  // the call does to the registers they came from.
  const Variant object = varOf(R[in.b]);
  // The type test comes first, so AsInterface is asked only of a dispatch Variant; one that holds
  // a null pointer ends in the same error as a wrong type.
  void* dispatch = object.VarType() == varDispatch ? object.AsInterface() : nullptr;
  if (!dispatch)
    throw VmError(ErrorKind::InterfaceNotSupported, "Variant of type (" + VarTypeAsText(object.VarType()) +
                                                        ") is not an automation object: cannot call '" + name + "'");
  LateBinder* binder = CurrentLateBinder();
  if (!binder)
    throw VmError(ErrorKind::InterfaceNotSupported, "no automation support installed: cannot call '" + name + "'");
  std::vector<Variant> argv;
  argv.reserve(in.c);
  // With in.c = 4, arguments 0 to 2 come from a, b and c of the first word and argument 3 from a
  // of the second.
  for (std::uint32_t i = 0; i < in.c; ++i) argv.push_back(varOf(R[argReg(args, i)]));
  const LateKind kind = in.op == OP_LATE_GET ? LateKind::Get : in.op == OP_LATE_PUT ? LateKind::Put : LateKind::Call;
  Variant result = binder->Invoke(dispatch, name, kind, argv);
  // The result register is written only after Invoke has returned; a throw skips the write.
  if (in.a != kNoReg) varSet(R[in.a], std::move(result));
}

// Resizing never changes an array in place: it builds a new one and swaps it in, so other slots
// that share the old array keep their length and contents. A negative length counts as zero, and
// length zero leaves the slot null.
void arrSetLength(Slot& s, const TypeDesc& arrType, std::int64_t len) {
  const TypeDesc& elem = *arrType.elemP;
  if (len < 0) len = 0;
  // Must see the full 64-bit length, since the cast below keeps only the low 32 bits.
  checkArrayLength(static_cast<std::uint64_t>(len), elem);
  ArrRep* old = s.a;
  std::uint32_t n = static_cast<std::uint32_t>(len);
  // A shared array of the right length still goes on to be copied, which leaves this slot as the
  // sole holder of its array.
  if (old && old->len == n && old->rc == 1) return;
  if (!old && n == 0) return;
  ArrRep* a = nullptr;
  if (n > 0) {
    a = arrAlloc(elem, n);
    // Growing from 2 to 4 copies elements 0 and 1 and leaves 2 and 3 fresh; shrinking from 5 to 3
    // copies the first three.
    std::uint32_t keep = old ? std::min(old->len, n) : 0;
    bool agg = elem.sc == SC::Rec || elem.sc == SC::SArr;
    try {
      for (std::uint32_t i = 0; i < n; ++i) {
        if (agg) slotInit(a->data[i], elem);
        if (i < keep) {
          if (isManaged(elem.sc))
            slotCopy(a->data[i], old->data[i], elem);
          else
            a->data[i] = old->data[i];
        }
      }
    } catch (...) {
      arrRelease(a);  // elements not reached yet are zero: they release as nothing
      throw;
    }
  }
  // The slot changes only once the new array is complete, so a throw in the loop leaves the old
  // array in place.
  Slot prev = s;
  s.a = a;
  slotRelease(prev, arrType);
}

// The constructor picked here decides the Variant's type, and the cast keeps the low bits: 200
// becomes -56 as S8 but stays 200 as U8. Kinds without a case become a 32-bit int.
Variant variantFromInt(std::int64_t v, std::int32_t kind) {
  switch (kind) {
    case static_cast<int>(IntKind::S8): return Variant(static_cast<signed char>(v));
    case static_cast<int>(IntKind::U8): return Variant(static_cast<unsigned char>(v));
    case static_cast<int>(IntKind::S16): return Variant(static_cast<short>(v));
    case static_cast<int>(IntKind::U16): return Variant(static_cast<unsigned short>(v));
    case static_cast<int>(IntKind::U32): return Variant(static_cast<unsigned>(v));
    case static_cast<int>(IntKind::S64): return Variant(static_cast<long long>(v));
    case static_cast<int>(IntKind::Bool): return Variant(v != 0);
    case static_cast<int>(IntKind::Cur): return Variant(Currency::FromRaw(v));
    case 100: return Variant(static_cast<char>(v));
    default: return Variant(static_cast<int>(v));
  }
}

}  // namespace quorvix::script::vm_detail
