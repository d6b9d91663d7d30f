var s: string;
begin
  SetLength(s, MaxInt);  // expect-runtime-error: (3:3): Out Of Memory
end.
