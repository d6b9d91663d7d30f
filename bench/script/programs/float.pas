program FloatLoop;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var i: Integer; x, y: Double;
begin
  x := 0; y := 0.5;
  for i := 1 to 10000000 do
    x := x + y * i;
  WriteLn(FloatToStr(x));
end.
