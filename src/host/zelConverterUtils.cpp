/*
 * Turns a script name into a ready script, preferring the source when both source and image exist.
 * A source is looked up in the cache, compiled only on a miss, and its image is then brought up to
 * date even after a hit. Without a source, the image is loaded and cached under its own path.
 * Failures to find, compile or load a script leave as exceptions.
 */
#include "host/zelConverterUtils.h"

#include "platform/rtl/classes/files.h"
#include "platform/rtl/sysutils/format.h"

namespace quorvix {

namespace {

bool sameBytes(const std::string& fileName, const std::string& bytes) {
  try {
    return ReadFileBytes(fileName) == bytes;
  } catch (const std::exception&) {
    return false;  // unreadable: written again
  }
}

}  // namespace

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
    std::shared_ptr<script::CompiledScript> compiled = cache_.Find(source, text);
    if (!compiled) {
      // Must come before Compile: includes are recorded while it runs, and Store attaches the
      // recorded ones to this source's entry.
      cache_.BeginCompile();
      if (!aScript.Compile(text)) {
        std::string header(kMsgScriptFileCompileFailed);
        std::string::size_type at = header.find("%s");
        // The header holds two %s. Filling the first here leaves one for RaiseCompileFailure: with
        // aName "load" the text names "load", and the messages replace the second.
        header.replace(at, 2, aName);
        RaiseCompileFailure(aScript, header);
      }
      compiled = aScript.Compiled();
      cache_.Store(source, text, compiled);
    }
    // Reached after a cache hit too, so an image deleted or altered since the last call is written
    // again.
    if (!cache_.ImageCurrent(source, image)) {
      // An image already holding these bytes is left as it is (no rewrite, no sync).
      const std::string bytes = compiled->ToImage();
      if (FileSize(image) != static_cast<long long>(bytes.size()) || !sameBytes(image, bytes))
        SaveToBinaryFile(bytes, image);
      cache_.NoteImageWritten(source, image);
    }
    return compiled;
  }
  if (FileExists(image)) {
    // An image holding the bytes loaded last time gives that script again
    // (no verification or decoding per call); a damaged one is never kept.
    std::string bytes = LoadFromBinaryFile(image);
    if (std::shared_ptr<script::CompiledScript> cached = cache_.Find(image, bytes)) return cached;
    std::string error;
    std::shared_ptr<script::CompiledScript> loaded = aScript.LoadImage(bytes, &error);
    if (!loaded) throw Exception(error);
    // Loading an image is not a compilation; the call empties the record so that Store gives this
    // entry no includes and Find compares the image bytes alone.
    cache_.BeginCompile();
    cache_.Store(image, bytes, loaded);
    return loaded;
  }
  throw Exception(std::string(kMsgScriptNotFound) + aName);
}

}  // namespace quorvix
