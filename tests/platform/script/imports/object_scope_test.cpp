// The end of a run frees the objects its script created and left to nobody;
// objects a host object refers to, owns or took over stay alive.
#include <gtest/gtest.h>

#include <map>

#include "import_host.h"
#include "platform/rtl/classes/stringlist.h"
#include "platform/script/library/object_handles.h"

namespace quorvix::script {
namespace {

class ObjectScope : public ::testing::Test {
protected:
  ObjectScope() {
    ScriptEngine& e = host.engine();
    // Watch(Name, O) remembers the object weakly: the test sees whether it
    // lives without keeping it alive or touching freed memory.
    e.Routines().add(e.Declarations(), "procedure Watch(const Name: string; O: TObject)", [this](HostCall& c) {
      watched[std::string(c.str(0))] = ObjectHandles::Instance().Get(c.arg(1).o)->WeakRef();
    });
    // A host variable over a field the host holds (assigning keeps the object).
    e.Routines().bindVariable("Held", objectField(&held));
    e.SetOnCompile([](CompileContext& c) { c.AddVariable("Held", "TObject"); });
    hostOwning.SetOwnsObjects(true);
  }
  // Runs source inside a scope, as a host does around each run.
  void runScoped(const std::string& source) {
    ASSERT_TRUE(host.engine().Compile(source)) << host.engine().MessagesText();
    ScriptObjectScope scope;
    ScriptExecutor ex(host.engine().Compiled());
    for (auto [name, list] : {std::pair{"HostList", &hostList}, std::pair{"HostOwning", &hostOwning}})
      ex.bindObject(name, HostObjectBinding{[list = list] { return ObjectHandles::Instance().ToScript(list); },
                                            [](ObjRef*) {}});
    ASSERT_TRUE(ex.Run()) << ex.LastErrorText();
  }
  bool alive(const std::string& name) { return watched.at(name).Get() != nullptr; }

  testing::ImportHost host;
  std::map<std::string, TWeakRef> watched;
  TObject* held = nullptr;
  TComponent* heldOwner = nullptr;
  TStringList hostList;
  TStringList hostOwning;  // frees its objects
};

TEST_F(ObjectScope, ForgottenObjectsAreFreedAndHeldOnesStay) {
  host.engine().SetOnCompile([](CompileContext& c) {
    c.AddVariable("Held", "TObject");
    c.AddVariable("HostList", "TStringList");
    c.AddVariable("HostOwning", "TStringList");
  });
  runScoped(
      "var forgotten, stored, assigned, owned, freed, local: TStringList;\n"
      "  owner, part: TComponent;\n"
      "procedure MakeLocal;\nvar l: TStringList;\nbegin\n  l := TStringList.Create;\n  Watch('local', l);\nend;\n"
      "begin\n"
      "  forgotten := TStringList.Create; Watch('forgotten', forgotten);\n"
      "  stored := TStringList.Create; Watch('stored', stored);\n"
      "  HostList.AddObject('s', stored);\n"
      "  assigned := TStringList.Create; Watch('assigned', assigned);\n"
      "  Held := assigned;\n"
      "  owned := TStringList.Create; Watch('owned', owned);\n"
      "  HostOwning.AddObject('o', owned);\n"
      // A forgotten owner goes, and frees the components it owns.
      "  owner := TComponent.Create(nil); Watch('owner', owner);\n"
      "  part := TComponent.Create(owner); Watch('part', part);\n"
      "  freed := TStringList.Create; Watch('freed', freed);\n"
      "  freed.Free;\n"
      "  MakeLocal;\n"
      "end.");
  const std::map<std::string, bool> expected = {
      {"forgotten", false}, {"stored", true}, {"assigned", true}, {"owned", true},
      {"owner", false},     {"part", false},  {"freed", false},   {"local", false},
  };
  for (const auto& [name, live] : expected) EXPECT_EQ(alive(name), live) << name;
  ASSERT_EQ(hostList.Count(), 1);
  EXPECT_EQ(hostList.Objects(0), watched.at("stored").Get());
  EXPECT_EQ(held, watched.at("assigned").Get());
  // Still the script's: a later run may free them.
  EXPECT_TRUE(ObjectHandles::Instance().ScriptOwned(held));
  delete hostList.Objects(0);
  delete held;
}

TEST_F(ObjectScope, ComponentsOfAHostOwnerStay) {
  TComponent owner;
  host.engine().Routines().bindVariable("HostOwner", objectField(&heldOwner));
  heldOwner = &owner;
  host.engine().SetOnCompile([](CompileContext& c) {
    c.AddVariable("Held", "TObject");
    c.AddVariable("HostOwner", "TComponent");
  });
  runScoped("var c: TComponent;\nbegin\n  c := TComponent.Create(HostOwner);\n  Watch('c', c);\nend.");
  EXPECT_TRUE(alive("c"));
  EXPECT_EQ(owner.ComponentCount(), 1);
}

TEST_F(ObjectScope, WithoutAScopeNothingIsFreed) {
  ASSERT_TRUE(host.engine().Compile("var l: TStringList;\nbegin\n  l := TStringList.Create;\n  Watch('l', l);\nend."));
  {
    ScriptExecutor ex(host.engine().Compiled());
    ASSERT_TRUE(ex.Run()) << ex.LastErrorText();
  }
  ASSERT_TRUE(alive("l"));
  delete watched.at("l").Get();
}

}  // namespace
}  // namespace quorvix::script
