var a: array[1..2000] of array[1..1000] of Integer;
begin
  a[1][1] := 1;
end.
// expect-compile-error: is too large
