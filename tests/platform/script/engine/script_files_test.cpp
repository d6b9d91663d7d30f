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

#include "support/script_host.h"
#include "support/script_programs.h"

namespace quorvix::script::testing {
namespace {

namespace fs = std::filesystem;

fs::path scriptsDir() {
  const char* src = std::getenv("QUORVIX_SOURCE_DIR");
  return fs::path(src ? src : ".") / "tests/platform/script/engine/scripts";
}

class ScriptFiles : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptFiles, RunsAsExpected) {
  std::ifstream f(scriptsDir() / GetParam(), std::ios::binary);
  ASSERT_TRUE(f) << GetParam();
  std::string src((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  testsupport::Expectation e = testsupport::parseExpectations(src);
  testsupport::ScriptHost host(testsupport::ScriptHostSetup::converterLike());
  for (bool viaImage : {false, true}) {
    SCOPED_TRACE(viaImage ? "from image" : "in memory");
    testsupport::ScriptRun o = host.run(src, viaImage);
    if (!e.compileError.empty()) {
      EXPECT_FALSE(o.compiled);
      EXPECT_NE(o.messages.find(e.compileError), std::string::npos) << o.messages;
      return;
    }
    ASSERT_TRUE(o.compiled) << o.messages;
    EXPECT_EQ(o.output, e.output);
    if (e.runtimeError.empty()) {
      EXPECT_TRUE(o.ran) << o.error;
    } else {
      EXPECT_FALSE(o.ran);
      EXPECT_NE(o.error.find(e.runtimeError), std::string::npos) << o.error;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptFiles, ::testing::ValuesIn(testsupport::programsIn(scriptsDir())),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           return testsupport::programTestName(i.param);
                         });

}  // namespace
}  // namespace quorvix::script::testing
