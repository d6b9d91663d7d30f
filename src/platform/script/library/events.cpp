#include "platform/script/library/events.h"

namespace quorvix::script {

ScriptProc ScriptProc::of(Executor& vm, std::int64_t procValue) {
  if (procValue <= 0) return {};
  return ScriptProc{&vm, &vm.module(), static_cast<std::uint32_t>(procValue - 1)};
}

std::int64_t ScriptProc::valueFor(const Executor& on) const {
  if (!vm || module != &on.module()) return 0;
  return static_cast<std::int64_t>(routine) + 1;
}

// The executor is looked at only once it is known to be inside a host call,
// hence alive.
bool ScriptProc::live() const { return vm && Executor::InHostCall(vm) && &vm->module() == module; }

namespace event_detail {

void mismatch() { throw VmError(ErrorKind::TypeMismatch, ""); }

}  // namespace event_detail

}  // namespace quorvix::script
