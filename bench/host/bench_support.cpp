/*
 * Measures processor time in two ways. Callables run on the calling thread between two readings of
 * its CPU clock, and whole programs run as child processes whose usage the kernel reports when
 * they are reaped. Both comparisons alternate their two candidates, one keeping the minimum and
 * the other the median. The remaining helpers find folders and move whole files as raw bytes.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

extern char** environ;

namespace quorvix::bench {

namespace fs = std::filesystem;

fs::path sourceDir() {
  const char* dir = std::getenv("QUORVIX_SOURCE_DIR");
  return fs::path(dir ? dir : QUORVIX_BENCH_SOURCE_DIR);
}

fs::path scratchDir(const std::string& stem) {
  // Only builds the path; creating and removing the folder is left to the caller.
  return fs::temp_directory_path() / (stem + "-" + std::to_string(::getpid()));
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::pair<double, double> fastest(const std::function<void()>& a, const std::function<void()>& b, int rounds,
                                  double seconds) {
  double bestA = 1e30, bestB = 1e30;
  const double start = wallSeconds();
  // Wall time decides when to stop, while CPU time is what gets compared. With rounds 3 and
  // seconds 1, a pair taking 0.4 s stops after 3 turns, and one taking 10 ms goes on for about
  // 100; 200 turns is the ceiling.
  for (int i = 0; i < 200 && (i < rounds || wallSeconds() - start < seconds); ++i) {
    double t0 = threadSeconds();
    a();
    bestA = std::min(bestA, threadSeconds() - t0);
    t0 = threadSeconds();
    b();
    bestB = std::min(bestB, threadSeconds() - t0);
  }
  return {bestA, bestB};
}

double processSeconds(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow from argv, which outlives the spawn; argv needs at least the program name,
  // as args[0] is what gets looked up.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  rusage usage{};
  // wait4 reaps this one child and returns its own usage, so earlier children don't add to the
  // figure.
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::pair<double, double> pairedMedians(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                        int runs) {
  if (processSeconds(a) < 0 || processSeconds(b) < 0) return {-1, -1};
  std::vector<double> ta, tb;
  for (int i = 0; i < runs; ++i) {
    ta.push_back(processSeconds(a));
    tb.push_back(processSeconds(b));
  }
  auto median = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    // With an even count this takes the upper middle: 4 runs give index 2, the third smallest.
    return v[v.size() / 2];
  };
  return {median(ta), median(tb)};
}

}  // namespace quorvix::bench
