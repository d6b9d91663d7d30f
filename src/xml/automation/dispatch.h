#pragma once
// Late-bound dispatch for the DOM objects: a table of members per class,
// found by name (letter case ignored), called with VARIANT arguments of any
// type and answering VARIANT results. The objects describe no type
// information: scripts reach them only by name.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/com/comobject.h"
#include "platform/com/com.h"

namespace quorvix::xml::automation {

// An argument that cannot be used (DISP_E_TYPEMISMATCH, DISP_E_BADPARAMCOUNT,
// DISP_E_PARAMNOTFOUND); argIndex is its index in rgvarg (or -1).
struct EDispArgument {
  HRESULT hr;
  int argIndex;
};

// A member's refusal, told to the caller as DISP_E_EXCEPTION with this text.
struct EDomError {
  std::u16string description;
};
[[noreturn]] void ThrowDomError(std::u16string_view description);

// One call: the arguments in the caller's order (rgvarg holds them
// reversed) and the result.
class TCall {
public:
  TCall(WORD flags, const DISPPARAMS& params, VARIANT* result) noexcept;

  bool IsPut() const noexcept { return put_; }
  std::size_t Count() const noexcept { return count_; }
  // Fails with DISP_E_BADPARAMCOUNT unless min <= Count() <= max.
  void Expect(std::size_t min, std::size_t max) const;

  // The value of a put (the named DISPID_PROPERTYPUT argument).
  const VARIANT& PutValue() const;
  const VARIANT& Arg(std::size_t i) const;
  bool Missing(std::size_t i) const;  // absent or VT_ERROR DISP_E_PARAMNOTFOUND

  // Conversions by VariantChangeType; DISP_E_TYPEMISMATCH names the argument.
  std::u16string String(const VARIANT& v) const;
  bool Boolean(const VARIANT& v) const;
  std::int32_t Int32(const VARIANT& v) const;
  // A dispatch object (VT_DISPATCH or VT_UNKNOWN answering IDispatch), no
  // reference added; null for VT_NULL/VT_EMPTY/nothing.
  IDispatch* Object(const VARIANT& v) const;

  void ReturnString(std::u16string_view text);
  void ReturnBoolean(bool value) noexcept;
  void ReturnInt32(std::int32_t value) noexcept;
  // Takes over the caller's reference; null answers VT_NULL.
  void ReturnObject(IDispatch* object) noexcept;
  void ReturnNull() noexcept;

private:
  int indexOf(const VARIANT& v) const noexcept;
  [[noreturn]] void mismatch(const VARIANT& v) const;

  const DISPPARAMS& params_;
  VARIANT* result_;
  bool put_;
  std::size_t count_;  // positional arguments
};

enum class TAccess : std::uint8_t {
  Method,     // DISPATCH_METHOD, or a get without arguments
  ReadOnly,   // DISPATCH_PROPERTYGET (or METHOD, as late binding may send)
  ReadWrite,  // also DISPATCH_PROPERTYPUT
};

template <class T>
struct TMember {
  std::u16string_view name;
  DISPID dispid;
  TAccess access;
  void (*call)(T& self, TCall& call);
};

namespace detail {
std::u16string_view OleView(const OLECHAR* s) noexcept;
using Thunk = void (*)(const void* member, void* self, TCall& call);
// Checks flags and arguments, calls the member and turns its failures into
// dispatch errors (the part that does not depend on the class).
HRESULT InvokeMember(const void* member, TAccess access, WORD flags, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* excepInfo, UINT* argErr, Thunk thunk, void* self) noexcept;
}  // namespace detail

// The member dispatch of class T (derived from TDispatchObject<T>): Members()
// is its table, DispIDs unique; T::kSelfIid is a private interface identifier
// that answers the C++ object (see FromDispatch).
template <class T>
class TDispatchObject : public com::TErrorInfoComObject<IDispatch> {
public:
  using Member = TMember<T>;

  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_INVALIDARG;
    *pctinfo = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!rgszNames || !rgDispId || cNames == 0) return E_INVALIDARG;
    // No member has named parameters.
    for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
    if (!rgszNames[0]) return DISP_E_UNKNOWNNAME;
    std::u16string_view name = detail::OleView(rgszNames[0]);
    for (const Member& m : Members()) {
      if (com::SameNameNoCase(m.name, name)) {
        rgDispId[0] = m.dispid;
        return cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;
      }
    }
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                 EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    for (const Member& m : Members()) {
      if (m.dispid == dispIdMember)
        return detail::InvokeMember(&m, m.access, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr,
                                    &TDispatchObject::thunk, static_cast<T*>(this));
    }
    return DISP_E_MEMBERNOTFOUND;
  }

protected:
  TDispatchObject() = default;

  virtual std::span<const Member> Members() const noexcept = 0;

  void* QueryInterfacePointer(const IID& riid) noexcept override {
    if (riid == T::kSelfIid) return static_cast<IDispatch*>(this);
    return TErrorInfoComObject<IDispatch>::QueryInterfacePointer(riid);
  }

private:
  static void thunk(const void* member, void* self, TCall& call) {
    static_cast<const Member*>(member)->call(*static_cast<T*>(self), call);
  }
};

// The C++ object behind a dispatch pointer when it is a T of this module
// (no reference added: the caller's keeps it alive), or null.
template <class T>
T* FromDispatch(IDispatch* p) noexcept {
  if (!p) return nullptr;
  void* self = nullptr;
  if (FAILED(com::UnknownQueryInterface(p, T::kSelfIid, &self)) || !self) return nullptr;
  auto* object = static_cast<T*>(static_cast<TDispatchObject<T>*>(static_cast<IDispatch*>(self)));
  object->Release();
  return object;
}

}  // namespace quorvix::xml::automation
