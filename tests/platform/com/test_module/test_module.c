/* A minimal in-process server for the creation tests: one class whose
 * objects answer IUnknown and IErrorInfo (GetHelpContext gives 4242). */
#include <stdlib.h>

#include "quorvix/automation.h"

QVX_DEFINE_GUID(CLSID_TestThing, 0x6C1B8A50, 0x2E4D, 0x4F0A, 0x9B, 0x61, 0x1D, 0x2E, 0x3F, 0x40, 0x51, 0x62);

/* The interface has to stay the first field: the methods receive an IErrorInfo pointer and cast it
   straight to TestObject to reach the count. */
typedef struct TestObject {
  IErrorInfo iface;
  ULONG refs;
} TestObject;

static HRESULT obj_QueryInterface(IErrorInfo* This, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUID(riid, &IID_IUnknown) || IsEqualGUID(riid, &IID_IErrorInfo)) {
    *ppv = This;
    /* The pointer handed out carries its own reference, which the caller has to release. */
    This->lpVtbl->AddRef(This);
    return S_OK;
  }
  *ppv = NULL;
  return E_NOINTERFACE;
}
/* The count is a plain increment without a lock, so an object must not be shared between threads
   that run at the same time. */
static ULONG obj_AddRef(IErrorInfo* This) { return ++((TestObject*)This)->refs; }
static ULONG obj_Release(IErrorInfo* This) {
  TestObject* o = (TestObject*)This;
  /* The new count is kept in a local because the object may be gone by the time it is returned. */
  ULONG left = --o->refs;
  if (left == 0) free(o);
  return left;
}
static HRESULT obj_GetGUID(IErrorInfo* This, GUID* g) {
  (void)This;
  *g = CLSID_TestThing;
  return S_OK;
}
/* Fills three slots of the table below, as the three text getters share one signature. A NULL BSTR
   counts as an empty string, so callers have nothing to free. */
static HRESULT obj_GetBstr(IErrorInfo* This, BSTR* b) {
  (void)This;
  *b = NULL;
  return S_OK;
}
static HRESULT obj_GetHelpContext(IErrorInfo* This, DWORD* ctx) {
  (void)This;
  *ctx = 4242;
  return S_OK;
}
/* The initializers are positional and must follow the order of the slots in IErrorInfoVtbl. */
static const IErrorInfoVtbl kObjectVtbl = {obj_QueryInterface, obj_AddRef, obj_Release, obj_GetGUID,
                                           obj_GetBstr, obj_GetBstr, obj_GetBstr, obj_GetHelpContext};

static HRESULT cf_QueryInterface(IClassFactory* This, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUID(riid, &IID_IUnknown) || IsEqualGUID(riid, &IID_IClassFactory)) {
    *ppv = This;
    /* No reference is taken here, unlike in obj_QueryInterface: the factory is a static object and
       is not counted. */
    return S_OK;
  }
  *ppv = NULL;
  return E_NOINTERFACE;
}
static ULONG cf_AddRef(IClassFactory* This) {
  (void)This;
  /* Fixed answers stand in for a count. Release never reaches zero, so no caller is told that the
     factory is gone. */
  return 2;
}
static ULONG cf_Release(IClassFactory* This) {
  (void)This;
  return 1;
}
static HRESULT cf_CreateInstance(IClassFactory* This, IUnknown* outer, REFIID riid, void** ppv) {
  TestObject* o;
  HRESULT hr;
  (void)This;
  if (!ppv) return E_POINTER;
  *ppv = NULL;
  if (outer) return CLASS_E_NOAGGREGATION;
  o = (TestObject*)malloc(sizeof *o);
  if (!o) return E_OUTOFMEMORY;
  o->iface.lpVtbl = &kObjectVtbl;
  o->refs = 1;
  /* The object starts with one reference and a successful query makes it two; the release then
     leaves the caller's one. If the interface is unknown, the same release drops the count from
     one to zero and frees the object, with *ppv already NULL. */
  hr = obj_QueryInterface(&o->iface, riid, ppv);
  obj_Release(&o->iface);
  return hr;
}
static HRESULT cf_LockServer(IClassFactory* This, BOOL lock) {
  (void)This;
  (void)lock;
  return S_OK;
}
static const IClassFactoryVtbl kFactoryVtbl = {cf_QueryInterface, cf_AddRef, cf_Release, cf_CreateInstance,
                                               cf_LockServer};
static IClassFactory gFactory = {&kFactoryVtbl};

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = NULL;
  if (!IsEqualGUID(rclsid, &CLSID_TestThing)) return CLASS_E_CLASSNOTAVAILABLE;
  return cf_QueryInterface(&gFactory, riid, ppv);
}
