/*
 * Runs automation calls on DOM objects: InvokeMember checks the call's flags and arguments, wraps
 * them in a TCall and hands that to the member's thunk. TCall offers the arguments in call order,
 * converts them and stores the result. Failures travel as exceptions up to InvokeMember, which
 * turns each into an HRESULT, since it is noexcept and an escaping exception would end the
 * process. Argument errors return their own code; other reported failures go through fail, which
 * adds a description.
 */
#include "xml/automation/dispatch.h"

#include <new>

#include "platform/com/errorinfo.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/codepage.h"

namespace quorvix::xml::automation {

namespace {

constexpr std::u16string_view kErrorSource = u"XML DOM";

// A plain view of a by-reference variant or dispatch (borrowed, not owned).
const VARIANT& followed(const VARIANT& v) noexcept {
  // Follows one level only and returns a reference to the caller's variant, not a copy; indexOf
  // relies on that address.
  if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) return *v.pvarVal;
  return v;
}

// A put's value is the named argument DISPID_PROPERTYPUT; some callers
// send it unnamed.
bool hasPutValue(const DISPPARAMS& p) noexcept {
  return p.cArgs > 0 && p.cNamedArgs == 1 && p.rgdispidNamedArgs && p.rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
}

// Reports one failure in one of two ways. Without excepInfo the description stays in the thread's
// error info and hr is returned; with it the text goes there, hr goes into scode and the return
// value is DISP_E_EXCEPTION.
HRESULT fail(HRESULT hr, std::u16string_view description, EXCEPINFO* excepInfo) noexcept {
  try {
    com::SetErrorInfoFor(hr, {GUID_NULL, std::u16string(kErrorSource), std::u16string(description), {}, 0});
    if (!excepInfo) return hr;
    *excepInfo = EXCEPINFO{};
    excepInfo->bstrSource = com::Utf16ToBstr(kErrorSource);
    excepInfo->bstrDescription = com::Utf16ToBstr(description);
    excepInfo->scode = hr;
    // The caller owns what EXCEPINFO carries; the thread's copy goes.
    com::TErrorInfoData dropped;
    com::TakeErrorInfo(dropped);
    return DISP_E_EXCEPTION;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

// InvokeMember catches this and reports E_FAIL with the description.
void ThrowDomError(std::u16string_view description) { throw EDomError{std::u16string(description)}; }

TCall::TCall(WORD flags, const DISPPARAMS& params, VARIANT* result) noexcept
    : params_(params), result_(result), put_((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
  // The named put value is left out of count_: a put with two arguments, one of them named, has
  // one positional argument. An unnamed value stays in the count.
  std::size_t named = put_ && hasPutValue(params) ? 1 : 0;
  count_ = params.cArgs >= named ? params.cArgs - named : 0;
  if (!params.rgvarg) count_ = 0;
}

void TCall::Expect(std::size_t min, std::size_t max) const {
  // The index -1 means that no single argument is to blame, so InvokeMember leaves argErr alone.
  if (count_ < min || count_ > max) throw EDispArgument{DISP_E_BADPARAMCOUNT, -1};
}

const VARIANT& TCall::PutValue() const {
  if (!params_.rgvarg || params_.cArgs == 0) throw EDispArgument{DISP_E_PARAMNOTFOUND, -1};
  return followed(params_.rgvarg[0]);  // named or the last positional one
}

const VARIANT& TCall::Arg(std::size_t i) const {
  if (i >= count_) throw EDispArgument{DISP_E_PARAMNOTFOUND, -1};
  // With three positional arguments Arg(0) reads rgvarg[2]. In a put with cArgs 3 and a named
  // value count_ is 2, and Arg(1) reads rgvarg[1], leaving rgvarg[0] to PutValue.
  return followed(params_.rgvarg[params_.cArgs - 1 - i]);  // reversed; named ones come first
}

bool TCall::Missing(std::size_t i) const {
  if (i >= count_) return true;
  const VARIANT& v = Arg(i);
  // Automation callers mark an omitted optional argument this way, so it is present in the array
  // but counts as missing.
  return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

// Finds the argument by address, so v must be a reference obtained from Arg or PutValue; a copy
// gives -1. The index is the place in rgvarg, the reversed order that argErr uses.
int TCall::indexOf(const VARIANT& v) const noexcept {
  for (UINT i = 0; i < params_.cArgs && params_.rgvarg; ++i)
    if (&followed(params_.rgvarg[i]) == &v) return static_cast<int>(i);
  return -1;
}

void TCall::mismatch(const VARIANT& v) const { throw EDispArgument{DISP_E_TYPEMISMATCH, indexOf(v)}; }

std::u16string TCall::String(const VARIANT& v) const {
  if (v.vt == VT_BSTR) return std::u16string(com::BstrView(v.bstrVal));
  VARIANT out;
  VariantInit(&out);
  if (FAILED(VariantChangeType(&out, &v, 0, VT_BSTR))) mismatch(v);
  std::u16string text;
  // Building the string can throw, and out owns a BSTR by then, so both ways out must clear it.
  try {
    text = std::u16string(com::BstrView(out.bstrVal));
  } catch (...) {
    VariantClear(&out);
    throw;
  }
  VariantClear(&out);
  return text;
}

bool TCall::Boolean(const VARIANT& v) const {
  VARIANT out;
  VariantInit(&out);
  if (FAILED(VariantChangeType(&out, &v, 0, VT_BOOL))) mismatch(v);
  // A converted boolean holds nothing to release, so out needs no VariantClear; the same goes for
  // Int32.
  return out.boolVal != VARIANT_FALSE;
}

std::int32_t TCall::Int32(const VARIANT& v) const {
  VARIANT out;
  VariantInit(&out);
  // Whatever makes the conversion fail, unreadable text or a number out of range, is reported as a
  // type mismatch.
  if (FAILED(VariantChangeType(&out, &v, 0, VT_I4))) mismatch(v);
  return out.lVal;
}

// Returns a borrowed pointer, valid while the argument lives; a caller that keeps it must add its
// own reference. Empty and null variants give nullptr, and other types that hold no object are a
// mismatch.
IDispatch* TCall::Object(const VARIANT& v) const {
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: return nullptr;
    case VT_DISPATCH: return v.pdispVal;
    case VT_BYREF | VT_DISPATCH: return v.ppdispVal ? *v.ppdispVal : nullptr;
    case VT_UNKNOWN:
    case VT_BYREF | VT_UNKNOWN: {
      IUnknown* unknown = v.vt == VT_UNKNOWN ? v.punkVal : (v.ppunkVal ? *v.ppunkVal : nullptr);
      if (!unknown) return nullptr;
      void* p = nullptr;
      if (FAILED(com::UnknownQueryInterface(unknown, IID_IDispatch, &p)) || !p) mismatch(v);
      // The variant's reference keeps the object alive for the call.
      com::UnknownRelease(static_cast<IDispatch*>(p));
      return static_cast<IDispatch*>(p);
    }
    default: mismatch(v);
  }
}

void TCall::ReturnString(std::u16string_view text) {
  if (!result_) return;
  // Allocated before the old result is cleared, so a failed allocation leaves result_ intact.
  BSTR b = com::Utf16ToBstr(text);
  VariantClear(result_);
  result_->vt = VT_BSTR;
  result_->bstrVal = b;
}

void TCall::ReturnBoolean(bool value) noexcept {
  if (!result_) return;
  VariantClear(result_);
  result_->vt = VT_BOOL;
  result_->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void TCall::ReturnInt32(std::int32_t value) noexcept {
  if (!result_) return;
  VariantClear(result_);
  result_->vt = VT_I4;
  result_->lVal = value;
}

// Takes over the caller's reference: it moves into the result or, when no result is wanted, is
// released here. The caller must not release it again.
void TCall::ReturnObject(IDispatch* object) noexcept {
  if (!object) return ReturnNull();
  if (!result_) {
    com::UnknownRelease(object);
    return;
  }
  VariantClear(result_);
  result_->vt = VT_DISPATCH;
  result_->pdispVal = object;
}

void TCall::ReturnNull() noexcept {
  if (!result_) return;
  VariantClear(result_);
  result_->vt = VT_NULL;
}

namespace detail {

// Needs a non-null, zero-terminated string; the view borrows its characters.
std::u16string_view OleView(const OLECHAR* s) noexcept {
  std::size_t n = 0;
  while (s[n]) ++n;
  return {s, n};
}

// The member and object arrive as untyped pointers that only the thunk interprets, so the checks
// and error handling here serve members of differing types.
HRESULT InvokeMember(const void* member, TAccess access, WORD flags, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* excepInfo, UINT* argErr, Thunk thunk, void* self) noexcept {
  static const DISPPARAMS kNoParams{};
  const DISPPARAMS& p = params ? *params : kNoParams;
  if (p.cArgs > 0 && !p.rgvarg) return E_INVALIDARG;
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  const bool get = (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) != 0;
  // Tested before the thunk runs, so a put never reaches a member that is not ReadWrite.
  if (put && access != TAccess::ReadWrite) return DISP_E_MEMBERNOTFOUND;
  if (!put && !get) return DISP_E_MEMBERNOTFOUND;
  // Only a put names an argument.
  if (p.cNamedArgs > 0 && !(put && p.cNamedArgs == 1 && hasPutValue(p))) return DISP_E_NONAMEDARGS;
  // Initialised, not cleared, because the caller may pass raw memory. This must come before the
  // thunk, since the Return methods clear the result first.
  if (result) VariantInit(result);
  try {
    // A put wins over get or method flags sent with it, and a put by reference is handled as a
    // plain put.
    TCall call(put ? static_cast<WORD>(DISPATCH_PROPERTYPUT) : flags, p, result);
    thunk(member, self, call);
    return S_OK;
  } catch (const EDispArgument& e) {
    if (argErr && e.argIndex >= 0) *argErr = static_cast<UINT>(e.argIndex);
    if (result) VariantClear(result);
    return e.hr;
  } catch (const EDomError& e) {
    if (result) VariantClear(result);
    return fail(E_FAIL, e.description, excepInfo);
  } catch (const std::bad_alloc&) {
    // This handler must stand before the one for std::exception, the base class of bad_alloc, or
    // it would never be reached.
    if (result) VariantClear(result);
    return fail(E_OUTOFMEMORY, u"Not enough memory.", excepInfo);
  } catch (const Exception& e) {
    // The XML layer's refusals (an XPath it rejects, a node it cannot take).
    if (result) VariantClear(result);
    std::u16string text;
    // The conversion can itself throw, and an exception raised inside a handler is not caught by
    // the handlers beside it.
    try {
      text = AnsiToUtf16(e.Message());
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    return fail(E_FAIL, text, excepInfo);
  } catch (const std::exception&) {
    if (result) VariantClear(result);
    return fail(E_FAIL, u"Unexpected failure.", excepInfo);
  } catch (...) {
    if (result) VariantClear(result);
    // Reached by thrown types that none of the handlers above name; there is no text to report.
    return E_UNEXPECTED;
  }
}

}  // namespace detail

}  // namespace quorvix::xml::automation
