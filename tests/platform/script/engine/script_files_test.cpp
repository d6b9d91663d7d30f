// Script-behaviour tests: every file in scripts/ is a program whose expected
// output sits in its comments:
//   // expect: <line>               one line the program prints (WriteLn), in order
//   // expect-runtime-error: <text>  the run fails; the error text contains <text>
//   // expect-compile-error: <text>  compilation fails; the messages contain <text>
// Each program runs twice: compiled in memory, and from its image reloaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "script_host.h"

namespace quorvix::script::testing {
namespace {

namespace fs = std::filesystem;

fs::path scriptsDir() {
  const char* src = std::getenv("QUORVIX_SOURCE_DIR");
  return fs::path(src ? src : ".") / "tests/platform/script/engine/scripts";
}

struct Expectation {
  std::string output;
  std::string runtimeError;
  std::string compileError;
};

Expectation parse(const std::string& text) {
  Expectation e;
  std::istringstream in(text);
  std::string line;
  auto after = [](const std::string& l, const std::string& tag, std::string& out) {
    auto p = l.find(tag);
    if (p == std::string::npos) return false;
    out = l.substr(p + tag.size());
    return true;
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string v;
    if (after(line, "// expect-runtime-error: ", v)) e.runtimeError = v;
    else if (after(line, "// expect-compile-error: ", v)) e.compileError = v;
    else if (after(line, "// expect: ", v)) e.output += v + "\n";
    else if (line.size() >= 10 && line.substr(line.size() - 10) == "// expect:") e.output += "\n";
  }
  return e;
}

class ScriptFiles : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptFiles, RunsAsExpected) {
  std::ifstream f(scriptsDir() / GetParam(), std::ios::binary);
  ASSERT_TRUE(f) << GetParam();
  std::string src((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Expectation e = parse(src);
  ScriptHost host;
  for (bool viaImage : {false, true}) {
    SCOPED_TRACE(viaImage ? "from image" : "in memory");
    RunOutcome o = host.run(src, viaImage);
    if (!e.compileError.empty()) {
      EXPECT_FALSE(o.compiled);
      EXPECT_NE(o.compileMessages.find(e.compileError), std::string::npos) << o.compileMessages;
      return;
    }
    ASSERT_TRUE(o.compiled) << o.compileMessages;
    EXPECT_EQ(o.output, e.output);
    if (e.runtimeError.empty()) {
      EXPECT_TRUE(o.ran) << o.errorText;
    } else {
      EXPECT_FALSE(o.ran);
      EXPECT_NE(o.errorText.find(e.runtimeError), std::string::npos) << o.errorText;
    }
  }
}

std::vector<std::string> scriptNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(scriptsDir(), ec))
    if (entry.path().extension() == ".pas") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptFiles, ::testing::ValuesIn(scriptNames()),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           std::string n = i.param.substr(0, i.param.size() - 4);
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
}  // namespace quorvix::script::testing
