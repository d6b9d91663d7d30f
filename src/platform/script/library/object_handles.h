#pragma once
// How objects of the run-time library (TObject descendants) travel to and
// from scripts: one handle table for the process, shared by every import
// plug-in and host (host variables included), and the typed marshalling of
// object parameters and results.
//
// Each live object has one script handle, so freeing it through any handle
// frees it for all. A handle carries the object's weak reference: an object
// the host destroys (an owner freeing its components) reads as freed in
// scripts, never as dangling memory. Freed or nil receivers and arguments
// raise the engine's null pointer error.
//
// Threads: engines on several threads use the table at once.
// - Get / As (every member call) take no lock: they read the handle's weak
//   reference, whose anchor is atomic.
// - The identity map (object -> handle) is split into shards, each behind
//   its own mutex, taken only to hand out a handle (ToScript,
//   ToScriptStored) and by the queries by object (TakeOver(obj),
//   ScriptOwned). Each thread remembers the handles it handed out last:
//   ToScript of one of those objects, still alive, takes no lock.
// - A handle's reference count is atomic: the table drops its reference to
//   the handle of a dead object when the address is handed out again, which
//   may happen on another thread than the one whose script still holds it.
// - A handle's `object` is written only by the thread running a script that
//   holds it (Free, a Get that finds the object dead), and the table never
//   reads it; the owner mark is atomic. One object used by scripts on two
//   threads at once is not supported (the objects of the run-time library
//   are not thread-safe either).
// - Class chains are written when a plug-in registers classes (and when an
//   undeclared class first gets its nearest declared ancestor); later writes
//   happen only when a registration changes the tree.

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/rtl/classes/object.h"
#include "platform/script/library/marshal.h"
#include "platform/script/vm/vm.h"

namespace quorvix::script {

namespace handles_detail {
// dynamic_cast's answers, remembered by each thread: an answer depends only
// on the object's dynamic type (the class whose constructor or destructor
// runs, while one does), where the pointer sits in the whole object, and
// the target type. Deep class trees make the search itself dear.
struct CastKey {
  const std::type_info* dyn;
  const std::type_info* to;
  std::ptrdiff_t at;  // the pointer's offset in the whole object
};
struct CastAnswer {
  CastKey key;
  std::ptrdiff_t delta;  // from the pointer to the target; meaningful when ok
  bool ok;
};
const CastAnswer* recalledCast(const CastKey& k);
void learnCast(const CastKey& k, std::ptrdiff_t delta, bool ok);
[[noreturn]] void castFailed();
}  // namespace handles_detail

class ObjectHandles {
public:
  // One table for the process: plug-ins and hosts pass the same objects.
  static ObjectHandles& Instance();

  // A new reference on the object's handle (nullptr for nil). scriptOwned
  // marks an object a script created: only those may be freed by scripts.
  // obj must be alive (a fresh object, or one the host holds).
  ObjRef* ToScript(TObject* obj, bool scriptOwned = false);
  // For pointers read back from where scripts may have left them (the
  // Objects of a string list): an object freed since reads as nil instead
  // of being touched.
  ObjRef* ToScriptStored(TObject* obj);
  // The live object of a handle; nil or freed: null pointer error.
  TObject* Get(ObjRef* o) { return lookup(o, false); }
  // The same, nil allowed (nullptr); freed is still an error.
  TObject* GetOrNil(ObjRef* o) { return lookup(o, true); }
  // Get, checked against the expected class: "Cannot cast an object".
  template <class T>
  T* As(ObjRef* o) {
    return cast<T>(Get(o));
  }
  template <class T>
  T* AsOrNil(ObjRef* o) {
    TObject* obj = GetOrNil(o);
    return obj ? cast<T>(obj) : nullptr;
  }
  // TObject.Free: destroys an object the script created and clears its
  // handle. Objects of the host, and objects the host took over, are
  // refused with EInvalidPointer.
  void Free(ObjRef* o);
  // The host takes over an object a script created (an owning container or
  // setter now frees it): a later Free from a script is refused. Nil, freed
  // and host objects are left as they are.
  void TakeOver(TObject* obj);
  void TakeOver(ObjRef* o);
  // Whether the object was created by a script, not taken over and not freed since.
  bool ScriptOwned(const TObject* obj);
  // A host object now refers to an object a script created without owning
  // it (a list's Objects, a host variable): the end of the run leaves it
  // alive (see ScriptObjectScope); the script may still Free it.
  void Keep(ObjRef* o);
  void Keep(TObject* obj);

