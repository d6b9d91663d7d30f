// What the host benchmarks share: files, the calling thread's processor
// time, the fastest of interleaved runs, and whole programs timed by the
// system's own accounting of each finished run.
#pragma once

#include <string>
#include <utility>
#include <vector>
#include <filesystem>
#include <functional>

namespace quorvix::bench {

std::filesystem::path sourceDir();
// A folder of the system's temporary folder named for `stem` and this
// process, so that runs at the same time do not share (nor delete) it.
std::filesystem::path scratchDir(const std::string& stem);
std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& bytes);

// The processor time of the calling thread: on a shared machine the wall
// clock also counts the time other processes held the core.
double threadSeconds();
double wallSeconds();

// Fastest call of each of a and b (in the thread's processor time), run in
// turns (so drift in the machine's load hits both alike) at least `rounds`
// times and for about `seconds`; the fastest is the run the other processes
// of a shared machine disturbed least.
std::pair<double, double> fastest(const std::function<void()>& a, const std::function<void()>& b, int rounds,
                                  double seconds = 1.0);

// The processor time (user + system) of one run of a program, its output
// thrown away; negative when it could not be started or failed.
double processSeconds(const std::vector<std::string>& argv);

// Median processor time of each of two programs over `runs` runs taken in
// turns after one warm-up run of each.
std::pair<double, double> pairedMedians(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                        int runs);

}  // namespace quorvix::bench
