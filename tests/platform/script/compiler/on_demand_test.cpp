// On-demand declarations: a step runs for real only when a lookup asks for a
// name it declares, and every answer is the one the registry gives with the
// step made at once.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "test_support.h"

namespace quorvix::script::testing {
namespace {

// A plug-in's step: a routine overriding the core's, a class, an enumeration,
// a constant, an alias, a variable and a routine declared only when an
// earlier step's type is there.
void pluginStep(DeclarationRegistry& d) {
  d.declareRoutine("function Twice(X: Integer): string");
  ClassInfo* c = d.declareClass("TWidget", "TObject");
  d.declareMethod(c, "function Size: Integer");
  d.declareType("TColour", "(clRed, clGreen)");
  d.declareType("TShade = set of (shLight, shDark)");
  d.declareConstant("MaxWidgets", "10");
  d.declareType("TWidgetRef", "TWidget");
  d.declareVariable("Current", "TWidget");
  d.declareClassText("TGadget = class(TWidget) procedure Spin; end");
  if (d.findType("TColour")) d.declareRoutine("procedure Paint(C: TColour)");
}

void coreStep(DeclarationRegistry& d) {
  d.declareClass("TObject", "");
  d.declareRoutine("function Twice(X: Integer): Integer");
  d.declareRoutine("function Core: Integer");
}

struct Counted {
  int runs = 0;
  std::function<void(DeclarationRegistry&)> step() {
    return [this](DeclarationRegistry& d) {
      ++runs;
      pluginStep(d);
    };
  }
};

TEST(OnDemandDeclarations, ALookupOfANameTheStepDeclaresMakesIt) {
  // Every name the step declares, of every kind, makes it.
  for (const char* name : {"Twice", "TWidget", "TColour", "clGreen", "shDark", "MaxWidgets", "TWidgetRef", "Current",
                           "TGadget", "Paint", "TWIDGET"}) {
    DeclarationRegistry reg;
    coreStep(reg);
    Counted c;
    reg.declareOnDemand(c.step());
    EXPECT_EQ(c.runs, 1) << "noted once";
    EXPECT_TRUE(reg.declaresOnDemand(name)) << name;
    const bool found = reg.findType(name) || reg.findRoutine(name) || reg.findConstant(name) ||
                       reg.findVariable(name) || reg.findClass(name);
    EXPECT_TRUE(found) << name;
    EXPECT_EQ(c.runs, 2) << name;
    EXPECT_FALSE(reg.hasPendingDeclarations()) << name;
    EXPECT_TRUE(reg.errors().empty()) << joinLongForms(reg.errors());
  }
}

TEST(OnDemandDeclarations, OtherNamesAnswerWithoutMakingIt) {
  DeclarationRegistry reg;
  coreStep(reg);
  Counted c;
  reg.declareOnDemand(c.step());
  EXPECT_NE(reg.findRoutine("Core"), nullptr);
  EXPECT_NE(reg.findClass("TObject"), nullptr);
  EXPECT_EQ(reg.findType("string"), nullptr);  // a built-in, never the registry's
  EXPECT_EQ(reg.findRoutine("Nowhere"), nullptr);
  // Names inside a procedural type's or a method's parameters declare nothing.
  EXPECT_FALSE(reg.declaresOnDemand("Size"));
  EXPECT_FALSE(reg.declaresOnDemand("X"));
  EXPECT_TRUE(reg.hasPendingDeclarations());
  EXPECT_EQ(c.runs, 1);
  DeclarationRegistry layer(&reg);
  auto r = compileProgram("var i: Integer;\nbegin i := Core; end.", CompilerSettings{}, layer);
  EXPECT_TRUE(r.success()) << joinLongForms(r.diagnostics);
  EXPECT_TRUE(reg.hasPendingDeclarations());
}

// Each program compiles to the same result against the step made on demand
// and made at once; the later declaration of Twice (the step's) wins in both.
TEST(OnDemandDeclarations, CompilationsSeeWhatTheyWouldWithTheStepMadeAtOnce) {
  const char* programs[] = {
      "var s: string;\nbegin s := Twice(2); end.",
      "var w: TWidgetRef;\nbegin w := Current; Output := IntToStr(w.Size + MaxWidgets); end.",
      "var c: TColour;\nbegin c := clGreen; Paint(c); end.",
      "var g: TGadget;\nbegin g.Spin; end.",
      "var i: Integer;\nbegin i := Twice(2); end.",  // an error: Twice gives a string
      "begin Nowhere; end.",
  };
  for (const char* program : programs) {
    DeclarationRegistry atOnce;
    declareSampleHost(atOnce);
    coreStep(atOnce);
    pluginStep(atOnce);
    DeclarationRegistry onDemand;
    declareSampleHost(onDemand);
    coreStep(onDemand);
    onDemand.declareOnDemand(pluginStep);
    DeclarationRegistry layerA(&atOnce), layerB(&onDemand);
    CompileResult a = compileProgram(program, CompilerSettings{}, layerA);
    CompileResult b = compileProgram(program, CompilerSettings{}, layerB);
    EXPECT_EQ(a.success(), b.success()) << program;
    EXPECT_EQ(joinLongForms(a.diagnostics), joinLongForms(b.diagnostics)) << program;
  }
}

TEST(OnDemandDeclarations, ADeclarationMadeDirectlyComesAfterThePendingSteps) {
  DeclarationRegistry reg;
  coreStep(reg);
  reg.declareOnDemand(pluginStep);
  reg.declareRoutine("function Twice(X: Integer): Boolean");
  EXPECT_FALSE(reg.hasPendingDeclarations());
  ASSERT_TRUE(reg.resolve()) << joinLongForms(reg.errors());
  EXPECT_EQ(reg.findRoutine("Twice")->signature.result, builtinTypes().Boolean);
}

TEST(OnDemandDeclarations, ListingsMakeThePendingSteps) {
  DeclarationRegistry reg;
  reg.declareOnDemand([](DeclarationRegistry& d) { d.declareRoutine("procedure Listed"); });
  ASSERT_EQ(reg.routines().size(), 1u);
  EXPECT_EQ(reg.routines()[0]->name, "Listed");
}

// A faulty step's errors fail the compilation that needs it, as they would
// had it been made at once; one that needs none of its names compiles.
TEST(OnDemandDeclarations, ErrorsOfAStepFailTheCompilationThatNeedsIt) {
  auto faulty = [](DeclarationRegistry& d) { d.declareRoutine("procedure Broken(X: TMissing)"); };
  DeclarationRegistry atOnce;
  atOnce.declareRoutine("procedure Broken(X: TMissing)");
  DeclarationRegistry onDemand;
  onDemand.declareOnDemand(faulty);
  CompileResult a = compileProgram("begin Broken(1); end.", CompilerSettings{}, atOnce);
  CompileResult b = compileProgram("begin Broken(1); end.", CompilerSettings{}, onDemand);
  EXPECT_FALSE(b.success());
  EXPECT_EQ(joinLongForms(a.diagnostics), joinLongForms(b.diagnostics));
  EXPECT_EQ(b.program, nullptr);
  DeclarationRegistry untouched;
  untouched.declareOnDemand(faulty);
  EXPECT_TRUE(compileProgram("begin end.", CompilerSettings{}, untouched).success());
}

TEST(OnDemandDeclarations, AStepWithGivenNamesRunsOnlyForThem) {
  DeclarationRegistry plugins;
  Counted c;
  plugins.declareOnDemand(c.step());
  DeclarationRegistry compilation(&plugins);
  int runs = 0;
  compilation.declareOnDemand({"Params"}, [&](DeclarationRegistry& d) {
    ++runs;
    if (d.findClass("TWidget")) d.declareVariable("Params", "TWidget");
  });
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(compilation.findVariable("Other"), nullptr);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(c.runs, 1);
  const HostVariable* v = compilation.findVariable("params");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(c.runs, 2);  // the step's question made the plug-in's step
  EXPECT_EQ(v->type, plugins.findClass("TWidget")->type);
}

TEST(OnDemandDeclarations, ConcurrentLookupsMakeTheStepOnce) {
  DeclarationRegistry reg;
  coreStep(reg);
  Counted c;
  reg.declareOnDemand(c.step());
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i)
        if ((t % 2 ? reg.findClass("TWidget") != nullptr : reg.findRoutine("Core") != nullptr)) ++found;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(found.load(), 200);
  EXPECT_EQ(c.runs, 2);
}

}  // namespace
}  // namespace quorvix::script::testing
