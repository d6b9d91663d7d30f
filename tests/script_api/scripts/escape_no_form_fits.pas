program EscapeNoFormFits;
// A constant is neither an object nor a variable to convert in place.
var
  Esc: TzelEscUn;
begin
  Esc := TzelEscUn.Create;
  Esc.escape('São Paulo');
end.
// expect-compile-error: There is no overloaded version of 'escape' that can be called with these arguments
