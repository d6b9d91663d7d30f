program DatasetsValues;
// The generated tables as datasets: walking them, reading and writing field
// values through the platform's members, and the XML that comes out.
{$I writeln.inc}
var
  t: TZelXSDClientDataSet;
  h: TzelXsdClientDatasetHandler;
  s: string;
begin
  Datasets.ConfigSection := 'Config';
  Datasets.MappingFileName := Params.Values['Examples'] + 'mapping.ini';
  Datasets.LoadFromTx2(Params.Values['Examples'] + 'lote.tx2');
  t := Datasets.GetDataSetByName('Rps');
  s := '';
  t.First;
  while not t.Eof do
  begin
    s := s + t.FieldByName('NumeroRps').AsString + '/' + t.FieldByName('ValorServicos').AsString + ';';
    t.Next;
  end;
  WriteLn(s + ' ' + IntToStr(t.RecordCount));  // expect: 101/150.00;102/1234.56; 2
  // The handler's fields are the same cells.
  h := Datasets.DataSetByName('Rps');
  h.First;
  WriteLn(h.Campo('CnpjTomador').AsString);  // expect: 44555666000199
  // A value written by the script reaches the document.
  t.Last;
  t.Edit;
  t.FieldByName('Discriminacao').AsString := 'Revisada';
  t.Post;
  s := Datasets.AsXML;
  WriteLn(BoolToStr(Pos('<Discriminacao>Revisada</Discriminacao>', s) > 0, True));  // expect: True
  // The main table and its child through the handle fields.
  WriteLn(Datasets.DsPrincipal.FieldByName('QuantidadeRps').AsString + ' ' + IntToStr(t.FieldByName('HANDLE_LoteRps').AsInteger));  // expect: 2 1
  try
    t.FieldByName('NaoExiste').AsString := 'x';
  except
    WriteLn('no field');  // expect: no field
  end;
end.
