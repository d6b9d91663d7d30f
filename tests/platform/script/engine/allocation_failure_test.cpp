// Allocation failures and oversized constants while compiling, loading and
// running are the engine's errors with a position, never an escaping
// exception; a string literal over the constant limit is a compile error.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "platform/script/compiler/lexer.h"
#include "platform/script/engine.h"
#include "platform/script/image/image.h"

namespace quorvix::script {
namespace {

std::uint32_t readU32(const std::string& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void writeU32(std::string& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

TEST(AllocationFailure, OversizedStringConstantsAreCompileErrors) {
  const std::string atLimit(kMaxStringConstant, 'a');
  const std::string half(kMaxStringConstant / 2 + 1, 'b');
  struct Case {
    const char* name;
    std::string source;
    std::string messages;  // empty: compiles
  };
  const std::vector<Case> cases = {
      {"literal at the limit", "var s: string;\nbegin\n  s := '" + atLimit + "';\nend.", ""},
      {"literal past the limit", "var s: string;\nbegin\n  s := '" + atLimit + "a';\nend.",
       "[Error] (3:8): String constant too long\r\n"},
      {"character codes past the limit", "var s: string;\nbegin\n  s := '" + atLimit + "'#65;\nend.",
       "[Error] (3:8): String constant too long\r\n"},
      {"folded concatenation", "const A = '" + half + "';\n  B = A + A;\nbegin\nend.",
       "[Error] (2:9): String constant too long\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptEngine engine;
    EXPECT_EQ(engine.Compile(c.source), c.messages.empty());
    EXPECT_EQ(engine.MessagesText(), c.messages);
  }
}

TEST(AllocationFailure, ImagesWithOversizedConstantsAreRefused) {
  ScriptEngine engine;
  ASSERT_TRUE(engine.Compile("var s: string;\nbegin\n  s := '" + std::string(kMaxStringConstant, 'q') + "';\nend."));
  std::string image = engine.Compiled()->ToImage();
  // Lengthen the constant by one byte, keeping the section, total and checksum right.
  std::size_t at = kImageHeaderSize;
  while (image[at] != 2) at += 5 + readU32(image, at + 1);  // to the constants section
  const std::size_t body = at + 5;
  const std::size_t text = image.find(std::string(64, 'q'), body);
  ASSERT_NE(text, std::string::npos);
  ASSERT_EQ(readU32(image, text - 4), kMaxStringConstant);
  writeU32(image, text - 4, static_cast<std::uint32_t>(kMaxStringConstant + 1));
  image.insert(text, 1, 'q');
  writeU32(image, at + 1, readU32(image, at + 1) + 1);
  writeU32(image, 8, readU32(image, 8) + 1);
  writeU32(image, 12, imageChecksum(std::string_view(image).substr(kImageHeaderSize)));
  std::string error;
  EXPECT_EQ(engine.LoadImage(image, &error), nullptr);
  EXPECT_EQ(error, "Out Of Range: string constant");
}

TEST(AllocationFailure, HostAllocationFailuresAreEngineErrors) {
  ScriptEngine engine;
  engine.Routines().add(engine.Declarations(), "procedure Exhaust", [](HostCall&) { throw std::bad_alloc(); });
  // While running: a run-time error at the call, which except parts may handle.
  ASSERT_TRUE(engine.Compile("begin\n  Exhaust;\nend."));
  ScriptExecutor ex(engine.Compiled());
  EXPECT_FALSE(ex.Run());
  EXPECT_EQ(ex.LastErrorText(), "[Runtime error] (2:3): Out Of Memory");
  // While compiling: an include handler running out, at the token reached.
  engine.SetOnNeedFile([](const std::string&, std::string&, std::string&) -> bool { throw std::bad_alloc(); });
  EXPECT_FALSE(engine.Compile("var x: Integer;\n{$I big.inc}\nbegin\nend."));
  EXPECT_EQ(engine.MessagesText(), "[Error] (1:15): Out Of Memory\r\n");
  // A compile handler running out.
  engine.SetOnNeedFile(nullptr);
  engine.SetOnCompile([](CompileContext&) { throw std::bad_alloc(); });
  EXPECT_FALSE(engine.Compile("begin\nend."));
  EXPECT_EQ(engine.MessagesText(), "[Error] (0:0): Out Of Memory\r\n");
  // The engine compiles again afterwards.
  engine.SetOnCompile(nullptr);
  EXPECT_TRUE(engine.Compile("begin\nend.")) << engine.MessagesText();
}

}  // namespace
}  // namespace quorvix::script
