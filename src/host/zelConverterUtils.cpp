#include "host/zelConverterUtils.h"

#include "platform/rtl/classes/files.h"
#include "platform/rtl/sysutils/format.h"

namespace quorvix {

std::string TzelConverterUtils::LoadFromBinaryFile(const std::string& aFileName) { return ReadFileBytes(aFileName); }

void TzelConverterUtils::SaveToBinaryFile(const std::string& aContent, const std::string& aFileName) {
  WriteFileBytes(aFileName, aContent);
}

void RaiseCompileFailure(const script::ScriptEngine& engine, std::string_view header) {
  if (!engine.PreprocessorError().empty()) throw Exception(engine.PreprocessorError());
  std::string text(header);
  std::string::size_type at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, engine.MessagesText());
  throw Exception(std::move(text));
}

std::shared_ptr<script::CompiledScript> TzelConverterUtils::LoadScript(script::ScriptEngine& aScript,
                                                                       const std::string& aPath,
                                                                       const std::string& aName) {
  const std::string source = aPath + aName + ".txt";
  const std::string image = aPath + aName + ".bin";
  if (FileExists(source)) {
    std::string text = ReadFileBytes(source);
    if (!aScript.Compile(text)) {
      std::string header(kMsgScriptFileCompileFailed);
      std::string::size_type at = header.find("%s");
      header.replace(at, 2, aName);
      RaiseCompileFailure(aScript, header);
    }
    std::shared_ptr<script::CompiledScript> compiled = aScript.Compiled();
    SaveToBinaryFile(compiled->ToImage(), image);
    return compiled;
  }
  if (FileExists(image)) {
    std::string bytes = LoadFromBinaryFile(image);
    std::string error;
    std::shared_ptr<script::CompiledScript> loaded = aScript.LoadImage(bytes, &error);
    if (!loaded) throw Exception(error);
    return loaded;
  }
  throw Exception(std::string(kMsgScriptNotFound) + aName);
}

}  // namespace quorvix
