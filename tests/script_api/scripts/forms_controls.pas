program FormsControls;
// A form with controls: owned by the form and freed with it, placed in
// their parents, holding their properties; nothing waits for a user.
{$I writeln.inc}
var
  f: TForm;
  pn: TPanel;
  l: TLabel;
  e: TEdit;
  b: TButton;
  m: TMemo;
  k: TCheckBox;
  closes: Integer;

procedure Clicked(Sender: TObject);
begin
  WriteLn('clique ' + TComponent(Sender).Name);
end;

procedure Closing(Sender: TObject; var Action: TCloseAction);
begin
  closes := closes + 1;
  if closes = 2 then Action := caNone;
end;

begin
  Application.Title := 'Conversor';
  Application.ProcessMessages;
  WriteLn(Application.Title + ' ' + BoolToStr(Application.ExeName <> '', True) + ' ' + BoolToStr(Application.Terminated, True));  // expect: Conversor True False
  WriteLn(IntToStr(Application.MessageBox('Continuar?', 'Pergunta', MB_YESNO)));  // expect: 6
  WriteLn(IntToStr(Application.MessageBox('Tentar?', 'Pergunta', MB_RETRYCANCEL or MB_DEFBUTTON2)));  // expect: 2
  WriteLn(IntToStr(Application.MessageBox('Aviso', 'Pergunta', MB_OK or MB_ICONWARNING)));  // expect: 1

  f := TForm.Create(Application);
  f.Name := 'Principal';
  f.Caption := 'Nota';
  f.SetBounds(10, 20, 300, 200);
  pn := TPanel.Create(f);
  pn.Parent := f;
  pn.Caption := 'painel';
  l := TLabel.Create(f);
  l.Name := 'Rotulo';
  l.Parent := pn;
  l.Caption := 'Número:';
  e := TEdit.Create(f);
  e.Parent := pn;
  e.Text := '123';
  e.Enabled := False;
  b := TButton.Create(f);
  b.Name := 'Ok';
  b.Parent := f;
  b.Caption := 'OK';
  b.ModalResult := mrOk;
  b.OnClick := @Clicked;
  m := TMemo.Create(f);
  m.Parent := f;
  m.Lines.Add('primeira');
  m.Lines.Add('segunda');
  k := TCheckBox.Create(f);
  k.Parent := f;
  k.Checked := True;
  WriteLn(IntToStr(f.Left) + ' ' + IntToStr(f.Top) + ' ' + IntToStr(f.Width) + ' ' + IntToStr(f.Height) + ' ' + f.Caption + ' ' + BoolToStr(f.Visible, True));  // expect: 10 20 300 200 Nota False
  WriteLn(IntToStr(f.ComponentCount) + ' ' + IntToStr(f.ControlCount) + ' ' + IntToStr(pn.ControlCount));  // expect: 6 4 2
  WriteLn(TPanel(l.Parent).Caption + ' ' + TLabel(f.FindComponent('rotulo')).Caption + ' ' + e.Text + ' ' + BoolToStr(e.Enabled, True));  // expect: painel Número: 123 False
  WriteLn(IntToStr(m.Lines.Count) + ' ' + m.Lines[1] + ' ' + BoolToStr(k.Checked, True) + ' ' + BoolToStr(f.Controls[0] = pn, True));  // expect: 2 segunda True True
  f.Show;
  WriteLn(BoolToStr(f.Visible, True));  // expect: True
  b.Click;  // expect: clique Ok
  WriteLn(IntToStr(f.ModalResult));  // expect: 1
  WriteLn(IntToStr(f.ShowModal) + ' ' + IntToStr(f.ModalResult));  // expect: 2 2
  f.OnClose := @Closing;
  f.Close;
  WriteLn(BoolToStr(f.Visible, True));  // expect: False
  f.Show;
  f.Close;
  WriteLn(BoolToStr(f.Visible, True) + ' ' + IntToStr(closes));  // expect: True 2
  // A control moved to another parent leaves the first.
  e.Parent := f;
  WriteLn(IntToStr(pn.ControlCount) + ' ' + IntToStr(f.ControlCount));  // expect: 1 5
  // Freeing a control takes it out of its owner and its parent.
  k.Free;
  WriteLn(IntToStr(f.ComponentCount) + ' ' + IntToStr(f.ControlCount));  // expect: 5 4
  try
    pn.Parent := TPanel(l.Parent);
  except
    WriteLn(ExceptionParam);  // expect: A control cannot have itself as its parent
  end;
  f.Free;
  WriteLn(IntToStr(Application.ComponentCount));  // expect: 0
  // A form freed by its own release; one without owner freed by the script.
  f := TForm.Create(Application);
  f.Release;
  f := TForm.Create(nil);
  TButton.Create(nil).Parent := f;
  f.Free;
  WriteLn(IntToStr(Application.ComponentCount));  // expect: 0
  Application.Terminate;
  WriteLn(BoolToStr(Application.Terminated, True));  // expect: True
end.
