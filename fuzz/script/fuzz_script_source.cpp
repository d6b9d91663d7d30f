// Source text -> preprocessor, parser, type checker, code generator, image
// writer and loader. Nothing here may crash or hang; compile errors are fine.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/script/engine.h"
#include "platform/script/image/image.h"

using namespace quorvix::script;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScriptEngine* engine = [] {
    auto* e = new ScriptEngine();
    e->Routines().add(e->Declarations(), "procedure WriteLn(const S: string)", [](HostCall&) {});
    e->SetOnNeedFile([](const std::string&, std::string& name, std::string& text) {
      if (name == "a.inc") {
        text = "const IncA = 1;";
        return true;
      }
      if (name == "self.inc") {
        text = "{$I self.inc}";
        return true;
      }
      return false;
    });
    return e;
  }();
  std::string src(reinterpret_cast<const char*>(data), size);
  if (!engine->Compile(src)) return 0;
  std::string image = engine->Compiled()->ToImage();
  std::string err;
  if (!verifyModule(engine->Compiled()->module(), &err)) __builtin_trap();  // generated code must verify
  if (!engine->LoadImage(image, &err)) __builtin_trap();                   // and its image must load
  return 0;
}
