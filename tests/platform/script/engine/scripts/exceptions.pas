var s: string; i, z: Integer;
procedure Fail(const m: string);
begin
  RaiseException(erCustomError, m);
end;
function Guarded: string;
begin
  Result := 'start';
  try
    Exit;
  finally
    WriteLn('finally in exit');
  end;
  Result := 'not reached';
end;
begin
  try
    Fail('boom');
    WriteLn('not reached');
  except
    WriteLn('caught ' + ExceptionParam);   // expect: caught boom
    WriteLn(IntToStr(Ord(ExceptionType))); // expect: 24
  end;
  try
    try
      WriteLn('body');                     // expect: body
    finally
      WriteLn('finally 1');                // expect: finally 1
    end;
    try
      z := 0;
      i := 10 div z;
    finally
      WriteLn('finally 2');                // expect: finally 2
    end;
  except
    WriteLn(ExceptionToString(ExceptionType, ExceptionParam));  // expect: divide by Zero
  end;
  WriteLn(Guarded);                        // expect: finally in exit
  // expect: start
  s := '';
  for i := 1 to 5 do
    try
      if i = 2 then Continue;
      if i = 4 then Break;
      s := s + IntToStr(i);
    finally
      s := s + 'f';
    end;
  WriteLn(s);                              // expect: 1ff3ff
  try
    try
      StrToInt('x');
    except
      WriteLn('inner');                    // expect: inner
      RaiseLastException;
    end;
  except
    WriteLn(IntToStr(Ord(ExceptionType)) + ' ' + ExceptionParam);  // expect: 20 'x' is not a valid integer value
  end;
  try
    Fail('a');
  except
    WriteLn('e');                          // expect: e
  finally
    WriteLn('f');                          // expect: f
  end;
  try
    try
      Fail('b');
    finally
      WriteLn('f2');                       // expect: f2
    end;
  except
    WriteLn('e2');                         // expect: e2
  end;
  Fail('uncaught');                        // expect-runtime-error: (4:3): uncaught
end.
