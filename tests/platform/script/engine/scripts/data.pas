type
  TPoint = record x, y: Integer; name: string; end;
  TArr = array[1..3] of Integer;
  TNeg = array[-2..0] of string;
  TColor = (clRed, clGreen, clBlue);
  TColors = set of TColor;
  TChars = set of Char;
var p, q: TPoint; a, b: TArr; n: TNeg; d, e: array of Integer; i: Integer;
    cs: TColors; ch: TChars; c: TColor; recs: array of TPoint;
procedure Bump(var v: Integer; w: Integer; out o: Integer);
begin
  v := v + w; w := 0; o := 99;
end;
procedure SetName(var r: TPoint; const s: string);
begin
  r.name := s;
end;
begin
  p.x := 1; p.y := 2; p.name := 'p';
  q := p; q.x := 10; q.name := 'q';
  WriteLn(IntToStr(p.x) + p.name + IntToStr(q.x) + q.name);  // expect: 1p10q
  a[1] := 1; a[2] := 2; a[3] := 3;
  b := a; b[2] := 20;
  WriteLn(IntToStr(a[2]) + ' ' + IntToStr(b[2]));  // expect: 2 20
  n[-2] := 'lo'; n[0] := 'hi';
  WriteLn(n[-2] + n[-1] + n[0] + IntToStr(Low(n)) + IntToStr(High(n)));  // expect: lohi-20
  SetLength(d, 3); d[0] := 5;
  e := d; e[1] := 7;
  WriteLn(IntToStr(d[1]) + ' ' + IntToStr(Length(e)));  // expect: 7 3
  SetLength(e, 4); e[0] := 1;
  WriteLn(IntToStr(d[0]) + ' ' + IntToStr(e[0]) + ' ' + IntToStr(e[3]));  // expect: 5 1 0
  i := 1;
  Bump(i, 5, p.y);
  WriteLn(IntToStr(i) + ' ' + IntToStr(p.y));  // expect: 6 99
  Bump(a[3], 1, d[2]);
  WriteLn(IntToStr(a[3]) + ' ' + IntToStr(d[2]));  // expect: 4 99
  SetName(q, 'named');
  WriteLn(q.name);                              // expect: named
  cs := [clRed, clBlue];
  Include(cs, clGreen); Exclude(cs, clRed);
  if clGreen in cs then WriteLn('green');       // expect: green
  if not (clRed in cs) then WriteLn('no red');  // expect: no red
  if cs = [clGreen, clBlue] then WriteLn('eq'); // expect: eq
  if [clBlue] <= cs then WriteLn('subset');     // expect: subset
  cs := cs - [clBlue] + [clRed];
  if cs * [clRed] = [clRed] then WriteLn('red again');  // expect: red again
  ch := ['a'..'c', 'x'];
  if ('b' in ch) and ('x' in ch) and not ('d' in ch) then WriteLn('chars');  // expect: chars
  c := Succ(clRed);
  WriteLn(IntToStr(Ord(c)) + IntToStr(Ord(Pred(clBlue))));  // expect: 11
  for c := clRed to clBlue do WriteLn(IntToStr(Ord(c)));
  // expect: 0
  // expect: 1
  // expect: 2
  SetLength(recs, 2);
  recs[1].name := 'r1'; recs[1].x := 3;
  p := recs[1]; p.x := 4;
  WriteLn(recs[1].name + IntToStr(recs[1].x) + ' ' + IntToStr(p.x));  // expect: r13 4
  with p do begin x := 42; name := 'w'; end;
  WriteLn(IntToStr(p.x) + p.name);             // expect: 42w
  if 5 in [1, 5, 9] then WriteLn('in lit');    // expect: in lit
  e := Copy(d, 1, 5);
  e[0] := 77;
  WriteLn(IntToStr(Length(e)) + ' ' + IntToStr(e[0]) + ' ' + IntToStr(d[1]));  // expect: 2 77 7
end.
