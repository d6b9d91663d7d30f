program DatasetsTemplate;
// TzelXMLDataSet from a script: a template written by the script (Windows-1252
// bytes), a document with a master and a detail part, the field and table
// members, the parts list, and the errors a script can catch.
{$I writeln.inc}

// The line before the hint of a record error, and the hint.
function Split(const S: string): string;
begin
  Result := StringReplace(S, #13#10, ' | ', []);
end;

var
  T: TStringList;
  X: TzelXMLDataSet;
  A, B: TXmlDataSet;
  F: TXmlField;
  S: XMLString;
  I: Integer;
begin
  T := TStringList.Create;
  T.Add('<modelo>');
  T.Add('  <A><campos>');
  T.Add('    <c nome="handle" tamanho="10"/>');
  T.Add('    <c nome="Numero" tamanho="15" requerido="s" visible="s" tpnode="elemento" display="Número" dica="do lote"/>');
  T.Add('    <c nome="Uf" tamanho="2" visible="s" enum="SP,RJ" dica="sigla"/>');
  T.Add('  </campos><ligacao/></A>');
  T.Add('  <B><campos>');
  T.Add('    <c nome="handle"/><c nome="handle_a"/><c nome="Item" tamanho="30" visible="s" tpnode="elemento"/>');
  T.Add('  </campos><ligacao mastersource="A" masterfield="handle" keyfield="handle_a"/></B>');
  T.Add('</modelo>');
  T.SaveToFile(Params.Values['Dir'] + 'modelo.xml');
  T.Free;

  X := TzelXMLDataSet.Create(nil);
  X.XMLDicionario := Params.Values['Dir'] + 'modelo.xml';
  WriteLn(BoolToStr(X.XMLDicionario = Params.Values['Dir'] + 'modelo.xml', True));  // expect: True
  WriteLn(IntToStr(X.ListDataSets.Count) + ' ' + TComponent(X.ListDataSets.Items[1]).Name);  // expect: 2 B
  X.Incluir;
  A := X.FindDataSet('a');
  WriteLn(A.Name + ' ' + A.FieldByName('handle').AsString + ' ' + IntToStr(X.FindDataSet('B').RecordCount));  // expect: A 1 0
  X.Campo('numero').AsString := '7';
  X.IncluirPart('B');
  B := X.FindDataSet('B');
  WriteLn(B.FieldByName('handle_a').AsString + ' ' + B.XMLMasterSource + ' ' + B.XMLMasterField + ' ' + B.XMLKeyField);  // expect: 1 A handle handle_a
  X.Campo('Item').AsString := 'primeiro';
  X.IncluirPart('B');
  X.Campo('Item').AsString := 'segundo';
  X.SalvarPart('B');
  WriteLn(IntToStr(B.RecordCount) + ' ' + B.FieldByName('handle').AsString);  // expect: 2 2

  F := X.Campo('Numero');
  WriteLn(F.DisplayLabel + ' ' + F.Dica + ' ' + F.TpNode + ' ' + BoolToStr(F.GeraTagVazia, True));  // expect: Número do lote elemento False
  F.TagXml := 'livre';
  F.GeraTagVazia := True;
  WriteLn(F.TagXml + ' ' + BoolToStr(F.GeraTagVazia, True));  // expect: livre True
  F := X.Campo('Uf');
  F.SetEnum('MG');
  S := F.GetEnumText;
  WriteLn(StringReplace(S, #13#10, '|', [rfReplaceAll]));  // expect: SP|RJ|MG|
  F.AsString := 'PR';
  try
    F.ValidarConteudo;
  except
    WriteLn(Split(ExceptionParam));  // expect: Conteúdo PR é inválido para o campo Uf [Uf]. | Dica: sigla
  end;
  F.AsString := '';
  X.Campo('Numero').AsString := '';
  try
    X.SalvarPart('A');
  except
    WriteLn(Split(ExceptionParam));  // expect: O Campo [Numero] referente a [Número] deve ser preenchido. | Dica: do lote
  end;
  try
    X.FindDataSet('z');
  except
    WriteLn(ExceptionParam);  // expect: Parte Z não encontrada.
  end;
  try
    X.Campo('Nada');
  except
    WriteLn(ExceptionParam);  // expect: Campo Nada não encontrado
  end;

  A.TagXML := 'Lote';
  WriteLn(A.TagXML + ' ' + BoolToStr(A.DataSource.DataSet = A, True));  // expect: Lote True
  B.DataSource := A.DataSource;
  WriteLn(BoolToStr(B.DataSource = A.DataSource, True));  // expect: True
  for I := 0 to X.ListDataSets.Count - 1 do
    WriteLn(TXmlDataSet(X.ListDataSets.Items[I]).Name);  // expect: A
                                                          // expect: B
  try
    X.XMLDicionario := Params.Values['Dir'] + 'nada.xml';
  except
    WriteLn(StringReplace(ExceptionParam, Params.Values['Dir'], '', []));  // expect: Arquivo:  nada.xml não encontrado.
  end;
  X.Free;
end.
