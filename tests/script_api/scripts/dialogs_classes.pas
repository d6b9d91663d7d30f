program DialogsClasses;
// The dialog classes hold what they are given; Execute answers False at
// once and runs no handler; the owner frees them.
{$I writeln.inc}
var
  owner: TComponent;
  o: TOpenDialog;
  sv: TSaveDialog;
  c: TColorDialog;
  fd: TFontDialog;
  p: TPrintDialog;
  ps: TPageSetupDialog;
  fi: TFindDialog;
  r: TReplaceDialog;
  ft: TFont;
  wasShown: Boolean;

procedure Shown(Sender: TObject);
begin
  wasShown := True;
end;

begin
  owner := TComponent.Create(nil);
  o := TOpenDialog.Create(owner);
  o.FileName := 'nota.xml';
  o.Filter := 'XML|*.xml';
  o.Title := 'Abrir';
  o.OnShow := @Shown;
  WriteLn(BoolToStr(ofHideReadOnly in o.Options, True) + ' ' + BoolToStr(ofReadOnly in o.Options, True) + ' ' + IntToStr(o.FilterIndex));  // expect: True False 1
  o.Options := [ofFileMustExist];
  o.HistoryList.Add('a.xml');
  WriteLn(BoolToStr(o.Execute, True) + ' ' + BoolToStr(wasShown, True) + ' ' + o.FileName + ' ' + IntToStr(o.Files.Count) + ' ' + IntToStr(o.HistoryList.Count));  // expect: False False nota.xml 0 1
  WriteLn(BoolToStr(ofFileMustExist in o.Options, True) + ' ' + BoolToStr(ofHideReadOnly in o.Options, True) + ' ' + IntToStr(o.Handle));  // expect: True False 0
  sv := TSaveDialog.Create(owner);
  sv.DefaultExt := 'txt';
  WriteLn(BoolToStr(sv.Execute, True) + ' ' + sv.DefaultExt + ' ' + BoolToStr(sv is TOpenDialog, True));  // expect: False txt True
  c := TColorDialog.Create(owner);
  c.Color := 255;
  c.CustomColors.Add('ColorA=FFFFFF');
  c.Options := [cdFullOpen];
  WriteLn(IntToStr(c.Color) + ' ' + c.CustomColors[0] + ' ' + BoolToStr(cdFullOpen in c.Options, True));  // expect: 255 ColorA=FFFFFF True
  fd := TFontDialog.Create(owner);
  ft := TFont.Create;
  ft.Name := 'Arial';
  ft.Size := 12;
  fd.Font := ft;
  ft.Free;
  fd.Device := fdBoth;
  WriteLn(fd.Font.Name + ' ' + IntToStr(fd.Font.Size) + ' ' + BoolToStr(fdEffects in fd.Options, True) + ' ' + BoolToStr(fd.Device = fdBoth, True) + ' ' + BoolToStr(fd.Execute, True));  // expect: Arial 12 True True False
  p := TPrintDialog.Create(owner);
  p.Copies := 2;
  p.PrintRange := prPageNums;
  p.Options := [poPageNums];
  WriteLn(IntToStr(p.Copies) + ' ' + BoolToStr(p.PrintRange = prPageNums, True) + ' ' + BoolToStr(p.Execute, True));  // expect: 2 True False
  ps := TPageSetupDialog.Create(owner);
  ps.MarginLeft := 15;
  ps.Units := pmMillimeters;
  WriteLn(IntToStr(ps.MarginLeft) + ' ' + BoolToStr(ps.GetDefaults, True) + ' ' + BoolToStr(psoDefaultMinMargins in ps.Options, True));  // expect: 15 False True
  fi := TFindDialog.Create(owner);
  fi.FindText := 'NFS-e';
  fi.Left := 3;
  WriteLn(fi.FindText + ' ' + IntToStr(fi.Left) + ' ' + IntToStr(fi.Top) + ' ' + BoolToStr(frDown in fi.Options, True) + ' ' + BoolToStr(fi.Execute, True));  // expect: NFS-e 3 -1 True False
  fi.CloseDialog;
  r := TReplaceDialog.Create(owner);
  WriteLn(BoolToStr(r is TFindDialog, True) + ' ' + BoolToStr(TPrinterSetupDialog.Create(owner).Execute, True) + ' ' + IntToStr(MaxCustomColors));  // expect: True False 16
  WriteLn(IntToStr(owner.ComponentCount));  // expect: 9
  owner.Free;
end.
