#pragma once
// Type information built into the module: a description table of a dual
// interface, the ITypeInfo objects made from it, name lookup and late-bound
// dispatch through the interface's vtable, and a base class for automation
// objects that answers IDispatch and IProvideClassInfo from such tables.
//
// Every parameter is a BSTR: "in" parameters by value, the [out, retval]
// parameter (last, at most one) as BSTR*. Each member row is one vtable slot,
// in order, after the seven slots of IUnknown and IDispatch.

#include <string_view>
#include <vector>

#include "platform/com/comobject.h"

namespace quorvix::com {

enum class TMemberKind { Method, PropertyGet, PropertyPut, PropertyPutRef };

struct TParamDesc {
  std::u16string_view name;  // empty for the unnamed value of a put
  bool retval = false;
};

struct TMemberDesc {
  std::u16string_view name;
  DISPID dispid;
  TMemberKind kind;
  std::vector<TParamDesc> params;
  std::u16string_view doc = {};

  std::size_t InCount() const noexcept;
  bool HasRetval() const noexcept { return !params.empty() && params.back().retval; }
};

struct TInterfaceDesc {
  std::u16string_view name;
  IID iid;
  std::u16string_view doc;
  WORD majorVersion = 1;
  WORD minorVersion = 0;
  LCID lcid = 0;
  WORD typeFlags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
  std::vector<TMemberDesc> members;  // in vtable order

  static constexpr std::size_t kFirstSlot = 7;  // after IUnknown and IDispatch
};

struct TCoClassDesc {
  std::u16string_view name;
  CLSID clsid;
  std::u16string_view doc;
  const TInterfaceDesc* defaultInterface;
  WORD majorVersion = 1;
  WORD minorVersion = 0;
  LCID lcid = 0;
  WORD typeFlags = TYPEFLAG_FCANCREATE;
};

// Type information of the interface (the dispatch view of a dual interface:
// TKIND_DISPATCH, one FUNC_DISPATCH entry per member, retval as the result)
// and of the CoClass (TKIND_COCLASS, one default interface).
HRESULT CreateInterfaceTypeInfo(const TInterfaceDesc& desc, ITypeInfo** out) noexcept;
HRESULT CreateCoClassTypeInfo(const TCoClassDesc& desc, ITypeInfo** out) noexcept;

// rgszNames[0] names a member, the rest its parameters (their DispIDs are
// their positions, 0 first); letter case ignored. Unknown names get
// DISPID_UNKNOWN and the call answers DISP_E_UNKNOWNNAME.
HRESULT DispGetIDsOfNames(const TInterfaceDesc& desc, LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId) noexcept;

// Calls a member of `instance` (a pointer to the described interface) through
// its vtable. Put and put-by-reference requests are passed on with both
// flags set, so either reaches the property's put member; a put takes its
// value as the named argument DISPID_PROPERTYPUT. Arguments are coerced to
// BSTR (DISP_E_TYPEMISMATCH, *puArgErr = the argument's index in rgvarg).
// When the member fails, the call answers DISP_E_EXCEPTION with pExcepInfo
// filled from the thread's error info (scode = the member's HRESULT); with
// no pExcepInfo the member's HRESULT is returned and its error info stays
// with the thread.
HRESULT DispInvoke(const TInterfaceDesc& desc, void* instance, DISPID dispIdMember, WORD wFlags,
                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) noexcept;

// An automation object implementing the dual interface Interface (and any
// Others): IUnknown, ISupportErrorInfo, IProvideClassInfo, IDispatch (over
// the description of Interface) and the listed interfaces. The derived class
// implements the members of Interface.
template <class Interface, class... Others>
class TAutoObject : public TErrorInfoComObject<Interface, IProvideClassInfo, Others...> {
  using Base = TErrorInfoComObject<Interface, IProvideClassInfo, Others...>;

public:
  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_INVALIDARG;
    *pctinfo = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    if (iTInfo != 0) return DISP_E_BADINDEX;
    return CreateInterfaceTypeInfo(*iface_, ppTInfo);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return DispGetIDsOfNames(*iface_, rgszNames, cNames, rgDispId);
  }
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                 EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return DispInvoke(*iface_, static_cast<Interface*>(this), dispIdMember, wFlags, pDispParams, pVarResult,
                      pExcepInfo, puArgErr);
  }
  HRESULT GetClassInfo(ITypeInfo** ppTI) override {
    if (!ppTI) return E_POINTER;
    *ppTI = nullptr;
    return CreateCoClassTypeInfo(*coclass_, ppTI);
  }

protected:
  // coclass->defaultInterface describes Interface.
  explicit TAutoObject(const TCoClassDesc& coclass) : iface_(coclass.defaultInterface), coclass_(&coclass) {}

private:
  const TInterfaceDesc* iface_;
  const TCoClassDesc* coclass_;
};

}  // namespace quorvix::com
