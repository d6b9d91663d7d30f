// The typed binding layer over every parameter and result kind: a test
// plug-in declaring an enumeration, a set, a class with a property of each
// kind and an event with a var parameter, routines over open arrays, array
// of const, WideString, TBytes, Variant, Currency and TDateTime (value, var
// and out), and global variables. Scripts round-trip each value compiled in
// memory and loaded from the image.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/numbers.h"
#include "platform/script/engine.h"
#include "platform/script/imports/classes.h"
#include "platform/script/imports/dateutils.h"
#include "platform/script/imports/plugin.h"
#include "platform/script/library/binder.h"
#include "platform/script/library/binding_check.h"
#include "platform/script/library/events.h"

namespace quorvix::script {
namespace {

// The enumerators must keep the order of the names in the TColor declaration below, since values
// cross as ordinals: clBlue is 2 on both sides. Red being 0 also makes it the cleared value that
// OutAll checks for.
enum class Color { Red, Green, Blue };
using Colors = ScriptSet<Color>;
// The sender travels as its handle, as a plug-in without typed objects would pass it.
using TextEvent = std::function<void(ObjRef*, std::string&)>;
using Bytes = std::vector<std::uint8_t>;

// Holds one field for each kind of value under test. The plug-in's properties read and write these
// fields, some through member functions and some through lambdas, so both ways of binding an
// accessor are exercised.
class TKinds : public TObject {
  QUORVIX_CLASS(TKinds, TObject)
public:
  Color color = Color::Red;
  Colors colors;
  std::string name;
  std::u16string wide;
  Bytes bytes;
  Variant value;
  Currency money;
  double when = 0;
  // An empty function is the nil event: Fire tests for it before calling.
  TextEvent onText;
  std::vector<std::string> items{"a", "b", "c"};

  Color GetColor() const { return color; }
  void SetColor(Color c) { color = c; }
  // A negative index turns into a huge unsigned one in the cast, so at() throws for it just as it
  // does for an index past the end.
  const std::string& Item(std::int32_t i) const { return items.at(static_cast<std::size_t>(i)); }
  void SetItem(std::int32_t i, std::string s) { items.at(static_cast<std::size_t>(i)) = std::move(s); }
  // Hands the handler a copy of the text and returns whatever the handler left in it; with no
  // handler the text comes back unchanged. The string_view argument is never written to.
  std::string Fire(std::string_view s) {
    std::string t(s);
    if (!onText) return t;
    // The handle obtained here is released on both ways out. The catch block rethrows, so a script
    // error raised in the handler still reaches the caller of Fire, which FireCatching and the
    // script's own except block depend on.
    ObjRef* self = ObjectHandles::Instance().ToScript(this);
    try {
      onText(self, t);
    } catch (...) {
      objRelease(self);
      throw;
    }
    objRelease(self);
    return t;
  }
};

// The constructor records types, members, routines and variables in one table, and Declare and
// Bind replay that table into an engine. One plug-in object can therefore serve two engines, as
// the image runs need. The script variables Log and Kinds are tied to the members log and global,
// so a test reads results straight from the plug-in, whichever engine ran the script.
class TestKindsPlugin : public ScriptPlugin {
public:
  std::string log;
  // Set by scripts through the variable Kinds. The plug-in does not delete the object; that is
  // left to the tests.
  TKinds* global = nullptr;
  // What the C++ side saw of the last event call that failed.
  std::string caught;

