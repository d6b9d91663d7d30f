program DynArray;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var a: array of Integer; i, k: Integer; s: Int64;
begin
  SetLength(a, 1000000);
  s := 0;
  for k := 1 to 5 do begin
    for i := 0 to 999999 do a[i] := i + k;
    for i := 0 to 999999 do s := s + a[i];
  end;
  WriteLn(IntToStr(s));
end.
