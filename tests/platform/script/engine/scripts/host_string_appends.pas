// The host's Output read and appended in place: routines on the right of an
// append see it unchanged, and its length and characters are read directly.
function Seen: string;
begin
  Result := '(' + IntToStr(Length(Output));
  if Length(Output) > 0 then Result := Result + Output[Length(Output)];
  Result := Result + ')';
end;

function Logs: string;
begin
  Output := Output + '+';
  Result := '!';
end;

var i: Integer;
begin
  Output := 'ab';
  Output := Output + Seen + Seen;
  WriteLn(Output);                       // expect: ab(2b)(2b)
  Output := 'ab';
  Output := Output + Logs + '.';
  WriteLn(Output);                       // expect: ab+!.
  Output := '';
  for i := 1 to 3 do Output := Output + Seen;
  WriteLn(Output);                       // expect: (0)(3))(7))
  WriteLn(IntToStr(Ord(Output[1])) + ' ' + Output[Length(Output)]);  // expect: 40 )
  try
    WriteLn(Output[Length(Output) + 1]);
  except
    WriteLn(ExceptionParam);             // expect: Out of string range
  end;
  Output := '';
  try
    WriteLn(Output[1]);
  except
    WriteLn(ExceptionParam);             // expect: Out of string range
  end;
end.