  TestKindsPlugin() {
    ImportTable& t = table_;
    t.type("TColor", "(clRed, clGreen, clBlue)");
    t.type("TColors", "set of TColor");
    t.type("TBytes", "array of Byte");
    t.type("TStrArray", "array of string");
    t.type("TTextEvent", "procedure(Sender: TObject; var Text: string)");
    auto& k = t.cls<TKinds>("TKinds", "TObject");
    k.constructor("constructor Create");
    k.property("property Color: TColor read write", &TKinds::GetColor, &TKinds::SetColor);
    k.property("property Colors: TColors read write", [](TKinds& o) { return o.colors; },
               [](TKinds& o, Colors c) { o.colors = c; });
    k.property("property Name: string read write", [](TKinds& o) { return o.name; },
               [](TKinds& o, std::string_view s) { o.name = s; });
    k.property("property Wide: WideString read write", [](TKinds& o) { return o.wide; },
               [](TKinds& o, std::u16string_view s) { o.wide = s; });
    k.property("property Bytes: TBytes read write", [](TKinds& o) { return o.bytes; },
               [](TKinds& o, const Bytes& b) { o.bytes = b; });
    k.property("property Value: Variant read write", [](TKinds& o) { return o.value; },
               [](TKinds& o, const Variant& v) { o.value = v; });
    k.property("property Money: Currency read write", [](TKinds& o) { return o.money; },
               [](TKinds& o, Currency c) { o.money = c; });
    // TDateTime is a plain double in C++, counted in days, which is why NextDay just adds 1 and
    // BumpAll's 0.5 is half a day.
    k.property("property When: TDateTime read write", [](TKinds& o) { return o.when; },
               [](TKinds& o, double d) { o.when = d; });
    k.property("property OnText: TTextEvent read write", [](TKinds& o) { return o.onText; },
               [](TKinds& o, TextEvent e) { o.onText = std::move(e); });
    k.property("property Items[Index: Integer]: string read write", &TKinds::Item, &TKinds::SetItem);
    k.method("function Fire(const S: string): string", &TKinds::Fire);
    // Stands for C++ code that handles a script error itself. It keeps the error's parameter for
    // the test and returns a normal result, so the script goes on running. Only VmError is caught;
    // other exceptions pass through.
    k.method("function FireCatching(const S: string): string", [this](TKinds& o, std::string_view s) {
      try {
        return o.Fire(s);
      } catch (VmError& e) {
        caught = e.param;
        return std::string("caught");
      }
    });

    // Open arrays are bound in two forms: here as a span of string views, in SumAll as a vector
    // whose Integer elements arrive widened to 64 bits.
    t.routine("function JoinAll(const A: array of string; const Sep: string): string",
              [](std::span<const std::string_view> a, std::string_view sep) {
                std::string r;
                for (std::string_view s : a) r += (r.empty() ? "" : std::string(sep)) + std::string(s);
                return r;
              });
    t.routine("function SumAll(const A: array of Integer): Int64", [](const std::vector<std::int64_t>& a) {
      std::int64_t n = 0;
      for (std::int64_t v : a) n += v;
      return n;
    });
    t.routine("function Fmt(const F: string; const Args: array of const): string",
              [](std::string_view f, std::span<const FormatArg> args) { return Format(f, args); });
    t.routine("function CountArgs(const Args: array of const): Integer",
              [](const ConstArgs& a) { return static_cast<std::int32_t>(a.size()); });
    t.routine("function WideRev(const W: WideString): WideString", [](std::u16string_view w) {
      return std::u16string(w.rbegin(), w.rend());
    });
    // Element i holds 250 + i cut to a byte, so MakeBytes(3) gives 250, 251, 252, and from the
    // seventh element on the values start again at 0. A count of zero or less gives an empty
    // array.
    t.routine("function MakeBytes(N: Integer): TBytes", [](std::int32_t n) {
      Bytes b;
      for (std::int32_t i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(250 + i));
      return b;
    });
    t.routine("function VarText(const V: Variant): string", [](const Variant& v) { return v.AsString(); });
    t.routine("function AddCur(A, B: Currency): Currency", [](Currency a, Currency b) { return a + b; });
    t.routine("function NextDay(D: TDateTime): TDateTime", [](double d) { return d + 1; });
    t.routine("function CurText(C: Currency): string", [](Currency c) { return CurrToStr(c); });
    // The set arrives by value, so include changes only the local copy and the caller's set stays
    // as it was.
    t.routine("function Mix(C: TColor; S: TColors): TColors", [](Color c, Colors s) { return s.include(c); });
    // Changes every var parameter in a way that shows in the log. The test case starts from i=1,
    // s='s', w='w', one byte, v=21, c=1.5, d=2 and a=['a']. Afterwards they are 2, 's!', 'w?', two
    // bytes ending in 7, 42, 2.5, 2.5 and two strings ending in 'z', which join to
    // 2s!w?27422,52,52z.
    t.routine("procedure BumpAll(var I: Integer; var S: string; var W: WideString; var B: TBytes; var V: Variant;"
              " var C: Currency; var D: TDateTime; var K: TColor; var KS: TColors; var A: TStrArray)",
              [](std::int32_t& i, std::string& s, std::u16string& w, Bytes& b, Variant& v, Currency& c, double& d,
                 Color& k, Colors& ks, std::vector<std::string>& a) {
                ++i;
                s += "!";
                w += u"?";
                b.push_back(7);
                v = Variant(v.AsInteger() * 2);
                // Currency keeps four decimal places in a scaled integer, so a raw 10000 is
                // exactly 1.
                c = c + Currency::FromRaw(10000);
                d += 0.5;
                k = Color::Blue;
                ks.exclude(Color::Red);
                a.push_back("z");
              });
    // Checks that out parameters do not carry the caller's values in. The test fills its variables
    // first, with 9, 'old', two bytes and clBlue among them, and still expects the text 'clear'
    // back.
    t.routine("procedure OutAll(out I: Integer; out S: string; out W: WideString; out B: TBytes; out V: Variant;"
              " out K: TColor)",
              [](Out<std::int32_t> i, Out<std::string> s, Out<std::u16string> w, Out<Bytes> b, Out<Variant> v,
                 Out<Color> k) {
                // Out parameters start cleared, whatever the caller held.
                bool clear = *i == 0 && s->empty() && w->empty() && b->empty() && v->VarType() == varEmpty &&
                             *k == Color::Red;
                // The writes start only after clear has been worked out; a write moved above that
                // test would make the parameters look dirty.
                i = 5;
                s = std::string(clear ? "clear" : "dirty");
                w = std::u16string(u"w");
                b = Bytes{1, 2};
                v = Variant("v");
                k = Color::Green;
              });
    // The table keeps the addresses of these members, so the plug-in must stay alive and in place
    // while scripts that use the variables run.
    t.variable("Log", "string", &log);
    t.variable("Kinds", "TKinds", &global);
  }

