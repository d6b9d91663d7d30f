program Floats;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var e: Extended; d: Double;
begin
  {$IFDEF FPC}FormatSettings.DecimalSeparator := ','; FormatSettings.ThousandSeparator := '.';{$ENDIF}
  e := 0.1; e := e + 0.2;
  WriteLn(FloatToStr(e));                 // expect: 0,3
  e := 1; e := e / 3;
  WriteLn(FloatToStr(e));                 // expect: 0,333333333333333
  WriteLn(FloatToStr(100));               // expect: 100
  WriteLn(FloatToStr(1.5));               // expect: 1,5
  WriteLn(FloatToStr(1E15));              // expect: 1E15
  WriteLn(FloatToStr(1234567890123456.0)); // expect: 1,23456789012346E15
  WriteLn(FloatToStr(-2.75));             // expect: -2,75
  d := 2.5; d := d * 4;
  WriteLn(FloatToStr(d));                 // expect: 10
  WriteLn(IntToStr(Round(2.5)));          // expect: 2
  WriteLn(IntToStr(Round(3.5)));          // expect: 4
  WriteLn(IntToStr(Round(-2.5)));         // expect: -2
  WriteLn(IntToStr(Trunc(-2.7)));         // expect: -2
  WriteLn(FloatToStr(Int(2.7)));          // expect: 2
  WriteLn(FloatToStr(Sqrt(2)));           // expect: 1,4142135623731
  WriteLn(FloatToStr(Pi));                // expect: 3,14159265358979
  e := 7; e := e / 2;
  WriteLn(FloatToStr(e));                 // expect: 3,5
  if 0.5 < 0.75 then WriteLn('lt');      // expect: lt
end.
