// Integer arithmetic in the left operand's type, wrapping, division rules.
var b: Byte; w: Word; i, j: Integer; c: Cardinal; l: Int64; si: ShortInt;
begin
  b := 200; b := b + 100;
  WriteLn(IntToStr(b));                 // expect: 44
  b := 16; b := b * 20;
  WriteLn(IntToStr(b));                 // expect: 64
  w := 65535; Inc(w);
  WriteLn(IntToStr(w));                 // expect: 0
  i := 2147483647; Inc(i);
  WriteLn(IntToStr(i));                 // expect: -2147483648
  i := 100000; i := i * 100000;
  WriteLn(IntToStr(i));                 // expect: 1410065408
  c := 0; Dec(c);
  WriteLn(IntToStr(c));                 // expect: 4294967295
  l := 1; l := l shl 40;
  WriteLn(IntToStr(l));                 // expect: 1099511627776
  i := -7;
  WriteLn(IntToStr(i div 2));           // expect: -3
  WriteLn(IntToStr(i mod 3));           // expect: -1
  WriteLn(IntToStr(7 mod -2));          // expect: 1
  i := 7; j := 2;
  WriteLn(IntToStr(i / j));             // expect: 3
  WriteLn(IntToStr(30 / 100));          // expect: 0
  i := -1;
  WriteLn(IntToStr(i shr 28));          // expect: 15
  si := -1;
  WriteLn(IntToStr(si shr 1));          // expect: 127
  WriteLn(IntToStr(1 shl 4));           // expect: 16
  WriteLn(IntToStr(255 shr 4));         // expect: 15
  WriteLn(IntToStr(2 + 3 * 4));         // expect: 14
  i := 5; Inc(i, 10); Dec(i, 3);
  WriteLn(IntToStr(i));                 // expect: 12
  WriteLn(IntToStr(not 0));             // expect: -1
  b := 5; b := not b;
  WriteLn(IntToStr(b));                 // expect: 250
  WriteLn(IntToStr(High(Integer)) + ' ' + IntToStr(Low(Integer)));  // expect: 2147483647 -2147483648
  WriteLn(IntToStr(Ord('A')) + Chr(66));  // expect: 65B
  WriteLn(IntToHex(255, 4));            // expect: 00FF
  i := 300; b := i;
  WriteLn(IntToStr(b));                 // expect: 44
end.
