program CertStringEvent;
// A script handler set on TzelCertString.OnSetText runs when the text is set
// through the inherited TStrings.Text property.
{$I writeln.inc}
var
  C: TzelCertString;
  Seen: string;

procedure TextSet(const aText: string);
begin
  Seen := Seen + '[' + aText + ']';
end;

begin
  C := TzelCertString.Create;
  C.OnSetText := @TextSet;
  C.Text := 'abc';
  WriteLn(Seen + ' ' + IntToStr(C.Count));  // expect: [abc] 1
  C.OnSetText := nil;
  C.Text := 'x';
  WriteLn(Seen);  // expect: [abc]
  C.Free;
end.
