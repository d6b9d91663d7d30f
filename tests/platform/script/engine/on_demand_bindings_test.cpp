// A plug-in declared and bound on demand: a program that needs none of it
// makes neither step; one that calls it, compiled or loaded, gets the same
// bindings as when both steps are made at once.
#include <gtest/gtest.h>

#include "platform/script/engine.h"
#include "platform/script/library/binder.h"

namespace quorvix::script {
namespace {

struct OnDemandPlugin {
  int declares = 0;
  int binds = 0;
  std::string output;

  void install(ScriptEngine& engine) {
    engine.Declarations().declareOnDemand([this](DeclarationRegistry& d) {
      ++declares;
      d.declareRoutine("function Greet(const Name: string): string");
    });
    engine.Routines().bindOnDemand([this](RoutineRegistry& r) {
      ++binds;
      bindRoutine(r, "Greet", [](const std::string& name) { return "hello " + name; });
    });
    engine.SetOnCompile([](CompileContext& c) { c.AddVariable("Output", "string"); });
  }
  std::string run(const std::shared_ptr<CompiledScript>& script) {
    ScriptExecutor ex(script);
    ex.SetOnExecute([this](ScriptExecutor& e) { e.BindString("Output", &output); });
    EXPECT_TRUE(ex.Run()) << ex.LastErrorText();
    return output;
  }
};

TEST(OnDemandPlugin, AProgramThatNeedsNothingOfItMakesNeitherStep) {
  ScriptEngine engine;
  OnDemandPlugin p;
  p.install(engine);
  // (Output would ask the plug-ins' variable bindings.)
  ASSERT_TRUE(engine.Compile("var i: Integer;\nbegin i := Length('ab'); end.")) << engine.MessagesText();
  EXPECT_EQ(p.run(engine.Compiled()), "");
  EXPECT_EQ(p.declares, 1);  // noted only
  EXPECT_EQ(p.binds, 0);
}

TEST(OnDemandPlugin, CompiledAndLoadedProgramsCallIt) {
  std::string image;
  {
    ScriptEngine engine;
    OnDemandPlugin p;
    p.install(engine);
    ASSERT_TRUE(engine.Compile("begin Output := Greet('you'); end.")) << engine.MessagesText();
    EXPECT_EQ(p.run(engine.Compiled()), "hello you");
    EXPECT_EQ(p.declares, 2);
    EXPECT_EQ(p.binds, 1);
    image = engine.Compiled()->ToImage();
  }
  ScriptEngine engine;
  OnDemandPlugin p;
  p.install(engine);
  std::string error;
  auto loaded = engine.LoadImage(image, &error);
  ASSERT_NE(loaded, nullptr) << error;
  EXPECT_EQ(p.run(loaded), "hello you");
  EXPECT_EQ(p.declares, 1);  // a loaded image needs no declaration
  EXPECT_EQ(p.binds, 1);
}

TEST(OnDemandPlugin, ABindingMadeDirectlyComesAfterThePendingSteps) {
  ScriptEngine engine;
  OnDemandPlugin p;
  p.install(engine);
  bindRoutine(engine.Routines(), "Greet", [](const std::string& name) { return "hi " + name; });
  EXPECT_EQ(p.binds, 1);
  ASSERT_TRUE(engine.Compile("begin Output := Greet('you'); end.")) << engine.MessagesText();
  EXPECT_EQ(p.run(engine.Compiled()), "hi you");
}

}  // namespace
}  // namespace quorvix::script
