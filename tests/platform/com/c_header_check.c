/* automation.h compiled as C11: layouts checked at compile time, and calls
 * through the C vtables into objects the C++ tests made. */
#include <stddef.h>
#include <string.h>

#include "quorvix/automation.h"

_Static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(DWORD) == 4, "32-bit integers");
_Static_assert(sizeof(HRESULT) == 4 && sizeof(UINT) == 4 && sizeof(LCID) == 4 && sizeof(DISPID) == 4, "32-bit");
_Static_assert(sizeof(WORD) == 2 && sizeof(VARTYPE) == 2 && sizeof(OLECHAR) == 2, "16-bit");
_Static_assert(sizeof(GUID) == 16, "GUID");
/* Holds with 8-byte pointers: an 8-byte header and a 16-byte union, sized by its record member of
   two pointers. */
_Static_assert(sizeof(VARIANT) == 24, "VARIANT");
_Static_assert(offsetof(VARIANT, vt) == 0, "vt first");
_Static_assert(offsetof(VARIANT, bstrVal) == 8 && offsetof(VARIANT, lVal) == 8, "value at 8");
/* Two pointers and two 32-bit counts: 8 + 8 + 4 + 4. */
_Static_assert(sizeof(DISPPARAMS) == 24, "DISPPARAMS");
/* Padding matters here: two WORDs fill 8 bytes, three strings reach 32, the help context fills up
   to 40, two pointers reach 56, and scode is padded to 64. */
_Static_assert(sizeof(EXCEPINFO) == 64 && offsetof(EXCEPINFO, scode) == 56, "EXCEPINFO");
/* Three IUnknown slots, four of IDispatch and twelve of its own make 19, so its own methods take
   slots 7 to 18. A method inserted in between would shift the later slots for callers already
   compiled. */
_Static_assert(sizeof(IQuorvixVtbl) == 19 * sizeof(void*), "IQuorvix vtable");
_Static_assert(offsetof(IQuorvixVtbl, Execute) == 7 * sizeof(void*), "Execute after IDispatch");
_Static_assert(offsetof(IQuorvixVtbl, CompileScript) == 18 * sizeof(void*), "CompileScript last");
_Static_assert(sizeof(ITypeInfoVtbl) == 22 * sizeof(void*), "ITypeInfo vtable");

/* Hands the C compiler's figures to the C++ test, which passes the same numbers. An unknown number
   gives 0, which matches no real size. */
size_t qvx_c_sizeof(int which) {
  switch (which) {
    case 0: return sizeof(VARIANT);
    case 1: return sizeof(EXCEPINFO);
    case 2: return sizeof(DISPPARAMS);
    case 3: return sizeof(TYPEATTR);
    case 4: return sizeof(FUNCDESC);
    case 5: return sizeof(ELEMDESC);
    case 6: return offsetof(TYPEATTR, typekind);
    case 7: return offsetof(FUNCDESC, elemdescFunc);
    default: return 0;
  }
}

/* QueryInterface for iid and release again; the HRESULT of the query. */
HRESULT qvx_c_query(IUnknown* unknown, const IID* iid) {
  IUnknown* other = NULL;
  HRESULT hr = unknown->lpVtbl->QueryInterface(unknown, iid, (void**)&other);
  /* A successful query hands over a reference, which is given back at once; after a failure there
     is nothing to release. */
  if (SUCCEEDED(hr)) other->lpVtbl->Release(other);
  return hr;
}

/* Calls a method with one string argument by name, late bound. */
HRESULT qvx_c_call_by_name(IDispatch* disp, const OLECHAR* name, const OLECHAR* arg, BSTR* result,
                           BSTR* description) {
  DISPID id = 0;
  LPOLESTR names[1];
  VARIANT argv[1];
  VARIANT res;
  EXCEPINFO excep;
  DISPPARAMS params;
  UINT argErr = 0;
  HRESULT hr;
  names[0] = (LPOLESTR)name;
  *result = NULL;
  *description = NULL;
  hr = disp->lpVtbl->GetIDsOfNames(disp, &IID_NULL, names, 1, 1033, &id);
  if (FAILED(hr)) return hr;
  VariantInit(&argv[0]);
  argv[0].vt = VT_BSTR;
  /* The caller of Invoke keeps ownership of the arguments, so this string is freed by VariantClear
     after the call. */
  argv[0].bstrVal = SysAllocString(arg);
  VariantInit(&res);
  /* Zeroed so that strings the callee does not fill in are null when they are freed below. */
  memset(&excep, 0, sizeof excep);
  params.rgvarg = argv;
  params.rgdispidNamedArgs = NULL;
  params.cArgs = 1;
  params.cNamedArgs = 0;
  hr = disp->lpVtbl->Invoke(disp, id, &IID_NULL, 1033, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &res,
                            &excep, &argErr);
  VariantClear(&argv[0]);
  /* Ownership is settled here. A description or a string result passes to the caller, so res is
     not cleared in that case, as this would free the string. Otherwise res is cleared, which is
     valid even if Invoke wrote nothing, because VariantInit made it empty. */
  if (hr == DISP_E_EXCEPTION) {
    *description = excep.bstrDescription;
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrHelpFile);
  } else if (SUCCEEDED(hr) && res.vt == VT_BSTR) {
    *result = res.bstrVal;
  } else {
    VariantClear(&res);
  }
  return hr;
}

/* The thread's error description, read through the C vtable. */
HRESULT qvx_c_error_description(BSTR* description) {
  IErrorInfo* info = NULL;
  HRESULT hr = GetErrorInfo(0, &info);
  *description = NULL;
  /* S_FALSE means no error is set and also passes SUCCEEDED, so testing with that macro would lead
     to a call through a null pointer. */
  if (hr != S_OK) return hr;
  hr = info->lpVtbl->GetDescription(info, description);
  info->lpVtbl->Release(info);
  return hr;
}

/* Member count and kind of the first function, through ITypeInfo's C vtable. */
HRESULT qvx_c_type_summary(IDispatch* disp, UINT* funcs, UINT* firstInvkind, DISPID* firstMemid) {
  ITypeInfo* ti = NULL;
  TYPEATTR* attr = NULL;
  FUNCDESC* fd = NULL;
  HRESULT hr = disp->lpVtbl->GetTypeInfo(disp, 0, 0, &ti);
  if (FAILED(hr)) return hr;
  hr = ti->lpVtbl->GetTypeAttr(ti, &attr);
  if (SUCCEEDED(hr)) {
    *funcs = attr->cFuncs;
    /* attr belongs to the type info, so the count is copied out before it is handed back. */
    ti->lpVtbl->ReleaseTypeAttr(ti, attr);
    hr = ti->lpVtbl->GetFuncDesc(ti, 0, &fd);
    if (SUCCEEDED(hr)) {
      *firstInvkind = (UINT)fd->invkind;
      *firstMemid = fd->memid;
      ti->lpVtbl->ReleaseFuncDesc(ti, fd);
    }
  }
  /* Comes last on success and failure alike, since the attribute and function records must be
     returned through a living ti. */
  ti->lpVtbl->Release(ti);
  return hr;
}
