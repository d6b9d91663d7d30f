program EscapeIntegerArgument;
var
  Esc: TzelEscUn;
  N: Integer;
begin
  Esc := TzelEscUn.Create;
  N := 1;
  Esc.unescape(N);
end.
// expect-compile-error: There is no overloaded version of 'unescape' that can be called with these arguments
