program DbErrors;
// Wrong use of a dataset gives the dataset's messages, and members that
// need a remote provider say so with their names; a script may catch
// either. The class tree answers `is` as declared.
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

  // Members that need a remote provider raise EDBClient with their names.
  try
    cds.ApplyUpdates(0);
  except
    WriteLn(ExceptionParam);  // expect: Operação não suportada: ApplyUpdates
  end;
  try
    cds.Execute;
  except
    WriteLn(ExceptionParam);  // expect: Operação não suportada: Execute
  end;
  try
    cds.FetchParams;
  except
    WriteLn(ExceptionParam);  // expect: Operação não suportada: FetchParams
  end;
  try
    cds.GetNextPacket;
  except
    WriteLn(ExceptionParam);  // expect: Operação não suportada: GetNextPacket
  end;
  try
    v := cds.AppServer;
  except
    WriteLn(ExceptionParam);  // expect: Operação não suportada: AppServer
  end;
  try
    cds.SavePoint := 5;
  except
    WriteLn(ExceptionParam);  // expect: Notas: Invalid save point
  end;
  try
    cds.AddIndex('Grupo', 'Nome', [], '', '', 2);
  except
    WriteLn(ExceptionParam);  // expect: Notas: Grouping level 2 exceeds the index's 1 fields
  end;
  try
    cds.XMLData := '<DATAPACKET/>';
  except
    WriteLn(ExceptionParam);  // expect: Invalid data packet: METADATA/FIELDS is missing
  end;
  // A dataset made by a script logs its changes; nothing serves it from elsewhere.
  WriteLn(BoolToStr(cds.LogChanges, True) + ' ' + IntToStr(cds.ChangeCount) + ' ' + BoolToStr(cds.HasAppServer, True));  // expect: True 0 False

  n := 0;
  if cds is TCustomClientDataSet then n := n + 1;
  if cds is TDataSet then n := n + 1;
  if cds is TComponent then n := n + 1;
  if cds.FieldByName('Nome') is TStringField then n := n + 1;
  if not (cds.FieldByName('Numero') is TStringField) then n := n + 1;
  WriteLn(IntToStr(n) + ' ' + IntToStr(AllRecords));  // expect: 5 -1
  cds.Free;
end.
