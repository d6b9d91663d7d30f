// Late binding: members of a dispatch object held by a Variant compile to
// late-bound calls that the installed binder resolves by name at run time.
// The fake object here counts its references, so every case also shows that
// the Variants of a run give back what they took.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/variant.h"
#include "platform/script/engine.h"
#include "platform/script/image/image.h"
#include "platform/script/library/marshal.h"
#include "platform/script/vm/late_binding.h"

namespace quorvix {
// Runs scripts whose Variant holds a fake dispatch object and checks results, error texts and
// reference counts. A member access in a script reaches FakeBinder::Invoke through the installed
// binder; it reads or writes the object's property map, builds a child, adds two values or throws
// the exception declared here, which the script sees as a run-time error. One counter of living
// objects is shared by fixture, binder and objects, so a leak shows after a run. The binder is
// installed outside the fixture's own state, so it must be put back when a test ends.
QUORVIX_EXCEPTION(EFakeAutomationError, Exception);
}

namespace quorvix::script {
namespace {

// An object with the IUnknown vtable layout, as a Variant sees it.
struct FakeObject {
  // Has to stay the first member: a Variant treats the object's address as a pointer to a vtable
  // pointer.
  const UnknownVtableView* vtbl;
  int refs = 1;
  // Points at the fixture's counter, which must outlive the object because the final release
  // writes to it.
  int* live;
  std::map<std::string, Variant> props;
};

std::uint32_t fakeAddRef(void* self) { return static_cast<std::uint32_t>(++static_cast<FakeObject*>(self)->refs); }
std::uint32_t fakeRelease(void* self) {
  auto* o = static_cast<FakeObject*>(self);
  // The count is copied out before the delete, as the object cannot be read afterwards; the
  // counter is also updated while o is still valid.
  const int left = --o->refs;
  if (left == 0) {
    --*o->live;
    delete o;
  }
  return static_cast<std::uint32_t>(left);
}
// The first slot, QueryInterface in the IUnknown layout, is null, so these objects support only
// counting.
const UnknownVtableView kFakeVtbl{nullptr, &fakeAddRef, &fakeRelease};

FakeObject* newObject(int& live) {
  ++live;
  // The caller owns the one reference the object starts with and must release it.
  return new FakeObject{&kFakeVtbl, 1, &live, {}};
}

// Answers the members the scripts below use, and logs every call.
class FakeBinder : public LateBinder {
public:
  explicit FakeBinder(int& live) : live_(live) {}
  std::string log;

  Variant Invoke(void* dispatch, std::string_view name, LateKind kind, std::span<const Variant> args) override {
    auto* o = static_cast<FakeObject*>(dispatch);
    const std::string n(name);
    log += kind == LateKind::Get ? "get " : kind == LateKind::Put ? "put " : "call ";
    // Gives entries such as "put A/1;". The assigned value counts as an argument, so v.Items[1] :=
    // x is logged as "put Items/2;".
    log += n + "/" + std::to_string(args.size()) + ";";
    if (n == "Child") {
      // A new object each time, handed over as a Variant of its own.
      FakeObject* c = newObject(live_);
      c->props["Name"] = Variant("child of " + VarToStr(o->props["Name"]));
      // The child holds a reference to its parent and the parent holds none back, so there is no
      // cycle. While a child lives, its parent's count is one higher.
      c->props["Parent"] = Variant::FromDispatch(o);
      Variant v = Variant::FromDispatch(c);
      // The new child starts with one reference and the Variant adds a second; dropping the
      // creator's leaves v as sole owner, and the child dies with the last Variant.
      fakeRelease(c);
      return v;
    }
    // Variant addition follows the operands: 2 and 40 give 42, 'ab' and 'c' give 'abc'.
    if (n == "Add" && args.size() == 2) return args[0] + args[1];
    if (n == "Fail") throw EFakeAutomationError("the object refused: " + VarToStr(args.empty() ? Variant() : args[0]));
    if (n == "Items") {
      if (args.empty()) throw EFakeAutomationError("Items needs an index");
      const std::string key = "Items" + VarToStr(args[0]);
      if (kind == LateKind::Put) {
        // For an indexed write the index comes first and the value last. Item 1 is kept under the
        // key "Items1", apart from the plain properties.
        o->props[key] = args[1];
        return {};
      }
      return o->props[key];
    }
    if (kind == LateKind::Put) {
      o->props[n] = args.back();
      return {};
    }
    auto it = o->props.find(n);
    // A lookup with find, because operator[] would quietly create the missing property and no
    // unknown name would be reported.
    if (it == o->props.end()) throw EFakeAutomationError("Unknown name: " + n);
    return it->second;
  }

private:
  int& live_;
};

// Errors are placed at the statement that made the call.
class LateBinding : public ::testing::Test {
protected:
  LateBinding() : binder(live) {
    auto& D = engine.Declarations();
    auto& R = engine.Routines();
    R.add(D, "procedure WriteLn(const S: string)", [this](HostCall& c) {
      out += c.str(0);
      out += '\n';
    });
    // The lambdas read root when the script calls them, so they can be registered before the
    // object exists. Each call to Root returns a Variant with a reference of its own.
    addNative(R, D, "function Root: Variant", [this]() { return Variant::FromDispatch(root); });
    addNative(R, D, "function RootRefs: Integer", [this]() { return root->refs; });
    root = newObject(live);
    root->props["Name"] = Variant("root");
    previous = SetLateBinder(&binder);
  }
  ~LateBinding() override {
    // The old binder goes back before the binder member is destroyed, so no pointer to it stays
    // installed. The release then gives up the fixture's own reference, the last one if every run
    // was balanced.
    SetLateBinder(previous);
    fakeRelease(root);
  }

