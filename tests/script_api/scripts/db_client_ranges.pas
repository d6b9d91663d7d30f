program DbClientRanges;
// Ranges through the key fields: SetRangeStart/SetRangeEnd/ApplyRange,
// EditRangeStart/EditRangeEnd keeping the keys, KeyExclusive ends and
// partial keys with KeyFieldCount.
{$I writeln.inc}
var
  cds: TClientDataSet;

function Col(aDs: TClientDataSet): string;
begin
  Result := '';
  aDs.First;
  while not aDs.Eof do
  begin
    Result := Result + aDs.FieldByName('Uf').AsString + aDs.FieldByName('Cod').AsString + ' ';
    aDs.Next;
  end;
end;

begin
  cds := TClientDataSet.Create(nil);
  cds.FieldDefs.Add('Uf', ftString, 2, False);
  cds.FieldDefs.Add('Cod', ftInteger, 0, False);
  cds.CreateDataSet;
  cds.AppendRecord(['SP', 2]);
  cds.AppendRecord(['MG', 1]);
  cds.AppendRecord(['SP', 1]);
  cds.AppendRecord(['RJ', 5]);
  cds.AppendRecord(['MG', 3]);
  cds.IndexFieldNames := 'Uf;Cod';

  cds.SetRangeStart;
  cds.FieldByName('Uf').AsString := 'MG';
  cds.SetRangeEnd;
  cds.FieldByName('Uf').AsString := 'RJ';
  cds.ApplyRange;
  WriteLn(Col(cds) + IntToStr(cds.RecordCount));  // expect: MG1 MG3 RJ5 3

  cds.EditRangeStart;
  cds.KeyExclusive := True;
  cds.ApplyRange;
  WriteLn(Col(cds));  // expect: RJ5 

  cds.SetRangeStart;
  cds.FieldByName('Uf').AsString := 'MG';
  cds.FieldByName('Cod').AsInteger := 2;
  cds.EditRangeEnd;
  WriteLn(cds.FieldByName('Uf').AsString + ' ' + BoolToStr(cds.KeyExclusive, True));  // expect: RJ False
  cds.FieldByName('Uf').AsString := 'SP';
  cds.FieldByName('Cod').AsInteger := 2;
  cds.KeyExclusive := True;
  cds.ApplyRange;
  WriteLn(Col(cds));  // expect: MG3 RJ5 SP1 

  // Only the first key field of the end key counts.
  cds.EditRangeEnd;
  cds.KeyFieldCount := 1;
  cds.KeyExclusive := False;
  cds.ApplyRange;
  WriteLn(Col(cds));  // expect: MG3 RJ5 SP1 SP2 

  cds.CancelRange;
  WriteLn(IntToStr(cds.RecordCount));  // expect: 5
  cds.IndexFieldNames := '';
  try
    cds.SetRangeStart;
  except
    WriteLn(ExceptionParam);  // expect: No index currently active
  end;
  cds.Free;
end.
