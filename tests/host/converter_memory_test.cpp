// The converter's memory budget on every script it runs, and the end of
// each run freeing the objects its script forgot: a long-lived host stays flat.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "host/zelConverter.h"
#include "converter_fixture.h"
#include "support/scratch.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUORVIX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVIX_TEST_ASAN 1
#endif
#endif

#ifdef QUORVIX_TEST_ASAN
// The sanitizer runtime's count of bytes allocated and not yet freed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace quorvix {
namespace {

const std::string kNoMemory = "Mem\xF3ria insuficiente para o script";
const char* const kGrow = "var s: string;\nbegin\n  s := 'x';\n  while True do\n    s := s + s;\nend.";

// Memory this process holds, in bytes: resident memory, or under the address
// sanitizer the bytes allocated and not freed (its quarantine keeps freed
// memory resident for a while, which would read as growth).
std::int64_t heldBytes() {
#ifdef QUORVIX_TEST_ASAN
  return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
#endif
}

class ConverterMemory : public hosttest::ConverterFixture {
protected:
  ConverterMemory() : ConverterFixture("grow", kGrow) {}
};

TEST_F(ConverterMemory, MemoryLimitStopsEveryKindOfRun) {
  EXPECT_EQ(conv.MemoryLimit(), 1024);
  conv.SetMemoryLimit(4);
  for (const RunKind& c : everyKindOfRun())
    EXPECT_EQ(message(c.run), std::string(kMsgRunFailed) + "[Runtime error] (5:5): " + kNoMemory) << c.name;
  // The engine stays usable.
  EXPECT_EQ(conv.Execute("ok", "ok", "", ""), "okok");
  for (double bad : {-1.0, std::nan("")}) {
    EXPECT_EQ(message([&] { conv.SetMemoryLimit(bad); }), kMsgInvalidMemoryLimit) << bad;
    EXPECT_EQ(conv.MemoryLimit(), 4);
  }
  // 0 is no bound: the string then hits the limit on one string (a catchable error).
  conv.SetMemoryLimit(0);
  EXPECT_EQ(conv.ExecuteSource("var s: string;\nbegin\n  s := StringOfChar('x', 8000000);\n"
                               "  Output := IntToStr(Length(s));\nend.",
                               "", ""),
            "8000000");
}

TEST_F(ConverterMemory, ForgottenObjectsDoNotAccumulate) {
  // Each conversion leaves six filled lists behind (about 300 KB): 600 of
  // them would hold some 180 MB if nothing freed them.
  testsupport::writeFile(dir + "scripts/leak.txt",
                      "var a, b, c: TStringList;\n  i: Integer;\nbegin\n"
                      "  a := TStringList.Create;\n  b := TStringList.Create;\n  c := TStringList.Create;\n"
                      "  for i := 1 to 300 do begin\n    a.Add(StringOfChar('a', 100));\n"
                      "    b.Add(StringOfChar('b', 100));\n    c.Add(StringOfChar('c', 100));\n  end;\n"
                      "  Output := IntToStr(a.Count + b.Count + c.Count);\nend.");
  const TCompiledScriptBinary image = conv.CompileScript(
      "var l: TStringList;\nbegin\n  l := TStringList.Create;\n  l.Text := StringOfChar('x', 1000);\nend.");
  for (int i = 0; i < 50; ++i) ASSERT_EQ(conv.Execute("leak", "leak", "", ""), "900");  // warm up
  const std::int64_t before = heldBytes();
  for (int i = 0; i < 600; ++i) {
    ASSERT_EQ(conv.Execute("leak", "leak", "", ""), "900");
    conv.ExecuteCompiled(image, "", "");
  }
  EXPECT_LT(heldBytes() - before, std::int64_t{24} << 20);
}

TEST_F(ConverterMemory, ObjectsHandedToTheHostOutliveTheirScript) {
  // The load script's list, assigned to Params, is what the output script reads;
  // an object added to the converter's own Params list stays there.
  testsupport::writeFile(dir + "scripts/load.txt",
                      "var l, extra: TStringList;\nbegin\n  extra := TStringList.Create;\n  extra.Add('kept');\n"
                      "  Params.AddObject('extra', extra);\n"
                      "  l := TStringList.Create;\n  l.Add('Cidade=Curitiba');\n  Params := l;\nend.");
  testsupport::writeFile(dir + "scripts/out.txt", "begin\n  Output := Params.Values['Cidade'];\nend.");
  EXPECT_EQ(conv.Execute("load", "out", "", ""), "Curitiba");
  EXPECT_EQ(conv.Params().Values("Cidade"), "Curitiba");
  // The own list again once the script's list is set aside.
  testsupport::writeFile(dir + "scripts/reset.txt",
                      "begin\n  Params := nil;\n  Output := Params.Strings[Params.Count - 1] + ' ' +\n"
                      "    TStringList(Params.Objects[Params.Count - 1]).Strings[0];\nend.");
  testsupport::writeFile(dir + "scripts/none.txt", "begin\nend.");
  EXPECT_EQ(conv.Execute("reset", "none", "", ""), "extra kept");
}

}  // namespace
}  // namespace quorvix