  // Compiles src and runs it as compiled and from its image (the verifier
  // sees the late-bound code); returns the run's output or its error text.
  std::string run(const std::string& src, bool viaImage) {
    // One test calls run many times, so output of the previous script must not leak into the next
    // comparison.
    out.clear();
    if (!engine.Compile(src)) return "compile: " + engine.MessagesText();
    std::shared_ptr<CompiledScript> script = engine.Compiled();
    if (viaImage) {
      std::string err;
      script = engine.LoadImage(script->ToImage(), &err);
      if (!script) return "image: " + err;
    }
    // The executor is local, so its script variables are gone when run returns, and callers can
    // check the counts straight away.
    ScriptExecutor ex(script);
    if (!ex.Run()) return out + "error: " + ex.LastErrorText();
    return out;
  }

  ScriptEngine engine;
  int live = 0;
  FakeBinder binder;
  LateBinder* previous = nullptr;
  FakeObject* root = nullptr;
  std::string out;
};

TEST_F(LateBinding, MembersResolveAtRunTime) {
  struct Case {
    const char* what;
    const char* body;  // statements; v holds Root
    const char* expected;
  };
  // Reusing c in c := c.Parent needs care in the engine: the result must be held before the old
  // child is released, since that child holds a reference to it. In the last case c has dropped
  // its child, so two references to root remain, the fixture's and v's.
  const Case cases[] = {
      {"property read", "WriteLn(v.Name);", "root\n"},
      {"property write then read", "v.Size := 3; WriteLn(v.Size);", "3\n"},
      {"method with arguments, result used", "WriteLn(v.Add(2, 40));", "42\n"},
      {"method with expression arguments", "x := 5; WriteLn(v.Add(x * 2, 1)); WriteLn(v.Add('a' + 'b', 'c'));",
       "11\nabc\n"},
      {"method as a statement, result dropped", "v.Add(1, 2); WriteLn('ok');", "ok\n"},
      {"member without parentheses as a statement", "v.Name; WriteLn('ok');", "ok\n"},
      {"empty parentheses", "WriteLn(v.Name());", "root\n"},
      {"indexed write and read", "v.Items[1] := 'one'; v.Items[2] := 'two'; WriteLn(v.Items[2] + v.Items[1]);",
       "twoone\n"},
      {"chain of results", "WriteLn(v.Child.Child.Name); WriteLn(v.Child.Parent.Name);",
       "child of child of root\nroot\n"},
      {"write through a chain", "c := v.Child; c.Parent.Tag := 'set'; WriteLn(v.Tag);", "set\n"},
      {"assigning the result to the object's own variable", "c := v.Child; c := c.Parent; WriteLn(c.Name);",
       "root\n"},
      {"result in an expression", "v.N := 4; if v.N > 3 then WriteLn('big');", "big\n"},
      {"object's error caught", "try v.Fail('x'); except WriteLn(ExceptionParam); end;", "the object refused: x\n"},
      {"unknown name caught", "try WriteLn(v.Nothing); except WriteLn(ExceptionParam); end;",
       "Unknown name: Nothing\n"},
      {"references given back", "c := v.Child; c := Unassigned; WriteLn(IntToStr(RootRefs));", "2\n"},
  };
  for (bool viaImage : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (viaImage ? " (image)" : ""));
      const std::string src =
          std::string("var v, c: Variant; x: Integer; begin v := Root; ") + c.body + " end.";
      EXPECT_EQ(run(src, viaImage), c.expected);
      // Only root itself may survive, and with only the fixture's reference: children made during
      // the script must be gone.
      EXPECT_EQ(live, 1) << "objects left alive after the run";
      EXPECT_EQ(root->refs, 1) << "references left after the run";
    }
  }
}

