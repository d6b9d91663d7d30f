program Loop;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var i, j, s: Integer;
begin
  s := 0;
  for i := 1 to 4000 do
    for j := 1 to 4000 do
      s := s + (i xor j) and 15;
  WriteLn(IntToStr(s));
end.
