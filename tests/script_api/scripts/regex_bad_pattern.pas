program BadPattern;
// A pattern that does not compile ends the run with the wrapper's error.
{$I writeln.inc}
var
  S: string;
begin
  WriteLn('before');  // expect: before
  ObterStringRegEx('abc', 'a(b', S);
  WriteLn('not reached');
end.
// expect-runtime-error: Error in regular expression at offset 3: missing closing parenthesis
