program DatasetsTables;
// Datasets configured from a mapping section: the generated tables, their
// handlers, fields' paths, the schema list, namespaces of paths, the XML.
{$I writeln.inc}
var
  h: TzelXsdClientDatasetHandler;
  t: TZelXSDClientDataSet;
  f: TZelXSDStringField;
  i, n: Integer;
  s: string;
begin
  Datasets.ConfigSection := 'Config';
  Datasets.MappingFileName := Params.Values['Examples'] + 'mapping.ini';
  WriteLn(Datasets.XSDElementName + ' ' + BoolToStr(Datasets.DataSetsGerados, True));  // expect: LoteRps False
  Datasets.LoadFromTx2(Params.Values['Examples'] + 'lote.tx2');
  WriteLn(BoolToStr(Datasets.DataSetsGerados, True) + ' ' + Datasets.DsPrincipal.Name);  // expect: True LoteRps
  s := '';
  for i := 0 to Datasets.DataSetList.Count - 1 do
    s := s + Datasets.DataSetList.Items[i].Name + '=' + Datasets.DataSetList.Items[i].XPath + ';';
  WriteLn(s);  // expect: LoteRps=;Rps=LoteRps/Rps;
  // A handler passed on to a routine of ours.
  h := Datasets.DataSetByName('Rps');
  WriteLn(h.Name + ' ' + IntToStr(h.Count) + ' ' + BoolToStr(h.CampoExiste('NumeroRps'), True) + ' ' + BoolToStr(h.CampoExiste('Nada'), True));  // expect: hndlRps 2 True False
  n := 0;
  h.First;
  while not h.Eof do
  begin
    n := n + 1;
    h.Next;
  end;
  WriteLn(IntToStr(n));  // expect: 2
  f := h.Campo('NumeroRps') as TZelXSDStringField;
  WriteLn(f.XPathText + ' ' + BoolToStr(f.GenerateFieldInXML, True));  // expect: LoteRps/Rps/Numero True
  // The field classes sit under the template field and the platform's fields.
  WriteLn(BoolToStr(h.Campo('NumeroRps') is TXMLField, True) + ' ' + BoolToStr(h.Campo('NumeroRps') is TField, True) + ' ' + BoolToStr(Datasets.GetDataSetByName('Rps').DataSource <> nil, True));  // expect: True True True
  WriteLn(BoolToStr(TObject(h) is TzelXsdClientDatasetHandler, True) + ' ' + IntToStr(Datasets.DataSetList.IndexOf(Datasets.DsPrincipal)));  // expect: True 0
  t := Datasets.GetDataSetByName('Rps');
  WriteLn(IntToStr(t.LastHandle) + ' ' + (t.FindFieldByXPath('LoteRps/Rps/Tomador/Cnpj') as TZelXSDStringField).XPathText);  // expect: 2 LoteRps/Rps/Tomador/Cnpj
  WriteLn(BoolToStr(Datasets.DataSetList.GetDataSetByName('loterps') = Datasets.DsPrincipal, True));  // expect: True
  WriteLn(Datasets.XmlSchemas.Items[0].TargetNamespace);  // expect: http://example.org/quorvix/rps
  WriteLn(BoolToStr(Datasets.XmlSchemas.Items[0].ElementFormDefault = fdtQualified, True));  // expect: True
  WriteLn(Datasets.GetXPathNamespace('LoteRps/Rps') + ' [' + Datasets.GetXPathNodePrefix('LoteRps/Rps', True) + ']');  // expect: http://example.org/quorvix/rps []
  s := Datasets.AsXML;
  WriteLn(BoolToStr(Pos('<Numero>101</Numero>', s) > 0, True) + ' ' + BoolToStr(Pos('<Numero>102</Numero>', s) > 0, True));  // expect: True True
  // An empty text changes nothing.
  try
    Datasets.LoadFromTx2Content('');
  except
    WriteLn(ExceptionParam);  // expect: Conteúdo TX2 não informado.
  end;
  WriteLn(IntToStr(Datasets.DataSetByName('Rps').Count) + ' ' + BoolToStr(Datasets.AsXML = s, True));  // expect: 2 True
end.
