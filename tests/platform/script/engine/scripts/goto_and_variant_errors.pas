label again, done;
var i: Integer; v: Variant; s: string;
begin
  i := 0;
again:
  i := i + 1;
  if i < 3 then goto again;
  WriteLn(IntToStr(i));                 // expect: 3
  goto done;
  WriteLn('skipped');
done:
  v := 'abc';
  try
    i := v;
  except
    WriteLn(IntToStr(Ord(ExceptionType)));  // expect: 12
  end;
  v := '42';
  i := v;
  WriteLn(IntToStr(i + 1));             // expect: 43
  s := '';
  for v := 3 downto 1 do begin i := v; s := s + IntToStr(i); end;
  WriteLn(s);                           // expect: 321
  s := 'end';
  WriteLn(s);                           // expect: end
end.
