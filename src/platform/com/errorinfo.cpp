/*
 * Keeps one current error object per thread, with helpers that fill and read it. The setters build
 * an object from plain data and install it through SetErrorInfo, which takes its own reference, so
 * the builder drops its own afterwards. GetErrorInfo hands the slot's reference to the caller and
 * empties the slot, so an error can be taken once. An object found in the slot may be implemented
 * elsewhere and is therefore read through its C vtable.
 */
#include "platform/com/errorinfo.h"

#include <mutex>

#include "platform/com/comobject.h"
#include "platform/rtl/sysutils/codepage.h"

namespace quorvix::com {

namespace {

std::u16string fromOleString(LPOLESTR s) {
  if (!s) return {};
  std::size_t n = 0;
  while (s[n]) ++n;
  return std::u16string(s, n);
}

HRESULT toBstr(const std::u16string& s, BSTR* out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Empty text is answered with a null BSTR and S_OK, so a null result means a failed allocation
  // only when there was text to copy.
  if (s.empty()) return S_OK;
  *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// One error object, writable through ICreateErrorInfo and readable through
// IErrorInfo. It belongs to the error machinery, not to a server's objects,
// so it does not keep the module loaded.
class TErrorInfo : public TComObject<IErrorInfo, ICreateErrorInfo> {
public:
  TErrorInfo() : TComObject(TModuleCount::NotCounted) {}

  HRESULT GetGUID(GUID* pGUID) override {
    if (!pGUID) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    *pGUID = data_.guid;
    return S_OK;
  }
  HRESULT GetSource(BSTR* p) override { return read(data_.source, p); }
  HRESULT GetDescription(BSTR* p) override { return read(data_.description, p); }
  HRESULT GetHelpFile(BSTR* p) override { return read(data_.helpFile, p); }
  HRESULT GetHelpContext(DWORD* p) override {
    if (!p) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    *p = data_.helpContext;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID rguid) override {
    std::lock_guard lock(mutex_);
    data_.guid = rguid;
    return S_OK;
  }
  HRESULT SetSource(LPOLESTR s) override { return write(data_.source, s); }
  HRESULT SetDescription(LPOLESTR s) override { return write(data_.description, s); }
  HRESULT SetHelpFile(LPOLESTR s) override { return write(data_.helpFile, s); }
  HRESULT SetHelpContext(DWORD ctx) override {
    std::lock_guard lock(mutex_);
    data_.helpContext = ctx;
    return S_OK;
  }

  void Assign(const TErrorInfoData& data) {
    std::lock_guard lock(mutex_);
    data_ = data;
  }

private:
  // The field comes in by reference, so its text is first touched under the lock. The caller gets
  // its own copy, which a later write to the field cannot change.
  HRESULT read(const std::u16string& field, BSTR* out) {
    std::lock_guard lock(mutex_);
    return toBstr(field, out);
  }
  HRESULT write(std::u16string& field, LPOLESTR s) {
    try {
      // The text is copied before the lock is taken: a failed allocation leaves the old field
      // intact, and only the move happens while other threads wait.
      std::u16string value = fromOleString(s);
      std::lock_guard lock(mutex_);
      field = std::move(value);
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

  std::mutex mutex_;
  TErrorInfoData data_;
};

// The thread's current error object; released when the thread ends.
struct ThreadErrorInfo {
  IErrorInfo* info = nullptr;
  ~ThreadErrorInfo() {
    if (info) UnknownRelease(info);
  }
};
thread_local ThreadErrorInfo tCurrent;

}  // namespace

HRESULT SetErrorInfoFor(HRESULT hr, const TErrorInfoData& info) noexcept {
  TErrorInfo* object = nullptr;
  try {
    object = new TErrorInfo;
    object->Assign(info);
  } catch (...) {
    // A non-null object here means Assign threw. Nobody else holds it yet, so this Release frees
    // it; the slot is then cleared so that hr is not paired with an older error.
    if (object) object->Release();
    SetErrorInfo(0, nullptr);
    return hr;
  }
  SetErrorInfo(0, object);
  object->Release();
  return hr;
}

HRESULT SetAnsiErrorInfo(HRESULT hr, const GUID& guid, std::string_view source, std::string_view description,
                         DWORD helpContext) noexcept {
  try {
    TErrorInfoData data;
    data.guid = guid;
    data.source = AnsiToUtf16(source);
    data.description = AnsiToUtf16(description);
    data.helpContext = helpContext;
    return SetErrorInfoFor(hr, data);
  } catch (...) {
    SetErrorInfo(0, nullptr);
    return hr;
  }
}

TErrorInfoData ReadErrorInfo(IErrorInfo* info) {
  TErrorInfoData data;
  if (!info) return data;
  // The object may be a host's own.
  const IErrorInfoVtbl& vt = CVtbl<IErrorInfoVtbl>(info);
  vt.GetGUID(info, &data.guid);
  // One holder serves all three texts because put() frees the previous string before each call. A
  // getter that fails leaves its field empty.
  BstrPtr s;
  if (SUCCEEDED(vt.GetSource(info, s.put()))) data.source = s.view();
  if (SUCCEEDED(vt.GetDescription(info, s.put()))) data.description = s.view();
  if (SUCCEEDED(vt.GetHelpFile(info, s.put()))) data.helpFile = s.view();
  vt.GetHelpContext(info, &data.helpContext);
  return data;
}

bool TakeErrorInfo(TErrorInfoData& out) {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return false;
  out = ReadErrorInfo(info.get());
  return true;
}

}  // namespace quorvix::com

extern "C" {

HRESULT SetErrorInfo(ULONG /*dwReserved*/, IErrorInfo* perrinfo) noexcept {
  using quorvix::com::tCurrent;
  // The new reference is taken before the old one is dropped. If the current object is set again
  // with a count of 1, it goes to 2 and back to 1; the other order would free it while it is being
  // installed.
  if (perrinfo) quorvix::com::UnknownAddRef(perrinfo);
  IErrorInfo* old = tCurrent.info;
  tCurrent.info = perrinfo;
  if (old) quorvix::com::UnknownRelease(old);
  return S_OK;
}

HRESULT GetErrorInfo(ULONG /*dwReserved*/, IErrorInfo** pperrinfo) noexcept {
  using quorvix::com::tCurrent;
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = tCurrent.info;
  // The slot's reference moves to the caller, so no AddRef is needed and the caller must release
  // it.
  tCurrent.info = nullptr;
  return *pperrinfo ? S_OK : S_FALSE;
}

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) noexcept {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = nullptr;
  try {
    auto* object = new quorvix::com::TErrorInfo;
    *pperrinfo = object;  // the creator's reference
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // extern "C"
