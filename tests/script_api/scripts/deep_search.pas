program DeepSearch;
// XmlDeepNodeSearch through nested elements and escaped XML documents.
{$I writeln.inc}
const
  Inner = '<Nfse><Numero>42</Numero><Codigo>abc</Codigo></Nfse>';
var
  Outer, Escaped: string;
begin
  Escaped := StringReplace(StringReplace(Inner, '<', '&lt;', [rfReplaceAll]), '>', '&gt;', [rfReplaceAll]);
  // The inner document is the text of Xml (escaped in the outer markup).
  Outer := '<Retorno><Msg>ok</Msg><Xml>' + Escaped + '</Xml></Retorno>';
  WriteLn(XmlDeepNodeSearch(Outer, 'Nfse', 'Nfse/Numero'));  // expect: <Nfse><Numero>42</Numero><Codigo>abc</Codigo></Nfse>
  WriteLn('[' + XmlDeepNodeSearch(Outer, 'Nfse', 'Nfse/Outro') + ']');  // expect: []
  WriteLn(XmlDeepNodeSearch(Outer, 'Msg', 'Msg'));  // expect: <Msg>ok</Msg>
  WriteLn('[' + XmlDeepNodeSearch(Outer, 'msg', 'msg') + ']');  // expect: []
  // The text itself may be escaped.
  WriteLn(XmlDeepNodeSearch(Escaped, 'Codigo', 'Codigo'));  // expect: <Codigo>abc</Codigo>
  WriteLn('[' + XmlDeepNodeSearch('no xml', 'a', 'a') + ']');  // expect: []
  // The first element in document order that passes wins.
  WriteLn(XmlDeepNodeSearch('<r><i>1</i><s><i>2</i></s></r>', 'i', 'i[.="2"]'));  // expect: <i>2</i>
end.
