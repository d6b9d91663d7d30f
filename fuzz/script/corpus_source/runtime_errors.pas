var a: array of Integer; i: Integer;
begin
  SetLength(a, 2);
  try a[2] := 1; except WriteLn(ExceptionToString(ExceptionType, ExceptionParam)); end;  // expect: Out Of Range
  try i := 0; i := 5 div i; except WriteLn(IntToStr(Ord(ExceptionType))); end;  // expect: 15
  try SetLength(a, MaxInt); except WriteLn(ExceptionToString(ExceptionType, '')); end;  // expect: Out Of Memory
  WriteLn(IntToStr(Length(a)));  // expect: 2
  i := StrToInt('12x');          // expect-runtime-error: (8:3): Exception: '12x' is not a valid integer value
end.
