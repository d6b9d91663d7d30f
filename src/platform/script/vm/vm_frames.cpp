// Calls and frames: the register stack, entering and leaving frames, a
// script routine called from a host routine, positions of frames.

#include <mutex>
#include <new>

#include <sys/mman.h>

#include "platform/script/vm/vm_internal.h"

namespace quorvix::script {

using namespace vm_detail;

namespace {
// Register stacks outlive their executors: a fresh one costs a mapping and a
// page fault for every page the run touches, twice per conversion. A stack
// is reserved, not committed (the kernel gives pages as they are touched),
// and needs no clearing: every frame zeroes its registers when it is entered.
class StackPool {
public:
  static constexpr std::size_t kBytes = (Executor::kStackSlots + kZeroBlock) * sizeof(Slot);
  static constexpr std::size_t kKeep = 16;  // stacks kept for reuse
  // Pages past this stay mapped but are handed back to the kernel on release.
  static constexpr std::size_t kWarmBytes = std::size_t{1} << 20;

  static StackPool& instance() {
    static StackPool* pool = new StackPool;  // never destroyed: executors may outlive statics
    return *pool;
  }
  Slot* acquire() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!free_.empty()) {
        Slot* s = free_.back();
        free_.pop_back();
        return s;
      }
    }
    void* p = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<Slot*>(p);
  }
  void release(Slot* s) {
    // Cheap where nothing was touched: only a deep run pays for it.
    ::madvise(reinterpret_cast<char*>(s) + kWarmBytes, kBytes - kWarmBytes, MADV_DONTNEED);
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (free_.size() < kKeep) {
        free_.push_back(s);
        return;
      }
    }
    ::munmap(s, kBytes);
  }

private:
  std::mutex mu_;
  std::vector<Slot*> free_;
};
}  // namespace

Executor::Executor(std::shared_ptr<const Module> module) : module_(std::move(module)) {}

Executor::~Executor() {
  while (!frames_.empty()) {
    leaveFrame(frames_.back());
    frames_.pop_back();
  }
  if (stack_) StackPool::instance().release(stack_);
}

void Executor::ensureStack() {
  if (stack_) return;
  stack_ = StackPool::instance().acquire();
  frames_.reserve(kMaxDepth + 16);
}

void Executor::enterRegArgs(const VmRoutine& callee, Slot* nb, const Slot* R, const Instr* args, std::uint32_t n) {
  enterFrame(callee, nb, [R, args](std::uint32_t i) -> const Slot& { return R[argReg(args, i)]; }, n);
}

void Executor::leaveFrame(const Frame& f) { releaseRegs(*f.r, f.base); }

void Executor::releaseRegs(const VmRoutine& r, Slot* base) {
  for (std::uint16_t reg : r.managedRegs) slotRelease(base[reg], module_->types[r.regTypes[reg]]);
}

ScriptPosition Executor::positionOf(const VmRoutine& r, const Instr* pc) const {
  ScriptPosition p;
  std::uint32_t idx = static_cast<std::uint32_t>(pc - r.code.data());
  const LineEntry* best = nullptr;
  for (const LineEntry& l : r.lines) {
    if (l.pc > idx) break;
    best = &l;
  }
  if (best) {
    if (best->module < module_->moduleNames.size()) p.module = module_->moduleNames[best->module];
    p.row = best->row;
    p.col = best->col;
  }
  return p;
}

ScriptPosition Executor::currentPosition() const {
  if (frames_.empty()) return {};
  const Frame& f = frames_.back();
  return positionOf(*f.r, f.pc ? f.pc : f.r->code.data());
}

void Executor::callRoutine(std::uint32_t index, Slot* const* args, std::size_t nargs, Slot* result) {
  const Module& m = *module_;
  if (index >= m.routines.size()) throw VmError(ErrorKind::OutOfProcRange, "");
  const VmRoutine& r = m.routines[index];
  if (nargs != r.nparams || (r.hasResult && !result)) throw VmError(ErrorKind::TypeMismatch, "");
  // Globals live in the main block's frame: a routine runs only inside a run.
  if (frames_.empty() || index == m.mainRoutine) throw VmError(ErrorKind::InternalError, "no script is running");
  // A step, so a host looping over callbacks is bounded too.
  if (--countdown_ == 0) {
    try {
      poll();
    } catch (ScriptFailure&) {
      if (!stopError_.positioned) {  // at the host call that wanted the callback
        const Frame& caller = frames_.back();
        stopError_.pos = positionOf(*caller.r, caller.pc - 1);
        stopError_.positioned = true;
        stopError_.proc = static_cast<std::uint32_t>(caller.r - m.routines.data());
        stopError_.pc = static_cast<std::uint32_t>(caller.pc - 1 - caller.r->code.data());
      }
      throw ScriptFailure{stopError_};
    }
  }
  const Frame& top = frames_.back();
  Slot* base = top.base + top.r->regTypes.size();
  if (frames_.size() >= kMaxDepth || base + r.regTypes.size() > stack_ + kStackSlots)
    throw VmError(ErrorKind::OutOfStackRange, "");
  // A handler called from inside another executor's host call charges this run.
  AccountScope account(&memory_);
  enterFrame(r, base, [args](std::uint32_t i) -> const Slot& { return *args[i]; }, r.nparams);
  std::size_t entry = frames_.size();
  frames_.push_back(Frame{&r, base, r.code.data(), kNoReg});
  if (reentry_ >= kMaxReentry) {
    leaveFrame(frames_.back());
    frames_.pop_back();
    throw VmError(ErrorKind::OutOfStackRange, "");
  }
  Slot* outer = entryResult_;  // calls nest (an event raised inside an event)
  entryResult_ = r.hasResult ? result : nullptr;
  ++reentry_;
  try {
    execute(entry);
  } catch (...) {
    entryResult_ = outer;
    --reentry_;
    throw;
  }
  entryResult_ = outer;
  --reentry_;
}

}  // namespace quorvix::script
