// Every file in scripts/ is a program run through the converter (all its
// plug-ins installed), in memory and from its compiled image. Expected
// results sit in its comments:
//   // expect: <line>               one line the program writes, in order
//   // expect-runtime-error: <text>  the run fails; the message contains <text>
//   // expect-compile-error: <text>  compilation fails; the message contains <text>
// Programs are UTF-8 files, run as Windows-1252 text; they include writeln.inc (WriteLn appends a line to Output) and
// find a scratch folder of their own in Params.Values['Dir'].
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/zelConverter.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/codepage.h"
#include "support/script_programs.h"

namespace quorvix {
namespace {

namespace fs = std::filesystem;

fs::path scriptsDir() {
  const char* src = std::getenv("QUORVIX_SOURCE_DIR");
  return fs::path(src ? src : ".") / "tests/script_api/scripts";
}

fs::path scratchFor(const std::string& name) {
  const char* t = std::getenv("QUORVIX_TEST_TMP");
  fs::path p = fs::path(t ? t : "/tmp/quorvix-script-api") / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

class ScriptApiFiles : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptApiFiles, RunsAsExpected) {
  std::ifstream f(scriptsDir() / GetParam(), std::ios::binary);
  ASSERT_TRUE(f) << GetParam();
  // Written in UTF-8, run as the system's Windows-1252 text.
  const std::string src =
      Utf8ToAnsi(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()));
  const testsupport::Expectation e = testsupport::parseExpectations(src);
  for (bool viaImage : {false, true}) {
    SCOPED_TRACE(viaImage ? "from image" : "in memory");
    const fs::path dir = scratchFor(GetParam() + (viaImage ? ".image" : ".memory"));
    const std::string params = "Dir=" + dir.string() + "/";
    TzelConverter conv;
    conv.SetPathScript(scriptsDir().string());
    conv.SetPathXsd(dir.string());
    std::string compileError, runError;
    try {
      if (viaImage) conv.ExecuteCompiled(conv.CompileScript(src), "entrada", params);
      else conv.ExecuteSource(src, "entrada", params);
    } catch (const Exception& x) {
      const std::string_view compilePrefix = kMsgCompileFailed.substr(0, kMsgCompileFailed.find("%s"));
      (std::string(x.Message()).rfind(compilePrefix, 0) == 0 ? compileError : runError) = x.Message();
    }
    if (!e.compileError.empty()) {
      EXPECT_NE(compileError.find(e.compileError), std::string::npos) << compileError;
      continue;
    }
    ASSERT_EQ(compileError, "");
    EXPECT_EQ(conv.Output(), e.output);
    if (e.runtimeError.empty()) EXPECT_EQ(runError, "");
    else EXPECT_NE(runError.find(e.runtimeError), std::string::npos) << runError;
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptApiFiles, ::testing::ValuesIn(testsupport::programsIn(scriptsDir())),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           return testsupport::programTestName(i.param);
                         });

}  // namespace
}  // namespace quorvix
