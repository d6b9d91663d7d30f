program Formats;
// Format over every kind an array of const carries, under the Brazilian settings.
{$I writeln.inc}
var
  I: Integer;
  Big: Int64;
  D: Double;
  E: Extended;
  C: Currency;
  Ch: Char;
  S: string;
  B: Boolean;
begin
  I := -42; Big := 9876543210; D := 2.5; E := 1234567.891; C := 1234.5; Ch := 'z'; S := 'texto';
  WriteLn(Format('%d|%5d|%-5d|%.3d', [I, 7, 7, 7]));  // expect: -42|    7|7    |007
  WriteLn(Format('%d %x', [Big, 255]));  // expect: 9876543210 FF
  WriteLn(Format('%s|%6s|%-6s|%.2s', [S, 'ab', 'ab', S]));  // expect: texto|    ab|ab    |te
  WriteLn(Format('%s%s', [Ch, 'c']));  // expect: zc
  WriteLn(Format('%.2f|%8.3f|%e', [D, D, D]));  // expect: 2,50|   2,500|2,50000000000000E+000
  WriteLn(Format('%n|%.1n', [E, E]));  // expect: 1.234.567,89|1.234.567,9
  WriteLn(Format('%m|%.2f', [C, C]));  // expect: R$ 1.234,50|1234,50
  WriteLn(Format('%1:s %0:s %%', ['a', 'b']));  // expect: b a %
  B := True;
  try
    WriteLn(Format('%s', [B]));
  except
    WriteLn('boolean: ' + ExceptionParam);  // expect: boolean: Format '%s' invalid or incompatible with argument
  end;
  try
    WriteLn(Format('%d', ['x']));
  except
    WriteLn(ExceptionParam);  // expect: Format '%d' invalid or incompatible with argument
  end;
  try
    WriteLn(Format('%d %d', [1]));
  except
    WriteLn(ExceptionParam);  // expect: No argument for format '%d %d'
  end;
end.
