/*
 * Gives scripts forms and controls that exist only in memory: properties are stored values, events
 * are direct calls, and a question to the user becomes a call to the dialog answerer. Controls
 * form a tree, and SetParent changes the child's parent pointer and the parent's list together;
 * destruction relies on that link. One table, built on first use, pairs script declarations with
 * C++ accessors: Declare publishes it, and Bind attaches the code, then adds the Application
 * variable and the constructors that take an owner. A handler may free the object that called it,
 * so methods that go on after a callback check a weak reference first.
 */
#include "script_api/uPSI_Forms.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string_view>

#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/script/library/binder.h"
#include "platform/script/library/object_handles.h"
#include "script_api/uPSI_Dialogs.h"

namespace quorvix {

using script::Nullable;
using SV = std::string_view;

// ---- controls ----

void TFont::Assign(const TPersistent* source) {
  // A null source or one that is not a TFont fails the cast and is left to the base class.
  // Otherwise the values are copied and the two fonts stay separate objects.
  if (const auto* f = dynamic_cast<const TFont*>(source)) {
    Name = f->Name;
    Size = f->Size;
    Color = f->Color;
    return;
  }
  TPersistent::Assign(source);
}

// Owner and parent are separate links: the owner goes to TComponent, while parent_ stays null
// until SetParent is called.
TControl::TControl(TComponent* owner) : TComponent(owner) {}

// Leaves the parent's list before the object is gone, so the parent keeps no dangling pointer. The
// loop in ~TWinControl also depends on this.
TControl::~TControl() { SetParent(nullptr); }

// A control moved to a new parent goes to the end of that parent's list. Setting the parent it
// already has returns early, so its place in the list is kept.
void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  // Checked before anything changes, so a refused move leaves the old link intact. If an outer
  // panel holds an inner one, outer.SetParent(inner) visits inner, then outer, finds this and
  // throws. A cycle would make the climb in ParentForm endless.
  for (TWinControl* p = parent; p; p = p->Parent())
    if (p == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (parent_) std::erase(parent_->controls_, this);
  parent_ = parent;
  if (parent_) parent_->controls_.push_back(this);
}

void TControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  Left = left;
  Top = top;
  Width = width;
  Height = height;
}

// Nothing here touches the control after the handler returns, because the handler may have freed
// it.
void TControl::Click() {
  if (OnClick) OnClick(this);
}

TForm* TControl::ParentForm() {
  // Climbs to the control that has no parent and tests only that one. A button on a panel on a
  // form gives the form; a button on a panel that sits nowhere gives nullptr.
  TControl* c = this;
  while (c->parent_) c = c->parent_;
  return dynamic_cast<TForm*>(c);
}

// The list must still exist while the children go, since each child's destructor erases itself
// from it. That erase is what shrinks the list and ends the loop. No iterator is held across a
// delete, so a child that takes siblings with it does no harm.
TWinControl::~TWinControl() {
  // Each child leaves the list as it goes.
  while (!controls_.empty()) delete controls_.back();
}

