// Written once as format_v1.img; the image must keep loading while the format version is 1.
type TR = record n: Integer; s: string; end;
var r: TR; a: array of Integer; i: Integer; t: string; v: Variant;
begin
  SetLength(a, 4);
  for i := 0 to 3 do a[i] := i * i;
  r.n := a[3]; r.s := 'r';
  try
    RaiseException(erCustomError, 'caught');
  except
    t := ExceptionParam;
  end;
  v := 2.5;
  t := t + ' ' + r.s + IntToStr(r.n) + ' ' + Copy('abcdef', 2, 3) + ' ' + FloatToStr(v);
  WriteLn(t);
end.
