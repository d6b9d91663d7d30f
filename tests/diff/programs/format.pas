program Formats;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
begin
  {$IFDEF FPC}FormatSettings.DecimalSeparator := ','; FormatSettings.ThousandSeparator := '.';{$ENDIF}
  WriteLn(Format('%d|%5d|%-5d|%.3d', [42, 42, 42, 7]));   // expect: 42|   42|42   |007
  WriteLn(Format('%s|%4s|%-4s|', ['ab', 'ab', 'ab']));    // expect: ab|  ab|ab  |
  WriteLn(Format('%x %X', [255, 255]));                   // expect: FF FF
  WriteLn(Format('%.2f|%8.3f', [3.14159, 2.5]));          // expect: 3,14|   2,500
  WriteLn(Format('%n', [1234567.891]));                   // expect: 1.234.567,89
  WriteLn(Format('100%%', []));                           // expect: 100%
  WriteLn(Format('%1:s %0:s', ['a', 'b']));               // expect: b a
  WriteLn(Format('%d items', [-5]));                      // expect: -5 items
end.
