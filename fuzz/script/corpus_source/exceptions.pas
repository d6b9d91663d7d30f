program Exceptions;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var i, z: Integer; s: string;
procedure Step(const m: string);
begin
  s := s + m;
end;
function F: Integer;
begin
  Result := 1;
  try
    Step('a');
    Exit;
  finally
    Step('b');
  end;
  Result := 2;
end;
begin
  s := '';
  try
    i := StrToInt('x');
    Step('no');
  except
    Step('caught');
  end;
  WriteLn(s);                         // expect: caught
  s := '';
  z := 0;
  try
    try
      Step('1');
      i := 10 div z;
      Step('no');
    finally
      Step('2');
    end;
  except
    Step('3');
  end;
  WriteLn(s);                         // expect: 123
  s := '';
  try
    try
      Step('x');
    finally
      Step('y');
    end;
  except
    Step('never');
  end;
  WriteLn(s);                         // expect: xy
  s := '';
  i := F;
  WriteLn(s + IntToStr(i));           // expect: ab1
  s := '';
  for i := 1 to 5 do begin
    try
      if i = 2 then Continue;
      if i = 4 then Break;
      Step(IntToStr(i));
    finally
      Step('f');
    end;
  end;
  WriteLn(s);                         // expect: 1ff3ff
  s := '';
  try
    try
      i := StrToInt('bad');
    except
      Step('inner');
      i := 1 div z;
    end;
  except
    Step('outer');
  end;
  WriteLn(s);                         // expect: innerouter
  i := 0;
  while True do begin
    try
      i := i + 1;
      if i > 2 then Break;
    finally
      s := s + '.';
    end;
  end;
  WriteLn(s);                         // expect: innerouter...
end.