  // The class tree `is` and `as` walk: plug-ins register every class they
  // declare with its parent (in any order). A handle's class is the
  // object's own class when registered, else a class of its name under
  // the nearest registered ancestor (found through InheritsFrom).
  void RegisterClass(std::string_view name, std::string_view parentName);
  const HostClass* ClassOf(const TObject* obj);

private:
  friend class ScriptObjectScope;
  struct Handle;
  struct alignas(64) Shard {
    std::mutex mu;
    // Entries outlive their objects (as markers of a freed address) until
    // the address is handed out again; the table holds one reference on each.
    std::unordered_map<const TObject*, Handle*> handles;
  };
  static constexpr std::size_t kShards = 64;

  template <class T>
  static T* cast(TObject* obj) {
    using namespace handles_detail;
    const CastKey k{&typeid(*obj), &typeid(T),
                    reinterpret_cast<const char*>(obj) - static_cast<const char*>(dynamic_cast<const void*>(obj))};
    if (const CastAnswer* a = recalledCast(k)) {
      if (!a->ok) castFailed();
      return reinterpret_cast<T*>(reinterpret_cast<char*>(obj) + a->delta);
    }
    T* t = dynamic_cast<T*>(obj);
    learnCast(k, t ? reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(obj) : 0, t != nullptr);
    if (!t) castFailed();
    return t;
  }
  static TObject* lookup(ObjRef* o, bool nilAllowed);
  static Shard& shardOf(const TObject* obj);
  Handle* handleLocked(Shard& s, TObject* obj, bool scriptOwned);
  HostClass* classLocked(std::string_view name);

  std::array<Shard, kShards> shards_;
  std::mutex classMu_;  // taken after a shard's mutex, never before
  std::unordered_map<std::string, std::unique_ptr<HostClass>> classes_;  // by upper-case name
  std::vector<HostClass*> registered_;  // classes a plug-in registered, not placeholders
};

// The objects scripts create on this thread while the scope lives (scopes
// nest: the innermost records). Its end frees each one that is still only
// the script's: not freed, not taken over, not kept, not owned by a
// component. Hosts open one around each run, so objects a script forgets
// to free do not outlive it.
class ScriptObjectScope {
public:
  ScriptObjectScope();
  ~ScriptObjectScope();
  ScriptObjectScope(const ScriptObjectScope&) = delete;
  ScriptObjectScope& operator=(const ScriptObjectScope&) = delete;

private:
  friend class ObjectHandles;
  void record(ObjRef* h);
  // Drops the entries that no longer need freeing (keeps the list short in
  // a run that makes and frees many objects).
  void compact();

