// The per-run memory budget: strings, arrays, records and frames a run holds
// at once are bounded in sum; going past the bound stops the run like a step
// bound (its position, no except part sees it, finally parts run) and the
// executor runs again afterwards.
#include <gtest/gtest.h>

#include "platform/script/engine.h"

namespace quorvix::script {
namespace {

const std::string kMemoryText = "Mem\xF3ria insuficiente para o script";
constexpr std::uint64_t kLimit = 4u << 20;

class MemoryLimit : public ::testing::Test {
protected:
  MemoryLimit() {
    auto& D = engine.Declarations();
    engine.Routines().add(D, "procedure WriteLn(const S: string)", [this](HostCall& c) {
      out += c.str(0);
      out += '\n';
    });
    // A host that ignores its callback's errors, as a careless event source would.
    D.declareType("TProc", "procedure");
    engine.Routines().add(D, "procedure CallIgnoring(P: TProc)", [](HostCall& c) {
      try {
        c.vm.callRoutine(static_cast<std::uint32_t>(Executor::procIndex(c.arg(0))), nullptr, 0, nullptr);
      } catch (...) {
      }
    });
  }
  std::shared_ptr<CompiledScript> compile(const std::string& src) {
    EXPECT_TRUE(engine.Compile(src)) << engine.PreprocessorError() << engine.MessagesText();
    return engine.Compiled();
  }
  ScriptEngine engine;
  std::string out;
};

TEST_F(MemoryLimit, RunsPastTheBudgetStopAtTheirPosition) {
  struct Case {
    const char* name;
    std::string source;
    std::string error;   // LastErrorText
    std::string output;  // what WriteLn printed
  };
  const std::vector<Case> cases = {
      {"string doubling", "var s: string;\nbegin\n  s := 'x';\n  while True do\n    s := s + s;\nend.",
       "[Runtime error] (5:5): " + kMemoryText, ""},
      // Each string is far below the string limit: only their sum is too much.
      {"many strings", "var a: array of string;\n  i: Integer;\nbegin\n  SetLength(a, 1000);\n"
                       "  for i := 0 to 999 do\n    a[i] := StringOfChar('x', 100000);\nend.",
       "[Runtime error] (6:5): " + kMemoryText, ""},
      {"arrays of arrays", "type TRow = array of Integer;\nvar a: array of TRow;\n  i: Integer;\nbegin\n"
                           "  SetLength(a, 1000);\n  for i := 0 to 999 do\n    SetLength(a[i], 10000);\nend.",
       "[Runtime error] (7:5): " + kMemoryText, ""},
      // Large frames: the depth bound alone would allow gigabytes.
      {"deep recursion with large frames",
       "procedure P;\nvar big: array[0..9999] of Integer;\nbegin\n  big[0] := 1;\n  P;\nend;\nbegin\n  P;\nend.",
       "[Runtime error] (5:3): " + kMemoryText, ""},
      {"except parts", "var s: string;\nbegin\n  try\n    s := 'x';\n    while True do\n      s := s + s;\n"
                       "  except\n    WriteLn('caught');\n  end;\n  WriteLn('after');\nend.",
       "[Runtime error] (6:7): " + kMemoryText, ""},
      // A finally part runs; the memory it frees makes room for its own work.
      {"finally parts", "var s: string;\nbegin\n  try\n    s := 'x';\n    while True do\n      s := s + s;\n"
                        "  finally\n    s := '';\n    WriteLn('finally ' + ExceptionParam);\n  end;\nend.",
       "[Runtime error] (6:7): " + kMemoryText, "finally " + kMemoryText + "\n"},
      // The stop keeps the position where it happened; the host call's caller goes no further.
      {"swallowed by the host",
       "var s: string;\nprocedure Grow;\nbegin\n  s := 'x';\n  while True do\n    s := s + s;\nend;\n"
       "begin\n  CallIgnoring(@Grow);\n  WriteLn('after');\nend.",
       "[Runtime error] (6:5): " + kMemoryText, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out.clear();
    ScriptExecutor ex(compile(c.source));
    ex.SetMemoryLimit(kLimit);
    EXPECT_FALSE(ex.Run());
    EXPECT_EQ(ex.LastErrorText(), c.error);
    EXPECT_EQ(ex.stopReason(), StopReason::MemoryLimit);
    EXPECT_EQ(out, c.output);
    // Everything the run made is given back when it ends.
    EXPECT_EQ(ex.memoryInUse(), 0);
  }
}

TEST_F(MemoryLimit, MemoryGivenBackDoesNotCount) {
  // 400 MB made in all, never more than about 1 MB at once.
  ScriptExecutor ex(compile("var s: string;\n  i: Integer;\nbegin\n  for i := 1 to 400 do\n"
                            "    s := StringOfChar('x', 1000000);\n  WriteLn(IntToStr(Length(s)));\nend."));
  ex.SetMemoryLimit(kLimit);
  EXPECT_TRUE(ex.Run()) << ex.LastErrorText();
  EXPECT_EQ(out, "1000000\n");
}

TEST_F(MemoryLimit, GlobalsPastTheBudgetFailAtTheStart) {
  ScriptExecutor ex(compile("var big: array[0..999999] of Integer;\nbegin\n  big[0] := 1;\nend."));
  ex.SetMemoryLimit(kLimit);
  EXPECT_FALSE(ex.Run());
  EXPECT_EQ(ex.LastErrorText(), "[Runtime error] (3:3): " + kMemoryText);
  ex.SetMemoryLimit(0);  // no bound
  EXPECT_TRUE(ex.Run()) << ex.LastErrorText();
}

TEST_F(MemoryLimit, ExecutorRunsAgainAfterAStop) {
  engine.SetOnCompile([](CompileContext& c) { c.AddVariable("Input", "string"); });
  ScriptExecutor ex(compile("var s: string;\nbegin\n  s := 'x';\n  if Input = 'grow' then\n"
                            "    while True do\n      s := s + s;\n  WriteLn('done');\nend."));
  EXPECT_EQ(ex.memoryLimit(), Executor::kDefaultMemoryLimit);
  std::string input = "grow";
  ASSERT_TRUE(ex.BindString("Input", &input));
  ex.SetMemoryLimit(kLimit);
  EXPECT_FALSE(ex.Run());
  EXPECT_FALSE(ex.Run());  // each run starts from an empty account
  EXPECT_EQ(ex.LastErrorText(), "[Runtime error] (6:7): " + kMemoryText);
  input.clear();
  EXPECT_TRUE(ex.Run()) << ex.LastErrorText();
  EXPECT_EQ(ex.stopReason(), StopReason::None);
  EXPECT_EQ(out, "done\n");
}

}  // namespace
}  // namespace quorvix::script
