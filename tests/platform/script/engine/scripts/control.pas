var i, j, n: Integer; s: string;
function Bound: Integer;
begin
  n := n + 1;
  Result := 3;
end;
begin
  // the bound is evaluated before every iteration
  n := 0;
  for i := 1 to Bound do ;
  WriteLn(IntToStr(n) + ' ' + IntToStr(i));   // expect: 4 4
  // the body may change the bound
  j := 5; s := '';
  for i := 1 to j do begin s := s + IntToStr(i); if i = 2 then j := 3; end;
  WriteLn(s);                                  // expect: 123
  for i := 3 downto 1 do s := s + IntToStr(i);
  WriteLn(s + ' ' + IntToStr(i));              // expect: 123321 0
  i := 10;
  for i := 5 to 1 do WriteLn('never');
  WriteLn(IntToStr(i));                        // expect: 5
  s := '';
  for i := 1 to 10 do begin
    if i mod 2 = 0 then Continue;
    if i > 7 then Break;
    s := s + IntToStr(i);
  end;
  WriteLn(s);                                  // expect: 1357
  i := 0;
  while i < 5 do i := i + 2;
  WriteLn(IntToStr(i));                        // expect: 6
  repeat i := i - 1 until i < 3;
  WriteLn(IntToStr(i));                        // expect: 2
  case i of
    0, 1: WriteLn('small');
    2..4: WriteLn('medium');                   // expect: medium
  else WriteLn('large');
  end;
  s := 'beta';
  case s of
    'alpha': WriteLn('A');
    'beta', 'gamma': WriteLn('B');             // expect: B
  end;
  case 9 of 1: WriteLn('one'); else begin WriteLn('else'); WriteLn('list'); end; end;  // expect: else
  // expect: list
end.
