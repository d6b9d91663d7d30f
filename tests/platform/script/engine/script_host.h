#pragma once
// A small test host: an engine with WriteLn (output collected in memory) and
// the host routines the scripts of the tests use.

#include <memory>
#include <string>

#include "platform/script/engine.h"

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

private:
  ScriptEngine engine_;
  std::string out_;
};

}  // namespace quorvix::script::testing
