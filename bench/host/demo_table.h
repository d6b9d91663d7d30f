// The host benchmark's summary table (see demo_table.cpp).
#pragma once

#include <functional>
#include <string>

namespace quorvix::bench {

struct DemoTableSetup {
  int rounds = 5;
  std::string cli;           // the quorvix program
  std::string scriptRunner;  // bench/script's runner of one script file
  std::string convertMapping;                   // a mapping file with a section Config
  std::function<std::string(int)> convertLot;  // a TX2 lot of that section with n RPS
};

// Measures and prints; nonzero when a conversion went wrong.
int demoTable(const DemoTableSetup& setup);

// Runs the layout's Execute over a lot of `rps` RPS for about `seconds`
// (one converter, from images or from source) and prints the mean call
// time: a steady loop to attach a profiler to. With threads > 1, that many
// converters (one a thread) make as many calls each and the calls per second
// of them all are printed. Nonzero when a call failed.
int demoLoop(int rps, double seconds, bool fromImages, int threads = 1);

}  // namespace quorvix::bench
