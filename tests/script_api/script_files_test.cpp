// Every program in scripts/ and xsd_scripts/ runs through the converter (all
// its plug-ins installed), in memory and from its compiled image, with the
// expected results in its // expect: comments. Programs are UTF-8 files, run
// as Windows-1252 text; they include writeln.inc (WriteLn appends a line to
// Output). Params carries Dir (a scratch folder of the program's own),
// Examples (the example lot's folder) and Corpus (the NFS-e corpus).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/zelConverter.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/codepage.h"
#include "support/script_programs.h"
#include "support/scratch.h"

namespace quorvix {
namespace {

namespace fs = std::filesystem;

fs::path sourceDir() {
  const char* src = std::getenv("QUORVIX_SOURCE_DIR");
  return fs::path(src ? src : ".");
}

fs::path testsDir() { return sourceDir() / "tests/script_api"; }

struct Program {
  std::string folder;  // below tests/script_api
  std::string file;
};

class ScriptApiFiles : public ::testing::TestWithParam<Program> {};

TEST_P(ScriptApiFiles, RunsAsExpected) {
  const Program& p = GetParam();
  std::ifstream f(testsDir() / p.folder / p.file, std::ios::binary);
  ASSERT_TRUE(f) << p.file;
  // Written in UTF-8, run as the system's Windows-1252 text.
  const std::string src =
      Utf8ToAnsi(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()));
  const testsupport::Expectation e = testsupport::parseExpectations(src);
  for (bool viaImage : {false, true}) {
    SCOPED_TRACE(viaImage ? "from image" : "in memory");
    const fs::path dir = testsupport::freshDir(p.folder + "-" + p.file + (viaImage ? ".image" : ".memory"));
    const std::string params = "Dir=" + dir.string() + "/\r\nExamples=" + (sourceDir() / "examples").string() +
                               "/\r\nCorpus=" + (sourceDir() / "tests/corpus").string() + "/";
    TzelConverter conv;
    // writeln.inc lives in scripts/.
    conv.SetPathScript((testsDir() / "scripts").string());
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

std::vector<Program> programs() {
  std::vector<Program> all;
  for (const char* folder : {"scripts", "xsd_scripts"})
    for (const std::string& file : testsupport::programsIn(testsDir() / folder)) all.push_back({folder, file});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptApiFiles, ::testing::ValuesIn(programs()),
                         [](const ::testing::TestParamInfo<Program>& i) {
                           return i.param.folder + "_" + testsupport::programTestName(i.param.file);
                         });

}  // namespace
}  // namespace quorvix
