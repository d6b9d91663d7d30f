program IniFiles;
// TzelIniFile: write, UpdateFile, read back from a second object; sections and keys.
{$I writeln.inc}
var
  Ini, Again: TzelIniFile;
  L: TStringList;
  Name: string;
begin
  Name := Params.Values['Dir'] + 'conf.ini';
  Ini := TzelIniFile.Create(Name);
  WriteLn('[' + Ini.ReadString('Rede', 'Unidade', '') + '] ' + Ini.ReadString('Rede', 'Unidade', 'padrao'));  // expect: [] padrao
  Ini.WriteString('Rede', 'Unidade', 'X:');
  Ini.WriteString('Rede', 'Pasta', '\\srv\share');
  Ini.WriteString('Outra', 'k', 'v');
  Ini.UpdateFile;
  WriteLn(BoolToStr(Ini.FileName = Name, True));  // expect: True
  Again := TzelIniFile.Create(Name);
  WriteLn(Again.ReadString('rede', 'UNIDADE', '?'));  // expect: X:
  L := TStringList.Create;
  Again.ReadSection('Rede', L);
  WriteLn(L.CommaText);  // expect: Unidade,Pasta
  Again.ReadSectionValues('Rede', L);
  WriteLn(L.Strings[0] + ' ' + L.Strings[1]);  // expect: Unidade=X: Pasta=\\srv\share
  Again.ReadSections(L);
  WriteLn(L.CommaText);  // expect: Rede,Outra
  WriteLn(BoolToStr(Again.SectionExists('Outra'), True) + ' ' + BoolToStr(Again.ValueExists('Rede', 'Pasta'), True) + ' ' + BoolToStr(Again.ValueExists('Rede', 'Nada'), True));  // expect: True True False
  Again.DeleteKey('Rede', 'Pasta');
  Again.EraseSection('Outra');
  WriteLn(BoolToStr(Ini.ValueExists('Rede', 'Pasta'), True) + ' ' + BoolToStr(Ini.SectionExists('Outra'), True));  // expect: False False
  L.Free;
  Again.Free;
  Ini.Free;
  WriteLn(BoolToStr(FileExists(Name), True));  // expect: True
end.
