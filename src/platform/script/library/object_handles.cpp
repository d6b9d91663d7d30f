#include "platform/script/library/object_handles.h"

#include <algorithm>
#include <atomic>

#include "platform/rtl/exception.h"

namespace quorvix::script {

namespace {

[[noreturn]] void nullPointer() { throw VmError(ErrorKind::NullPointerException, ""); }

// Who may free the object of a handle.
enum Owner : std::uint8_t {
  kHost,       // the host holds it (or it was freed): Free is refused
  kScript,     // a script created it: Free frees it
  kTakenOver,  // a script created it and the host took it over: Free is refused
};

}  // namespace

// The table's handles: the ObjRef the VM sees, with the object's weak
// reference (fixed at creation, so reading it needs no lock) and who owns it.
struct ObjectHandles::Handle : ObjRef {
  Handle(TObject* obj, const HostClass* cls, Owner owner)
      : ObjRef{1, obj, cls, &dispose}, weak(obj->WeakRef()), owner(owner) {}
  static void dispose(ObjRef* o) { delete static_cast<Handle*>(o); }
  static Handle* of(ObjRef* o) { return o->dispose == &dispose ? static_cast<Handle*>(o) : nullptr; }
  // The object while it lives, once the address may hold another object: nullptr.
  TObject* live() const { return weak.Get(); }

  const TWeakRef weak;
  std::atomic<std::uint8_t> owner;
  std::atomic<bool> kept{false};
};

namespace {
thread_local ScriptObjectScope* tObjectScope = nullptr;

// The handles this thread handed out last, by address: scripts pass the
// same few objects over and over (a writer's fields to an event, a dataset
// to its methods). An entry answers only while its handle's object is still
// the one at that address (the weak reference, the table's own test), so a
// freed object is never confused with a new one there; each entry holds a
// reference, so the handle it names outlives it. Only this thread reads or
// writes it: no lock.
struct RecentHandles {
  static constexpr std::size_t kSize = 64;
  struct Entry {
    const TObject* obj;
    ObjRef* handle;
  };
  Entry entries[kSize];
  bool registered;  // the release at thread exit is set up
  bool closed;      // the thread is ending: nothing more is kept
  static std::size_t slotOf(const TObject* obj) {
    auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(obj) >> 4);
    return static_cast<std::size_t>((a * 0x9E3779B97F4A7C15ull) >> 58);
  }
};
static_assert(RecentHandles::kSize == 64, "slotOf takes the top six bits");
// Trivially destructible, so a lookup after the thread's destructors ran
// (a static object's destructor handing out an object) is still defined.
thread_local constinit RecentHandles tRecent{};

struct RecentHandlesRelease {
  bool armed = false;
  ~RecentHandlesRelease() {
    tRecent.closed = true;
    for (RecentHandles::Entry& e : tRecent.entries) {
      objRelease(e.handle);
      e = {nullptr, nullptr};
    }
  }
};
thread_local RecentHandlesRelease tRecentRelease;

void remember(TObject* obj, ObjRef* h) {
  RecentHandles& r = tRecent;
  if (r.closed) return;
  if (!r.registered) {
    r.registered = true;
    tRecentRelease.armed = true;  // constructs it, so its destructor runs at thread exit
  }
  RecentHandles::Entry& e = r.entries[RecentHandles::slotOf(obj)];
  ++h->rc;
  ObjRef* old = e.handle;
  e = {obj, h};
  objRelease(old);
}
}  // namespace

namespace handles_detail {
namespace {
// Direct-mapped by the pair of types. Type descriptions live as long as the
// program (no library is unloaded), so a key never names another type.
constexpr std::size_t kCastAnswers = 64;
struct CastAnswers {
  CastAnswer entries[kCastAnswers];
};
thread_local constinit CastAnswers tCastAnswers{};

std::size_t castSlot(const CastKey& k) {
  auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(k.dyn) ^
                                      (reinterpret_cast<std::uintptr_t>(k.to) >> 3) ^
                                      static_cast<std::uintptr_t>(k.at));
  return static_cast<std::size_t>((h * 0x9E3779B97F4A7C15ull) >> 58);
}
static_assert(kCastAnswers == 64, "castSlot takes the top six bits");
}  // namespace

