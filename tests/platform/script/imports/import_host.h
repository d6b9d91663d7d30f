#pragma once
// A test host for the standard imports: an engine with WriteLn (output kept
// in memory) and the Classes and DateUtils plug-ins installed, running a
// script in memory and again from its image in a second engine.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/script/engine.h"
#include "platform/script/imports/classes.h"
#include "platform/script/imports/dateutils.h"
#include "support/scratch.h"

namespace quorvix::script::testing {

struct Outcome {
  bool compiled = false;
  bool ran = false;
  std::string messages;  // compiler messages or the load error
  std::string output;
  std::string error;  // the executor's error text
};

class ImportHost {
public:
  ImportHost() { install(engine_); }

  ScriptEngine& engine() { return engine_; }

  void install(ScriptEngine& e) {
    e.Routines().add(e.Declarations(), "procedure WriteLn(const S: string)", [this](HostCall& c) {
      out_ += c.str(0);
      out_ += '\n';
    });
    installPlugins(e, {&classes_, &dates_});
  }

  Outcome run(const std::string& source) {
    Outcome o;
    out_.clear();
    o.compiled = engine_.Compile(source);
    if (!o.compiled) {
      o.messages = engine_.MessagesText() + engine_.PreprocessorError();
      return o;
    }
    ScriptExecutor ex(engine_.Compiled());
    o.ran = ex.Run();
    o.output = out_;
    o.error = ex.LastErrorText();
    return o;
  }

  // Compile here, load the image in a fresh engine with the same plug-ins.
  Outcome runImage(const std::string& source) {
    Outcome o;
    out_.clear();
    o.compiled = engine_.Compile(source);
    if (!o.compiled) {
      o.messages = engine_.MessagesText();
      return o;
    }
    std::string image = engine_.Compiled()->ToImage();
    ScriptEngine loader;
    install(loader);
    std::string err;
    std::shared_ptr<CompiledScript> script = loader.LoadImage(image, &err);
    if (!script) {
      o.compiled = false;
      o.messages = err;
      return o;
    }
    ScriptExecutor ex(script);
    o.ran = ex.Run();
    o.output = out_;
    o.error = ex.LastErrorText();
    return o;
  }

private:
  ScriptEngine engine_;
  TPSImport_Classes classes_;
  TPSImport_DateUtils dates_;
  std::string out_;
};

using testsupport::ScratchDir;

// Replaces every occurrence of `from` in s.
inline std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

}  // namespace quorvix::script::testing
