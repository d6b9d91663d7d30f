#pragma once
// The conversion host: owns one script engine, declares the host variables
// and Progress when a script is compiled, binds them to its own fields by
// reference when it runs, resolves include files from the script folder and
// runs a load script and an output script over an input text.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/zelConverterUtils.h"
#include "platform/rtl/classes/object.h"
#include "platform/rtl/classes/stringlist.h"
#include "platform/script/engine.h"
#include "platform/script/imports/plugin.h"
#include "xsd/zelPsXsdDataset.h"

namespace quorvix {

// One compiled image, byte for byte as the engine produces it.
using TCompiledScriptBinary = std::vector<std::uint8_t>;

using TOnProgressEvent = std::function<void(const std::string& aProgressMessage)>;

// Message texts (Windows-1252).
inline constexpr std::string_view kMsgInvalidScriptFolder = "Diret\xF3rio dos scripts inv\xE1lido ou inexistente";
inline constexpr std::string_view kMsgInvalidSchemaFolder = "Diret\xF3rio dos schemas XML inv\xE1lido ou inexistente";
inline constexpr std::string_view kMsgMappingNotFound = "Arquivo de mapeamento n\xE3o encontrado";
inline constexpr std::string_view kMsgRunFailed = "Erro durante a execu\xE7\xE3o do script. Mensagem do parser:\r\n";
inline constexpr std::string_view kMsgCompileFailed = "Falha na compila\xE7\xE3o do script :\r\n%s";
inline constexpr std::string_view kMsgAddPluginFailed = "Erro ao adicionar plugin";
inline constexpr std::string_view kMsgInvalidTimeLimit = "Tempo limite de execu\xE7\xE3o inv\xE1lido";
inline constexpr std::string_view kMsgInvalidMemoryLimit = "Limite de mem\xF3ria inv\xE1lido";

class TzelConverter : public TComponent {
  QUORVIX_CLASS(TzelConverter, TComponent)
public:
  explicit TzelConverter(TComponent* AOwner = nullptr);
  ~TzelConverter() override;

  virtual const std::string& PathXsd() const { return pathXsd_; }
  virtual void SetPathXsd(const std::string& v) { pathXsd_ = v; }
  virtual const std::string& MappingXsdFileName() const { return mappingXsdFileName_; }
  virtual void SetMappingXsdFileName(const std::string& v) { mappingXsdFileName_ = v; }
  virtual const std::string& PathScript() const { return pathScript_; }
  virtual void SetPathScript(const std::string& v) { pathScript_ = v; }
  const TOnProgressEvent& OnProgress() const { return onProgress_; }
  virtual void SetOnProgress(TOnProgressEvent handler) { onProgress_ = std::move(handler); }
  // Longest run of each script (load, output, compiled or source), in
  // seconds; 0 = none (the default). Negative or not a number: Exception.
  double TimeLimit() const { return timeLimit_; }
  void SetTimeLimit(double seconds);
  // Memory each script run may hold, in MiB (strings, arrays, records the
  // engine makes); past it the script fails with "Memória insuficiente para
  // o script". 0 = none; 1024 by default. Negative or not a number: Exception.
  double MemoryLimit() const { return memoryLimit_; }
  void SetMemoryLimit(double mebibytes);
  // File access of the scripts: when confined, every file operation a
  // script makes stays inside the script folder, the schema folder, the
  // mapping file's folder, the working folder, the application folder and
  // AllowedFolders() ("Permission denied" outside; queries answer as for a
  // missing file). Off by default; QUORVIX_CONFINE_FILES=1 in the
  // environment turns it on for every converter, QUORVIX_ALLOWED_FOLDERS
  // (folders separated by ':') adds to the list.
  bool ConfineFileAccess() const { return confineFiles_; }
  void SetConfineFileAccess(bool on) { confineFiles_ = on; }
  std::vector<std::string>& AllowedFolders() { return allowedFolders_; }
  // Safe from any thread: stops the conversion running now (its script
  // fails with "Execução interrompida"); without one running, nothing.
  void Cancel();

