#pragma once
// A small test host: an engine with WriteLn (output collected in memory), the
// host routines the scripts of the tests use, the Classes import and the host
// variables a converter gives scripts: Input ("entrada"), Params (the lines
// Cidade=X and Metodo=Y) and Output (empty before each run).

#include <memory>
#include <string>

#include "platform/rtl/classes/stringlist.h"
#include "platform/script/engine.h"
#include "platform/script/imports/classes.h"

namespace quorvix::script::testing {

struct RunOutcome {
  bool compiled = false;
  std::string compileMessages;  // long forms, or the preprocessor error
  bool ran = false;
  std::string output;           // what WriteLn printed
  std::string errorText;        // the executor's last error text
  ExcRep error;
};

class ScriptHost {
public:
  ScriptHost();
  ScriptEngine& engine() { return engine_; }
  // Compiles and runs in memory; with viaImage, runs the image reloaded from bytes.
  RunOutcome run(const std::string& source, bool viaImage = false);

  const std::string& output() const { return output_; }

private:
  void bindHostVariables(ScriptExecutor& ex);

  ScriptEngine engine_;
  TPSImport_Classes classes_;
  std::string out_;
  std::string input_;
  std::string output_;
  TStringList params_;
  TStringList* paramsRef_ = &params_;
};

}  // namespace quorvix::script::testing