const CastAnswer* recalledCast(const CastKey& k) {
  const CastAnswer& a = tCastAnswers.entries[castSlot(k)];
  return a.key.dyn == k.dyn && a.key.to == k.to && a.key.at == k.at ? &a : nullptr;
}

void learnCast(const CastKey& k, std::ptrdiff_t delta, bool ok) {
  tCastAnswers.entries[castSlot(k)] = CastAnswer{k, delta, ok};
}

void castFailed() { throw VmError(ErrorKind::CustomError, "Cannot cast an object"); }
}  // namespace handles_detail

ObjectHandles& ObjectHandles::Instance() {
  // Never destroyed: handles may be released by other static objects at exit.
  static ObjectHandles* table = new ObjectHandles;
  return *table;
}

ObjectHandles::Shard& ObjectHandles::shardOf(const TObject* obj) {
  // Fibonacci hashing of the address; the low bits are alignment.
  auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(obj) >> 4);
  return Instance().shards_[(a * 0x9E3779B97F4A7C15ull) >> 58];
}

ObjectHandles::Handle* ObjectHandles::handleLocked(Shard& s, TObject* obj, bool scriptOwned) {
  auto it = s.handles.find(obj);
  if (it != s.handles.end()) {
    Handle* h = it->second;
    if (h->live() == obj) {
      if (scriptOwned) {
        std::uint8_t host = kHost;
        if (h->owner.compare_exchange_strong(host, kScript) && tObjectScope) tObjectScope->record(h);
      }
      ++h->rc;
      return h;
    }
    // The address now holds a new object: the old one is gone. Scripts still
    // holding its handle see that through the weak reference; only the
    // table's reference is dropped here (they may be on other threads).
    s.handles.erase(it);
    objRelease(h);
  }
  auto* h = new Handle(obj, ClassOf(obj), scriptOwned ? kScript : kHost);
  ++h->rc;  // the caller's reference
  s.handles.emplace(obj, h);
  if (scriptOwned && tObjectScope) tObjectScope->record(h);
  return h;
}

ObjRef* ObjectHandles::ToScript(TObject* obj, bool scriptOwned) {
  if (!obj) return nullptr;
  if (!scriptOwned) {
    // A live object has one handle, the table's: a remembered one still
    // naming obj is that handle (a found handle not owned anew only counts).
    const RecentHandles::Entry& e = tRecent.entries[RecentHandles::slotOf(obj)];
    if (e.obj == obj && static_cast<Handle*>(e.handle)->live() == obj) {
      ++e.handle->rc;
      return e.handle;
    }
  }
  Handle* h;
  {
    Shard& s = shardOf(obj);
    std::lock_guard<std::mutex> lock(s.mu);
    h = handleLocked(s, obj, scriptOwned);
  }
  remember(obj, h);  // outside the lock: dropping the old entry may free its handle
  return h;
}

ObjRef* ObjectHandles::ToScriptStored(TObject* obj) {
  if (!obj) return nullptr;
  Shard& s = shardOf(obj);
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.handles.find(obj);
  if (it != s.handles.end() && it->second->live() != obj) return nullptr;  // freed since
  return handleLocked(s, obj, false);
}

TObject* ObjectHandles::lookup(ObjRef* o, bool nilAllowed) {
  if (!o) {
    if (nilAllowed) return nullptr;
    nullPointer();
  }
  if (!o->object) nullPointer();
  Handle* h = Handle::of(o);
  // A handle the host made itself is taken as live: hosts that let objects
  // die under scripts hand them out through ToScript.
  if (!h) return static_cast<TObject*>(o->object);
  TObject* obj = h->live();
  if (!obj) {
    o->object = nullptr;  // `is`, `=` and Assigned-style checks now see it freed too
    nullPointer();
  }
  return obj;
}

void ObjectHandles::Free(ObjRef* o) {
  TObject* obj = lookup(o, false);
  Handle* h = Handle::of(o);
  std::uint8_t owner = kScript;
  if (!h || !h->owner.compare_exchange_strong(owner, kHost)) {
    if (owner == kTakenOver) throw EInvalidPointer("Cannot free an object the host has taken over");
    throw EInvalidPointer("Cannot free an object the script did not create");
  }
  // Every script holding the handle now sees a freed object; the table's
  // entry stays as the marker of a freed address.
  o->object = nullptr;
  // No lock held: destructors may hand other objects to the table.
  delete obj;
}

