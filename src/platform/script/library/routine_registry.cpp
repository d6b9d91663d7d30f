/*
 * Stores host callables under upper-cased names and numeric ids, so that compiled code can find
 * them either way. Entries are owned by one list, and the name and id maps only point into it.
 * Deferred binding steps wait in a queue that every lookup, binding and clear drains first, so
 * queued bindings land before later ones and the latest registration of a name wins.
 */
#include "platform/script/library/routine_registry.h"

#include <atomic>
#include <mutex>

namespace quorvix::script {

namespace {
// Binding ids are unique across registries so a symbol never binds to the
// wrong registry's callable.
std::atomic<std::uint64_t> nextBase{1};
// Each registry gets its own block of 2^32 ids: the first starts at base 4294967296, so its first
// binding is 4294967297. Zero is therefore not handed out.
constexpr std::uint64_t kRegistrySpan = std::uint64_t{1} << 32;
}  // namespace

struct RoutineRegistry::OnDemand {
  // Recursive: the steps bind into, and look up in, the registry.
  std::recursive_mutex mutex;
  std::vector<std::function<void(RoutineRegistry&)>> steps;
  bool running = false;
};

RoutineRegistry::RoutineRegistry() : base_(nextBase.fetch_add(1) * kRegistrySpan) {}

RoutineRegistry::~RoutineRegistry() = default;

void RoutineRegistry::bindOnDemand(std::function<void(RoutineRegistry&)> bind) {
  if (!onDemand_) onDemand_ = std::make_unique<OnDemand>();
  std::lock_guard<std::recursive_mutex> lock(onDemand_->mutex);
  // Only the draining thread can see running set here, since it holds the recursive mutex; a step
  // queued by another step thus runs at once, in its place.
  if (onDemand_->running) return bind(*this);
  onDemand_->steps.push_back(std::move(bind));
  onDemandPending_.store(true, std::memory_order_release);
}

void RoutineRegistry::completeOnDemand() const {
  if (!onDemandPending_.load(std::memory_order_acquire)) return;
  std::lock_guard<std::recursive_mutex> lock(onDemand_->mutex);
  OnDemand& od = *onDemand_;
  // Rechecked under the lock because another thread may have drained the queue meanwhile. The
  // running test stops a step's own bind or lookup from draining again.
  if (!onDemandPending_.load(std::memory_order_relaxed) || od.running) return;
  auto* self = const_cast<RoutineRegistry*>(this);
  // Declared after the lock, so it resets the flags while the mutex is still held, even if a step
  // throws; the steps left are then dropped.
  struct Done {
    RoutineRegistry& reg;
    ~Done() {
      reg.onDemand_->running = false;
      reg.onDemandPending_.store(false, std::memory_order_release);
    }
  } done{*self};
  od.running = true;
  std::vector<std::function<void(RoutineRegistry&)>> steps = std::move(od.steps);
  od.steps.clear();
  for (auto& step : steps) step(*self);
}

const ExternalRoutine* RoutineRegistry::add(DeclarationRegistry& decls, std::string_view text, HostFn fn,
                                            CoreOp core) {
  completeOnDemand();
  auto e = std::make_unique<RoutineEntry>();
  e->declarationText = std::string(text);
  e->fn = std::move(fn);
  e->core = core;
  e->bindingId = base_ + (++counter_);
  ExternalRoutine* r = decls.declareRoutine(text, e->bindingId);
  // A text that fails to parse uses up an id but stores nothing.
  if (!r) return nullptr;
  e->name = r->name;
  // A repeated name repoints here, while the older entry stays reachable by its id.
  byName_[upperName(r->name)] = e.get();
  byId_[e->bindingId] = e.get();
  entries_.push_back(std::move(e));
  return r;
}

const ExternalRoutine* RoutineRegistry::add(DeclarationRegistry& decls, std::string_view text, HostFn fn,
                                            BindingSignature sig, CoreOp core) {
  const ExternalRoutine* r = add(decls, text, std::move(fn), core);
  if (r) {
    // The inner add has just appended this entry, so back() is the right one.
    entries_.back()->signature = std::move(sig);
    entries_.back()->signatureKnown = true;
  }
  return r;
}

void RoutineRegistry::bind(std::string_view name, HostFn fn) {
  completeOnDemand();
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
  completeOnDemand();
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

const RoutineEntry* RoutineRegistry::byName(std::string_view name) const {
  completeOnDemand();
  auto it = byName_.find(upperName(name));
  return it == byName_.end() ? nullptr : it->second;
}

void RoutineRegistry::bindVariable(std::string_view name, std::string* target) {
  completeOnDemand();
  VariableBinding& v = variables_[upperName(name)];
  v = VariableBinding{std::string(name), target, {}};
}

void RoutineRegistry::bindVariable(std::string_view name, HostObjectBinding binding) {
  completeOnDemand();
  VariableBinding& v = variables_[upperName(name)];
  v = VariableBinding{std::string(name), nullptr, std::move(binding)};
}

const VariableBinding* RoutineRegistry::variableByName(std::string_view name) const {
  completeOnDemand();
  auto it = variables_.find(upperName(name));
  return it == variables_.end() ? nullptr : &it->second;
}

void RoutineRegistry::clear() {
  // Drained first, or queued steps would refill the registry afterwards. The id counter keeps
  // running, so old ids find nothing.
  completeOnDemand();
  entries_.clear();
  byName_.clear();
  byId_.clear();
  variables_.clear();
}

}  // namespace quorvix::script
