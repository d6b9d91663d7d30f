#pragma once
// What import plug-ins add around the shared object handles
// (library/object_handles.h): the executors inside a host call, script
// routines as TNotifyEvents, and member bindings that run inside a RunScope.

#include <cstdint>
#include <string_view>

#include "platform/rtl/classes/object.h"
#include "platform/script/library/marshal.h"
#include "platform/script/library/object_handles.h"
#include "platform/script/vm/vm.h"

namespace quorvix::script {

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
