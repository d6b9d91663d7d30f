program Strings;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var s, t: string; i: Integer;
begin
  s := 'Hello';
  WriteLn(Copy(s, 0, 2));                // expect: He
  WriteLn(Copy(s, 4, 100));              // expect: lo
  WriteLn('[' + Copy(s, 10, 2) + ']');   // expect: []
  WriteLn(IntToStr(Pos('l', s)));        // expect: 3
  WriteLn(IntToStr(Pos('', s)));         // expect: 0
  WriteLn(IntToStr(Pos('lo', s)));       // expect: 4
  t := s; Delete(t, 0, 2); WriteLn(t);   // expect: Hello
  t := s; Delete(t, 2, 100); WriteLn(t); // expect: H
  t := s; Delete(t, 2, 2); WriteLn(t);   // expect: Hlo
  t := s; Insert('XX', t, 0); WriteLn(t);   // expect: XXHello
  t := s; Insert('XX', t, 100); WriteLn(t); // expect: HelloXX
  t := s; Insert('XX', t, 2); WriteLn(t);   // expect: HXXello
  t := s; t[1] := 'J'; WriteLn(s + ' ' + t); // expect: Hello Jello
  WriteLn(s[2] + s[5]);                  // expect: eo
  WriteLn(UpperCase('abc') + LowerCase('DEF'));  // expect: ABCdef
  WriteLn('[' + Trim(#9' x '#13#10) + ']');      // expect: [x]
  WriteLn('[' + StringOfChar('x', -1) + ']' + StringOfChar('y', 3));  // expect: []yyy
  t := 'a' + #13#10 + 'b';
  WriteLn(IntToStr(Length(t)) + ' ' + IntToStr(Ord(t[2])) + ' ' + IntToStr(Ord(t[3])));  // expect: 4 13 10
  s := '';
  for i := 1 to 5 do s := s + IntToStr(i) + ',';
  WriteLn(s);                            // expect: 1,2,3,4,5,
  if 'Z' < 'a' then WriteLn('Z<a');      // expect: Z<a
  if 'ab' < 'abc' then WriteLn('ab<abc'); // expect: ab<abc
  if 'b' > 'abc' then WriteLn('b>abc');  // expect: b>abc
  t := s; SetLength(t, 3); WriteLn(t + '|' + s);  // expect: 1,2|1,2,3,4,5,
  WriteLn(QuotedStr('it''s'));           // expect: 'it''s'
  WriteLn(UpperCase('a' + #233));       // expect: Aé
  WriteLn(IntToStr(Ord(UpperCase(#233)[1])));  // expect: 233
end.
