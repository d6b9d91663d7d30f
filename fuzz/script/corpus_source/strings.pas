var s, t: string; i: Integer; c: Char;
begin
  s := 'Hello';
  WriteLn(Copy(s, 0, 2));           // expect: He
  WriteLn(Copy(s, 4, 100));         // expect: lo
  WriteLn('[' + Copy(s, 10, 2) + ']');  // expect: []
  WriteLn(IntToStr(Pos('l', s)));   // expect: 3
  WriteLn(IntToStr(Pos('', s)));    // expect: 0
  t := s; Delete(t, 0, 2); WriteLn(t);   // expect: Hello
  t := s; Delete(t, 2, 100); WriteLn(t); // expect: H
  t := s; Delete(t, 2, 2); WriteLn(t);   // expect: Hlo
  t := s; Insert('XX', t, 0); WriteLn(t);   // expect: XXHello
  t := s; Insert('XX', t, 100); WriteLn(t); // expect: HelloXX
  t := s; Insert('XX', t, 3); WriteLn(t);   // expect: HeXXllo
  t := s; t[1] := 'J'; WriteLn(s + ' ' + t); // expect: Hello Jello
  c := s[5]; WriteLn(c);              // expect: o
  WriteLn(UpperCase('abc') + LowerCase('DEF'));  // expect: ABCdef
  WriteLn('[' + Trim(#9' x '#13#10) + ']');     // expect: [x]
  WriteLn('[' + StringOfChar('x', -1) + ']' + StringOfChar('y', 3));  // expect: []yyy
  WriteLn(IntToStr(Length('abc' + #13#10)));  // expect: 5
  s := '';
  for i := 1 to 5 do s := s + IntToStr(i) + ',';
  WriteLn(s);                          // expect: 1,2,3,4,5,
  SetLength(s, 3); WriteLn(s);         // expect: 1,2
  WriteLn(PadL('7', 3) + '|' + PadR('7', 3) + '|' + PadZ('7', 3));  // expect:   7|7  |007
  WriteLn(QuotedStr('it''s'));         // expect: 'it''s'
  if 'Z' < 'a' then WriteLn('lt');     // expect: lt
  if 'ab' < 'abc' then WriteLn('lt2'); // expect: lt2
  s := 'abc'; t := s; t := t + 'd'; WriteLn(s + ' ' + t);  // expect: abc abcd
  WriteLn(TrimLeft('  a ') + '|' + TrimRight(' b  ') + '|');  // expect: a | b|
  c := 'q'; s := c + c; WriteLn(s);    // expect: qq
  WriteLn(StrGet(s, 1));               // expect: q
end.
