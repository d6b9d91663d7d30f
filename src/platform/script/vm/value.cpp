/*
 * Builds, shares, copies and frees the heap blocks behind script slots: strings, sets, variants,
 * arrays, records and object references. A slot carries no type of its own, so slotInit, slotCopy
 * and slotRelease take a TypeDesc and recurse through it for nested aggregates. Strings, arrays
 * and objects are shared by reference count, while records, static arrays, sets and variants are
 * copied by value. Blocks from allocCharged are charged to the memory account and credited again
 * with a size recomputed from the block's own header. A null pointer stands for the empty value,
 * and an all-zero slot releases as nothing.
 */
#include "platform/script/vm/value.h"

#include <algorithm>
#include <new>

#include "platform/rtl/sysutils/variant.h"
#include "platform/script/vm/bytecode.h"
#include "platform/script/vm/errors.h"
#include "platform/script/vm/names.h"

namespace quorvix::script {

thread_local constinit MemoryAccount* tMemoryAccount = nullptr;

void memoryExceeded(MemoryAccount& a, std::size_t n) {
  // Takes the refused bytes off again before throwing, because no block will exist whose release
  // could credit them.
  a.used -= static_cast<std::int64_t>(n);
  a.exceeded = true;
  throw VmError(ErrorKind::OutOfMemory, "");
}

namespace {
// Charges first: the size is refused before the allocation is tried.
void* allocCharged(std::size_t bytes) {
  memCharge(bytes);
  try {
    return ::operator new(bytes);
  } catch (...) {
    memCredit(bytes);
    throw;
  }
}
void freeCharged(void* p, std::size_t bytes) {
  memCredit(bytes);
  ::operator delete(p);
}
// The extra byte holds the terminator, so a cap of 16 needs 17 bytes after the header. Allocation
// and release both use these size helpers, so the stored cap, len or count must still match the
// allocation when the block is freed.
std::size_t strBytes(std::size_t cap) { return offsetof(StrRep, data) + cap + 1; }
std::size_t wstrBytes(std::size_t len) { return offsetof(WStrRep, data) + (len + 1) * sizeof(char16_t); }
std::size_t arrBytes(std::uint32_t len) { return offsetof(ArrRep, data) + sizeof(Slot) * std::max(len, 1u); }
std::size_t aggBytes(std::uint32_t count) { return offsetof(AggRep, data) + sizeof(Slot) * std::max(count, 1u); }
}  // namespace

// Returns a block with one reference and its text bytes unset; the caller fills them. len must not
// exceed cap, since the terminator is written at data[len].
StrRep* strAlloc(std::size_t len, std::size_t cap) {
  if (len > kMaxStringLength || cap > kMaxStringLength)
    throw VmError(ErrorKind::OutOfMemory, "");
  auto* s = static_cast<StrRep*>(allocCharged(strBytes(cap)));
  s->rc = 1;
  s->len = static_cast<std::uint32_t>(len);
  s->cap = static_cast<std::uint32_t>(cap);
  s->data[len] = 0;
  return s;
}

void strFree(StrRep* s) { freeCharged(s, strBytes(s->cap)); }

StrRep* strNew(std::string_view text) {
  if (text.empty()) return nullptr;
  StrRep* s = strAlloc(text.size(), text.size());
  std::memcpy(s->data, text.data(), text.size());
  return s;
}

// Appends in place only when this slot holds the sole reference and the spare capacity suffices;
// otherwise other holders would see the text change.
void strAppend(Slot& dst, std::string_view text) {
  if (text.empty()) return;
  StrRep* s = dst.s;
  std::size_t old = strLen(s);
  std::size_t need = old + text.size();
  if (need > kMaxStringLength) throw VmError(ErrorKind::OutOfMemory, "");
  if (s && s->rc == 1 && need <= s->cap) {
    std::memmove(s->data + old, text.data(), text.size());
    s->len = static_cast<std::uint32_t>(need);
    s->data[need] = 0;
    return;
  }
  // Doubling keeps repeated short appends from reallocating each time. With old 20 and 5 new
  // characters, need is 25 and cap becomes 40; with old 3 and 2 new, cap is 16. Clamping to the
  // limit cannot drop cap below need, which was checked above.
  std::size_t cap = std::max<std::size_t>(need, old < 16 ? 16 : old * 2);
  cap = std::min(cap, kMaxStringLength);
  StrRep* n = strAlloc(need, cap);
  if (old) std::memcpy(n->data, s->data, old);
  std::memcpy(n->data + old, text.data(), text.size());  // text may live in s: s is still alive
  n->data[need] = 0;
  strRelease(s);
  dst.s = n;
}

void strAppendChar(Slot& dst, char c) { strAppend(dst, std::string_view(&c, 1)); }

// Gives the slot a private copy before its characters are written. The result is null for an empty
// string, and a copy made here has no spare capacity.
char* strUnique(Slot& dst) {
  StrRep* s = dst.s;
  if (!s) return nullptr;
  if (s->rc != 1) {
    StrRep* n = strAlloc(s->len, s->len);
    std::memcpy(n->data, s->data, s->len);
    strRelease(s);
    dst.s = n;
    s = n;
  }
  return s->data;
}

void strSetLength(Slot& dst, std::int64_t len) {
  if (len <= 0) {
    strMoveIn(dst, nullptr);
    return;
  }
  if (static_cast<std::uint64_t>(len) > kMaxStringLength) throw VmError(ErrorKind::OutOfMemory, "");
  std::size_t n = static_cast<std::size_t>(len);
  StrRep* s = dst.s;
  std::size_t old = strLen(s);
  if (n == old) {
    // Even with the length unchanged, the caller ends up with an unshared string, as it does on
    // the reallocating path.
    strUnique(dst);
    return;
  }
  StrRep* r = strAlloc(n, n);
  std::size_t keep = std::min(old, n);
  if (keep) std::memcpy(r->data, s->data, keep);
  // Growth fills the tail with zeros: going from 3 to 5 keeps three characters and clears two.
  if (n > keep) std::memset(r->data + keep, 0, n - keep);
  strMoveIn(dst, r);
}

WStrRep* wstrNew(std::u16string_view text) {
  if (text.empty()) return nullptr;
  // The limit is halved because each character takes two bytes.
  if (text.size() > kMaxStringLength / 2) throw VmError(ErrorKind::OutOfMemory, "");
  auto* s = static_cast<WStrRep*>(allocCharged(wstrBytes(text.size())));
  s->rc = 1;
  s->len = static_cast<std::uint32_t>(text.size());
  std::memcpy(s->data, text.data(), text.size() * sizeof(char16_t));
  s->data[text.size()] = 0;
  return s;
}

void wstrFree(WStrRep* s) { freeCharged(s, wstrBytes(s->len)); }

// Creates the zeroed set on first write, as a null pointer already reads as the empty set.
SetRep* setMutable(Slot& dst) {
  if (!dst.set) {
    memCharge(sizeof(SetRep));
    dst.set = new SetRep{{0, 0, 0, 0}};
  }
  return dst.set;
}

void varStore(Slot& s, Variant&& v) {
  if (s.v) {
    *s.v = std::move(v);
    return;
  }
  memCharge(sizeof(Variant));
  s.v = new Variant(std::move(v));
}

void setAssign(Slot& dst, const SetRep* src) {
  if (!src) {
    setRelease(dst);
    return;
  }
  *setMutable(dst) = *src;
}

namespace {

AggRep* aggNew(const TypeDesc& t, std::uint32_t count) {
  auto* g = static_cast<AggRep*>(allocCharged(aggBytes(count)));
  g->type = &t;
  g->count = count;
  g->pad = 0;
  // Zeroed slots let a partly built aggregate be released at any point.
  std::memset(static_cast<void*>(g->data), 0, sizeof(Slot) * std::max(count, 1u));
  return g;
}

const TypeDesc& fieldType(const TypeDesc& agg, std::uint32_t i) {
  return agg.sc == SC::Rec ? *agg.fieldP[i] : *agg.elemP;
}

}  // namespace

ObjRef* objNew(void* object, const HostClass* cls) { return new ObjRef{1, object, cls}; }

bool hostClassIs(const HostClass* cls, std::string_view name) {
  for (; cls; cls = cls->parent)
    if (sameName(cls->name, name)) return true;
  return false;
}

// The count is atomic, unlike the plain counts on arrays. When a dispose hook is set, it receives
// the dying reference and delete is not run here.
void objRelease(ObjRef* o) {
  if (!o || o->rc.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (o->dispose) o->dispose(o);
  else delete o;
}

void arrRelease(ArrRep* a) {
  if (a && --a->rc == 0) {
    // Elements go first, while the block and its element type are still readable.
    if (isManaged(a->elem->sc))
      for (std::uint32_t i = 0; i < a->len; ++i) slotRelease(a->data[i], *a->elem);
    freeCharged(a, arrBytes(a->len));
  }
}

void checkArrayLength(std::uint64_t len, const TypeDesc& elem) {
  // The length is tested before the product, so the multiplication only sees a len within the
  // limit. The product counts nested slots too: 1000 elements of footprint 8 count as 8000.
  if (len > kMaxArrayLength || len * elem.footprint > kMaxArrayLength) throw VmError(ErrorKind::OutOfMemory, "");
}

// Leaves the elements zeroed, with no aggregates built inside them; arrMake does that step.
ArrRep* arrAlloc(const TypeDesc& elem, std::uint32_t len) {
  auto* a = static_cast<ArrRep*>(allocCharged(arrBytes(len)));
  a->rc = 1;
  a->len = len;
  a->elem = &elem;
  std::memset(static_cast<void*>(a->data), 0, sizeof(Slot) * std::max(len, 1u));
  return a;
}

void refSet(Slot& s, Slot* target, ArrRep* owner) {
  // The new owner is retained before the old one is released, so setting a reference to the same
  // array again cannot free it in between.
  if (owner) ++owner->rc;
  ArrRep* old = s.r.owner;
  s.r.ptr = target;
  s.r.owner = owner;
  arrRelease(old);
}

void slotInit(Slot& s, const TypeDesc& t) {
  std::memset(static_cast<void*>(&s), 0, sizeof(Slot));
  if (t.sc == SC::Rec || t.sc == SC::SArr) {
    std::uint32_t n = t.sc == SC::Rec ? static_cast<std::uint32_t>(t.fieldP.size()) : t.count;
    AggRep* g = aggNew(t, n);
    // Stored before the recursion, so if a nested allocation throws, slotRelease can still reach
    // what was built.
    s.g = g;
    for (std::uint32_t i = 0; i < n; ++i) {
      const TypeDesc& ft = fieldType(t, i);
      if (ft.sc == SC::Rec || ft.sc == SC::SArr) slotInit(g->data[i], ft);
    }
  }
}

void slotRelease(Slot& s, const TypeDesc& t) {
  switch (t.sc) {
    case SC::Str: strRelease(s.s); break;
    case SC::WStr: wstrRelease(s.w); break;
    case SC::Var:
      if (s.v) {
        memCredit(sizeof(Variant));
        delete s.v;
      }
      break;
    case SC::Set:
      if (s.set) {
        memCredit(sizeof(SetRep));
        delete s.set;
      }
      break;
    case SC::Rec:
    case SC::SArr:
      if (AggRep* g = s.g) {
        for (std::uint32_t i = 0; i < g->count; ++i) {
          const TypeDesc& ft = fieldType(t, i);
          if (isManaged(ft.sc)) slotRelease(g->data[i], ft);
        }
        freeCharged(g, aggBytes(g->count));
      }
      break;
    case SC::DArr: arrRelease(s.a); break;
    case SC::Ref: arrRelease(s.r.owner); break;
    case SC::Obj: objRelease(s.o); break;
    case SC::Exc: delete s.x; break;
    default: break;
  }
  // Clearing the slot makes a second release harmless.
  std::memset(static_cast<void*>(&s), 0, sizeof(Slot));
}

void slotCopy(Slot& dst, const Slot& src, const TypeDesc& t) {
  switch (t.sc) {
    case SC::Str: strAssign(dst, src.s); return;
    case SC::WStr: wstrAssign(dst, src.w); return;
    case SC::Var:
      if (&dst == &src) return;
      if (!src.v) {
        if (dst.v) memCredit(sizeof(Variant));
        delete dst.v;
        dst.v = nullptr;
      } else if (dst.v) {
        *dst.v = *src.v;
      } else {
        memCharge(sizeof(Variant));
        dst.v = new Variant(*src.v);
      }
      return;
    case SC::Set: if (&dst != &src) setAssign(dst, src.set); return;
    case SC::Rec:
    case SC::SArr: {
      // Aggregates are copied field by field into the existing block, so both sides must have been
      // through slotInit with the same type.
      if (&dst == &src || dst.g == src.g) return;
      AggRep* d = dst.g;
      const AggRep* s = src.g;
      for (std::uint32_t i = 0; i < d->count; ++i) {
        const TypeDesc& ft = fieldType(t, i);
        if (isManaged(ft.sc))
          slotCopy(d->data[i], s->data[i], ft);
        else
          d->data[i] = s->data[i];
      }
      return;
    }
    case SC::DArr:
      // Retains first, then lets dst hold the new array before the old one is released. This keeps
      // self-assignment valid, and also a source slot that lives inside the old array.
      if (src.a) ++src.a->rc;
      { Slot old = dst; dst.a = src.a; slotRelease(old, t); }
      return;
    case SC::Obj:
      if (src.o) ++src.o->rc;
      objRelease(dst.o);
      dst.o = src.o;
      return;
    case SC::Ref: refSet(dst, src.r.ptr, src.r.owner); return;
    case SC::Exc:
      if (&dst == &src) return;
      delete dst.x;
      dst.x = src.x ? new ExcRep(*src.x) : nullptr;
      return;
    default:
      dst = src;
      return;
  }
}

// Sizes are summed without alignment padding: a record of S32, F80 and Bool gives 4 + 10 + 1 = 15,
// and a static array of three such records gives 45.
std::int64_t typeSize(const TypeDesc& t) {
  switch (t.sc) {
    case SC::Int:
      switch (t.ik) {
        case IntKind::S8: case IntKind::U8: case IntKind::Bool: return 1;
        case IntKind::S16: case IntKind::U16: return 2;
        case IntKind::S32: case IntKind::U32: return 4;
        default: return 8;
      }
    case SC::F64: return t.fk == FloatKind::Single ? 4 : 8;
    case SC::F80: return 10;
    case SC::Var: return 16;
    case SC::Set: return 32;
    case SC::Rec: {
      std::int64_t n = 0;
      for (const TypeDesc* f : t.fieldP) n += typeSize(*f);
      return n;
    }
    case SC::SArr: return static_cast<std::int64_t>(t.count) * typeSize(*t.elemP);
    default: return 4;
  }
}

// Length zero yields null, so a non-null result has at least one element. Record and static array
// elements are built here because their slots need a block before slotCopy can write into them.
ArrRep* arrMake(const TypeDesc& elem, std::size_t len) {
  if (len == 0) return nullptr;
  checkArrayLength(len, elem);
  auto n = static_cast<std::uint32_t>(len);
  ArrRep* a = arrAlloc(elem, n);
  if (elem.sc == SC::Rec || elem.sc == SC::SArr) {
    try {
      for (std::uint32_t i = 0; i < n; ++i) slotInit(a->data[i], elem);
    } catch (...) {
      arrRelease(a);  // the zeroed rest releases as nothing
      throw;
    }
  }
  return a;
}

}  // namespace quorvix::script
