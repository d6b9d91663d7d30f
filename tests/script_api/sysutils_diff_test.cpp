// The SysUtils plug-in's run-time library routines against Free Pascal:
// every program in tests/diff/sysutils runs under fpc -Mdelphi and under an
// engine with the Classes and SysUtils plug-ins and WriteLn; both outputs
// must equal the program's `// expect:` lines. Skipped without fpc.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "script_api/uPSI_SysUtils.h"
#include "support/script_programs.h"
#include "support/scratch.h"
#include "support/script_host.h"

namespace quorvix {
namespace {

namespace fs = std::filesystem;

// Runs each Pascal program in a folder twice, once in the script engine and once as an fpc
// executable, and holds both outputs to the same expected text. The engine half comes first and
// needs no compiler, so it still checks the program where fpc is absent. Compiled executables stay
// in a shared folder and are reused by later runs.
fs::path programsDir() {
  const char* src = std::getenv("QUORVIX_SOURCE_DIR");
  return fs::path(src ? src : ".") / "tests/diff/sysutils";
}

class SysUtilsDifferential : public ::testing::TestWithParam<std::string> {};

TEST_P(SysUtilsDifferential, SameOutputAsFreePascal) {
  const std::string src = testsupport::readAll(programsDir() / GetParam());
  const std::string want = testsupport::parseExpectations(src).output;
  // Without this, a program lacking expect lines would pass by printing nothing.
  ASSERT_FALSE(want.empty()) << "no expect lines";
  TPSImport_SysUtils sysUtils;
  testsupport::ScriptHostSetup setup;
  setup.plugins = {&sysUtils};
  testsupport::ScriptHost host(setup);
  const testsupport::ScriptRun ours = host.run(src);
  EXPECT_EQ(ours.output, want);
  EXPECT_TRUE(ours.compiled) << ours.messages;
  EXPECT_TRUE(ours.ran) << ours.error;
  if (std::system("command -v fpc >/dev/null 2>&1") != 0) GTEST_SKIP() << "fpc not installed";
  // The source's hash is part of the folder name, so an edited program gets a new folder and is
  // compiled again, while an unchanged one reuses its executable.
  const fs::path dir =
      testsupport::sharedDir("fpc") / (GetParam() + "-" + std::to_string(std::hash<std::string>{}(src)));
  const fs::path exe = dir / "prog";
  int st = 0;
  if (!fs::exists(exe)) {
    fs::create_directories(dir);
    std::ofstream(dir / "prog.pas", std::ios::binary) << src;
    // -FE and -FU keep the executable and the units inside the cache folder, away from the
    // sources.
    const std::string log = testsupport::runCapture(
        "fpc -Mdelphi -v0 -FE" + dir.string() + " -FU" + dir.string() + " " + (dir / "prog.pas").string() + " 2>&1",
        &st);
    ASSERT_TRUE(st == 0 && fs::exists(exe)) << "fpc rejects the program (broken test):\n" << log;
  }
  // Standard error is merged in, so text written there counts as a difference too.
  EXPECT_EQ(testsupport::runCapture(exe.string() + " 2>&1", &st), want) << "fpc vs expect lines";
}

INSTANTIATE_TEST_SUITE_P(Programs, SysUtilsDifferential, ::testing::ValuesIn(testsupport::programsIn(programsDir())),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so a raw file name would not do.
                           return testsupport::programTestName(i.param);
                         });

}  // namespace
}  // namespace quorvix