  std::string_view Name() const override { return "TestKinds"; }
  void Declare(DeclarationRegistry& d) override { table_.declare(d); }
  void Bind(RoutineRegistry& r) override { table_.bind(r); }

private:
  ImportTable table_;
};

// Holds compile or image-loading messages apart from the run-time error, so a failed check can
// print both and show which stage went wrong.
struct Outcome {
  bool ok = false;
  std::string messages;
  std::string error;
};

class BindingKinds : public ::testing::Test {
protected:
  BindingKinds() { install(engine); }
  void install(ScriptEngine& e) { installPlugins(e, {&classes, &kinds}); }

  // Compiles, then runs from memory or from the image loaded in a second engine.
  Outcome run(const std::string& source, bool viaImage) {
    Outcome r;
    // Only the log is reset here. A test that looks at caught or global has to reset those itself.
    kinds.log.clear();
    if (!engine.Compile(source)) {
      r.messages = engine.MessagesText();
      return r;
    }
    std::shared_ptr<CompiledScript> script = engine.Compiled();
    // Declared outside the if so that it outlives the executor below, which may run a script this
    // engine loaded. It has the same plug-ins installed, since the image is loaded against the
    // loader's registries and not those of the compiling engine.
    ScriptEngine loader;
    if (viaImage) {
      install(loader);
      std::string err;
      script = loader.LoadImage(script->ToImage(), &err);
      if (!script) {
        r.messages = err;
        return r;
      }
    }
    ScriptExecutor ex(script);
    r.ok = ex.Run();
    r.error = ex.LastErrorText();
    return r;
  }

