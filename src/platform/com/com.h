#pragma once
// C++ side of the COM-compatible ABI: owning pointers for interfaces and
// BSTRs, text conversions at the BSTR boundary, GUID text form and the IID of
// each interface class.

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "quorvix/automation.h"

namespace quorvix::com {

// The IID of an interface class, for QueryInterface tables and ComPtr.
template <class I>
struct InterfaceId;
#define QUORVIX_COM_IID(I, iid)                   \
  template <>                                     \
  struct InterfaceId<I> {                         \
    static constexpr const GUID& value = iid;     \
  }
QUORVIX_COM_IID(IUnknown, IID_IUnknown);
QUORVIX_COM_IID(IDispatch, IID_IDispatch);
QUORVIX_COM_IID(ITypeInfo, IID_ITypeInfo);
QUORVIX_COM_IID(IClassFactory, IID_IClassFactory);
QUORVIX_COM_IID(ISupportErrorInfo, IID_ISupportErrorInfo);
QUORVIX_COM_IID(IProvideClassInfo, IID_IProvideClassInfo);
QUORVIX_COM_IID(IErrorInfo, IID_IErrorInfo);
QUORVIX_COM_IID(ICreateErrorInfo, IID_ICreateErrorInfo);
QUORVIX_COM_IID(IQuorvix, IID_IQuorvix);

// The C view of an interface's vtable. Calls on objects that may be
// implemented elsewhere (a C module, a host) go through it: a C++ virtual
// call assumes an object with C++ type information, which the sanitizer
// build checks.
template <class Vtbl, class I>
const Vtbl& CVtbl(I* p) noexcept {
  return **reinterpret_cast<const Vtbl* const*>(p);
}
template <class I>
ULONG UnknownAddRef(I* p) noexcept {
  return CVtbl<IUnknownVtbl>(p).AddRef(p);
}
template <class I>
ULONG UnknownRelease(I* p) noexcept {
  return CVtbl<IUnknownVtbl>(p).Release(p);
}
template <class I>
HRESULT UnknownQueryInterface(I* p, REFIID riid, void** ppv) noexcept {
  return CVtbl<IUnknownVtbl>(p).QueryInterface(p, riid, ppv);
}

// An owned interface reference (released on destruction); works on objects
// from anywhere (IUnknown calls go through the C view).
template <class T>
class ComPtr {
public:
  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}
  // Takes a new reference to p.
  explicit ComPtr(T* p) noexcept : p_(p) {
    if (p_) UnknownAddRef(p_);
  }
  ComPtr(const ComPtr& o) noexcept : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~ComPtr() { reset(); }
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  // Adopts a reference the caller already owns.
  static ComPtr Attach(T* p) noexcept {
    ComPtr r;
    r.p_ = p;
    return r;
  }
  T* Detach() noexcept { return std::exchange(p_, nullptr); }
  void reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) UnknownRelease(p);
  }
  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // For out parameters: releases the current reference first.
  T** put() noexcept {
    reset();
    return &p_;
  }
  void** putVoid() noexcept { return reinterpret_cast<void**>(put()); }

  template <class U>
  HRESULT As(ComPtr<U>& out) const noexcept {
    if (!p_) return E_POINTER;
    return UnknownQueryInterface(p_, InterfaceId<U>::value, out.putVoid());
  }

private:
  T* p_ = nullptr;
};

// An owned BSTR (freed on destruction). NULL is the empty string.
class BstrPtr {
public:
  BstrPtr() noexcept = default;
  explicit BstrPtr(BSTR b) noexcept : b_(b) {}
  BstrPtr(const BstrPtr&) = delete;
  BstrPtr& operator=(const BstrPtr&) = delete;
  BstrPtr(BstrPtr&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
  BstrPtr& operator=(BstrPtr&& o) noexcept {
    if (this != &o) reset(std::exchange(o.b_, nullptr));
    return *this;
  }
  ~BstrPtr() { reset(); }

  BSTR get() const noexcept { return b_; }
  BSTR release() noexcept { return std::exchange(b_, nullptr); }
  void reset(BSTR b = nullptr) noexcept { SysFreeString(std::exchange(b_, b)); }
  BSTR* put() noexcept {
    reset();
    return &b_;
  }
  std::u16string_view view() const noexcept { return {b_ ? b_ : u"", SysStringLen(b_)}; }

private:
  BSTR b_ = nullptr;
};

// The text of a BSTR (its full length, embedded nulls included).
std::u16string_view BstrView(BSTR b) noexcept;
// The BSTR converted to Windows-1252 (characters without a counterpart become '?').
std::string BstrToAnsi(BSTR b);
// A new BSTR holding the text; throws std::bad_alloc when it cannot be allocated.
BSTR Utf16ToBstr(std::u16string_view text);
BSTR AnsiToBstr(std::string_view ansi);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
std::string GuidToString(const GUID& guid);
std::u16string GuidToUtf16(const GUID& guid);
// Reads that form (braces required, hexadecimal digits in either case).
bool TryStringToGuid(std::string_view text, GUID& guid) noexcept;
bool TryStringToGuid(std::u16string_view text, GUID& guid) noexcept;

// Letter case ignored for ASCII and Latin-1 letters (member and parameter names).
bool SameNameNoCase(std::u16string_view a, std::u16string_view b) noexcept;

}  // namespace quorvix::com
