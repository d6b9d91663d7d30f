// member_calls [CALLS [THREADS]]: scripts calling members of a TStringList in a loop,
// on 1 thread and on THREADS (8) at once (each thread its own engine, executor and
// list). Prints the time and throughput of each and the ratio of the
// 8-thread throughput to the 1-thread one: host objects are shared through
// one process-wide handle table, which must not serialise the threads.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/script/engine.h"
#include "platform/script/imports/classes.h"

using namespace quorvix::script;

namespace {

struct LoopCase {
  const char* name;
  const char* body;  // the loop body; L is a TStringList, n an Integer
};

const LoopCase kLoops[] = {
    // No member call: how far the machine itself scales the VM's loop.
    {"(no call)", "n := n + i;"},
    {"L.Count", "n := n + L.Count;"},
    {"L.Add/L.Clear", "L.Add('x'); L.Clear;"},
};

std::string source(const LoopCase& p, long calls) {
  return "var L: TStringList; i, n: Integer;\n"
         "begin\n"
         "  L := TStringList.Create;\n"
         "  n := 0;\n"
         "  for i := 1 to " + std::to_string(calls) + " do begin " + p.body + " end;\n"
         "  L.Free;\n"
         "end.\n";
}

// One engine per thread, compiled before the start signal.
struct Worker {
  ScriptEngine engine;
  TPSImport_Classes classes;
  bool ok = false;
  std::string error;
};

// Wall time of `threads` runs of the program started together, in seconds.
double runTogether(const LoopCase& p, long calls, int threads) {
  std::vector<std::unique_ptr<Worker>> workers;
  for (int t = 0; t < threads; ++t) {
    auto w = std::make_unique<Worker>();
    installPlugins(w->engine, {&w->classes});
    if (!w->engine.Compile(source(p, calls))) {
      std::fprintf(stderr, "compile failed: %s\n", w->engine.MessagesText().c_str());
      std::exit(1);
    }
    workers.push_back(std::move(w));
  }
  std::mutex mu;
  std::condition_variable cv;
  bool go = false;
  std::vector<std::thread> pool;
  for (auto& w : workers) {
    pool.emplace_back([&, wp = w.get()] {
      ScriptExecutor ex(wp->engine.Compiled());
      {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return go; });
      }
      wp->ok = ex.Run();
      if (!wp->ok) wp->error = ex.LastErrorText();
    });
  }
  auto t0 = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(mu);
    go = true;
  }
  cv.notify_all();
  for (auto& t : pool) t.join();
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  for (auto& w : workers) {
    if (!w->ok) {
      std::fprintf(stderr, "run failed: %s\n", w->error.c_str());
      std::exit(2);
    }
  }
  return secs;
}

}  // namespace

int main(int argc, char** argv) {
  long calls = argc > 1 ? std::atol(argv[1]) : 2000000;
  int kMany = argc > 2 ? std::atoi(argv[2]) : 8;
  if (calls <= 0 || kMany <= 0 || argc > 3) {
    std::fprintf(stderr, "usage: member_calls [CALLS [THREADS]]\n");
    return 64;
  }
  std::printf("member calls: %ld loop iterations per thread, %u hardware threads\n", calls,
              std::thread::hardware_concurrency());
  std::printf("%-14s %7s %9s %14s %9s\n", "loop body", "threads", "time_ms", "iterations/s", "speedup");
  for (const LoopCase& p : kLoops) {
    runTogether(p, calls / 10, 1);  // warm-up
    double one = 0, many = 0;
    // Best of five for each, alternating, so both see the same machine load.
    for (int r = 0; r < 5; ++r) {
      double a = runTogether(p, calls, 1);
      double b = runTogether(p, calls, kMany);
      one = r == 0 || a < one ? a : one;
      many = r == 0 || b < many ? b : many;
    }
    double tp1 = static_cast<double>(calls) / one;
    double tp8 = static_cast<double>(calls) * kMany / many;
    std::printf("%-14s %7d %9.1f %14.0f %9s\n", p.name, 1, one * 1000, tp1, "");
    std::printf("%-14s %7d %9.1f %14.0f %8.2fx\n", p.name, kMany, many * 1000, tp8, tp8 / tp1);
  }
  return 0;
}
