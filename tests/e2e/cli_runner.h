/*
 * Starts a program in a child process and returns its exit status and output as strings. CliTest's
 * constructor sets the folders first; run() passes runProgram() an empty name, which selects the
 * quorvix binary. The child redirects its streams to files before exec, and the parent reads them
 * after waitpid. Every call overwrites the same two capture files, so earlier output survives only
 * in its CliResult.
 */
#pragma once
// Runs the built quorvix binary as a process, in a scratch folder per test.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace quorvix::e2e {

struct CliResult {
  int status = -1;
  std::string out, err;
};

using testsupport::writeFile;
using testsupport::readFile;

class CliTest : public ::testing::Test {
protected:
  CliTest() {
    dir = testsupport::scratchDir();
    const char* src = std::getenv("QUORVIX_SOURCE_DIR");
    source = std::string(src ? src : ".") + "/";
    examples = source + "examples/";
  }
  // Runs a program (quorvix when program is empty) with args in the scratch
  // folder; stdin from a file when given.
  CliResult runProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::string& stdinFile = "") {
    CliResult r;
    const std::string out = dir + ".stdout", err = dir + ".stderr";
    const std::string path = program.empty() ? std::string(QUORVIX_CLI_PATH) : program;
    pid_t pid = ::fork();
    if (pid == 0) {
      // Relative names in args therefore resolve in the scratch folder. 126 reports a failed chdir
      // and 127 a failed exec.
      if (::chdir(dir.c_str()) != 0) std::_Exit(126);
      std::freopen(out.c_str(), "w", stdout);
      std::freopen(err.c_str(), "w", stderr);
      std::freopen(stdinFile.empty() ? "/dev/null" : stdinFile.c_str(), "r", stdin);
      std::vector<char*> argv{const_cast<char*>(path.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execvp(path.c_str(), argv.data());
      std::_Exit(127);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    // A child ended by a signal gives -1, a value outside the range of exit codes.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
  }
  CliResult run(const std::vector<std::string>& args, const std::string& stdinFile = "") {
    return runProgram("", args, stdinFile);
  }
  std::string dir, source, examples;
};

}  // namespace quorvix::e2e
