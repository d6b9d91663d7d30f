#include "platform/script/library/routine_registry.h"

#include <atomic>

namespace quorvix::script {

namespace {
// Binding ids are unique across registries so a symbol never binds to the
// wrong registry's callable.
std::atomic<std::uint64_t> nextBase{1};
constexpr std::uint64_t kRegistrySpan = std::uint64_t{1} << 32;
}  // namespace

RoutineRegistry::RoutineRegistry() : base_(nextBase.fetch_add(1) * kRegistrySpan) {}

const ExternalRoutine* RoutineRegistry::add(DeclarationRegistry& decls, std::string_view text, HostFn fn,
                                            CoreOp core) {
  auto e = std::make_unique<RoutineEntry>();
  e->declarationText = std::string(text);
  e->fn = std::move(fn);
  e->core = core;
  e->bindingId = base_ + (++counter_);
  ExternalRoutine* r = decls.declareRoutine(text, e->bindingId);
  if (!r) return nullptr;
  e->name = r->name;
  byName_[upperName(r->name)] = e.get();
  byId_[e->bindingId] = e.get();
  entries_.push_back(std::move(e));
  return r;
}

const ExternalRoutine* RoutineRegistry::add(DeclarationRegistry& decls, std::string_view text, HostFn fn,
                                            BindingSignature sig, CoreOp core) {
  const ExternalRoutine* r = add(decls, text, std::move(fn), core);
  if (r) {
    entries_.back()->signature = std::move(sig);
    entries_.back()->signatureKnown = true;
  }
  return r;
}

void RoutineRegistry::bind(std::string_view name, HostFn fn) {
  auto e = std::make_unique<RoutineEntry>();
  e->name = std::string(name);
  e->fn = std::move(fn);
  e->bindingId = base_ + (++counter_);
  byName_[upperName(name)] = e.get();
  byId_[e->bindingId] = e.get();
  entries_.push_back(std::move(e));
}

void RoutineRegistry::bind(std::string_view name, HostFn fn, BindingSignature sig) {
  bind(name, std::move(fn));
  entries_.back()->signature = std::move(sig);
  entries_.back()->signatureKnown = true;
}

const RoutineEntry* RoutineRegistry::byBinding(std::uint64_t id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

const RoutineEntry* RoutineRegistry::byName(std::string_view name) const {
  auto it = byName_.find(upperName(name));
  return it == byName_.end() ? nullptr : it->second;
}

void RoutineRegistry::bindVariable(std::string_view name, std::string* target) {
  VariableBinding& v = variables_[upperName(name)];
  v = VariableBinding{std::string(name), target, {}};
}

void RoutineRegistry::bindVariable(std::string_view name, HostObjectBinding binding) {
  VariableBinding& v = variables_[upperName(name)];
  v = VariableBinding{std::string(name), nullptr, std::move(binding)};
}

const VariableBinding* RoutineRegistry::variableByName(std::string_view name) const {
  auto it = variables_.find(upperName(name));
  return it == variables_.end() ? nullptr : &it->second;
}

void RoutineRegistry::clear() {
  entries_.clear();
  byName_.clear();
  byId_.clear();
  variables_.clear();
}

}  // namespace quorvix::script
