// Host methods of one name with different parameter lists: a call takes the
// form its arguments fit (exactly before through a conversion), each form is
// imported under a name of its own, so an image binds the same form again.
#include <gtest/gtest.h>

#include "platform/script/engine.h"
#include "platform/script/library/marshal.h"

namespace quorvix::script {
namespace {

// The parent link here repeats the one given to declareClass below: TBox descends from TObject on
// the native side as well as in the script's declarations.
const HostClass kObjectClass{"TObject", nullptr};
const HostClass kBoxClass{"TBox", &kObjectClass};

class Overloads : public ::testing::Test {
protected:
  // Declares the forms, then binds each under its import name. A form's name carries its parameter
  // types, as in 'TBox.Put(String)', except for the one declared last, which is bound under the
  // plain name: Put(N: Integer) as 'TBox.Put' and Mix(B: Double) as 'TBox.Mix'. Reordering the
  // declarations therefore means checking the names used in the bindings.
  Overloads() {
    auto& D = engine.Declarations();
    auto& R = engine.Routines();
    R.add(D, "procedure WriteLn(const S: string)", [this](HostCall& c) { out += std::string(c.str(0)) + "\n"; });
    D.declareClass("TObject", "");
    ClassInfo* box = D.declareClass("TBox", "TObject");
    D.declareMethod(box, "constructor Create");
    D.declareMethod(box, "procedure Put(const S: string)");
    D.declareMethod(box, "procedure Put(O: TObject)");
    D.declareMethod(box, "procedure Put(var S: string; N: Integer)");
    D.declareMethod(box, "procedure Put(N: Integer)");
    D.declareMethod(box, "procedure Mix(A: Int64)");
    D.declareMethod(box, "procedure Mix(A: Double)");
    // The same list again: the later declaration replaces the earlier one.
    D.declareMethod(box, "procedure Mix(B: Double)");
    D.declareMethod(box, "procedure Free");
    bindNative(R, "TBox.Create", []() -> ObjRef* { return objNew(new int(0), &kBoxClass); });
    // Deletes through int because Create allocated an int; the two must change together. Clearing
    // the pointer leaves no dangling address in the reference.
    bindNative(R, "TBox.Free", [](ObjRef* b) {
      delete static_cast<int*>(b->object);
      b->object = nullptr;
    });
    bindNative(R, "TBox.Put(String)", [this](ObjRef*, std::string_view s) { out += "string " + std::string(s) + "\n"; });
    bindNative(R, "TBox.Put(TObject)", [this](ObjRef*, ObjRef* o) { out += o ? "object\n" : "nil\n"; });
    // The reference parameter writes back to the script's variable: with s = 'x', Put(s, 3) leaves
    // 'x3', which the case prints with WriteLn after the call.
    bindNative(R, "TBox.Put(var String, Integer)", [this](ObjRef*, std::string& s, std::int32_t n) {
      s += std::to_string(n);
      out += "var\n";
    });
    bindNative(R, "TBox.Put", [this](ObjRef*, std::int32_t n) { out += "integer " + std::to_string(n) + "\n"; });
    bindNative(R, "TBox.Mix(Int64)", [this](ObjRef*, std::int64_t) { out += "int64\n"; });
    bindNative(R, "TBox.Mix", [this](ObjRef*, double) { out += "double\n"; });
  }

  std::string source(const std::string& body) {
    return "var b: TBox; s: string; o: TObject; i: Integer; c: Char; w: Word; d: Double; k: Int64;\n"
           "begin\n  b := TBox.Create;\n  s := 'x';\n" +
           body + "\n  b.Free;\nend.";
  }

  ScriptEngine engine;
  std::string out;
};

// Exactly one of output and error is set. The output must match in full, while the error need only
// occur somewhere in the messages.
struct Case {
  const char* body;
  const char* output;  // null: a compile error containing `error`
  const char* error;
};

TEST_F(Overloads, ACallTakesTheFormItsArgumentsFit) {
  // Put(1.5) fails because no form takes a Double, and Put('a', 1) because a literal cannot be
  // passed to a var parameter. An Integer converts to both Int64 and Double and matches neither
  // exactly, so Mix(i) is ambiguous, while Int64 and Double variables each have an exact form.
  const Case cases[] = {
      {"b.Put(s);", "string x\n", nullptr},
      {"b.Put('lit');", "string lit\n", nullptr},
      {"c := 'z'; b.Put(c);", "string z\n", nullptr},  // a Char converts to a string
      {"b.Put(42);", "integer 42\n", nullptr},
      {"w := 7; b.Put(w);", "integer 7\n", nullptr},  // Word converts to Integer only
      {"b.Put(b);", "object\n", nullptr},
      {"b.Put(nil);", "nil\n", nullptr},
      {"b.Put(s, 3); WriteLn(s);", "var\nx3\n", nullptr},
      {"k := 1; b.Mix(k);", "int64\n", nullptr},
      {"d := 1; b.Mix(d);", "double\n", nullptr},
      {"b.Mix(2.5);", "double\n", nullptr},
      {"i := 1; b.Mix(i);", nullptr, "Ambiguous overloaded call to 'Mix'"},
      {"b.Put('a', 1);", nullptr, "There is no overloaded version of 'Put' that can be called with these arguments"},
      {"b.Put(s, s);", nullptr, "There is no overloaded version of 'Put'"},
      {"b.Put(1.5);", nullptr, "There is no overloaded version of 'Put'"},
      {"b.Put;", nullptr, "There is no overloaded version of 'Put'"},
      {"b.Put(s, 1, 2);", nullptr, "There is no overloaded version of 'Put'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    out.clear();
    bool compiled = engine.Compile(source(c.body));
    if (!c.output) {
      EXPECT_FALSE(compiled);
      EXPECT_NE(engine.MessagesText().find(c.error), std::string::npos) << engine.MessagesText();
      continue;
    }
    ASSERT_TRUE(compiled) << engine.MessagesText();
    std::shared_ptr<CompiledScript> inMemory = engine.Compiled();
    std::string err;
    // The image goes back into the same engine, so its imports are looked up by name among the
    // same bindings the compiled script uses.
    std::shared_ptr<CompiledScript> loaded = engine.LoadImage(inMemory->ToImage(), &err);
    ASSERT_TRUE(loaded) << err;
    for (const auto& script : {inMemory, loaded}) {
      // Cleared before each of the two runs; otherwise the loaded script's output would be
      // appended to the first run's and the comparison would fail.
      out.clear();
      ScriptExecutor ex(script);
      ASSERT_TRUE(ex.Run()) << ex.LastErrorText();
      EXPECT_EQ(out, c.output);
    }
  }
}

TEST_F(Overloads, TheErrorNamesTheCallsPosition) {
  // The two leading spaces put b at column 3 and the dot at 4, so (5:5) is the method name Put,
  // not the start of the statement or the argument.
  ASSERT_FALSE(engine.Compile(source("  b.Put(1.5);")));
  EXPECT_NE(engine.MessagesText().find("(5:5)"), std::string::npos) << engine.MessagesText();
}

}  // namespace
}  // namespace quorvix::script
