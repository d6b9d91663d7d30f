// An embedder's dialog answerer sees every message and question a script
// asks, and its answers are what the script gets; without one the defaults
// answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/zelConverter.h"
#include "script_api/uPSI_Dialogs.h"
#include "script_api/uPSI_Forms.h"

namespace quorvix {
namespace {

// Swaps the dialogs a script can open for a recorder with fixed answers, then compares both what
// the script wrote to Output and which calls the recorder saw. An AnswererScope installs the
// recorder through a free function, not through the converter, so it must be alive while run()
// executes a script in a new TzelConverter. The second test uses the same helper with the recorder
// already removed, and the last one calls the default-answer functions directly, with no script.
class RecordingAnswerer : public TzelDialogAnswerer {
public:
  std::vector<std::string> seen;
  void Message(std::string_view text) override { seen.push_back("msg " + std::string(text)); }
  int MessageDlg(std::string_view text, TMsgDlgType, const TMsgDlgButtons& buttons) override {
    seen.push_back("dlg " + std::string(text));
    // The answer depends on the button set, which shows that the set reaches the answerer:
    // mbYesNoCancel holds No and gives 7, mbAbortIgnore does not and gives 3.
    return buttons.has(TMsgDlgBtn::mbNo) ? mrNo : mrAbort;
  }
  int MessageBox(std::string_view text, std::string_view caption, int) override {
    seen.push_back("box " + std::string(caption) + ": " + std::string(text));
    return mrRetry;
  }
  std::string InputBox(std::string_view, std::string_view prompt, std::string_view) override {
    seen.push_back("input " + std::string(prompt));
    return "digitado";
  }
  bool InputQuery(std::string_view, std::string_view, std::string& value) override {
    // Edits the caller's string in place, so 'velho' becomes 'velho+novo' in the script's
    // variable. This call is not recorded, which is why the table lists only the InputBox prompt
    // for that row.
    value += "+novo";
    return true;
  }
  bool ExecuteDialog(TCommonDialog& dialog) override {
    seen.push_back(std::string("exec ") + dialog.ClassName());
    // The cast must succeed for a TSaveDialog too: the PromptForFileName row records that class
    // and still expects this file name.
    if (auto* open = dynamic_cast<TOpenDialog*>(&dialog)) open->FileName = "escolhido.xml";
    return true;
  }
  int ShowModal(TForm& form) override {
    seen.push_back("modal " + form.Caption);
    // Only returns the result and leaves the form alone, so the "1 1" row also checks that the
    // caller stores it in ModalResult.
    return mrOk;
  }
};

// Puts the default back whatever the test does.
struct AnswererScope {
  explicit AnswererScope(std::shared_ptr<TzelDialogAnswerer> a) { SetDialogAnswerer(std::move(a)); }
  // Resets to no answerer, not to the previous one, so scopes must not be nested.
  ~AnswererScope() { SetDialogAnswerer(nullptr); }
};

// Wraps the body in a program that already declares s, f, o, n and the OnShow handler Shown, so a
// case holds statements only. An exception from the converter is not caught here and fails the
// test.
std::string run(const std::string& body) {
  TzelConverter conv;
  conv.ExecuteSource("program P;\nvar s: string; f: TForm; o: TOpenDialog; n: Integer;\n"
                     "procedure Shown(Sender: TObject); begin Output := Output + 'shown;'; end;\n"
                     "begin\n" + body + "\nend.",
                     "entrada", "");
  return conv.Output();
}

struct Case {
  const char* script;
  const char* output;
  // Expected records in call order; the comparison is exact, so an extra or missing call fails.
  std::vector<std::string> seen;
};

TEST(DialogAnswerer, AnInstalledAnswererAnswersEveryQuestion) {
  const std::vector<Case> cases = {
      {"ShowMessage('um'); ShowMessageFmt('%d-%s', [2, 'x']); ShowMessagePos('tres', 1, 1);", "",
       {"msg um", "msg 2-x", "msg tres"}},
      {"Output := IntToStr(MessageDlg('Apagar?', mtConfirmation, mbYesNoCancel, 0)) + ' ' +"
       " IntToStr(MessageDlgPos('Falha', mtError, mbAbortIgnore, 0, 1, 1));",
       "7 3", {"dlg Apagar?", "dlg Falha"}},
      {"Output := IntToStr(Application.MessageBox('Texto', 'Titulo', MB_OK));", "4", {"box Titulo: Texto"}},
      {"s := 'velho'; Output := InputBox('c', 'Valor:', 'padrao') + ' ' + BoolToStr(InputQuery('c', 'p', s), True) + ' ' + s;",
       "digitado True velho+novo", {"input Valor:"}},
      {"o := TOpenDialog.Create(nil); o.OnShow := @Shown; Output := Output + BoolToStr(o.Execute, True) + ' ' + o.FileName; o.Free;",
       "shown;True escolhido.xml", {"exec TOpenDialog"}},
      {"s := 'a.txt'; Output := BoolToStr(PromptForFileName(s, '', '', '', '', True), True) + ' ' + s;",
       "True escolhido.xml", {"exec TSaveDialog"}},
      {"f := TForm.Create(nil); f.Caption := 'Janela'; n := f.ShowModal; Output := IntToStr(n) + ' ' + IntToStr(f.ModalResult); f.Free;",
       "1 1", {"modal Janela"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // A new recorder for each case keeps earlier calls out of seen. The test holds its own shared
    // pointer so that it can read seen after the run.
    auto answerer = std::make_shared<RecordingAnswerer>();
    AnswererScope scope(answerer);
    EXPECT_EQ(run(c.script), c.output);
    EXPECT_EQ(answerer->seen, c.seen);
  }
}

TEST(DialogAnswerer, RemovingTheAnswererBringsTheDefaultsBack) {
  {
    AnswererScope scope(std::make_shared<RecordingAnswerer>());
  }
  // With the recorder gone, MessageDlg gives Yes (6), InputBox its default text, InputQuery False
  // with s untouched, and ShowModal 2.
  EXPECT_EQ(run("s := 'x'; Output := IntToStr(MessageDlg('?', mtConfirmation, mbYesNoCancel, 0)) + ' ' +"
                " InputBox('c', 'p', 'padrao') + ' ' + BoolToStr(InputQuery('c', 'p', s), True) + ' ' + s;"
                " f := TForm.Create(nil); Output := Output + ' ' + IntToStr(f.ShowModal); f.Free;"),
            "6 padrao False x 2");
}

TEST(DialogAnswerer, DefaultAnswersFollowTheFocusedButton) {
  struct Box {
    int flags;
    int answer;
  };
  // The low digit picks the button set and the 0x100 steps pick the focused button: 0x101 is
  // OK/Cancel with the second focused, so Cancel. 0x305 asks for a fourth button where there are
  // two and falls back to the first, Retry; the unknown set 0x7 answers OK.
  for (const Box& b : std::vector<Box>{{0x0, mrOk}, {0x1, mrOk}, {0x101, mrCancel}, {0x2, mrAbort},
                                       {0x202, mrIgnore}, {0x3, mrYes}, {0x203, mrCancel}, {0x104, mrNo},
                                       {0x5, mrRetry}, {0x305, mrRetry}, {0x7, mrOk}}) {
    SCOPED_TRACE(b.flags);
    EXPECT_EQ(DefaultMessageBoxResult(b.flags), b.answer);
  }
  using B = TMsgDlgBtn;
  // Cancel is listed first yet OK wins, so listing order does not decide.
  EXPECT_EQ(DefaultMessageDlgResult({B::mbCancel, B::mbOK}), mrOk);
  EXPECT_EQ(DefaultMessageDlgResult({B::mbNo, B::mbYes}), mrYes);
  EXPECT_EQ(DefaultMessageDlgResult({B::mbAbort, B::mbRetry, B::mbIgnore}), mrRetry);
  EXPECT_EQ(DefaultMessageDlgResult({B::mbHelp, B::mbNoToAll}), mrNoToAll);
  // With no buttons there is nothing to focus, and the answer is mrNone.
  EXPECT_EQ(DefaultMessageDlgResult({}), mrNone);
}

}  // namespace
}  // namespace quorvix
