program RegularExpressions;
// ReconhecerPadrao and ObterStringRegEx.
{$I writeln.inc}
var
  L: TStringList;
  S: string;
  I: Integer;
begin
  L := TStringList.Create;
  L.Text := #13#10 + 'b' + #13#10 + 'a';
  WriteLn(IntToStr(ReconhecerPadrao('ab', L)));  // expect: 1
  L.Text := 'x' + #13#10 + '   ' + #13#10 + 'c$' + #13#10 + 'b';
  WriteLn(IntToStr(ReconhecerPadrao('abc', L)));  // expect: 2
  WriteLn(IntToStr(ReconhecerPadrao('zzz', L)));  // expect: -1
  // Earliest start wins; on a tie the earlier pattern.
  L.Text := 'c' + #13#10 + 'b.' + #13#10 + 'bc';
  WriteLn(IntToStr(ReconhecerPadrao('abc', L)));  // expect: 1
  L.Clear;
  WriteLn(IntToStr(ReconhecerPadrao('abc', L)));  // expect: -1
  // Case-sensitive unless the pattern says otherwise; no empty match.
  L.Text := 'ABC' + #13#10 + '(?i)ABC' + #13#10 + 'x*';
  WriteLn(IntToStr(ReconhecerPadrao('abc', L)));  // expect: 1
  L.Free;
  S := 'old';
  WriteLn(BoolToStr(ObterStringRegEx('NFS-e 2023/000123 emitida', '\d{4}/\d+', S), True) + ' ' + S);  // expect: True 2023/000123
  S := 'old';
  WriteLn(BoolToStr(ObterStringRegEx('abc', '\d', S), True) + ' [' + S + ']');  // expect: False []
  // A loop reuses the compiled pattern.
  for I := 1 to 200 do ObterStringRegEx('n' + IntToStr(I), 'n(\d+)', S);
  WriteLn(S);  // expect: n200
  try
    ReconhecerPadrao('abc', nil);
  except
    WriteLn(ExceptionParam);  // expect: Lista de strings aListaRegEx não está instanciada
  end;
end.
