program Basics;
var i, s: Integer;
    t: string;
function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;
begin
  s := 0;
  for i := 1 to 10 do s := s + i;
  WriteLn(IntToStr(s));        // expect: 55
  WriteLn(IntToStr(Fib(20)));  // expect: 6765
  t := 'ab';
  t := t + 'c' + IntToStr(7);
  WriteLn(t);                  // expect: abc7
  WriteLn(IntToStr(7 / 2));    // expect: 3
end.
