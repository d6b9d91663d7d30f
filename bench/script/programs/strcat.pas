program StrCat;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var i: Integer; s: string;
begin
  s := '';
  for i := 1 to 100000 do
    s := s + 'abcdefghij';
  WriteLn(IntToStr(Length(s)));
end.
