program Routines;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var g, r: Integer; s: string;
function IsOdd(n: Integer): Boolean; forward;
function IsEven(n: Integer): Boolean;
begin
  if n = 0 then Result := True else Result := IsOdd(n - 1);
end;
function IsOdd(n: Integer): Boolean;
begin
  if n = 0 then Result := False else Result := IsEven(n - 1);
end;
function Fact(n: Integer): Int64;
begin
  if n <= 1 then Result := 1 else Result := Fact(n - 1) * n;
end;
procedure Swap(var a, b: Integer);
var t: Integer;
begin
  t := a; a := b; b := t;
end;
procedure Get(out v: Integer);
begin
  v := 42;
end;
procedure Change(x: Integer; const y: string);
begin
  x := x + 1;
  s := y + IntToStr(x);
end;
function Ack(m, n: Integer): Integer;
begin
  if m = 0 then Result := n + 1
  else if n = 0 then Result := Ack(m - 1, 1)
  else Result := Ack(m - 1, Ack(m, n - 1));
end;
begin
  if IsEven(10) and IsOdd(7) then WriteLn('parity');   // expect: parity
  WriteLn(IntToStr(Fact(20)));                         // expect: 2432902008176640000
  g := 1; r := 2;
  Swap(g, r);
  WriteLn(IntToStr(g) + IntToStr(r));                  // expect: 21
  Get(g);
  WriteLn(IntToStr(g));                                // expect: 42
  Change(g, 'v');
  WriteLn(IntToStr(g) + ' ' + s);                      // expect: 42 v43
  WriteLn(IntToStr(Ack(2, 3)));                        // expect: 9
end.
