/*
 * Answers type-information queries from description tables and turns late-bound requests into
 * vtable calls. A TTypeInfo object wraps either an interface table or a CoClass table, and the
 * CoClass form leads to the interface form through a reference token. A late-bound call first
 * turns names into DISPIDs, then picks a table row by DISPID and request flags, coerces the
 * arguments to BSTR and calls the slot at that row's position. Row order is therefore part of the
 * contract: moving a row calls a different method. Descriptions are held by pointer, so they must
 * outlive the objects made from them.
 */
#include "platform/com/typeinfo.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/com/errorinfo.h"

namespace quorvix::com {

// Parameters the caller supplies. HasRetval is false for an empty list, so the subtraction cannot
// wrap below zero. As the retval is last, the "in" parameters occupy positions 0 to InCount() - 1,
// which GetFuncDesc and invoke rely on when they index by position.
std::size_t TMemberDesc::InCount() const noexcept { return params.size() - (HasRetval() ? 1 : 0); }

namespace {

// Maps the table's kind to the flag reported in FUNCDESC. The return after the switch covers a
// value outside the enumeration.
INVOKEKIND invokeKind(TMemberKind kind) noexcept {
  switch (kind) {
    case TMemberKind::Method: return INVOKE_FUNC;
    case TMemberKind::PropertyGet: return INVOKE_PROPERTYGET;
    case TMemberKind::PropertyPut: return INVOKE_PROPERTYPUT;
    case TMemberKind::PropertyPutRef: return INVOKE_PROPERTYPUTREF;
  }
  return INVOKE_FUNC;
}

bool isPut(TMemberKind kind) noexcept { return kind == TMemberKind::PropertyPut || kind == TMemberKind::PropertyPutRef; }

// Borrows the caller's string up to its terminator; the view is valid only as long as that string.
// A null pointer becomes an empty name, which paramIndex never matches.
std::u16string_view oleView(LPOLESTR s) noexcept {
  if (!s) return {};
  std::size_t n = 0;
  while (s[n]) ++n;
  return {s, n};
}

// An empty text gives a null BSTR with S_OK, since a null BSTR counts as an empty string. Callers
// must therefore test the HRESULT, not the pointer, to notice a failed allocation. `out` must not
// be null.
HRESULT allocBstr(std::u16string_view s, BSTR* out) noexcept {
  *out = nullptr;
  if (s.empty()) return S_OK;
  *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// A property's get and put rows may share one DISPID, so the first row in table order supplies the
// name and documentation for all of them. Dispatch uses findMember instead, because there the kind
// matters.
const TMemberDesc* firstMember(const TInterfaceDesc& desc, DISPID id) noexcept {
  for (const TMemberDesc& m : desc.members)
    if (m.dispid == id) return &m;
  return nullptr;
}

// ITypeInfo over a description; the interface or the CoClass form.
class TTypeInfo : public TComObject<ITypeInfo> {
public:
  // Each constructor sets one of the two pointers and leaves the other null. The methods use a
  // null iface_ as the sign of the CoClass form and then read coclass_ without further checks.
  explicit TTypeInfo(const TInterfaceDesc& iface) : iface_(&iface) {}
  explicit TTypeInfo(const TCoClassDesc& coclass) : coclass_(&coclass) {}

  HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) override {
    if (!ppTypeAttr) return E_INVALIDARG;
    // Zeroed memory gives the fields not set below their "none" value, among them cVars, which
    // agrees with GetVarDesc finding no variables. The block must come from the malloc family
    // because ReleaseTypeAttr frees it with std::free.
    auto* attr = static_cast<TYPEATTR*>(std::calloc(1, sizeof(TYPEATTR)));
    *ppTypeAttr = attr;
    if (!attr) return E_OUTOFMEMORY;
    attr->memidConstructor = MEMBERID_NIL;
    attr->memidDestructor = MEMBERID_NIL;
    attr->cbAlignment = sizeof(void*);
    if (iface_) {
      attr->guid = iface_->iid;
      attr->lcid = iface_->lcid;
      attr->typekind = TKIND_DISPATCH;
      attr->cFuncs = static_cast<WORD>(iface_->members.size());
      // The dispatch view counts only the seven slots of IUnknown and IDispatch, not the members:
      // 56 bytes with 8-byte pointers.
      attr->cbSizeVft = static_cast<WORD>(TInterfaceDesc::kFirstSlot * sizeof(void*));
      attr->cbSizeInstance = sizeof(void*);
      attr->wTypeFlags = iface_->typeFlags;
      attr->wMajorVerNum = iface_->majorVersion;
      attr->wMinorVerNum = iface_->minorVersion;
    } else {
      attr->guid = coclass_->clsid;
      attr->lcid = coclass_->lcid;
      attr->typekind = TKIND_COCLASS;
      // Must agree with GetRefTypeOfImplType and GetImplTypeFlags, which accept index 0 exactly
      // when a default interface is present.
      attr->cImplTypes = coclass_->defaultInterface ? 1 : 0;
      attr->cbSizeInstance = sizeof(void*);
      attr->wTypeFlags = coclass_->typeFlags;
      attr->wMajorVerNum = coclass_->majorVersion;
      attr->wMinorVerNum = coclass_->minorVersion;
    }
    return S_OK;
  }
  void ReleaseTypeAttr(TYPEATTR* pTypeAttr) override { std::free(pTypeAttr); }

  HRESULT GetTypeComp(ITypeComp** ppTComp) override {
    if (ppTComp) *ppTComp = nullptr;
    return E_NOTIMPL;
  }

  // One block: the FUNCDESC followed by its parameters' ELEMDESCs.
  HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override {
    if (!ppFuncDesc) return E_INVALIDARG;
    *ppFuncDesc = nullptr;
    if (!iface_ || index >= iface_->members.size()) return TYPE_E_ELEMENTNOTFOUND;
    // Index is the row number in the table, not a DISPID. A get and a put of one property are thus
    // separate entries that may carry the same memid.
    const TMemberDesc& m = iface_->members[index];
    std::size_t in = m.InCount();
    // A single allocation lets ReleaseFuncDesc free descriptor and parameters with one call. For a
    // method with two "in" parameters and a retval, `in` is 2, so two ELEMDESCs follow the
    // FUNCDESC; the retval appears only as the VT_BSTR return type below.
    void* block = std::calloc(1, sizeof(FUNCDESC) + in * sizeof(ELEMDESC));
    if (!block) return E_OUTOFMEMORY;
    auto* fd = static_cast<FUNCDESC*>(block);
    auto* params = reinterpret_cast<ELEMDESC*>(static_cast<unsigned char*>(block) + sizeof(FUNCDESC));
    for (std::size_t i = 0; i < in; ++i) {
      params[i].tdesc.vt = VT_BSTR;
      params[i].paramdesc.wParamFlags = PARAMFLAG_FIN;
    }
    fd->memid = m.dispid;
    fd->lprgelemdescParam = in ? params : nullptr;
    fd->funckind = FUNC_DISPATCH;
    fd->invkind = invokeKind(m.kind);
    fd->callconv = CC_STDCALL;
    fd->cParams = static_cast<SHORT>(in);
    // Byte offset of the member's slot, the same position callSlot uses: row 2 lies in slot 9, at
    // offset 72 with 8-byte pointers.
    fd->oVft = static_cast<SHORT>((TInterfaceDesc::kFirstSlot + index) * sizeof(void*));
    fd->elemdescFunc.tdesc.vt = m.HasRetval() ? VT_BSTR : VT_VOID;
    *ppFuncDesc = fd;
    return S_OK;
  }
  void ReleaseFuncDesc(FUNCDESC* pFuncDesc) override { std::free(pFuncDesc); }

  HRESULT GetVarDesc(UINT, VARDESC** ppVarDesc) override {
    if (ppVarDesc) *ppVarDesc = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  void ReleaseVarDesc(VARDESC*) override {}

  // Puts the member's name first and its "in" parameter names after it, cut off at cMaxNames. The
  // retval and unnamed put values are left out, so *pcNames can be smaller than the parameter
  // count plus one. The caller owns the returned strings.
  HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override {
    if (!rgBstrNames || !pcNames) return E_INVALIDARG;
    *pcNames = 0;
    const TMemberDesc* m = iface_ ? firstMember(*iface_, memid) : nullptr;
    if (!m) return TYPE_E_ELEMENTNOTFOUND;
    std::vector<std::u16string_view> names{m->name};
    for (const TParamDesc& p : m->params)
      if (!p.retval && !p.name.empty()) names.push_back(p.name);
    UINT n = 0;
    for (; n < cMaxNames && n < names.size(); ++n) {
      // A failed allocation frees the names made so far and leaves *pcNames at 0, so the caller
      // has nothing to release.
      if (FAILED(allocBstr(names[n], &rgBstrNames[n]))) {
        while (n > 0) SysFreeString(rgBstrNames[--n]);
        return E_OUTOFMEMORY;
      }
    }
    *pcNames = n;
    return S_OK;
  }

  // First step from a CoClass to its default interface: the token returned here is meant for
  // GetRefTypeInfo, which builds the interface's type information from it.
  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override {
    if (!pRefType) return E_INVALIDARG;
    if (coclass_ && coclass_->defaultInterface && index == 0) {
      *pRefType = kDefaultInterfaceRef;
      return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override {
    if (!pImplTypeFlags) return E_INVALIDARG;
    if (coclass_ && coclass_->defaultInterface && index == 0) {
      *pImplTypeFlags = IMPLTYPEFLAG_FDEFAULT;
      return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  // Accepts only the token handed out by GetRefTypeOfImplType. Each successful call creates a new
  // object over the default interface's description, and the reference goes to the caller.
  HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_INVALIDARG;
    *ppTInfo = nullptr;
    if (coclass_ && coclass_->defaultInterface && hRefType == kDefaultInterfaceRef)
      return CreateInterfaceTypeInfo(*coclass_->defaultInterface, ppTInfo);
    return TYPE_E_ELEMENTNOTFOUND;
  }

  HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override {
    // A CoClass has no members of its own, so every requested name is marked unknown before the
    // call fails, as DispGetIDsOfNames does for an interface.
    if (!iface_) {
      if (!rgszNames || !pMemId) return E_INVALIDARG;
      for (UINT i = 0; i < cNames; ++i) pMemId[i] = DISPID_UNKNOWN;
      return DISP_E_UNKNOWNNAME;
    }
    return DispGetIDsOfNames(*iface_, rgszNames, cNames, pMemId);
  }

  HRESULT Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                 EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    if (!iface_) return DISP_E_MEMBERNOTFOUND;
    if (!pvInstance) return E_INVALIDARG;
    return DispInvoke(*iface_, pvInstance, memid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  }

  HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                           BSTR* pBstrHelpFile) override {
    std::u16string_view name, doc;
    // MEMBERID_NIL asks about the type itself; another id asks about a member, which a CoClass
    // never has. Each output pointer may be null when the caller doesn't want that part.
    if (memid == MEMBERID_NIL) {
      name = iface_ ? iface_->name : coclass_->name;
      doc = iface_ ? iface_->doc : coclass_->doc;
    } else {
      const TMemberDesc* m = iface_ ? firstMember(*iface_, memid) : nullptr;
      if (!m) return TYPE_E_ELEMENTNOTFOUND;
      name = m->name;
      doc = m->doc;
    }
    if (pBstrName && FAILED(allocBstr(name, pBstrName))) return E_OUTOFMEMORY;
    if (pBstrDocString && FAILED(allocBstr(doc, pBstrDocString))) {
      // Takes back the name already handed out, so a failed call leaves the caller no string to
      // free.
      if (pBstrName) SysFreeString(*pBstrName), *pBstrName = nullptr;
      return E_OUTOFMEMORY;
    }
    if (pdwHelpContext) *pdwHelpContext = 0;
    if (pBstrHelpFile) *pBstrHelpFile = nullptr;
    return S_OK;
  }

  HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR* pBstrDllName, BSTR* pBstrName, WORD* pwOrdinal) override {
    if (pBstrDllName) *pBstrDllName = nullptr;
    if (pBstrName) *pBstrName = nullptr;
    if (pwOrdinal) *pwOrdinal = 0;
    return TYPE_E_ELEMENTNOTFOUND;  // no module functions
  }
  HRESULT AddressOfMember(MEMBERID, INVOKEKIND, PVOID* ppv) override {
    if (ppv) *ppv = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID, PVOID* ppvObj) override {
    if (ppvObj) *ppvObj = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    return E_NOTIMPL;  // creation goes through the class factory
  }
  HRESULT GetMops(MEMBERID, BSTR* pBstrMops) override {
    if (!pBstrMops) return E_INVALIDARG;
    *pBstrMops = nullptr;
    return S_OK;
  }
  HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override {
    if (ppTLib) *ppTLib = nullptr;
    if (pIndex) *pIndex = 0;
    return E_NOTIMPL;
  }

private:
  // Arbitrary token that ties GetRefTypeOfImplType to GetRefTypeInfo; it has meaning only within a
  // CoClass object of this kind.
  static constexpr HREFTYPE kDefaultInterfaceRef = 1;
  const TInterfaceDesc* iface_ = nullptr;
  const TCoClassDesc* coclass_ = nullptr;
};

// The type of the description selects the TTypeInfo constructor, so one body serves both public
// functions. Allocation failure becomes an HRESULT here because the function is noexcept and an
// escaping exception would end the process.
template <class Desc>
HRESULT createTypeInfo(const Desc& desc, ITypeInfo** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    *out = new TTypeInfo(desc);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// The parameter position of a name among a member's parameters, or -1.
int paramIndex(const TMemberDesc& m, std::u16string_view name) noexcept {
  for (std::size_t i = 0; i < m.params.size(); ++i)
    if (!m.params[i].name.empty() && SameNameNoCase(m.params[i].name, name)) return static_cast<int>(i);
  return -1;
}

// Member for a request: methods need DISPATCH_METHOD, gets
// DISPATCH_PROPERTYGET; a put request of either kind reaches a put or a
// put-by-reference member, the one of its own kind first.
const TMemberDesc* findMember(const TInterfaceDesc& desc, DISPID id, WORD flags, std::size_t& slot) noexcept {
  // With both put flags set, wantRef is false and a PropertyPut row is the exact match; only a
  // lone DISPATCH_PROPERTYPUTREF prefers the by-reference row. A put row of the other kind is kept
  // as fallback while the search goes on, so table order doesn't decide between the two.
  const bool putRequest = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  const bool wantRef = (flags & DISPATCH_PROPERTYPUTREF) && !(flags & DISPATCH_PROPERTYPUT);
  const TMemberDesc* fallback = nullptr;
  std::size_t fallbackSlot = 0;
  for (std::size_t i = 0; i < desc.members.size(); ++i) {
    const TMemberDesc& m = desc.members[i];
    if (m.dispid != id) continue;
    bool fits = false, exact = false;
    switch (m.kind) {
      // With DISPATCH_METHOD and DISPATCH_PROPERTYGET both set, a method or a get is exact, and
      // the first such row with this DISPID wins.
      case TMemberKind::Method: fits = exact = (flags & DISPATCH_METHOD) != 0; break;
      case TMemberKind::PropertyGet: fits = exact = (flags & DISPATCH_PROPERTYGET) != 0; break;
      case TMemberKind::PropertyPut:
      case TMemberKind::PropertyPutRef:
        fits = putRequest;
        exact = (m.kind == TMemberKind::PropertyPutRef) == wantRef;
        break;
    }
    if (!fits) continue;
    if (exact) {
      slot = i;
      return &m;
    }
    if (!fallback) {
      fallback = &m;
      fallbackSlot = i;
    }
  }
  // `slot` is the row index without the leading seven slots, which the caller adds. It has no
  // meaning when the result is null.
  slot = fallbackSlot;
  return fallback;
}

// Largest number of arguments callSlot can pass besides the instance. One place is kept for the
// retval, so invoke accepts at most seven "in" parameters. Raising it needs further cases in
// callSlot.
constexpr std::size_t kMaxArgs = 8;

using VFn = void (*)();

// Calls a vtable slot whose parameters are all pointer-sized (BSTR, BSTR*).
HRESULT callSlot(void* instance, std::size_t slot, void* const* a, std::size_t n) {
  // An interface pointer points to an object that begins with its vtable pointer, so one
  // dereference reaches the slots. Each case casts the entry to a function with the exact argument
  // count and passes the instance first, as the method's own `this`. The instance must be the
  // described interface; another base of the same object would have a different vtable.
  VFn fn = (*static_cast<VFn* const*>(instance))[slot];
  switch (n) {
    case 0: return reinterpret_cast<HRESULT (*)(void*)>(fn)(instance);
    case 1: return reinterpret_cast<HRESULT (*)(void*, void*)>(fn)(instance, a[0]);
    case 2: return reinterpret_cast<HRESULT (*)(void*, void*, void*)>(fn)(instance, a[0], a[1]);
    case 3: return reinterpret_cast<HRESULT (*)(void*, void*, void*, void*)>(fn)(instance, a[0], a[1], a[2]);
    case 4:
      return reinterpret_cast<HRESULT (*)(void*, void*, void*, void*, void*)>(fn)(instance, a[0], a[1], a[2], a[3]);
    case 5:
      return reinterpret_cast<HRESULT (*)(void*, void*, void*, void*, void*, void*)>(fn)(instance, a[0], a[1], a[2],
                                                                                         a[3], a[4]);
    case 6:
      return reinterpret_cast<HRESULT (*)(void*, void*, void*, void*, void*, void*, void*)>(fn)(
          instance, a[0], a[1], a[2], a[3], a[4], a[5]);
    case 7:
      return reinterpret_cast<HRESULT (*)(void*, void*, void*, void*, void*, void*, void*, void*)>(fn)(
          instance, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    case 8:
      return reinterpret_cast<HRESULT (*)(void*, void*, void*, void*, void*, void*, void*, void*, void*)>(fn)(
          instance, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
  }
  return E_UNEXPECTED;
}

// Coerced "in" arguments, freed on destruction.
struct ArgList {
  VARIANT v[kMaxArgs];
  std::size_t count = 0;
  // All elements start out empty, so the destructor can clear the whole array even if coercion
  // stops at the first argument.
  ArgList() {
    for (VARIANT& x : v) VariantInit(&x);
  }
  ~ArgList() {
    for (VARIANT& x : v) VariantClear(&x);
  }
};

// Works in order: validate the packet, choose the row, map parameters to arguments, coerce, call,
// then hand over the result or error. The member is not called unless every argument has been
// mapped and converted, so a bad argument has no side effects on the object.
HRESULT invoke(const TInterfaceDesc& desc, void* instance, DISPID id, WORD flags, DISPPARAMS* dp, VARIANT* result,
               EXCEPINFO* excep, UINT* argErr) {
  if (!dp) return E_INVALIDARG;
  if (dp->cNamedArgs > dp->cArgs || (dp->cArgs && !dp->rgvarg) || (dp->cNamedArgs && !dp->rgdispidNamedArgs))
    return E_INVALIDARG;
  std::size_t slotIndex = 0;
  const TMemberDesc* m = findMember(desc, id, flags, slotIndex);
  if (!m) return DISP_E_MEMBERNOTFOUND;
  // Sets the result to empty without releasing earlier content, so the caller sees VT_EMPTY after
  // any later failure and after a member with no retval.
  if (result) VariantInit(result);

  const std::size_t in = m->InCount();
  if (in > kMaxArgs - 1) return E_UNEXPECTED;  // a table this layer cannot call
  // Position of each "in" parameter's argument in rgvarg.
  long where[kMaxArgs];
  for (long& w : where) w = -1;
  const UINT named = dp->cNamedArgs;
  if (isPut(m->kind)) {
    // A put must mark its value as the single named argument DISPID_PROPERTYPUT. Named arguments
    // come first in rgvarg, which is why the value is at index 0.
    if (named != 1 || dp->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
      if (argErr) *argErr = 0;
      return DISP_E_PARAMNOTFOUND;
    }
    if (in == 0 || dp->cArgs != in) return DISP_E_BADPARAMCOUNT;
    where[in - 1] = 0;  // the value; a put's other parameters would be positional
    // Positional arguments lie in reverse. With in = 3, parameter 0 takes rgvarg[2], parameter 1
    // takes rgvarg[1], and the value keeps rgvarg[0].
    for (std::size_t p = 0; p + 1 < in; ++p) where[p] = static_cast<long>(dp->cArgs - 1 - p);
  } else {
    if (dp->cArgs != in) return DISP_E_BADPARAMCOUNT;
    for (UINT k = 0; k < named; ++k) {
      DISPID pid = dp->rgdispidNamedArgs[k];
      // A named argument's DISPID is its parameter position, as DispGetIDsOfNames returns it. The
      // last test refuses naming one parameter twice, which would leave another without an
      // argument.
      if (pid < 0 || static_cast<std::size_t>(pid) >= in || where[pid] != -1) {
        if (argErr) *argErr = k;
        return DISP_E_PARAMNOTFOUND;
      }
      where[pid] = static_cast<long>(k);
    }
    // Positional arguments fill the parameters from the first, in reverse order in rgvarg.
    std::size_t p = 0;
    for (long pos = static_cast<long>(dp->cArgs) - 1; pos >= static_cast<long>(named); --pos) {
      while (p < in && where[p] != -1) ++p;
      if (p == in) return DISP_E_BADPARAMCOUNT;
      where[p] = pos;
    }
  }

  ArgList args;
  void* raw[kMaxArgs];
  for (std::size_t p = 0; p < in; ++p) {
    const VARIANT& src = dp->rgvarg[where[p]];
    VARTYPE base = src.vt & ~VT_BYREF;
    // Callers mark an omitted argument with VT_ERROR and DISP_E_PARAMNOTFOUND. It is caught before
    // coercion to report a missing argument; other error codes go on and fail there as a type
    // mismatch.
    if (base == VT_ERROR) {
      SCODE code = (src.vt & VT_BYREF) ? (src.pscode ? *src.pscode : 0) : src.scode;
      if (code == DISP_E_PARAMNOTFOUND) {  // a missing argument; none is optional
        if (argErr) *argErr = static_cast<UINT>(where[p]);
        return DISP_E_PARAMNOTOPTIONAL;
      }
    }
    // Flags of 0 make a Boolean arrive as "-1" or "0", not as a word. The copy belongs to `args`,
    // so the caller's variant is untouched and the member only borrows the string until this
    // function returns.
    HRESULT hr = VariantChangeType(&args.v[p], &src, 0, VT_BSTR);
    if (FAILED(hr)) {
      if (argErr) *argErr = static_cast<UINT>(where[p]);
      return hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
    }
    raw[p] = args.v[p].bstrVal;
  }
  BSTR out = nullptr;
  std::size_t n = in;
  // The retval's address goes after the "in" arguments, matching its last place in the parameter
  // list.
  if (m->HasRetval()) raw[n++] = &out;

  HRESULT hr = callSlot(instance, TInterfaceDesc::kFirstSlot + slotIndex, raw, n);
  if (FAILED(hr)) {
    // A member may have set its result before failing; freeing a null BSTR does nothing.
    SysFreeString(out);
    if (!excep) return hr;
    // Cleared first so that fields without error information are null or zero. The strings set
    // below become the caller's to free.
    std::memset(excep, 0, sizeof *excep);
    excep->scode = hr;
    TErrorInfoData info;
    if (TakeErrorInfo(info)) {
      excep->bstrSource = info.source.empty() ? nullptr : Utf16ToBstr(info.source);
      excep->bstrDescription = info.description.empty() ? nullptr : Utf16ToBstr(info.description);
      excep->bstrHelpFile = info.helpFile.empty() ? nullptr : Utf16ToBstr(info.helpFile);
      excep->dwHelpContext = info.helpContext;
    }
    return DISP_E_EXCEPTION;
  }
  if (m->HasRetval()) {
    // Ownership of the string passes to the caller's variant, or it is freed here when no result
    // was asked for.
    if (result) {
      result->vt = VT_BSTR;
      result->bstrVal = out;
    } else {
      SysFreeString(out);
    }
  }
  // Passes on the member's own success code, so S_FALSE, for instance, isn't flattened to S_OK.
  return hr;
}

}  // namespace

HRESULT CreateInterfaceTypeInfo(const TInterfaceDesc& desc, ITypeInfo** out) noexcept {
  return createTypeInfo(desc, out);
}

HRESULT CreateCoClassTypeInfo(const TCoClassDesc& desc, ITypeInfo** out) noexcept { return createTypeInfo(desc, out); }

HRESULT DispGetIDsOfNames(const TInterfaceDesc& desc, LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId) noexcept {
  if (!rgszNames || !rgDispId) return E_INVALIDARG;
  if (cNames == 0) return E_INVALIDARG;
  // Set before the search, so names that cannot be resolved read DISPID_UNKNOWN even when the call
  // fails.
  for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
  std::u16string_view member = oleView(rgszNames[0]);
  // A property's get and put share the name; parameters are looked up in the
  // first row of that name that has them all, else in the first row.
  const TMemberDesc* chosen = nullptr;
  for (const TMemberDesc& m : desc.members) {
    if (!SameNameNoCase(m.name, member)) continue;
    if (!chosen) chosen = &m;
    bool all = true;
    // Asked for one name alone, this loop doesn't run and the first matching row is taken at once.
    // With parameter names, a get row lacking one of them is passed over for a later put row that
    // has them all.
    for (UINT i = 1; i < cNames && all; ++i) all = paramIndex(m, oleView(rgszNames[i])) >= 0;
    if (all) {
      chosen = &m;
      break;
    }
  }
  if (!chosen) return DISP_E_UNKNOWNNAME;
  rgDispId[0] = chosen->dispid;
  HRESULT hr = S_OK;
  for (UINT i = 1; i < cNames; ++i) {
    int p = paramIndex(*chosen, oleView(rgszNames[i]));
    // The retval is not an argument a caller can name, so its name counts as unknown. The loop
    // continues after a failure, and the remaining valid names still get their positions.
    if (p < 0 || chosen->params[p].retval)
      hr = DISP_E_UNKNOWNNAME;
    else
      rgDispId[i] = p;
  }
  return hr;
}

HRESULT DispInvoke(const TInterfaceDesc& desc, void* instance, DISPID dispIdMember, WORD wFlags,
                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) noexcept {
  if (!instance) return E_INVALIDARG;
  // Nothing may leave a noexcept function, so exceptions from string conversion or from the called
  // member end here as an HRESULT.
  try {
    return invoke(desc, instance, dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace quorvix::com
