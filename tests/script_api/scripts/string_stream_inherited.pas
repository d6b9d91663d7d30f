program StringStreamInherited;
// TzelStringStream is a TStringStream: the Classes plug-in's stream members
// work on the same bytes as its own members, with its rules (a write cuts the
// string after it, a seek stays within 0..Size).
{$I writeln.inc}
var
  St: TzelStringStream;
  M: TMemoryStream;
  S: TStream;
  Buf: string;

function Shown(const Text: string): string;
begin
  Result := StringReplace(Text, #13, '|', [rfReplaceAll]);
end;

begin
  St := TzelStringStream.Create;
  St.Add('um');
  St.Add('dois');
  WriteLn(IntToStr(St.Size) + ' ' + IntToStr(St.Position) + ' ' + Shown(St.DataString));  // expect: 8 8 um|dois|
  WriteLn(BoolToStr(St is TStringStream, True) + ' ' + BoolToStr(St is TStream, True));  // expect: True True

  // Reads from the start, then a write in the middle cuts off what follows.
  WriteLn(IntToStr(St.Seek(0, soFromBeginning)) + ' ' + IntToStr(St.Read(Buf, 3)) + ' ' + Shown(Buf));  // expect: 0 3 um|
  WriteLn(IntToStr(St.Write('tres', 4)) + ' ' + IntToStr(St.Position) + ' ' + IntToStr(St.Size));  // expect: 4 7 7
  St.WriteBuffer(#13, 1);
  WriteLn(Shown(St.DataString) + ' ' + IntToStr(St.Count) + ' ' + St.Items[1] + ' [' + St.Items[2] + ']');  // expect: um|tres| 2 tres []

  // Seeks are clamped instead of raising or passing the end.
  WriteLn(IntToStr(St.Seek(100, soFromBeginning)) + ' ' + IntToStr(St.Seek(-100, soFromCurrent)) + ' ' + IntToStr(St.Seek(-2, soFromEnd)));  // expect: 8 0 6
  St.Position := 50;
  WriteLn(IntToStr(St.Position));  // expect: 8
  St.ReadBuffer(Buf, 0);
  try
    St.ReadBuffer(Buf, 1);
  except
    WriteLn(ExceptionParam);  // expect: Stream read error
  end;

  // Copies out to a memory stream (all of it with count 0) and back in.
  M := TMemoryStream.Create;
  WriteLn(IntToStr(M.CopyFrom(St, 0)) + ' ' + IntToStr(M.Size) + ' ' + IntToStr(St.Position));  // expect: 8 8 8
  M.Position := 3;
  St.Position := 0;
  WriteLn(IntToStr(St.CopyFrom(M, 4)) + ' ' + Shown(St.DataString) + ' ' + IntToStr(St.Count));  // expect: 4 tres 2
  St.Add('cinco');
  WriteLn(Shown(St.DataString) + ' [' + St.Items[0] + '] ' + IntToStr(St.Count));  // expect: trescinco| [trescinco] 3

  // Through a TStream variable, and resized through Size.
  S := St;
  S.Size := 4;
  WriteLn(IntToStr(S.Position) + ' ' + St.DataString + ' [' + St.Items[0] + ']');  // expect: 4 tres []
  WriteLn(BoolToStr(S is TzelStringStream, True) + ' ' + IntToStr(TzelStringStream(S).Count));  // expect: True 3
  M.Free;
  S.Free;
end.
