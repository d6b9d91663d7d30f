program DbClientDataSet;
// A client dataset built by a script: field definitions, CreateDataSet,
// Append/Post, navigation, typed field access, Locate, Lookup, filters,
// bookmarks, FieldValues and the Fields list.
{$I writeln.inc}
var
  cds: TClientDataSet;
  s: string;
  b: TBookmark;
  i: Integer;
  sl: TStringList;

procedure Add(const aNome: string; aQtd: Integer; aPreco: Double);
begin
  cds.Append;
  cds.FieldByName('Nome').AsString := aNome;
  cds.FieldByName('Qtd').AsInteger := aQtd;
  cds.FieldByName('Preco').AsFloat := aPreco;
  cds.Post;
end;

function Rows: string;
begin
  Result := '';
  cds.First;
  while not cds.Eof do
  begin
    Result := Result + cds.FieldByName('Nome').AsString + ':' + cds.FieldByName('Qtd').AsString + ' ';
    cds.Next;
  end;
end;

begin
  cds := TClientDataSet.Create(nil);
  cds.FieldDefs.Add('Nome', ftString, 20, False);
  cds.FieldDefs.Add('Qtd', ftInteger, 0, False);
  cds.FieldDefs.Add('Preco', ftFloat, 0, False);
  cds.CreateDataSet;
  WriteLn(BoolToStr(cds.Active, True) + ' ' + IntToStr(cds.FieldCount) + ' ' + IntToStr(cds.RecordCount) + ' ' + BoolToStr(cds.IsEmpty, True));  // expect: True 3 0 True
  Add('caneta', 3, 1.5);
  Add('lapis', 10, 0.25);
  Add('borracha', 2, 0.8);
  WriteLn(Rows);  // expect: caneta:3 lapis:10 borracha:2 
  WriteLn(IntToStr(cds.RecordCount) + ' ' + IntToStr(Ord(cds.State)) + ' ' + BoolToStr(cds.State = dsBrowse, True));  // expect: 3 1 True

  // Typed reads and the field list.
  cds.First;
  WriteLn(FloatToStr(cds.FieldByName('Preco').AsFloat * 2) + ' ' + cds.Fields[1].FieldName + ' ' + IntToStr(cds.Fields.Count) + ' ' + BoolToStr(cds.FieldByName('Qtd').DataType = ftInteger, True));  // expect: 3 Qtd 3 True
  WriteLn(cds.FieldValues['Nome'] + ' ' + cds.FieldByName('Nome').Value);  // expect: caneta caneta

  // Edit and Cancel.
  cds.Edit;
  cds.FieldByName('Qtd').AsInteger := 99;
  WriteLn(BoolToStr(cds.Modified, True) + ' ' + IntToStr(Ord(cds.State)));  // expect: True 2
  cds.Cancel;
  WriteLn(cds.FieldByName('Qtd').AsString);  // expect: 3

  // Locate, case-insensitive and by prefix; Lookup does not move.
  WriteLn(BoolToStr(cds.Locate('Nome', 'LAPIS', [loCaseInsensitive]), True) + ' ' + IntToStr(cds.RecNo));  // expect: True 2
  WriteLn(BoolToStr(cds.Locate('Nome', 'bor', [loPartialKey]), True) + ' ' + cds.FieldByName('Nome').AsString);  // expect: True borracha
  WriteLn(BoolToStr(cds.Locate('Nome', 'tesoura', []), True) + ' ' + cds.FieldByName('Nome').AsString);  // expect: False borracha
  WriteLn(IntToStr(cds.Lookup('Nome', 'lapis', 'Qtd')) + ' ' + cds.FieldByName('Nome').AsString);  // expect: 10 borracha

  // Bookmarks.
  b := cds.GetBookmark;
  cds.First;
  cds.GotoBookmark(b);
  WriteLn(cds.FieldByName('Nome').AsString + ' ' + BoolToStr(cds.BookmarkValid(b), True));  // expect: borracha True
  cds.FreeBookmark(b);

  // Filters: expression and a handler written here.
  cds.Filter := 'Qtd > 2';
  cds.Filtered := True;
  WriteLn(Rows + IntToStr(cds.RecordCount));  // expect: caneta:3 lapis:10 2
  cds.Filter := 'Nome = ''LAP*''';
  cds.FilterOptions := [foCaseInsensitive];
  WriteLn(Rows);  // expect: lapis:10 
  cds.Filtered := False;
  WriteLn(IntToStr(cds.RecordCount));  // expect: 3

  // Delete and AppendRecord.
  cds.First;
  cds.Delete;
  cds.AppendRecord(['regua', 1, 4.5]);
  WriteLn(Rows);  // expect: lapis:10 borracha:2 regua:1 

  // Field names into a list; the definitions by index.
  sl := TStringList.Create;
  cds.GetFieldNames(sl);
  WriteLn(sl.CommaText);  // expect: Nome,Qtd,Preco
  sl.Free;
  i := 0;
  s := '';
  while i < cds.FieldDefs.Count do
  begin
    s := s + cds.FieldDefs[i].Name + '/' + IntToStr(cds.FieldDefs.Items[i].Size) + ' ';
    i := i + 1;
  end;
  WriteLn(s);  // expect: Nome/20 Qtd/0 Preco/0 
  cds.EmptyDataSet;
  WriteLn(IntToStr(cds.RecordCount) + ' ' + BoolToStr(cds.Active, True));  // expect: 0 True
  cds.Free;
end.
