#include "host/zelConverter.h"

#include <chrono>

#include "platform/rtl/classes/files.h"
#include "host/zelScriptStringList.h"
#include "platform/rtl/sysutils/strings.h"
#include "utils/zelUtils.h"

namespace quorvix {

namespace {

std::string withTrailingDelimiter(std::string path) {
  EnsureTrailingBackslash(path);
  return path;
}

}  // namespace

TzelConverter::TzelConverter(TComponent* AOwner) : TComponent(AOwner) {
  params_ = std::make_unique<TStringList>();
  engine_ = std::make_unique<script::ScriptEngine>();
  utils_ = CreateUtils();
  InstallPlugins();
}

TzelConverter::~TzelConverter() {
  if (paramsHandle_) {
    if (paramsHandle_->object == params_.get()) paramsHandle_->object = nullptr;
    script::objRelease(paramsHandle_);
    paramsHandle_ = nullptr;
  }
  params_.reset();
  plugins_.clear();
  engine_.reset();
  utils_.reset();
}

std::unique_ptr<TzelConverterUtils> TzelConverter::CreateUtils() { return std::make_unique<TzelConverterUtils>(); }

void TzelConverter::AddPlugin(std::unique_ptr<TzelScriptPlugin> aPlugin) {
  if (!aPlugin) throw Exception(std::string(kMsgAddPluginFailed));
  aPlugin->Install(*engine_);
  plugins_.push_back(std::move(aPlugin));
}

void TzelConverter::InstallPlugins() {
  // The import plug-ins join here in their fixed order as they become
  // available; the engine's core routines are always there. Until the
  // engine's class imports declare TStringList, a local one serves Params.
  InstallScriptStringList(*engine_);
  engine_->SetOnCompile([this](script::CompileContext& c) { DoScriptCompile(c); });
  engine_->SetUsePreProcessor(true);
  engine_->SetOnNeedFile([this](const std::string& origin, std::string& name, std::string& text) {
    return DoNeedFile(origin, name, text);
  });
  engine_->Options().booleanShortCircuit = true;
}

void TzelConverter::DoScriptCompile(script::CompileContext& context) {
  context.AddVariable("PathXsd", "string");
  context.AddVariable("MappingXsdFileName", "string");
  context.AddVariable("Input", "string");
  if (context.Declarations().findClass("TStringList")) context.AddVariable("Params", "TStringList");
  // Datasets and VarelNFSeDS (TzelXSDDataset) join once the dataset's
  // import plug-in declares that class to scripts.
  context.AddVariable("Output", "string");
  context.AddRoutine("procedure Progress(const aProgressMessage: string);", [this](script::HostCall& call) {
    Progress(std::string(call.str(0)));
  });
}

void TzelConverter::DoScriptExecute(script::ScriptExecutor& executor) {
  executor.BindString("PathXsd", &pathXsd_);
  executor.BindString("MappingXsdFileName", &mappingXsdFileName_);
  executor.BindString("Input", &input_);
  if (!paramsHandle_) paramsHandle_ = script::objNew(params_.get(), &ScriptStringListClass());
  executor.bindObject("Params", script::HostObjectBinding{
                                    [this]() -> script::ObjRef* {
                                      ++paramsHandle_->rc;
                                      return paramsHandle_;
                                    },
                                    [this](script::ObjRef* o) {
                                      // nil leaves Params on the converter's own list.
                                      if (!o) o = script::objNew(params_.get(), &ScriptStringListClass());
                                      else ++o->rc;
                                      script::objRelease(paramsHandle_);
                                      paramsHandle_ = o;
                                    }});
  executor.BindString("Output", &output_);
}

bool TzelConverter::DoNeedFile(const std::string& /*OrginFileName*/, std::string& FileName, std::string& Output) {
  // Nested includes resolve against the script folder too.
  const std::string name = withTrailingDelimiter(pathScript_) + FileName;
  if (!FileExists(name)) return false;
  // A file another process holds is waited for, within a bound; a file that
  // cannot be opened for writing for any other reason is read at once.
  if (WaitForFileUnlocked(name, std::chrono::milliseconds(kIncludeWaitMs)) == TFileLockState::Locked)
    throw EFOpenError("Cannot open file \"" + name +
                      "\". The process cannot access the file because it is being used by another process");
  Output = ReadFileBytes(name);
  return true;
}

TStringList* TzelConverter::currentParams() const {
  // A list the script assigned and freed since falls back to the own one.
  TStringList* assigned = ScriptStringListOf(paramsHandle_);
  return assigned ? assigned : params_.get();
}

void TzelConverter::Progress(const std::string& aProgressMessage) {
  TStringList& p = *currentParams();
  DoProgress("[" + p.Values("Cidade") + " - " + p.Values("Metodo") + "] " + aProgressMessage);
}

void TzelConverter::DoProgress(const std::string& aProgressMessage) {
  if (onProgress_) onProgress_(aProgressMessage);
}

std::string TzelConverter::scriptFolder() const { return withTrailingDelimiter(pathScript_); }

void TzelConverter::checkSettings() const {
  if (!DirectoryExists(scriptFolder())) throw Exception(std::string(kMsgInvalidScriptFolder));
  if (!DirectoryExists(pathXsd_)) throw Exception(std::string(kMsgInvalidSchemaFolder));
  if (!Trim(mappingXsdFileName_).empty() && !FileExists(mappingXsdFileName_))
    throw Exception(std::string(kMsgMappingNotFound));
}

void TzelConverter::runPrepared(const std::shared_ptr<script::CompiledScript>& script) {
  script::ScriptExecutor run(script);
  run.SetOnExecute([this](script::ScriptExecutor& e) { DoScriptExecute(e); });
  if (!run.Run()) throw Exception(std::string(kMsgRunFailed) + run.LastErrorText());
}

std::string TzelConverter::Execute(const std::string& aLoadScript, const std::string& aOutputScript,
                                   const std::string& aContent, const std::string& aParams) {
  checkSettings();
  const std::string folder = scriptFolder();
  currentParams()->SetText(aParams);
  input_ = aContent;
  runPrepared(utils_->LoadScript(*engine_, folder, aLoadScript));
  runPrepared(utils_->LoadScript(*engine_, folder, aOutputScript));
  return output_;
}

TCompiledScriptBinary TzelConverter::CompileScript(const std::string& aScript) {
  if (!engine_->Compile(aScript)) RaiseCompileFailure(*engine_, kMsgCompileFailed);
  const std::string image = engine_->Compiled()->ToImage();
  return TCompiledScriptBinary(image.begin(), image.end());
}

std::string TzelConverter::ExecuteCompiled(const TCompiledScriptBinary& aCompiled, const std::string& aInput,
                                           const std::string& aParams) {
  currentParams()->SetText(aParams);
  input_ = aInput;
  const std::string bytes(aCompiled.begin(), aCompiled.end());
  std::string error;
  std::shared_ptr<script::CompiledScript> loaded = engine_->LoadImage(bytes, &error);
  if (!loaded) throw Exception(error);
  runPrepared(loaded);
  return output_;
}

std::string TzelConverter::ExecuteSource(const std::string& aScript, const std::string& aInput,
                                         const std::string& aParams) {
  currentParams()->SetText(aParams);
  input_ = aInput;
  if (!engine_->Compile(aScript)) RaiseCompileFailure(*engine_, kMsgCompileFailed);
  runPrepared(engine_->Compiled());
  return output_;
}

std::string TzelConverter::LoadFromBinaryFile(const std::string& aFileName) {
  return utils_->LoadFromBinaryFile(aFileName);
}

void TzelConverter::SaveToBinaryFile(const std::string& aContent, const std::string& aFileName) {
  utils_->SaveToBinaryFile(aContent, aFileName);
}

}  // namespace quorvix
