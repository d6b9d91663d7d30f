// Where the engine differs from Free Pascal on purpose.
var b: Byte; i, n: Integer; l: Int64; s: string;
function Side: Integer;
begin
  n := n + 1;
  Result := 2;
end;
begin
  WriteLn(IntToStr(7 / 2));             // expect: 3
  b := 200;
  WriteLn(IntToStr(b + b));             // expect: 144
  i := 1; l := 4294967296;
  WriteLn(IntToStr(i + l));             // expect: 1
  i := 1;
  WriteLn(IntToStr(i shl 31));          // expect: -2147483648
  n := 0;
  for i := 1 to Side do ;
  WriteLn(IntToStr(n) + ' ' + IntToStr(i));  // expect: 3 3
  for i := 1 to 3 do i := i + 1;
  WriteLn(IntToStr(i));                 // expect: 5
  s := 'x';
  case s of 'x': WriteLn('string case'); end;  // expect: string case
  WriteLn(IntToStr(Round(2.5) + Round(-0.5)));  // expect: 2
  b := 255;
  for b := 250 to 255 do n := b;
  WriteLn(IntToStr(b));                 // expect: 255
end.
