// Long operator chains and else-if chains compile, run and give the values a
// short chain would: evaluation order, short-circuit stops, in-place appends
// (a routine on the right sees the target unchanged). Also run from an image,
// and under the address sanitizer build, where a recursion per operand or arm
// would overflow the native stack.
#include <gtest/gtest.h>

#include <string>

#include "support/script_host.h"

namespace quorvix::script::testing {
namespace {

// Reserves the full size up front, so building 100000 pieces needs no regrowth on the way; n of 0
// gives an empty string.
std::string repeat(std::string_view piece, std::size_t n) {
  std::string s;
  s.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) s += piece;
  return s;
}

// Must stay even and a multiple of 10: cases repeat pieces kOperands / 2 or kOperands / 10 times.
// 'variable steps' adds a * 3 - a = 4 for each of 50000 pairs, so 2 + 200000 equals the expected 2
// + 2 * kOperands only when the halving drops nothing.
constexpr std::size_t kOperands = 100000;
constexpr std::size_t kArms = 20000;

// function Arm(a): 'if a = 0 then Result := 7 else if a = 1 then Result := 8 ...'
std::string elseIfChain() {
  std::string s = "function Arm(a: Integer): Integer;\nbegin\n  if a = 0 then Result := 7";
  // Arm i yields i + 7, so each arm has its own value and a jump into a wrong arm shows. The last
  // arm, 19999, gives 20006 (kArms + 6); Arm(kArms) matches none and falls to the final else, -1.
  for (std::size_t i = 1; i < kArms; ++i)
    s += "\n  else if a = " + std::to_string(i) + " then Result := " + std::to_string(i + 7);
  return s + "\n  else Result := -1;\nend;\n";
}

TEST(LongChains, RunLikeShortOnes) {
  struct Case {
    const char* what;
    std::string source;
    std::string output;
  };
  // In 'left to right', a keeps the last three digits of the call order: 1, 12, 123, 232, 323,
  // then 232 and 323 in turn, ending on 323. The cast to long keeps 1 - 50000 from wrapping as
  // unsigned. In the 'and' case the fifth T is the first False, so calls stays 5. In the and/or
  // case 'not T' holds for calls 1 to 6 and fails at 7, which ends the and part; the first 'or T'
  // is call 8 and is True, which ends the rest.
  const Case cases[] = {
      {"constant steps", "var a: Integer;\nbegin\n  a := 5;\n  a := a" + repeat(" + 1", kOperands) +
                             ";\n  WriteLn(IntToStr(a));\nend.",
       std::to_string(kOperands + 5) + "\n"},
      {"variable steps, mixed levels",
       "var a, b: Integer;\nbegin\n  a := 2;\n  b := a" + repeat(" + a * 3 - a", kOperands / 2) +
           ";\n  WriteLn(IntToStr(b));\nend.",
       std::to_string(2 + 2 * kOperands) + "\n"},
      {"left to right", "var a, x: Integer;\nfunction N(k: Integer): Integer;\nbegin\n  a := (a * 10 + k) mod 1000;\n"
                        "  Result := k;\nend;\nbegin\n  a := 0;\n  x := N(1)" + repeat(" + N(2) - N(3)", kOperands / 2) +
                        ";\n  WriteLn(IntToStr(a) + ' ' + IntToStr(x));\nend.",
       "323 " + std::to_string(1 - static_cast<long>(kOperands / 2)) + "\n"},
      {"concatenation into another string",
       "var s, t: string;\nbegin\n  s := 'ab';\n  t := s" + repeat(" + 'xy'", kOperands) +
           ";\n  WriteLn(IntToStr(Length(t)) + Copy(t, 1, 4) + Copy(t, Length(t) - 1, 2));\nend.",
       std::to_string(2 + 2 * kOperands) + "abxyxy\n"},
      {"append in place", "var s: string;\nbegin\n  s := 'ab';\n  s := s" + repeat(" + 'c'", kOperands) +
                              ";\n  WriteLn(IntToStr(Length(s)) + Copy(s, Length(s) - 2, 3));\nend.",
       std::to_string(2 + kOperands) + "ccc\n"},
      {"append with calls that read the target",
       "var s: string;\nfunction F: string;\nbegin\n  Result := Copy(s, 1, 2);\nend;\nbegin\n  s := 'ab';\n"
       "  s := s" + repeat(" + F", kOperands / 10) + ";\n  WriteLn(IntToStr(Length(s)));\nend.",
       std::to_string(2 + 2 * (kOperands / 10)) + "\n"},
      {"and stops at the first False",
       "var calls: Integer; b: Boolean;\nfunction T: Boolean;\nbegin\n  Inc(calls);\n  Result := calls < 5;\nend;\n"
       "begin\n  b := T" + repeat(" and T and (Length(IntToStr(calls + 1)) > 0)", kOperands / 2) +
           ";\n  if b then WriteLn('T') else WriteLn('F');\n  WriteLn(IntToStr(calls));\nend.",
       "F\n5\n"},
      {"and, then or, in a condition: each stops where its value is known",
       "var calls: Integer;\nfunction T: Boolean;\nbegin\n  Inc(calls);\n  Result := calls >= 7;\nend;\n"
       "begin\n  if not T" + repeat(" and not T", kOperands / 2) + repeat(" or T", kOperands / 2) +
           " then WriteLn('T') else WriteLn('F');\n  WriteLn(IntToStr(calls));\nend.",
       "T\n8\n"},
      {"else-if arms", elseIfChain() + "begin\n  WriteLn(IntToStr(Arm(0)) + ' ' + IntToStr(Arm(" +
                           std::to_string(kArms / 2) + ")) + ' ' + IntToStr(Arm(" + std::to_string(kArms - 1) +
                           ")) + ' ' + IntToStr(Arm(" + std::to_string(kArms) + ")));\nend.",
       "7 " + std::to_string(kArms / 2 + 7) + " " + std::to_string(kArms + 6) + " -1\n"},
  };
  for (const Case& c : cases) {
    for (bool viaImage : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (viaImage ? " (image)" : ""));
      // A new host for each run, so nothing declared or printed by one case or mode reaches the
      // next.
      testsupport::ScriptHost host(testsupport::ScriptHostSetup::converterLike());
      testsupport::ScriptRun r = host.run(c.source, viaImage);
      // A failed compile ends the whole test, since run state and output would mean nothing; the
      // messages are cut to 300 characters to keep the report short.
      ASSERT_TRUE(r.compiled) << r.messages.substr(0, 300);
      EXPECT_TRUE(r.ran) << r.error;
      EXPECT_EQ(r.output, c.output);
    }
  }
}

}  // namespace
}  // namespace quorvix::script::testing
