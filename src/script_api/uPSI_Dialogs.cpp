/*
 * Answers the script-visible dialogs without opening a window and exposes them to Pascal scripts.
 * Calls such as MessageDlg, InputQuery and a dialog's Execute go to one process-wide
 * TzelDialogAnswerer, fetched under a lock and replaceable through SetDialogAnswerer; the stock
 * one writes messages to stderr and gives fixed answers. build() pairs each Pascal declaration
 * with the lambda that carries it out, and table() keeps the single result. Declare passes the
 * table's declarations on, while Bind attaches the code and adds a Create for the dialog classes.
 * Sets and enums cross between script and C++ by ordinal, so the order of names in the declaration
 * strings must match the C++ side.
 */
#include "script_api/uPSI_Dialogs.h"

#include <cstdio>
#include <mutex>
#include <span>
#include <utility>

#include "platform/rtl/sysutils/codepage.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/script/library/binder.h"
#include "platform/script/library/object_handles.h"
#include "script_api/uPSI_Forms.h"

namespace quorvix {

using script::Created;
using script::Nullable;
using SV = std::string_view;
using Bits = std::bitset<256>;

// ---- answers ----

int ModalResultOf(TMsgDlgBtn button) {
  // With no default case, a compiler can warn when a new button is added but not mapped here.
  switch (button) {
    case TMsgDlgBtn::mbYes: return mrYes;
    case TMsgDlgBtn::mbNo: return mrNo;
    case TMsgDlgBtn::mbOK: return mrOk;
    case TMsgDlgBtn::mbCancel: return mrCancel;
    case TMsgDlgBtn::mbAbort: return mrAbort;
    case TMsgDlgBtn::mbRetry: return mrRetry;
    case TMsgDlgBtn::mbIgnore: return mrIgnore;
    case TMsgDlgBtn::mbAll: return mrAll;
    case TMsgDlgBtn::mbNoToAll: return mrNoToAll;
    case TMsgDlgBtn::mbYesToAll: return mrYesToAll;
    // A Help button does not close a message dialog, so it has no result of its own; callers must
    // be ready for mrNone even when a button is present.
    case TMsgDlgBtn::mbHelp: return mrNone;
  }
  // Reached only by a value outside the listed buttons, for instance one cast from an integer.
  return mrNone;
}

// Picks the affirmative answer first: OK, then Yes, then Retry, whatever else is in the set.
// Failing those, the button with the lowest ordinal wins. For [mbYes, mbNo, mbCancel] the first
// loop stops at mbYes and gives mrYes; for [mbAbort, mbIgnore] it finds nothing and the second
// loop gives mrAbort. An empty set, or one holding only mbHelp, gives mrNone.
int DefaultMessageDlgResult(const TMsgDlgButtons& buttons) {
  for (TMsgDlgBtn b : {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbYes, TMsgDlgBtn::mbRetry})
    if (buttons.has(b)) return ModalResultOf(b);
  // The bound is the last enumerator, mbHelp; a button added after it would be missed here and in
  // CreateMessageDialog, which walks the same range.
  for (int i = 0; i <= static_cast<int>(TMsgDlgBtn::mbHelp); ++i)
    if (buttons.has(static_cast<TMsgDlgBtn>(i))) return ModalResultOf(static_cast<TMsgDlgBtn>(i));
  return mrNone;
}

// Reads Win32 MessageBox flags: the low four bits choose the button group, bits 8 to 11 the
// default button, and the rest, such as the icon, is ignored. For 0x104 the group is 4 (Yes, No)
// and the index is 1, so the answer is mrNo; for 0x24 the index is 0 and the answer is mrYes.
int DefaultMessageBoxResult(int flags) {
  // The buttons of each group in the order they stand; MB_DEFBUTTONn picks one.
  static const std::vector<std::vector<int>> groups = {
      {mrOk}, {mrOk, mrCancel}, {mrAbort, mrRetry, mrIgnore}, {mrYes, mrNo, mrCancel}, {mrYes, mrNo}, {mrRetry, mrCancel}};
  const auto group = static_cast<std::size_t>(flags & 0xF);
  // Only groups 0 to 5 have a row, so a low nibble of 6 to 15 answers mrOk instead of reading past
  // the table.
  if (group >= groups.size()) return mrOk;
  const std::vector<int>& buttons = groups[group];
  const auto chosen = static_cast<std::size_t>((flags >> 8) & 0xF);
  // A default index beyond the group falls back to its first button: 0x304 asks for a fourth
  // button of Yes and No, and gets mrYes.
  return buttons[chosen < buttons.size() ? chosen : 0];
}

// Writes the text as one UTF-8 line on stderr. The mutex is static, so it is shared by every
// instance and lines from different threads do not mix; the conversion is done before taking it,
// to hold it only for the output.
void TzelDialogAnswerer::Message(std::string_view text) {
  static std::mutex lock;
  const std::string line = AnsiToUtf8(text) + "\n";
  std::lock_guard<std::mutex> guard(lock);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Logs the question, then answers it from the buttons alone; the dialog type has no influence on
// the result.
int TzelDialogAnswerer::MessageDlg(std::string_view text, TMsgDlgType, const TMsgDlgButtons& buttons) {
  Message(text);
  return DefaultMessageDlgResult(buttons);
}

// Same scheme as MessageDlg, but the answer honours the default button encoded in the flags. The
// second string is not logged.
int TzelDialogAnswerer::MessageBox(std::string_view text, std::string_view, int flags) {
  Message(text);
  return DefaultMessageBoxResult(flags);
}

// Acts like a user who accepts the suggested text, so the caller gets its own default back.
std::string TzelDialogAnswerer::InputBox(std::string_view, std::string_view, std::string_view aDefault) {
  return std::string(aDefault);
}

// Acts like a user who cancels: the result is False and the caller's string stays untouched.
bool TzelDialogAnswerer::InputQuery(std::string_view, std::string_view, std::string&) { return false; }

// Reports a cancel, so with this answerer TCommonDialog::Execute returns False and fires neither
// OnShow nor OnClose.
bool TzelDialogAnswerer::ExecuteDialog(TCommonDialog&) { return false; }

int TzelDialogAnswerer::ShowModal(TForm&) { return mrCancel; }

namespace {
// Guards the pointer returned by installedAnswerer(), not the answerer's own methods; those may
// run on several threads at once.
std::mutex answererLock;
// Returns a reference to the shared slot, so hold answererLock for as long as the reference is
// used. The default answerer is made on first use, which lets other static initializers ask for it
// early.
std::shared_ptr<TzelDialogAnswerer>& installedAnswerer() {
  static std::shared_ptr<TzelDialogAnswerer> a = std::make_shared<TzelDialogAnswerer>();
  return a;
}
}  // namespace

void SetDialogAnswerer(std::shared_ptr<TzelDialogAnswerer> answerer) {
  // Null means back to the stock answerer, which keeps the slot non-null; callers dereference
  // DialogAnswerer() without a check.
  if (!answerer) answerer = std::make_shared<TzelDialogAnswerer>();
  std::lock_guard<std::mutex> guard(answererLock);
  installedAnswerer() = std::move(answerer);
}

// Hands out a copy of the shared_ptr, so the lock is released before the question is answered. An
// answerer may therefore call back in here without deadlock, and one replaced in mid-call lives
// until that call ends.
std::shared_ptr<TzelDialogAnswerer> DialogAnswerer() {
  std::lock_guard<std::mutex> guard(answererLock);
  return installedAnswerer();
}

// ---- dialog classes ----

namespace {
// Turns enumerators into the bitset form of a Pascal set, where bit n stands for the member with
// ordinal n. Ordinals must be below 256, or bitset::set throws.
template <class E>
Bits bitsOf(std::initializer_list<E> members) {
  Bits b;
  for (E m : members) b.set(static_cast<std::size_t>(m));
  return b;
}
// Only the options that are on by default are named in these enums; each value is the zero-based
// place of the name in the matching type string in build(). ofEnableSizing is the twentieth name
// of TOpenOption, hence 19. Inserting a name ahead of it there means changing the number here.
enum class OpenOpt { ofHideReadOnly = 2, ofEnableSizing = 19 };
enum class FontOpt { fdEffects = 2 };
enum class PageOpt { psoDefaultMinMargins = 0 };
enum class FindOpt { frDown = 0 };
}  // namespace

// The answerer gets the dialog itself, so it can read the filter or title and store the chosen
// values in its fields. Both events fire after that and only on acceptance, so an OnShow handler
// already sees the answer.
bool TCommonDialog::Execute() {
  if (!DialogAnswerer()->ExecuteDialog(*this)) return false;
  if (OnShow) OnShow(this);
  if (OnClose) OnClose(this);
  return true;
}

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner) {
  Options = bitsOf({OpenOpt::ofHideReadOnly, OpenOpt::ofEnableSizing});
}

// The dialog owns its font through font_ from construction on, so Font() has an object to refer to
// before a script assigns one.
TFontDialog::TFontDialog(TComponent* owner) : TCommonDialog(owner), font_(std::make_unique<TFont>()) {
  Options = bitsOf({FontOpt::fdEffects});
}
// unique_ptr needs the complete TFont type to destroy it, and that type is known at this point.
TFontDialog::~TFontDialog() = default;

TPageSetupDialog::TPageSetupDialog(TComponent* owner) : TCommonDialog(owner) {
  Options = bitsOf({PageOpt::psoDefaultMinMargins});
}

TFindDialog::TFindDialog(TComponent* owner) : TCommonDialog(owner) { Options = bitsOf({FindOpt::frDown}); }

// ---- the plug-in ----

namespace {

// Indexed by TMsgDlgType, so the order must follow that enum. The accented letters are single ANSI
// bytes, as script strings are, not UTF-8. A hex escape swallows every hex digit after it, which
// works here because the letter o is not one.
const char* const kCaptions[] = {"Aviso", "Erro", "Informa\xE7\xE3o", "Confirma\xE7\xE3o", ""};
// Indexed by TMsgDlgBtn and used both as component name and caption in CreateMessageDialog.
// Scripts can look buttons up by these names, so they must remain valid, distinct identifiers.
const char* const kButtonNames[] = {"Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll", "Help"};

std::string fmtArgs(SV text, std::span<const FormatArg> args) { return Format(text, args); }

// Builds the whole import table. Element types come before the sets made of them, and base classes
// before their descendants. Each reference returned by t.cls is used up before the next class is
// added, so none has to stay valid while the table grows.
script::ImportTable build() {
  script::ImportTable t;
  t.constant("MaxCustomColors", "16");
  // The place of each name is its bit in Options, and the default options set in the TOpenDialog
  // constructor rely on it.
  t.type("TOpenOption",
         "(ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate, "
         "ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, "
         "ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, "
         "ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing, ofDontAddToRecent, "
         "ofForceShowHidden)");
  t.type("TOpenOptions", "set of TOpenOption");
  t.type("TOpenOptionEx", "(ofExNoPlacesBar)");
  t.type("TOpenOptionsEx", "set of TOpenOptionEx");
  t.type("TFileEditStyle", "(fsEdit, fsComboBox)");
  t.type("TColorDialogOption", "(cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor)");
  t.type("TColorDialogOptions", "set of TColorDialogOption");
  t.type("TFontDialogOption",
         "(fdAnsiOnly, fdTrueTypeOnly, fdEffects, fdFixedPitchOnly, fdForceFontExist, fdNoFaceSel, "
         "fdNoOEMFonts, fdNoSimulations, fdNoSizeSel, fdNoStyleSel, fdNoVectorFonts, fdShowHelp, fdWysiwyg, "
         "fdLimitSize, fdScalableOnly, fdApplyButton)");
  t.type("TFontDialogOptions", "set of TFontDialogOption");
  t.type("TFontDialogDevice", "(fdScreen, fdPrinter, fdBoth)");
  t.type("TPrintRange", "(prAllPages, prSelection, prPageNums)");
  t.type("TPrintDialogOption", "(poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile)");
  t.type("TPrintDialogOptions", "set of TPrintDialogOption");
  t.type("TPageSetupDialogOption",
         "(psoDefaultMinMargins, psoDisableMargins, psoDisableOrientation, psoDisablePagePainting, "
         "psoDisablePaper, psoDisablePrinter, psoMargins, psoMinMargins, psoShowHelp, psoWarning, "
         "psoNoNetworkButton)");
  t.type("TPageSetupDialogOptions", "set of TPageSetupDialogOption");
  t.type("TPrinterKind", "(pkDotMatrix, pkHPPCL)");
  t.type("TPageType", "(ptEnvelope, ptPaper)");
  t.type("TPageMeasureUnits", "(pmDefault, pmMillimeters, pmInches)");
  t.type("TFindOption",
         "(frDown, frFindNext, frHideMatchCase, frHideWholeWord, frHideUpDown, frMatchCase, frDisableMatchCase, "
         "frDisableUpDown, frDisableWholeWord, frReplace, frReplaceAll, frWholeWord, frShowHelp)");
  t.type("TFindOptions", "set of TFindOption");
  t.type("TMsgDlgType", "(mtWarning, mtError, mtInformation, mtConfirmation, mtCustom)");
  // Scripts pass these as ordinals that are cast to the C++ TMsgDlgBtn, so the order must equal
  // that enum and kButtonNames. A swap would still compile but return the wrong answers.
  t.type("TMsgDlgBtn", "(mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp)");
  t.type("TMsgDlgButtons", "set of TMsgDlgBtn");
  t.constant("mbYesNoCancel", "[mbYes, mbNo, mbCancel]");
  t.constant("mbYesAllNoAllCancel", "[mbYes, mbYesToAll, mbNo, mbNoToAll, mbCancel]");
  t.constant("mbOKCancel", "[mbOK, mbCancel]");
  t.constant("mbAbortRetryIgnore", "[mbAbort, mbRetry, mbIgnore]");
  t.constant("mbAbortIgnore", "[mbAbort, mbIgnore]");

  using C = TCommonDialog;
  auto& c = t.cls<C>("TCommonDialog", "TComponent");
  c.method("Function Execute : Boolean", [](C& x) { return x.Execute(); });
  // No window exists, so no window handle.
  c.property("property Handle: LongInt read", [](C&) { return std::int32_t{0}; });
  c.property("property Ctl3D: Boolean read write", [](C& x) { return x.Ctl3D; }, [](C& x, bool v) { x.Ctl3D = v; });
  c.property("property HelpContext: LongInt read write", [](C& x) { return x.HelpContext; },
             [](C& x, std::int32_t v) { x.HelpContext = v; });
  c.property("property OnClose: TNotifyEvent read write", [](C& x) { return x.OnClose; },
             [](C& x, TNotifyEvent e) { x.OnClose = std::move(e); });
  c.property("property OnShow: TNotifyEvent read write", [](C& x) { return x.OnShow; },
             [](C& x, TNotifyEvent e) { x.OnShow = std::move(e); });

  using O = TOpenDialog;
  auto& o = t.cls<O>("TOpenDialog", "TCommonDialog");
  o.property("property FileEditStyle: TFileEditStyle read write", [](O& x) { return x.FileEditStyle; },
             [](O& x, TFileEditStyle v) { x.FileEditStyle = v; });
  // Hands the script the dialog's own list rather than a copy. There is no setter, so a script can
  // change the contents but not replace the list.
  o.property("property Files: TStrings read", [](O& x) -> TObject* { return &x.Files(); });
  o.property("property HistoryList: TStrings read write", [](O& x) -> TObject* { return &x.HistoryList(); },
             [](O& x, Nullable<TStrings> v) {
               // Assigning copies the lines into the dialog's own list; the script keeps its
               // object and may free it afterwards. Assigning nil empties the list.
               if (v.get()) x.HistoryList().Assign(v.get());
               else x.HistoryList().Clear();
             });
  o.property("property DefaultExt: string read write", [](O& x) { return x.DefaultExt; },
             [](O& x, SV v) { x.DefaultExt = std::string(v); });
  o.property("property FileName: TFileName read write", [](O& x) { return x.FileName; },
             [](O& x, SV v) { x.FileName = std::string(v); });
  o.property("property Filter: string read write", [](O& x) { return x.Filter; },
             [](O& x, SV v) { x.Filter = std::string(v); });
  o.property("property FilterIndex: Integer read write", [](O& x) { return x.FilterIndex; },
             [](O& x, std::int32_t v) { x.FilterIndex = v; });
  o.property("property InitialDir: string read write", [](O& x) { return x.InitialDir; },
             [](O& x, SV v) { x.InitialDir = std::string(v); });
  o.property("property Options: TOpenOptions read write", [](O& x) { return x.Options; },
             [](O& x, Bits v) { x.Options = v; });
  o.property("property OptionsEx: TOpenOptionsEx read write", [](O& x) { return x.OptionsEx; },
             [](O& x, Bits v) { x.OptionsEx = v; });
  o.property("property Title: string read write", [](O& x) { return x.Title; },
             [](O& x, SV v) { x.Title = std::string(v); });
  // Execute does not call this event; it fires only OnShow and OnClose.
  o.property("property OnCanClose: TCloseQueryEvent read write", [](O& x) { return x.OnCanClose; },
             [](O& x, std::function<void(TObject*, bool&)> e) { x.OnCanClose = std::move(e); });
  o.property("property OnFolderChange: TNotifyEvent read write", [](O& x) { return x.OnFolderChange; },
             [](O& x, TNotifyEvent e) { x.OnFolderChange = std::move(e); });
  o.property("property OnSelectionChange: TNotifyEvent read write", [](O& x) { return x.OnSelectionChange; },
             [](O& x, TNotifyEvent e) { x.OnSelectionChange = std::move(e); });
  o.property("property OnTypeChange: TNotifyEvent read write", [](O& x) { return x.OnTypeChange; },
             [](O& x, TNotifyEvent e) { x.OnTypeChange = std::move(e); });

  // Adds no members: scripts reach everything through the TOpenDialog parent, yet the object is a
  // real TSaveDialog, which lets an answerer tell saving from opening.
  t.cls<TSaveDialog>("TSaveDialog", "TOpenDialog");

  using K = TColorDialog;
  auto& k = t.cls<K>("TColorDialog", "TCommonDialog");
  k.property("property Color: TColor read write", [](K& x) { return x.Color; },
             [](K& x, std::int32_t v) { x.Color = v; });
  k.property("property CustomColors: TStrings read write", [](K& x) -> TObject* { return &x.CustomColors(); },
             [](K& x, Nullable<TStrings> v) {
               // Same rule as HistoryList: copy the contents, or clear them on nil.
               if (v.get()) x.CustomColors().Assign(v.get());
               else x.CustomColors().Clear();
             });
  k.property("property Options: TColorDialogOptions read write", [](K& x) { return x.Options; },
             [](K& x, Bits v) { x.Options = v; });

  using F = TFontDialog;
  auto& f = t.cls<F>("TFontDialog", "TCommonDialog");
  f.property("property Font: TFont read write", [](F& x) -> TObject* { return &x.Font(); },
             [](F& x, Nullable<TFont> v) {
               // The font is copied into the one the dialog owns. Unlike the string lists, nil
               // changes nothing here, since a font has no empty state.
               if (v.get()) x.Font().Assign(v.get());
             });
  f.property("property Device: TFontDialogDevice read write", [](F& x) { return x.Device; },
             [](F& x, TFontDialogDevice v) { x.Device = v; });
  f.property("property MinFontSize: Integer read write", [](F& x) { return x.MinFontSize; },
             [](F& x, std::int32_t v) { x.MinFontSize = v; });
  f.property("property MaxFontSize: Integer read write", [](F& x) { return x.MaxFontSize; },
             [](F& x, std::int32_t v) { x.MaxFontSize = v; });
  f.property("property Options: TFontDialogOptions read write", [](F& x) { return x.Options; },
             [](F& x, Bits v) { x.Options = v; });

  t.cls<TPrinterSetupDialog>("TPrinterSetupDialog", "TCommonDialog");

  using P = TPrintDialog;
  auto& p = t.cls<P>("TPrintDialog", "TCommonDialog");
  p.property("property Collate: Boolean read write", [](P& x) { return x.Collate; }, [](P& x, bool v) { x.Collate = v; });
  // Copies and the page numbers are stored as given, with no check against MinPage or MaxPage; an
  // answerer that cares about the limits has to compare them itself.
  p.property("property Copies: Integer read write", [](P& x) { return x.Copies; },
             [](P& x, std::int32_t v) { x.Copies = v; });
  p.property("property FromPage: Integer read write", [](P& x) { return x.FromPage; },
             [](P& x, std::int32_t v) { x.FromPage = v; });
  p.property("property MinPage: Integer read write", [](P& x) { return x.MinPage; },
             [](P& x, std::int32_t v) { x.MinPage = v; });
  p.property("property MaxPage: Integer read write", [](P& x) { return x.MaxPage; },
             [](P& x, std::int32_t v) { x.MaxPage = v; });
  p.property("property Options: TPrintDialogOptions read write", [](P& x) { return x.Options; },
             [](P& x, Bits v) { x.Options = v; });
  p.property("property PrintToFile: Boolean read write", [](P& x) { return x.PrintToFile; },
             [](P& x, bool v) { x.PrintToFile = v; });
  p.property("property PrintRange: TPrintRange read write", [](P& x) { return x.PrintRange; },
             [](P& x, TPrintRange v) { x.PrintRange = v; });
  p.property("property ToPage: Integer read write", [](P& x) { return x.ToPage; },
             [](P& x, std::int32_t v) { x.ToPage = v; });

  using G = TPageSetupDialog;
  auto& g = t.cls<G>("TPageSetupDialog", "TCommonDialog");
  // No printer: there are no defaults to read.
  g.method("Function GetDefaults : Boolean", [](G&) { return false; });
  // Registers one integer field through a member pointer, used for the margins and the page size.
  // The inner lambdas copy m because they outlive this call, whereas g is needed only while the
  // table is being built.
  auto margin = [&g](const char* text, std::int32_t G::*m) {
    g.property(text, [m](G& x) { return x.*m; }, [m](G& x, std::int32_t v) { x.*m = v; });
  };
  margin("property MinMarginLeft: Integer read write", &G::MinMarginLeft);
  margin("property MinMarginTop: Integer read write", &G::MinMarginTop);
  margin("property MinMarginRight: Integer read write", &G::MinMarginRight);
  margin("property MinMarginBottom: Integer read write", &G::MinMarginBottom);
  margin("property MarginLeft: Integer read write", &G::MarginLeft);
  margin("property MarginTop: Integer read write", &G::MarginTop);
  margin("property MarginRight: Integer read write", &G::MarginRight);
  margin("property MarginBottom: Integer read write", &G::MarginBottom);
  g.property("property Options: TPageSetupDialogOptions read write", [](G& x) { return x.Options; },
             [](G& x, Bits v) { x.Options = v; });
  margin("property PageWidth: Integer read write", &G::PageWidth);
  margin("property PageHeight: Integer read write", &G::PageHeight);
  g.property("property Units: TPageMeasureUnits read write", [](G& x) { return x.Units; },
             [](G& x, TPageMeasureUnits v) { x.Units = v; });

  using D = TFindDialog;
  auto& d = t.cls<D>("TFindDialog", "TCommonDialog");
  // With no window to close, the call is accepted and does nothing; in particular it does not fire
  // OnClose.
  d.method("Procedure CloseDialog", [](D&) {});
  d.property("property Left: Integer read write", [](D& x) { return x.Left; }, [](D& x, std::int32_t v) { x.Left = v; });
  d.property("property Top: Integer read write", [](D& x) { return x.Top; }, [](D& x, std::int32_t v) { x.Top = v; });
  d.property("property FindText: string read write", [](D& x) { return x.FindText; },
             [](D& x, SV v) { x.FindText = std::string(v); });
  d.property("property Options: TFindOptions read write", [](D& x) { return x.Options; },
             [](D& x, Bits v) { x.Options = v; });
  d.property("property OnFind: TNotifyEvent read write", [](D& x) { return x.OnFind; },
             [](D& x, TNotifyEvent e) { x.OnFind = std::move(e); });

  t.cls<TReplaceDialog>("TReplaceDialog", "TFindDialog");

  // Builds the form but neither shows it nor consults the answerer. The unique_ptr frees the form
  // if a step throws, and the label and buttons go with it because the form is their owner. The
  // release at the end gives the finished form up to the script side.
  t.routine("Function CreateMessageDialog( const Msg : string; DlgType : TMsgDlgType; Buttons : TMsgDlgButtons) : TForm",
            [](SV msg, TMsgDlgType type, TMsgDlgButtons buttons) {
              // The form a message dialog would show: a label "Message" and one button per answer.
              auto form = std::make_unique<TForm>(nullptr);
              // The ordinal is used as an index without a check, so type must be one of the five
              // declared values.
              form->Caption = kCaptions[static_cast<int>(type)];
              auto* label = new TLabel(form.get());
              label->SetName("Message");
              label->Caption = std::string(msg);
              label->SetParent(form.get());
              // Uses the same choice as the stock answerer, so the button marked Default is the
              // one MessageDlg would answer with: for [mbYes, mbNo] that is Yes.
              const int focused = DefaultMessageDlgResult(buttons);
              for (int i = 0; i <= static_cast<int>(TMsgDlgBtn::mbHelp); ++i) {
                const auto b = static_cast<TMsgDlgBtn>(i);
                if (!buttons.has(b)) continue;
                auto* button = new TButton(form.get());
                button->SetName(kButtonNames[i]);
                button->Caption = kButtonNames[i];
                button->ModalResult = ModalResultOf(b);
                // The mrNone test matters for a set holding only mbHelp: its result equals
                // focused, yet the button must not become the default.
                button->Default = button->ModalResult == focused && focused != mrNone;
                button->SetParent(form.get());
              }
              return Created<TForm>(form.release());
            });
  // This and the two positioned variants ask the same question: help context, coordinates and help
  // file mean nothing without a window and are dropped.
  t.routine("Function MessageDlg( const Msg : string; DlgType : TMsgDlgType; Buttons : TMsgDlgButtons; HelpCtx : Longint) : Integer",
            [](SV msg, TMsgDlgType type, TMsgDlgButtons buttons, std::int32_t) {
              return static_cast<std::int32_t>(DialogAnswerer()->MessageDlg(msg, type, buttons));
            });
  t.routine("Function MessageDlgPos( const Msg : string; DlgType : TMsgDlgType; Buttons : TMsgDlgButtons; HelpCtx : Longint; X, Y : Integer) : Integer",
            [](SV msg, TMsgDlgType type, TMsgDlgButtons buttons, std::int32_t, std::int32_t, std::int32_t) {
              return static_cast<std::int32_t>(DialogAnswerer()->MessageDlg(msg, type, buttons));
            });
  t.routine("Function MessageDlgPosHelp( const Msg : string; DlgType : TMsgDlgType; Buttons : TMsgDlgButtons; HelpCtx : Longint; X, Y : Integer; const HelpFileName : string) : Integer",
            [](SV msg, TMsgDlgType type, TMsgDlgButtons buttons, std::int32_t, std::int32_t, std::int32_t, SV) {
              return static_cast<std::int32_t>(DialogAnswerer()->MessageDlg(msg, type, buttons));
            });
  t.routine("Procedure ShowMessage( const Msg : string)", [](SV msg) { DialogAnswerer()->Message(msg); });
  // The text is formatted before Message is called, so an answerer sees the final wording and
  // never the placeholders.
  t.routine("Procedure ShowMessageFmt( const Msg : string; Params : array of const)",
            [](SV msg, std::span<const FormatArg> args) { DialogAnswerer()->Message(fmtArgs(msg, args)); });
  t.routine("Procedure ShowMessagePos( const Msg : string; X, Y : Integer)",
            [](SV msg, std::int32_t, std::int32_t) { DialogAnswerer()->Message(msg); });
  t.routine("Function InputBox( const ACaption, APrompt, ADefault : string) : string",
            [](SV caption, SV prompt, SV def) { return DialogAnswerer()->InputBox(caption, prompt, def); });
  // value is the script's own variable, so an answerer that returns True must store the entry in
  // it first.
  t.routine("Function InputQuery( const ACaption, APrompt : string; var Value : string) : Boolean",
            [](SV caption, SV prompt, std::string& value) {
              return DialogAnswerer()->InputQuery(caption, prompt, value);
            });
  // Runs a temporary dialog through Execute, so it is answered like one the script created itself.
  // The file name goes in as the starting value and is written back only on success; on cancel the
  // script's variable keeps its old text.
  t.routine("Function PromptForFileName( var AFileName : string; const AFilter : string; const ADefaultExt : string; "
            "const ATitle : string; const AInitialDir : string; SaveDialog : Boolean) : Boolean",
            [](std::string& fileName, SV filter, SV ext, SV title, SV dir, bool save) {
              std::unique_ptr<TOpenDialog> dialog(save ? new TSaveDialog : new TOpenDialog);
              dialog->FileName = fileName;
              dialog->Filter = std::string(filter);
              dialog->DefaultExt = std::string(ext);
              dialog->Title = std::string(title);
              dialog->InitialDir = std::string(dir);
              if (!dialog->Execute()) return false;
              fileName = dialog->FileName;
              return true;
            });
  return t;
}

// Declare and Bind share this one table, which keeps declarations and code in step. It is built on
// the first call, and C++ makes that initialization thread-safe.
const script::ImportTable& table() {
  // Never destroyed: freeing it as the process exits is work for nothing.
  static const script::ImportTable& t = *new script::ImportTable(build());
  return t;
}

}  // namespace

void TPSImport_Dialogs::Declare(script::DeclarationRegistry& d) { table().declare(d); }

// Constructors are added here rather than in build(), so a new dialog class that scripts may
// create needs an entry in both places.
void TPSImport_Dialogs::Bind(script::RoutineRegistry& R) {
  table().bind(R);
  // Each class is built as itself by the constructor it inherits.
  auto ctor = [&R]<class T>(const char* name, T*) {
    // The unnamed T* parameter only carries the type: callers pass a typed null pointer that is
    // never read, which spares them the awkward syntax for giving a lambda template its argument.
    // A nil owner is allowed and arrives as null, leaving the script to free the dialog.
    script::ClassBinder<T>(R, name).constructor("Create", [](Nullable<TComponent> owner) -> T* { return new T(owner.get()); });
  };
  ctor("TCommonDialog", static_cast<TCommonDialog*>(nullptr));
  ctor("TOpenDialog", static_cast<TOpenDialog*>(nullptr));
  ctor("TSaveDialog", static_cast<TSaveDialog*>(nullptr));
  ctor("TColorDialog", static_cast<TColorDialog*>(nullptr));
  ctor("TFontDialog", static_cast<TFontDialog*>(nullptr));
  ctor("TPrinterSetupDialog", static_cast<TPrinterSetupDialog*>(nullptr));
  ctor("TPrintDialog", static_cast<TPrintDialog*>(nullptr));
  ctor("TPageSetupDialog", static_cast<TPageSetupDialog*>(nullptr));
  ctor("TFindDialog", static_cast<TFindDialog*>(nullptr));
  ctor("TReplaceDialog", static_cast<TReplaceDialog*>(nullptr));
}

}  // namespace quorvix
