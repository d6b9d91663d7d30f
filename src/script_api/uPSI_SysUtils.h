#pragma once
// TPSImport_SysUtils: a few of the run-time library's string, file and date
// routines and the system's script utility functions (zelScriptFunctions.h).
// The routines sit in one TzelPluginFunctionList of declaration and entry
// point pairs: the plug-in declares and binds from that one list.
//
// Its one-argument RaiseException(Msg) replaces the engine's two-argument
// form for every script compiled while the plug-in is installed (the later
// declaration and binding of a name win).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/imports/plugin.h"
#include "platform/script/library/marshal.h"

namespace quorvix {

// What a call of the script routine runs: the callable and the slot classes
// it reads and writes (checked against compiled code when an image loads).
struct TzelPluginProc {
  script::HostFn fn;
  script::BindingSignature signature;
};

// A C++ callable as an entry point, through the typed marshalling layer.
template <class F>
TzelPluginProc PluginProc(F f) {
  return TzelPluginProc{script::nativeFn(f), script::nativeSignature<F>()};
}

struct TzelPluginFunction {
  std::string Name;         // as scripts call it (ExtractName of the declaration)
  std::string Declaration;  // trimmed
  TzelPluginProc Proc;
};

// Owns its items.
class TzelPluginFunctionList {
public:
  TzelPluginFunctionList() = default;
  virtual ~TzelPluginFunctionList() = default;
  TzelPluginFunctionList(const TzelPluginFunctionList&) = delete;
  TzelPluginFunctionList& operator=(const TzelPluginFunctionList&) = delete;

  // Appends (trimmed declaration, its name, proc); returns the index.
  int Add(std::string_view aDeclaration, TzelPluginProc aProc);
  // The routine name: after dropping the first "procedure", then the first
  // "function" (letter case ignored), what comes before the first '(' or
  // ':', trimmed; '' when there is neither.
  virtual std::string ExtractName(std::string_view aDeclaration) const;
  // From 0; EListError out of range.
  TzelPluginFunction& Items(int i) const;
  int Count() const noexcept { return static_cast<int>(items_.size()); }

private:
  std::vector<std::unique_ptr<TzelPluginFunction>> items_;
};

class TPSImport_SysUtils : public script::ScriptPlugin {
public:
  TPSImport_SysUtils();
  std::string_view Name() const override { return "TPSImport_SysUtils"; }
  void Declare(script::DeclarationRegistry& decls) override;
  void Bind(script::RoutineRegistry& routines) override;

  const TzelPluginFunctionList& Functions() const noexcept { return functions_; }

private:
  TzelPluginFunctionList functions_;
};

}  // namespace quorvix
