// Step budget, time limit and cancellation: a stop is a run-time error with
// the script's position that except parts cannot handle; finally parts run
// under the same (spent) budget; the executor runs again afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/script/engine.h"

namespace quorvix::script {
namespace {

using namespace std::chrono_literals;

const std::string kLimitText = "Tempo limite de execu\xE7\xE3o excedido";
const std::string kCancelText = "Execu\xE7\xE3o interrompida";

class Limits : public ::testing::Test {
protected:
  Limits() {
    auto& D = engine.Declarations();
    engine.Routines().add(D, "procedure WriteLn(const S: string)", [this](HostCall& c) {
      out += c.str(0);
      out += '\n';
    });
    engine.Routines().add(D, "procedure Started", [this](HostCall&) { started = true; });
    // A host loop over a script callback; with `swallow` it ignores the
    // callback's errors, as a careless event source would. Bounded either way.
    D.declareType("TProc", "procedure");
    engine.Routines().add(D, "procedure CallMany(P: TProc; Swallow: Boolean)", [](HostCall& c) {
      auto proc = static_cast<std::uint32_t>(Executor::procIndex(c.arg(0)));
      for (int i = 0; i < 10000; ++i) {
        try {
          c.vm.callRoutine(proc, nullptr, 0, nullptr);
        } catch (...) {
          if (!c.arg(1).i) throw;
        }
      }
    });
  }
  std::shared_ptr<CompiledScript> compile(const std::string& src) {
    EXPECT_TRUE(engine.Compile(src)) << engine.PreprocessorError() << engine.MessagesText();
    return engine.Compiled();
  }
  ScriptEngine engine;
  std::string out;
  std::atomic<bool> started{false};
};

TEST_F(Limits, RunawayScriptsStopAtTheirPosition) {
  struct Case {
    const char* name;
    std::string source;
    std::string error;   // LastErrorText
    std::string output;  // what WriteLn printed before and during the stop
  };
  const std::vector<Case> cases = {
      {"while loop", "var n: Integer;\nbegin\n  while True do\n    Inc(n);\nend.",
       "[Runtime error] (4:5): " + kLimitText, ""},
      {"repeat loop", "begin\n  repeat\n  until False;\nend.", "[Runtime error] (3:9): " + kLimitText, ""},
      {"goto loop", "label L;\nbegin\n  L: goto L;\nend.", "[Runtime error] (3:6): " + kLimitText, ""},
      {"endless recursion", "procedure P;\nbegin\n  P;\nend;\nbegin\n  P;\nend.",
       "[Runtime error] (3:3): " + kLimitText, ""},
      // No except part handles the stop, wherever it sits.
      {"except parts", "procedure Spin;\nbegin\n  try\n    while True do ;\n  except\n    WriteLn('inner');\n  end;\nend;\n"
                       "begin\n  try\n    Spin;\n  except\n    WriteLn('outer');\n  end;\n  WriteLn('after');\nend.",
       "[Runtime error] (4:5): " + kLimitText, ""},
      // Finally parts run, outward, each stopped at its own first step; the
      // error stays the first stop.
      {"finally parts",
       "procedure Spin;\nbegin\n  try\n    while True do ;\n  finally\n    WriteLn('inner ' + ExceptionParam);\n"
       "    while True do ;\n  end;\nend;\n"
       "begin\n  try\n    try\n      Spin;\n    except\n      WriteLn('caught');\n    end;\n"
       "  finally\n    WriteLn('outer');\n  end;\nend.",
       "[Runtime error] (4:5): " + kLimitText, "inner " + kLimitText + "\nouter\n"},
      // An error raised while stopping is the stop too: no except part takes it.
      {"error in finally",
       "var z: Integer;\nbegin\n  try\n    try\n      while True do ;\n    finally\n      z := 1 div z;\n    end;\n"
       "  except\n    WriteLn('caught');\n  end;\nend.",
       "[Runtime error] (5:7): " + kLimitText, ""},
      // Host callbacks count, and a host that ignores the stop does not undo it.
      {"callbacks", "procedure Tick;\nbegin\nend;\nbegin\n  CallMany(@Tick, False);\nend.",
       "[Runtime error] (5:3): " + kLimitText, ""},
      {"swallowed by the host", "procedure Tick;\nbegin\nend;\nbegin\n  CallMany(@Tick, True);\n  WriteLn('after');\nend.",
       "[Runtime error] (5:3): " + kLimitText, "after\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out.clear();
    ScriptExecutor ex(compile(c.source));
    ex.SetStepLimit(1000);
    EXPECT_FALSE(ex.Run());
    EXPECT_EQ(ex.LastErrorText(), c.error);
    EXPECT_EQ(ex.stopReason(), StopReason::LimitReached);
    EXPECT_EQ(out, c.output);
  }
}

TEST_F(Limits, AStepLimitOfNRunsNSteps) {
  // Eleven steps: the calls P(10) .. P(0); an if has no backward jump.
  auto script = compile("procedure P(n: Integer);\nbegin\n  if n > 0 then\n    P(n - 1);\nend;\nbegin\n  P(10);\nend.");
  for (std::uint64_t limit : {11u, 12u, 1000u}) {
    ScriptExecutor ex(script);
    ex.SetStepLimit(limit);
    EXPECT_TRUE(ex.Run()) << limit << " " << ex.LastErrorText();
  }
  ScriptExecutor ex(script);
  ex.SetStepLimit(10);
  EXPECT_FALSE(ex.Run());
  EXPECT_EQ(ex.LastErrorText(), "[Runtime error] (4:5): " + kLimitText);
}

TEST_F(Limits, TimeLimitStopsAnEndlessLoop) {
  ScriptExecutor ex(compile("begin\n  while True do ;\nend."));
  ex.SetTimeLimit(5ms);
  EXPECT_FALSE(ex.Run());
  EXPECT_EQ(ex.LastErrorText(), "[Runtime error] (2:3): " + kLimitText);
}

TEST_F(Limits, CancelFromAnotherThread) {
  ScriptExecutor ex(compile("begin\n  Started;\n  while True do ;\nend."));
  ex.SetTimeLimit(60s);  // a net should cancel not work: the test then fails instead of hanging
  std::thread canceller([&] {
    while (!started) std::this_thread::yield();
    ex.Cancel();
  });
  const bool ran = ex.Run();
  canceller.join();
  EXPECT_FALSE(ran);
  EXPECT_EQ(ex.LastErrorText(), "[Runtime error] (3:3): " + kCancelText);
  EXPECT_EQ(ex.stopReason(), StopReason::Cancelled);
}

TEST_F(Limits, ExecutorRunsAgainAfterAStop) {
  engine.SetOnCompile([](CompileContext& c) { c.AddVariable("Input", "string"); });
  ScriptExecutor ex(compile("begin\n  if Input = 'spin' then\n    while True do ;\n  WriteLn('done');\nend."));
  std::string input = "spin";
  ASSERT_TRUE(ex.BindString("Input", &input));
  ex.SetStepLimit(100);
  EXPECT_FALSE(ex.Run());
  EXPECT_EQ(ex.stopReason(), StopReason::LimitReached);
  // Each run has a fresh budget.
  EXPECT_FALSE(ex.Run());
  EXPECT_EQ(ex.LastErrorText(), "[Runtime error] (3:5): " + kLimitText);
  input.clear();
  EXPECT_TRUE(ex.Run()) << ex.LastErrorText();
  EXPECT_EQ(out, "done\n");
  EXPECT_EQ(ex.stopReason(), StopReason::None);
  // A cancel made between runs stops the next run at its start, and only that one.
  ex.Cancel();
  EXPECT_FALSE(ex.Run());
  EXPECT_EQ(ex.LastErrorText(), "[Runtime error] (2:3): " + kCancelText);
  EXPECT_TRUE(ex.Run()) << ex.LastErrorText();
  EXPECT_EQ(out, "done\ndone\n");
}

TEST_F(Limits, NoLimitByDefault) {
  // Far more steps than any poll interval, with calls and nested loops.
  ScriptExecutor ex(compile(
      "var n, i, j: Integer;\n"
      "procedure Bump;\nbegin\n  Inc(n);\nend;\n"
      "begin\n  for i := 1 to 2000 do\n    for j := 1 to 1000 do\n      Bump;\n"
      "  i := 0;\n  while i < 100000 do\n    Inc(i);\n"
      "  WriteLn(IntToStr(n + i));\nend."));
  EXPECT_TRUE(ex.Run()) << ex.LastErrorText();
  EXPECT_EQ(out, "2100000\n");
  EXPECT_EQ(ex.stopReason(), StopReason::None);
}

}  // namespace
}  // namespace quorvix::script
