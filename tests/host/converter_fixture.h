#pragma once
// A converter over a scratch script folder holding ok.txt (appends "ok" to
// Input and passes the result on as the next Input) and one script of the
// test's own, with the four ways a script runs.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/zelConverter.h"
#include "support/scratch.h"

namespace quorvix::hosttest {

class ConverterFixture : public ::testing::Test {
protected:
  ConverterFixture(std::string name, std::string source)
      : dir(testsupport::scratchDir()), name_(std::move(name)), source_(std::move(source)) {
    std::filesystem::create_directories(dir + "scripts");
    conv.SetPathScript(dir + "scripts");
    conv.SetPathXsd(dir);
    testsupport::writeFile(dir + "scripts/" + name_ + ".txt", source_);
    testsupport::writeFile(dir + "scripts/ok.txt", "begin\n  Output := Input + 'ok';\n  Input := Output;\nend.");
  }

  // The message of what f raises, or "(no error)".
  static std::string message(const std::function<void()>& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "(no error)";
  }

  struct RunKind {
    const char* name;
    std::function<void()> run;
  };
  // The test's script as the load script, as the output script, compiled
  // (the image made now, under the settings in force) and from its source.
  std::vector<RunKind> everyKindOfRun() {
    const TCompiledScriptBinary image = conv.CompileScript(source_);
    return {
        {"load script", [this] { conv.Execute(name_, "ok", "", ""); }},
        {"output script", [this] { conv.Execute("ok", name_, "", ""); }},
        {"compiled", [this, image] { conv.ExecuteCompiled(image, "", ""); }},
        {"source", [this] { conv.ExecuteSource(source_, "", ""); }},
    };
  }

  std::string dir;
  TzelConverter conv;

private:
  std::string name_;
  std::string source_;
};

}  // namespace quorvix::hosttest
