#pragma once
// TPSImport_Dialogs: the dialog unit for scripts, headless. Nothing shows or
// waits: every message and question goes to the process's dialog answerer,
// whose default writes messages to stderr and answers each question with
// its default (an embedder installs its own with SetDialogAnswerer).

#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/classes/object.h"
#include "platform/rtl/classes/stringlist.h"
#include "platform/script/imports/plugin.h"
#include "platform/script/library/marshal.h"

namespace quorvix {

class TForm;
class TFont;

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = script::ScriptSet<TMsgDlgBtn>;

// Modal results (a button's answer).
inline constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                     mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;

// The answer of the button a message dialog focuses first: OK, else Yes,
// else Retry, else the first button present; mrNone without buttons.
int DefaultMessageDlgResult(const TMsgDlgButtons& buttons);
// The same for a message box's flags (button group and MB_DEFBUTTONn).
int DefaultMessageBoxResult(int flags);
// The modal result of a button.
int ModalResultOf(TMsgDlgBtn button);

class TCommonDialog;

// Stands in for the user. Every member has the headless default.
class TzelDialogAnswerer {
public:
  virtual ~TzelDialogAnswerer() = default;
  // A text for the user (ShowMessage and the text of every question);
  // default: one UTF-8 line on stderr.
  virtual void Message(std::string_view text);
  // Default: Message(text), then DefaultMessageDlgResult(buttons).
  virtual int MessageDlg(std::string_view text, TMsgDlgType type, const TMsgDlgButtons& buttons);
  // Application.MessageBox. Default: Message(text), then DefaultMessageBoxResult(flags).
  virtual int MessageBox(std::string_view text, std::string_view caption, int flags);
  // Default: aDefault.
  virtual std::string InputBox(std::string_view caption, std::string_view prompt, std::string_view aDefault);
  // Default: false, value untouched.
  virtual bool InputQuery(std::string_view caption, std::string_view prompt, std::string& value);
  // A dialog's Execute (also PromptForFileName's open or save dialog). Default: false.
  virtual bool ExecuteDialog(TCommonDialog& dialog);
  // TForm.ShowModal. Default: mrCancel.
  virtual int ShowModal(TForm& form);
};

// The answerer of the process (every converter, every thread); nullptr puts
// the default back. A call already asking keeps the answerer it started with.
void SetDialogAnswerer(std::shared_ptr<TzelDialogAnswerer> answerer);
std::shared_ptr<TzelDialogAnswerer> DialogAnswerer();

// ---- the dialog classes: plain components holding their properties ----

enum class TFileEditStyle { fsEdit, fsComboBox };
enum class TFontDialogDevice { fdScreen, fdPrinter, fdBoth };
enum class TPrintRange { prAllPages, prSelection, prPageNums };
enum class TPageMeasureUnits { pmDefault, pmMillimeters, pmInches };

class TCommonDialog : public TComponent {
  QUORVIX_CLASS(TCommonDialog, TComponent)
public:
  explicit TCommonDialog(TComponent* owner = nullptr) : TComponent(owner) {}
  // Asks the answerer; OnShow and OnClose run around a dialog it accepts.
  virtual bool Execute();

  bool Ctl3D = true;
  std::int32_t HelpContext = 0;
  TNotifyEvent OnClose, OnShow;
};

class TOpenDialog : public TCommonDialog {
  QUORVIX_CLASS(TOpenDialog, TCommonDialog)
public:
  explicit TOpenDialog(TComponent* owner = nullptr);
  TStringList& Files() { return files_; }
  TStringList& HistoryList() { return history_; }

  TFileEditStyle FileEditStyle = TFileEditStyle::fsEdit;
  std::string DefaultExt, FileName, Filter, InitialDir, Title;
  std::int32_t FilterIndex = 1;
  std::bitset<256> Options, OptionsEx;
  std::function<void(TObject*, bool&)> OnCanClose;
  TNotifyEvent OnFolderChange, OnSelectionChange, OnTypeChange;

private:
  TStringList files_, history_;
};

class TSaveDialog : public TOpenDialog {
  QUORVIX_CLASS(TSaveDialog, TOpenDialog)
public:
  using TOpenDialog::TOpenDialog;
};

class TColorDialog : public TCommonDialog {
  QUORVIX_CLASS(TColorDialog, TCommonDialog)
public:
  using TCommonDialog::TCommonDialog;
  TStringList& CustomColors() { return custom_; }
  std::int32_t Color = 0;
  std::bitset<256> Options;

private:
  TStringList custom_;
};

class TFontDialog : public TCommonDialog {
  QUORVIX_CLASS(TFontDialog, TCommonDialog)
public:
  explicit TFontDialog(TComponent* owner = nullptr);
  ~TFontDialog() override;
  TFont& Font() { return *font_; }
  TFontDialogDevice Device = TFontDialogDevice::fdScreen;
  std::int32_t MinFontSize = 0, MaxFontSize = 0;
  std::bitset<256> Options;

private:
  std::unique_ptr<TFont> font_;
};

class TPrinterSetupDialog : public TCommonDialog {
  QUORVIX_CLASS(TPrinterSetupDialog, TCommonDialog)
public:
  using TCommonDialog::TCommonDialog;
};

class TPrintDialog : public TCommonDialog {
  QUORVIX_CLASS(TPrintDialog, TCommonDialog)
public:
  using TCommonDialog::TCommonDialog;
  bool Collate = false, PrintToFile = false;
  std::int32_t Copies = 0, FromPage = 0, MinPage = 0, MaxPage = 0, ToPage = 0;
  std::bitset<256> Options;
  TPrintRange PrintRange = TPrintRange::prAllPages;
};

class TPageSetupDialog : public TCommonDialog {
  QUORVIX_CLASS(TPageSetupDialog, TCommonDialog)
public:
  explicit TPageSetupDialog(TComponent* owner = nullptr);
  std::int32_t MinMarginLeft = 0, MinMarginTop = 0, MinMarginRight = 0, MinMarginBottom = 0;
  std::int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  std::int32_t PageWidth = 0, PageHeight = 0;
  std::bitset<256> Options;
  TPageMeasureUnits Units = TPageMeasureUnits::pmDefault;
};

class TFindDialog : public TCommonDialog {
  QUORVIX_CLASS(TFindDialog, TCommonDialog)
public:
  explicit TFindDialog(TComponent* owner = nullptr);
  std::int32_t Left = -1, Top = -1;
  std::string FindText;
  std::bitset<256> Options;
  TNotifyEvent OnFind;
};

class TReplaceDialog : public TFindDialog {
  QUORVIX_CLASS(TReplaceDialog, TFindDialog)
public:
  using TFindDialog::TFindDialog;
};

class TPSImport_Dialogs : public script::ScriptPlugin {
public:
  std::string_view Name() const override { return "TPSImport_Dialogs"; }
  void Declare(script::DeclarationRegistry& decls) override;
  void Bind(script::RoutineRegistry& routines) override;
};

}  // namespace quorvix
