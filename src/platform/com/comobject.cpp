/*
 * Keeps two module-wide atomic counts, live objects and server locks, and answers from them
 * whether the module may be unloaded. The class factory turns a creation callback into a COM call:
 * exceptions become HRESULTs, and the new object's first reference is traded for the interface
 * asked for. LockServer feeds the same lock count that the unload answer reads.
 */
#include "platform/com/comobject.h"

#include <exception>

#include "platform/rtl/exception.h"

namespace quorvix::com {

namespace {
std::atomic<long> gObjects{0};
std::atomic<long> gLocks{0};
}  // namespace

void ModuleAddRef() noexcept { gObjects.fetch_add(1, std::memory_order_relaxed); }
void ModuleRelease() noexcept { gObjects.fetch_sub(1, std::memory_order_acq_rel); }

void ModuleLock(bool lock) noexcept {
  if (lock) {
    gLocks.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // Lowers the count only while it is above zero. With one lock and two racing unlocks, one swaps
  // 1 for 0; the other's exchange fails, reloads cur as 0 and ends the loop, so the count never
  // goes negative.
  long cur = gLocks.load(std::memory_order_relaxed);
  while (cur > 0 && !gLocks.compare_exchange_weak(cur, cur - 1, std::memory_order_acq_rel)) {
  }
}

long ModuleObjectCount() noexcept { return gObjects.load(std::memory_order_acquire); }
long ModuleLockCount() noexcept { return gLocks.load(std::memory_order_acquire); }

HRESULT ModuleCanUnloadNow() noexcept { return ModuleObjectCount() == 0 && ModuleLockCount() == 0 ? S_OK : S_FALSE; }

TClassFactory::TClassFactory(const CLSID& clsid, CreateFunc create, FailureHook onFailure)
    : clsid_(clsid), create_(std::move(create)), onFailure_(std::move(onFailure)) {}

void TClassFactory::fail(const std::string& message) noexcept {
  if (!onFailure_) return;
  try {
    onFailure_(message);
  } catch (...) {
    // The hook only reports; the request fails either way.
  }
}

HRESULT TClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  IUnknown* object = nullptr;
  try {
    object = create_ ? create_() : nullptr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const Exception& e) {
    fail(e.Message());
    return E_UNEXPECTED;
  } catch (const std::exception& e) {
    fail(e.what());
    return E_UNEXPECTED;
  } catch (...) {
    return E_UNEXPECTED;
  }
  if (!object) return E_UNEXPECTED;
  return QueryAndRelease(object, riid, ppvObject);
}

HRESULT TClassFactory::LockServer(BOOL fLock) {
  ModuleLock(fLock != FALSE);
  return S_OK;
}

}  // namespace quorvix::com
