// VARIANT life cycle and the conversions automation arguments need.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>

#include "platform/com/com.h"
#include "platform/rtl/sysutils/codepage.h"
#include "platform/rtl/sysutils/currency.h"
#include "platform/rtl/sysutils/datetime.h"
#include "platform/rtl/sysutils/numbers.h"
#include "platform/rtl/sysutils/strings.h"

namespace {

// Being listed here makes a type acceptable to hold, not convertible. VT_DECIMAL passes, for
// instance, but numberOf has no case for it, so converting it to another type ends in
// DISP_E_TYPEMISMATCH.
bool isKnownBase(VARTYPE t) noexcept {
  switch (t) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
    case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_VARIANT:
    case VT_UNKNOWN: case VT_DECIMAL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8:
    case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

// A type a VARIANT may carry: a known base type, by value or by reference
// (VT_VARIANT and VT_EMPTY/VT_NULL only by reference/value as allowed).
bool isValidType(VARTYPE vt) noexcept {
  VARTYPE base = vt & VT_TYPEMASK;
  // Refuses flag bits other than by-reference and array, such as VT_VECTOR.
  if ((vt & ~(VT_TYPEMASK | VT_BYREF | VT_ARRAY)) != 0) return false;
  if (!isKnownBase(base)) return false;
  if (vt & VT_BYREF) return base != VT_EMPTY && base != VT_NULL;
  // A variant directly inside a variant is not allowed; by value it may only be the element type
  // of an array. Arrays pass this test, and the functions below refuse them where they cannot be
  // handled.
  if (base == VT_VARIANT) return (vt & VT_ARRAY) != 0;
  return true;
}

// The value of a source after following one reference, as a plain variant
// (not owning; BSTRs and interfaces are borrowed).
bool deref(const VARIANT& src, VARIANT& out) noexcept {
  std::memset(&out, 0, sizeof out);
  if (!(src.vt & VT_BYREF)) {
    out = src;
    return true;
  }
  if (!src.byref) return false;
  // VariantChangeType has already refused arrays, so the mask drops nothing but VT_BYREF.
  VARTYPE base = src.vt & VT_TYPEMASK;
  out.vt = base;
  switch (base) {
    case VT_I1: out.cVal = *src.pcVal; break;
    case VT_UI1: out.bVal = *src.pbVal; break;
    case VT_I2: out.iVal = *src.piVal; break;
    case VT_UI2: out.uiVal = *src.puiVal; break;
    case VT_I4: out.lVal = *src.plVal; break;
    case VT_UI4: out.ulVal = *src.pulVal; break;
    case VT_INT: out.intVal = *src.pintVal; break;
    case VT_UINT: out.uintVal = *src.puintVal; break;
    case VT_I8: out.llVal = *src.pllVal; break;
    case VT_UI8: out.ullVal = *src.pullVal; break;
    case VT_R4: out.fltVal = *src.pfltVal; break;
    case VT_R8: out.dblVal = *src.pdblVal; break;
    case VT_BOOL: out.boolVal = *src.pboolVal; break;
    case VT_BSTR: out.bstrVal = *src.pbstrVal; break;
    case VT_ERROR: out.scode = *src.pscode; break;
    case VT_CY: out.cyVal = *src.pcyVal; break;
    case VT_DATE: out.date = *src.pdate; break;
    case VT_DISPATCH: out.pdispVal = *src.ppdispVal; break;
    case VT_UNKNOWN: out.punkVal = *src.ppunkVal; break;
    case VT_VARIANT: {
      // The inner variant is taken over whole, type included: a reference to a variant holding
      // VT_I4 comes out as a plain VT_I4.
      const VARIANT& inner = *src.pvarVal;
      if (inner.vt & VT_BYREF) return false;  // one level only
      out = inner;
      break;
    }
    default:
      return false;
  }
  return true;
}

// A numeric source as an exact integer or a double.
struct Number {
  // Readers test isUnsigned first, then isInteger: `u` holds the value in the first case, `i` in
  // the second and `d` otherwise.
  bool isInteger = true;
  std::int64_t i = 0;
  std::uint64_t u = 0;  // used when isUnsigned
  bool isUnsigned = false;
  double d = 0;
};

// VT_EMPTY counts as 0, while VT_NULL, strings, error codes and interfaces give nullopt.
std::optional<Number> numberOf(const VARIANT& v) noexcept {
  Number n;
  switch (v.vt) {
    case VT_EMPTY: n.i = 0; break;
    case VT_I1: n.i = v.cVal; break;
    case VT_UI1: n.i = v.bVal; break;
    case VT_I2: n.i = v.iVal; break;
    case VT_UI2: n.i = v.uiVal; break;
    case VT_I4: n.i = v.lVal; break;
    case VT_UI4: n.i = v.ulVal; break;
    case VT_INT: n.i = v.intVal; break;
    case VT_UINT: n.i = v.uintVal; break;
    case VT_I8: n.i = v.llVal; break;
    case VT_UI8:
      // Kept apart because values above the signed 64-bit maximum wouldn't fit in `i`.
      n.isUnsigned = true;
      n.u = v.ullVal;
      break;
    // True is -1 as a number, the value of VARIANT_TRUE, whatever nonzero value the source holds.
    case VT_BOOL: n.i = v.boolVal ? -1 : 0; break;
    case VT_R4: n.isInteger = false; n.d = v.fltVal; break;
    case VT_R8: n.isInteger = false; n.d = v.dblVal; break;
    // Currency is stored as an integer scaled by 10000: 123456 stands for 12.3456.
    case VT_CY: n.isInteger = false; n.d = static_cast<double>(v.cyVal.int64) / 10000.0; break;
    case VT_DATE: n.isInteger = false; n.d = v.date; break;
    default: return std::nullopt;
  }
  return n;
}

// Text to a number: an integer, else a decimal in the system's format
// settings. nullopt when the text is no number.
std::optional<Number> parseNumber(BSTR b) {
  std::string text = quorvix::Trim(quorvix::com::BstrToAnsi(b));
  Number n;
  if (text.empty()) return std::nullopt;
  // The integer form is tried first because a double cannot hold every 64-bit integer exactly;
  // above 2^53 digits would be lost.
  if (quorvix::TryStrToInt64(text, n.i)) return n;
  double d;
  if (!quorvix::TryStrToFloat(text, d) || !std::isfinite(d)) return std::nullopt;
  n.isInteger = false;
  n.d = d;
  return n;
}

// Round half to even, as the platform does when a fraction meets an integer.
HRESULT toInteger(const Number& n, long long lo, long long hi, long long& out) noexcept {
  // An unsigned value needs no test against `lo`, as the callers pass zero or a negative lower
  // limit.
  if (n.isUnsigned) {
    if (n.u > static_cast<unsigned long long>(hi)) return DISP_E_OVERFLOW;
    out = static_cast<long long>(n.u);
    return S_OK;
  }
  if (n.isInteger) {
    if (n.i < lo || n.i > hi) return DISP_E_OVERFLOW;
    out = n.i;
    return S_OK;
  }
  if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
  // Rounding comes before the range test, so 2.5 gives 2 and 3.5 gives 4, and for a byte 255.4
  // fits as 255 while 255.5 rounds to 256 and overflows. The limits passed by the callers are at
  // most 32 bits wide and thus exact as doubles.
  double r = std::nearbyint(n.d);  // default rounding mode: to nearest, ties to even
  if (r < static_cast<double>(lo) || r > static_cast<double>(hi)) return DISP_E_OVERFLOW;
  out = static_cast<long long>(r);
  return S_OK;
}

double toDouble(const Number& n) noexcept {
  if (n.isUnsigned) return static_cast<double>(n.u);
  return n.isInteger ? static_cast<double>(n.i) : n.d;
}

// The two words are tried first, then the text is read as a number: "2" is true, "0" is false.
// Empty or other text is a type mismatch, not false.
HRESULT boolFromText(BSTR b, VARIANT_BOOL& out) {
  std::string text = quorvix::Trim(quorvix::com::BstrToAnsi(b));
  if (quorvix::SameText(text, "True")) {
    out = VARIANT_TRUE;
    return S_OK;
  }
  if (quorvix::SameText(text, "False")) {
    out = VARIANT_FALSE;
    return S_OK;
  }
  std::optional<Number> n = parseNumber(b);
  if (!n) return DISP_E_TYPEMISMATCH;
  out = toDouble(*n) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Builds the text by source type; VT_EMPTY gives an empty text. Sources without a numeric value,
// such as interfaces and error codes, are a type mismatch and leave `out` untouched.
HRESULT textOf(const VARIANT& v, USHORT flags, BSTR& out) {
  std::string text;
  switch (v.vt) {
    case VT_EMPTY: break;
    case VT_BOOL:
      if (flags & VARIANT_ALPHABOOL)
        text = v.boolVal ? "True" : "False";
      else
        text = v.boolVal ? "-1" : "0";
      break;
    case VT_R4: text = quorvix::FloatToStr(static_cast<double>(v.fltVal)); break;
    case VT_R8: text = quorvix::FloatToStr(v.dblVal); break;
    // Needs its own case, since numberOf puts this value in `u` while the default branch reads
    // only `i`.
    case VT_UI8: text = quorvix::UIntToStr(v.ullVal); break;
    case VT_CY: text = quorvix::CurrToStr(quorvix::Currency::FromRaw(v.cyVal.int64)); break;
    case VT_DATE: text = quorvix::DateTimeToStr(v.date); break;
    default: {
      std::optional<Number> n = numberOf(v);
      if (!n) return DISP_E_TYPEMISMATCH;
      text = quorvix::IntToStr(static_cast<std::int64_t>(n->i));
    }
  }
  out = quorvix::com::AnsiToBstr(text);
  return S_OK;
}

// Converts src (by value, borrowed) to vt into result (owned). src and
// result are distinct.
HRESULT convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT& result) {
  VariantInit(&result);
  // VariantCopy duplicates a string or adds a reference, so the result owns its content although
  // the source is only borrowed.
  if (src.vt == vt) return VariantCopy(&result, &src);
  if (vt == VT_EMPTY || vt == VT_NULL) {
    // Only an empty source can become VT_EMPTY or VT_NULL. Null to null was settled by the copy
    // above, so null to empty fails here.
    if (src.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    result.vt = vt;
    return S_OK;
  }
  if (src.vt == VT_NULL) return DISP_E_TYPEMISMATCH;
  if (vt == VT_BSTR) {
    BSTR b = nullptr;
    HRESULT hr = textOf(src, flags, b);
    if (FAILED(hr)) return hr;
    result.vt = VT_BSTR;
    result.bstrVal = b;
    return S_OK;
  }
  std::optional<Number> n;
  if (src.vt == VT_BSTR) {
    if (vt == VT_BOOL) {
      VARIANT_BOOL bv;
      HRESULT hr = boolFromText(src.bstrVal, bv);
      if (FAILED(hr)) return hr;
      result.vt = VT_BOOL;
      result.boolVal = bv;
      return S_OK;
    }
    n = parseNumber(src.bstrVal);
  } else {
    n = numberOf(src);
  }
  if (!n) return DISP_E_TYPEMISMATCH;
  long long i = 0;
  HRESULT hr = S_OK;
  // These are the numeric targets supported; a type that isValidType accepts but that is absent
  // here, such as VT_UI4, is a type mismatch.
  switch (vt) {
    case VT_I2:
      hr = toInteger(*n, std::numeric_limits<SHORT>::min(), std::numeric_limits<SHORT>::max(), i);
      if (SUCCEEDED(hr)) result.iVal = static_cast<SHORT>(i);
      break;
    case VT_I4:
      hr = toInteger(*n, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max(), i);
      if (SUCCEEDED(hr)) result.lVal = static_cast<LONG>(i);
      break;
    case VT_UI1:
      hr = toInteger(*n, 0, 255, i);
      if (SUCCEEDED(hr)) result.bVal = static_cast<BYTE>(i);
      break;
    case VT_R8:
      result.dblVal = toDouble(*n);
      break;
    case VT_BOOL:
      result.boolVal = toDouble(*n) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    default:
      return DISP_E_TYPEMISMATCH;
  }
  if (FAILED(hr)) return hr;
  // The type is set last, so a failed conversion leaves the result VT_EMPTY with nothing to
  // release.
  result.vt = vt;
  return S_OK;
}

}  // namespace

extern "C" {

// Zero bytes mean VT_EMPTY. Nothing is released, so this is for fresh memory; a variant that owns
// something needs VariantClear.
void VariantInit(VARIANTARG* pvarg) noexcept {
  if (pvarg) std::memset(pvarg, 0, sizeof *pvarg);
}

HRESULT VariantClear(VARIANTARG* pvarg) noexcept {
  if (!pvarg) return E_INVALIDARG;
  if (!isValidType(pvarg->vt)) return DISP_E_BADVARTYPE;
  // A by-reference variant owns nothing, so its target is neither freed nor changed; only the
  // variant itself is reset.
  if (!(pvarg->vt & VT_BYREF)) {
    if (pvarg->vt & VT_ARRAY) return DISP_E_BADVARTYPE;  // no safe arrays here
    switch (pvarg->vt) {
      case VT_BSTR: SysFreeString(pvarg->bstrVal); break;
      case VT_DISPATCH:
      case VT_UNKNOWN:
        // Both interface types share the same storage, so punkVal reaches either one.
        if (pvarg->punkVal) quorvix::com::UnknownRelease(pvarg->punkVal);
        break;
      default: break;
    }
  }
  // Resetting to VT_EMPTY makes a second clear harmless.
  std::memset(pvarg, 0, sizeof *pvarg);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) noexcept {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  if (!isValidType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if ((pvargSrc->vt & VT_ARRAY) && !(pvargSrc->vt & VT_BYREF)) return DISP_E_BADVARTYPE;
  // The duplicate is completed before the destination is touched, so a failed allocation leaves
  // the destination as it was. For a by-reference source only the pointer is copied, and its
  // target must outlive the copy.
  VARIANT copy = *pvargSrc;
  if (!(copy.vt & VT_BYREF)) {
    if (copy.vt == VT_BSTR && copy.bstrVal) {
      // Copying by byte length keeps embedded zero characters and an odd byte count.
      copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(pvargSrc->bstrVal),
                                           SysStringByteLen(pvargSrc->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((copy.vt == VT_DISPATCH || copy.vt == VT_UNKNOWN) && copy.punkVal) {
      quorvix::com::UnknownAddRef(copy.punkVal);
    }
  }
  HRESULT hr = VariantClear(pvargDest);
  // The destination held a type that cannot be cleared, so it stays unchanged and the duplicate is
  // released.
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvargDest = copy;
  return S_OK;
}

// Follows a reference, converts into a separate result, then replaces the destination. Any failure
// leaves the destination as it was, because nothing is written to it before the conversion has
// succeeded.
HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) noexcept {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!isValidType(pvarSrc->vt) || !isValidType(vt)) return DISP_E_BADVARTYPE;
  if ((vt & (VT_BYREF | VT_ARRAY)) || (pvarSrc->vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
  try {
    VARIANT value;
    if (!deref(*pvarSrc, value)) return DISP_E_BADVARTYPE;
    VARIANT result;
    HRESULT hr = convert(value, wFlags, vt, result);
    // Neither variant needs clearing here: `value` only borrows, and a failed convert leaves
    // nothing owned in `result`.
    if (FAILED(hr)) return hr;
    // The destination may be the source: it is cleared only now.
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
      VariantClear(&result);
      return hr;
    }
    *pvargDest = result;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // extern "C"
