// Input that would make the compiler's work explode is refused at a bound,
// with a position: includes fanning out, deep parentheses, blocks and nested
// statements. Long operator and else-if chains are not nesting: they compile.
// Sources are generated.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace quorvix::script::testing {
namespace {

// f0.inc includes f1.inc twice, f1.inc includes f2.inc twice, ... down to
// a leaf of `bytes` characters: 2^levels leaves if nothing stops it.
CompilerSettings fanOut(int levels, std::size_t leafBytes, int* requests) {
  CompilerSettings s;
  s.includeHandler = [levels, leafBytes, requests](const std::string&, std::string& name, std::string& text) {
    ++*requests;
    int n = std::stoi(name.substr(1));
    text = n < levels ? "{$I f" + std::to_string(n + 1) + ".inc}\n{$I f" + std::to_string(n + 1) + ".inc}\n"
                      : "{" + std::string(leafBytes, 'x') + "}\n";
    return true;
  };
  return s;
}

TEST(BoundedInput, IncludeFanOutStopsAtTheBound) {
  struct Case {
    int levels;
    std::size_t leafBytes;
    std::uint32_t maxCount;
    std::uint64_t maxBytes;
    const char* error;  // null: compiles
  };
  const Case cases[] = {
      {30, 10, 4096, 32u << 20, "f28.inc(2:1): Too many include files (more than 4096 in one compilation) at 'f29.inc'"},
      {30, 1 << 20, 4096, 8u << 20, "Included text too long (more than 8388608 bytes in one compilation) at 'f"},
      {4, 10, 31, 1024, nullptr},  // 31 includes
      {4, 10, 30, 1024, "f3.inc(2:1): Too many include files (more than 30 in one compilation) at 'f4.inc'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    int requests = 0;
    CompilerSettings s = fanOut(c.levels, c.leafBytes, &requests);
    s.maxIncludeDepth = 40;
    s.maxIncludeCount = c.maxCount;
    s.maxIncludedBytes = c.maxBytes;
    auto r = compile("{$I f0.inc}\nbegin end.", s);
    if (!c.error) {
      EXPECT_TRUE(r->result.success()) << firstError(r->result);
      continue;
    }
    EXPECT_NE(r->result.preprocessorError.find(c.error), std::string::npos) << r->result.preprocessorError;
    EXPECT_LE(requests, static_cast<int>(c.maxCount) + 1);
  }
}

std::string repeat(std::string_view piece, std::size_t n) {
  std::string s;
  s.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) s += piece;
  return s;
}

// Long chains of one level are not nesting: they compile whatever their
// length, and every pass walks them by a loop (these run under the address
// sanitizer build too, where a recursion per operand would overflow).
TEST(BoundedInput, LongChainsCompile) {
  struct Case {
    const char* what;
    std::string source;
  };
  const std::size_t n = 100000;
  const Case cases[] = {
      {"operand chain", "var a: Integer;\nbegin\n  a := 1" + repeat(" + a", n) + ";\nend."},
      {"mixed arithmetic", "var a: Integer;\nbegin\n  a := a" + repeat(" - a * 2 + 3", n / 4) + ";\nend."},
      {"constant chain", "var a: Integer;\nbegin\n  a := 1" + repeat(" + 1", n) + ";\nend."},
      {"string chain", "var s: string;\nbegin\n  s := s" + repeat(" + 'x'", n) + ";\nend."},
      {"string chain into another", "var s, t: string;\nbegin\n  t := s" + repeat(" + s", n) + ";\nend."},
      {"and chain", "var b: Boolean;\nbegin\n  b := b" + repeat(" and b", n) + ";\nend."},
      {"or chain as a condition",
       "var b: Boolean;\nbegin\n  if b" + repeat(" or not b", n) + " then b := False;\nend."},
      {"comparison chain", "var b: Boolean;\nbegin\n  b := b" + repeat(" = b", n) + ";\nend."},
      {"else-if chain",
       "var a: Integer;\nbegin\n  a := 0;\n  if a = 0 then a := 1" + repeat("\n  else if a = 1 then a := 2", n) +
           "\n  else a := 3;\nend."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = compile(c.source);
    EXPECT_TRUE(r->result.success()) << firstError(r->result).substr(0, 200);
  }
}

// Real nesting is a compile error at its position, never a native stack
// overflow; a chain inside it does not hide it.
TEST(BoundedInput, DeepInputIsACompileErrorWithAPosition) {
  struct Case {
    const char* what;
    std::string source;
    const char* position = "(3:";
  };
  const std::size_t n = 100000;
  const Case cases[] = {
      {"parentheses", "var a: Integer;\nbegin\n  a := " + repeat("(", n) + "1" + repeat(")", n) + ";\nend."},
      {"parentheses in a chain",
       "var a: Integer;\nbegin\n  a := a" + repeat(" + a", n) + repeat(" + (a", n) + repeat(")", n) + ";\nend."},
      {"blocks", "begin\n  " + repeat("begin ", n) + repeat("end; ", n) + "\nend.", "(2:"},
      {"nested ifs", "var a: Integer;\nbegin\n  " + repeat("if a = 0 then ", n) + "a := 1;\nend."},
      {"ifs nested in else-if arms",
       "var a: Integer;\nbegin\n  a := 0;\n  if a = 0 then a := 1" +
           repeat("\n  else if a = 1 then if a = 2 then", n) + " a := 3;\nend.",
       "(1001:"},
      {"unary minus", "var a: Integer;\nbegin\n  a := " + repeat("-", n) + "1;\nend."},
      {"not chain", "var b: Boolean;\nbegin\n  b := " + repeat("not ", n) + "b;\nend."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = compile(c.source);
    const std::string e = firstError(r->result);
    EXPECT_FALSE(r->result.success());
    EXPECT_NE(e.find("Nesting too deep"), std::string::npos) << e.substr(0, 200);
    EXPECT_NE(e.find(c.position), std::string::npos) << e.substr(0, 200);
  }
}

}  // namespace
}  // namespace quorvix::script::testing
