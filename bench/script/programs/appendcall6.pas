program AppendCall6;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
function F(i: Integer): string;
begin
  Result := '<a>' + IntToStr(i mod 10) + '</a>';
end;
var i: Integer; s: string;
begin
  s := '';
  for i := 1 to 1000000 do
    s := s + F(i);
  WriteLn(IntToStr(Length(s)));
end.
