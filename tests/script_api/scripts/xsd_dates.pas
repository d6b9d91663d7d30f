program XsdDates;
// XSD date-time texts, loose dates and their failures.
{$I writeln.inc}
function Show(const Dt: TDateTime): string;
begin
  Result := FormatDateTime('dd/mm/yyyy hh:nn:ss.zzz', Dt);
end;

procedure Bad(const S: string);
begin
  try
    WriteLn(Show(XsdDateTimeToDateTime(S)));
  except
    WriteLn('[' + S + '] ' + ExceptionParam);
  end;
end;

begin
  WriteLn(Show(XsdDateTimeToDateTime('2010-03-05T07:08:09')));  // expect: 05/03/2010 07:08:09.000
  WriteLn(Show(XsdDateTimeToDateTime('2010-03-05T07:08:09.5-03:00')));  // expect: 05/03/2010 07:08:09.500
  WriteLn(Show(XsdDateTimeToDateTime('-2010-03-05T07:08:09Z')));  // expect: 05/03/2010 07:08:09.000
  WriteLn(Show(XsdDateTimeToDateTime('2010-03-05T07:08:09.05')));  // expect: 05/03/2010 07:08:09.050
  WriteLn(Show(XsdDateTimeToDateTime('2010-03-05T07:08:09.1234567+01:00')));  // expect: 05/03/2010 07:08:09.123
  WriteLn(Show(XsdDateTimeToDateTime('2010-03-05')));  // expect: 05/03/2010 00:00:00.000
  Bad('2010-13-05T07:08:09');  // expect: [2010-13-05T07:08:09] aXsdDateTime não está no formato "[-]YYYY-MM-DDThh:mm:ss.zzzzzzz[Z|(+|-)hh:mm]".
  Bad('');  // expect: [] aXsdDateTime não está no formato "[-]YYYY-MM-DDThh:mm:ss.zzzzzzz[Z|(+|-)hh:mm]".
  Bad('2010-02-30T24:00:00');  // expect: [2010-02-30T24:00:00] aXsdDateTime não está no formato "[-]YYYY-MM-DDThh:mm:ss.zzzzzzz[Z|(+|-)hh:mm]".
  Bad('99999999999-01-01');  // expect: [99999999999-01-01] aXsdDateTime não está no formato "[-]YYYY-MM-DDThh:mm:ss.zzzzzzz[Z|(+|-)hh:mm]".
  WriteLn(DateTimeToXsdDateTime(EncodeDate(2010, 3, 5) + EncodeTime(7, 8, 9, 10)));  // expect: 2010-03-05T07:08:09.010
  WriteLn(Show(AnyDateTimeToDateTime('05/03/2010 07:08')));  // expect: 05/03/2010 07:08:00.000
  WriteLn(Show(AnyDateTimeToDateTime('2010-03-05T07:08:09.5Z')));  // expect: 05/03/2010 07:08:09.500
  WriteLn(FormatAnyDateTime('2010-03-05T07:08:09', 'yyyymmdd hh:nn'));  // expect: 20100305 07:08
  try
    AnyDateTimeToDateTime('ontem');
  except
    WriteLn(ExceptionParam);  // expect: Data especificada não pertence a nenhum formato conhecido
  end;
  try
    FormatAnyDateTime('2010-13-01', 'yyyy');
  except
    WriteLn(ExceptionParam);  // expect: Data especificada não pertence a nenhum formato conhecido
  end;
end.
