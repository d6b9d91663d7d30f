program DialogsHeadless;
// Every dialog routine answers at once: messages go to the diagnostic
// channel, each question gets its default answer.
{$I writeln.inc}
var
  s: string;
  f: TForm;
  i: Integer;
begin
  ShowMessage('mensagem');
  ShowMessageFmt('nota %d de %s', [7, 'Recife']);
  ShowMessagePos('posicionada', 10, 20);
  WriteLn(IntToStr(MessageDlg('Confirma?', mtConfirmation, mbYesNoCancel, 0)));  // expect: 6
  WriteLn(IntToStr(MessageDlg('Ok?', mtInformation, mbOKCancel, 0)));  // expect: 1
  WriteLn(IntToStr(MessageDlg('Ok e sim', mtWarning, [mbYes, mbOK], 0)));  // expect: 1
  WriteLn(IntToStr(MessageDlg('Falhou', mtError, mbAbortRetryIgnore, 0)));  // expect: 4
  WriteLn(IntToStr(MessageDlg('Ignorar', mtError, mbAbortIgnore, 0)));  // expect: 3
  WriteLn(IntToStr(MessageDlg('Nada', mtCustom, [], 0)));  // expect: 0
  WriteLn(IntToStr(MessageDlgPos('Pos', mtConfirmation, [mbNo, mbCancel], 0, 5, 5)));  // expect: 7
  WriteLn(IntToStr(MessageDlgPosHelp('Ajuda', mtConfirmation, mbYesAllNoAllCancel, 0, 5, 5, 'ajuda.hlp')));  // expect: 6
  WriteLn(InputBox('Título', 'Valor:', 'padrão'));  // expect: padrão
  s := 'antes';
  WriteLn(BoolToStr(InputQuery('Título', 'Valor:', s), True) + ' ' + s);  // expect: False antes
  s := 'nota.xml';
  WriteLn(BoolToStr(PromptForFileName(s, 'XML|*.xml', 'xml', 'Abrir', '/tmp', False), True) + ' ' + s);  // expect: False nota.xml
  WriteLn(BoolToStr(PromptForFileName(s, '', '', '', '', True), True));  // expect: False
  f := CreateMessageDialog('Apagar?', mtConfirmation, [mbYes, mbNo]);
  WriteLn(f.Caption + ' ' + IntToStr(f.ControlCount));  // expect: Confirmação 3
  WriteLn(TLabel(f.FindComponent('Message')).Caption);  // expect: Apagar?
  for i := 1 to f.ControlCount - 1 do
    WriteLn(TButton(f.Controls[i]).Name + ' ' + IntToStr(TButton(f.Controls[i]).ModalResult) + ' ' + BoolToStr(TButton(f.Controls[i]).Default, True));
  // expect: Yes 6 True
  // expect: No 7 False
  WriteLn(IntToStr(f.ShowModal) + ' ' + IntToStr(f.ModalResult));  // expect: 2 2
  f.Free;
  WriteLn('fim');  // expect: fim
end.
