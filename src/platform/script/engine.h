#pragma once
// Embedding API of the script engine.
//
//   ScriptEngine engine;                       // core built-ins installed
//   engine.SetOnCompile([&](CompileContext& c) { c.AddVariable("Output", "string"); });
//   if (!engine.Compile(source)) ... engine.MessagesText() / engine.PreprocessorError();
//   auto script = engine.Compiled();           // or engine.LoadImage(bytes, &error)
//   std::string bytes = script->ToImage();
//   ScriptExecutor run(script);
//   run.SetOnExecute([&](ScriptExecutor& e) { e.BindString("Output", &output); });
//   if (!run.Run()) ... run.LastErrorText();
//
// Plug-ins declare into Declarations() and bind into Routines(): the same
// registry holds the engine's own built-ins.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/compiler/compiler_frontend.h"
#include "platform/script/compiler/declarations.h"
#include "platform/script/compiler/diagnostics.h"
#include "platform/script/library/routine_registry.h"
#include "platform/script/vm/bytecode.h"
#include "platform/script/vm/vm.h"

namespace quorvix::script {

// The only compiler option our host sets; kept switchable.
struct CompilerOptions {
  bool booleanShortCircuit = true;  // icBooleanShortCircuit
  bool integerSlashDivides = true;  // `/` on two integers truncates (the engine's default)
};

// A compiled program: runnable, and convertible to the image bytes.
class CompiledScript {
public:
  explicit CompiledScript(std::shared_ptr<Module> module) : module_(std::move(module)) {}
  std::string ToImage() const;
  const Module& module() const { return *module_; }
  std::shared_ptr<const Module> shared() const { return module_; }
  // The plug-ins' variables this script uses, bound by every executor of it.
  const std::vector<VariableBinding>& PluginVariables() const { return variables_; }
  void SetPluginVariables(std::vector<VariableBinding> v) { variables_ = std::move(v); }

private:
  std::shared_ptr<Module> module_;
  std::vector<VariableBinding> variables_;
};

// What the compile handler sees: declarations of this compilation only
// (host variables, routines bound to host objects), on top of the plug-ins'.
class CompileContext {
public:
  CompileContext(DeclarationRegistry& decls, RoutineRegistry& routines) : decls_(decls), routines_(routines) {}
  DeclarationRegistry& Declarations() { return decls_; }
  // A variable the host supplies by reference when the script runs.
  HostVariable* AddVariable(std::string_view name, std::string_view typeName) {
    return decls_.declareVariable(name, typeName);
  }
  // A routine of this compilation, e.g. one bound to a host object.
  const ExternalRoutine* AddRoutine(std::string_view text, HostFn fn) { return routines_.add(decls_, text, std::move(fn)); }

private:
  DeclarationRegistry& decls_;
  RoutineRegistry& routines_;
};

class ScriptEngine {
public:
  ScriptEngine();
  ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // Plug-in installation target.
  DeclarationRegistry& Declarations() { return *decls_; }
  RoutineRegistry& Routines() { return *routines_; }

  bool UsePreProcessor() const { return usePreProcessor_; }
  void SetUsePreProcessor(bool on) { usePreProcessor_ = on; }
  std::vector<std::string>& Defines() { return defines_; }
  CompilerOptions& Options() { return options_; }
  const std::string& MainFileName() const { return mainFileName_; }
  void SetMainFileName(std::string name) { mainFileName_ = std::move(name); }
  // Called at the start of every compilation from source.
  void SetOnCompile(std::function<void(CompileContext&)> handler) { onCompile_ = std::move(handler); }
  // Called for every include directive (see IncludeHandler).
  void SetOnNeedFile(IncludeHandler handler) { onNeedFile_ = std::move(handler); }

  // Compiles a source text; false on failure (messages or preprocessor error).
  bool Compile(std::string_view source);
  const std::vector<Diagnostic>& Messages() const { return messages_; }
  // Every message in long form, each followed by CR LF.
  std::string MessagesText() const { return joinLongForms(messages_); }
  const std::string& PreprocessorError() const { return preprocessorError_; }
  // The last successful compilation or load.
  std::shared_ptr<CompiledScript> Compiled() const { return compiled_; }

  // Loads an image against the routines registered in Routines() (nothing
  // a compile handler registered). Null with *error set on failure.
  std::shared_ptr<CompiledScript> LoadImage(std::string_view bytes, std::string* error);

private:
  bool compile(std::string_view source);
  std::shared_ptr<CompiledScript> loadImage(std::string_view bytes, std::string* error);

  std::unique_ptr<DeclarationRegistry> decls_;
  std::unique_ptr<RoutineRegistry> routines_;
  bool usePreProcessor_ = true;
  std::vector<std::string> defines_;
  CompilerOptions options_;
  std::string mainFileName_;
  std::function<void(CompileContext&)> onCompile_;
  IncludeHandler onNeedFile_;
  std::vector<Diagnostic> messages_;
  std::string preprocessorError_;
  std::shared_ptr<CompiledScript> compiled_;
  // Declarations of the last compilation, which its program points into.
  std::unique_ptr<DeclarationRegistry> compileDecls_;
  std::unique_ptr<RoutineRegistry> compileRoutines_;
  std::unique_ptr<Program> program_;
};

// Runs one compiled script; host variables are bound in the execute handler
// (or before Run) to the host's own storage.
class ScriptExecutor : public Executor {
public:
  // Binds the plug-ins' variables first: the execute handler may rebind them.
  explicit ScriptExecutor(const std::shared_ptr<CompiledScript>& script)
      : Executor(script->shared()), script_(script) {
    for (const VariableBinding& v : script->PluginVariables()) {
      if (v.str) bindString(v.name, v.str);
      else bindObject(v.name, v.object);
    }
  }
  void SetOnExecute(std::function<void(ScriptExecutor&)> handler) { onExecute_ = std::move(handler); }
  bool BindString(std::string_view name, std::string* target) { return bindString(name, target); }
  // Runs the main block: the execute handler first, then the script.
  bool Run() {
    if (onExecute_) onExecute_(*this);
    return run();
  }
  std::string LastErrorText() const { return lastErrorText(); }
  // Bounds and cancellation (see Executor): 0 = none; Cancel is thread-safe.
  void SetStepLimit(std::uint64_t steps) { setStepLimit(steps); }
  void SetTimeLimit(std::chrono::steady_clock::duration limit) { setTimeLimit(limit); }
  // Bytes one run may hold (default kDefaultMemoryLimit, 1 GiB).
  void SetMemoryLimit(std::uint64_t bytes) { setMemoryLimit(bytes); }
  void Cancel() { cancel(); }

private:
  std::shared_ptr<CompiledScript> script_;
  std::function<void(ScriptExecutor&)> onExecute_;
};

// Binds every import of a module to the routines of the registries (first
// match wins, in order); false with the engine's "Cannot Import" text.
bool bindImports(Module& module, const std::vector<const RoutineRegistry*>& registries, std::string* error);
// The same, with the position of the first call of an import that cannot be bound.
bool bindImports(Module& module, const std::vector<const RoutineRegistry*>& registries, std::string* error,
                 ScriptPosition* where);
// The variable bindings of the registries (first match wins) for the
// module's host variables; names no registry binds are left to the host.
std::vector<VariableBinding> pluginVariables(const Module& module, const std::vector<const RoutineRegistry*>& registries);
// Where the module first calls import `index` (0:0 when it never does).
ScriptPosition importUsePosition(const Module& module, std::uint32_t index);

}  // namespace quorvix::script
