program Data;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
type
  TPoint = record x, y: Integer; tag: string; end;
  TArr = array[1..3] of Integer;
  TOff = array[-1..1] of string;
  TColor = (clRed, clGreen, clBlue);
  TColors = set of TColor;
  TChars = set of Char;
  TInts = array of Integer;
var p, q: TPoint; a, b: TArr; o: TOff; d, e: TInts; cs: TColors; ch: TChars; c: TColor; s: string; i: Integer;
begin
  p.x := 1; p.y := 2; p.tag := 'p';
  q := p; q.x := 10; q.tag := 'q';
  WriteLn(IntToStr(p.x) + p.tag + ' ' + IntToStr(q.x) + q.tag + IntToStr(q.y));  // expect: 1p 10q2
  a[1] := 1; a[2] := 2; a[3] := 3;
  b := a; b[2] := 20;
  WriteLn(IntToStr(a[2]) + ' ' + IntToStr(b[2]));  // expect: 2 20
  o[-1] := 'm'; o[0] := 'z'; o[1] := 'p';
  WriteLn(o[-1] + o[0] + o[1] + IntToStr(Low(o)) + IntToStr(High(o)));  // expect: mzp-11
  SetLength(d, 3); d[0] := 5; d[1] := 6; d[2] := 7;
  e := d; e[1] := 60;
  WriteLn(IntToStr(d[1]) + ' ' + IntToStr(Length(e)) + ' ' + IntToStr(High(e)));  // expect: 60 3 2
  SetLength(e, 4); e[0] := 50;
  WriteLn(IntToStr(d[0]) + ' ' + IntToStr(e[0]) + ' ' + IntToStr(e[3]) + ' ' + IntToStr(Length(d)));  // expect: 5 50 0 3
  cs := [clRed, clBlue];
  Include(cs, clGreen); Exclude(cs, clRed);
  s := '';
  for c := clRed to clBlue do if c in cs then s := s + IntToStr(Ord(c));
  WriteLn(s);                                        // expect: 12
  if cs = [clGreen, clBlue] then WriteLn('eq');      // expect: eq
  if [clBlue] <= cs then WriteLn('sub');             // expect: sub
  if cs >= [clGreen] then WriteLn('sup');            // expect: sup
  cs := cs - [clBlue] + [clRed];
  if cs * [clRed, clBlue] = [clRed] then WriteLn('mul');  // expect: mul
  ch := ['a', 'e', 'i'];
  s := '';
  for i := 1 to Length('education') do if 'education'[i] in ch then s := s + '*' else s := s + '.';
  WriteLn(s);                                        // expect: *...*.*..
  WriteLn(IntToStr(Ord(Succ(clRed))) + IntToStr(Ord(Pred(clBlue))));  // expect: 11
end.
