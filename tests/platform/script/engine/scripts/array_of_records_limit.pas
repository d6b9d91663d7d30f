type TBig = record a: array[1..500] of array[1..1000] of Integer; end;
var arr: array of TBig;
begin
  SetLength(arr, 2);
  WriteLn(IntToStr(Length(arr)));   // expect: 2
  SetLength(arr, 100);              // expect-runtime-error: (6:3): Out Of Memory
end.