TEST_F(LateBinding, KindsReachTheBinder) {
  ASSERT_EQ(run("var v: Variant; begin v := Root; v.A := 1; v.A; v.Add(1, 2); v.Items[1] := v.A; end.", false), "");
  // The bare statement v.A is a get, not a call. In the final assignment the right side is read
  // first, so "get A/0" comes before the put.
  EXPECT_EQ(binder.log, "put A/1;get A/0;call Add/2;get A/0;put Items/2;");
}

TEST_F(LateBinding, ErrorsCarryTheirPosition) {
  struct Case {
    const char* what;
    const char* src;
    const char* expected;
  };
  // Positions name the start of the statement: v.Length fails inside an argument, yet (2:3) is
  // where its WriteLn begins.
  const Case cases[] = {
      {"Empty Variant",
       "var v: Variant; begin\n  v.Name := 1;\nend.",
       "error: [Runtime error] (2:3): Interface not supported: Variant of type (Empty) is not an automation object: "
       "cannot call 'Name'"},
      {"string Variant",
       "var v: Variant; begin v := 'abc';\n  WriteLn(v.Length);\nend.",
       "error: [Runtime error] (2:3): Interface not supported: Variant of type (String) is not an automation "
       "object: cannot call 'Length'"},
      {"object's error, not caught",
       "var v: Variant; begin v := Root;\n  v.Fail('why');\nend.",
       "error: [Runtime error] (2:3): Exception: the object refused: why"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.src, false), c.expected);
  }
}

TEST_F(LateBinding, WithoutABinderACallIsARuntimeError) {
  // Root is an ordinary native function and still works, so the failure comes from the member
  // access. Column 34 is the W of WriteLn. The destructor later restores the saved binder, not
  // this null.
  SetLateBinder(nullptr);
  EXPECT_EQ(run("var v: Variant; begin v := Root; WriteLn(v.Name); end.", false),
            "error: [Runtime error] (1:34): Interface not supported: no automation support installed: cannot call "
            "'Name'");
  // The failed run must give back v's reference as well.
  EXPECT_EQ(root->refs, 1);
}

TEST_F(LateBinding, VerifierChecksTheOperands) {
  // This one statement emits all three opcodes the cases look for: a put for Items, a call for Add
  // and a get for v.A. It is only compiled, not run.
  ASSERT_TRUE(engine.Compile("var v: Variant; i: Integer; begin v := Root; v.Items[i] := v.Add(v.A, 2); end."));
  const std::string good = engine.Compiled()->ToImage();
  auto find = [](Module& m, std::uint16_t op) -> Instr& {
    for (Instr& in : m.routines[m.mainRoutine].code)
      if (in.op == op) return in;
    // Throwing fails the test when the compiler no longer emits the opcode, so a case cannot pass
    // by damaging nothing.
    throw std::runtime_error("opcode not emitted");
  };
  struct Case {
    const char* what;
    std::function<void(Module&)> damage;
  };
  // The damage shows the roles of the fields: b is the object's register, x the name's constant, c
  // the argument count and a the result register. A put must have no result, and its value is
  // among the counted arguments, so c = 0 leaves nothing to write.
  const Case cases[] = {
      {"object in an integer register",
       [&](Module& m) {
         Instr& in = find(m, OP_LATE_CALL);
         for (std::size_t r = 0; r < m.routines[m.mainRoutine].regTypes.size(); ++r)
           if (m.types[m.routines[m.mainRoutine].regTypes[r]].sc == SC::Int) in.b = static_cast<std::uint16_t>(r);
       }},
      {"name out of the constants", [&](Module& m) { find(m, OP_LATE_CALL).x = 100000; }},
      {"a write with a result", [&](Module& m) { find(m, OP_LATE_PUT).a = find(m, OP_LATE_PUT).b; }},
      {"a write without its value", [&](Module& m) { find(m, OP_LATE_PUT).c = 0; }},
      {"arguments past the code", [&](Module& m) { find(m, OP_LATE_CALL).c = 60; }},
      {"too many arguments", [&](Module& m) { find(m, OP_LATE_GET).c = kMaxLateArgs + 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Decoded afresh for every case, so one case's damage does not carry over to the next.
    auto m = readImage(good, nullptr);
    ASSERT_NE(m, nullptr);
    c.damage(*m);
    std::string err;
    EXPECT_FALSE(verifyModule(*m, &err));
    EXPECT_FALSE(err.empty());
  }
}

}  // namespace
}  // namespace quorvix::script
