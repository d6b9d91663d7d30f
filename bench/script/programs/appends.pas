program Appends;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var i: Integer; s: string;
begin
  s := '';
  for i := 1 to 1000000 do
    s := s + 'x';
  WriteLn(IntToStr(Length(s)));
end.
