program EscapeForms;
// escape and unescape convert a string variable, or the whole text of a
// string list or string stream, in place; the argument picks the form.
{$I writeln.inc}
var
  Esc: TzelEscUn;
  S: string;
  Sl: TStringList;
  St: TzelStringStream;
  O: TObject;

// Line breaks made visible.
function Shown(const T: string): string;
var
  I: Integer;
begin
  Result := '';
  for I := 1 to Length(T) do
    if T[I] = #13 then Result := Result + '\r'
    else if T[I] = #10 then Result := Result + '\n'
    else Result := Result + T[I];
end;

begin
  Esc := TzelEscUn.Create;
  S := 'Ação & Cia';
  Esc.escape(S);
  WriteLn(S);  // expect: A&#231;&#227;o &amp; Cia
  Esc.unescape(S);
  WriteLn(S);  // expect: Ação & Cia

  Sl := TStringList.Create;
  Sl.Add('São');
  Sl.Add('Pé & mão');
  Esc.escape(Sl);
  WriteLn(IntToStr(Sl.Count) + ' ' + Shown(Sl[0]));  // expect: 1 S&#227;o\r\nP&#233; &amp; m&#227;o\r\n
  Esc.unescape(Sl);
  WriteLn(IntToStr(Sl.Count) + ' ' + Shown(Sl[0]));  // expect: 1 São\r\nPé & mão\r\n\r\n

  // Declared as TObject, still the object form.
  Sl.Text := 'É';
  O := Sl;
  Esc.escape(O);
  WriteLn(Shown(Sl[0]));  // expect: &#201;\r\n

  St := TzelStringStream.Create;
  St.Add('José');
  Esc.escape(St);
  WriteLn(Shown(St.DataString));  // expect: Jos&#233;\r
  Esc.unescape(St);
  WriteLn(Shown(St.DataString));  // expect: José\r

  // nil is an object: nothing to convert.
  Esc.escape(nil);
  Esc.unescape(nil);
  WriteLn('nil passed');  // expect: nil passed
  St.Free;
  Sl.Free;
  Esc.Free;
end.
