#include "host/zelConverter.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "platform/rtl/classes/file_access.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/sysutils/strings.h"
#include "host/zelScriptEnvironment.h"
#include "network/zelRede.h"
#include "platform/script/library/binder.h"
#include "platform/script/library/object_handles.h"
#include "utils/zelUtils.h"

namespace quorvix {

namespace {

std::string withTrailingDelimiter(std::string path) {
  EnsureTrailingBackslash(path);
  return path;
}

}  // namespace

TzelConverter::TzelConverter(TComponent* AOwner) : TComponent(AOwner) {
  if (const char* confine = std::getenv("QUORVIX_CONFINE_FILES")) confineFiles_ = std::string_view(confine) == "1";
  if (const char* folders = std::getenv("QUORVIX_ALLOWED_FOLDERS")) {
    std::string_view rest(folders);
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      if (colon != 0) allowedFolders_.emplace_back(rest.substr(0, colon));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  // Scripts' list loads and saves wait for the configured network share;
  // every host (the module, the CLI, a C++ embedder) gets it through here.
  InstallNetworkDriveWait();
  params_ = std::make_unique<TStringList>();
  ownDatasets_ = std::make_unique<ps::TzelPsXSDDataset>();
  ownVarelNFSeDS_ = std::make_unique<ps::TzelPsXSDDataset>();
  datasets_ = ownDatasets_->WeakRef();
  varelNFSeDS_ = ownVarelNFSeDS_->WeakRef();
  engine_ = std::make_unique<script::ScriptEngine>();
  utils_ = CreateUtils();
  InstallPlugins();
}

TzelConverter::~TzelConverter() {
  // A list a script assigned to Params is the script's: not freed here.
  assignedParams_ = TWeakRef();
  params_.reset();
  ownDatasets_.reset();
  ownVarelNFSeDS_.reset();
  plugins_.clear();
  engine_.reset();
  utils_.reset();
}

std::unique_ptr<TzelConverterUtils> TzelConverter::CreateUtils() { return std::make_unique<TzelConverterUtils>(); }

void TzelConverter::AddPlugin(std::unique_ptr<script::ScriptPlugin> aPlugin) {
  if (!aPlugin) throw Exception(std::string(kMsgAddPluginFailed));
  plugins_.push_back(std::move(aPlugin));
}

void TzelConverter::InstallPlugins() {
  // The environment's table, in order; a slot without a plug-in yet is passed over.
  for (const TzelScriptPluginSlot& slot : ScriptPluginTable())
    if (slot.present()) AddPlugin(slot.create());
  // Declarations are made once, for the engine's life: every compilation
  // reuses them. They are made when a compilation first asks for a name a
  // plug-in declares, and the bindings when a program first calls a routine
  // or uses a plug-in variable: a script that needs neither costs no parsing
  // and no binding. Every plug-in notes its declarations before any binds.
  for (const auto& p : plugins_)
    engine_->Declarations().declareOnDemand(
        [plugin = p.get()](script::DeclarationRegistry& d) { plugin->Declare(d); });
  for (const auto& p : plugins_)
    engine_->Routines().bindOnDemand([plugin = p.get()](script::RoutineRegistry& r) { plugin->Bind(r); });
  engine_->SetOnCompile([this](script::CompileContext& c) { DoScriptCompile(c); });
  // Declared for each compilation (DoScriptCompile); bound here as well so
  // that a loaded image calling it finds it.
  engine_->Routines().bindOnDemand([this](script::RoutineRegistry& r) {
    script::bindRoutine(r, "Progress", [this](const std::string& aProgressMessage) { Progress(aProgressMessage); });
  });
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
  context.AddVariable("Output", "string");
  context.AddRoutine("procedure Progress(const aProgressMessage: string);", [this](script::HostCall& call) {
    Progress(std::string(call.str(0)));
  });
  // Params and the two datasets join once an import plug-in declares their
  // class; asked when the script names one of them, so that a script that
  // does not makes no plug-in declare.
  context.Declarations().declareOnDemand({"Params"}, [](script::DeclarationRegistry& d) {
    if (d.findClass("TStringList")) d.declareVariable("Params", "TStringList");
  });
  context.Declarations().declareOnDemand({"Datasets", "VarelNFSeDS"}, [](script::DeclarationRegistry& d) {
    if (d.findClass("TzelXSDDataset")) {
      d.declareVariable("Datasets", "TzelXSDDataset");
      d.declareVariable("VarelNFSeDS", "TzelXSDDataset");
    }
  });
}

void TzelConverter::DoScriptExecute(script::ScriptExecutor& executor) {
  executor.BindString("PathXsd", &pathXsd_);
  executor.BindString("MappingXsdFileName", &mappingXsdFileName_);
  executor.BindString("Input", &input_);
  // Through the shared handle table: the own list is the host's (a script's
  // Free is refused), a script's list keeps its identity and is watched.
  executor.bindObject("Params", script::HostObjectBinding{
                                    [this]() { return script::ObjectHandles::Instance().ToScript(currentParams()); },
                                    [this](script::ObjRef* o) {
                                      // nil leaves Params on the converter's own list.
                                      TStringList* l = script::ObjectHandles::Instance().AsOrNil<TStringList>(o);
                                      assignedParams_ = l && l != params_.get() ? l->WeakRef() : TWeakRef();
                                      script::ObjectHandles::Instance().Keep(o);  // the later scripts use it
                                    }});
  executor.BindString("Output", &output_);
  // Through the shared handle table too: the own datasets are the host's,
  // a dataset a script assigned stays the script's and is watched.
  executor.bindObject("Datasets", script::watchedField<ps::TzelPsXSDDataset>(&datasets_));
  executor.bindObject("VarelNFSeDS", script::watchedField<ps::TzelPsXSDDataset>(&varelNFSeDS_));
}

void TzelConverter::SetDatasets(ps::TzelPsXSDDataset* aDatasets) {
  datasets_ = aDatasets ? aDatasets->WeakRef() : TWeakRef();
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
  utils_->Cache().NoteInclude(name, Output);
  return true;
}

TStringList* TzelConverter::currentParams() {
  if (TObject* assigned = assignedParams_.Get()) return static_cast<TStringList*>(assigned);
  return params_.get();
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

void TzelConverter::SetTimeLimit(double seconds) {
  if (!(seconds >= 0)) throw Exception(std::string(kMsgInvalidTimeLimit));
  // Longer than anyone waits (about 31 years) is no limit in practice, and fits the clock.
  timeLimit_ = std::min(seconds, 1e9);
}

void TzelConverter::SetMemoryLimit(double mebibytes) {
  if (!(mebibytes >= 0)) throw Exception(std::string(kMsgInvalidMemoryLimit));
  // Beyond any machine (1 PiB) is no limit in practice, and fits the byte count.
  memoryLimit_ = std::min(mebibytes, 1024.0 * 1024 * 1024);
}

void TzelConverter::Cancel() {
  std::lock_guard<std::mutex> lock(runLock_);
  cancelled_ = true;
  if (running_) running_->Cancel();
}

void TzelConverter::startConversion() {
  std::lock_guard<std::mutex> lock(runLock_);
  cancelled_ = false;
}

std::vector<std::string> TzelConverter::confinementFolders() const {
  std::vector<std::string> folders{scriptFolder(), pathXsd_, GetCurrentDir(), AppFolder()};
  if (!Trim(mappingXsdFileName_).empty()) folders.push_back(ExtractFilePath(ExpandFileName(mappingXsdFileName_)));
  folders.insert(folders.end(), allowedFolders_.begin(), allowedFolders_.end());
  return folders;
}

void TzelConverter::runPrepared(const std::shared_ptr<script::CompiledScript>& script) {
  std::optional<TFileConfinement> confinement;
  if (confineFiles_) confinement.emplace(confinementFolders());
  // Objects the script created and left to nobody are freed when it ends.
  script::ScriptObjectScope objects;
  script::ScriptExecutor run(script);
  run.SetOnExecute([this](script::ScriptExecutor& e) { DoScriptExecute(e); });
  if (timeLimit_ > 0)
    run.SetTimeLimit(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(timeLimit_)));
  run.SetMemoryLimit(static_cast<std::uint64_t>(memoryLimit_ * 1024 * 1024));
  {
    // A cancel between two scripts of one conversion stops the second at its start.
    std::lock_guard<std::mutex> lock(runLock_);
    running_ = &run;
    if (cancelled_) run.Cancel();
  }
  struct Forget {
    TzelConverter& conv;
    ~Forget() {
      std::lock_guard<std::mutex> lock(conv.runLock_);
      conv.running_ = nullptr;
    }
  } forget{*this};
  if (!run.Run()) throw Exception(std::string(kMsgRunFailed) + run.LastErrorText());
}

std::string TzelConverter::Execute(const std::string& aLoadScript, const std::string& aOutputScript,
                                   const std::string& aContent, const std::string& aParams) {
  startConversion();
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
  startConversion();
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
  startConversion();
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
