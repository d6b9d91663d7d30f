program ComObjLateBinding;
// Automation objects from scripts: the built-in XML DOM document driven by
// late-bound calls, and the errors a late-bound call can meet.
{$I writeln.inc}
var doc, root, item, nodes, nothing: Variant; d: IDispatch; i: Integer; e: EOleException;
begin
  doc := CreateOleObject('Msxml2.DOMDocument.6.0');
  doc.async := False;
  WriteLn(VarToStr(doc.loadXML('<lote><nota n="1">a</nota><nota n="2">b</nota></lote>')));  // expect: True
  root := doc.documentElement;
  WriteLn(root.nodeName + ' ' + root.firstChild.getAttribute('n'));  // expect: lote 1
  item := doc.createElement('nota');
  item.setAttribute('n', '3');
  item.appendChild(doc.createTextNode('c'));
  root.appendChild(item);
  nodes := doc.selectNodes('/lote/nota');
  for i := 0 to nodes.length - 1 do
    WriteLn(nodes.item(i).getAttribute('n') + '=' + nodes.item(i).text);
  // expect: 1=a
  // expect: 2=b
  // expect: 3=c
  WriteLn(doc.selectSingleNode('//nota[@n="2"]').text);  // expect: b
  d := CreateOleObject('MSXML2.DOMDocument');  // the unversioned name, any letter case
  WriteLn(VarToStr(d.loadXML('<x/>')) + ' ' + d.xml);  // expect: True <x/>
  // The object's own error, caught.
  try
    doc.selectSingleNode('//nota[');
  except
    WriteLn(IntToStr(Ord(ExceptionType)));  // expect: 20
    if Pos('//nota[', ExceptionParam) > 0 then WriteLn('the object''s description');  // expect: the object's description
  end;
  // A member the object does not have.
  try
    doc.NoSuchMember := 1;
  except
    WriteLn(ExceptionParam);  // expect: Método 'NoSuchMember' não suportado pelo objeto de automação
  end;
  // A Variant that holds no object.
  try
    WriteLn(nothing.documentElement.nodeName);
  except
    WriteLn(ExceptionParam);  // expect: Variant of type (Empty) is not an automation object: cannot call 'documentElement'
  end;
  try
    CreateOleObject('Nao.Registrada');
  except
    WriteLn(ExceptionParam);  // expect: Nao.Registrada: Classe não registrada
  end;
  try
    GetActiveOleObject('Msxml2.DOMDocument');
  except
    WriteLn(ExceptionParam);  // expect: Operação não suportada: GetActiveOleObject
  end;
  // The unit's error classes as scripts build them.
  e := EOleException.Create('falhou', -2147352567, 'origem', 'ajuda.hlp', 0);
  WriteLn(e.Source + ' ' + IntToStr(e.ErrorCode));  // expect: origem -2147352567
  e.Free;
end.
