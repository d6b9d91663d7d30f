var s: string; i, j: Integer;
procedure P;
begin
  try
    try
      s := s + 'a';
      Exit;
    finally
      s := s + 'b';
    end;
  finally
    s := s + 'c';
  end;
  s := s + 'X';
end;
begin
  P;
  WriteLn(s);                        // expect: abc
  s := '';
  for i := 1 to 2 do
    for j := 1 to 3 do
      try
        try
          if j = 2 then Break;
          s := s + IntToStr(j);
        finally
          s := s + 'i';
        end;
      finally
        s := s + 'o';
      end;
  WriteLn(s);                        // expect: 1ioio1ioio
  s := '';
  try
    try
      RaiseException(erCustomError, 'x');
    finally
      s := s + 'f';
    end;
  except
    s := s + 'e' + ExceptionParam;
  end;
  WriteLn(s);                        // expect: fex
  try
    i := 0;
    i := 1 div i;
  except
    try
      RaiseException(erCustomError, 'inner');
    except
      WriteLn(ExceptionParam);       // expect: inner
    end;
    WriteLn(IntToStr(Ord(ExceptionType)));  // expect: 15
  end;
  // outside a handler: no error, and RaiseLastException does nothing
  WriteLn(IntToStr(Ord(ExceptionType)));    // expect: 0
  RaiseLastException;
  for i := 1 to 3 do
    try
      RaiseException(erCustomError, 'loop');
    except
      if i = 2 then Break;
    end;
  RaiseLastException;
  WriteLn('still running');                 // expect: still running
end.
