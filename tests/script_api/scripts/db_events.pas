program DbEvents;
// Handlers written in the script on dataset events (OnNewRecord, BeforePost,
// AfterPost, AfterScroll, OnFilterRecord) and field events (OnChange,
// OnValidate rejecting a value, OnGetText).
{$I writeln.inc}
var
  cds: TClientDataSet;
  Log: string;
  NextId: Integer;

procedure NovoRegistro(DataSet: TDataSet);
begin
  NextId := NextId + 1;
  DataSet.FieldByName('Id').AsInteger := NextId;
  DataSet.FieldByName('Status').AsString := 'novo';
end;

procedure AntesDeGravar(DataSet: TDataSet);
begin
  Log := Log + 'before(' + DataSet.FieldByName('Id').AsString + ') ';
end;

procedure DepoisDeGravar(DataSet: TDataSet);
begin
  Log := Log + 'after(' + IntToStr(DataSet.RecordCount) + ') ';
end;

procedure Mudou(Sender: TField);
begin
  Log := Log + Sender.FieldName + '=' + Sender.AsString + ' ';
end;

procedure Valida(Sender: TField);
begin
  if Sender.AsInteger < 0 then
    RaiseException('Quantidade negativa');
end;

procedure Texto(Sender: TField; var Text: string; DisplayText: Boolean);
begin
  if DisplayText then Text := '<' + Sender.AsString + '>'
  else Text := Sender.AsString;
end;

procedure SoPares(DataSet: TDataSet; var Accept: Boolean);
begin
  Accept := DataSet.FieldByName('Id').AsInteger mod 2 = 0;
end;

function Ids: string;
begin
  Result := '';
  cds.First;
  while not cds.Eof do
  begin
    Result := Result + cds.FieldByName('Id').AsString;
    cds.Next;
  end;
end;

begin
  cds := TClientDataSet.Create(nil);
  cds.FieldDefs.Add('Id', ftInteger, 0, False);
  cds.FieldDefs.Add('Status', ftString, 10, False);
  cds.FieldDefs.Add('Qtd', ftInteger, 0, False);
  cds.CreateDataSet;
  cds.OnNewRecord := @NovoRegistro;
  cds.BeforePost := @AntesDeGravar;
  cds.AfterPost := @DepoisDeGravar;
  cds.FieldByName('Qtd').OnChange := @Mudou;
  cds.FieldByName('Qtd').OnValidate := @Valida;
  cds.FieldByName('Status').OnGetText := @Texto;

  cds.Append;
  WriteLn(cds.FieldByName('Id').AsString + ' ' + cds.FieldByName('Status').AsString);  // expect: 1 novo
  cds.FieldByName('Qtd').AsInteger := 5;
  cds.Post;
  WriteLn(Log);  // expect: Qtd=5 before(1) after(1) 
  WriteLn(cds.FieldByName('Status').DisplayText + ' ' + cds.FieldByName('Status').Text);  // expect: <novo> novo

  // A handler that raises rejects the value: the field keeps the old one.
  Log := '';
  cds.Edit;
  try
    cds.FieldByName('Qtd').AsInteger := -1;
  except
    WriteLn('rejected: ' + ExceptionParam);  // expect: rejected: Quantidade negativa
  end;
  WriteLn(cds.FieldByName('Qtd').AsString + ' [' + Log + ']');  // expect: 5 []
  cds.Post;

  cds.Append;
  cds.Post;
  cds.Append;
  cds.Post;
  cds.Append;
  cds.Post;
  WriteLn(Ids);  // expect: 1234

  // Handlers can be read back and taken off.
  WriteLn(BoolToStr(cds.OnFilterRecord = nil, True));  // expect: True
  cds.OnFilterRecord := @SoPares;
  cds.Filtered := True;
  WriteLn(Ids + ' ' + IntToStr(cds.RecordCount));  // expect: 24 2
  cds.Filtered := False;
  cds.OnFilterRecord := nil;
  cds.AfterPost := nil;
  Log := '';
  cds.Append;
  cds.Post;
  WriteLn(Log);  // expect: before(5) 
  cds.Free;
end.
