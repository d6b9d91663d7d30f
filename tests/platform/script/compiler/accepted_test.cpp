// Programs the front end must accept (no error; hints and warnings allowed).

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvix::script::testing {
namespace {

// Compiles complete script programs one at a time and requires each to pass without an error. The
// fixture holds no state: its parameter is the source text, taken from the table below, and the
// single test body hands it to compile and inspects the result. The parameters are pointers to
// string literals, which live for the whole run, so nothing has to own or copy the text between
// registration and execution.
class Accepted : public ::testing::TestWithParam<const char*> {};

// The programs are compiled and never run here, so rows may read variables they never set, index
// an empty string or raise an exception. What a row proves is that its syntax and types are
// accepted, not what it computes.
TEST_P(Accepted, CompilesWithoutErrors) {
  // No settings are passed and no host is set up in the test. Rows can still use names they do not
  // declare, such as TStringList, Output and Params, because this form of compile supplies them.
  auto c = compile(GetParam());
  // Comparing the first error with an empty string, instead of testing a flag, puts the diagnostic
  // itself into the failure output, and the streamed source shows which row it came from. Hints
  // and warnings do not fail this check.
  EXPECT_EQ(firstError(c->result), "") << GetParam();
  // Checked separately so that a compilation which fails without reporting any error is caught as
  // well.
  EXPECT_TRUE(c->result.success());
}

// One row is one program, and adjacent literals without a comma between them join into one string.
// The comma at the end of a row therefore matters: if it were dropped, the next program would be
// glued on behind "end.", where the second row shows that text is ignored, and it would go
// untested while the suite still passed. A row groups related constructs, so when one fails, the
// reported position tells which construct was refused. In the row of constants, for example, B
// folds to 10 * 2 + 1 = 21.
const char* const kAccepted[] = {
    "begin end.",
    "program Test;\nbegin\nend.\ntext after the end is ignored }{ '",
    "type TColor = (clRed, clGreen);\nvar c: TColor; i: Integer;\nbegin\n  for c := Low(TColor) to High(TColor) do i := Ord(c);\n"
    "  c := Succ(c); c := TColor(1); i := Integer(c);\n  if c = clRed then ;\nend.",
    "type TF = function(x: Integer): Integer;\nvar f: TF; i: Integer;\nfunction G(x: Integer): Integer; begin Result := x; end;\n"
    "begin\n  f := @G;\n  i := f(1);\n  if Assigned(f) then f := nil;\nend.",
    "var i: Integer;\nbegin\n  i := 1;\n  if i > 0 then Exit;\nend.",
    "var v: Variant; i: Integer; s: string; d: Double;\nbegin\n  v := 1; v := 'x'; v := 1.5; i := v; s := v; d := v;\n"
    "  if v then ;\n  if v = 1 then ;\n  v := v + 1;\n  i := Length(v);\nend.",
    "var s: string; c: Char; i: Integer;\nbegin\n  case c of 'a'..'z': i := 1; '0', '1': i := 2; end;\n"
    "  if s = 'a' then ;\n  if c = 'a' then ;\n  if s < c then ;\n  s[1] := 'x';\n  c := s[i];\nend.",
    "type TR = record a: Integer; s: string; end;\nvar r1, r2: TR; a1, a2: array[1..3] of Integer;\n"
    "begin\n  r1 := r2;\n  r1.a := 1;\n  a1 := a2;\n  a1[1] := r1.a;\nend.",
    "type TA = array of Integer;\nvar a, b: TA; i: Integer;\nbegin\n  SetLength(a, 10);\n  a[0] := 1;\n  b := a;\n"
    "  i := Length(b) + High(a) + Low(a) + GetArrayLength(a);\n  SetArrayLength(b, 2);\n  a := Copy(b, 0, 1);\nend.",
    "var i: Integer; b: Byte; c: Cardinal;\nbegin\n  Inc(i); Inc(i, 2); Dec(b); Dec(c, i);\nend.",
    "type TCs = set of Char; TE = (e1, e2, e3); TEs = set of TE;\nvar cs: TCs; es: TEs;\nbegin\n"
    "  Include(cs, 'a'); Exclude(cs, 'b');\n  es := [e1] + [e2] - [e3] * es;\n  if e1 in es then ;\n  if es <= [e1, e2] then ;\n"
    "  es := [];\n  cs := ['a'..'z', '_'];\nend.",
    "var s: string; i: Integer;\nbegin\n  Delete(s, 1, 2);\n  s := Format('%d %s', [i, s]);\n  s := Format('x', []);\n"
    "  i := Pos('a', s) + Pos(s, 'b');\n  s := Trim(s) + Trim('a');\nend.",
    "var sl: TStringList; i: Integer; s: string;\nbegin\n  sl := TStringList.Create;\n  if sl.Find('x', i) then ;\n"
    "  with sl do begin Add('x'); Sorted := True; i := Count; end;\n  sl.Strings[0] := 'y';\n  s := sl[0];\n"
    "  sl.Values['k'] := 'v';\n  s := sl.Names[0];\n  sl.Text := sl.Text + #13#10;\n  sl.Free;\nend.",
    "var o: TObject; sl: TStringList; st: TStrings;\nbegin\n  o := TStringList.Create;\n  if o is TStringList then "
    "(o as TStringList).Add('x');\n  sl := TStringList(o);\n  st := sl;\n  o := sl;\n  if o <> nil then o.Free;\n"
    "  if sl = o then ;\n  if st = sl then ;\nend.",
    "procedure Changed(Sender: TObject);\nbegin end;\nvar sl: TStringList;\nbegin\n  sl.OnChange := @Changed;\n"
    "  sl.OnChange := Changed;\n  if Assigned(sl.OnChange) then sl.OnChange := nil;\nend.",
    "type TR = record a: Integer; end;\nvar r: TR; sl: TStringList;\nbegin\n  with r, sl do begin a := Count; Add('x'); end;\nend.",
    "var i: Integer;\nbegin\n  try\n    i := 1;\n  finally\n    i := 2;\n  except\n    i := 3;\n  end;\n"
    "  try try i := 1 except end; except ; end;\nend.",
    "var i, j: Integer;\nbegin\n  for i := 0 to 10 do\n  begin\n    if i = 3 then Continue;\n    try\n      if i = 5 then Break;\n"
    "    finally\n      j := i;\n    end;\n  end;\n  while True do Break;\n  repeat Continue until True;\nend.",
    "type TR = record Break: Integer; end;\nvar r: TR; sl: TStringList; i: Integer;\nbegin\n  for i := 0 to 2 do\n"
    "    with sl do begin Add('x'); if Count > 1 then Break; Continue; end;\n  with r do Break := 1;\nend.",
    "label L1, 10;\nvar i: Integer;\nbegin\n  L1: i := 1;\n  if i = 0 then goto L1;\n  goto 10;\n  10: ;\nend.",
    "procedure P(var a: array of Integer; const s: string; out o: Integer);\nbegin o := Length(a) + Length(s); end;\n"
    "var d: array of Integer; x: Integer;\nbegin\n  P(d, 'x', x);\nend.",
    "function F: Integer; export;\nbegin\n  Result := 1;\nend;\nvar i: Integer;\nbegin\n  i := F + F();\nend.",
    "var cur: Currency; d: Double; e: Extended; sg: Single; i: Integer;\nbegin\n  cur := 10 / 3;\n  cur := cur * 2;\n  d := cur;\n"
    "  e := d + sg;\n  sg := e;\n  i := Round(d) + Round(cur);\n  d := Abs(i);\nend.",
    "var ws: WideString; s: string; c: WideChar;\nbegin\n  ws := s;\n  s := ws;\n  c := ws[1];\n  ws := ws + c;\nend.",
    "const A = 10; B = A * 2 + 1; Str = 'x' + 'y'; C = 'a'; D = 1.5 * A; Sets = ['a', 'b'];\nvar s: string; i: Integer;\n"
    "begin\n  i := B;\n  s := Str + C;\n  if s[1] in Sets then ;\nend.",
    "var i: Integer;\nbegin\n  i := -5;\n  i := - i;\n  i := +i;\n  i := not i;\n  i := i shl 2 shr 1;\nend.",
    "{ comment } (* comment *) // comment\nbegin\nend.",
    "var s: string;\nbegin\n  s := 'line'#13#10'next';\n  s := #$41#66;\nend.",
    "function Fact(n: Integer): Int64;\nbegin\n  if n <= 1 then Result := 1 else Result := n * Fact(n - 1);\nend;\nvar x: Int64;\n"
    "begin\n  x := Fact(10);\nend.",
    "var Output2: string;\nbegin\n  Output := Output + 'x';\n  Params.Add('a=b');\n  Output2 := Params.Values['a'];\nend.",
    "var s: string;\nbegin\n  RaiseException('boom');\n  try except s := ExceptionParam; end;\nend.",
    "var b: Boolean; i: Integer;\nbegin\n  b := (i > 0) and not (i < 5) or (i = 3) xor True;\n  b := i in [1, 3, 5];\nend.",
    "var a: array[0..1] of array[1..2] of Integer;\nbegin\n  a[0][1] := 1;\n  a[1, 2] := a[0][1];\nend.",
    "type TP = procedure;\nvar p: TP;\nprocedure Q; begin end;\nbegin\n  p := @Q;\n  p();\n  p;\nend.",
};

// ValuesIn takes the array with its length, so a new row needs no other change. The tests are
// numbered by position from 0, which makes "begin end." number 0; inserting a row in the middle
// renumbers those after it, and a test filter that uses an index then selects another program.
INSTANTIATE_TEST_SUITE_P(Table, Accepted, ::testing::ValuesIn(kAccepted));

}  // namespace
}  // namespace quorvix::script::testing
