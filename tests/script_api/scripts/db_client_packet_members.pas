program DbClientPacketMembers;
// Packets appended to a script's dataset, optional parameters carried by
// packets, constraints, sizes, index fields, active aggregates and an
// aggregate's OnUpdate handler.
{$I writeln.inc}
var
  cds, other: TClientDataSet;
  agg: TAggregate;
  updates: string;
  list: TStringList;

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

procedure TotalChanged(Agg: TAggregate);
begin
  updates := updates + VarToStr(Agg.Value) + ' ';
end;

begin
  cds := TClientDataSet.Create(nil);
  cds.FieldDefs.Add('Uf', ftString, 2, False);
  cds.FieldDefs.Add('Qtd', ftInteger, 0, False);
  cds.CreateDataSet;
  cds.AppendRecord(['SP', 1]);
  cds.MergeChangeLog;

  other := TClientDataSet.Create(nil);
  other.FieldDefs.Add('Qtd', ftInteger, 0, False);
  other.FieldDefs.Add('Uf', ftString, 2, False);
  other.CreateDataSet;
  other.AppendRecord([2, 'MG']);
  other.AppendRecord([3, 'RJ']);
  cds.AppendData(other.Data, True);
  WriteLn(Col(cds) + IntToStr(cds.ChangeCount));  // expect: SP1 MG2 RJ3 0
  other.Free;

  try
    cds.AppendData('<DATAPACKET/>', True);
  except
    WriteLn(ExceptionParam);  // expect: Invalid data packet: METADATA/FIELDS is missing
  end;

  cds.SetOptionalParam('Lote', 'L-12', True);
  cds.SetOptionalParam('Local', 'nao vai', False);
  other := TClientDataSet.Create(nil);
  other.XMLData := cds.XMLData;
  WriteLn(VarToStr(other.GetOptionalParam('lote')) + '|' + VarToStr(other.GetOptionalParam('Local')) + '|');  // expect: L-12||
  other.Free;

  cds.DisableConstraints;
  WriteLn(BoolToStr(cds.ConstraintsDisabled, True));  // expect: True
  cds.EnableConstraints;
  WriteLn(BoolToStr(cds.ConstraintsDisabled, True));  // expect: False

  cds.IndexFieldNames := 'Uf';
  WriteLn(IntToStr(cds.KeySize) + ' ' + BoolToStr(cds.DataSize > 0, True));  // expect: 3 True
  cds.IndexFields[0] := cds.FieldByName('Qtd');
  WriteLn(cds.IndexFieldNames + ' ' + Col(cds));  // expect: Qtd SP1 MG2 RJ3 

  agg := cds.Aggregates.Add;
  agg.AggregateName := 'Total';
  agg.Expression := 'SUM(Qtd)';
  agg.Active := True;
  agg.OnUpdate := @TotalChanged;
  cds.AggregatesActive := True;
  cds.AppendRecord(['BA', 4]);
  cds.First;
  cds.Delete;
  WriteLn(updates);  // expect: 6 10 9 
  list := TStringList(cds.ActiveAggs[0]);
  WriteLn(IntToStr(list.Count) + ' ' + list[0] + ' ' + IntToStr(agg.DataSize));  // expect: 1 Total 4
  cds.Free;
end.
