#include "platform/script/imports/objects.h"

#include <algorithm>
#include <vector>

#include "platform/rtl/exception.h"

namespace quorvix::script {

namespace {
[[noreturn]] void nullPointer() { throw VmError(ErrorKind::NullPointerException, ""); }

thread_local std::vector<const Executor*> tRunning;
}  // namespace

ObjectHandles& ObjectHandles::Instance() {
  // Never destroyed: handles may be released by other static objects at exit.
  static ObjectHandles* table = new ObjectHandles;
  return *table;
}

void ObjectHandles::dropLocked(Entry& e) {
  if (!e.handle) return;
  e.handle->object = nullptr;  // every script holding it now sees a freed object
  objRelease(e.handle);
  e.handle = nullptr;
  e.scriptOwned = false;
}

ObjRef* ObjectHandles::ToScript(TObject* obj, bool scriptOwned) {
  if (!obj) return nullptr;
  std::lock_guard<std::mutex> lock(mu_);
  auto it = entries_.find(obj);
  if (it != entries_.end()) {
    Entry& e = it->second;
    if (e.handle && e.weak.Get() == obj) {
      e.scriptOwned = e.scriptOwned || scriptOwned;
      ++e.handle->rc;
      return e.handle;
    }
    // The address was reused by a new object: the old one is gone.
    dropLocked(e);
    entries_.erase(it);
  }
  Entry e;
  e.handle = objNew(obj, classOfLocked(obj));
  e.weak = obj->WeakRef();
  e.scriptOwned = scriptOwned;
  ++e.handle->rc;  // the caller's reference
  ObjRef* h = e.handle;
  entries_.emplace(obj, std::move(e));
  return h;
}

ObjRef* ObjectHandles::ToScriptStored(TObject* obj) {
  if (!obj) return nullptr;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = entries_.find(obj);
    if (it != entries_.end() && (!it->second.handle || !it->second.weak.Alive())) return nullptr;
  }
  return ToScript(obj);
}

TObject* ObjectHandles::lookup(ObjRef* o, bool nilAllowed) {
  if (!o) {
    if (nilAllowed) return nullptr;
    nullPointer();
  }
  if (!o->object) nullPointer();
  auto* obj = static_cast<TObject*>(o->object);
  std::lock_guard<std::mutex> lock(mu_);
  auto it = entries_.find(obj);
  if (it != entries_.end() && it->second.handle == o && !it->second.weak.Alive()) {
    dropLocked(it->second);
    nullPointer();
  }
  // A handle the host made itself is taken as live: hosts that let objects
  // die under scripts hand them out through ToScript.
  return obj;
}

TObject* ObjectHandles::Get(ObjRef* o) { return lookup(o, false); }

TObject* ObjectHandles::GetOrNil(ObjRef* o) { return lookup(o, true); }

bool ObjectHandles::ScriptOwned(const TObject* obj) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = entries_.find(obj);
  return it != entries_.end() && it->second.handle && it->second.scriptOwned && it->second.weak.Get() == obj;
}

void ObjectHandles::Free(ObjRef* o) {
  TObject* obj = lookup(o, false);
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = entries_.find(obj);
    if (it == entries_.end() || !it->second.scriptOwned)
      throw EInvalidPointer("Cannot free an object the script did not create");
    dropLocked(it->second);  // the entry stays: the address is now known as freed
    o->object = nullptr;
  }
  // Outside the lock: destructors may hand other objects to the table.
  delete obj;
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
  std::lock_guard<std::mutex> lock(mu_);
  HostClass* c = classLocked(name);
  // Written only when it changes: running scripts read the chain unlocked.
  HostClass* parent = parentName.empty() ? nullptr : classLocked(parentName);
  if (parent && c->parent != parent) c->parent = parent;
  if (std::find(registered_.begin(), registered_.end(), c) == registered_.end()) registered_.push_back(c);
}

const HostClass* ObjectHandles::ClassOf(const TObject* obj) {
  std::lock_guard<std::mutex> lock(mu_);
  return classOfLocked(obj);
}

const HostClass* ObjectHandles::classOfLocked(const TObject* obj) {
  std::string name = obj->ClassName();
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

RunScope::RunScope(Executor* vm) { tRunning.push_back(vm); }

RunScope::~RunScope() { tRunning.pop_back(); }

bool RunScope::Active(const Executor* vm) {
  for (const Executor* e : tRunning)
    if (e == vm) return true;
  return false;
}

void ScriptNotifyEvent::operator()(TObject* sender) const {
  if (!RunScope::Active(vm) || &vm->module() != module) return;
  Slot arg{};
  arg.o = ObjectHandles::Instance().ToScript(sender);
  struct Release {
    Slot& s;
    ~Release() { objRelease(s.o); }
  } release{arg};
  Slot* args[1] = {&arg};
  vm->callRoutine(routine, args, 1, nullptr);
}

std::int64_t notifyEventValue(const TNotifyEvent& e, const Executor& vm) {
  const auto* ev = e.target<ScriptNotifyEvent>();
  if (!ev || ev->module != &vm.module()) return 0;
  return static_cast<std::int64_t>(ev->routine) + 1;
}

TNotifyEvent makeNotifyEvent(Executor& vm, std::int64_t procValue) {
  if (procValue <= 0) return {};
  return ScriptNotifyEvent{&vm, &vm.module(), static_cast<std::uint32_t>(procValue - 1)};
}

}  // namespace quorvix::script
