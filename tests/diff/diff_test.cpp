// Runs every program of programs/ under Free Pascal and under our engine and
// compares the outputs byte for byte, and both with the program's
// `// expect:` comments. A program fpc rejects is a broken test. Free Pascal
// binaries are cached by content in the test's scratch folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>

#include "support/script_host.h"
#include "support/script_programs.h"
#include "support/scratch.h"

namespace quorvix::script::testing {
namespace {

namespace fs = std::filesystem;

fs::path programsDir() {
  const char* src = std::getenv("QUORVIX_SOURCE_DIR");
  return fs::path(src ? src : ".") / "tests/diff/programs";
}

bool haveFpc() { return std::system("command -v fpc >/dev/null 2>&1") == 0; }

struct FpcRun {
  bool compiled = false;
  std::string output;
  std::string log;
};

FpcRun runFpc(const std::string& name, const std::string& src) {
  FpcRun r;
  std::size_t h = std::hash<std::string>{}(src);
  fs::path dir = testsupport::sharedDir("fpc") / (name + "-" + std::to_string(h));
  fs::path exe = dir / "prog";
  int st = 0;
  if (!fs::exists(exe)) {
    fs::create_directories(dir);
    std::ofstream(dir / "prog.pas", std::ios::binary) << src;
    r.log = testsupport::runCapture(
        "fpc -Mdelphi -v0 -FE" + dir.string() + " -FU" + dir.string() + " " + (dir / "prog.pas").string() + " 2>&1",
        &st);
    if (st != 0 || !fs::exists(exe)) return r;
  }
  r.compiled = true;
  r.output = testsupport::runCapture(exe.string() + " 2>&1", &st);
  return r;
}

// Free Pascal runs of every program, started together (compiling is the slow part).
const std::map<std::string, FpcRun>& fpcRuns() {
  static std::map<std::string, FpcRun> runs = [] {
    std::map<std::string, std::future<FpcRun>> jobs;
    for (const std::string& n : testsupport::programsIn(programsDir())) {
      std::string src = testsupport::readAll(programsDir() / n);
      jobs[n] = std::async(std::launch::async, [n, src] { return runFpc(n, src); });
    }
    std::map<std::string, FpcRun> out;
    for (auto& [n, f] : jobs) out[n] = f.get();
    return out;
  }();
  return runs;
}

class Differential : public ::testing::TestWithParam<std::string> {};

TEST_P(Differential, SameOutputAsFreePascal) {
  std::string src = testsupport::readAll(programsDir() / GetParam());
  std::string want = testsupport::parseExpectations(src).output;
  ASSERT_FALSE(want.empty()) << "no expect lines";
  testsupport::ScriptHost host(testsupport::ScriptHostSetup::converterLike());
  testsupport::ScriptRun ours = host.run(src);
  ASSERT_TRUE(ours.compiled) << ours.messages;
  EXPECT_TRUE(ours.ran) << ours.error;
  EXPECT_EQ(ours.output, want) << "engine vs expect lines";
  if (!haveFpc()) GTEST_SKIP() << "fpc not installed";
  const FpcRun& theirs = fpcRuns().at(GetParam());
  ASSERT_TRUE(theirs.compiled) << "fpc rejects the program (broken test):\n" << theirs.log;
  EXPECT_EQ(theirs.output, want) << "fpc vs expect lines";
  EXPECT_EQ(ours.output, theirs.output) << "engine vs fpc";
}

INSTANTIATE_TEST_SUITE_P(Programs, Differential, ::testing::ValuesIn(testsupport::programsIn(programsDir())),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           return testsupport::programTestName(i.param);
                         });

}  // namespace
}  // namespace quorvix::script::testing
