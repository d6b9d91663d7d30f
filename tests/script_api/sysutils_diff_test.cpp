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

#include "platform/script/engine.h"
#include "platform/script/imports/classes.h"
#include "script_api/uPSI_SysUtils.h"

namespace quorvix {
namespace {

namespace fs = std::filesystem;

fs::path programsDir() {
  const char* src = std::getenv("QUORVIX_SOURCE_DIR");
  return fs::path(src ? src : ".") / "tests/diff/sysutils";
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

// Our engine: WriteLn collects the output.
std::string runOurs(const std::string& src, std::string* error) {
  script::ScriptEngine engine;
  script::TPSImport_Classes classes;
  TPSImport_SysUtils sysUtils;
  std::string out;
  engine.Routines().add(engine.Declarations(), "procedure WriteLn(const S: string)", [&out](script::HostCall& c) {
    out += c.str(0);
    out += '\n';
  });
  script::installPlugins(engine, {&classes, &sysUtils});
  if (!engine.Compile(src)) {
    *error = engine.MessagesText();
    return out;
  }
  script::ScriptExecutor run(engine.Compiled());
  if (!run.Run()) *error = run.LastErrorText();
  return out;
}

class SysUtilsDifferential : public ::testing::TestWithParam<std::string> {};

TEST_P(SysUtilsDifferential, SameOutputAsFreePascal) {
  const std::string src = readAll(programsDir() / GetParam());
  const std::string want = expected(src);
  ASSERT_FALSE(want.empty()) << "no expect lines";
  std::string error;
  EXPECT_EQ(runOurs(src, &error), want);
  EXPECT_EQ(error, "");
  if (std::system("command -v fpc >/dev/null 2>&1") != 0) GTEST_SKIP() << "fpc not installed";
  const char* t = std::getenv("QUORVIX_TEST_TMP");
  const fs::path dir = fs::path(t ? t : "/tmp/quorvix-script-api") / "fpc" /
                       (GetParam() + "-" + std::to_string(std::hash<std::string>{}(src)));
  const fs::path exe = dir / "prog";
  int st = 0;
  if (!fs::exists(exe)) {
    fs::create_directories(dir);
    std::ofstream(dir / "prog.pas", std::ios::binary) << src;
    const std::string log = runCapture("fpc -Mdelphi -v0 -FE" + dir.string() + " -FU" + dir.string() + " " +
                                           (dir / "prog.pas").string() + " 2>&1",
                                       &st);
    ASSERT_TRUE(st == 0 && fs::exists(exe)) << "fpc rejects the program (broken test):\n" << log;
  }
  EXPECT_EQ(runCapture(exe.string() + " 2>&1", &st), want) << "fpc vs expect lines";
}

std::vector<std::string> programNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(programsDir(), ec))
    if (e.path().extension() == ".pas") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Programs, SysUtilsDifferential, ::testing::ValuesIn(programNames()),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           return i.param.substr(0, i.param.size() - 4);
                         });

}  // namespace
}  // namespace quorvix
