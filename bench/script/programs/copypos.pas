program CopyPos;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var i, n, p: Integer; s, t: string;
begin
  s := '';
  for i := 1 to 10000 do s := s + 'lorem ipsum ';
  s := s + 'needle';
  n := 0;
  for i := 1 to 2000 do begin
    p := Pos('needle', s);
    t := Copy(s, p - 100, 106);
    n := n + p + Length(t);
  end;
  WriteLn(IntToStr(n));
end.
