program Money;
// XSD money values and loose money texts.
{$I writeln.inc}
procedure Any(const S: string);
begin
  try
    WriteLn('[' + S + '] ' + CurrToStr(AnyCurrencyToCurrency(S)));
  except
    WriteLn('[' + S + '] ' + ExceptionParam);
  end;
end;

begin
  Any('1.234,56');  // expect: [1.234,56] Favor usar apenas um delimitador para o valor monetário
  Any('  ');  // expect: [  ] 0
  Any('');  // expect: [] 0
  Any('10.5');  // expect: [10.5] 10,5
  Any('10,5');  // expect: [10,5] 10,5
  // Rounded at the fifth decimal of the double (neither is an exact tie).
  Any('0.00005');  // expect: [0.00005] 0,0001
  Any('0.00014');  // expect: [0.00014] 0,0001
  Any('abc');  // expect: [abc] 'abc' is not a valid floating point value
  WriteLn(FloatToStr(XsdCurrencyToCurrency('1234.5')));  // expect: 1234,5
  try
    XsdCurrencyToCurrency('1,234.5');
  except
    WriteLn(ExceptionParam);  // expect: '1,234,5' is not a valid floating point value
  end;
  WriteLn(CurrencyToXsdCurrency(0) + ' ' + CurrencyToXsdCurrency(1234.567) + ' ' + CurrencyToXsdCurrency(1234.5) + ' ' + CurrencyToXsdCurrency(-2.005));  // expect: 0.00 1234.57 1234.50 -2.00
  WriteLn(CurrencyToXsdCurrency(1234567890.5));  // expect: 1234567890.50
  WriteLn(CurrencyToXsdCurrencyExtended(12.3456, 15, 3) + ' ' + CurrencyToXsdCurrencyExtended(12345.6, 3, 2));  // expect: 12.346 1.23E4
end.
