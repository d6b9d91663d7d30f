program UtilityClasses;
// The utility classes of the zelUtils plug-in.
{$I writeln.inc}
var
  Esc: TzelEscUn;
  S: string;
  P: TzelStringParse;
  St: TzelStringStream;
  W: TWideString;
  B: TBytes;
  Inf: TzelInfFile;
  Sl: TzelStringList;
  Cr: TzelCriptografia;
begin
  Esc := TzelEscUn.Create;
  S := 'São Paulo & Cia';
  Esc.escape(S);
  WriteLn(S);  // expect: S&#227;o Paulo &amp; Cia
  Esc.unescape(S);
  WriteLn(S);  // expect: São Paulo & Cia
  S := '&#65;&#x41;&nbsp;&amp;lt;';
  Esc.unescape(S);
  WriteLn(S);  // expect: AA &lt;
  Esc.Free;

  P := TzelStringParse.Create;
  P.Text := '1;2;3';
  WriteLn(IntToStr(P.Count) + ' ' + P.GetItem(1) + P.GetItem(2) + P.GetItem(3) + ' [' + P.GetItem(4) + P.GetItem(0) + '] ' + P.Text);  // expect: 3 123 [] 1;2;3;
  P.Delimiter := '|';
  P.Text := 'a||b';
  WriteLn(P.Delimiter + ' [' + P.GetItem(2) + '] ' + P.GetItem(3));  // expect: | [] b
  P.Free;

  St := TzelStringStream.Create;
  St.Add('a');
  St.Add('b');
  WriteLn(IntToStr(St.Count) + ' ' + St.Items[0] + St.Items[1] + ' [' + St.Items[2] + ']');  // expect: 2 ab []
  St.Free;

  W := TWideString.Create('wide');
  WriteLn(W.Content);  // expect: wide
  W.Free;

  B := TBOMPreamble.Create.GetUTF8;
  WriteLn(IntToStr(Length(B)) + ' ' + IntToHex(B[0], 2) + IntToHex(B[1], 2) + IntToHex(B[2], 2));  // expect: 3 EFBBBF

  Inf := TzelInfFile.Create;
  Inf.Arquivo := Params.Values['Dir'] + 'none.exe';
  WriteLn('[' + Inf.GetVersion + Inf.GetCompanyName + '] ' + BoolToStr(Inf.GetInternalName = Inf.GetCompanyName, True));  // expect: [] True
  Inf.Free;

  Sl := TzelStringList.Create;
  Sl.Add('linha');
  Sl.SaveToFile(Params.Values['Dir'] + 'sl.txt');
  Sl.Clear;
  Sl.LoadFromFile(Params.Values['Dir'] + 'sl.txt');
  WriteLn(Sl.Strings[0] + ' ' + BoolToStr(Sl is TStringList, True));  // expect: linha True
  Sl.Free;

  Cr := TzelCriptografia.Create;
  S := Cr.Encrypt('segredo');
  WriteLn(BoolToStr(S <> 'segredo', True) + ' ' + Cr.Decrypt(S) + ' ' + BoolToStr(Cr.Encrypt(S) = S, True) + ' [' + Cr.Encrypt('') + ']');  // expect: True segredo True []
  Cr.Free;
end.
