// Compile errors: each case is a source text and the long form of its first error.

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvix::script::testing {
namespace {

// One row of the table below. It is a plain aggregate, so a row is written as a braced pair with
// the script first and the message second; both members have the same type, so the compiler would
// accept them swapped and only the failing test would show it. The pointers refer to string
// literals, which live as long as the program, so copies of a row made by the test framework stay
// valid and need no cleanup.
struct ErrorCase {
  // A whole script, not a fragment, since the error has to be the first one met from the top. Each
  // \n in the literal starts a new row and every leading space counts towards the column, both
  // from 1. In "begin\n  Foo := 1;\nend." the name follows one line break and two spaces, which
  // gives (2:3); reindenting a script therefore means recomputing the position in its expected
  // text.
  const char* source;
  // The complete long form, compared for equality, so wording, quotes and letter case all matter.
  // No module name stands before the parenthesis because these scripts are compiled as the main
  // text. Identifiers are quoted as spelled at the place of the error, not as first declared:
  // "procedure P(a, A: Integer)" reports 'A', the second spelling, although the clash is with 'a'.
  const char* expected;
};

// Empty because the cases share no state: each row is compiled from nothing but its own text, so
// rows can be added, removed or run singly without affecting the others. Some scripts use names
// they don't declare themselves, such as TStringList, and so rely on what compile() makes
// available by default; changing that default can alter the first error of those rows, for
// instance from a read-only property to an unknown type.
class CompileErrors : public ::testing::TestWithParam<ErrorCase> {};

// Runs once for each row. Only the first error is compared, so further errors that follow from it
// are free to change. The order in which the compiler finds problems does matter: if a script
// contains two, the row pins the one reported first, and a change that moves a check earlier or
// later can break a row about something else.
TEST_P(CompileErrors, FirstErrorHasKindPositionAndText) {
  // No settings are passed, so the rows run with the defaults of compile(). The outcome is kept in
  // c so that both checks below look at the same compilation, rather than at two runs that might
  // differ.
  auto c = compile(GetParam().source);
  // firstError gives a string object, so this compares characters and not the addresses of two
  // literals. The script is added to the failure output because the generated test name carries
  // just the index of the row, which says little about the case. As an EXPECT it doesn't end the
  // test, so the success flag is still checked after a wrong message.
  EXPECT_EQ(firstError(c->result), GetParam().expected) << GetParam().source;
  // Checked apart from the message because the two could disagree: a compiler that recorded the
  // right error but still reported success would pass the comparison above, and callers that look
  // only at success() would go on with a faulty script.
  EXPECT_FALSE(c->result.success());
}

// Positions follow a pattern that new rows should keep. A missing token is reported where the
// unexpected one stands: "var i: Integer\nbegin end." gives (2:1), the start of begin. An
// assignment mismatch points at the right-hand value, as in (3:8) for "  i := s;", but a bad
// operand pair points at the operator, as in (3:10) for "  i := 1 + 'a';". A zero divisor is
// marked itself, and a computed one at its own operator: in "  i := 7 mod (2 - 2);" the minus is
// at column 17. Unclosed comments and strings are marked where they open.
const ErrorCase kErrorCases[] = {
    // names
    {"begin\n  Foo := 1;\nend.", "[Error] (2:3): Unknown identifier 'Foo'"},
    {"var x: TFoo;\nbegin end.", "[Error] (1:8): Unknown type 'TFoo'"},
    {"var x, x: Integer;\nbegin end.", "[Error] (1:8): Duplicate identifier 'x'"},
    {"var x: Integer;\nprocedure x; begin end;\nbegin end.", "[Error] (2:11): Duplicate identifier 'x'"},
    {"procedure P(a, A: Integer); begin end;\nbegin end.", "[Error] (1:13): Duplicate identifier 'A'"},
    {"procedure P; begin Result := 1; end;\nbegin end.", "[Error] (1:20): Unknown identifier 'Result'"},
    {"type T = (a, b, a);\nbegin end.", "[Error] (1:10): Duplicate identifier 'a'"},
    {"type T = (red, green);\nvar red: Integer;\nbegin end.", "[Error] (2:5): Duplicate identifier 'red'"},
    // tokens
    {"var i: Integer\nbegin end.", "[Error] (2:1): Semicolon (';') expected"},
    {"var i Integer;\nbegin end.", "[Error] (1:7): colon (':') expected"},
    {"var i: Integer;\nbegin\n  if i = 1 i := 2;\nend.", "[Error] (3:12): 'THEN' expected"},
    {"var i: Integer;\nbegin\n  while i < 1 i := 2;\nend.", "[Error] (3:15): 'DO' expected"},
    {"var i: Integer;\nbegin\n  for i := 1 downt 2 do ;\nend.", "[Error] (3:14): 'TO' expected"},
    {"var i: Integer;\nbegin\n  case i 1: ; end;\nend.", "[Error] (3:10): 'OF' expected"},
    {"begin\nend", "[Error] (2:4): Unexpected end of file"},
    {"begin\nend;", "[Error] (2:4): period ('.') expected"},
    {"const C 5;\nbegin end.", "[Error] (1:9): is ('=') expected"},
    {"var i: Integer;\nbegin\n  i := (1 + 2;\nend.", "[Error] (3:14): Closing parenthesis expected"},
    {"var a: array[0..2] of Integer;\nbegin\n  a[1 := 2;\nend.", "[Error] (3:7): Closing square bracket (']') expected"},
    {"var i: Integer;\nbegin\n  i;\nend.", "[Error] (3:3): Assignment expected"},
    {"var : Integer;\nbegin end.", "[Error] (1:5): Identifier expected"},
    {"begin\n  x ! 1;\nend.", "[Error] (2:5): Syntax error"},
    {"var i: Integer;\nbegin\n  i := 1;\n", "[Error] (4:1): Unexpected end of file"},
    {"var i: Integer;", "[Error] (1:16): Unexpected end of file"},
    {"const x = 1;\n", "[Error] (2:1): Unexpected end of file"},
    {"var i: Integer;\nbegin\n  if i = 1 then i := 2; else i := 3;\nend.", "[Error] (3:25): ';' not allowed before 'ELSE'"},
    {"var i: Integer;\nbegin\n  i := 1\n  i := 2;\nend.", "[Error] (4:3): Semicolon (';') expected"},
    // lexical
    {"begin\n  { open\nend.", "[Error] (2:3): Comment error"},
    {"begin\n  (* open\nend.", "[Error] (2:3): Comment error"},
    {"var s: string;\nbegin\n  s := 'abc;\nend.", "[Error] (3:8): String error"},
    {"var c: Char;\nbegin\n  c := #;\nend.", "[Error] (3:8): Char error"},
    {"var c: Char;\nbegin\n  c := #70000;\nend.", "[Error] (3:8): Char error"},
    {"var s: string;\nbegin\n  s := 'a' 'b';\nend.", "[Error] (3:12): Syntax error"},
    {"var naïve: Integer;\nbegin end.", "[Error] (1:7): Syntax error"},
    {"var i: Integer;\nbegin\n  i := 99999999999999999999;\nend.", "[Error] (3:8): Integer constant too large"},
    // types
    {"var i: Integer; s: string;\nbegin\n  i := s;\nend.", "[Error] (3:8): Type mismatch"},
    {"var i: Integer;\nbegin\n  i := 1.5;\nend.", "[Error] (3:8): Type mismatch"},
    {"var c: Char;\nbegin\n  c := 'ab';\nend.", "[Error] (3:8): Type mismatch"},
    {"var c: Char;\nbegin\n  c := 65;\nend.", "[Error] (3:8): Type mismatch"},
    {"var i: Integer; c: Char;\nbegin\n  i := c;\nend.", "[Error] (3:8): Type mismatch"},
    {"var i: Integer; b: Boolean;\nbegin\n  i := b;\nend.", "[Error] (3:8): Type mismatch"},
    {"var i: Integer;\nbegin\n  i := 1 + 'a';\nend.", "[Error] (3:10): Type mismatch"},
    {"var s: string;\nbegin\n  s := 'a' + 1;\nend.", "[Error] (3:12): Type mismatch"},
    {"var b: Boolean;\nbegin\n  b := True + True;\nend.", "[Error] (3:13): Type mismatch"},
    {"var i: Integer;\nbegin\n  i := Integer(3.7);\nend.", "[Error] (3:8): Type mismatch"},
    {"var i: Integer;\nbegin\n  i := Integer('A');\nend.", "[Error] (3:8): Type mismatch"},
    {"var c: Char;\nbegin\n  c := Char(65);\nend.", "[Error] (3:8): Type mismatch"},
    {"var i: Integer;\nbegin\n  if i then ;\nend.", "[Error] (3:6): Type mismatch"},
    {"type T = (a, b);\nvar x: T; y: Boolean;\nbegin\n  y := x < b;\nend.", "[Error] (4:10): Type mismatch"},
    {"var i: Integer;\nbegin\n  i := Abs(i);\nend.", "[Error] (3:8): Type mismatch"},
    {"var r: Double;\nbegin\n  r := 5 mod 2.0;\nend.", "[Error] (3:10): Type mismatch"},
    {"var i: Integer;\nbegin\n  i := 10 div 0;\nend.", "[Error] (3:15): Divide by Zero"},
    {"var i: Integer;\nbegin\n  i := 10 / 0;\nend.", "[Error] (3:13): Divide by Zero"},
    {"var i: Integer;\nbegin\n  i := 7 mod (2 - 2);\nend.", "[Error] (3:17): Divide by Zero"},
    {"var d: Double;\nbegin\n  d := 1.0 / 0;\nend.", "[Error] (3:14): Divide by Zero"},
    {"var c: Currency;\nbegin\n  c := 1e30;\nend.", "[Error] (3:8): Constant out of range"},
    {"var c: Currency;\nbegin\n  c := 9223372036854775807;\nend.", "[Error] (3:8): Constant out of range"},
    // calls
    {"procedure P(a: Integer); begin end;\nbegin\n  P(1, 2);\nend.", "[Error] (3:8): Invalid number of parameters"},
    {"procedure P(a: Integer); begin end;\nbegin\n  P;\nend.", "[Error] (3:3): Invalid number of parameters"},
    {"procedure P(var a: Integer); begin end;\nbegin\n  P(1);\nend.", "[Error] (3:5): Variable Expected"},
    {"procedure P(var a: Integer); begin end;\nvar b: Byte;\nbegin\n  P(b);\nend.", "[Error] (4:5): Type mismatch"},
    {"var b: Byte;\nbegin\n  b := Length;\nend.", "[Error] (3:8): Invalid number of parameters"},
    {"var s: string;\nbegin\n  Inc(s);\nend.", "[Error] (3:7): Type mismatch"},
    {"var i: Integer;\nbegin\n  i := Pos(1, 'a');\nend.", "[Error] (3:12): Type mismatch"},
    {"var i: Integer;\nbegin\n  i := Assigned(i);\nend.", "[Error] (3:17): Type mismatch"},
    {"var p: Integer;\nbegin\n  p := @IntToStr;\nend.", "[Error] (3:9): Unknown identifier 'IntToStr'"},
    {"function F: Integer; begin Result := 1; end;\nbegin\n  F := 2;\nend.", "[Error] (3:3): Assigning to the function name is not supported: use Result"},
    {"procedure P; begin Exit(1); end;\nbegin end.", "[Error] (1:24): Exit with a value is only allowed in a function"},
    // statements
    {"begin\n  Break;\nend.", "[Error] (2:3): Not in a loop"},
    {"begin\n  Continue;\nend.", "[Error] (2:3): Not in a loop"},
    {"var c: Char;\nbegin\n  for c := 'a' to 'z' do ;\nend.", "[Error] (3:7): Type mismatch"},
    {"var d: Double;\nbegin\n  for d := 1 to 2 do ;\nend.", "[Error] (3:7): Type mismatch"},
    {"var i: Integer;\nbegin\n  with i do ;\nend.", "[Error] (3:8): Class type expected"},
    {"begin\n  try\n  end;\nend.", "[Error] (3:3): 'EXCEPT' or 'FINALLY' expected"},
    {"const C = 1;\nbegin\n  C := 2;\nend.", "[Error] (3:3): Variable Expected"},
    {"var sl: TStringList; i: Integer;\nbegin\n  sl.Count := 1;\nend.", "[Error] (3:6): Read-only property"},
    {"var sl: TStringList;\nbegin\n  sl.Names[0] := 'x';\nend.", "[Error] (3:6): Read-only property"},
    {"var sl: TStringList;\nbegin\n  sl.Text[1] := 'x';\nend.", "[Error] (3:10): Variable Expected"},
    {"procedure P(var i: Integer); begin end;\nvar sl: TStringList;\nbegin\n  P(sl.Count);\nend.", "[Error] (4:8): Variable Expected"},
    {"var sl: TStringList;\nbegin\n  Inc(sl.Count);\nend.", "[Error] (3:10): Variable Expected"},
    {"var sl: TStringList;\nbegin\n  sl.Foo;\nend.", "[Error] (3:6): Unknown identifier 'Foo'"},
    {"var sl: TStringList;\nbegin\n  sl := TStringList.Add('x');\nend.", "[Error] (3:21): Method 'Add' needs an object"},
    {"var o: TObject; sl: TStringList;\nbegin\n  sl := o;\nend.", "[Error] (3:9): Type mismatch"},
    // labels
    {"label L;\nbegin\n  goto L;\nend.", "[Error] (3:8): Label 'L' not set"},
    {"label L;\nvar i: Integer;\nbegin\n  L: i := 1;\n  while i < 2 do goto L;\nend.", "[Error] (5:23): Invalid jump"},
    {"begin\n  goto X;\nend.", "[Error] (2:8): Unknown identifier 'X'"},
    {"label L;\nvar i: Integer;\nbegin\n  goto L;\n  for i := 1 to 2 do begin L: end;\nend.", "[Error] (4:8): Invalid jump"},
    {"label L;\nvar i: Integer;\nbegin\n  try\n    goto L;\n  finally\n  end;\n  L: i := 1;\nend.", "[Error] (5:10): Invalid jump"},
    // forward
    {"procedure P(a: Integer); forward;\nprocedure P(a: string); begin end;\nbegin end.", "[Error] (2:11): Forward Parameter Mismatch"},
    {"procedure P; forward;\nbegin end.", "[Error] (1:1): Unsatisfied Forward P"},
    // unsupported constructs
    {"uses SysUtils;\nbegin end.", "[Error] (1:1): 'uses' is not supported: scripts cannot use units"},
    {"program P;\nuses Classes;\nbegin end.", "[Error] (2:1): 'uses' is not supported: scripts cannot use units"},
    {"unit U;\ninterface\nimplementation\nend.", "[Error] (1:1): 'unit' is not supported: a script must be a program"},
    {"initialization\nend.", "[Error] (1:1): 'INITIALIZATION' sections are not supported: a script must be a program"},
    {"type T = class\nend;\nbegin end.", "[Error] (1:10): Class declarations are not supported: classes come from the host"},
    {"type T = object\nend;\nbegin end.", "[Error] (1:10): Object types are not supported: classes come from the host"},
    {"type T = interface\nend;\nbegin end.", "[Error] (1:10): Interface declarations are not supported: interfaces come from the host"},
    {"type T = record procedure X; end;\nbegin end.", "[Error] (1:17): Record methods are not supported"},
    {"type T = record case Integer of 0: (a: Integer); end;\nbegin end.", "[Error] (1:17): Variant records are not supported"},
    {"type P = ^Integer;\nbegin end.", "[Error] (1:10): Pointer types are not supported"},
    {"type T = 1..10;\nbegin end.", "[Error] (1:11): Subrange types are not supported"},
    {"var s: string[10];\nbegin end.", "[Error] (1:14): 'string[N]' is not supported"},
    {"type T = packed record a: Integer; end;\nbegin end.", "[Error] (1:10): 'packed' is not supported"},
    {"var f: file;\nbegin end.", "[Error] (1:8): File types are not supported"},
    {"var s: set of Integer;\nbegin end.", "[Error] (1:15): 'set of Integer' is not supported: set members must be an enumeration, Char or Byte"},
    {"const C: Integer = 1;\nbegin end.", "[Error] (1:8): Typed constants are not supported"},
    {"var i: Integer = 1;\nbegin end.", "[Error] (1:16): Initialised variables are not supported"},
    {"procedure P;\n  procedure Q; begin end;\nbegin end;\nbegin end.", "[Error] (2:3): Nested routines are not supported"},
    {"procedure P;\nconst C = 1;\nbegin end;\nbegin end.", "[Error] (2:1): Local constants are not supported: a routine has only var and label sections"},
    {"procedure P;\ntype T = Integer;\nbegin end;\nbegin end.", "[Error] (2:1): Local types are not supported: a routine has only var and label sections"},
    {"begin\n  inherited;\nend.", "[Error] (2:3): 'inherited' is not supported"},
    {"var i: Integer;\nbegin\n  i := Self;\nend.", "[Error] (3:8): 'Self' is not supported"},
    {"begin\n  raise 1;\nend.", "[Error] (2:3): 'raise' is not supported: use RaiseException"},
    {"begin\n  try\n  except\n    on E: Exception do ;\n  end;\nend.", "[Error] (4:5): 'on E: T do' handlers are not supported: an except block catches every error"},
    {"procedure P; external 'x.dll';\nbegin end.", "[Error] (1:14): External routines are not supported"},
    {"begin\n  asm end;\nend.", "[Error] (2:3): 'asm' is not supported"},
    {"begin\n  ReadLn;\nend.", "[Error] (2:3): 'ReadLn' is not available: scripts have no console"},
    {"[Attr]\nprocedure P; begin end;\nbegin end.", "[Error] (1:1): Attributes are not supported"},
    {"procedure P(a: Integer = 1); begin end;\nbegin end.", "[Error] (1:24): Default parameter values are not supported"},
    {"procedure P; overload; begin end;\nbegin end.", "[Error] (1:14): Directive 'overload' is not supported"},
    {"type TF = procedure of object;\nbegin end.", "[Error] (1:24): 'of object' is not supported in scripts"},
    {"var a: array[1..2, 1..2] of Integer;\nbegin end.", "[Error] (1:18): Multi-dimensional arrays are not supported: use array[..] of array[..] of T"},
    {"procedure P(const a: array of const); begin end;\nbegin end.", "[Error] (1:31): 'array of const' is only available to host routines"},
    {"var a: array[0..100000000] of Integer;\nbegin end.", "[Error] (1:8): Array too large"},
    {"var a: array[0..2] of Integer;\nbegin\n  a[3] := 1;\nend.", "[Error] (3:5): Out of range"},
    {"var i: Integer;\nbegin\n  i := [1, 300];\nend.", "[Error] (3:8): Type mismatch"},
    {"var s: set of Byte;\nbegin\n  s := [1, 300];\nend.", "[Error] (3:12): Set member out of range (0..255)"},
    {"var s: set of Char; c: Char;\nbegin\n  s := [c..'z'];\nend.", "[Error] (3:9): Set ranges must be constant"},
    {"var v: Variant;\nbegin\n  v.Foo(1) := 2;\nend.", "[Error] (3:5): Variable Expected"},
    {"var v: Variant;\nbegin\n  v. := 2;\nend.", "[Error] (3:6): Identifier expected"},
    {"var v: Variant;\nbegin\n  v.Foo(1,);\nend.", "[Error] (3:11): Syntax error"},
    {"var v: Variant;\nbegin\n  v.Foo[];\nend.", "[Error] (3:5): Invalid number of parameters"},
};

// Binds the table to the test; without it the TEST_P body would have no rows to run on. The tests
// are named by position, from Table/CompileErrors.FirstErrorHasKindPositionAndText/0 for the 'Foo'
// row upwards, so inserting a row in the middle shifts the number of each later one, which matters
// to anybody who filters by index. The size is taken from the array, so a new case needs only a
// new row.
INSTANTIATE_TEST_SUITE_P(Table, CompileErrors, ::testing::ValuesIn(kErrorCases));

}  // namespace
}  // namespace quorvix::script::testing
