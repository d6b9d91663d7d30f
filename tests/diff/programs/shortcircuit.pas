program ShortCircuit;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var calls: Integer; b: Boolean;
function Touch(v: Boolean): Boolean;
begin
  calls := calls + 1;
  Result := v;
end;
begin
  calls := 0;
  b := False and Touch(True);
  WriteLn(IntToStr(calls));            // expect: 0
  b := Touch(False) and Touch(True);
  WriteLn(IntToStr(calls));            // expect: 1
  b := Touch(True) or Touch(True);
  WriteLn(IntToStr(calls));            // expect: 2
  b := Touch(False) or Touch(True);
  WriteLn(IntToStr(calls));            // expect: 4
  if b then WriteLn('true');           // expect: true
  if Touch(True) and Touch(False) then WriteLn('no') else WriteLn('else');  // expect: else
  WriteLn(IntToStr(calls));            // expect: 6
  if not (Touch(False) and Touch(True)) then WriteLn('not');  // expect: not
  WriteLn(IntToStr(calls));            // expect: 7
end.