  // The plug-ins come before the engine because members are destroyed in reverse order: the
  // engine, which has them installed, goes first.
  TPSImport_Classes classes;
  TestKindsPlugin kinds;
  ScriptEngine engine;
};

TEST_F(BindingKinds, EveryKindRoundTrips) {
  struct Case {
    const char* what;
    const char* body;
    const char* log;
  };
  // Each body is pasted into the common program built below and must leave the given text in Log.
  // Decimal commas come from the run-time library's number formatting, so 1.25 + 2.5 reads 3,75.
  // In the date case 2024 is a leap year, so the day after 28 February is the 29th. In the array
  // of const case -1 prints under %x as a 32-bit value, FFFFFFFF.
  const Case cases[] = {
      {"enumeration property", "k.Color := clBlue; if k.Color = clBlue then Log := 'blue';", "blue"},
      {"set property", "k.Colors := [clRed, clBlue]; if (clBlue in k.Colors) and not (clGreen in k.Colors) then Log := 'set';",
       "set"},
      {"set routine", "if Mix(clGreen, [clRed]) = [clRed, clGreen] then Log := 'mixed';", "mixed"},
      {"string property", "k.Name := 'abc'; Log := k.Name;", "abc"},
      {"WideString property and routine", "k.Wide := 'xyz'; Log := WideRev(k.Wide);", "zyx"},
      {"TBytes result and property",
       "b := MakeBytes(3); k.Bytes := b; b := k.Bytes; Log := IntToStr(Length(b)) + ':' + IntToStr(b[0]) + ',' + IntToStr(b[2]);",
       "3:250,252"},
      {"empty TBytes", "b := MakeBytes(0); Log := IntToStr(Length(b));", "0"},
      {"Variant property", "k.Value := 42; Log := VarText(k.Value);", "42"},
      {"Currency", "k.Money := AddCur(1.25, 2.5); Log := CurText(k.Money);", "3,75"},
      {"TDateTime", "k.When := NextDay(EncodeDate(2024, 2, 28)); Log := FormatDateTime('yyyy-mm-dd', k.When);",
       "2024-02-29"},
      {"indexed property", "k.Items[1] := 'B'; Log := k.Items[0] + k.Items[1] + k.Items[2];", "aBc"},
      {"open array of string", "Log := JoinAll(['x', 'y', 'z'], '-');", "x-y-z"},
      {"open array of Integer", "Log := IntToStr(SumAll([1, 2, 3, 2000000000]));", "2000000006"},
      {"array of const", "Log := Fmt('%d|%s|%.2f|%x', [7, 'str', 1.5, -1]);", "7|str|1,50|FFFFFFFF"},
      {"array of const count", "Log := IntToStr(CountArgs([1, 'a', True]));", "3"},
      {"var parameters",
       "i := 1; s := 's'; w := 'w'; b := MakeBytes(1); v := 21; c := 1.5; d := 2; kc := clRed; ks := [clRed, clGreen]; a := ['a'];\n"
       "BumpAll(i, s, w, b, v, c, d, kc, ks, a);\n"
       "if (kc = clBlue) and (ks = [clGreen]) then Log := IntToStr(i) + s + w + IntToStr(Length(b)) + IntToStr(b[1]) + VarText(v) + CurText(c) + FloatToStr(d) + IntToStr(Length(a)) + a[1];",
       "2s!w?2742" "2,5" "2,5" "2z"},
      {"out parameters",
       "i := 9; s := 'old'; w := 'old'; b := MakeBytes(2); v := 1; kc := clBlue;\n"
       "OutAll(i, s, w, b, v, kc);\n"
       "if kc = clGreen then Log := IntToStr(i) + s + w + IntToStr(Length(b)) + VarText(v);",
       "5clearw2v"},
      {"event with a var parameter", "k.OnText := @Shout; Log := k.Fire('hi');", "HI!"},
      {"event read back", "k.OnText := @Shout; if Assigned(k.OnText) then Log := 'set'; k.OnText := nil; if not Assigned(k.OnText) then Log := Log + '+nil';",
       "set+nil"},
      {"global object variable", "Kinds := k; k.Name := 'via global'; Log := Kinds.Name;", "via global"},
  };
  for (bool viaImage : {false, true})
    for (const Case& c : cases) {
      // One set of declarations covers the variables of all the bodies, so a new case can use
      // these names without declaring them. Shout upper-cases the text and adds an exclamation
      // mark, which turns 'hi' into 'HI!'.
      std::string src =
          "var k: TKinds; b: TBytes; i: Integer; s: string; w: WideString; v: Variant; c: Currency; d: TDateTime;\n"
          "  kc: TColor; ks: TColors; a: TStrArray;\n"
          "procedure Shout(Sender: TObject; var Text: string);\n"
          "begin Text := UpperCase(Text) + '!'; end;\n"
          "begin\n  k := TKinds.Create;\n  " +
          std::string(c.body) + "\nend.";
      kinds.global = nullptr;
      Outcome r = run(src, viaImage);
      // EXPECT rather than ASSERT lets the remaining cases run after a failure; the case name and
      // the image mark tell which one broke.
      EXPECT_TRUE(r.ok) << c.what << (viaImage ? " (image)" : "") << ": " << r.messages << r.error;
      EXPECT_EQ(kinds.log, c.log) << c.what << (viaImage ? " (image)" : "");
    }
  delete kinds.global;
}

TEST_F(BindingKinds, HandlerErrorsReachTheCallerAndTheScript) {
  // The line breaks matter: the last check below expects an exact source position inside Boom.
  const char* prologue =
      "var k: TKinds;\n"
      "procedure Boom(Sender: TObject; var Text: string);\n"
      "begin RaiseException(erCustomError, 'boom ' + Text); end;\n"
      "begin\n"
      "  k := TKinds.Create;\n"
      "  k.OnText := @Boom;\n";
  for (bool viaImage : {false, true}) {
    // The C++ caller catches the handler's error.
    kinds.caught.clear();
    Outcome r = run(std::string(prologue) + "  Log := k.FireCatching('x');\nend.", viaImage);
    EXPECT_TRUE(r.ok) << r.messages << r.error;
    EXPECT_EQ(kinds.log, "caught");
    // The handler raised 'boom ' plus the text it was given, so this shows that both the argument
    // and the error parameter crossed the boundary intact.
    EXPECT_EQ(kinds.caught, "boom x");
    // Passing through the host call, the script handles it as its own.
    r = run(std::string(prologue) + "  try k.Fire('y'); except Log := ExceptionParam; end;\nend.", viaImage);
    EXPECT_TRUE(r.ok) << r.messages << r.error;
    // Here no C++ code keeps the error: Fire releases its handle and rethrows, and the script's
    // except block reads the same parameter through ExceptionParam.
    EXPECT_EQ(kinds.log, "boom y");
    // Unhandled, the run fails at the handler's raise.
    r = run(std::string(prologue) + "  k.Fire('z');\nend.", viaImage);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "[Runtime error] (3:7): boom z");
  }
}

// The executor is local to run(), so it is gone by the time Fire is called from C++, while the
// object and its event live on in global.
TEST_F(BindingKinds, EventFiredAfterTheRunDoesNothing) {
  Outcome r = run(
      "procedure Shout(Sender: TObject; var Text: string);\n"
      "begin Text := 'changed'; end;\n"
      "begin Kinds := TKinds.Create; Kinds.OnText := @Shout; end.",
      false);
  ASSERT_TRUE(r.ok) << r.messages << r.error;
  ASSERT_NE(kinds.global, nullptr);
  // The event must still be set; otherwise Fire would return early for lack of a handler and the
  // next check would prove nothing.
  ASSERT_TRUE(kinds.global->onText);
  // A handler that still ran would have returned 'changed'.
  EXPECT_EQ(kinds.global->Fire("same"), "same");
  delete kinds.global;
  kinds.global = nullptr;
}

TEST_F(BindingKinds, HostBindingOfAVariableWinsOverThePlugins) {
  ASSERT_TRUE(engine.Compile("begin Log := 'x'; end."));
  std::string mine;
  ScriptExecutor ex(engine.Compiled());
  // The binding is made from the execute callback, during Run, and must replace the plug-in's own
  // binding of Log. The variable mine is declared before the executor, so it outlives it.
  ex.SetOnExecute([&](ScriptExecutor& e) { EXPECT_TRUE(e.BindString("Log", &mine)); });
  kinds.log.clear();
  ASSERT_TRUE(ex.Run()) << ex.LastErrorText();
  EXPECT_EQ(mine, "x");
  // Together with the check above, this shows the value went to the host's string alone and was
  // not written to both places.
  EXPECT_EQ(kinds.log, "");
}

// Gives the fault tests below their counterpart: a plug-in whose bindings match its declarations
// must produce an empty list.
TEST_F(BindingKinds, TheCheckFindsNothingInTheTestPlugin) {
  EXPECT_EQ(checkBindings(engine.Declarations(), engine.Routines()), std::vector<std::string>{});
}

// Deliberate faults: a binding of the wrong classes, a missing binding, a
// var bound for an out, an array of the wrong elements, an unbound variable.
class FaultyPlugin : public ScriptPlugin {
public:
  std::string_view Name() const override { return "Faulty"; }
  void Declare(DeclarationRegistry& d) override {
    d.declareRoutine("function Wrong(A: Integer): string");
    d.declareRoutine("procedure Missing");
    d.declareRoutine("procedure OutAsVar(out X: Integer)");
    d.declareRoutine("function Elems(const A: array of string): Integer");
    d.declareVariable("Unbound", "string");
    ClassInfo* c = d.declareClass("TFaulty", "");
    // One read-write property stands for two members, Size:get and Size:set. Bind supplies only
    // the getter, and with a Double result, so this declaration accounts for two of the expected
    // problems.
    d.declarePropertyText(c, "property Size: Integer read write");
  }
  void Bind(RoutineRegistry& r) override {
    bindRoutine(r, "Wrong", [](std::string_view s) { return std::string(s); });
    // A plain reference is taken as var, which differs from the declared out; Out<T> is the form
    // that matches, as in OutAll above.
    bindRoutine(r, "OutAsVar", [](std::int32_t& x) { x = 1; });
    bindRoutine(r, "Elems", [](const std::vector<std::int64_t>& a) { return static_cast<std::int32_t>(a.size()); });
    ClassBinder<TKinds>(r, "TFaulty").method("Size:get", [](TKinds&) { return 1.5; });
  }
};

TEST(BindingCheck, ReportsEachFaultByMember) {
  ScriptEngine engine;
  FaultyPlugin faulty;
  installPlugins(engine, {&faulty});
  std::vector<std::string> problems = checkBindings(engine.Declarations(), engine.Routines());
  const char* expected[] = {
      "Wrong: parameter 1 (A) is ordinal in the declaration, string in the binding",
      "Missing: declared but not bound",
      "OutAsVar: parameter 1 (X) is out in the declaration, var in the binding (use Out<T>)",
      "Elems: parameter 1 (A) has string elements in the declaration, ordinal in the binding",
      "TFaulty.Size:get: the result is ordinal in the declaration, Double in the binding",
      "TFaulty.Size:set: declared but not bound",
      "Unbound: variable declared but not bound",
  };
  // Each text is searched for by itself, so the order in which the check reports problems is free.
  for (const char* e : expected)
    EXPECT_NE(std::find(problems.begin(), problems.end(), e), problems.end()) << e;
  // Catches surplus reports: the list must hold these seven and nothing else, so the engine's own
  // routines must add none.
  EXPECT_EQ(problems.size(), std::size(expected)) << ::testing::PrintToString(problems);
}

TEST(BindingCheck, CannotImportNamesTheFirstCall) {
  ScriptEngine engine;
  FaultyPlugin faulty;
  installPlugins(engine, {&faulty});
  EXPECT_FALSE(engine.Compile("var s: string;\nbegin\n  s := 'a';\n  Missing;\nend."));
  EXPECT_EQ(engine.MessagesText(), "[Error] (4:3): Cannot Import Missing\r\n");
  // Classes that differ between binding and declaration are refused too.
  EXPECT_FALSE(engine.Compile("begin\n  Elems(['a']);\nend."));
  // Only the second script's message is expected, so the messages of the first compile must not
  // carry over to the next one on the same engine.
  EXPECT_EQ(engine.MessagesText(), "[Error] (2:3): Cannot Import Elems\r\n");
}

TEST(BindingCheck, StandardImportsAndBuiltinsAreBoundAsDeclared) {
  ScriptEngine engine;
  TPSImport_Classes classes;
  TPSImport_DateUtils dates;
  installPlugins(engine, {&classes, &dates});
  // The check covers everything the registries hold after installation. A routine added to either
  // import with a binding that differs from its declaration therefore fails here, with the problem
  // text naming the member.
  EXPECT_EQ(checkBindings(engine.Declarations(), engine.Routines()), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvix::script
