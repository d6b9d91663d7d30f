program IntToStrs;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var i, n: Integer; s: string;
begin
  n := 0;
  for i := 1 to 1000000 do begin
    s := IntToStr(i);
    n := n + Length(s);
  end;
  WriteLn(IntToStr(n));
end.
