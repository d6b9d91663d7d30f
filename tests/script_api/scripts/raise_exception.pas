program RaiseOne;
// RaiseException takes one message; a handler sees it, nested handlers re-raise.
{$I writeln.inc}
begin
  try
    RaiseException('primeira');
  except
    WriteLn(ExceptionParam);  // expect: primeira
  end;
  try
    try
      RaiseException('interna');
    finally
      WriteLn('finally');  // expect: finally
    end;
  except
    WriteLn('outer: ' + ExceptionParam);  // expect: outer: interna
  end;
  try
    AnyCurrencyToCurrency('1.2.3');
  except
    WriteLn(ExceptionParam);  // expect: Favor usar apenas um delimitador para o valor monetário
  end;
  RaiseException('não tratada');
end.
// expect-runtime-error: não tratada
