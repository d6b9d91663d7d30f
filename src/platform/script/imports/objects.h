#pragma once
// How objects of the run-time library (TObject descendants) travel to and
// from scripts, shared by every import plug-in.
//
// Each live object has one script handle, so freeing it through any handle
// clears them all. The handle table also watches the object through a weak
// reference: an object the host destroys (an owner freeing its components)
// reads as freed in scripts, never as dangling memory. Freed or nil
// receivers and arguments raise the engine's null pointer error.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtl/classes/object.h"
#include "platform/script/library/marshal.h"
#include "platform/script/vm/vm.h"

namespace quorvix::script {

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
  TObject* Get(ObjRef* o);
  // The same, nil allowed (nullptr); freed is still an error.
  TObject* GetOrNil(ObjRef* o);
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
  // handle. Objects of the host are refused (the host still holds them).
  void Free(ObjRef* o);
  // Whether the object was created by a script (and not freed since).
  bool ScriptOwned(const TObject* obj);

  // The class tree `is` and `as` walk: plug-ins register every class they
  // declare with its parent (in any order). A handle's class is the
  // object's own class when registered, else a class of its name under
  // the nearest registered ancestor (found through InheritsFrom).
  void RegisterClass(std::string_view name, std::string_view parentName);
  const HostClass* ClassOf(const TObject* obj);

private:
  // Entries outlive their objects (as markers of a freed address) until the
  // address is handed out again; their number stays within the addresses
  // ever handed to scripts.
  struct Entry {
    ObjRef* handle = nullptr;  // the table holds one reference; null once freed
    TWeakRef weak;
    bool scriptOwned = false;
  };
  template <class T>
  static T* cast(TObject* obj) {
    if (auto* t = dynamic_cast<T*>(obj)) return t;
    throw VmError(ErrorKind::CustomError, "Cannot cast an object");
  }
  TObject* lookup(ObjRef* o, bool nilAllowed);
  HostClass* classLocked(std::string_view name);
  const HostClass* classOfLocked(const TObject* obj);
  static void dropLocked(Entry& e);

  std::mutex mu_;
  std::unordered_map<const TObject*, Entry> entries_;
  std::unordered_map<std::string, std::unique_ptr<HostClass>> classes_;  // by upper-case name
  std::vector<HostClass*> registered_;  // classes a plug-in registered, not placeholders
};

// The executors inside a host call on this thread: a script event handler
// runs only while the script that set it is running, so a host that changes
// an object after the run never calls into a finished executor.
class RunScope {
public:
  explicit RunScope(Executor* vm);
  ~RunScope();
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
  static bool Active(const Executor* vm);
};

// A script routine set as a TNotifyEvent (procedure(Sender: TObject)).
struct ScriptNotifyEvent {
  Executor* vm = nullptr;
  const Module* module = nullptr;
  std::uint32_t routine = 0;
  void operator()(TObject* sender) const;
};
// The script routine (index + 1, 0 for nil) a TNotifyEvent calls, when it
// was set by a script of that executor's module.
std::int64_t notifyEventValue(const TNotifyEvent& e, const Executor& vm);
// The TNotifyEvent for a script procedural value (index + 1, 0 = nil).
TNotifyEvent makeNotifyEvent(Executor& vm, std::int64_t procValue);

// A host variable over a field holding an object pointer: reading gives the
// object the field holds now, assigning stores the script's object (nil
// included) into the field, replacing the host's reference. An object of
// another class is refused with "Cannot cast an object".
template <class T>
HostObjectBinding objectField(T** field) {
  return HostObjectBinding{[field]() { return ObjectHandles::Instance().ToScript(*field); },
                           [field](ObjRef* o) { *field = ObjectHandles::Instance().AsOrNil<T>(o); }};
}

// Binds a member through the typed layer inside a RunScope.
template <class F>
void bindMember(RoutineRegistry& reg, std::string_view name, F f) {
  HostFn inner = nativeFn(f);
  reg.bind(
      name,
      [inner](HostCall& c) {
        RunScope scope(&c.vm);
        inner(c);
      },
      nativeSignature<F>());
}

}  // namespace quorvix::script
