program SysUtilsStrings;
{$IFDEF FPC}uses SysUtils, StrUtils;{$ENDIF}
begin
  WriteLn(IntToStr(CompareStr('abc', 'abd')) + ' ' + IntToStr(CompareStr('b', 'a')) + ' ' + IntToStr(CompareStr('x', 'x')));  // expect: -1 1 0
  WriteLn(IntToStr(CompareText('ABC', 'abd')) + ' ' + IntToStr(CompareText('abc', 'ABC')) + ' ' + IntToStr(CompareText('b', 'A')));  // expect: -1 0 1
  WriteLn(BoolToStr(SameText('Texto', 'tEXTO'), True) + ' ' + BoolToStr(SameText('a', 'b'), True));  // expect: True False
  WriteLn(StringReplace('aAa', 'a', 'x', []) + ' ' + StringReplace('aAa', 'a', 'x', [rfReplaceAll]) + ' ' +
    StringReplace('aAa', 'a', 'x', [rfReplaceAll, rfIgnoreCase]) + ' ' + StringReplace('abab', 'ab', '', [rfReplaceAll]) + '|');  // expect: xAa xAx xxx |
  WriteLn(LeftStr('abcdef', 2) + ' ' + RightStr('abcdef', 2) + ' [' + LeftStr('ab', 0) + '] ' + RightStr('ab', 5) + ' ' + LeftStr('ab', 9));  // expect: ab ef [] ab ab
  WriteLn(DupeString('ab', 3) + ' [' + DupeString('ab', 0) + '] [' + DupeString('', 4) + ']');  // expect: ababab [] []
  WriteLn(IntToStr(AnsiPos('b', 'abcb')) + ' ' + IntToStr(AnsiPos('z', 'abc')) + ' ' + IntToStr(AnsiPos('', 'abc')));  // expect: 2 0 0
  WriteLn(IntToStr(AnsiIndexText('B', ['a', 'b', 'B'])) + ' ' + IntToStr(AnsiIndexText('c', ['a'])) + ' ' +
    BoolToStr(AnsiMatchText('X', ['y', 'x']), True) + ' ' + BoolToStr(AnsiMatchText('z', ['y']), True));  // expect: 1 -1 True False
  WriteLn(ExtractFileName('/a/b/c.txt') + ' ' + ExtractFileExt('/a/b/c.tar.gz') + ' ' + ExtractFilePath('/a/b/c.txt') + ' ' + ExtractFileDir('/a/b/c.txt'));  // expect: c.txt .gz /a/b/ /a/b
end.
