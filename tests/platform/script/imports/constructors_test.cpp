// Constructors a class inherits build the class they are called on, and the
// collection base classes built that way behave as collections.
#include <gtest/gtest.h>

#include "import_host.h"
#include "platform/script/library/object_handles.h"
#include "platform/script/library/marshal.h"

namespace quorvix::script::testing {
namespace {

// Script programs build objects through constructors their classes inherit, and the tests compare
// what the programs print with a fixed text. The table cases go through one parameterised test,
// each run first in memory and then from an image. The counter classes and their plug-in add
// host-defined types: a helper installs them into a host, runs a source and can run it again in a
// second engine from the image. The closing tests use that helper for a derived class with its own
// constructor binding and for one without.
struct Case {
  const char* name;
  const char* source;
  const char* output;
};

const Case kInheritedConstructors[] = {
    {"CollectionIsBuiltAsItself",
     "var c: TCollection; o: TObject;\n"
     "begin\n"
     "  c := TCollection.Create; o := c;\n"
     "  if o is TCollection then WriteLn('collection');\n"
     "  WriteLn(IntToStr(c.Count));\n"
     "  c.Free;\n"
     "end.\n",
     "collection\n0\n"},
    {"PersistentAndItem",
     "var p: TPersistent; i: TCollectionItem;\n"
     "begin\n"
     "  p := TPersistent.Create; i := TCollectionItem.Create;\n"
     "  if (p is TPersistent) and not (p is TComponent) then WriteLn('persistent');\n"
     "  if (i is TCollectionItem) and (i.Collection = nil) then WriteLn('item ' + IntToStr(i.Index));\n"
     "  p.Free; i.Free;\n"
     "end.\n",
     "persistent\nitem -1\n"},
    {"ItemsKnowTheirCollectionAndPlace",
     "var c: TCollection; a, b, x: TCollectionItem;\n"
     "begin\n"
     "  c := TCollection.Create;\n"
     "  a := c.Add; b := c.Add; x := c.Insert(0);\n"
     "  WriteLn(IntToStr(x.Index) + IntToStr(a.Index) + IntToStr(b.Index) + ' ids ' +\n"
     "          IntToStr(a.ID) + IntToStr(b.ID) + IntToStr(x.ID));\n"
     "  b.Index := 0;\n"
     "  WriteLn(IntToStr(c.Items[0].ID) + IntToStr(c.FindItemID(2).Index));\n"
     "  c.Delete(0);\n"
     "  WriteLn(IntToStr(c.Count) + ' ' + IntToStr(a.Index));\n"
     "  try\n"
     "    c.Items[5].Index := 1;\n"
     "  except\n"
     "    WriteLn(ExceptionParam);\n"
     "  end;\n"
     "  c.Clear;\n"
     "  WriteLn(IntToStr(c.Count));\n"
     "  c.Free;\n"
     "end.\n",
     "012 ids 012\n11\n2 1\nList index out of bounds (5)\n0\n"},
    // An item created on its own joins a collection, which then frees it.
    {"ItemMovesIntoACollection",
     "var c: TCollection; i: TCollectionItem;\n"
     "begin\n"
     "  c := TCollection.Create; i := TCollectionItem.Create;\n"
     "  i.Collection := c;\n"
     "  WriteLn(IntToStr(c.Count) + IntToStr(i.Index));\n"
     "  c.Free;\n"
     "  if not Assigned(c.Items[0]) then WriteLn('never');\n"
     "end.\n",
     "10\n"},
};

class InheritedConstructors : public ::testing::TestWithParam<Case> {};

TEST_P(InheritedConstructors, RunInMemoryAndFromTheImage) {
  const Case& c = GetParam();
  ImportHost host;
  for (bool image : {false, true}) {
    SCOPED_TRACE(image ? "from image" : "in memory");
    Outcome o = image ? host.runImage(c.source) : host.run(c.source);
    // A failed compile ends the whole test here, so the image pass is skipped when the in-memory
    // one does not compile.
    ASSERT_TRUE(o.compiled) << o.messages;
    // Output is compared even for the case whose run must fail: "10" is printed before the
    // collection is freed, and "never" must not follow it.
    EXPECT_EQ(o.output, c.output);
    // The last case reads a freed collection on purpose.
    if (std::string_view(c.name) == "ItemMovesIntoACollection") EXPECT_FALSE(o.ran);
    else EXPECT_TRUE(o.ran) << o.error;
  }
}

// The Classes prefix makes this suite Classes/InheritedConstructors, so it does not clash with the
// plain tests below that use the bare name without the fixture.
INSTANTIATE_TEST_SUITE_P(Classes, InheritedConstructors, ::testing::ValuesIn(kInheritedConstructors),
                         [](const auto& info) { return std::string(info.param.name); });

// A plug-in class without a constructor of its own takes its ancestor's
// parameters and is built through its own binding; without one it cannot be
// imported, rather than silently building the ancestor.
class TCounter : public TObject {
  QUORVIX_CLASS(TCounter, TObject)
public:
  explicit TCounter(std::int32_t start) : value(start) {}
  std::int32_t value;
};
// Nothing here doubles the value; the doubling is done by the native function bound to this
// class's Create.
class TDoubleCounter : public TCounter {
  QUORVIX_CLASS(TDoubleCounter, TCounter)
public:
  using TCounter::TCounter;
};
// Declared and registered like TDoubleCounter but deliberately given no Create binding, which is
// what the import failure test relies on.
class TTripleCounter : public TCounter {
  QUORVIX_CLASS(TTripleCounter, TCounter)
public:
  using TCounter::TCounter;
};

class CounterPlugin : public ScriptPlugin {
public:
  std::string_view Name() const override { return "Counters"; }
  // Only TCounter declares a constructor and a property. The other two name it as their ancestor
  // and get both from there, so scripts can write TDoubleCounter.Create(4) and read Value on the
  // result.
  void Declare(DeclarationRegistry& d) override {
    ClassInfo* base = d.declareClass("TCounter", "TObject");
    d.declareMethod(base, "constructor Create(Start: Integer)");
    d.declarePropertyText(base, "property Value: Integer read");
    d.declareClass("TDoubleCounter", "TCounter");
    d.declareClass("TTripleCounter", "TCounter");
  }
  void Bind(RoutineRegistry& r) override {
    auto& h = ObjectHandles::Instance();
    // The second letter tells the root from the rest: 'C' in TCounter selects the empty parent
    // name, while 'D' and 'T' select TCounter as the parent.
    for (const char* n : {"TCounter", "TDoubleCounter", "TTripleCounter"}) h.RegisterClass(n, n[1] == 'C' ? "" : "TCounter");
    // Passing true marks the new object as owned by the script, which is what lets the script call
    // Free on it.
    bindNative(r, "TCounter.Create", [](std::int32_t s) { return ObjectHandles::Instance().ToScript(new TCounter(s), true); });
    // Doubling the argument shows which binding ran: Create(4) yields 8 here, but would yield 4 if
    // the ancestor's binding were used.
    bindNative(r, "TDoubleCounter.Create",
               [](std::int32_t s) { return ObjectHandles::Instance().ToScript(new TDoubleCounter(s * 2), true); });
    // One getter serves the derived counters too, since the cast to TCounter also accepts objects
    // of its subclasses.
    bindNative(r, "TCounter.Value:get",
               [](ObjRef* o) { return ObjectHandles::Instance().As<TCounter>(o)->value; });
  }
};

// Runs the source in memory and, when image is true, again from the saved image in a fresh engine.
// The image path fills in the compile and run status and the error texts but not output, so
// callers check ran there.
Outcome runWithCounters(const std::string& source, bool image) {
  ImportHost host;
  CounterPlugin counters;
  installPlugins(host.engine(), {&counters});
  if (!image) return host.run(source);
  // The image host needs the plug-in too.
  Outcome o = host.run(source);
  if (!o.compiled) return o;
  std::string bytes = host.engine().Compiled()->ToImage();
  // A second engine shows that the image loads without the state of the engine that compiled it.
  // It needs the same imports and plug-in before LoadImage, because the natives are bound by name.
  ScriptEngine loader;
  host.install(loader);
  installPlugins(loader, {&counters});
  std::string err;
  auto script = loader.LoadImage(bytes, &err);
  // Clears the in-memory result, so its success cannot hide a failed load or run of the image.
  o = Outcome{};
  if (!script) {
    o.messages = err;
    return o;
  }
  o.compiled = true;
  ScriptExecutor ex(script);
  o.ran = ex.Run();
  o.error = ex.LastErrorText();
  return o;
}

// The variable is a TCounter in both halves, so only the class named before Create decides what is
// built: 4 becomes 8 through TDoubleCounter and stays 4 through TCounter.
TEST(InheritedConstructors, PluginClassBuiltThroughItsOwnBinding) {
  const std::string source =
      "var c: TCounter;\n"
      "begin\n"
      "  c := TDoubleCounter.Create(4);\n"
      "  if c is TDoubleCounter then WriteLn('double ' + IntToStr(c.Value));\n"
      "  c.Free;\n"
      "  c := TCounter.Create(4);\n"
      "  if not (c is TDoubleCounter) then WriteLn('plain ' + IntToStr(c.Value));\n"
      "  c.Free;\n"
      "end.\n";
  Outcome o = runWithCounters(source, false);
  ASSERT_TRUE(o.compiled) << o.messages;
  EXPECT_TRUE(o.ran) << o.error;
  EXPECT_EQ(o.output, "double 8\nplain 4\n");
  EXPECT_TRUE(runWithCounters(source, true).ran);
}

TEST(InheritedConstructors, UnboundInheritedConstructorCannotBeImported) {
  // The constructor is declared through the ancestor, so the name resolves, but compilation must
  // still stop for lack of a binding under TTripleCounter's own name.
  Outcome o = runWithCounters("var c: TCounter; begin c := TTripleCounter.Create(1); end.", false);
  EXPECT_FALSE(o.compiled);
  EXPECT_NE(o.messages.find("Cannot Import TTripleCounter.Create"), std::string::npos) << o.messages;
  // Abstract classes of the Classes import have no constructor to import either.
  ImportHost host;
  o = host.run("var s: TStrings; begin s := TStrings.Create; end.");
  EXPECT_FALSE(o.compiled);
  // Both messages are expected from the one compile: the abstract class report does not replace
  // the import error.
  EXPECT_NE(o.messages.find("Abstract Class Construction"), std::string::npos) << o.messages;
  EXPECT_NE(o.messages.find("Cannot Import TStrings.Create"), std::string::npos) << o.messages;
}

}  // namespace
}  // namespace quorvix::script::testing
