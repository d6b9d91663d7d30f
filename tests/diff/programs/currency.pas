program Currencies;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var c, d: Currency;
begin
  {$IFDEF FPC}FormatSettings.DecimalSeparator := ','; FormatSettings.ThousandSeparator := '.';{$ENDIF}
  c := 10; c := c / 3;
  WriteLn(CurrToStr(c));          // expect: 3,3333
  c := 0.00015;
  WriteLn(CurrToStr(c));          // expect: 0,0002
  c := 2.5; d := 1.1;
  WriteLn(CurrToStr(c * d));      // expect: 2,75
  c := 1.25; d := c + 0.75;
  WriteLn(CurrToStr(d));          // expect: 2
  WriteLn(CurrToStr(d - 3));      // expect: -1
end.
