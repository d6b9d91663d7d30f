program DbFields;
// Persistent fields a script creates (data and calculated, with
// OnCalcFields), field properties, a blob field through TClientBlobStream,
// and a data source's events.
{$I writeln.inc}
var
  cds: TClientDataSet;
  cod: TIntegerField;
  nome: TStringField;
  preco: TFloatField;
  total: TFloatField;
  obs: TMemoField;
  ds: TDataSource;
  bs: TClientBlobStream;
  buf, Log: string;

procedure Calcula(DataSet: TDataSet);
begin
  DataSet.FieldByName('Total').AsFloat := DataSet.FieldByName('Preco').AsFloat * 2;
end;

procedure Estado(Sender: TObject);
begin
  Log := Log + 'state' + IntToStr(Ord(ds.State)) + ' ';
end;

procedure Dados(Sender: TObject; Field: TField);
begin
  if Field <> nil then Log := Log + 'field:' + Field.FieldName + ' ';
end;

begin
  cds := TClientDataSet.Create(nil);
  cod := TIntegerField.Create(cds);
  cod.FieldName := 'Cod';
  cod.MaxValue := 100;
  cod.MinValue := 1;
  cod.DataSet := cds;
  nome := TStringField.Create(cds);
  nome.FieldName := 'Nome';
  nome.Size := 4;
  nome.DisplayLabel := 'Nome do item';
  nome.DataSet := cds;
  preco := TFloatField.Create(cds);
  preco.FieldName := 'Preco';
  preco.DataSet := cds;
  total := TFloatField.Create(cds);
  total.FieldName := 'Total';
  total.FieldKind := fkCalculated;
  total.DataSet := cds;
  obs := TMemoField.Create(cds);
  obs.FieldName := 'Obs';
  obs.DataSet := cds;
  cds.OnCalcFields := @Calcula;
  cds.CreateDataSet;
  WriteLn(IntToStr(cds.FieldDefs.Count) + ' ' + IntToStr(cds.FieldCount) + ' ' + BoolToStr(cds.DefaultFields, True) + ' ' + nome.DisplayName + ' ' + IntToStr(nome.FieldNo));  // expect: 4 5 False Nome do item 2

  ds := TDataSource.Create(nil);
  ds.OnStateChange := @Estado;
  ds.OnDataChange := @Dados;
  ds.DataSet := cds;
  cds.Append;
  cod.AsInteger := 7;
  nome.AsString := 'abcdef';
  preco.AsFloat := 2.5;
  cds.Post;
  WriteLn(Log);  // expect: state1 state3 field:Cod field:Nome field:Preco state1 
  WriteLn(nome.AsString + ' ' + FloatToStr(total.AsFloat) + ' ' + BoolToStr(total.Calculated, True) + ' ' + BoolToStr(obs.IsNull, True));  // expect: abcd 5 True True
  ds.Enabled := False;
  WriteLn(IntToStr(Ord(ds.State)) + ' ' + BoolToStr(ds.AutoEdit, True));  // expect: 0 True

  cds.Edit;
  try
    cod.AsInteger := 500;
  except
    WriteLn(ExceptionParam);  // expect: 500 is not a valid value for field 'Cod'. The allowed range is 1 to 100
  end;
  nome.ReadOnly := True;
  try
    nome.AsString := 'x';
  except
    WriteLn(ExceptionParam);  // expect: Field 'Nome do item' cannot be modified
  end;
  nome.ReadOnly := False;

  // A blob stream writes into the field being edited.
  bs := TClientBlobStream.Create(obs, bmWrite);
  buf := 'linha um';
  bs.Write(buf, Length(buf));
  bs.Free;
  cds.Post;
  bs := TClientBlobStream.Create(obs, bmRead);
  bs.Read(buf, 5);
  WriteLn(buf + '|' + obs.AsString + '|' + IntToStr(bs.Size));  // expect: linha|linha um|8
  try
    bs.Write(buf, 1);
  except
    WriteLn(ExceptionParam);  // expect: Cannot modify a read-only blob stream
  end;
  bs.Free;
  try
    bs := TClientBlobStream.Create(obs, bmWrite);
  except
    WriteLn(ExceptionParam);  // expect: Dataset not in edit or insert mode
  end;
  ds.Free;
  // A stream outliving its field refuses writes.
  bs := TClientBlobStream.Create(obs, bmReadWrite);
  cds.Free;
  try
    bs.Write(buf, 1);
  except
    WriteLn(ExceptionParam);  // expect: The blob stream's field no longer exists
  end;
  WriteLn(IntToStr(bs.Size));  // expect: 8
  bs.Free;
end.
