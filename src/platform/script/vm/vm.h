#pragma once
// The register VM: runs a linked, verified Module. Script-to-script calls do
// not recurse natively (an explicit frame stack); a host routine that calls
// back into the script (events) re-enters through callRoutine.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/script/vm/bytecode.h"
#include "platform/script/vm/errors.h"

namespace quorvix::script {

class Executor;

// Texts of the stops an embedder asks for (Windows-1252).
inline constexpr std::string_view kMsgRunCancelled = "Execu\xE7\xE3o interrompida";
inline constexpr std::string_view kMsgRunLimitReached = "Tempo limite de execu\xE7\xE3o excedido";
inline constexpr std::string_view kMsgRunOutOfMemory = "Mem\xF3ria insuficiente para o script";

// Why a run ended early at the embedder's request.
enum class StopReason : std::uint8_t { None, Cancelled, LimitReached, MemoryLimit };

// An error that already carries its position (re-raised, or escaping a
// nested run through a host routine). Host code calling a script routine
// (an event) may catch it as a VmError; left to pass, or rethrown, the
// calling script sees the routine's own error and position.
struct ScriptFailure : VmError {
  ExcRep exc;
  explicit ScriptFailure(ExcRep e) : VmError(e.kind, e.param, e.className), exc(std::move(e)) {}
};

// How the VM reaches a host variable of object type: get returns a new
// reference to the object the host field holds now (nullptr for nil), set
// stores the script's object (borrowed handle, may be null) into the field.
struct HostObjectBinding {
  std::function<ObjRef*()> get;
  std::function<void(ObjRef*)> set;
};

// What a host routine sees: its arguments (a by-reference argument is the
// address of the caller's slot) and the result slot, already zeroed.
struct HostCall {
  Executor& vm;
  const ImportDecl& decl;
  Slot* const* args;
  Slot* result;

  Slot& arg(std::size_t i) const { return decl.params[i].byRef ? *args[i]->r.ptr : *args[i]; }
  std::string_view str(std::size_t i) const { return strView(arg(i).s); }
  std::int64_t integer(std::size_t i) const { return arg(i).i; }
  void setResult(std::string_view s) const { strSet(*result, s); }
};

class Executor {
public:
  // Limits that turn runaway scripts into run-time errors.
  static constexpr std::size_t kMaxDepth = 4000;
  static constexpr std::size_t kStackSlots = std::size_t{1} << 20;
  // Script -> host -> script nesting uses the native stack: bounded on its own.
  static constexpr std::size_t kMaxReentry = 200;
  static constexpr std::uint64_t kDefaultMemoryLimit = std::uint64_t{1} << 30;

  explicit Executor(std::shared_ptr<const Module> module);
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  const Module& module() const { return *module_; }

  // Host variables: bind by name (case-insensitive) to the host's storage.
  // False when the module declares no such variable or its type differs.
  bool bindString(std::string_view name, std::string* target);
  bool bindObject(std::string_view name, HostObjectBinding binding);

  // Bounds on one run, counted in steps (backward jumps taken, calls of
  // script routines, host callbacks into the script). A run past its bound
  // stops with kMsgRunLimitReached at the script's position. The script's
  // except parts do not see the stop; its finally parts run, still stopped at
  // their first step. 0 = no bound (the default). Each run() starts afresh.
  void setStepLimit(std::uint64_t steps) { stepLimit_ = steps; }
  void setTimeLimit(std::chrono::steady_clock::duration limit) { timeLimit_ = limit; }
  // The memory one run may hold at once, in bytes (strings, arrays, records,
  // sets and variant cells the VM makes; see MemoryAccount). Going past it
  // stops the run like a step bound, with kMsgRunOutOfMemory. 0 = no bound.
  void setMemoryLimit(std::uint64_t bytes) { memoryLimit_ = bytes; }
  std::uint64_t memoryLimit() const { return memoryLimit_; }
  // Bytes the VM holds for the run going on (or held when the last one ended).
  std::int64_t memoryInUse() const { return memory_.used; }
  // Safe from any thread: the run going on stops like a bound, with
  // kMsgRunCancelled. A request made while no run is going stops the next
  // run at its start; run() clears the request when it returns.
  void cancel() { cancel_.store(true, std::memory_order_relaxed); }
  // Why the last run stopped early (None when it was not stopped).
  StopReason stopReason() const { return stop_; }

  // Runs the main block from fresh globals. False on a run-time error.
  bool run();
  // Calls a script routine from inside a host routine (events): args are
  // the values of its parameters (the target slot for a var parameter is a
  // reference), result receives a function's value. An error the routine
  // does not handle propagates as a C++ exception through the host routine
  // into the calling script, as Pascal would.
  void callRoutine(std::uint32_t index, Slot* const* args, std::size_t nargs, Slot* result);
  // The routine a procedural value designates, or -1 for nil.
  static std::int64_t procIndex(const Slot& procValue) { return procValue.i - 1; }
  // Whether vm is inside a host routine on this thread (every host call
  // marks it): a script event handler runs only then, so host code that
  // fires an event after the run never calls into a finished executor.
  static bool InHostCall(const Executor* vm);

