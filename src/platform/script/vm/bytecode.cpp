/*
 * Turns a freshly filled Module into one the VM can run: link rebuilds what is derived from the
 * stored tables, namely type pointers, footprints, constant string reps and the register lists of
 * each routine. The pointers lead straight into the types vector, so internType, which may grow
 * that vector, belongs before link. The module owns the string reps it makes and releases them on
 * destruction.
 */
#include "platform/script/vm/bytecode.h"

namespace quorvix::script {

const char* opName(std::uint16_t op) { return op < OP_COUNT_ ? kOpInfo[op].name : "?"; }

Module::~Module() {
  for (StrRep* s : kstrReps) strRelease(s);
}

void Module::link() {
  for (TypeDesc& t : types) {
    t.elemP = (t.sc == SC::SArr || t.sc == SC::DArr || t.sc == SC::Ref) ? &types[t.elem] : nullptr;
    t.fieldP.clear();
    if (t.sc == SC::Rec)
      for (std::uint32_t f : t.fields) t.fieldP.push_back(&types[f]);
  }
  // Footprints: element and field types come before the aggregates using them.
  for (TypeDesc& t : types) {
    // A scalar takes 1 slot, a record of two scalars 1 + 1 + 1 = 3, and a static array of 4 such
    // records 1 + 4 * 3 = 13.
    std::uint64_t n = 1;
    if (t.sc == SC::Rec)
      for (const TypeDesc* f : t.fieldP) n += f->footprint;
    else if (t.sc == SC::SArr)
      n += static_cast<std::uint64_t>(t.count) * t.elemP->footprint;
    t.footprint = n;
  }
  // Drops the reps of an earlier link first, so linking again does not leak them.
  for (StrRep* s : kstrReps) strRelease(s);
  kstrReps.clear();
  for (const std::string& s : kstrs) kstrReps.push_back(strNew(s));
  for (VmRoutine& r : routines) {
    r.managedRegs.clear();
    r.aggRegs.clear();
    for (std::size_t i = 0; i < r.regTypes.size(); ++i) {
      SC sc = types[r.regTypes[i]].sc;
      if (isManaged(sc)) r.managedRegs.push_back(static_cast<std::uint16_t>(i));
      if (sc == SC::Rec || sc == SC::SArr) r.aggRegs.push_back(static_cast<std::uint16_t>(i));
    }
    r.scalarOnly = r.managedRegs.empty();
    r.nregs = static_cast<std::uint32_t>(r.regTypes.size());
  }
}

static bool sameShape(const TypeDesc& a, const TypeDesc& b) {
  return a.sc == b.sc && a.ik == b.ik && a.fk == b.fk && a.elem == b.elem && a.low == b.low &&
         a.count == b.count && a.fields == b.fields;
}

std::uint32_t Module::internType(const TypeDesc& t) {
  for (std::size_t i = 0; i < types.size(); ++i)
    if (sameShape(types[i], t)) return static_cast<std::uint32_t>(i);
  // May reallocate types, which would leave elemP and fieldP dangling after link.
  types.push_back(t);
  return static_cast<std::uint32_t>(types.size() - 1);
}

}  // namespace quorvix::script
