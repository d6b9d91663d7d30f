program Integers;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var a, b, c: Integer;
begin
  a := -7; b := 2; c := 3;
  WriteLn(IntToStr(a div b));        // expect: -3
  WriteLn(IntToStr(a mod c));        // expect: -1
  WriteLn(IntToStr(7 mod -2));       // expect: 1
  WriteLn(IntToStr(1 shl 4));        // expect: 16
  WriteLn(IntToStr(255 shr 4));      // expect: 15
  WriteLn(IntToStr(2 + 3 * 4));      // expect: 14
  WriteLn(IntToStr((2 + 3) * 4));    // expect: 20
  WriteLn(IntToStr(-a * b - c));     // expect: 11
  WriteLn(IntToStr(a xor b));        // expect: -5
  WriteLn(IntToStr(a and 255));      // expect: 249
  WriteLn(IntToStr(a or 1));         // expect: -7
  WriteLn(IntToStr(High(Integer)));  // expect: 2147483647
  WriteLn(IntToStr(Low(Integer)));   // expect: -2147483648
  WriteLn(IntToStr(High(Int64)));    // expect: 9223372036854775807
  WriteLn(IntToStr(Ord('A')) + Chr(66));  // expect: 65B
  WriteLn(IntToStr(StrToIntDef('12x', -1)));  // expect: -1
  WriteLn(IntToStr(StrToInt('$FF')));        // expect: 255
  WriteLn(IntToStr(StrToInt(' 42')));        // expect: 42
  WriteLn(IntToHex(255, 4));                 // expect: 00FF
end.
