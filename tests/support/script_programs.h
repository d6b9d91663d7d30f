#pragma once
// What the suites of script programs share: the expectations a program
// carries in its comments, the programs of a folder and their test names,
// and reading a file or a command's output whole.
//   // expect: <line>               one line the program prints, in order
//   // expect-runtime-error: <text>  the run fails; the error text contains <text>
//   // expect-compile-error: <text>  compilation fails; the messages contain <text>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace quorvix::testsupport {

struct Expectation {
  std::string output;
  std::string runtimeError;
  std::string compileError;
};

inline Expectation parseExpectations(const std::string& text) {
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

inline std::string readAll(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The file names with that extension in dir, sorted (none when dir is missing).
inline std::vector<std::string> programsIn(const std::filesystem::path& dir, const std::string& ext = ".pas") {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().extension() == ext) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A test name from a file name: the stem with every other character as '_'.
inline std::string programTestName(const std::string& file) {
  std::string n = std::filesystem::path(file).stem().string();
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

// What a shell command prints on stdout; *status is pclose's (-1 when it did not start).
inline std::string runCapture(const std::string& cmd, int* status) {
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

}  // namespace quorvix::testsupport
