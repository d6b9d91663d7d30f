// Bytes -> image loader. The checksum is recomputed first so mutations reach
// the parser and the verifier; any input must load cleanly or be refused.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/script/engine.h"
#include "platform/script/image/image.h"

using namespace quorvix::script;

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
  engine->LoadImage(bytes, &err);
  return 0;
}
