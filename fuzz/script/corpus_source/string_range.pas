var s: string;
begin
  s := 'abc';
  WriteLn('before');  // expect: before
  s[4] := 'x';        // expect-runtime-error: (5:3): Out of string range
  WriteLn('after');
end.
