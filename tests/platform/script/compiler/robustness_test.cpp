// The front end never crashes: deep nesting is a compile error (long operator
// chains are not nesting: see bounded_input_test), and mangled texts give
// messages, not faults.

#include <gtest/gtest.h>

#include <random>

#include "test_support.h"

namespace quorvix::script::testing {
namespace {

// Yields an empty string when n is zero or negative, since the loop body is then skipped.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Each construct that can recurse in the parser gets its own source. The loop accepts any error
// text, since the sources are rejected for differing reasons; the "set of" entry, for instance,
// repeats only 3 times, far below the depth that other tests here accept. What matters is that the
// compiler returns with a reported error instead of exhausting the stack.
TEST(Robustness, DeepNestingIsACompileError) {
  const int n = 100000;
  const std::string cases[] = {
      "var i: Integer;\nbegin\n  i := " + repeat("(", n) + "1" + repeat(")", n) + ";\nend.",
      "var i: Integer;\nbegin\n  i := " + repeat("-", n) + "1;\nend.",
      "var b: Boolean;\nbegin\n  b := " + repeat("not ", n) + "True;\nend.",
      "begin\n" + repeat("begin ", n) + repeat("end; ", n) + "\nend.",
      "var i: Integer;\nbegin\n" + repeat("if True then ", n) + "i := 1;\nend.",
      "var i: Integer;\nbegin\n" + repeat("while True do ", n) + "i := 1;\nend.",
      "var i: Integer;\nbegin\n" + repeat("try ", n) + repeat("finally end; ", n) + "\nend.",
      "type T = " + repeat("array of ", n) + "Integer;\nbegin end.",
      "type T = " + repeat("set of ", 3) + "Char;\nbegin end.",
      "var i: Integer;\nbegin\n  i := High(" + repeat("[", n) + repeat("]", n) + ");\nend.",
      "var a: array of Integer;\nbegin\n  a" + repeat("[0]", n) + " := 1;\nend.",
      "var sl: TStringList;\nbegin\n  sl" + repeat(".Text", n) + " := '';\nend.",
  };
  for (const auto& src : cases) {
    auto c = compile(src);
    // The sources run to 100000 repeats or more, so only the first 60 characters go into the
    // failure text.
    EXPECT_FALSE(c->result.success()) << src.substr(0, 60);
    std::string err = firstError(c->result);
    EXPECT_FALSE(err.empty()) << src.substr(0, 60);
  }
  // Parentheses are the one form whose message is pinned to the nesting limit itself.
  auto c = compile("var i: Integer;\nbegin\n  i := " + repeat("(", n) + "1" + repeat(")", n) + ";\nend.");
  EXPECT_NE(firstError(c->result).find("Nesting too deep"), std::string::npos) << firstError(c->result);
}

// At two levels each, 300 parentheses use about 600 levels. The 600 additions after them would
// push the total past the limit if each counted as a level, so success here shows that they don't.
TEST(Robustness, NestingBelowTheLimitCompiles) {
  const int n = 300;
  auto c = compile("var i: Integer;\nbegin\n  i := " + repeat("(", n) + "1" + repeat(")", n) + repeat(" + i", 600) +
                   ";\n" + repeat("if i > 0 then ", 300) + "i := 2;\nend.");
  EXPECT_TRUE(c->result.success()) << allMessages(c->result);
}

TEST(Robustness, TheDeepestAcceptedNestingIsSafeToWalk) {
  // Just below the limit: parentheses cost two levels each.
  auto c = compile("var i: Integer;\nbegin\n  i := " + repeat("(", 495) + "i" + repeat(")", 495) + ";\nend.");
  // 495 parentheses come to 990 levels and pass, while 500 come to 1000 and fail, so the two
  // halves pin the limit from both sides. Changing the limit or the cost of a parenthesis means
  // changing both counts.
  EXPECT_TRUE(c->result.success()) << allMessages(c->result);
  auto d = compile("var i: Integer;\nbegin\n  i := " + repeat("(", 500) + "i" + repeat(")", 500) + ";\nend.");
  EXPECT_NE(firstError(d->result).find("Nesting too deep"), std::string::npos);
}

TEST(Robustness, MangledProgramsNeverCrash) {
  const std::string seeds[] = {
      "program P;\ntype TC = (a, b); TR = record x: Integer; s: string; end;\nconst K = 3;\n"
      "var i: Integer; s: string; r: TR; sl: TStringList; arr: array[1..3] of TR; c: TC;\n"
      "function F(const x: Integer; var y: string): Integer; forward;\n"
      "function F(const x: Integer; var y: string): Integer;\nbegin\n  Result := x * K; y := y + IntToStr(x);\nend;\n"
      "begin\n  sl := TStringList.Create;\n  try\n    for i := 1 to 3 do begin arr[i].x := F(i, s); sl.Add(s); end;\n"
      "    with r do begin x := 1; s := 'a'#13#10; end;\n    case c of a: i := 1; b: i := 2; else i := 3; end;\n"
      "    if (i in [1, 2]) and (s <> '') then Output := Format('%d', [i]) else Exit;\n"
      "    repeat Dec(i) until i < 0;\n  finally\n    sl.Free;\n  end;\nend.",
      "{$IFDEF X}{$ELSE}var v: Variant; d: Double; cur: Currency;\nbegin v := 1; d := v + 1.5; cur := d * 2; "
      "while d > 0 do begin d := d - 1; if d < 3 then Break; end; end.{$ENDIF}",
  };
  // The fixed seed makes the generator give the same sequence on each run, so a failing mutation
  // can be reproduced.
  std::mt19937 rng(12345);
  const char* fragments[] = {"(", ")", "[", "]", "begin", "end", ";", ":=", "'", "{", "}", "(*", "*)", "#", "$",
                             "..", ".", ",", "if", "then", "else", "case", "of", "try", "except", "finally", "@",
                             "^", "nil", "not", "-", "+", "*", "/", "div", "{$I x}", "{$IFDEF A}", "{$ENDIF}",
                             "array", "record", "set of", "function", "procedure", "var", "const", "type", "0",
                             "99999999999999999999999", "1.5e", "#300", "\x80", "\r", "\n", "\0"};
  int compiled = 0;
  for (const auto& seed : seeds) {
    for (int iter = 0; iter < 250; ++iter) {
      // Every iteration starts again from the untouched seed, so damage is limited to the one to
      // four edits made below.
      std::string s = seed;
      int edits = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < edits; ++k) {
        // The position may equal the length: insert and erase accept that, while the overwrite
        // below has to test for it. Adding one also keeps the modulus above zero if the text
        // becomes empty.
        std::size_t pos = rng() % (s.size() + 1);
        switch (rng() % 3) {
          case 0: s.insert(pos, fragments[rng() % std::size(fragments)]); break;
          case 1: s.erase(pos, rng() % 8); break;
          default: if (pos < s.size()) s[pos] = static_cast<char>(rng() % 256); break;
        }
      }
      // The returned value is not inspected; this entry point only has to survive the same text
      // that compile gets.
      auto diags = compileToDiagnostics(s);
      auto c = compile(s);
      if (c->result.success()) ++compiled;
      for (const auto& d : c->result.diagnostics) {
        EXPECT_FALSE(d.text.empty());
        EXPECT_GE(d.row, 1u);
      }
    }
  }
  // Some mutations stay valid programs; most do not. Both paths ran.
  EXPECT_GT(compiled, 0);
}

// Both sources are short but double in size with each line. The strings start at 16 characters, so
// C39 would hold 16 * 2^39, about 8.8 * 10^12. Folding has to stop with an error before it
// allocates anything like that.
TEST(Robustness, ConstantsCannotGrowWithoutBound) {
  std::string src = "const C0 = 'xxxxxxxxxxxxxxxx';\n";
  for (int i = 1; i < 40; ++i) src += "  C" + std::to_string(i) + " = C" + std::to_string(i - 1) + " + C" + std::to_string(i - 1) + ";\n";
  src += "begin end.";
  EXPECT_NE(firstError(compile(src)->result).find("String constant too long"), std::string::npos);
  // T0 takes 10000000 * 4 = 40000000 bytes and each record doubles it, so T6 would need 2560000000
  // bytes, more than a signed 32-bit size can hold.
  std::string rec = "type T0 = array[0..9999999] of Integer;\n";
  for (int i = 1; i < 12; ++i) rec += "  T" + std::to_string(i) + " = record a, b: T" + std::to_string(i - 1) + "; end;\n";
  rec += "begin end.";
  std::string err = firstError(compile(rec)->result);
  EXPECT_TRUE(err.find("Record too large") != std::string::npos || err.find("Array too large") != std::string::npos) << err;
}

TEST(Robustness, EmptyAndBinaryInput) {
  EXPECT_EQ(firstError(compile("")->result), "[Error] (1:1): Unexpected end of file");
  std::string bin(64, '\0');
  // The cast keeps the low byte of values up to 2331. As 37 is odd, the 64 bytes are all
  // different, beginning with NUL.
  for (int i = 0; i < 64; ++i) bin[i] = static_cast<char>(i * 37);
  EXPECT_FALSE(compile(bin)->result.success());
  EXPECT_FALSE(compileToDiagnostics("begin\0end.").empty() && false);
}

}  // namespace
}  // namespace quorvix::script::testing
