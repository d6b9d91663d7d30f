// Preprocessor: includes through the handler, conditionals, defines, and the
// failures that abort a compilation with the preprocessor's own text.

#include <gtest/gtest.h>

#include <map>

#include "test_support.h"

namespace quorvix::script::testing {
namespace {

// Builds settings whose handler serves files from memory. The map is captured by value, so it
// lives as long as the handler, but requests is a bare pointer and must outlive each compilation.
// Names are matched exactly, including letter case.
CompilerSettings withFiles(std::map<std::string, std::string> files, std::vector<std::string>* requests = nullptr) {
  CompilerSettings s;
  s.includeHandler = [files, requests](const std::string& including, std::string& name, std::string& text) {
    // Recorded before the lookup, so failed requests are logged too.
    if (requests) requests->push_back(including + ">" + name);
    auto it = files.find(name);
    if (it == files.end()) return false;
    text = it->second;
    return true;
  };
  return s;
}

TEST(Preprocessor, IncludedTextIsCompiledAndNamedInMessages) {
  std::vector<std::string> requests;
  auto settings = withFiles({{"util.inc", "procedure P;\nbegin\n  Undefined;\nend;\n"}}, &requests);
  auto c = compile("{$I util.inc}\nbegin P; end.", settings);
  EXPECT_EQ(firstError(c->result), "[Error] util.inc(3:3): Unknown identifier 'Undefined'");
  ASSERT_EQ(requests.size(), 1u);
  // The main script has an empty name, hence nothing before the ">".
  EXPECT_EQ(requests[0], ">util.inc");
}

TEST(Preprocessor, PositionsAfterAnIncludeStayThoseOfTheMainText) {
  auto settings = withFiles({{"a.inc", "var\n  a: Integer;\n\n"}});
  auto c = compile("{$INCLUDE a.inc}\nbegin\n  a := 1;\n  b := 2;\nend.", settings);
  // Row 4 of the main text. Had the included lines been counted as well, b would be on row 7.
  EXPECT_EQ(firstError(c->result), "[Error] (4:3): Unknown identifier 'b'");
}

TEST(Preprocessor, NestedIncludesAndTheRewrittenNameAsModule) {
  CompilerSettings s;
  s.includeHandler = [](const std::string& including, std::string& name, std::string& text) {
    if (name == "outer.inc") {
      // The name is passed by reference, and the rewritten one becomes the includer for nested
      // requests; the branch below answers only if "lib/outer.inc" arrives there.
      name = "lib/outer.inc";
      text = "{$I inner.inc}";
      return true;
    }
    if (name == "inner.inc" && including == "lib/outer.inc") {
      text = "\n  x := ;";
      return true;
    }
    return false;
  };
  auto c = compile("var x: Integer;\nbegin\n  {$I outer.inc}\nend.", s);
  EXPECT_EQ(firstError(c->result), "[Error] inner.inc(2:8): Syntax error");
  auto ok = compile("var x: Integer;\nbegin\n  x := 1;\nend.", s);
  EXPECT_TRUE(ok->result.success());
}

TEST(Preprocessor, IncludeNotFoundNamesTheFileAndTheIncluder) {
  auto c = compile("begin\n  {$I missing.inc}\nend.", withFiles({}));
  EXPECT_EQ(firstError(c->result), "PP: (2:3): Include file 'missing.inc' not found (included from the main script)");
  EXPECT_FALSE(c->result.success());
  // Preprocessor failures are kept in preprocessorError, not among the diagnostics; the "PP: " in
  // the line above marks that source.
  EXPECT_TRUE(c->result.diagnostics.empty());
  DeclarationRegistry reg;
  CompilerSettings s = withFiles({{"a.inc", "{$I b.inc}"}});
  auto r = compileProgram("{$I a.inc} begin end.", s, reg, "main.txt");
  EXPECT_EQ(r.preprocessorError, "a.inc(1:1): Include file 'b.inc' not found (included from 'a.inc')");
}

TEST(Preprocessor, IncludeCycleIsRefused) {
  // The map has no "A.INC", so an attempt to fetch it would end in "not found". Expecting the
  // cycle message shows that names on the include chain are compared without regard to case, and
  // before a failed lookup is reported.
  auto c = compile("{$I a.inc} begin end.", withFiles({{"a.inc", "{$I b.inc}"}, {"b.inc", "{$I A.INC}"}}));
  EXPECT_EQ(firstError(c->result), "PP: b.inc(1:1): Include file 'A.INC' includes itself (include cycle)");
}

TEST(Preprocessor, IncludeDepthIsBounded) {
  CompilerSettings s;
  int n = 0;
  s.includeHandler = [&n](const std::string&, std::string& name, std::string& text) {
    // A fresh name each time (f1.inc, f2.inc and so on) keeps the cycle check from firing, so only
    // the depth limit can stop the chain.
    name = "f" + std::to_string(++n) + ".inc";
    text = "{$I next}";
    return true;
  };
  auto c = compile("{$I first} begin end.", s);
  EXPECT_NE(firstError(c->result).find("Too many nested include files (more than 20 levels)"), std::string::npos);
}

TEST(Preprocessor, NoHandlerMeansNotFound) {
  auto c = compile("{$I x.inc} begin end.");
  EXPECT_EQ(firstError(c->result), "PP: (1:1): Include file 'x.inc' not found (included from the main script)");
}

struct PpCase {
  const char* source;
  const char* expected;  // first error, "" for success
};

class PreprocessorCases : public ::testing::TestWithParam<PpCase> {};

TEST_P(PreprocessorCases, Result) {
  CompilerSettings s;
  // The table tests for GIVEN, so this spelling also checks that defines ignore letter case.
  s.defines = {"Given"};
  auto c = compile(GetParam().source, s);
  EXPECT_EQ(firstError(c->result), GetParam().expected) << GetParam().source;
}

// Skipped text is still scanned: nested conditionals are paired, a {$ENDIF} inside quotes or a
// comment closes nothing, and an unknown directive fails even there. Directives keep their width
// in columns: "{$IFNDEF FPC}" takes 13, so the x after it is at 14. An unclosed conditional is
// reported just past the end of the text, as in (1:23) for a 22-character script.
const PpCase kPpCases[] = {
    {"{$IFDEF FPC}uses SysUtils;{$ENDIF}\nbegin end.", ""},
    {"{$IFNDEF FPC}x{$ENDIF}\nbegin end.", "[Error] (1:14): 'BEGIN' expected"},
    {"{$IFDEF GIVEN}begin end.{$ELSE}garbage{$ENDIF}", ""},
    {"{$DEFINE A}{$IFDEF a}begin end.{$ENDIF}", ""},
    {"{$DEFINE A}{$UNDEF A}{$IFDEF A}x{$ELSE}begin end.{$ENDIF}", ""},
    {"{$IFDEF NO}{$DEFINE X}{$ENDIF}{$IFDEF X}x{$ENDIF}begin end.", ""},
    {"{$IFDEF NO}{$IFDEF GIVEN}x{$ELSE}y{$ENDIF}{$ELSE}begin end.{$ENDIF}", ""},
    {"{$IFDEF NO}'{$ENDIF}'{$ENDIF}begin end.", ""},
    {"{$IFDEF NO}{ {$ENDIF} }{$ENDIF}begin end.", ""},
    {"begin {$IFDEF NO} end.", "PP: (1:23): Define not closed (missing ENDIF)"},
    {"{$ENDIF}begin end.", "PP: (1:1): ENDIF without IFDEF"},
    {"{$ELSE}begin end.", "PP: (1:1): ELSE without IFDEF"},
    {"{$IFDEF A}{$ELSE}{$ELSE}{$ENDIF}begin end.", "PP: (1:18): Duplicate ELSE"},
    {"{$IFDEF A}{$ELSE x}{$ENDIF}begin end.", "PP: (1:11): Too many parameters in directive ELSE"},
    {"{$DEFINE A B}begin end.", "PP: (1:1): Too many parameters in directive DEFINE"},
    {"{$IFDEF A B}{$ENDIF}begin end.", "PP: (1:1): Too many parameters in directive IFDEF"},
    {"{$IFDEF}{$ENDIF}begin end.", "PP: (1:1): Missing parameter in directive IFDEF"},
    {"{$ENDIF trailing}", "PP: (1:1): ENDIF without IFDEF"},
    {"{$IFDEF GIVEN}{$ENDIF trailing text}begin end.", ""},
    {"{$R+}begin end.", "PP: (1:1): Unknown directive '{$R+}'"},
    {"{$IFDEF NO}{$H+}{$ENDIF}begin end.", "PP: (1:12): Unknown directive '{$H+}'"},
    {"{$MODE DELPHI}begin end.", "PP: (1:1): Unknown directive '{$MODE DELPHI}'"},
    {"{$I+}begin end.", "PP: (1:1): Unknown directive '{$I+}'"},
    {"(*$R+*)begin end.", ""},
    {"begin\n  // {$R+}\nend.", ""},
    {"var s: string;\nbegin s := '{$R+}'; end.", ""},
    {"{$IFDEF NO", "PP: (1:1): Unterminated directive"},
    // Text after the final end. is ignored, but its directives still count.
    {"begin end. garbage ' { ( * ! \x80", ""},
    {"begin end. {$I missing.inc} {$DEFINE X}", ""},
    {"{$IFDEF GIVEN}begin end.{$ENDIF}", ""},
    {"{$IFDEF NO}x{$ELSE}begin end.{$ENDIF} more", ""},
    {"begin end.\n{$R+}", "PP: (2:1): Unknown directive '{$R+}'"},
    {"begin end. {$IFDEF X}", "PP: (1:22): Define not closed (missing ENDIF)"},
};

INSTANTIATE_TEST_SUITE_P(Table, PreprocessorCases, ::testing::ValuesIn(kPpCases));

// CR LF is one break, a lone CR is also one, and a tab counts as a single column. Breaks inside
// comments count too: in the third script Foo follows "*) " on row 5, giving (5:4).
TEST(Positions, LineBreaksAndTabs) {
  EXPECT_EQ(firstError(compile("begin\r\n\tFoo;\r\nend.")->result), "[Error] (2:2): Unknown identifier 'Foo'");
  EXPECT_EQ(firstError(compile("begin\r\r  Foo;\rend.")->result), "[Error] (3:3): Unknown identifier 'Foo'");
  EXPECT_EQ(firstError(compile("begin\n{ a\nb }\n(* c\r\n*) Foo;\nend.")->result), "[Error] (5:4): Unknown identifier 'Foo'");
  EXPECT_EQ(firstError(compile("begin { a\n b } // x\n  Foo;\nend.")->result), "[Error] (3:3): Unknown identifier 'Foo'");
}

TEST(Preprocessor, OffTreatsDirectivesAsComments) {
  CompilerSettings s;
  // With preprocessing on, {$R+} alone would abort the compilation, and no handler is set to
  // supply missing.inc.
  s.usePreProcessor = false;
  auto c = compile("{$R+}{$I missing.inc}begin end.", s);
  EXPECT_TRUE(c->result.success()) << allMessages(c->result);
}

}  // namespace
}  // namespace quorvix::script::testing
