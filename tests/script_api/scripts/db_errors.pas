program DbErrors;
// Wrong use of a dataset gives the dataset's messages, and members the
// in-memory client dataset lacks say so with their names; a script may
// catch either. The class tree answers `is` as declared.
{$I writeln.inc}
var
  cds: TClientDataSet;
  n: Integer;
  v: Variant;

begin
  cds := TClientDataSet.Create(nil);
  cds.Name := 'Notas';
  cds.FieldDefs.Add('Numero', ftInteger, 0, True);
  cds.FieldDefs.Add('Nome', ftString, 5, False);
  try
    cds.Append;
  except
    WriteLn(ExceptionParam);  // expect: Notas: Cannot perform this operation on a closed dataset
  end;
  cds.CreateDataSet;
  try
    cds.CreateDataSet;
  except
    WriteLn(ExceptionParam);  // expect: Notas: Cannot perform this operation on an open dataset
  end;
  try
    cds.FieldByName('Valor').AsString := 'x';
  except
    WriteLn(ExceptionParam);  // expect: Notas: Field 'Valor' not found
  end;
  try
    cds.FieldByName('Nome').AsString := 'x';
  except
    WriteLn(ExceptionParam);  // expect: Notas: Dataset not in edit or insert mode
  end;
  try
    cds.Post;
  except
    WriteLn(ExceptionParam);  // expect: Notas: Dataset not in edit or insert mode
  end;
  cds.Append;
  try
    cds.Post;
  except
    WriteLn(ExceptionParam);  // expect: Field 'Numero' must have a value
  end;
  try
    cds.FieldByName('Numero').AsString := 'doze';
  except
    WriteLn(ExceptionParam);  // expect: 'doze' is not a valid integer value for field 'Numero'
  end;
  cds.Cancel;
  try
    cds.FindKey([1]);
  except
    WriteLn(ExceptionParam);  // expect: Notas: No index currently active
  end;
  try
    cds.IndexName := 'Nada';
  except
    WriteLn(ExceptionParam);  // expect: Notas: Index 'Nada' not found
  end;

  // Members that need a change log, data packets or a provider.
  try
    cds.ApplyUpdates(0);
  except
    WriteLn(ExceptionParam);  // expect: TCustomClientDataSet.ApplyUpdates is not available in the in-memory client dataset
  end;
  try
    cds.SaveToFile(Params.Values['Dir'] + 'notas.xml', dfXML);
  except
    WriteLn(ExceptionParam);  // expect: TCustomClientDataSet.SaveToFile is not available in the in-memory client dataset
  end;
  try
    v := cds.Data;
  except
    WriteLn(ExceptionParam);  // expect: TCustomClientDataSet.Data is not available in the in-memory client dataset
  end;
  try
    cds.MergeChangeLog;
  except
    WriteLn(ExceptionParam);  // expect: TCustomClientDataSet.MergeChangeLog is not available in the in-memory client dataset
  end;
  try
    cds.AddIndex('Grupo', 'Nome', [], '', '', 1);
  except
    WriteLn(ExceptionParam);  // expect: TCustomClientDataSet.AddIndex with a grouping level is not available in the in-memory client dataset
  end;
  try
    TAggregates.Create(nil);
  except
    WriteLn(ExceptionParam);  // expect: TAggregates.Create is not available in the in-memory client dataset
  end;
  // The dataset keeps no log: switching logging off is what it does already.
  cds.LogChanges := False;
  WriteLn(BoolToStr(cds.LogChanges, True) + ' ' + IntToStr(cds.ChangeCount) + ' ' + BoolToStr(cds.HasAppServer, True));  // expect: False 0 False
  try
    cds.LogChanges := True;
  except
    WriteLn(ExceptionParam);  // expect: TCustomClientDataSet.LogChanges is not available in the in-memory client dataset
  end;

  n := 0;
  if cds is TCustomClientDataSet then n := n + 1;
  if cds is TDataSet then n := n + 1;
  if cds is TComponent then n := n + 1;
  if cds.FieldByName('Nome') is TStringField then n := n + 1;
  if not (cds.FieldByName('Numero') is TStringField) then n := n + 1;
  WriteLn(IntToStr(n) + ' ' + IntToStr(AllRecords));  // expect: 5 -1
  cds.Free;
end.
