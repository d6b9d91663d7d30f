// A run and its bounds: fresh globals, the step, time and memory budget,
// the stop's error, the error text of the last run.

#include "platform/script/vm/vm_internal.h"

namespace quorvix::script {

using namespace vm_detail;

// The first stop wins: a run already cancelled or past its limit keeps that reason. stop_ must be
// set before stopError(), which picks its message from it.
void Executor::memoryStop() {
  if (stop_ != StopReason::None) return;
  stop_ = StopReason::MemoryLimit;
  stopError_ = stopError();
}

// Gives, for example, "[Runtime error] Main(12:5): " followed by the text of the error kind. It is
// empty after a run that succeeded, because run() resets lastError_ at its start.
std::string Executor::lastErrorText() const {
  if (lastError_.kind == ErrorKind::NoError) return {};
  std::string t = "[Runtime error] " + lastError_.pos.module + "(" + std::to_string(lastError_.pos.row) +
                  ":" + std::to_string(lastError_.pos.col) + "): ";
  t += errorKindText(lastError_.kind, lastError_.param);
  return t;
}

// Reads stop_, so callers set the reason first; a reason other than Cancelled or MemoryLimit gets
// the limit message.
ExcRep Executor::stopError() const {
  ExcRep e;
  e.kind = ErrorKind::CustomError;
  e.param = stop_ == StopReason::Cancelled     ? kMsgRunCancelled
            : stop_ == StopReason::MemoryLimit ? kMsgRunOutOfMemory
                                               : kMsgRunLimitReached;
  return e;
}

// Steps are counted in chunks: the chunk handed out last time is added whole, then the budget is
// checked and the next chunk handed out. Once a stop is set, this throws at every call.
std::int64_t Executor::poll() {
  steps_ += static_cast<std::uint64_t>(chunk_);
  if (stop_ == StopReason::None) {
    // Cancellation is tested first, so it is the reason reported when a limit has also been
    // passed.
    if (cancel_.load(std::memory_order_relaxed))
      stop_ = StopReason::Cancelled;
    else if ((stepLimit_ != 0 && steps_ > stepLimit_) ||
             (hasDeadline_ && std::chrono::steady_clock::now() >= deadline_))
      stop_ = StopReason::LimitReached;
    if (stop_ != StopReason::None) stopError_ = stopError();
  }
  if (stop_ != StopReason::None) {
    // Every later step of this run polls and stops again.
    chunk_ = 0;
    countdown_ = 1;
    throw ScriptFailure{stopError_};
  }
  chunk_ = countdown_ = nextChunk();
  return chunk_;
}

std::int64_t Executor::nextChunk() const {
  // The step past the limit polls: the limit's own steps all run.
  if (stepLimit_ == 0 || stepLimit_ - steps_ >= static_cast<std::uint64_t>(kPollSteps)) return kPollSteps;
  // With a limit of 10, no steps taken and kPollSteps above 10, this gives 11; the next poll
  // counts 11 > 10 and stops. The subtraction is unsigned and needs steps_ <= stepLimit_, which
  // holds because poll() asks for a chunk only when the limit has not been passed.
  return static_cast<std::int64_t>(stepLimit_ - steps_) + 1;
}

// Returns true only when the main routine ended with no error and no stop; otherwise the cause is
// in lastError_.
bool Executor::run() {
  const Module& m = *module_;
  lastError_ = ExcRep{};
  current_ = ExcRep{};
  if (m.mainRoutine >= m.routines.size()) {
    lastError_.kind = ErrorKind::NoMainProc;
    return false;
  }
  if (!frames_.empty()) {  // a run from inside a run is refused
    lastError_.kind = ErrorKind::InternalError;
    return false;
  }
  // Made after the refusals above, so a refused nested run does not wipe the outer run's cancel
  // request. From here on every return clears the flag, and a request meant for this run does not
  // stop the next one.
  struct ClearCancel {
    std::atomic<bool>& flag;
    ~ClearCancel() { flag.store(false, std::memory_order_relaxed); }
  } clearCancel{cancel_};
  memory_ = MemoryAccount{};
  // The account's default limit is the ceiling: memoryLimit_ can lower it but not raise it, and
  // zero leaves it as it is.
  if (memoryLimit_ != 0 && memoryLimit_ < static_cast<std::uint64_t>(memory_.limit))
    memory_.limit = static_cast<std::int64_t>(memoryLimit_);
  AccountScope account(&memory_);
  const VmRoutine& main = m.routines[m.mainRoutine];
  stop_ = StopReason::None;
  stopError_ = ExcRep{};
  steps_ = 0;
  chunk_ = countdown_ = nextChunk();
  const auto now = std::chrono::steady_clock::now();
  hasDeadline_ = timeLimit_.count() > 0;
  // Comparing with the time left before the clock's maximum avoids overflow in now + timeLimit_; a
  // longer limit is cut to that maximum.
  if (hasDeadline_)
    deadline_ = timeLimit_ < std::chrono::steady_clock::time_point::max() - now ? now + timeLimit_
                                                                               : std::chrono::steady_clock::time_point::max();
  // A cancel that arrived before the start is honoured before the stack or globals are touched,
  // and is reported at the main routine's first instruction.
  if (cancel_.load(std::memory_order_relaxed)) {
    stop_ = StopReason::Cancelled;
    lastError_ = stopError();
    lastError_.pos = positionOf(main, main.code.data());
    lastError_.positioned = true;
    lastError_.proc = m.mainRoutine;
    return false;
  }
  try {
    ensureStack();
    // The main routine takes no arguments, so the accessor is never called.
    enterFrame(main, stack_, [](std::uint32_t) -> const Slot& { std::abort(); }, 0);  // the globals
  } catch (VmError& e) {
    // An allocation refused by the run's account is reported as the memory stop, not as the error
    // that carried it.
    if (memory_.exceeded) memoryStop();
    if (stop_ != StopReason::None) {
      lastError_ = stopError_;
    } else {
      lastError_ = ExcRep{};
      lastError_.kind = e.kind;
      lastError_.param = e.param;
    }
    lastError_.pos = positionOf(main, main.code.data());
    lastError_.positioned = true;
    lastError_.proc = m.mainRoutine;
    return false;
  } catch (std::bad_alloc&) {
    lastError_ = ExcRep{};
    lastError_.kind = ErrorKind::OutOfMemory;
    lastError_.pos = positionOf(main, main.code.data());
    lastError_.positioned = true;
    lastError_.proc = m.mainRoutine;
    return false;
  }
  // Must follow enterFrame, which zeroes the whole frame and would wipe the pointers. A variable
  // the host did not bind gets null.
  for (const HostVarDecl& h : m.hostVars) {
    auto it = hostBindings_.find(h.global);
    stack_[h.global].p = it == hostBindings_.end() ? nullptr : it->second;
  }
  // Pushed only once the setup has succeeded: after a failure above, frames_ is still empty and
  // the next run is not refused.
  frames_.push_back(Frame{&main, stack_, main.code.data(), kNoReg});
  try {
    execute(0);
  } catch (ScriptFailure& f) {
    lastError_ = std::move(f.exc);
    return false;
  }
  // A normal return from execute is not yet success: the account may have been exceeded without
  // the error reaching this level.
  if (memory_.exceeded) memoryStop();
  if (stop_ != StopReason::None) {  // a host routine swallowed the stop
    lastError_ = stopError_;
    return false;
  }
  return true;
}

void Executor::raise(ErrorKind kind, std::string param, std::string className) {
  throw VmError(kind, std::move(param), std::move(className));
}

}  // namespace quorvix::script
