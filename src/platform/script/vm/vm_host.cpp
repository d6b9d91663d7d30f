// What the host sees of the VM: its variables bound by name, whether a
// host routine of an executor is running on this thread.

#include "platform/script/vm/names.h"
#include "platform/script/vm/vm_internal.h"

namespace quorvix::script {

namespace vm_detail {
thread_local const HostCallMark* tHostCalls = nullptr;
}  // namespace vm_detail

using namespace vm_detail;

bool Executor::InHostCall(const Executor* vm) {
  for (const HostCallMark* m = tHostCalls; m; m = m->outer)
    if (m->vm == vm) return true;
  return false;
}

bool Executor::bindString(std::string_view name, std::string* target) {
  for (const HostVarDecl& h : module_->hostVars)
    if (sameName(h.name, name)) {
      if (module_->types[h.type].sc != SC::HostStr) return false;
      hostBindings_[h.global] = target;
      return true;
    }
  return false;
}

bool Executor::bindObject(std::string_view name, HostObjectBinding binding) {
  for (const HostVarDecl& h : module_->hostVars)
    if (sameName(h.name, name)) {
      if (module_->types[h.type].sc != SC::HostObj || !binding.get || !binding.set) return false;
      auto& slot = objectBindings_[h.global];
      slot = std::make_unique<HostObjectBinding>(std::move(binding));
      hostBindings_[h.global] = slot.get();
      return true;
    }
  return false;
}

}  // namespace quorvix::script
