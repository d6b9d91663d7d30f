program XPathFunctions;
// The XPath functions, on XML and on text that is not XML.
{$I writeln.inc}
const
  Lote = '<Lote xmlns:n="urn:n"><Rps id="1"><Valor>10.5</Valor></Rps><Rps id="2"><Valor>7</Valor></Rps><n:Extra>x</n:Extra></Lote>';
var
  V: string;
begin
  WriteLn(XmlSelect(Lote, '//Rps[2]'));  // expect: <Rps id="2"><Valor>7</Valor></Rps>
  WriteLn('[' + XmlSelect(Lote, '//Nada') + ']');  // expect: []
  WriteLn(IntToStr(XmlSelectCountNode(Lote, '//Rps')) + ' ' + IntToStr(XmlSelectCountNode(Lote, '//Nada')));  // expect: 2 0
  WriteLn(XmlSelectItemIndexNode(Lote, '//Valor', 1));  // expect: <Valor>7</Valor>
  WriteLn('[' + XmlSelectItemIndexNode(Lote, '//Valor', 2) + '][' + XmlSelectItemIndexNode(Lote, '//Valor', -1) + '][' + XmlSelectItemIndexNode(Lote, '//Nada', 0) + ']');  // expect: [][][]
  WriteLn(XmlSelect(Lote, '//*[local-name()="Extra"]'));  // expect: <n:Extra xmlns:n="urn:n">x</n:Extra>
  V := 'old';
  WriteLn(BoolToStr(XmlSelectNodeValue(Lote, '//Rps[1]/Valor', V), True) + ' ' + V);  // expect: True 10.5
  WriteLn(BoolToStr(XmlSelectNodeValue(Lote, '//Rps/@id', V), True) + ' ' + V);  // expect: True 1
  V := 'old';
  WriteLn(BoolToStr(XmlSelectNodeValue(Lote, '//Nada', V), True) + ' [' + V + ']');  // expect: False []
  // Text that is not XML gives the empty result, never an error.
  V := 'old';
  WriteLn(IntToStr(XmlSelectCountNode('not xml', '//a')) + ' [' + XmlSelect('<a><b></a>', '//a') + '] [' +
    XmlSelectItemIndexNode('', '//a', 0) + '] ' + BoolToStr(XmlSelectNodeValue('<a', '//a', V), True) + ' [' + V + ']');  // expect: 0 [] [] False []
  try
    XmlSelect(Lote, '//[');
  except
    WriteLn('bad expression raises');  // expect: bad expression raises
  end;
end.
