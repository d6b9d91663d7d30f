#pragma once
// Run-time values of the script VM. Every register, global, record field and
// array element is one 16-byte Slot; what it holds is known statically from
// the type of the register, so a slot carries no tag. Strings and dynamic
// arrays are reference counted; records, static arrays, sets and variants are
// owned blocks copied on assignment (value semantics).

#include <atomic>
#include <limits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quorvix {
class Variant;
}

namespace quorvix::script {

struct StrRep;
struct WStrRep;
struct ArrRep;
struct AggRep;
struct SetRep;
struct ObjRef;
struct ExcRep;
struct TypeDesc;

union Slot {
  std::int64_t i;
  double d;
  long double e;
  void* p;
  StrRep* s;
  WStrRep* w;
  ArrRep* a;
  AggRep* g;
  SetRep* set;
  Variant* v;
  ObjRef* o;
  ExcRep* x;
  // A reference: the target slot and, for an element of a dynamic array,
  // the array, kept alive (counted) while the reference exists.
  struct {
    Slot* ptr;
    ArrRep* owner;
  } r;
};
static_assert(sizeof(Slot) == 16);

// Storage classes: how a slot is interpreted, copied and released.
enum class SC : std::uint8_t {
  Int,     // every ordinal (integers, Char, Boolean, enumerations) and Currency, in .i
  F64,     // Single (rounded on store) and Double, in .d
  F80,     // Extended, in .e
  Str,     // AnsiString, .s (nullptr = '')
  WStr,    // WideString, .w (nullptr = '')
  Var,     // Variant, .v owned (nullptr = Empty)
  Set,     // .set owned (nullptr = [])
  Rec,     // record, .g owned block of its fields
  SArr,    // static array, .g owned block of its elements
  DArr,    // dynamic array, .a shared (nullptr = empty)
  Obj,     // host object reference, .o shared weak handle (nullptr = nil)
  Proc,    // procedural value, .i = routine index + 1 (0 = nil)
  Ref,     // address of a slot (var parameters, designators), .ref
  Exc,     // a caught run-time error held by a handler, .x owned
  HostStr, // host variable bound to a std::string, .p
  HostObj, // host variable bound to an object reference, .p
};

inline bool isManaged(SC sc) {
  switch (sc) {
    case SC::Str: case SC::WStr: case SC::Var: case SC::Set: case SC::Rec: case SC::SArr:
    case SC::DArr: case SC::Obj: case SC::Exc: case SC::Ref:
      return true;
    default:
      return false;
  }
}

// ---- the run's memory account ----
// What the VM holds for the run going on on this thread: strings, arrays,
// records, sets and variant cells are charged when made and credited when
// freed. Runs install their account; outside a run nothing is counted.
struct MemoryAccount {
  std::int64_t used = 0;
  std::int64_t limit = std::numeric_limits<std::int64_t>::max();
  bool exceeded = false;
};
extern thread_local constinit MemoryAccount* tMemoryAccount;
// Takes back the charge, marks the account and throws the out-of-memory
// error the run turns into its stop.
[[noreturn]] void memoryExceeded(MemoryAccount& a, std::size_t n);
inline void memCharge(std::size_t n) {
  if (MemoryAccount* a = tMemoryAccount) {
    a->used += static_cast<std::int64_t>(n);
    if (a->used > a->limit) [[unlikely]] memoryExceeded(*a, n);
  }
}
inline void memCredit(std::size_t n) {
  if (MemoryAccount* a = tMemoryAccount) a->used -= static_cast<std::int64_t>(n);
}

// ---- AnsiString ----
struct StrRep {
  std::int32_t rc;
  std::uint32_t len;
  std::uint32_t cap;
  char data[1];
};

// Largest string or array the VM allocates; anything bigger is an
// out-of-memory run-time error rather than an attempt.
inline constexpr std::size_t kMaxStringLength = 256u * 1024u * 1024u;
inline constexpr std::size_t kMaxArrayLength = 16u * 1024u * 1024u;

StrRep* strAlloc(std::size_t len, std::size_t cap);
StrRep* strNew(std::string_view text);
void strFree(StrRep* s);
inline void strAddRef(StrRep* s) { if (s) ++s->rc; }
inline void strRelease(StrRep* s) {
  if (s && --s->rc == 0) strFree(s);
}
inline std::string_view strView(const StrRep* s) {
  return s ? std::string_view(s->data, s->len) : std::string_view();
}
inline std::uint32_t strLen(const StrRep* s) { return s ? s->len : 0; }
// Slot assignment with reference counting.
inline void strAssign(Slot& dst, StrRep* src) {
  strAddRef(src);
  strRelease(dst.s);
  dst.s = src;
}
// Takes ownership of a freshly made rep.
inline void strMoveIn(Slot& dst, StrRep* fresh) {
  strRelease(dst.s);
  dst.s = fresh;
}
inline void strSet(Slot& dst, std::string_view text) { strMoveIn(dst, strNew(text)); }
// Appends in place when the string is unshared and has room; otherwise
// reallocates with geometric growth. `text` may point into dst itself.
void strAppend(Slot& dst, std::string_view text);
void strAppendChar(Slot& dst, char c);
// Makes dst unshared (copy on write) and returns its data.
char* strUnique(Slot& dst);
void strSetLength(Slot& dst, std::int64_t len);

// ---- WideString (UTF-16) ----
struct WStrRep {
  std::int32_t rc;
  std::uint32_t len;
  char16_t data[1];
};
WStrRep* wstrNew(std::u16string_view text);
void wstrFree(WStrRep* s);
inline void wstrAddRef(WStrRep* s) { if (s) ++s->rc; }
inline void wstrRelease(WStrRep* s) {
  if (s && --s->rc == 0) wstrFree(s);
}
inline std::u16string_view wstrView(const WStrRep* s) {
  return s ? std::u16string_view(s->data, s->len) : std::u16string_view();
}
inline void wstrAssign(Slot& dst, WStrRep* src) {
  wstrAddRef(src);
  wstrRelease(dst.w);
  dst.w = src;
}
inline void wstrMoveIn(Slot& dst, WStrRep* fresh) {
  wstrRelease(dst.w);
  dst.w = fresh;
}

// ---- sets: 256 bits ----
struct SetRep {
  std::uint64_t bits[4];
};
inline bool setHas(const SetRep* s, std::int64_t m) {
  return s && m >= 0 && m < 256 && ((s->bits[m >> 6] >> (m & 63)) & 1);
}
SetRep* setMutable(Slot& dst);  // allocates when empty
inline void setRelease(Slot& s) {
  if (s.set) memCredit(sizeof(SetRep));
  delete s.set;
  s.set = nullptr;
}
void setAssign(Slot& dst, const SetRep* src);

// ---- records and static arrays: blocks of slots ----
struct AggRep {
  const TypeDesc* type;
  std::uint32_t count;
  std::uint32_t pad;
  Slot data[1];
};

// ---- dynamic arrays ----
struct ArrRep {
  std::int32_t rc;
  std::uint32_t len;
  const TypeDesc* elem;
  Slot data[1];
};

// ---- host objects ----
// The host's description of a class: `is`, `as` and checked casts walk the
// parent chain by name (case-insensitive).
struct HostClass {
  std::string name;
  const HostClass* parent = nullptr;
};
bool hostClassIs(const HostClass* cls, std::string_view name);

// A weak handle: the host clears `object` when the object dies (or, for a
// handle it extended, checks a weak reference of its own), so a script
// holding the handle sees a freed object instead of dangling memory.
// rc is atomic because a handle table shared by the process may drop its own
// reference from another thread than the one running the script that holds
// the handle; `object` and `cls` belong to the thread using the handle.
struct ObjRef {
  std::atomic<std::int32_t> rc;
  void* object;
  const HostClass* cls;
  // Frees a handle its maker extended (a derived struct with more state);
  // null for a plain handle, which is deleted.
  void (*dispose)(ObjRef*) = nullptr;
};

void arrRelease(ArrRep* a);
// Out of memory for an array longer than the VM allows: the bound counts
// slots, so arrays of large records are bounded too.
void checkArrayLength(std::uint64_t len, const TypeDesc& elem);
// A new array of len zeroed slots (one reference), charged to the run.
ArrRep* arrAlloc(const TypeDesc& elem, std::uint32_t len);
// Stores a value into a Variant slot (a new cell when it has none).
void varStore(Slot& s, Variant&& v);
// A new handle (one reference) on a host object; the host clears `object`
// when the object dies.
ObjRef* objNew(void* object, const HostClass* cls);
void objRelease(ObjRef* o);
// Points a reference slot at target, holding owner (may be null).
void refSet(Slot& s, Slot* target, ArrRep* owner);

// Generic operations driven by the static type.
void slotInit(Slot& s, const TypeDesc& t);     // zero value (allocates record blocks)
void slotRelease(Slot& s, const TypeDesc& t);  // frees what the slot owns, leaves it zero
void slotCopy(Slot& dst, const Slot& src, const TypeDesc& t);  // dst already initialised
// Bytes a value of the type occupies in the language (SizeOf).
std::int64_t typeSize(const TypeDesc& t);

// ---- dynamic arrays made by host code ----
// A new array of len elements of elem (a linked type), each a zero value,
// holding one reference; nullptr for len 0 (the empty array). Longer than
// the VM allows: out of memory.
ArrRep* arrMake(const TypeDesc& elem, std::size_t len);

}  // namespace quorvix::script
