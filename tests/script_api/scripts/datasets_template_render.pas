program DatasetsTemplateRender;
// A script fills a template with a master and a detail part and renders it
// itself: markers, whole parts, single fields, records without content.
{$I writeln.inc}
var
  T: TStringList;
  X: TzelXMLDataSet;
  A, B: TXmlDataSet;
  Xml: string;
begin
  T := TStringList.Create;
  T.Add('<modelo>');
  T.Add('  <A><campos><c nome="handle"/><c nome="Numero" tamanho="15" visible="s" tpnode="elemento"/>');
  T.Add('    <c nome="Uf" tamanho="2" visible="s"/></campos><ligacao/></A>');
  T.Add('  <B><campos><c nome="handle"/><c nome="handle_a"/><c nome="Item" tamanho="30" visible="s" tpnode="elemento"/>');
  T.Add('  </campos><ligacao mastersource="A" masterfield="handle" keyfield="handle_a"/></B>');
  T.Add('</modelo>');
  T.SaveToFile(Params.Values['Dir'] + 'render.xml');
  T.Free;

  X := TzelXMLDataSet.Create(nil);
  X.MasterDetailLinks := True;
  X.XMLDicionario := Params.Values['Dir'] + 'render.xml';
  A := X.FindDataSet('A');
  B := X.FindDataSet('B');
  X.Incluir;
  X.Campo('Numero').AsString := '7';
  X.Campo('Uf').AsString := 'SP';
  X.SalvarPart('A');
  X.IncluirPart('B');
  X.Campo('Item').AsString := 'a & <b>';
  X.SalvarPart('B');
  A.TagXML := 'Lote';
  WriteLn(X.ExpandTemplate('<r @A(Uf)>@A(Numero)@B(Item)</r>'));  // expect: <r Uf="SP"><Numero>7</Numero><Item>a &amp; &lt;b&gt;</Item></r>
  WriteLn(X.PartXml(A));  // expect: <Lote><Numero>7</Numero>Uf="SP"</Lote>
  WriteLn(X.FieldXml(X.Campo('Numero')) + ' ' + X.FieldXmlByName(B, 'Item'));  // expect: <Numero>7</Numero> <Item>a &amp; &lt;b&gt;</Item>
  WriteLn(BoolToStr(X.RecordHasContent(B), True));  // expect: True
  try
    X.PartXml(nil);
    WriteLn('rendered nil');
  except
    WriteLn('nil refused');  // expect: nil refused
  end;
  try
    Xml := X.ExpandTemplate('@A(Nada)');
  except
    WriteLn(ExceptionParam);  // expect: Campo Nada não encontrado
  end;
  X.ClearDataSets;
  WriteLn(IntToStr(A.RecordCount) + ' ' + IntToStr(B.RecordCount));  // expect: 0 0
  X.Free;
end.
