// The image fuzz targets' seeds (the crashes they found among them) replayed:
// each loads cleanly or is refused, and one that loads runs to its end, to an
// error or to a bound. Plus the shapes the
// structure-aware fuzzer found, as small fixtures.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/script/engine.h"
#include "platform/script/image/image.h"

namespace quorvix::script {
namespace {

namespace fs = std::filesystem;

class ImageSeeds : public ::testing::Test {
protected:
  ImageSeeds() {
    engine.Routines().add(engine.Declarations(), "procedure WriteLn(const S: string)", [](HostCall&) {});
  }
  ScriptEngine engine;
};

fs::path fuzzDir() {
  const char* src = std::getenv("QUORVIX_SOURCE_DIR");
  return fs::path(src ? src : ".") / "fuzz/script";
}

TEST_F(ImageSeeds, EverySeedLoadsOrIsRefusedAndRunsToABound) {
  int seen = 0;
  for (const char* folder : {"corpus_image", "corpus_image_struct"}) {
    for (const auto& entry : fs::directory_iterator(fuzzDir() / folder)) {
      SCOPED_TRACE(entry.path().string());
      std::ifstream f(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      ++seen;
      std::string err;
      std::shared_ptr<CompiledScript> script = engine.LoadImage(bytes, &err);
      if (!script) {
        EXPECT_FALSE(err.empty());
        continue;
      }
      ScriptExecutor ex(script);
      ex.setStepLimit(20000);
      ex.SetMemoryLimit(64u << 20);
      ex.SetTimeLimit(std::chrono::seconds(5));
      ex.Run();
    }
  }
  EXPECT_GT(seen, 0);
}

// A handler inside its own try range would let the failing instruction jump
// back to itself without a counted step: the verifier refuses it.
TEST_F(ImageSeeds, AHandlerInsideOrBeforeItsRangeIsRefused) {
  ASSERT_TRUE(engine.Compile(
      "var s: string; v: Variant;\n"
      "begin\n"
      "  v := 'abc';\n"
      "  try s := IntToStr(v); except WriteLn('caught'); end;\n"
      "end."))
      << engine.MessagesText();
  const std::string good = engine.Compiled()->ToImage();
  std::string err;
  std::shared_ptr<Module> m = readImage(good, &err);
  ASSERT_TRUE(m) << err;
  std::size_t withTry = m->routines.size();
  for (std::size_t i = 0; i < m->routines.size(); ++i)
    if (!m->routines[i].tries.empty()) withTry = i;
  ASSERT_LT(withTry, m->routines.size());
  const TryEntry t = m->routines[withTry].tries[0];
  ASSERT_GE(t.handler, t.end);
  for (std::uint32_t handler : {t.start, t.end - 1, t.start > 0 ? t.start - 1 : t.start}) {
    SCOPED_TRACE(handler);
    std::shared_ptr<Module> bent = readImage(good, &err);
    ASSERT_TRUE(bent);
    bent->routines[withTry].tries[0].handler = handler;
    EXPECT_FALSE(engine.LoadImage(writeImage(*bent), &err));
    EXPECT_NE(err.find("try"), std::string::npos) << err;
  }
  EXPECT_TRUE(engine.LoadImage(good, &err)) << err;
}

// A finally part's exit target that points back (the compiler's never do)
// loops through the finally part: the jump back counts as a step, so the
// step bound ends the run.
TEST_F(ImageSeeds, AFinallyTargetBehindItRunsToTheStepBound) {
  ASSERT_TRUE(engine.Compile(
      "procedure P;\n"
      "begin\n"
      "  try\n"
      "    Exit;\n"
      "  finally\n"
      "    WriteLn('f');\n"
      "  end;\n"
      "end;\n"
      "begin\n"
      "  P;\n"
      "end."))
      << engine.MessagesText();
  const std::string good = engine.Compiled()->ToImage();
  std::string err;
  std::shared_ptr<Module> m = readImage(good, &err);
  ASSERT_TRUE(m) << err;
  std::size_t routine = m->routines.size(), endfin = 0;
  for (std::size_t i = 0; i < m->routines.size(); ++i)
    for (std::size_t pc = 0; pc < m->routines[i].code.size(); ++pc)
      if (m->routines[i].code[pc].op == OP_ENDFIN && m->routines[i].code[pc].c == 1) routine = i, endfin = pc;
  ASSERT_LT(routine, m->routines.size());
  ASSERT_EQ(m->routines[routine].tries.size(), 1u);
  const TryEntry t = m->routines[routine].tries[0];
  struct Case {
    const char* name;
    std::uint32_t target;
  };
  const Case cases[] = {
      {"the routine's start", 0},
      {"the try's start", t.start},
      {"the finally part", t.handler},
      {"itself", static_cast<std::uint32_t>(endfin)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<Module> bent = readImage(good, &err);
    ASSERT_TRUE(bent);
    bent->routines[routine].code[endfin + 1].x = static_cast<std::int32_t>(c.target);
    std::shared_ptr<CompiledScript> script = engine.LoadImage(writeImage(*bent), &err);
    ASSERT_TRUE(script) << err;
    ScriptExecutor ex(script);
    ex.SetStepLimit(1000);
    EXPECT_FALSE(ex.Run());
    EXPECT_EQ(ex.stopReason(), StopReason::LimitReached);
    EXPECT_NE(ex.LastErrorText().find(kMsgRunLimitReached), std::string::npos) << ex.LastErrorText();
  }
  ScriptExecutor ex(engine.LoadImage(good, &err));
  EXPECT_TRUE(ex.Run()) << ex.LastErrorText();
}

}  // namespace
}  // namespace quorvix::script
