program SmallHelpers;
// PadC, IntInArray, MaxDouble / MinDouble, ExtractXMLIndent, OutputDebugString.
{$I writeln.inc}
var
  A: array of Integer;
begin
  WriteLn(PadC('7', 3, '0', True) + ' ' + PadC('7', 3, '*', False) + ' ' + PadC('1234', 3, '0', True) + ' [' + PadC('', -5, 'x', True) + ']');  // expect: 007 7** 1234 []
  WriteLn(BoolToStr(IntInArray(3, [1, 2, 3]), True) + ' ' + BoolToStr(IntInArray(4, [1, 2, 3]), True));  // expect: True False
  SetLength(A, 0);
  WriteLn(BoolToStr(IntInArray(0, A), True));  // expect: False
  SetLength(A, 2);
  A[1] := -7;
  WriteLn(BoolToStr(IntInArray(-7, A), True) + ' ' + BoolToStr(IntInArray(0, A), True));  // expect: True True
  WriteLn(FloatToStr(MaxDouble(1.5, -2)) + ' ' + FloatToStr(MinDouble(1.5, -2)) + ' ' + FloatToStr(MaxDouble(3, 3)));  // expect: 1,5 -2 3
  WriteLn(ExtractXMLIndent('<a>' + #13#10 + #9 + '<b>  texto  </b>' + #13#10 + '</a>'));  // expect: <a><b>texto  </b></a>
  // Single CR or LF characters stay; a tab between '>' and a blank goes first.
  WriteLn(StringReplace(StringReplace(ExtractXMLIndent('<a>' + #13 + ' x' + #10 + '>' + #9 + ' y'), #13, '\r', [rfReplaceAll]), #10, '\n', [rfReplaceAll]));  // expect: <a>\r x\n>y
  OutputDebugString('only the diagnostic sink sees this');
  WriteLn('done');  // expect: done
end.
