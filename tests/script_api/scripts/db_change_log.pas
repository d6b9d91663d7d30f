program DbChangeLog;
// The change log of a script's dataset undone step by step, save points,
// status filters, Delta as a dataset of the changes, and aggregates over a
// filtered table and by index groups.
{$I writeln.inc}
var
  cds, delta: TClientDataSet;
  agg, grp: TAggregate;
  sp: Integer;

function Col(aDs: TClientDataSet): string;
begin
  Result := '';
  aDs.First;
  while not aDs.Eof do
  begin
    Result := Result + aDs.FieldByName('Uf').AsString + aDs.FieldByName('Qtd').AsString + ' ';
    aDs.Next;
  end;
end;

begin
  cds := TClientDataSet.Create(nil);
  cds.FieldDefs.Add('Uf', ftString, 2, False);
  cds.FieldDefs.Add('Qtd', ftInteger, 0, False);
  cds.CreateDataSet;
  cds.AppendRecord(['SP', 1]);
  cds.AppendRecord(['MG', 2]);
  WriteLn(IntToStr(cds.ChangeCount));  // expect: 2
  cds.MergeChangeLog;
  cds.AppendRecord(['RJ', 3]);
  cds.First;
  cds.Edit;
  cds.FieldByName('Qtd').AsInteger := 10;
  cds.Post;
  cds.Locate('Uf', 'MG', []);
  cds.Delete;
  WriteLn(Col(cds) + IntToStr(cds.ChangeCount));  // expect: SP10 RJ3 3

  delta := TClientDataSet.Create(nil);
  delta.Data := cds.Delta;
  delta.StatusFilter := [usInserted, usModified, usDeleted];
  WriteLn(Col(delta));  // expect: SP10 RJ3 MG2 
  delta.Locate('Uf', 'MG', []);
  WriteLn(IntToStr(Ord(delta.UpdateStatus)));  // expect: 3
  delta.Free;

  cds.StatusFilter := [usDeleted];
  WriteLn(Col(cds));  // expect: MG2 
  cds.StatusFilter := [];
  sp := cds.SavePoint;
  cds.AppendRecord(['BA', 4]);
  cds.SavePoint := sp;
  WriteLn(Col(cds));  // expect: SP10 RJ3 
  WriteLn(BoolToStr(cds.UndoLastChange(True), True) + ' ' + Col(cds));  // expect: True SP10 MG2 RJ3 
  WriteLn(BoolToStr(cds.UndoLastChange(True), True) + ' ' + Col(cds));  // expect: True SP1 MG2 RJ3 
  WriteLn(BoolToStr(cds.UndoLastChange(True), True) + ' ' + Col(cds));  // expect: True SP1 MG2 
  WriteLn(BoolToStr(cds.UndoLastChange(True), True) + ' ' + IntToStr(cds.ChangeCount));  // expect: False 0

  // Aggregates over a filtered table.
  cds.AppendRecord(['SP', 5]);
  cds.AppendRecord(['MG', 7]);
  agg := cds.Aggregates.Add;
  agg.Expression := 'SUM(Qtd)';
  agg.AggregateName := 'Total';
  agg.Active := True;
  cds.AggregatesActive := True;
  WriteLn(VarToStr(agg.Value));  // expect: 15
  cds.Filter := 'Uf = ''SP''';
  cds.Filtered := True;
  WriteLn(VarToStr(cds.Aggregates.Find('total').Value) + ' ' + IntToStr(cds.Aggregates.IndexOf('Total')));  // expect: 6 0
  cds.Filtered := False;
  cds.AddIndex('PorUf', 'Uf', [], '', '', 1);
  cds.IndexName := 'PorUf';
  grp := cds.Aggregates.Add;
  grp.Expression := 'COUNT(*)';
  grp.GroupingLevel := 1;
  grp.IndexName := 'PorUf';
  grp.Active := True;
  cds.Last;
  WriteLn(cds.FieldByName('Uf').AsString + ' ' + VarToStr(grp.Value) + ' ' + IntToStr(cds.GroupingLevel) + ' ' + BoolToStr(gbLast in cds.GetGroupState(1), True));  // expect: SP 2 1 True
  cds.Free;
end.
