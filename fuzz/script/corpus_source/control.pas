program Control;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var i, j, n: Integer; s: string;
begin
  s := '';
  for i := 1 to 12 do
    case i of
      1, 3: s := s + 'a';
      4..6: s := s + 'b';
      7: s := s + 'c';
    else
      s := s + '-';
    end;
  WriteLn(s);                        // expect: a-abbbc-----
  n := 0;
  for i := 1 to 10 do
    for j := i to 10 do
      n := n + 1;
  WriteLn(IntToStr(n));              // expect: 55
  s := '';
  for i := 10 downto 7 do s := s + IntToStr(i);
  WriteLn(s);                        // expect: 10987
  i := 0; n := 0;
  while i < 100 do begin i := i + 7; n := n + 1; end;
  WriteLn(IntToStr(i) + ' ' + IntToStr(n));  // expect: 105 15
  repeat i := i - 50 until i < 0;
  WriteLn(IntToStr(i));              // expect: -45
  s := '';
  for i := 1 to 10 do begin
    if i = 3 then Continue;
    if i = 6 then Break;
    s := s + IntToStr(i);
  end;
  WriteLn(s);                        // expect: 1245
  i := 5;
  if i > 10 then WriteLn('big') else if i > 3 then WriteLn('mid') else WriteLn('small');  // expect: mid
  if not (i = 5) then WriteLn('no') else WriteLn('yes');  // expect: yes
  if (i > 1) xor (i > 2) then WriteLn('x') else WriteLn('nx');  // expect: nx
end.
