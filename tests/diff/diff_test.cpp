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

#include "script_host.h"

namespace quorvix::script::testing {
namespace {

namespace fs = std::filesystem;

fs::path programsDir() {
  const char* src = std::getenv("QUORVIX_SOURCE_DIR");
  return fs::path(src ? src : ".") / "tests/diff/programs";
}
fs::path scratch() {
  const char* t = std::getenv("QUORVIX_TEST_TMP");
  fs::path p = fs::path(t ? t : "/tmp/quorvix-diff") / "fpc";
  fs::create_directories(p);
  return p;
}

std::string readAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string expected(const std::string& src) {
  std::string out, line;
  std::istringstream in(src);
  while (std::getline(in, line)) {
    auto p = line.find("// expect: ");
    if (p != std::string::npos) out += line.substr(p + 11) + "\n";
  }
  return out;
}

bool haveFpc() { return std::system("command -v fpc >/dev/null 2>&1") == 0; }

struct FpcRun {
  bool compiled = false;
  std::string output;
  std::string log;
};

std::string runCapture(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    *status = -1;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}

FpcRun runFpc(const std::string& name, const std::string& src) {
  FpcRun r;
  std::size_t h = std::hash<std::string>{}(src);
  fs::path dir = scratch() / (name + "-" + std::to_string(h));
  fs::path exe = dir / "prog";
  int st = 0;
  if (!fs::exists(exe)) {
    fs::create_directories(dir);
    std::ofstream(dir / "prog.pas", std::ios::binary) << src;
    r.log = runCapture("fpc -Mdelphi -v0 -FE" + dir.string() + " -FU" + dir.string() + " " +
                           (dir / "prog.pas").string() + " 2>&1",
                       &st);
    if (st != 0 || !fs::exists(exe)) return r;
  }
  r.compiled = true;
  r.output = runCapture(exe.string() + " 2>&1", &st);
  return r;
}

std::vector<std::string> programNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(programsDir(), ec))
    if (e.path().extension() == ".pas") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Free Pascal runs of every program, started together (compiling is the slow part).
const std::map<std::string, FpcRun>& fpcRuns() {
  static std::map<std::string, FpcRun> runs = [] {
    std::map<std::string, std::future<FpcRun>> jobs;
    for (const std::string& n : programNames()) {
      std::string src = readAll(programsDir() / n);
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
  std::string src = readAll(programsDir() / GetParam());
  std::string want = expected(src);
  ASSERT_FALSE(want.empty()) << "no expect lines";
  ScriptHost host;
  RunOutcome ours = host.run(src);
  ASSERT_TRUE(ours.compiled) << ours.compileMessages;
  EXPECT_TRUE(ours.ran) << ours.errorText;
  EXPECT_EQ(ours.output, want) << "engine vs expect lines";
  if (!haveFpc()) GTEST_SKIP() << "fpc not installed";
  const FpcRun& theirs = fpcRuns().at(GetParam());
  ASSERT_TRUE(theirs.compiled) << "fpc rejects the program (broken test):\n" << theirs.log;
  EXPECT_EQ(theirs.output, want) << "fpc vs expect lines";
  EXPECT_EQ(ours.output, theirs.output) << "engine vs fpc";
}

INSTANTIATE_TEST_SUITE_P(Programs, Differential, ::testing::ValuesIn(programNames()),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           return i.param.substr(0, i.param.size() - 4);
                         });

}  // namespace
}  // namespace quorvix::script::testing
