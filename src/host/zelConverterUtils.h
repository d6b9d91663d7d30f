#pragma once
// Script files: a script name becomes <folder><name>.txt (source, compiled
// when its text or an include's changed, its image written to
// <folder><name>.bin when the image's bytes change) or, failing that,
// <folder><name>.bin (a compiled image, loaded). Whole-file byte I/O.

#include <memory>
#include <string>
#include <string_view>

#include "host/zelScriptCache.h"
#include "platform/rtl/classes/object.h"
#include "platform/script/engine.h"

namespace quorvix {

// Message texts (Windows-1252).
inline constexpr std::string_view kMsgScriptNotFound = "Arquivo de script n\xE3o encontrado: ";
inline constexpr std::string_view kMsgScriptFileCompileFailed = "Falha na compila\xE7\xE3o do script \"%s\":\r\n%s";

class TzelConverterUtils : public TObject {
  QUORVIX_CLASS(TzelConverterUtils, TObject)
public:
  TzelConverterUtils() = default;

  // Every byte of the file (EFOpenError naming it when it cannot be read).
  virtual std::string LoadFromBinaryFile(const std::string& aFileName);
  // Creates or replaces the file with exactly aContent (EFCreateError).
  virtual void SaveToBinaryFile(const std::string& aContent, const std::string& aFileName);

  // Prepares the script aName of the folder aPath (ending in a delimiter):
  // compiles the source and writes its image beside it, or loads the image.
  // Returns the prepared script; raises on every failure.
  std::shared_ptr<script::CompiledScript> LoadScript(script::ScriptEngine& aScript, const std::string& aPath,
                                                     const std::string& aName);

  // The compiled sources; the include handler reports what it read to it.
  TzelScriptCache& Cache() { return cache_; }

private:
  TzelScriptCache cache_;
};

// The text of a failed compilation: the preprocessor's own message when the
// preprocessor failed (it propagates unchanged), else header + the joined
// long-form messages. header must hold one %s.
[[noreturn]] void RaiseCompileFailure(const script::ScriptEngine& engine, std::string_view header);

}  // namespace quorvix
