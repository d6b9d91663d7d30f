program EngineClasses;
// The XSD plug-ins' other classes: mapping file, free functions, constants,
// Criar2, converters, lists, schema and node objects, and handlers of the
// builder's events written here.
{$I writeln.inc}
var
  m: TzelMappingFile;
  sl: TStringList;
  d: TzelXSDDataset;
  c, f: TzelConvertFactory;
  hl: TzelXsdClientDatasetHandlerList;
  x: TzelXPath;
  n: TzelXmlNode;
  Mapping, Tx2: string;
  Tables: string;
  Chosen: Integer;

procedure AntesDeCriar(aDataSet: TZelXSDClientDataSet);
begin
  Tables := Tables + aDataSet.Name + ';';
end;

// Asked for each field written; 0 is its first path.
procedure AntesDoNo(aField: TField; var aChosenPath: Integer);
begin
  Chosen := Chosen + 1;
  aChosenPath := 0;
end;

begin
  Mapping := Params.Values['Examples'] + 'mapping.ini';
  WriteLn(C_XMLENVIOSECTION + ' ' + DEFNSPREFIX + ' ' + NONAMESPACE);  // expect: XMLENVIO default xmlns=""
  m := TzelMappingFile.Create;
  WriteLn(BoolToStr(m.IsEmpty, True));  // expect: True
  m.LoadMapping(Mapping);
  sl := TStringList.Create;
  m.ReadSectionValues('comandos', sl);
  WriteLn(IntToStr(sl.Count) + ' ' + sl.Strings[0] + ' ' + m.FindFieldNameByXpath('LoteRps', 'LoteRps/Rps/Numero'));  // expect: 4 loterps.insert=INCLUIRLOTE NumeroRps
  m.Free;
  sl.CommaText := 'a/b,"c"';
  WriteLn(ExtractXpathText(sl) + ' [' + CheckFile('') + ']');  // expect: a/b,c []
  try
    CheckFile(Params.Values['Dir'] + 'nada.txt');
  except
    WriteLn(Copy(ExceptionParam, 1, 22));  // expect: Arquivo não encontrado
  end;
  sl.Free;

  // Criar2 with the tables generated at once; the events are ours.
  d := TzelXSDDataset.Criar2(nil, Mapping, 'Config', False);
  d.OnBeforeCreateNewDataSet := @AntesDeCriar;
  d.OnBeforeGenerateNode := @AntesDoNo;
  d.CreateXSDDataset;
  WriteLn(Tables + ' ' + BoolToStr(d.DataSetsGerados, True));  // expect: Rps;LoteRps; True
  // A converter made by the script fills the tables from its own text.
  c := TZelConvertTx2ToDataSet.Create(d);
  Tx2 := 'INCLUIRLOTE'#13#10'QuantidadeRps=1'#13#10'ValorTotal=5.00'#13#10'INCLUIRRPS'#13#10'NumeroRps=7'#13#10 +
    'SerieRps=B'#13#10'DataEmissao=2026-12-03'#13#10'SALVARRPS'#13#10'SALVARLOTE';
  c.FileContent := Tx2;
  c.PopulaDataSet;
  WriteLn(IntToStr(d.DataSetByName('Rps').Count) + ' ' + BoolToStr(Pos('<Numero>7</Numero>', c.GeraXMLEnvio) > 0, True) + ' ' + BoolToStr(Chosen > 0, True));  // expect: 1 True True
  c.Free;
  c := TzelConvertFactory.Create(d);
  try
    c.PopulaDataSet;
  except
    WriteLn(ExceptionParam);  // expect: Abstract Error
  end;
  f := c.GetActionFactory(ftXml, d);
  WriteLn(BoolToStr(f is TZelConvertXMLToDataSet, True));  // expect: True
  f.Free;
  c.Free;

  // A handler list of our own over the dataset's tables.
  hl := TzelXsdClientDatasetHandlerList.Create(nil);
  hl.Load(d.GetDataSetByName('LoteRps'));
  hl.Load(d.GetDataSetByName('Rps'));
  WriteLn(IntToStr(hl.Count) + ' ' + hl.HandlerByIndex[1].Name + ' ' + hl.HandlerByDataSet['loterps'].Name + ' ' + BoolToStr(hl.HandlerByName['hndlRps'] = hl.HandlerByIndex[1], True));  // expect: 2 hndlRps hndlLoteRps True
  hl.Free;
  WriteLn(d.XmlSchemas.Items[0].PrefixOfNamespace('http://www.w3.org/2001/XMLSchema') + ' ' + IntToStr(d.XmlSchemas.Count) + ' ' + BoolToStr(d.XmlSchemas.OwnsObjects, True));  // expect: xmlns:xs 1 True
  d.Free;

  // An opaque node travels from the XPath object to a node holder.
  x := TzelXPath.Create(nil);
  x.LoadXML('<a><b/></a>');
  n := TzelXmlNode.Create;
  WriteLn(BoolToStr(x.SelectSingleNode('/a/b'), True) + ' ' + BoolToStr(Assigned(n.Node), True));  // expect: True False
  n.Node := x.SelectedNode;
  WriteLn(BoolToStr(Assigned(n.Node), True));  // expect: True
  n.Free;
  x.Free;
end.