  std::vector<ObjRef*> created_;  // one reference each
  std::size_t compactAt_ = 1024;
  ScriptObjectScope* outer_;
};

// ---- typed object parameters and results ----
//
//   T*          parameter: a live object of class T; nil or freed: null
//               pointer error; another class: "Cannot cast an object".
//               result: handed out as the host's (a script's Free is refused);
//               nullptr gives nil.
//   Nullable<T> parameter: the same, but nil is allowed (nullptr).
//   Created<T>  result: an object the call made for the script (a
//               constructor): the script owns it and may Free it.
//   Adopted<T>  parameter: a live T that the host takes over when the call
//               returns normally (an owning container's Add): a later Free
//               from the script is refused. A call that fails leaves it the
//               script's.

template <class T>
class Nullable {
public:
  Nullable() = default;
  explicit Nullable(T* p) : p_(p) {}
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  operator T*() const { return p_; }

private:
  T* p_ = nullptr;
};

template <class T>
class Created {
public:
  explicit Created(T* p) : p_(p) {}
  T* get() const { return p_; }

private:
  T* p_;
};

template <class T>
class Adopted {
public:
  Adopted() : p_(nullptr), handle_(nullptr), exceptions_(0) {}
  explicit Adopted(ObjRef* o)
      : p_(ObjectHandles::Instance().As<T>(o)), handle_(o), exceptions_(std::uncaught_exceptions()) {}
  Adopted(Adopted&& other) noexcept : p_(other.p_), handle_(other.handle_), exceptions_(other.exceptions_) {
    other.handle_ = nullptr;
  }
  // A copy (a binding taking the parameter by value) only looks at the
  // object: the take-over stays with the marshalling's own holder.
  Adopted(const Adopted& other) : p_(other.p_), handle_(nullptr), exceptions_(other.exceptions_) {}
  Adopted& operator=(const Adopted&) = delete;
  ~Adopted() {
    if (handle_ && std::uncaught_exceptions() == exceptions_) ObjectHandles::Instance().TakeOver(handle_);
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  operator T*() const { return p_; }

private:
  T* p_;
  ObjRef* handle_;
  int exceptions_;
};

template <class T>
struct SlotConv<T*, std::enable_if_t<std::is_base_of_v<TObject, T>>> {
  static constexpr SC sc = SC::Obj;
  static T* get(const Slot& s) { return ObjectHandles::Instance().As<T>(s.o); }
  static void put(Slot& s, T* obj) {
    ObjRef* h = ObjectHandles::Instance().ToScript(const_cast<std::remove_const_t<T>*>(obj));
    objRelease(s.o);
    s.o = h;
  }
};
template <class T>
struct SlotConv<Nullable<T>> {
  static constexpr SC sc = SC::Obj;
  static Nullable<T> get(const Slot& s) { return Nullable<T>(ObjectHandles::Instance().AsOrNil<T>(s.o)); }
};
template <class T>
struct SlotConv<Created<T>> {
  static constexpr SC sc = SC::Obj;
  static void put(Slot& s, const Created<T>& c) {
    ObjRef* h = ObjectHandles::Instance().ToScript(c.get(), true);
    objRelease(s.o);
    s.o = h;
  }
};
template <class T>
struct SlotConv<Adopted<T>> {
  static constexpr SC sc = SC::Obj;
  static Adopted<T> get(const Slot& s) { return Adopted<T>(s.o); }
};

// A host variable over a field holding an object pointer: reading gives the
// object the field holds now, assigning stores the script's object (nil
// included) into the field, replacing the host's reference. An object of
// another class is refused with "Cannot cast an object".
template <class T>
HostObjectBinding objectField(T** field) {
  return HostObjectBinding{[field]() { return ObjectHandles::Instance().ToScript(*field); },
                           [field](ObjRef* o) {
                             *field = ObjectHandles::Instance().AsOrNil<T>(o);
                             ObjectHandles::Instance().Keep(o);
                           }};
}

// The same over a weak reference: the variable reads as nil once the object
// it names is freed (by a script or by the host); assigning makes it name
// the script's object without taking it over.
template <class T>
HostObjectBinding watchedField(TWeakRef* ref) {
  return HostObjectBinding{[ref]() { return ObjectHandles::Instance().ToScript(ref->Get()); },
                           [ref](ObjRef* o) {
                             T* obj = ObjectHandles::Instance().AsOrNil<T>(o);
                             *ref = obj ? obj->WeakRef() : TWeakRef();
                             ObjectHandles::Instance().Keep(o);
                           }};
}

}  // namespace quorvix::script