void ObjectHandles::TakeOver(ObjRef* o) {
  Handle* h = o ? Handle::of(o) : nullptr;
  if (!h || !h->live()) return;
  std::uint8_t script = kScript;
  h->owner.compare_exchange_strong(script, kTakenOver);
}

void ObjectHandles::TakeOver(TObject* obj) {
  if (!obj) return;
  Shard& s = shardOf(obj);
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.handles.find(obj);
  if (it == s.handles.end() || it->second->live() != obj) return;  // never a script's
  std::uint8_t script = kScript;
  it->second->owner.compare_exchange_strong(script, kTakenOver);
}

bool ObjectHandles::ScriptOwned(const TObject* obj) {
  Shard& s = shardOf(obj);
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.handles.find(obj);
  return it != s.handles.end() && it->second->live() == obj && it->second->owner == kScript;
}

void ObjectHandles::Keep(ObjRef* o) {
  if (Handle* h = o ? Handle::of(o) : nullptr) h->kept.store(true, std::memory_order_relaxed);
}

void ObjectHandles::Keep(TObject* obj) {
  if (!obj) return;
  Shard& s = shardOf(obj);
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.handles.find(obj);
  if (it != s.handles.end() && it->second->live() == obj) it->second->kept.store(true, std::memory_order_relaxed);
}

ScriptObjectScope::ScriptObjectScope() : outer_(tObjectScope) { tObjectScope = this; }

void ScriptObjectScope::record(ObjRef* h) {
  if (created_.size() >= compactAt_) {
    compact();
    compactAt_ = std::max<std::size_t>(1024, created_.size() * 2);
  }
  ++h->rc;
  created_.push_back(h);
}

void ScriptObjectScope::compact() {
  std::size_t keep = 0;
  for (ObjRef* o : created_) {
    auto* h = static_cast<ObjectHandles::Handle*>(o);
    if (h->live() && h->owner == kScript && !h->kept.load(std::memory_order_relaxed))
      created_[keep++] = o;
    else
      objRelease(o);
  }
  created_.resize(keep);
}

ScriptObjectScope::~ScriptObjectScope() {
  tObjectScope = outer_;
  // Newest first: an owner made after its parts frees them itself.
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
    auto* h = static_cast<ObjectHandles::Handle*>(*it);
    TObject* obj = h->live();
    auto* component = dynamic_cast<TComponent*>(obj);
    std::uint8_t script = kScript;
    if (obj && !h->kept.load(std::memory_order_relaxed) && !(component && component->Owner()) &&
        h->owner.compare_exchange_strong(script, kHost)) {
      h->object = nullptr;
      delete obj;
    }
    objRelease(h);
  }
}

HostClass* ObjectHandles::classLocked(std::string_view name) {
  std::unique_ptr<HostClass>& c = classes_[upperName(name)];
  if (!c) {
    c = std::make_unique<HostClass>();
    c->name = std::string(name);
  }
  return c.get();
}

void ObjectHandles::RegisterClass(std::string_view name, std::string_view parentName) {
  std::lock_guard<std::mutex> lock(classMu_);
  HostClass* c = classLocked(name);
  // Written only when it changes: running scripts read the chain unlocked.
  HostClass* parent = parentName.empty() ? nullptr : classLocked(parentName);
  if (parent && c->parent != parent) c->parent = parent;
  if (std::find(registered_.begin(), registered_.end(), c) == registered_.end()) registered_.push_back(c);
}

const HostClass* ObjectHandles::ClassOf(const TObject* obj) {
  std::string name = obj->ClassName();
  std::lock_guard<std::mutex> lock(classMu_);
  auto it = classes_.find(upperName(name));
  if (it != classes_.end() && std::find(registered_.begin(), registered_.end(), it->second.get()) != registered_.end())
    return it->second.get();
  // Not declared to scripts: hang it under its deepest declared ancestor.
  const HostClass* best = nullptr;
  int bestDepth = -1;
  for (const HostClass* c : registered_) {
    if (!obj->InheritsFrom(c->name)) continue;
    int depth = 0;
    for (const HostClass* p = c->parent; p; p = p->parent) ++depth;
    if (depth > bestDepth) {
      best = c;
      bestDepth = depth;
    }
  }
  HostClass* own = classLocked(name);
  if (own != best && own->parent != best) own->parent = const_cast<HostClass*>(best);
  return own;
}

}  // namespace quorvix::script
