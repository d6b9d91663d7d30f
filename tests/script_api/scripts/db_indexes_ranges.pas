program DbIndexesRanges;
// Ordering and key searches on the client dataset: IndexFieldNames, named
// indexes, FindKey/FindNearest, SetKey/GotoKey, ranges, CloneCursor and
// GotoCurrent, master/detail through a TDataSource.
{$I writeln.inc}
var
  cds, clone, itens: TClientDataSet;
  ds: TDataSource;
  sl: TStringList;

function Col(aDs: TClientDataSet; const aField: string): string;
begin
  Result := '';
  aDs.First;
  while not aDs.Eof do
  begin
    Result := Result + aDs.FieldByName(aField).AsString + ' ';
    aDs.Next;
  end;
end;

begin
  cds := TClientDataSet.Create(nil);
  cds.FieldDefs.Add('Cod', ftInteger, 0, False);
  cds.FieldDefs.Add('Nome', ftString, 20, False);
  cds.CreateDataSet;
  cds.AppendRecord([30, 'carlos']);
  cds.AppendRecord([10, 'ana']);
  cds.AppendRecord([20, 'beatriz']);
  cds.AppendRecord([40, 'daniel']);

  cds.IndexFieldNames := 'Cod';
  WriteLn(Col(cds, 'Cod') + IntToStr(cds.IndexFieldCount) + ' ' + cds.IndexFields[0].FieldName);  // expect: 10 20 30 40 1 Cod
  WriteLn(BoolToStr(cds.FindKey([20]), True) + ' ' + cds.FieldByName('Nome').AsString);  // expect: True beatriz
  WriteLn(BoolToStr(cds.FindKey([25]), True) + ' ' + cds.FieldByName('Nome').AsString);  // expect: False beatriz
  cds.FindNearest([25]);
  WriteLn(cds.FieldByName('Nome').AsString);  // expect: carlos
  cds.SetKey;
  cds.FieldByName('Cod').AsInteger := 40;
  WriteLn(BoolToStr(cds.GotoKey, True) + ' ' + cds.FieldByName('Nome').AsString);  // expect: True daniel
  cds.SetKey;
  cds.FieldByName('Cod').AsInteger := 11;
  cds.GotoNearest;
  WriteLn(cds.FieldByName('Nome').AsString);  // expect: beatriz

  // A range keeps the keys between both ends, inclusive.
  cds.SetRange([20], [30]);
  WriteLn(Col(cds, 'Nome') + IntToStr(cds.RecordCount));  // expect: beatriz carlos 2
  cds.CancelRange;
  WriteLn(IntToStr(cds.RecordCount));  // expect: 4

  // Named indexes, descending.
  cds.AddIndex('PorNome', 'Nome', [ixDescending], '', '', 0);
  cds.IndexName := 'PorNome';
  WriteLn(Col(cds, 'Nome') + '[' + cds.IndexFieldNames + ']');  // expect: daniel carlos beatriz ana []
  sl := TStringList.Create;
  cds.GetIndexNames(sl);
  WriteLn(sl.CommaText + ' ' + BoolToStr(cds.GetIndexInfo('PorNome'), True) + ' ' + BoolToStr(cds.GetIndexInfo('Outro'), True));  // expect: PorNome True False
  cds.IndexName := '';
  cds.DeleteIndex('PorNome');
  sl.Clear;
  cds.GetIndexNames(sl);
  WriteLn(IntToStr(sl.Count) + ' ' + Col(cds, 'Cod'));  // expect: 0 30 10 20 40 
  sl.Free;

  // A clone shares the records and keeps its own order.
  clone := TClientDataSet.Create(nil);
  clone.CloneCursor(cds, False, False);
  clone.IndexFieldNames := 'Nome';
  clone.AppendRecord([50, 'aaron']);
  WriteLn(IntToStr(cds.RecordCount) + ' ' + Col(clone, 'Nome') + BoolToStr(clone.CloneSource = cds, True));  // expect: 5 aaron ana beatriz carlos daniel True
  clone.Locate('Nome', 'carlos', []);
  cds.GotoCurrent(clone);
  WriteLn(cds.FieldByName('Cod').AsString);  // expect: 30
  clone.Free;

  // Master/detail: the detail follows the master's current record.
  itens := TClientDataSet.Create(nil);
  itens.FieldDefs.Add('Cod', ftInteger, 0, False);
  itens.FieldDefs.Add('Item', ftString, 20, False);
  itens.CreateDataSet;
  itens.AppendRecord([10, 'a1']);
  itens.AppendRecord([30, 'c1']);
  itens.AppendRecord([10, 'a2']);
  ds := TDataSource.Create(nil);
  ds.DataSet := cds;
  itens.IndexFieldNames := 'Cod';
  itens.MasterFields := 'Cod';
  itens.MasterSource := ds;
  cds.Locate('Cod', 10, []);
  WriteLn(Col(itens, 'Item') + BoolToStr(itens.DataSource = ds, True) + ' ' + BoolToStr(ds.DataSet = cds, True));  // expect: a1 a2 True True
  cds.Locate('Cod', 30, []);
  WriteLn(Col(itens, 'Item'));  // expect: c1 
  // New detail records take the master's key.
  itens.Append;
  itens.FieldByName('Item').AsString := 'c2';
  itens.Post;
  WriteLn(Col(itens, 'Item') + itens.FieldByName('Cod').AsString);  // expect: c1 c2 30
  cds.Locate('Cod', 20, []);
  WriteLn(IntToStr(itens.RecordCount) + ' ' + BoolToStr(itens.Eof, True));  // expect: 0 True
  itens.MasterSource := nil;
  WriteLn(IntToStr(itens.RecordCount));  // expect: 4
  itens.Free;
  ds.Free;
  cds.Free;
end.
