/*
 * Keeps the process-wide binder in one atomic pointer that is swapped or read whole; the binder
 * stays the caller's.
 */
#include "platform/script/vm/late_binding.h"

#include <atomic>

namespace quorvix::script {

namespace {
std::atomic<LateBinder*> gBinder{nullptr};
}

LateBinder* SetLateBinder(LateBinder* binder) noexcept { return gBinder.exchange(binder, std::memory_order_acq_rel); }
LateBinder* CurrentLateBinder() noexcept { return gBinder.load(std::memory_order_acquire); }

}  // namespace quorvix::script
