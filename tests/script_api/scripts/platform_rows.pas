program PlatformRows;
// The run-time library's routines of the SysUtils plug-in, with the results
// Delphi gives under the Brazilian settings.
{$I writeln.inc}
var
  Dir: string;
  L: TStringList;
  V: Variant;
begin
  Dir := Params.Values['Dir'];
  WriteLn(IntToStr(CompareStr('abc', 'abd')) + ' ' + IntToStr(CompareStr('b', 'a')) + ' ' + IntToStr(CompareStr('ab', 'ab')));  // expect: -1 1 0
  WriteLn(IntToStr(CompareText('ABC', 'abd')) + ' ' + IntToStr(CompareText('abc', 'ABC')));  // expect: -1 0
  WriteLn(CurrToStr(1234.5) + ' ' + CurrToStr(-0.0001) + ' ' + CurrToStr(7));  // expect: 1234,5 -0,0001 7
  if CreateDir(Dir + 'sub') and DirectoryExists(Dir + 'sub') then WriteLn('dir made');  // expect: dir made
  WriteLn(BoolToStr(CreateDir(Dir + 'no/such/parent'), True));  // expect: False
  WriteLn(BoolToStr(CurrentYear >= 2024, True));  // expect: True
  WriteLn(DateTimeToStr(EncodeDate(2010, 3, 5) + EncodeTime(7, 8, 9, 0)));  // expect: 05/03/2010 07:08:09
  WriteLn(DateTimeToStr(EncodeDate(2010, 3, 5)));  // expect: 05/03/2010
  L := TStringList.Create;
  L.Add('x');
  L.SaveToFile(Dir + 'f.txt');
  L.Free;
  WriteLn(BoolToStr(FileExists(Dir + 'f.txt'), True) + ' ' + BoolToStr(DeleteFile(Dir + 'f.txt'), True) + ' ' +
    BoolToStr(FileExists(Dir + 'f.txt'), True) + ' ' + BoolToStr(DeleteFile(Dir + 'f.txt'), True));  // expect: True True False False
  WriteLn(BoolToStr(DirectoryExists(Dir + 'none'), True));  // expect: False
  WriteLn(ExpandFileName('/a/b/../c/./d.txt'));  // expect: /a/c/d.txt
  WriteLn(ExtractFileDir('/a/b/c.txt') + ' ' + ExtractFilePath('/a/b/c.txt') + ' ' + ExtractFileName('/a/b/c.txt') + ' ' + ExtractFileExt('/a/b/c.txt'));  // expect: /a/b /a/b/ c.txt .txt
  WriteLn('[' + ExtractFileExt('/a.b/c') + ']');  // expect: []
  WriteLn(ExtractRelativePath('/a/b/', '/a/c/d.txt'));  // expect: ../c/d.txt
  WriteLn(CurrToStr(FloatToCurr(1.23456)));  // expect: 1,2346
  WriteLn(StringReplace('aAa', 'a', 'x', []) + ' ' + StringReplace('aAa', 'a', 'x', [rfReplaceAll]) + ' ' +
    StringReplace('aAa', 'a', 'x', [rfReplaceAll, rfIgnoreCase]) + ' ' + StringReplace('aAa', 'A', 'x', [rfIgnoreCase]));  // expect: xAa xAx xxx xAa
  WriteLn(IntToStr(AnsiPos('b', 'abcb')) + ' ' + IntToStr(AnsiPos('z', 'abc')));  // expect: 2 0
  WriteLn(LeftStr('abcdef', 2) + ' ' + RightStr('abcdef', 2) + ' [' + LeftStr('ab', -1) + '] ' + RightStr('ab', 5));  // expect: ab ef [] ab
  WriteLn(DupeString('ab', 3) + ' [' + DupeString('ab', 0) + ']');  // expect: ababab []
  V := 12;
  WriteLn(VarToStr(V) + ' [' + VarToStr(Null) + ']');  // expect: 12 []
  V := 2.5;
  WriteLn(VarToStr(V));  // expect: 2,5
  WriteLn(BoolToStr(IsValidDate(2024, 2, 29), True) + ' ' + BoolToStr(IsValidDate(2023, 2, 29), True) + ' ' +
    BoolToStr(IsValidDate(0, 1, 1), True) + ' ' + BoolToStr(IsValidDate(2023, 13, 1), True));  // expect: True False False False
  WriteLn(IntToStr(DaysBetween(EncodeDate(2010, 3, 5) + 0.75, EncodeDate(2010, 3, 1))) + ' ' +
    IntToStr(DaysBetween(EncodeDate(2010, 3, 1), EncodeDate(2010, 3, 5))));  // expect: 4 4
  // Windows-1252 text: SameText folds ASCII letters only, the Ansi routines all letters.
  WriteLn(BoolToStr(SameText('a'#231#227'o', 'A'#199#195'O'), True) + ' ' + BoolToStr(SameText('abc', 'ABC'), True));  // expect: False True
  WriteLn(IntToStr(AnsiIndexText('b', ['A', 'B'])) + ' ' + IntToStr(AnsiIndexText('c', ['a'])) + ' ' +
    BoolToStr(AnsiMatchText('a'#231#227'o', ['A'#199#195'O']), True));  // expect: 1 -1 True
  WriteLn(IntToStr(MaxInt) + ' ' + XSDDATEFORMAT + ' ' + FormatDateTime(XSDDATETIMEFORMAT, EncodeDate(2010, 3, 5)));  // expect: 2147483647 YYYY-MM-DD 2010-03-05T00:00:00.000
end.
