// Host classes reach scripts through the routine registry: methods and
// property accessors are routines named "Class.Member" taking the receiver
// first. Handles are weak: a freed object is a run-time error, never a crash.
#include <gtest/gtest.h>

#include "platform/script/engine.h"
#include "platform/script/library/marshal.h"

namespace quorvix::script {
namespace {

// Lets scripts create, share, cast and free C++ Box objects, and lets host code call back into
// script functions. A script variable holds a counted ObjRef whose object pointer leads to the
// Box; the two have separate lifetimes, so a Box can be gone while handles to it remain. The
// fixture declares the classes and their members first and then binds a native function to each
// member name, and the tests compile against that engine. Printed text gathers in one string,
// while a counter tracks Boxes made by the script constructor less those freed.
struct Box {
  std::string text;
};
const HostClass kObjectClass{"TObject", nullptr};
// The second field points at the ancestor's descriptor. Handles are given the address of this
// object, so it needs static storage.
const HostClass kBoxClass{"TBox", &kObjectClass};

class HostObjects : public ::testing::Test {
protected:
  HostObjects() {
    auto& D = engine.Declarations();
    auto& R = engine.Routines();
    R.add(D, "procedure WriteLn(const S: string)", [this](HostCall& c) {
      out += c.str(0);
      out += '\n';
    });
    D.declareClass("TObject", "");
    // A sibling of TBox without members: a Box is a TObject but not a TOther, which gives the `is`
    // and `as` tests a cast that must fail.
    ClassInfo* other = D.declareClass("TOther", "TObject");
    (void)other;
    ClassInfo* box = D.declareClass("TBox", "TObject");
    D.declareMethod(box, "constructor Create");
    D.declareMethod(box, "procedure Put(const S: string)");
    D.declareMethod(box, "function Get: string");
    D.declareMethod(box, "procedure Free");
    D.declarePropertyText(box, "property Size: Integer read");
    D.declarePropertyText(box, "property Text: string read write");
    // Members are bound by name through the same registry as routines.
    bindNative(R, "TBox.Create", [this]() -> ObjRef* {
      ++live;
      // The handle does not own the Box: releasing the last reference leaves the C++ object alone,
      // and TBox.Free or the host has to delete it.
      return objNew(new Box, &kBoxClass);
    });
    // The member lambdas use b->object without testing it. They rely on the call being refused
    // earlier for a nil or freed receiver, which the test of nil and freed objects expects as a
    // Null Pointer Exception.
    bindNative(R, "TBox.Put", [](ObjRef* b, std::string_view s) { static_cast<Box*>(b->object)->text += s; });
    bindNative(R, "TBox.Get", [](ObjRef* b) { return static_cast<Box*>(b->object)->text; });
    bindNative(R, "TBox.Free", [this](ObjRef* b) {
      // Only the Box is deleted here. The ObjRef stays, because other script variables may share
      // it, and its cleared pointer is how they learn that the object is gone.
      delete static_cast<Box*>(b->object);
      b->object = nullptr;  // every handle now sees a freed object
      --live;
    });
    // The property is declared Integer, so the size_t length is narrowed to 32 bits to match.
    bindNative(R, "TBox.Size:get", [](ObjRef* b) { return static_cast<std::int32_t>(static_cast<Box*>(b->object)->text.size()); });
    bindNative(R, "TBox.Text:get", [](ObjRef* b) { return static_cast<Box*>(b->object)->text; });
    bindNative(R, "TBox.Text:set", [](ObjRef* b, std::string_view s) { static_cast<Box*>(b->object)->text = s; });
  }
  ScriptEngine engine;
  std::string out;
  int live = 0;
};

TEST_F(HostObjects, MethodsCallThroughTheRegistry) {
  ASSERT_TRUE(engine.Compile(
      "var b, c: TBox; o: TObject;\n"
      "begin\n"
      "  b := TBox.Create;\n"
      "  b.Put('ab'); b.Put('c');\n"
      "  c := b;\n"
      "  WriteLn(c.Get);\n"
      "  if Assigned(b) and (b = c) then WriteLn('same');\n"
      "  b.Text := b.Text + '!';\n"
      "  o := b;\n"
      "  if (o is TBox) and not (o is TOther) then WriteLn((o as TBox).Get);\n"
      "  WriteLn(IntToStr(c.Size) + c.Text);\n"
      "  b.Free;\n"
      "end."))
      << engine.MessagesText();
  ScriptExecutor ex(engine.Compiled());
  ASSERT_TRUE(ex.Run()) << ex.LastErrorText();
  // c := b copies the handle, so c.Get sees both Puts: "abc". Writing b.Text also shows through o
  // and c, hence "abc!" and then length 4 followed by the text.
  EXPECT_EQ(out, "abc\nsame\nabc!\n4abc!\n");
  EXPECT_EQ(live, 0);
}

TEST_F(HostObjects, NilAndFreedObjectsAreRuntimeErrors) {
  struct Case {
    const char* body;
    const char* error;
  };
  // The body starts on row 3, after the var and begin lines. So b.Free in the first case is on row
  // 4, and c.Get in the second, its fourth statement, is on row 6. In the third, the cast at
  // column 7 fails, the finally part still frees b, and the cast error is the one reported.
  const Case cases[] = {
      {"b := nil;\n  b.Free;", "[Runtime error] (4:3): Null Pointer Exception"},
      {"b := TBox.Create;\n  c := b;\n  b.Free;\n  WriteLn(c.Get);", "[Runtime error] (6:3): Null Pointer Exception"},
      {"b := TBox.Create;\n  o := b;\n  try x := o as TOther; finally b.Free; end;", "[Runtime error] (5:7): Cannot cast an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_TRUE(engine.Compile(std::string("var b, c: TBox; o: TObject; x: TOther;\nbegin\n  ") + c.body + "\nend."))
        << engine.MessagesText();
    ScriptExecutor ex(engine.Compiled());
    EXPECT_FALSE(ex.Run());
    EXPECT_EQ(ex.LastErrorText(), c.error);
  }
}

TEST_F(HostObjects, HostObjectVariablesReadAndReplaceTheHostsReference) {
  engine.SetOnCompile([](CompileContext& c) { c.AddVariable("Shared", "TBox"); });
  ASSERT_TRUE(engine.Compile(
      "var b: TBox;\n"
      "begin\n"
      "  Shared.Put('+');\n"
      "  WriteLn(Shared.Get);\n"
      "  b := TBox.Create;\n"
      "  b.Put('new');\n"
      "  Shared := b;\n"
      "  WriteLn(Shared.Get);\n"
      "end."))
      << engine.MessagesText();
  Box hostBox{"host"};
  Box* field = &hostBox;  // the host's own reference
  ObjRef* current = objNew(&hostBox, &kBoxClass);
  ScriptExecutor ex(engine.Compiled());
  ex.SetOnExecute([&](ScriptExecutor& e) {
    // Two callbacks stand for the variable: the first is asked for the current handle, the second
    // is given a new one. Nothing is copied into the script, so both sides follow the same
    // reference.
    ASSERT_TRUE(e.bindObject("Shared", HostObjectBinding{
                                           [&]() -> ObjRef* {
                                             if (!field) return nullptr;
                                             // The caller receives a reference of its own and will
                                             // release it, so one is added for it and current
                                             // keeps the host's.
                                             ++current->rc;
                                             return current;
                                           },
                                           [&](ObjRef* o) {
                                             // The new handle is retained before the old one is
                                             // released. If the script assigns the handle already
                                             // held, the opposite order could drop its last
                                             // reference and then store a dead pointer.
                                             if (o) ++o->rc;
                                             objRelease(current);
                                             current = o;
                                             field = o ? static_cast<Box*>(o->object) : nullptr;
                                           }}));
  });
  ASSERT_TRUE(ex.Run()) << ex.LastErrorText();
  EXPECT_EQ(out, "host+\nnew\n");
  EXPECT_EQ(hostBox.text, "host+");
  // ASSERT is needed because field is deleted below: if the script had not replaced it, that would
  // delete hostBox, which lives on the stack. The Box made by the script was not freed there, so
  // the test deletes it and then drops the handle.
  ASSERT_NE(field, &hostBox);
  EXPECT_EQ(field->text, "new");
  delete field;
  objRelease(current);
}

// A host routine calling back into the running script (events): results,
// nesting, and an error in the handler reaching the script's try/except.
TEST_F(HostObjects, HostCallsBackIntoTheScript) {
  auto& D = engine.Declarations();
  D.declareType("TTransform", "function(const S: string): string");
  engine.Routines().add(D, "function Apply(F: TTransform; const S: string): string", [](HostCall& c) {
    // A procedural value that names no routine gives a negative index and is turned into a script
    // error before the cast to unsigned.
    std::int64_t proc = Executor::procIndex(c.arg(0));
    if (proc < 0) throw VmError(ErrorKind::NullPointerException, "");
    // The string slot is passed on by address, and the callee's result goes straight into this
    // call's own result slot.
    Slot* args[] = {&c.arg(1)};
    c.vm.callRoutine(static_cast<std::uint32_t>(proc), args, 1, c.result);
  });
  ASSERT_TRUE(engine.Compile(
      "function Shout(const S: string): string;\n"
      "begin\n"
      "  Result := UpperCase(S) + '!';\n"
      "end;\n"
      "function Twice(const S: string): string;\n"
      "begin\n"
      "  Result := Apply(@Shout, S) + Apply(@Shout, S);\n"
      "end;\n"
      "function Fail(const S: string): string;\n"
      "begin\n"
      "  RaiseException(erCustomError, 'in handler ' + S);\n"
      "end;\n"
      "begin\n"
      "  WriteLn(Apply(@Shout, 'hi'));\n"
      "  WriteLn(Apply(@Twice, 'ab'));\n"
      "  try\n"
      "    WriteLn(Apply(@Fail, 'x'));\n"
      "  except\n"
      "    WriteLn(ExceptionParam);\n"
      "  end;\n"
      "  Apply(@Fail, 'y');\n"
      "end."))
      << engine.MessagesText();
  ScriptExecutor ex(engine.Compiled());
  EXPECT_FALSE(ex.Run());
  // Twice is itself called through Apply and calls Apply two more times, so callbacks nest: "ab"
  // becomes "AB!" joined to "AB!". The first Fail is caught by the script; the last one lies
  // outside the try and ends the run.
  EXPECT_EQ(out, "HI!\nAB!AB!\nin handler x\n");
  // Row 11 is the RaiseException inside Fail, not the Apply call that led to it.
  EXPECT_EQ(ex.LastErrorText(), "[Runtime error] (11:3): in handler y");
  // Endless recursion through the host stops at the nesting limit.
  ASSERT_TRUE(engine.Compile(
      "function Again(const S: string): string;\n"
      "begin\n"
      "  Result := Apply(@Again, S);\n"
      "end;\n"
      "begin\n"
      "  Again('x');\n"
      "end."))
      << engine.MessagesText();
  ScriptExecutor deep(engine.Compiled());
  EXPECT_FALSE(deep.Run());
  // Every level passes through the host's callRoutine, so the depth has to be bounded with a
  // script error before the native stack runs out.
  EXPECT_EQ(deep.lastError().kind, ErrorKind::OutOfStackRange);
}

}  // namespace
}  // namespace quorvix::script
