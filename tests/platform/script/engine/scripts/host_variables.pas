// Host variables used from routines and event handlers of a program that also
// has globals of its own: the shape of every real conversion script.
var
  n: Integer;
  log: string;
  watched: TStringList;

procedure Say(const s: string);
begin
  Output := Output + s;
  n := n + 1;
end;

function City: string;
begin
  Result := Params.Values['Cidade'];
end;

procedure Changed(Sender: TObject);
begin
  Say('[' + IntToStr(TStringList(Sender).Count) + ']');
  log := log + Input;
end;

procedure Nested;
begin
  Say(Params.Values['Metodo']);
end;

begin
  n := 0;
  Say(Input);
  Say(' ' + City + ' ');
  Nested;
  watched := TStringList.Create;
  watched.OnChange := @Changed;
  watched.Add('a');
  watched.Add('b');
  watched.Free;
  Params.Add('Extra=1');
  WriteLn(Output);
  WriteLn(IntToStr(n) + ' ' + log);
  WriteLn(Params.Values['Extra'] + ' ' + IntToStr(Params.Count));
end.
// expect: entrada X Y[1][2]
// expect: 5 entradaentrada
// expect: 1 3
