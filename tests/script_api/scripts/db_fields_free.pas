program DbFieldsFree;
// The field list belongs to its dataset: freeing it is refused with a clear
// error (also through a cast to TObject) and the dataset goes on working.
{$I writeln.inc}
var
  cds: TClientDataSet;
  o: TObject;

begin
  cds := TClientDataSet.Create(nil);
  cds.Name := 'Notas';
  cds.FieldDefs.Add('Numero', ftInteger, 0, False);
  cds.CreateDataSet;
  cds.AppendRecord([7]);
  try
    cds.Fields.Free;
  except
    WriteLn(ExceptionParam);  // expect: Notas: The field list belongs to its dataset and cannot be freed
  end;
  o := cds.Fields;
  try
    o.Free;
  except
    WriteLn(ExceptionParam);  // expect: Cannot free an object the script did not create
  end;
  WriteLn(IntToStr(cds.Fields.Count) + ' ' + cds.Fields[0].AsString + ' ' + BoolToStr(cds.Fields.DataSet = cds, True));  // expect: 1 7 True
  cds.Free;
end.
