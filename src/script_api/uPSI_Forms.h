#pragma once
// TPSImport_Forms (forms on, menus off): the application object, forms and
// the common controls as plain in-memory components. Nothing is drawn and
// nothing waits: ShowModal and Application.MessageBox ask the dialog
// answerer (uPSI_Dialogs.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/classes/object.h"
#include "platform/rtl/classes/stringlist.h"
#include "platform/rtl/exception.h"
#include "platform/script/imports/plugin.h"

namespace quorvix {

class TWinControl;
class TForm;

// A control made its own parent (directly or through its parents).
QUORVIX_EXCEPTION(EInvalidOperation, Exception);

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;

class TFont : public TPersistent {
  QUORVIX_CLASS(TFont, TPersistent)
public:
  void Assign(const TPersistent* source) override;
  std::string Name = "Tahoma";
  std::int32_t Size = 8;
  std::int32_t Color = 0;
};

class TControl : public TComponent {
  QUORVIX_CLASS(TControl, TComponent)
public:
  explicit TControl(TComponent* owner = nullptr);
  ~TControl() override;

  TWinControl* Parent() const noexcept { return parent_; }
  // Moves the control into parent's controls (nil: none).
  void SetParent(TWinControl* parent);
  TFont& Font() { return font_; }
  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
  void Show() { Visible = true; }
  void Hide() { Visible = false; }
  // Runs OnClick.
  virtual void Click();
  // The form the control sits on (itself for a form), or nullptr.
  TForm* ParentForm();

  std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool Visible = true, Enabled = true;
  std::string Caption, Hint;
  std::int32_t Color = 0;
  TNotifyEvent OnClick;

private:
  TWinControl* parent_ = nullptr;
  TFont font_;
};

class TWinControl : public TControl {
  QUORVIX_CLASS(TWinControl, TControl)
public:
  using TControl::TControl;
  // Frees the controls it contains, as their parent.
  ~TWinControl() override;
  int ControlCount() const noexcept { return static_cast<int>(controls_.size()); }
  // EListError outside 0..ControlCount-1.
  TControl* Controls(int index) const;
  void SetFocus() {}

private:
  friend class TControl;
  std::vector<TControl*> controls_;
};

class TLabel : public TControl {
  QUORVIX_CLASS(TLabel, TControl)
public:
  using TControl::TControl;
  bool AutoSize = true;
};

class TEdit : public TWinControl {
  QUORVIX_CLASS(TEdit, TWinControl)
public:
  using TWinControl::TWinControl;
  std::string Text;
  bool ReadOnly = false;
  std::int32_t MaxLength = 0;
};

class TButton : public TWinControl {
  QUORVIX_CLASS(TButton, TWinControl)
public:
  using TWinControl::TWinControl;
  // OnClick, then a button with a modal result hands it to its form.
  void Click() override;
  std::int32_t ModalResult = 0;
  bool Default = false, Cancel = false;
};

class TMemo : public TWinControl {
  QUORVIX_CLASS(TMemo, TWinControl)
public:
  using TWinControl::TWinControl;
  TStringList& Lines() { return lines_; }
  bool ReadOnly = false, WordWrap = true;

private:
  TStringList lines_;
};

class TPanel : public TWinControl {
  QUORVIX_CLASS(TPanel, TWinControl)
public:
  using TWinControl::TWinControl;
};

class TCheckBox : public TWinControl {
  QUORVIX_CLASS(TCheckBox, TWinControl)
public:
  using TWinControl::TWinControl;
  bool Checked = false;
};

class TForm : public TWinControl {
  QUORVIX_CLASS(TForm, TWinControl)
public:
  explicit TForm(TComponent* owner = nullptr);
  void Show();
  // Asks the dialog answerer (mrCancel by default); the answer is left in ModalResult.
  std::int32_t ShowModal();
  // OnClose decides (caHide by default): hide, or free the form (caFree).
  void Close();

  std::int32_t ModalResult = 0;
  TNotifyEvent OnShow;
  TCloseEvent OnClose;
};

class TApplication : public TComponent {
  QUORVIX_CLASS(TApplication, TComponent)
public:
  explicit TApplication(TComponent* owner = nullptr);
  // The running executable's path.
  std::string ExeName() const;
  void ProcessMessages() {}
  void Terminate() { terminated_ = true; }
  bool Terminated() const noexcept { return terminated_; }
  // Asks the dialog answerer.
  std::int32_t MessageBox(const std::string& text, const std::string& caption, std::int32_t flags);

  std::string Title;

private:
  bool terminated_ = false;
};

class TPSImport_Forms : public script::ScriptPlugin {
public:
  TPSImport_Forms();
  ~TPSImport_Forms() override;
  std::string_view Name() const override { return "TPSImport_Forms"; }
  void Declare(script::DeclarationRegistry& decls) override;
  void Bind(script::RoutineRegistry& routines) override;
  // Both on by default; menus are never declared (there are none to offer).
  bool EnableForms() const noexcept { return enableForms_; }
  void SetEnableForms(bool on) noexcept { enableForms_ = on; }
  bool EnableMenus() const noexcept { return enableMenus_; }
  void SetEnableMenus(bool on) noexcept { enableMenus_ = on; }
  // The scripts' Application of this plug-in's converter.
  TApplication& Application() { return *application_; }

private:
  bool enableForms_ = true, enableMenus_ = true;
  std::unique_ptr<TApplication> application_;
  TApplication* applicationField_ = nullptr;
};

}  // namespace quorvix
