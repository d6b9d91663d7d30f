// The XSD plug-ins' programs in xsd_scripts/, run through the converter with
// the whole environment, in memory and from their compiled images, with the
// // expect: comments of script_files_test. Params carries Dir (a scratch
// folder), Examples (the example lot's folder) and Corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/zelConverter.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/codepage.h"
#include "support/script_programs.h"

namespace quorvix {
namespace {

namespace fs = std::filesystem;

// Turns each script file in a folder into one parameterised test that runs it from source and
// again from its compiled image. Each pass gets an emptied scratch folder and a new converter, and
// both are judged by the expectations parsed from the script itself. An exception from the
// converter is sorted into a compile or a run-time error before anything is compared.
fs::path sourceDir() {
  const char* src = std::getenv("QUORVIX_SOURCE_DIR");
  return fs::path(src ? src : ".");
}

fs::path programsDir() { return sourceDir() / "tests/script_api/xsd_scripts"; }

// Deletes whatever an earlier run left under this name, so a name must not be shared by tests that
// may run at the same time.
fs::path scratchFor(const std::string& name) {
  const char* t = std::getenv("QUORVIX_TEST_TMP");
  fs::path p = fs::path(t ? t : "/tmp/quorvix-script-api") / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

class XsdScriptFiles : public ::testing::TestWithParam<std::string> {};

TEST_P(XsdScriptFiles, RunsAsExpected) {
  std::ifstream f(programsDir() / GetParam(), std::ios::binary);
  ASSERT_TRUE(f) << GetParam();
  // Converted before the expectations are parsed, so accented expected text has the same encoding
  // as Output.
  const std::string src =
      Utf8ToAnsi(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()));
  const testsupport::Expectation e = testsupport::parseExpectations(src);
  for (bool viaImage : {false, true}) {
    SCOPED_TRACE(viaImage ? "from image" : "in memory");
    // The mode is part of the name, so files written by the first pass cannot help the second.
    const fs::path dir = scratchFor("xsd-" + GetParam() + (viaImage ? ".image" : ".memory"));
    const std::string params = "Dir=" + dir.string() + "/\r\nExamples=" + (sourceDir() / "examples").string() +
                               "/\r\nCorpus=" + (sourceDir() / "tests/corpus").string() + "/";
    TzelConverter conv;
    // writeln.inc lives with the other plug-ins' programs.
    conv.SetPathScript((sourceDir() / "tests/script_api/scripts").string());
    conv.SetPathXsd(dir.string());
    std::string compileError, runError;
    try {
      // Compiling happens inside the try as well, so a compile error is caught the same way in
      // both modes.
      if (viaImage) conv.ExecuteCompiled(conv.CompileScript(src), "", params);
      else conv.ExecuteSource(src, "", params);
    } catch (const Exception& x) {
      // The message text before "%s" marks a compile failure; the conditional below then selects
      // which of the two strings receives the message.
      const std::string_view compilePrefix = kMsgCompileFailed.substr(0, kMsgCompileFailed.find("%s"));
      (std::string(x.Message()).rfind(compilePrefix, 0) == 0 ? compileError : runError) = x.Message();
    }
    // Matching a fragment is enough. If the script compiles after all, compileError is empty and
    // the search fails the test.
    if (!e.compileError.empty()) {
      EXPECT_NE(compileError.find(e.compileError), std::string::npos) << compileError;
      continue;
    }
    ASSERT_EQ(compileError, "");
    // Checked even when a run-time error is expected, so what the script wrote before failing must
    // match too.
    EXPECT_EQ(conv.Output(), e.output);
    if (e.runtimeError.empty()) EXPECT_EQ(runError, "");
    else EXPECT_NE(runError.find(e.runtimeError), std::string::npos) << runError;
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, XsdScriptFiles, ::testing::ValuesIn(testsupport::programsIn(programsDir())),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           return testsupport::programTestName(i.param);
                         });

}  // namespace
}  // namespace quorvix
