program Fib32;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;
begin
  WriteLn(IntToStr(Fib(32)));
end.
