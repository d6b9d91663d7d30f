// Late-bound members on Variants that hold no automation object: each call is
// a run-time error the script can catch, and nothing is called.
var v, r: Variant; i: Integer;
procedure Try1(const what: string; var x: Variant);
begin
  try
    r := x.Item(1, 'a').Next;
    WriteLn('not reached');
  except
    WriteLn(what + ': ' + IntToStr(Ord(ExceptionType)) + ' ' + ExceptionParam);
  end;
end;
begin
  Try1('empty', v);        // expect: empty: 23 Variant of type (Empty) is not an automation object: cannot call 'Item'
  v := Null;
  Try1('null', v);         // expect: null: 23 Variant of type (Null) is not an automation object: cannot call 'Item'
  v := 'text';
  Try1('string', v);       // expect: string: 23 Variant of type (String) is not an automation object: cannot call 'Item'
  for i := 1 to 3 do
  begin
    v := i;
    try
      v.Value := v.Count + i;
    except
      WriteLn(ExceptionParam);  // expect: Variant of type (Integer) is not an automation object: cannot call 'Count'
      // expect: Variant of type (Integer) is not an automation object: cannot call 'Count'
      // expect: Variant of type (Integer) is not an automation object: cannot call 'Count'
    end;
  end;
  try
    v.Items[i] := 'x';
  except
    WriteLn(ExceptionParam);    // expect: Variant of type (Integer) is not an automation object: cannot call 'Items'
  end;
  v.Close;
  WriteLn('not reached');
end.
// expect-runtime-error: Interface not supported: Variant of type (Integer) is not an automation object: cannot call 'Close'
