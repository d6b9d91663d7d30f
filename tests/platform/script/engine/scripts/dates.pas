// Date and time built-ins (pt-BR settings); var parameters through the typed marshalling.
var d: TDateTime; y, m, dd, h, n, s, ms: Word; ok: Boolean;
begin
  d := EncodeDate(2024, 2, 29);
  WriteLn(DateToStr(d));                              // expect: 29/02/2024
  DecodeDate(d + 1, y, m, dd);
  WriteLn(IntToStr(y) + '-' + IntToStr(m) + '-' + IntToStr(dd));  // expect: 2024-3-1
  WriteLn(IntToStr(DayOfWeek(d)));                    // expect: 5
  d := d + EncodeTime(13, 45, 30, 0);
  WriteLn(FormatDateTime('yyyy-mm-dd hh:nn:ss', d));  // expect: 2024-02-29 13:45:30
  WriteLn(TimeToStr(d));                              // expect: 13:45:30
  DecodeTime(d, h, n, s, ms);
  WriteLn(IntToStr(h * 100 + n));                     // expect: 1345
  ok := TryEncodeDate(2023, 2, 29, d);
  if not ok then WriteLn('invalid');                  // expect: invalid
  WriteLn(IntToStr(DateTimeToUnix(EncodeDate(1970, 1, 2))));  // expect: 86400
  WriteLn(DateToStr(UnixToDateTime(0)));              // expect: 01/01/1970
  WriteLn(DateToStr(StrToDate('05/06/2021')));        // expect: 05/06/2021
  d := EncodeDate(2023, 2, 30);                       // expect-runtime-error: Exception: Invalid argument to date encode
end.
