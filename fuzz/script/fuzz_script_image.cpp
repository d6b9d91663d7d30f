// Bytes -> image loader. The checksum is recomputed first so mutations reach
// the parser and the verifier; any input must load cleanly or be refused.
// An image that loads and cannot loop (no backward jumps, no calls of script
// routines, handlers after their ranges) is also run: verified code, however
// crafted, must not crash the VM.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/script/engine.h"
#include "platform/script/image/image.h"

using namespace quorvix::script;

namespace {
bool cannotLoop(const Module& m) {
  for (const VmRoutine& r : m.routines) {
    for (std::size_t pc = 0; pc < r.code.size(); ++pc) {
      const Instr& I = r.code[pc];
      switch (I.op) {
        case OP_CALL: case OP_CALLP: case OP_FORNEXT: case OP_FORPREV: case OP_FORNEXTB: case OP_FORPREVB:
          return false;
        case OP_JMP: case OP_JT: case OP_JF: case OP_JEQ_I: case OP_JNE_I: case OP_JLT_I: case OP_JLE_I:
        case OP_JGT_I: case OP_JGE_I: case OP_TARGET:
          if (static_cast<std::size_t>(I.x) <= pc) return false;
          break;
        default: break;
      }
    }
    for (const TryEntry& t : r.tries)
      if (t.handler < t.end) return false;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScriptEngine* engine = [] {
    auto* e = new ScriptEngine();
    e->Routines().add(e->Declarations(), "procedure WriteLn(const S: string)", [](HostCall&) {});
    return e;
  }();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() >= kImageHeaderSize) {
    std::uint32_t total = 0;
    std::memcpy(&total, bytes.data() + 8, 4);
    if (total >= kImageHeaderSize && total <= bytes.size()) {
      std::uint32_t sum = imageChecksum(std::string_view(bytes).substr(kImageHeaderSize, total - kImageHeaderSize));
      std::memcpy(bytes.data() + 12, &sum, 4);
    }
  }
  std::string err;
  std::shared_ptr<CompiledScript> script = engine->LoadImage(bytes, &err);
  if (script && cannotLoop(script->module())) {
    ScriptExecutor ex(script);
    ex.Run();
  }
  return 0;
}
