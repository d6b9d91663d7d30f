#pragma once
// The routine registry: one mechanism for the engine's built-in routines and
// the host plug-ins' routines. A routine is declared by its Pascal
// declaration text (the front end parses it into a symbol) and bound to a
// C++ callable by name; compiled code and loaded images find the callable
// through the name, the one registered last winning.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/script/compiler/declarations.h"
#include "platform/script/vm/bytecode.h"
#include "platform/script/vm/vm.h"

namespace quorvix::script {

// Built-ins the code generator compiles to instructions instead of calls.
enum class CoreOp : std::uint8_t {
  None,
  Pos,
  Delete,
  Insert,
  StrGet,
  StrSet,
  WStrGet,
  WStrSet,
  RaiseException,
  RaiseLastException,
  ExceptionType,
  ExceptionParam,
  Trunc,
  Round,
};

// What the typed layer knows of a parameter or result beyond its class.
struct BoundDetail {
  bool elemKnown = false;  // a dynamic array whose element class is elemSc
  SC elemSc = SC::Int;
  bool out = false;        // an `out` parameter (Out<T>): starts cleared
};

// The storage classes a binding reads and writes, checked against the
// signature the compiled code calls with.
struct BindingSignature {
  std::vector<ImportParam> params;  // type index unused
  bool hasResult = false;
  SC resultSc = SC::Int;
  std::vector<BoundDetail> details;  // parallel to params, or empty (unknown)
  BoundDetail resultDetail;
};

// A plug-in's global variable (declared with declareVariable), bound by
// reference like a host variable: a string, or an object through get/set.
struct VariableBinding {
  std::string name;
  std::string* str = nullptr;
  HostObjectBinding object;  // when str is null
};

struct RoutineEntry {
  std::string name;
  std::string declarationText;
  HostFn fn;
  CoreOp core = CoreOp::None;
  BindingSignature signature;
  bool signatureKnown = false;  // false: accept whatever the declaration says
  std::uint64_t bindingId = 0;
};

class RoutineRegistry {
public:
  RoutineRegistry();
  ~RoutineRegistry();
  RoutineRegistry(const RoutineRegistry&) = delete;
  RoutineRegistry& operator=(const RoutineRegistry&) = delete;

  // Declares `text` in `decls` and binds its name to fn. Returns the symbol,
  // or nullptr when the text does not parse (the reason is in decls.errors()).
  const ExternalRoutine* add(DeclarationRegistry& decls, std::string_view text, HostFn fn,
                             CoreOp core = CoreOp::None);
  const ExternalRoutine* add(DeclarationRegistry& decls, std::string_view text, HostFn fn,
                             BindingSignature sig, CoreOp core = CoreOp::None);

  // Binds a callable to a name declared elsewhere (a class member
  // "TStrings.Add", a property accessor "TStrings.Count:get").
  void bind(std::string_view name, HostFn fn);
  void bind(std::string_view name, HostFn fn, BindingSignature sig);

  // Plug-in variables: every module compiled or loaded against this
  // registry binds them, unless its host binds the name itself.
  void bindVariable(std::string_view name, std::string* target);
  void bindVariable(std::string_view name, HostObjectBinding binding);
  const VariableBinding* variableByName(std::string_view name) const;

  const RoutineEntry* byBinding(std::uint64_t id) const;
  // The entry registered last under the name (case-insensitive).
  const RoutineEntry* byName(std::string_view name) const;
  void clear();

  // Bindings made when first needed (a plug-in's Bind step): `bind` runs,
  // after the on-demand steps before it, at the first lookup, or before the
  // next binding or clear(); a program that calls nothing and uses no
  // plug-in variable never needs them.
  void bindOnDemand(std::function<void(RoutineRegistry&)> bind);
  // Makes the pending on-demand bindings now.
  void bindPending() { completeOnDemand(); }

private:
  struct OnDemand;
  void completeOnDemand() const;
  std::vector<std::unique_ptr<RoutineEntry>> entries_;
  std::unordered_map<std::string, RoutineEntry*> byName_;
  std::unordered_map<std::uint64_t, RoutineEntry*> byId_;
  std::unordered_map<std::string, VariableBinding> variables_;  // by upper-case name
  std::uint64_t base_;
  std::uint64_t counter_ = 0;
  std::unique_ptr<OnDemand> onDemand_;
  std::atomic<bool> onDemandPending_{false};
};

}  // namespace quorvix::script