TControl* TWinControl::Controls(int index) const {
  // Tested while index is still signed, before the cast could turn -1 into a huge position. With
  // three controls, 0 to 2 pass and 3 throws.
  if (index < 0 || index >= ControlCount()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return controls_[static_cast<std::size_t>(index)];
}

void TButton::Click() {
  // The handler may free the button (or its form).
  const TWeakRef self = WeakRef();
  // Named with its class to run OnClick; a plain Click() would call this override again.
  TControl::Click();
  // The weak reference comes first in the test, as ModalResult of a freed button must not be read.
  // ModalResult is read only after the handler, so a value the handler sets still counts, and
  // mrNone leaves the form's result alone.
  if (!self.Alive() || ModalResult == mrNone) return;
  if (TForm* form = ParentForm()) form->ModalResult = ModalResult;
}

// Controls start visible, but a form stays hidden until it is shown.
TForm::TForm(TComponent* owner) : TWinControl(owner) { Visible = false; }

// Visible is set before OnShow runs, so the handler already sees a visible form.
void TForm::Show() {
  Visible = true;
  if (OnShow) OnShow(this);
}

std::int32_t TForm::ShowModal() {
  // Clears the result of an earlier round, so that whoever answers does not find an old value.
  // Visible and OnShow play no part in a modal call.
  ModalResult = mrNone;
  const TWeakRef self = WeakRef();
  // The shared pointer returned here lives until the statement ends, so the answerer survives the
  // call even if another one is installed meanwhile.
  const int answer = DialogAnswerer()->ShowModal(*this);
  // The answerer may free the form, hence the check. The answer is held in a local and is returned
  // either way. On a living form it replaces whatever a button click wrote to ModalResult during
  // the call.
  if (self.Alive()) ModalResult = answer;
  return answer;
}

void TForm::Close() {
  // The action taken when no OnClose is set, or when the handler leaves its var parameter alone.
  TCloseAction action = TCloseAction::caHide;
  const TWeakRef self = WeakRef();
  if (OnClose) OnClose(this, action);
  if (!self.Alive()) return;
  // With nothing drawn, minimizing amounts to hiding. caNone matches neither branch and leaves the
  // form as it is. Freeing has to be the last step, since no member may be used after it.
  if (action == TCloseAction::caHide || action == TCloseAction::caMinimize) Visible = false;
  else if (action == TCloseAction::caFree) delete this;
}

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

std::string TApplication::ExeName() const {
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length. A
  // failure returns -1 and gives an empty string; a path longer than the buffer is cut to its
  // size.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::int32_t TApplication::MessageBox(const std::string& text, const std::string& caption, std::int32_t flags) {
  return DialogAnswerer()->MessageBox(text, caption, flags);
}

// ---- the plug-in ----

namespace {

template <class T>
void caption(script::ImportTable::Class<T>& c) {
  // The field belongs to TControl, but only classes passed to this helper show it to scripts.
  // TEdit, for one, has the field without the script property.
  c.property("property Caption: string read write", [](T& x) { return x.Caption; },
             [](T& x, SV v) { x.Caption = std::string(v); });
}

script::ImportTable build() {
  script::ImportTable t;
  t.type("TModalResult", "Integer");
  t.type("TColor", "Integer");
  // Same order as the C++ TCloseAction, from caNone as 0 to caMinimize as 3; a change to one list
  // has to be repeated in the other.
  t.type("TCloseAction", "(caNone, caHide, caFree, caMinimize)");
  t.type("TCloseEvent", "procedure(Sender: TObject; var Action: TCloseAction)");
  t.type("TCloseQueryEvent", "procedure(Sender: TObject; var CanClose: Boolean)");
  // The ID names share the values of the mr names, so a script can test a MessageBox answer with
  // either. The MB values are combined by adding: MB_YESNO + MB_ICONQUESTION + MB_DEFBUTTON2 is 4
  // + 0x20 + 0x100 = 0x124.
  for (auto [name, value] : {std::pair{"mrNone", mrNone}, {"mrOk", mrOk}, {"mrCancel", mrCancel}, {"mrAbort", mrAbort},
                             {"mrRetry", mrRetry}, {"mrIgnore", mrIgnore}, {"mrYes", mrYes}, {"mrNo", mrNo},
                             {"mrAll", mrAll}, {"mrNoToAll", mrNoToAll}, {"mrYesToAll", mrYesToAll},
                             {"IDOK", mrOk}, {"IDCANCEL", mrCancel}, {"IDABORT", mrAbort}, {"IDRETRY", mrRetry},
                             {"IDIGNORE", mrIgnore}, {"IDYES", mrYes}, {"IDNO", mrNo}, {"MB_OK", 0},
                             {"MB_OKCANCEL", 1}, {"MB_ABORTRETRYIGNORE", 2}, {"MB_YESNOCANCEL", 3}, {"MB_YESNO", 4},
                             {"MB_RETRYCANCEL", 5}, {"MB_ICONERROR", 0x10}, {"MB_ICONQUESTION", 0x20},
                             {"MB_ICONWARNING", 0x30}, {"MB_ICONINFORMATION", 0x40}, {"MB_DEFBUTTON1", 0},
                             {"MB_DEFBUTTON2", 0x100}, {"MB_DEFBUTTON3", 0x200}})
    t.constant(name, std::to_string(value));

  using N = TFont;
  auto& n = t.cls<N>("TFont", "TPersistent");
  // A font takes no owner, so its constructor is given here and not among those in Bind.
  n.constructor("constructor Create", [] { return new TFont; });
  n.property("property Name: string read write", [](N& x) { return x.Name; }, [](N& x, SV v) { x.Name = std::string(v); });
  n.property("property Size: Integer read write", [](N& x) { return x.Size; }, [](N& x, std::int32_t v) { x.Size = v; });
  n.property("property Color: TColor read write", [](N& x) { return x.Color; },
             [](N& x, std::int32_t v) { x.Color = v; });

  using C = TControl;
  auto& c = t.cls<C>("TControl", "TComponent");
  c.method("Procedure Show", [](C& x) { x.Show(); });
  c.method("Procedure Hide", [](C& x) { x.Hide(); });
  c.method("Procedure SetBounds( ALeft, ATop, AWidth, AHeight : Integer)",
           [](C& x, std::int32_t l, std::int32_t tp, std::int32_t w, std::int32_t h) { x.SetBounds(l, tp, w, h); });
  auto integer = [&c](const char* text, std::int32_t C::*m) {
    // The member pointer is captured by value because the accessors stay in the table long after
    // this helper has gone out of scope.
    c.property(text, [m](C& x) { return x.*m; }, [m](C& x, std::int32_t v) { x.*m = v; });
  };
  integer("property Left: Integer read write", &C::Left);
  integer("property Top: Integer read write", &C::Top);
  integer("property Width: Integer read write", &C::Width);
  integer("property Height: Integer read write", &C::Height);
  c.property("property Visible: Boolean read write", [](C& x) { return x.Visible; }, [](C& x, bool v) { x.Visible = v; });
  c.property("property Enabled: Boolean read write", [](C& x) { return x.Enabled; }, [](C& x, bool v) { x.Enabled = v; });
  // Nil takes the control out of its parent. A parent that would close a circle raises
  // EInvalidOperation from SetParent.
  c.property("property Parent: TWinControl read write", [](C& x) { return x.Parent(); },
             [](C& x, Nullable<TWinControl> p) { x.SetParent(p.get()); });
  c.property("property Hint: string read write", [](C& x) { return x.Hint; }, [](C& x, SV v) { x.Hint = std::string(v); });
  integer("property Color: TColor read write", &C::Color);
  // Reading hands out the control's own font, so setting Font.Size in a script changes the control
  // at once. Writing copies the values into that font, and nil is ignored.
  c.property("property Font: TFont read write", [](C& x) -> TObject* { return &x.Font(); },
             [](C& x, Nullable<TFont> f) {
               if (f.get()) x.Font().Assign(f.get());
             });
  c.property("property OnClick: TNotifyEvent read write", [](C& x) { return x.OnClick; },
             [](C& x, TNotifyEvent e) { x.OnClick = std::move(e); });

  using W = TWinControl;
  auto& w = t.cls<W>("TWinControl", "TControl");
  w.method("Procedure SetFocus", [](W& x) { x.SetFocus(); });
  w.property("property ControlCount: Integer read", [](W& x) { return static_cast<std::int32_t>(x.ControlCount()); });
  w.property("property Controls[Index: Integer]: TControl read", [](W& x, std::int32_t i) { return x.Controls(i); });

  using L = TLabel;
  auto& l = t.cls<L>("TLabel", "TControl");
  caption(l);
  l.property("property AutoSize: Boolean read write", [](L& x) { return x.AutoSize; }, [](L& x, bool v) { x.AutoSize = v; });

  using E = TEdit;
  auto& e = t.cls<E>("TEdit", "TWinControl");
  e.property("property Text: string read write", [](E& x) { return x.Text; }, [](E& x, SV v) { x.Text = std::string(v); });
  e.property("property ReadOnly: Boolean read write", [](E& x) { return x.ReadOnly; }, [](E& x, bool v) { x.ReadOnly = v; });
  e.property("property MaxLength: Integer read write", [](E& x) { return x.MaxLength; },
             [](E& x, std::int32_t v) { x.MaxLength = v; });

  using B = TButton;
  auto& b = t.cls<B>("TButton", "TWinControl");
  caption(b);
  b.method("Procedure Click", [](B& x) { x.Click(); });
  b.property("property ModalResult: TModalResult read write", [](B& x) { return x.ModalResult; },
             [](B& x, std::int32_t v) { x.ModalResult = v; });
  b.property("property Default: Boolean read write", [](B& x) { return x.Default; }, [](B& x, bool v) { x.Default = v; });
  b.property("property Cancel: Boolean read write", [](B& x) { return x.Cancel; }, [](B& x, bool v) { x.Cancel = v; });

  using M = TMemo;
  auto& m = t.cls<M>("TMemo", "TWinControl");
  // Writing copies the strings into the memo's own list, and nil empties it, unlike Font, where
  // nil changes nothing. Text below reads and writes the same list as one string.
  m.property("property Lines: TStrings read write", [](M& x) -> TObject* { return &x.Lines(); },
             [](M& x, Nullable<TStrings> v) {
               if (v.get()) x.Lines().Assign(v.get());
               else x.Lines().Clear();
             });
  m.property("property Text: string read write", [](M& x) { return x.Lines().Text(); },
             [](M& x, SV v) { x.Lines().SetText(v); });
  m.property("property ReadOnly: Boolean read write", [](M& x) { return x.ReadOnly; }, [](M& x, bool v) { x.ReadOnly = v; });
  m.property("property WordWrap: Boolean read write", [](M& x) { return x.WordWrap; }, [](M& x, bool v) { x.WordWrap = v; });

  auto& p = t.cls<TPanel>("TPanel", "TWinControl");
  caption(p);

  using K = TCheckBox;
  auto& k = t.cls<K>("TCheckBox", "TWinControl");
  caption(k);
  k.property("property Checked: Boolean read write", [](K& x) { return x.Checked; }, [](K& x, bool v) { x.Checked = v; });

  using F = TForm;
  auto& f = t.cls<F>("TForm", "TWinControl");
  caption(f);
  // Declared again for forms because TControl::Show is not virtual: the accessor inherited from
  // TControl would set Visible without running OnShow.
  f.method("Procedure Show", [](F& x) { x.Show(); });
  f.method("Function ShowModal : Integer", [](F& x) { return x.ShowModal(); });
  f.method("Procedure Close", [](F& x) { x.Close(); });
  // No message loop to wait for: the form goes at once.
  f.method("Procedure Release", [](F* x) { delete x; });
  f.property("property ModalResult: TModalResult read write", [](F& x) { return x.ModalResult; },
             [](F& x, std::int32_t v) { x.ModalResult = v; });
  f.property("property OnShow: TNotifyEvent read write", [](F& x) { return x.OnShow; },
             [](F& x, TNotifyEvent ev) { x.OnShow = std::move(ev); });
  f.property("property OnClose: TCloseEvent read write", [](F& x) { return x.OnClose; },
             [](F& x, TCloseEvent ev) { x.OnClose = std::move(ev); });

  using A = TApplication;
  auto& a = t.cls<A>("TApplication", "TComponent");
  a.method("Procedure ProcessMessages", [](A& x) { x.ProcessMessages(); });
  a.method("Procedure Terminate", [](A& x) { x.Terminate(); });
  a.method("Function MessageBox( const Text, Caption : string; Flags : Longint) : Integer",
           [](A& x, SV text, SV cap, std::int32_t flags) { return x.MessageBox(std::string(text), std::string(cap), flags); });
  a.property("property Title: string read write", [](A& x) { return x.Title; }, [](A& x, SV v) { x.Title = std::string(v); });
  a.property("property ExeName: string read", [](A& x) { return x.ExeName(); });
  a.property("property Terminated: Boolean read", [](A& x) { return x.Terminated(); });
  return t;
}

// Built on the first call, and C++ runs that initialisation once even if several threads arrive
// together. Declare and Bind share it, so a declaration and its accessor cannot drift apart.
const script::ImportTable& table() {
  // Never destroyed: freeing it as the process exits is work for nothing.
  static const script::ImportTable& t = *new script::ImportTable(build());
  return t;
}

}  // namespace

TPSImport_Forms::TPSImport_Forms()
    : application_(std::make_unique<TApplication>()), applicationField_(application_.get()) {}

TPSImport_Forms::~TPSImport_Forms() = default;

void TPSImport_Forms::Declare(script::DeclarationRegistry& d) {
  // The switch is read here and again in Bind. Set it before the first of the two and leave it, or
  // scripts would see declarations with no code bound to them.
  if (!enableForms_) return;
  table().declare(d);
  d.declareVariable("Application", "TApplication");
}

void TPSImport_Forms::Bind(script::RoutineRegistry& R) {
  if (!enableForms_) return;
  table().bind(R);
  // The application object is the converter's: scripts may read it, never replace it.
  TApplication* app = application_.get();
  // The getter holds a plain pointer, so the plug-in has to outlive the bindings. The empty setter
  // drops whatever a script assigns to Application.
  R.bindVariable("Application", script::HostObjectBinding{[app]() { return script::ObjectHandles::Instance().ToScript(app); },
                                                  [](script::ObjRef*) {}});
  // Each class is built as itself by the constructor it inherits.
  auto ctor = [&R]<class T>(const char* name, T*) {
    // A nil owner becomes a null pointer, and the new object then has no owner. The unnamed second
    // argument only tells the template which class to build, so the calls below can pass a null
    // pointer of that type.
    script::ClassBinder<T>(R, name).constructor("Create", [](Nullable<TComponent> owner) -> T* { return new T(owner.get()); });
  };
  ctor("TControl", static_cast<TControl*>(nullptr));
  ctor("TWinControl", static_cast<TWinControl*>(nullptr));
  ctor("TLabel", static_cast<TLabel*>(nullptr));
  ctor("TEdit", static_cast<TEdit*>(nullptr));
  ctor("TButton", static_cast<TButton*>(nullptr));
  ctor("TMemo", static_cast<TMemo*>(nullptr));
  ctor("TPanel", static_cast<TPanel*>(nullptr));
  ctor("TCheckBox", static_cast<TCheckBox*>(nullptr));
  ctor("TForm", static_cast<TForm*>(nullptr));
  ctor("TApplication", static_cast<TApplication*>(nullptr));
}

}  // namespace quorvix