  const ExcRep& lastError() const { return lastError_; }
  // "[Runtime error] module(row:col): text".
  std::string lastErrorText() const;

  // The error being handled (ExceptionType / ExceptionParam).
  const ExcRep& currentException() const { return current_; }

  // Position of the statement executing in the innermost frame.
  ScriptPosition currentPosition() const;

private:
  struct Frame {
    const VmRoutine* r;
    Slot* base;
    // Saved position: for a frame that called another, the instruction its
    // callee returns to.
    const Instr* pc;
    std::uint16_t dest;  // caller register receiving the result, or kNoReg
  };
  // The frames of script routines: one block reserved at the first run, so a
  // call neither checks a capacity nor moves a frame (every push is checked
  // against kMaxDepth first).
  class FrameStack {
  public:
    void reserve(std::size_t n) {
      if (base_) return;
      base_ = std::make_unique<Frame[]>(n);
      top_ = base_.get();
    }
    bool empty() const { return top_ == base_.get(); }
    std::size_t size() const { return static_cast<std::size_t>(top_ - base_.get()); }
    Frame* data() { return base_.get(); }
    Frame& back() { return top_[-1]; }
    const Frame& back() const { return top_[-1]; }
    Frame& operator[](std::size_t i) { return base_[i]; }
    Frame* push(const Frame& f) {
      *top_ = f;
      return top_++;
    }
    void push_back(const Frame& f) { push(f); }
    void pop_back() { --top_; }
    // Pops down to f, which becomes the innermost frame.
    void popTo(Frame* f) { top_ = f + 1; }

  private:
    std::unique_ptr<Frame[]> base_;
    Frame* top_ = nullptr;
  };

  // The register stack, taken from the process's spare stacks at the first run.
  void ensureStack();
  void initGlobals();
  void releaseGlobals();
  // Every frame of a script routine is built here: its registers zeroed,
  // argAt(i) (i < n) copied into parameter i, its records made; on failure
  // nothing is left held.
  template <class ArgAt>
  void enterFrame(const VmRoutine& r, Slot* base, ArgAt argAt, std::uint32_t n);
  // A call from the dispatch loop: the arguments in the caller's registers R
  // named by the words at args. A routine holding nothing copies bits only.
  void enterCall(const VmRoutine& callee, Slot* nb, const Slot* R, const Instr* args, std::uint32_t n);
  // Its frame for a routine that holds something (out of the dispatch loop's way).
  void enterRegArgs(const VmRoutine& callee, Slot* nb, const Slot* R, const Instr* args, std::uint32_t n);
  void leaveFrame(const Frame& f);
  void releaseRegs(const VmRoutine& r, Slot* base);
  // The stop a run takes once its memory account went past the bound.
  void memoryStop();
  // Runs until the frame at depth `entry` returns; errors not handled by then
  // propagate as VmError.
  void execute(std::size_t entry);
  ScriptPosition positionOf(const VmRoutine& r, const Instr* pc) const;
  [[noreturn]] void raise(ErrorKind kind, std::string param, std::string className = {});
  // The slow half of a step: every kPollSteps steps, or at every step once
  // stopped (then it throws). Returns the next countdown.
  std::int64_t poll();
  std::int64_t nextChunk() const;
  ExcRep stopError() const;
  // Steps between looks at the cancel request and the clock.
  static constexpr std::int64_t kPollSteps = 1024;

  std::shared_ptr<const Module> module_;
  Slot* stack_ = nullptr;
  FrameStack frames_;
  bool globalsLive_ = false;
  ExcRep current_;
  ExcRep lastError_;
  std::unordered_map<std::uint32_t, void*> hostBindings_;
  std::unordered_map<std::uint32_t, std::unique_ptr<HostObjectBinding>> objectBindings_;
  Slot* entryResult_ = nullptr;
  std::size_t reentry_ = 0;
  // The step budget: the hot path only counts countdown_ down to 0, where
  // poll() looks and starts the next chunk (countdown_ is never 0 between steps).
  std::uint64_t stepLimit_ = 0;
  std::chrono::steady_clock::duration timeLimit_{};
  std::atomic<bool> cancel_{false};
  std::int64_t countdown_ = kPollSteps;
  std::int64_t chunk_ = kPollSteps;  // what countdown_ started from
  std::uint64_t steps_ = 0;          // steps before the current chunk
  bool hasDeadline_ = false;
  std::chrono::steady_clock::time_point deadline_;
  StopReason stop_ = StopReason::None;
  ExcRep stopError_;  // positioned where the run was stopped
  std::uint64_t memoryLimit_ = kDefaultMemoryLimit;
  MemoryAccount memory_;
};

}  // namespace quorvix::script
