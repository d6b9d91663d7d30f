program ConstantCompares;
// An ordinal compared with a constant jumps on the constant itself; a
// function that sets an ordinal Result just before it returns does both in
// one instruction. Each operator both ways, constants past 16 and 32 bits,
// Char and enumeration constants, loops, Exit and recursion.
type
  TColor = (Red, Green, Blue);

function Sign(n: Integer): Integer;
begin
  if n < 0 then Result := -1
  else if n = 0 then Result := 0
  else Result := 1;
end;

function Clamp(n: Integer): Integer;
begin
  Result := n;
  if n > 100 then begin Result := 100; Exit; end;
  if n <= -100 then Result := -100;
end;

function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;

function FirstAt(const s: string; c: Char): Integer;
var i: Integer;
begin
  Result := 0;
  for i := 1 to Length(s) do
    if s[i] = c then begin Result := i; Exit; end;
end;

function Same(n: Integer): Integer;
var k: Integer;
begin
  k := n;
  Result := k;
end;

procedure Row(v: Int64);
var t: string;
begin
  t := '';
  if v = 5 then t := t + '=' else t := t + '.';
  if v <> 5 then t := t + '#' else t := t + '.';
  if v < 5 then t := t + '<' else t := t + '.';
  if v <= 5 then t := t + 'l' else t := t + '.';
  if v > 5 then t := t + '>' else t := t + '.';
  if v >= 5 then t := t + 'g' else t := t + '.';
  // An operand of "or" jumps when its comparison holds.
  if (v < -40000) or (v > 40000) then t := t + ' wide16';
  if (v <= -3000000000) or (v >= 3000000000) then t := t + ' wide32';
  WriteLn(IntToStr(v) + ' ' + t);
end;

var
  i, n: Integer;
  ch: Char;
  c: TColor;
  b: Byte;
  s: string;
begin
  Row(4); Row(5); Row(6); Row(-40001); Row(40001); Row(-3000000000); Row(3000000000);
  WriteLn(IntToStr(Sign(-7)) + ' ' + IntToStr(Sign(0)) + ' ' + IntToStr(Sign(9)));
  WriteLn(IntToStr(Clamp(150)) + ' ' + IntToStr(Clamp(-150)) + ' ' + IntToStr(Clamp(42)));
  WriteLn(IntToStr(Fib(20)) + ' ' + IntToStr(FirstAt('banana', 'n')) + ' ' + IntToStr(FirstAt('abc', 'z')) +
    ' ' + IntToStr(Same(-3)));
  n := 0;
  while n < 10 do n := n + 3;
  repeat n := n - 4 until n <= 0;
  WriteLn(IntToStr(n));
  s := '';
  for i := 1 to 12 do
    if i mod 3 = 0 then s := s + 'x' else if i > 10 then s := s + 'y' else s := s + '-';
  WriteLn(s);
  ch := 'q';
  if ch = 'q' then WriteLn('char equal');
  if ch < 'a' then WriteLn('char below') else WriteLn('char not below');
  c := Green;
  if c = Green then WriteLn('green');
  if c <> Blue then WriteLn('not blue');
  b := 200;
  if b > 100 then WriteLn('byte above');
  if b <> 200 then WriteLn('byte differs') else WriteLn('byte same');
end.

// expect: 4 .#<l..
// expect: 5 =..l.g
// expect: 6 .#..>g
// expect: -40001 .#<l.. wide16
// expect: 40001 .#..>g wide16
// expect: -3000000000 .#<l.. wide16 wide32
// expect: 3000000000 .#..>g wide16 wide32
// expect: -1 0 1
// expect: 100 -100 42
// expect: 6765 3 0 -3
// expect: 0
// expect: --x--x--x-yx
// expect: char equal
// expect: char not below
// expect: green
// expect: not blue
// expect: byte above
// expect: byte same
