// `s := s + F(...)`: the right-hand side runs first and sees the target as it
// was; its value is then appended to the target as the right-hand side left
// it. A value shared with another variable never changes behind its back.
var G, Shared: string; i: Integer;

function Tag(const s: string): string;
begin
  Result := '<' + s + '>';
end;

function ReadsG: string;
begin
  Result := '[' + IntToStr(Length(G)) + ']';
end;

function AssignsG: string;
begin
  G := 'lost';
  Result := '!';
end;

function AppendsToG: string;
begin
  G := G + 'in';
  Result := '+';
end;

function ReturnsG: string;
begin
  Result := G;
end;

function Fails(k: Integer): string;
begin
  if k = 2 then RaiseException(erCustomError, 'boom');
  Result := IntToStr(k);
end;

procedure AddTo(var s: string; n: Integer);
var k: Integer;
begin
  for k := 1 to n do s := s + Tag(IntToStr(k));
end;

function Local: string;
var s: string; k: Integer;
begin
  s := '';
  for k := 1 to 3 do s := s + Tag(IntToStr(k)) + ';';
  Result := s;
end;

procedure InRoutine;
begin
  G := 'r';
  G := G + ReadsG + ReadsG;
  WriteLn(G);
  G := 'ab';
  G := G + AssignsG;
  WriteLn(G);
end;

begin
  G := '';
  for i := 1 to 3 do G := G + 'x' + Tag(IntToStr(i)) + 'y';
  WriteLn(G);                          // expect: x<1>yx<2>yx<3>y
  G := 'ab';
  G := G + ReadsG;
  WriteLn(G);                          // expect: ab[2]
  G := 'ab';
  G := G + AssignsG + AssignsG;
  WriteLn(G);                          // expect: lost!!
  G := 'ab';
  G := G + AppendsToG;
  WriteLn(G);                          // expect: abin+
  G := 'ab';
  G := G + ReturnsG;
  WriteLn(G);                          // expect: abab
  G := 'ab';
  Shared := G;
  G := G + Tag('c');
  WriteLn(Shared + ' ' + G);           // expect: ab ab<c>
  Shared := '';
  G := '';
  for i := 1 to 3 do
  begin
    G := G + Tag(IntToStr(i));
    if i = 2 then Shared := G;
  end;
  WriteLn(Shared + ' ' + G);           // expect: <1><2> <1><2><3>
  G := 'k';
  try
    for i := 1 to 3 do G := G + Fails(i);
  except
    WriteLn(G + ' ' + ExceptionParam);  // expect: k1 boom
  end;
  WriteLn(Local);                      // expect: <1>;<2>;<3>;
  G := 'v';
  AddTo(G, 2);
  WriteLn(G);                          // expect: v<1><2>
  InRoutine;                           // expect: r[1][1]
                                       // expect: lost!
end.
