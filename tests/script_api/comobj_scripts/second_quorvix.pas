program SecondQuorvix;
// A script drives a second Quorvix object of its own, created by ProgID from
// the registry file, with its own load and output scripts (Params: Inner).
{$I writeln.inc}
var q, image: Variant; inner: string;
begin
  inner := Params.Values['Inner'];
  q := CreateOleObject('Quorvix_events.Quorvix');
  q.PathScript := inner;
  q.PathXsd := inner;
  if q.PathScript = inner then WriteLn('PathScript set');  // expect: PathScript set
  WriteLn(q.Execute('carga', 'saida', 'conteúdo', 'Cidade=Recife'));  // expect: carga(conteúdo) saida(Recife)
  // A compiled image travels as a WideString Variant, unchanged both ways.
  image := q.CompileScript('begin Output := ''compilado: '' + Input; end.');
  WriteLn(q.ExecuteCompiled(image, 'ação', ''));  // expect: compilado: ação
  // A failure inside the object reaches the script with the object's message.
  try
    q.Execute('naoexiste', 'saida', '', '');
    WriteLn('not reached');
  except
    if Pos('naoexiste', ExceptionParam) > 0 then WriteLn('caught: the script is missing');  // expect: caught: the script is missing
  end;
  q := Unassigned;
  WriteLn('released');  // expect: released
end.
