// quorvix disasm on an image compiled here, on damaged bytes and on a file
// that is not there.
#include <gtest/gtest.h>

#include "e2e/cli_runner.h"
#include "platform/script/engine.h"

namespace quorvix::e2e {
namespace {

// Runs the disasm command on files written to the test's directory and checks its exit status, its
// output and its error text. compiledImage() compiles a small script inside the test process and
// serializes it; one test lists that image, the other alters a byte of it and adds inputs that are
// no image. WriteLn has to be registered before Compile, because the script calls it.
class DisasmCli : public CliTest {
protected:
  std::string compiledImage() {
    script::ScriptEngine engine;
    engine.Routines().add(engine.Declarations(), "procedure WriteLn(const S: string)", [](script::HostCall&) {});
    EXPECT_TRUE(engine.Compile(
        "function Twice(n: Integer): Integer; begin Result := n * 2; end;\n"
        "var i: Integer;\n"
        "begin\n"
        "  for i := 1 to 3 do WriteLn('line ' + IntToStr(Twice(i)));\n"
        "end."))
        << engine.MessagesText();
    return engine.Compiled()->ToImage();
  }
};

TEST_F(DisasmCli, PrintsTheRoutinesOfAnImage) {
  writeFile(dir + "/prog.bin", compiledImage());
  CliResult r = run({"disasm", "prog.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* expected : {"routine 0 Twice (params 1, result;", "MUL_I32 r0, r1, r", "RET", "; main)",
                               "LOADK_S r2, s0=\"line \"", "routine 0 Twice\n", "import 1 WriteLn", "ARGS r"})
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
}

TEST_F(DisasmCli, RefusesWhatIsNotAValidImage) {
  std::string damaged = compiledImage();
  // XOR with a nonzero value changes the byte whatever it held, so the stored checksum no longer
  // matches.
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5A);
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"damaged.bin", damaged, "checksum"},
      {"short.bin", "QVXS", "not a valid compiled script image"},
      {"text.bin", "begin end.", "not a valid compiled script image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir + "/" + c.name, c.bytes);
    CliResult r = run({"disasm", c.name});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.name), std::string::npos) << r.err;
    // A refused image must leave no partial listing on standard output.
    EXPECT_EQ(r.out, "");
  }
  CliResult missing = run({"disasm", "missing.bin"});
  // The status tells failures apart: 1 for an invalid image, 4 for a missing file, 2 for a missing
  // argument.
  EXPECT_EQ(missing.status, 4);
  CliResult usage = run({"disasm"});
  EXPECT_EQ(usage.status, 2);
}

}  // namespace
}  // namespace quorvix::e2e
