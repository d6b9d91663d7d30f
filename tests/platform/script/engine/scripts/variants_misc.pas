// Variants, WideString, procedural values, Exit(value), record results, with.
type
  TPair = record a, b: Integer; end;
  TFunc = function(x: Integer): Integer;
var v, w: Variant; ws: WideString; s: string; f: TFunc; p: TPair; i: Integer;
function Twice(x: Integer): Integer;
begin
  Result := x * 2;
end;
function MakePair(a, b: Integer): TPair;
begin
  Result.a := a;
  Result.b := b;
end;
function FirstOver(limit: Integer): Integer;
var k: Integer;
begin
  for k := 1 to 100 do
    if k * k > limit then Exit(k);
  Result := -1;
end;
begin
  v := 5; w := 7;
  v := v + w;
  i := v;
  WriteLn(IntToStr(i));                      // expect: 12
  v := 'abc';
  s := v;
  WriteLn(s + IntToStr(VarType(v)));         // expect: abc256
  if VarIsEmpty(w) then WriteLn('empty') else WriteLn('set');  // expect: set
  w := Null;
  if VarIsNull(w) then WriteLn('null');      // expect: null
  ws := 'wide';
  s := ws + '!';
  WriteLn(s + IntToStr(Length(ws)));         // expect: wide!4
  ws[1] := 'W';
  s := ws + ws[4];
  WriteLn(s);                                // expect: Widee
  WStrSet('!', 2, ws);
  s := ws + WStrGet(ws, 1);
  WriteLn(s);                                // expect: W!deW
  f := @Twice;
  WriteLn(IntToStr(f(21)));                  // expect: 42
  if Assigned(f) then WriteLn('assigned');   // expect: assigned
  f := nil;
  if not Assigned(f) then WriteLn('nil');    // expect: nil
  p := MakePair(3, 4);
  WriteLn(IntToStr(p.a + p.b));              // expect: 7
  with p do WriteLn(IntToStr(a * b));        // expect: 12
  WriteLn(IntToStr(FirstOver(50)));          // expect: 8
  WriteLn(IntToStr(SizeOf(p)));              // expect: 8
  WriteLn(IntToStr(Trunc(7.9)) + IntToStr(Round(7.5)));  // expect: 78
  WriteLn(FloatToStr(Power(2, 10)) + ' ' + FloatToStr(Frac(2.25)));  // expect: 1024 0,25
  WriteLn(BoolToStr(True, True) + BoolToStr(False, False));  // expect: True0
  WriteLn(FormatFloat('0.00', 3.14159));     // expect: 3,14
  f(1);                                      // expect-runtime-error: Null Pointer Exception
end.
