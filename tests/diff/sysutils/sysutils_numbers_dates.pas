program SysUtilsNumbersDates;
{$IFDEF FPC}uses SysUtils, DateUtils;{$ENDIF}
var
  C: Currency;
  D: TDateTime;
begin
  {$IFDEF FPC}
  FormatSettings.DecimalSeparator := ','; FormatSettings.ThousandSeparator := '.';
  FormatSettings.CurrencyString := 'R$'; FormatSettings.CurrencyFormat := 2; FormatSettings.CurrencyDecimals := 2;
  FormatSettings.DateSeparator := '/'; FormatSettings.TimeSeparator := ':';
  FormatSettings.ShortDateFormat := 'dd/mm/yyyy'; FormatSettings.LongTimeFormat := 'hh:nn:ss';
  {$ENDIF}
  C := 1234.5;
  WriteLn(CurrToStr(C) + ' ' + CurrToStr(-0.0001) + ' ' + CurrToStr(7) + ' ' + CurrToStr(FloatToCurr(1.23456)));  // expect: 1234,5 -0,0001 7 1,2346
  WriteLn(Format('%m|%.2f|%n|%d|%s|%5.1f', [C, C, 1234567.891, -42, 'txt', 2.25]));  // expect: R$ 1.234,50|1234,50|1.234.567,89|-42|txt|  2,3
  WriteLn(Format('%-6s|%6s|%.3d|%x|%1:s', ['ab', 'cd', 7, 255]));  // expect: ab    |    cd|007|FF|cd
  D := EncodeDate(2010, 3, 5) + EncodeTime(7, 8, 9, 0);
  WriteLn(DateTimeToStr(D) + ' | ' + DateTimeToStr(EncodeDate(2010, 3, 5)));  // expect: 05/03/2010 07:08:09 | 05/03/2010
  WriteLn(IntToStr(DaysBetween(EncodeDate(2010, 3, 5) + 0.75, EncodeDate(2010, 3, 1))) + ' ' +
    IntToStr(DaysBetween(EncodeDate(2010, 3, 1), EncodeDate(2010, 3, 5) + 0.25)) + ' ' +
    IntToStr(DaysBetween(EncodeDate(2024, 1, 1), EncodeDate(2023, 1, 1))));  // expect: 4 4 365
  WriteLn(BoolToStr(IsValidDate(2024, 2, 29), True) + ' ' + BoolToStr(IsValidDate(2023, 2, 29), True) + ' ' +
    BoolToStr(IsValidDate(1900, 2, 29), True) + ' ' + BoolToStr(IsValidDate(2000, 2, 29), True));  // expect: True False False True
end.
