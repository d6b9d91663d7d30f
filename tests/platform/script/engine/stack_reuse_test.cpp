// Register stacks are reused by later runs and later executors: whatever a
// run left on the stack, the next one starts from zeroed registers, and the
// depth limit stays where it was.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/script/engine.h"

namespace quorvix::script {
namespace {

// Leaves strings and numbers in every register of deep frames.
constexpr const char* kDirty = R"(
function Fill(n: Integer; const s: string): Integer;
var t: string; k: Integer;
begin
  t := s + IntToStr(n);
  k := n * 7 + 3;
  if n > 0 then Result := Fill(n - 1, t) + k else Result := Length(t);
end;
begin
  Say(IntToStr(Fill(300, 'x')));
end.
)";

// Reads registers nothing has written: locals and results start empty.
constexpr const char* kFresh = R"(
function Untouched(n: Integer): string;
var s: string; k: Integer; f: Double;
begin
  if n > 0 then Result := Untouched(n - 1)
  else Result := '[' + s + IntToStr(k) + FloatToStr(f) + ']';
end;
function NoResult: Integer;
begin
end;
var r: string;
begin
  r := Untouched(300);
  Say(r + IntToStr(NoResult));
end.
)";

constexpr const char* kTooDeep = R"(
function Deep(n: Integer): Integer;
begin
  Result := Deep(n + 1) + 1;
end;
begin
  Deep(0);
end.
)";

struct Runner {
  ScriptEngine engine;
  std::string out;
  Runner() {
    engine.Routines().add(engine.Declarations(), "procedure Say(const S: string)",
                          [this](HostCall& c) { out += std::string(c.str(0)) + ";"; });
  }
  std::shared_ptr<CompiledScript> compile(const char* src) {
    EXPECT_TRUE(engine.Compile(src)) << engine.MessagesText();
    return engine.Compiled();
  }
};

TEST(StackReuse, LaterRunsAndExecutorsStartFromZeroedRegisters) {
  Runner r;
  auto dirty = r.compile(kDirty);
  auto fresh = r.compile(kFresh);
  auto deep = r.compile(kTooDeep);
  ASSERT_TRUE(dirty && fresh && deep);
  const std::string dirtyOut = "317744;", freshOut = "[00]0;";
  {
    // One executor run again, and executors made one after another.
    ScriptExecutor a(dirty);
    ASSERT_TRUE(a.Run()) << a.LastErrorText();
    ASSERT_TRUE(a.Run()) << a.LastErrorText();
  }
  EXPECT_EQ(r.out, dirtyOut + dirtyOut);
  struct Step { std::shared_ptr<CompiledScript> script; bool ok; std::string out; std::string error; };
  const std::vector<Step> steps = {
      {fresh, true, freshOut, ""},
      {dirty, true, dirtyOut, ""},
      {deep, false, "", "Out Of Stack Range"},
      {fresh, true, freshOut, ""},
      {deep, false, "", "Out Of Stack Range"},
      {fresh, true, freshOut, ""},
  };
  for (const Step& s : steps) {
    r.out.clear();
    ScriptExecutor ex(s.script);
    EXPECT_EQ(ex.Run(), s.ok);
    EXPECT_EQ(r.out, s.out);
    if (!s.ok) {
      EXPECT_NE(ex.LastErrorText().find(s.error), std::string::npos) << ex.LastErrorText();
    } else {  // the same executor again, after its own run
      r.out.clear();
      EXPECT_TRUE(ex.Run());
      EXPECT_EQ(r.out, s.out);
    }
  }
}

TEST(StackReuse, ExecutorsOnSeveralThreadsKeepTheirOwnStacks) {
  std::vector<std::string> outs(2);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < outs.size(); ++t)
    threads.emplace_back([&outs, t] {
      Runner r;
      auto dirty = r.compile(kDirty);
      auto fresh = r.compile(kFresh);
      for (int k = 0; k < 20; ++k) {
        ScriptExecutor a(dirty), b(fresh);  // both alive: two stacks at once
        a.Run();
        b.Run();
      }
      outs[t] = r.out;
    });
  for (std::thread& th : threads) th.join();
  std::string expected;
  for (int k = 0; k < 20; ++k) expected += "317744;[00]0;";
  for (const std::string& o : outs) EXPECT_EQ(o, expected);
}

}  // namespace
}  // namespace quorvix::script
