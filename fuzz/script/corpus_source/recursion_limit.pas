function Deep(n: Integer): Integer;
begin
  Result := Deep(n + 1) + 1;
end;
begin
  WriteLn('go');  // expect: go
  Deep(0);        // expect-runtime-error: Out Of Stack Range
end.
