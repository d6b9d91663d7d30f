/*
 * Gives scripts automation objects: they create one by class name and call its members by name at
 * run time. A created object travels as a Variant; each member access goes from the engine's
 * lateCall to DispatchBinder, which looks the name up, converts the arguments with VariantToCom,
 * calls the object and converts the result with VariantFromCom. Failures on that path become
 * comobj exceptions, while the classes of the same names further down are the ones scripts
 * construct themselves. Declare and Bind work from one shared import table, and Bind must have run
 * before a member call, since it installs the binder.
 */
#include "script_api/uPSI_ComObj.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/com/errorinfo.h"
#include "platform/rtl/classes/object.h"
#include "platform/rtl/sysutils/codepage.h"
#include "platform/script/library/binder.h"
#include "xml/automation/dom_document.h"

namespace quorvix {

namespace comobj {

namespace {

// Windows-1252 text of an HRESULT the layer knows, else "Erro OLE XXXXXXXX".
std::string hresultText(HRESULT hr) {
  // The texts are single-byte, with accented letters as hex escapes (\xE3 is a with tilde). A C++
  // hex escape swallows all hex digits that follow it, so a new text with a digit or a letter from
  // a to f right after an escape needs its literal split there.
  switch (hr) {
    case DISP_E_MEMBERNOTFOUND: return "Membro n\xE3o encontrado";
    case DISP_E_UNKNOWNNAME: return "Nome desconhecido";
    case DISP_E_TYPEMISMATCH: return "Tipos incompat\xEDveis";
    case DISP_E_BADPARAMCOUNT: return "N\xFAmero de par\xE2metros inv\xE1lido";
    case DISP_E_PARAMNOTFOUND: return "Par\xE2metro n\xE3o encontrado";
    case DISP_E_PARAMNOTOPTIONAL: return "Par\xE2metro n\xE3o opcional";
    case DISP_E_OVERFLOW: return "Estouro";
    case DISP_E_BADINDEX: return "\xCDndice inv\xE1lido";
    case DISP_E_BADVARTYPE: return "Tipo de variante inv\xE1lido";
    case REGDB_E_CLASSNOTREG: return "Classe n\xE3o registrada";
    case CO_E_CLASSSTRING: return "Cadeia de caracteres de classe inv\xE1lida";
    case CLASS_E_CLASSNOTAVAILABLE: return "Classe n\xE3o dispon\xEDvel";
    case E_NOINTERFACE: return "Interface n\xE3o suportada";
    case E_OUTOFMEMORY: return "Mem\xF3ria insuficiente";
    default: break;
  }
  // The longest text is 9 characters, 8 digits and the terminator, 18 bytes in all. E_FAIL gives
  // "Erro OLE 80004005".
  char buf[32];
  std::snprintf(buf, sizeof buf, "Erro OLE %08X", static_cast<unsigned>(hr));
  return buf;
}

// A failure's text: the thread's error information when the callee left
// one, else the HRESULT's own.
[[noreturn]] void raiseSysError(HRESULT hr, const std::string& prefix = {}) {
  com::TErrorInfoData info;
  std::string text = com::TakeErrorInfo(info) && !info.description.empty() ? Utf16ToAnsi(info.description)
                                                                            : hresultText(hr);
  // The exception carries hr even when the text came from the error information.
  throw EOleSysError(prefix + text, hr);
}

// Calls go through a C-style function table, so the object is passed again as the first argument
// of each call.
const IDispatchVtbl& vtbl(IDispatch* d) { return com::CVtbl<IDispatchVtbl>(d); }

// A null BSTR is COM's other form of the empty string. The BSTR is not freed here; that stays with
// the caller.
std::string bstrText(BSTR b) { return b ? com::BstrToAnsi(b) : std::string(); }

// VARIANTs of one call, cleared however the call ends.
struct ComArgs {
  std::vector<VARIANT> v;
  // Every element is initialised before the first conversion, so the destructor can clear them all
  // even when a conversion throws halfway.
  explicit ComArgs(std::size_t n) : v(n) {
    for (VARIANT& x : v) VariantInit(&x);
  }
  ~ComArgs() {
    for (VARIANT& x : v) VariantClear(&x);
  }
  // A copy would hold the same BSTRs and interface pointers and clear them a second time.
  ComArgs(const ComArgs&) = delete;
  ComArgs& operator=(const ComArgs&) = delete;
};

// Holds one VARIANT under the same rule as ComArgs: a call's result, or the temporary in
// VariantFromCom.
struct ComResult {
  VARIANT v;
  ComResult() { VariantInit(&v); }
  ~ComResult() { VariantClear(&v); }
  ComResult(const ComResult&) = delete;
  ComResult& operator=(const ComResult&) = delete;
};

// Keeps no state between calls: the member's id is looked up anew each time, so one instance
// serves every object.
class DispatchBinder final : public script::LateBinder {
public:
  Variant Invoke(void* dispatch, std::string_view name, script::LateKind kind,
                 std::span<const Variant> args) override {
    auto* d = static_cast<IDispatch*>(dispatch);
    // Owns the buffer names[0] points into, so it has to live until GetIDsOfNames returns.
    std::u16string wname = AnsiToUtf16(name);
    LPOLESTR names[1] = {wname.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = vtbl(d).GetIDsOfNames(d, IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) {
      // A missing member gets a message with its name and an exception without a code; other
      // lookup failures keep their HRESULT.
      if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND)
        throw EOleError("M\xE9todo '" + std::string(name) + "' n\xE3o suportado pelo objeto de automa\xE7\xE3o");
      raiseSysError(hr);
    }
    // Arguments go last to first; a write's value is the named argument.
    ComArgs cargs(args.size());
    // For arguments a, b, c the array holds c, b, a. In a write the value comes last in args and
    // so lands in element 0, where the single named argument is expected.
    for (std::size_t i = 0; i < args.size(); ++i) VariantToCom(args[i], cargs.v[args.size() - 1 - i]);
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.rgvarg = cargs.v.empty() ? nullptr : cargs.v.data();
    params.cArgs = static_cast<UINT>(cargs.v.size());
    // Reads and calls send both flags, because the syntax does not tell whether the name is a
    // method or a property; the object decides.
    WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    if (kind == script::LateKind::Put) {
      flags = DISPATCH_PROPERTYPUT;
      // COM requires the value of a property write to be named DISPID_PROPERTYPUT. putId is a
      // local and must outlive the Invoke call.
      params.rgdispidNamedArgs = &putId;
      params.cNamedArgs = 1;
    }
    ComResult result;
    EXCEPINFO ei{};
    UINT argErr = 0;
    // A write asks for no result, so result stays empty and the function returns an empty Variant.
    hr = vtbl(d).Invoke(d, id, IID_NULL, 0, flags, &params, kind == script::LateKind::Put ? nullptr : &result.v, &ei,
                        &argErr);
    if (hr == DISP_E_EXCEPTION) {
      // An object may put off filling in the details; this callback has to run before the strings
      // are read.
      if (ei.pfnDeferredFillIn) ei.pfnDeferredFillIn(&ei);
      std::string description = bstrText(ei.bstrDescription), source = bstrText(ei.bstrSource),
                  helpFile = bstrText(ei.bstrHelpFile);
      // The caller owns these three strings. They are freed after being copied and before the
      // throw, and SysFreeString accepts null.
      SysFreeString(ei.bstrDescription);
      SysFreeString(ei.bstrSource);
      SysFreeString(ei.bstrHelpFile);
      // When the object left scode at zero, the code is DISP_E_EXCEPTION itself; without a
      // description the message is then "Erro OLE 80020009".
      const HRESULT code = ei.scode != 0 ? ei.scode : hr;
      if (description.empty()) description = hresultText(code);
      throw EOleException(std::move(description), code, std::move(source), std::move(helpFile),
                          static_cast<std::int32_t>(ei.dwHelpContext));
    }
    if (FAILED(hr)) raiseSysError(hr);
    // The Variant is built before result is cleared on the way out, so it must not depend on
    // storage or references that result owns.
    return VariantFromCom(result.v);
  }
};

}  // namespace

void VariantToCom(const Variant& v, VARIANT& out) {
  // Makes out valid before anything can throw, so the caller may clear it after a failure too.
  VariantInit(&out);
  switch (v.VarType()) {
    case varEmpty: return;
    case varNull: out.vt = VT_NULL; return;
    case varSmallint: out.vt = VT_I2; out.iVal = static_cast<SHORT>(v.AsInteger()); return;
    case varInteger: out.vt = VT_I4; out.lVal = v.AsInteger(); return;
    case varSingle: out.vt = VT_R4; out.fltVal = static_cast<FLOAT>(v.AsDouble()); return;
    case varDouble: out.vt = VT_R8; out.dblVal = v.AsDouble(); return;
    case varCurrency: out.vt = VT_CY; out.cyVal.int64 = v.AsCurrency().Raw(); return;
    case varDate: out.vt = VT_DATE; out.date = v.AsDateTime(); return;
    // The string is made before vt is set: if making it throws, out is still VT_EMPTY and clearing
    // it frees nothing.
    case varString: out.bstrVal = com::AnsiToBstr(v.AsString()); out.vt = VT_BSTR; return;
    case varOleStr: out.bstrVal = com::Utf16ToBstr(v.AsWideString()); out.vt = VT_BSTR; return;
    case varDispatch:
      out.pdispVal = static_cast<IDispatch*>(v.AsInterface());
      // This reference belongs to out and is given back by VariantClear. A null pointer is passed
      // on as a null VT_DISPATCH.
      if (out.pdispVal) com::UnknownAddRef(out.pdispVal);
      out.vt = VT_DISPATCH;
      return;
    case varUnknown:
      out.punkVal = static_cast<IUnknown*>(v.AsInterface());
      if (out.punkVal) com::UnknownAddRef(out.punkVal);
      out.vt = VT_UNKNOWN;
      return;
    case varError: out.vt = VT_ERROR; out.scode = v.AsError(); return;
    // VARIANT_TRUE is -1, all 16 bits set, so a C++ true cannot be stored directly.
    case varBoolean: out.vt = VT_BOOL; out.boolVal = v.AsBoolean() ? VARIANT_TRUE : VARIANT_FALSE; return;
    case varShortInt: out.vt = VT_I1; out.cVal = static_cast<CHAR>(v.AsInteger()); return;
    case varByte: out.vt = VT_UI1; out.bVal = static_cast<BYTE>(v.AsInteger()); return;
    case varWord: out.vt = VT_UI2; out.uiVal = static_cast<USHORT>(v.AsInteger()); return;
    // Read as 64 bits because values above 2147483647, such as 4000000000, do not fit a signed
    // 32-bit integer.
    case varLongWord: out.vt = VT_UI4; out.ulVal = static_cast<ULONG>(v.AsInt64()); return;
    case varInt64: out.vt = VT_I8; out.llVal = v.AsInt64(); return;
    case varUInt64: out.vt = VT_UI8; out.ullVal = static_cast<ULONGLONG>(v.AsInt64()); return;
    default:
      throw EOleError("Variante do tipo (" + VarTypeAsText(v.VarType()) +
                      ") n\xE3o pode ser passada a um objeto de automa\xE7\xE3o");
  }
}

Variant VariantFromCom(const VARIANT& src) {
  // VT_BYREF is a flag on top of the type: 0x4003 is a reference to a VT_I4, whose base is 3.
  const VARTYPE base = static_cast<VARTYPE>(src.vt & ~VT_BYREF);
  if ((src.vt & VT_BYREF) != 0 || base == VT_DECIMAL) {
    // A reference to a whole VARIANT is followed by hand, since VT_VARIANT is not a type
    // VariantChangeType can convert to. The inner value may be a reference again, hence the
    // recursion.
    if (base == VT_VARIANT && (src.vt & VT_BYREF) != 0) {
      if (!src.pvarVal) throw EOleSysError(hresultText(E_POINTER), E_POINTER);
      return VariantFromCom(*src.pvarVal);
    }
    // The layer reads through the reference (and turns DECIMAL into a Double).
    ComResult plain;
    // The target type lacks the reference flag, so the recursive call below goes straight to the
    // switch. plain owns the converted copy and clears it on return or throw.
    HRESULT hr = VariantChangeType(&plain.v, &src, 0, base == VT_DECIMAL ? VARTYPE{VT_R8} : base);
    if (FAILED(hr)) raiseSysError(hr);
    return VariantFromCom(plain.v);
  }
  // Matches the full vt, so an array, which carries the VT_ARRAY flag, fits no case and reaches
  // the error below.
  switch (src.vt) {
    case VT_EMPTY: return Variant();
    case VT_NULL: return Null();
    case VT_I2: return Variant(static_cast<short>(src.iVal));
    case VT_I4: return Variant(static_cast<int>(src.lVal));
    case VT_INT: return Variant(static_cast<int>(src.intVal));
    case VT_R4: return Variant(src.fltVal);
    case VT_R8: return Variant(src.dblVal);
    case VT_CY: return Variant(Currency::FromRaw(src.cyVal.int64));
    case VT_DATE: return Variant::FromDate(src.date);
    case VT_BSTR: return Variant(std::u16string(com::BstrView(src.bstrVal)));
    case VT_DISPATCH: return Variant::FromDispatch(src.pdispVal);
    case VT_UNKNOWN: return Variant::FromUnknown(src.punkVal);
    case VT_ERROR: return Variant::FromError(src.scode);
    // Any nonzero value counts as true, not just VARIANT_TRUE.
    case VT_BOOL: return Variant(src.boolVal != VARIANT_FALSE);
    case VT_I1: return Variant(static_cast<signed char>(src.cVal));
    case VT_UI1: return Variant(static_cast<unsigned char>(src.bVal));
    case VT_UI2: return Variant(static_cast<unsigned short>(src.uiVal));
    case VT_UI4: return Variant(static_cast<unsigned>(src.ulVal));
    case VT_UINT: return Variant(static_cast<unsigned>(src.uintVal));
    case VT_I8: return Variant(static_cast<long long>(src.llVal));
    case VT_UI8: return Variant(static_cast<unsigned long long>(src.ullVal));
    default: break;
  }
  char buf[16];
  // An array of VARIANTs (0x200C) is reported as "$200C".
  std::snprintf(buf, sizeof buf, "$%04X", static_cast<unsigned>(src.vt));
  throw EOleError(std::string("Tipo de variante n\xE3o suportado: ") + buf);
}

Variant CreateOleObject(std::string_view classNameAnsi) {
  // The built-in classes are there before the first object is asked for.
  static std::once_flag builtins;
  std::call_once(builtins, [] { xml::RegisterDomDocumentClasses(); });
  const std::u16string name = AnsiToUtf16(classNameAnsi);
  com::ComPtr<IDispatch> object;
  HRESULT hr = QvxCreateInstance(name.c_str(), &IID_IDispatch, object.putVoid());
  // Success with a null pointer also counts as failure and is reported as E_NOINTERFACE. The
  // message starts with the class name as the script gave it, then a colon.
  if (FAILED(hr) || !object) raiseSysError(FAILED(hr) ? hr : E_NOINTERFACE, std::string(classNameAnsi) + ": ");
  // The local pointer drops its reference when the function returns, so the Variant needs one of
  // its own to keep the object alive.
  return Variant::FromDispatch(object.get());
}

script::LateBinder& DispatchLateBinder() {
  // A function-local static is built on first use and lives until the process exits, so the
  // address given to the engine stays valid.
  static DispatchBinder binder;
  return binder;
}

}  // namespace comobj

namespace {

using SV = std::string_view;
// Copies the text, because the objects built from script arguments keep their strings after the
// call has ended.
std::string str(SV s) { return std::string(s); }

// The unit's error classes as scripts may build them; the automation errors
// a call raises are the comobj exceptions of the same names.
class EOleError : public TObject {
  QUORVIX_CLASS(EOleError, TObject)
public:
  explicit EOleError(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }

private:
  std::string message_;
};

class EOleSysError : public EOleError {
  QUORVIX_CLASS(EOleSysError, EOleError)
public:
  EOleSysError(std::string message, std::int32_t errorCode, std::int32_t helpContext)
      : EOleError(std::move(message)), errorCode_(errorCode), helpContext_(helpContext) {}
  std::int32_t ErrorCode() const noexcept { return errorCode_; }
  void SetErrorCode(std::int32_t code) noexcept { errorCode_ = code; }
  std::int32_t HelpContext() const noexcept { return helpContext_; }

private:
  std::int32_t errorCode_;
  std::int32_t helpContext_;
};

class EOleException : public EOleSysError {
  QUORVIX_CLASS(EOleException, EOleSysError)
public:
  EOleException(std::string message, std::int32_t errorCode, std::string source, std::string helpFile,
                std::int32_t helpContext)
      : EOleSysError(std::move(message), errorCode, helpContext),
        source_(std::move(source)),
        helpFile_(std::move(helpFile)) {}
  // Public because the property accessors in build() read and assign them directly.
  std::string source_, helpFile_;
};

// Each class is registered ahead of those that name it as their parent. The signatures are script
// source text, and each lambda's parameters follow its signature in number and order:
// EOleException takes message, code, source, help file and help context.
script::ImportTable build() {
  script::ImportTable t;
  // Scripts name the dispatch interface as a type; its values are Variants.
  t.type("IDispatch", "Variant");
  // The script class Exception is backed by plain TObject, so Message is registered on EOleError,
  // the first class here that stores a text.
  t.cls<TObject>("Exception", "TObject", true);
  auto& e = t.cls<EOleError>("EOleError", "Exception");
  e.constructor("Constructor Create( const Msg : string)", [](SV m) { return new EOleError(str(m)); });
  e.property("property Message : string read", &EOleError::Message);
  auto& s = t.cls<EOleSysError>("EOleSysError", "EOleError");
  s.constructor("Constructor Create( const Message : string; ErrorCode : Integer; HelpContext : Integer)",
                [](SV m, std::int32_t code, std::int32_t help) { return new EOleSysError(str(m), code, help); });
  s.property("property ErrorCode : Integer read write", &EOleSysError::ErrorCode, &EOleSysError::SetErrorCode);
  auto& x = t.cls<EOleException>("EOleException", "EOleSysError");
  x.constructor(
      "Constructor Create( const Message : string; ErrorCode : Integer; const Source, HelpFile : string; HelpContext "
      ": Integer)",
      [](SV m, std::int32_t code, SV source, SV helpFile, std::int32_t help) {
        return new EOleException(str(m), code, str(source), str(helpFile), help);
      });
  x.property("property HelpFile : string read write", [](EOleException& o) { return o.helpFile_; },
             [](EOleException& o, SV v) { o.helpFile_ = str(v); });
  x.property("property Source : string read write", [](EOleException& o) { return o.source_; },
             [](EOleException& o, SV v) { o.source_ = str(v); });
  // IDispatch in the signature is the type name registered at the top as a Variant, which is what
  // the lambda returns.
  t.routine("function CreateOleObject(const ClassName: string): IDispatch",
            [](SV name) { return comobj::CreateOleObject(name); });
  // The signature is known to scripts, but each call raises the error. The return type is spelled
  // out because a body that only throws would be deduced as void.
  t.routine("function GetActiveOleObject(const ClassName: string): IDispatch", [](SV) -> Variant {
    throw comobj::EOleError("Opera\xE7\xE3o n\xE3o suportada: GetActiveOleObject");
  });
  return t;
}

// Built at the first Declare or Bind, whichever comes first; C++ runs the initialisation once even
// when threads race for it.
const script::ImportTable& table() {
  // Never destroyed: freeing it as the process exits is work for nothing.
  static const script::ImportTable& t = *new script::ImportTable(build());
  return t;
}

}  // namespace

// Uses the same table as Bind, so the declared signatures and the bound functions cannot drift
// apart.
void TPSImport_ComObj::Declare(script::DeclarationRegistry& d) { table().declare(d); }

// The routines are bound into every registry passed in, whereas the binder is set only at the
// first call. A later Bind does not put it back if another binder has replaced it.
void TPSImport_ComObj::Bind(script::RoutineRegistry& routines) {
  table().bind(routines);
  static std::once_flag installed;
  std::call_once(installed, [] { script::SetLateBinder(&comobj::DispatchLateBinder()); });
}

}  // namespace quorvix
