/*
 * Lets host objects call script routines as event handlers. RunScope keeps a per-thread stack of
 * executors, and a handler runs only while its own is on it. Procedural values are routine indexes
 * plus one, so routine 4 travels as 5 and 0 stays free for nil.
 */
#include "platform/script/imports/objects.h"

#include <vector>

namespace quorvix::script {

namespace {
thread_local std::vector<const Executor*> tRunning;
}  // namespace

RunScope::RunScope(Executor* vm) { tRunning.push_back(vm); }

RunScope::~RunScope() { tRunning.pop_back(); }

bool RunScope::Active(const Executor* vm) {
  for (const Executor* e : tRunning)
    if (e == vm) return true;
  return false;
}

void ScriptNotifyEvent::operator()(TObject* sender) const {
  // The Active test must come first: it only compares addresses, while vm->module() would
  // dereference an executor that may be gone.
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