  script::ScriptEngine& ScriptEngine() { return *engine_; }
  // The installed plug-ins, in installation order.
  const std::vector<std::unique_ptr<script::ScriptPlugin>>& Plugins() const { return plugins_; }
  // The list the host variable Params names now: the converter's own, or
  // the one a script assigned (while it is alive; once freed, the own one).
  TStringList& Params() { return *currentParams(); }
  // The dataset the host variable Datasets names now (the converter's own
  // unless a script or SetDatasets replaced the reference; null for nil or
  // an object freed since).
  ps::TzelPsXSDDataset* Datasets() const { return static_cast<ps::TzelPsXSDDataset*>(datasets_.Get()); }
  // Replaces the reference only: the previous object is neither freed nor touched.
  virtual void SetDatasets(ps::TzelPsXSDDataset* aDatasets);
  const std::string& Input() const { return input_; }
  const std::string& Output() const { return output_; }

  virtual std::string Execute(const std::string& aLoadScript, const std::string& aOutputScript,
                              const std::string& aContent, const std::string& aParams);
  TCompiledScriptBinary CompileScript(const std::string& aScript);
  std::string ExecuteCompiled(const TCompiledScriptBinary& aCompiled, const std::string& aInput,
                              const std::string& aParams);
  // Compiles a source text (Progress available) and runs it at once; nothing
  // is written. For hosts that run one script file directly.
  std::string ExecuteSource(const std::string& aScript, const std::string& aInput, const std::string& aParams);

  virtual std::string LoadFromBinaryFile(const std::string& aFileName);
  virtual void SaveToBinaryFile(const std::string& aContent, const std::string& aFileName);

  // The procedure scripts call: "[Cidade - Metodo] " + message to DoProgress.
  virtual void Progress(const std::string& aProgressMessage);

  // Longest wait for an include file held by someone else.
  static constexpr int kIncludeWaitMs = 30000;

protected:
  // Appends to the plug-in collection; InstallPlugins declares (on demand:
  // see DeclarationRegistry::declareOnDemand) and binds the whole
  // collection, in order, into the engine.
  virtual void AddPlugin(std::unique_ptr<script::ScriptPlugin> aPlugin);
  virtual void DoScriptCompile(script::CompileContext& context);
  virtual void DoScriptExecute(script::ScriptExecutor& executor);
  virtual bool DoNeedFile(const std::string& OrginFileName, std::string& FileName, std::string& Output);
  virtual std::unique_ptr<TzelConverterUtils> CreateUtils();
  virtual void InstallPlugins();
  virtual void DoProgress(const std::string& aProgressMessage);

private:
  std::string scriptFolder() const;
  void checkSettings() const;
  std::vector<std::string> confinementFolders() const;
  void runPrepared(const std::shared_ptr<script::CompiledScript>& script);
  // Each conversion call starts without a cancel request.
  void startConversion();
  TStringList* currentParams();

  std::string pathXsd_;
  std::string mappingXsdFileName_;
  std::string pathScript_;
  TOnProgressEvent onProgress_;
  std::string input_;
  std::string output_;
  std::unique_ptr<TStringList> params_;
  // The list a script assigned to Params, watched: a script that frees it
  // leaves Params on params_ again. Empty while Params names params_.
  TWeakRef assignedParams_;
  std::unique_ptr<ps::TzelPsXSDDataset> ownDatasets_;
  std::unique_ptr<ps::TzelPsXSDDataset> ownVarelNFSeDS_;
  // What the host variables Datasets and VarelNFSeDS name, watched: an
  // object freed since reads as nil.
  TWeakRef datasets_;
  TWeakRef varelNFSeDS_;
  std::unique_ptr<script::ScriptEngine> engine_;
  std::unique_ptr<TzelConverterUtils> utils_;
  std::vector<std::unique_ptr<script::ScriptPlugin>> plugins_;
  bool confineFiles_ = false;
  std::vector<std::string> allowedFolders_;
  double timeLimit_ = 0;
  double memoryLimit_ = static_cast<double>(script::Executor::kDefaultMemoryLimit >> 20);
  // Cancel's view of the conversion: guarded by runLock_.
  std::mutex runLock_;
  script::ScriptExecutor* running_ = nullptr;
  bool cancelled_ = false;
};

}  // namespace quorvix
