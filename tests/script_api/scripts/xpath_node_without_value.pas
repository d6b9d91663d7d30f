program NodeWithoutValue;
// The document node has no typed value: the conversion fails as a Null variant does.
{$I writeln.inc}
var
  V: string;
begin
  XmlSelectNodeValue('<a>x</a>', '/', V);
end.
// expect-runtime-error: Could not convert variant of type (Null) into type (String)
