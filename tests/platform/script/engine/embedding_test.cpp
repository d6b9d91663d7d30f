// The embedding API: handlers, host variables by reference, compiler
// messages, images and their refusals.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/script/engine.h"
#include "platform/script/image/image.h"

namespace quorvix::script {
namespace {

// Drives the script engine the way a host program does: source is compiled, an executor runs the
// result, and scripts are also written out as images and loaded back. Hooks set on the engine take
// effect in Compile, where host variables, extra routines and include text are supplied; the
// executor's own hook takes effect in Run, where variables are bound. What scripts print through
// WriteLn gathers in one string that lasts for the whole test. The later tests damage an image's
// bytes or its decoded code and expect loading to fail.
class Embedding : public ::testing::Test {
protected:
  Embedding() {
    engine.Routines().add(engine.Declarations(), "procedure WriteLn(const S: string)", [this](HostCall& c) {
      out += c.str(0);
      out += '\n';
    });
  }
  std::shared_ptr<CompiledScript> compile(const std::string& src) {
    // EXPECT is used because gtest's ASSERT macros cannot return from a function that yields a
    // value. After a failed compile the helper therefore still goes on and returns whatever
    // Compiled() gives.
    EXPECT_TRUE(engine.Compile(src)) << engine.PreprocessorError() << engine.MessagesText();
    return engine.Compiled();
  }
  ScriptEngine engine;
  std::string out;
};

TEST_F(Embedding, HostStringVariablesAreBoundByReference) {
  int compiles = 0;
  engine.SetOnCompile([&](CompileContext& c) {
    ++compiles;
    c.AddVariable("Input", "string");
    c.AddVariable("Output", "string");
  });
  auto script = compile(
      "var i: Integer;\n"
      "begin\n"
      "  Output := Output + '[' + Input + ']';\n"
      "  for i := 1 to 3 do Output := Output + IntToStr(i);\n"
      "  Input := 'changed';\n"
      "end.");
  // Counted before the executor exists: one Compile calls the hook once, and declaring the
  // variables needs no run.
  EXPECT_EQ(compiles, 1);
  std::string input = "in", output = "keep:";
  ScriptExecutor ex(script);
  int executes = 0;
  ex.SetOnExecute([&](ScriptExecutor& e) {
    ++executes;
    // The second bind uses "output" for a variable declared as "Output", so names match without
    // regard to case. A name that was not declared makes BindString return false and leaves the
    // run going.
    EXPECT_TRUE(e.BindString("Input", &input));
    EXPECT_TRUE(e.BindString("output", &output));
    EXPECT_FALSE(e.BindString("Missing", &output));
  });
  ASSERT_TRUE(ex.Run()) << ex.LastErrorText();
  EXPECT_EQ(executes, 1);
  EXPECT_EQ(output, "keep:[in]123");
  EXPECT_EQ(input, "changed");
  // The second run binds the same two strings again and nothing resets them. Input now holds
  // "changed", so the script appends "[changed]" and then 123 to the "keep:[in]123" left by the
  // first run.
  ASSERT_TRUE(ex.Run());
  EXPECT_EQ(executes, 2);
  EXPECT_EQ(output, "keep:[in]123[changed]123");
}

TEST_F(Embedding, UnboundHostVariableIsARuntimeError) {
  // The variable is declared for the compiler, but no execute hook binds it, so the script
  // compiles and the first write fails with position (2:3), the start of the assignment.
  engine.SetOnCompile([](CompileContext& c) { c.AddVariable("Output", "string"); });
  auto script = compile("begin\n  Output := 'x';\nend.");
  ScriptExecutor ex(script);
  EXPECT_FALSE(ex.Run());
  EXPECT_EQ(ex.lastError().kind, ErrorKind::NullPointerException);
  EXPECT_EQ(ex.LastErrorText(), "[Runtime error] (2:3): Null Pointer Exception");
}

TEST_F(Embedding, CompileHandlerRoutinesDoNotReachImages) {
  std::string seen;
  // Progress is added through the compile context and not to engine.Routines(). The compiled
  // script can call it, but LoadImage has to find it by name and reports the import it could not
  // resolve. The lambda writes to a local by reference, so that local must outlive the run.
  engine.SetOnCompile([&](CompileContext& c) {
    c.AddRoutine("procedure Progress(const aProgressMessage: string)",
                 [&](HostCall& call) { seen = std::string(call.str(0)); });
  });
  auto script = compile("begin Progress('half'); end.");
  ScriptExecutor ex(script);
  ASSERT_TRUE(ex.Run()) << ex.LastErrorText();
  EXPECT_EQ(seen, "half");
  std::string err;
  EXPECT_EQ(engine.LoadImage(script->ToImage(), &err), nullptr);
  EXPECT_EQ(err, "Cannot Import Progress");
}

TEST_F(Embedding, IncludesAndPreprocessorErrors) {
  std::vector<std::string> requested;
  engine.SetOnNeedFile([&](const std::string&, std::string& name, std::string& text) {
    // Recorded before the name is tested, so refused requests are listed too. Returning false
    // tells the preprocessor that there is no such file.
    requested.push_back(name);
    if (name != "util.inc") return false;
    text = "procedure Hello;\nbegin\n  WriteLn('hi');\nend;\n";
    return true;
  });
  ASSERT_FALSE(engine.Compile("{$I missing.inc}\nbegin end."));
  EXPECT_NE(engine.PreprocessorError().find("missing.inc"), std::string::npos) << engine.PreprocessorError();
  auto script = compile("{$I util.inc}\nbegin\n  Hello;\nend.");
  ScriptExecutor ex(script);
  ASSERT_TRUE(ex.Run());
  EXPECT_EQ(out, "hi\n");
  // One request for each include, in source order over both compiles. The failed first compile
  // leaves the engine usable for the second.
  EXPECT_EQ(requested, (std::vector<std::string>{"missing.inc", "util.inc"}));
}

TEST_F(Embedding, RuntimeErrorPositionInIncludeFile) {
  engine.SetOnNeedFile([](const std::string&, std::string& name, std::string& text) {
    if (name != "util.inc") return false;
    text = "procedure Hello;\nvar z: Integer;\nbegin\n  z := 0;\n  WriteLn(IntToStr(1 div z));\nend;\n";
    return true;
  });
  auto script = compile("{$I util.inc}\nbegin\n  Hello;\nend.");
  ScriptExecutor ex(script);
  EXPECT_FALSE(ex.Run());
  // Row 5 is the WriteLn line counted inside util.inc, not in the main source, and the file name
  // stands before the position. The same text is expected after loading the image, so file names
  // and positions must be stored in it.
  EXPECT_EQ(ex.LastErrorText(), "[Runtime error] util.inc(5:3): divide by Zero");
  auto loaded = engine.LoadImage(script->ToImage(), nullptr);
  ASSERT_NE(loaded, nullptr);
  ScriptExecutor ex2(loaded);
  EXPECT_FALSE(ex2.Run());
  EXPECT_EQ(ex2.LastErrorText(), "[Runtime error] util.inc(5:3): divide by Zero");
}

TEST_F(Embedding, CompilerMessagesInLongForm) {
  EXPECT_FALSE(engine.Compile("begin\n  Foo;\nend."));
  ASSERT_FALSE(engine.Messages().empty());
  const Diagnostic& d = engine.Messages().back();
  EXPECT_EQ(d.kind, DiagnosticKind::Error);
  EXPECT_EQ(d.row, 2u);
  // The search stops after the row and its colon, so the test fixes row 2 for Foo but leaves the
  // column open.
  EXPECT_NE(engine.MessagesText().find("[Error] (2:"), std::string::npos) << engine.MessagesText();
}

TEST_F(Embedding, ImageRoundTripIgnoresTrailingBytes) {
  auto script = compile("var i: Integer; begin for i := 1 to 3 do WriteLn(IntToStr(i * i)); end.");
  std::string bytes = script->ToImage() + "trailing garbage";
  std::string err;
  auto loaded = engine.LoadImage(bytes, &err);
  ASSERT_NE(loaded, nullptr) << err;
  ScriptExecutor ex(loaded);
  ASSERT_TRUE(ex.Run());
  EXPECT_EQ(out, "1\n4\n9\n");
}

TEST_F(Embedding, DamagedImagesAreRefused) {
  // The loop, the try part and the string constants give the image varied content, so the cuts
  // below fall in different kinds of data.
  auto script = compile(
      "var s: string; i: Integer;\n"
      "begin\n"
      "  try s := 'x'; for i := 1 to 2 do s := s + s; except WriteLn(ExceptionParam); end;\n"
      "  WriteLn(s);\n"
      "end.");
  const std::string good = script->ToImage();
  std::string err;
  // Every truncation is refused.
  for (std::size_t n = 0; n < good.size(); ++n) {
    EXPECT_EQ(engine.LoadImage(std::string_view(good).substr(0, n), &err), nullptr) << n;
  }
  // A flipped byte fails the checksum; bad magic and versions their own checks.
  std::string bad = good;
  // XOR with a nonzero mask changes the byte whatever its value was, so the damage cannot turn out
  // to be a no-op.
  bad[good.size() / 2] ^= 0x40;
  EXPECT_EQ(engine.LoadImage(bad, &err), nullptr);
  EXPECT_NE(err.find("Invalid Header"), std::string::npos) << err;
  bad = good;
  bad[0] = 'X';
  EXPECT_EQ(engine.LoadImage(bad, &err), nullptr);
  bad = good;
  // This works only while 9 differs from the byte a current image has here. The exact message
  // keeps this refusal apart from the Invalid Header of the flipped byte.
  bad[4] = 9;
  EXPECT_EQ(engine.LoadImage(bad, &err), nullptr);
  EXPECT_EQ(err, "Version error");
}

TEST_F(Embedding, VerifierRejectsCraftedCode) {
  auto script = compile("var i: Integer; s: string; begin i := 1; s := 'a'; WriteLn(s + IntToStr(i)); end.");
  struct Case {
    const char* what;
    std::function<void(Module&)> damage;
  };
  // Each case breaks one rule of the main routine's code: operands must be in range and of the
  // right type, opcodes known, jumps inside the code, imports present. Replacing the last
  // instruction with OP_NOP lets control run past the end. Inserting at the front, or changing
  // code[0], puts the fault in the first instruction.
  const Case cases[] = {
      {"register out of range", [](Module& m) { m.routines[m.mainRoutine].code[0].a = 5000; }},
      {"jump out of range",
       [](Module& m) { m.routines[m.mainRoutine].code.insert(m.routines[m.mainRoutine].code.begin(), Instr{OP_JMP, 0, 0, 0, 99999}); }},
      {"unknown opcode", [](Module& m) { m.routines[m.mainRoutine].code[0].op = 0x7FFF; }},
      {"string op on an integer register",
       [](Module& m) {
         auto& code = m.routines[m.mainRoutine].code;
         code.insert(code.begin(), Instr{OP_LEN_S, 0, 0, 0, 0});
       }},
      {"falls off the end", [](Module& m) { m.routines[m.mainRoutine].code.back().op = OP_NOP; }},
      {"constant out of range",
       [](Module& m) {
         auto& code = m.routines[m.mainRoutine].code;
         code.insert(code.begin(), Instr{OP_LOADK_S, 1, 0, 0, 1000});
       }},
      {"call of a missing import",
       [](Module& m) {
         auto& code = m.routines[m.mainRoutine].code;
         code.insert(code.begin(), Instr{OP_CALLH, kNoReg, 0, 0, 77});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuild a module from the good image, damage it, write it out again.
    auto m = readImage(script->ToImage(), nullptr);
    ASSERT_NE(m, nullptr);
    c.damage(*m);
    std::string err;
    // The verifier is asked directly first, then through a full load. writeImage encodes the
    // damaged module afresh, so the second refusal does not depend on stale bytes from the good
    // image.
    EXPECT_FALSE(verifyModule(*m, &err));
    EXPECT_EQ(engine.LoadImage(writeImage(*m), &err), nullptr);
    EXPECT_FALSE(err.empty());
  }
}

}  // namespace
}  // namespace quorvix::script

namespace quorvix::script {
namespace {

// An image written by an earlier build keeps its meaning while the format
// version stays the same (the opcode order is part of the format).
TEST_F(Embedding, ImageOfTheSameFormatVersionStillRuns) {
  // Without the variable the path starts at the current directory, so the test must then be run
  // from the source root.
  const char* src = std::getenv("QUORVIX_SOURCE_DIR");
  std::ifstream f(std::string(src ? src : ".") + "/tests/platform/script/engine/golden/format_v1.img", std::ios::binary);
  ASSERT_TRUE(f);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::string err;
  auto script = engine.LoadImage(bytes, &err);
  // Once the format version is raised, the stored file has to be refused instead of run, and the
  // test checks that and stops.
  if (kImageVersion != 1) {
    EXPECT_EQ(script, nullptr);
    EXPECT_EQ(err, "Version error");
    return;
  }
  ASSERT_NE(script, nullptr) << err;
  ScriptExecutor ex(script);
  ASSERT_TRUE(ex.Run()) << ex.LastErrorText();
  EXPECT_EQ(out, "caught r9 bcd 2,5\n");
}

}  // namespace
}  // namespace quorvix::script
