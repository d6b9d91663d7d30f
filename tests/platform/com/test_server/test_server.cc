// A C++ server module built like the product's: the layer's bases, its own
// entry points, and the layer's C ABI exported through the version script.
// (.cc so that the test binary's source glob leaves it out.)
#include <new>

#include "platform/com/registry_file.h"
#include "test_thing.h"

using namespace quorvix::com;

namespace {
TServerRegistration registration() {
  return {comtest::CLSID_TestThingClass, "TestThing", "Test.CppThing", "1.0", GUID_NULL, "Neutral",
          ModuleFileName(reinterpret_cast<const void*>(&DllRegisterServer))};
}
}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != comtest::CLSID_TestThingClass) return CLASS_E_CLASSNOTAVAILABLE;
  try {
    auto* factory = new TClassFactory(comtest::CLSID_TestThingClass,
                                      [] { return (new comtest::TTestThing)->Unknown(); });
    return QueryAndRelease(factory, riid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

extern "C" HRESULT DllCanUnloadNow() noexcept { return ModuleCanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() noexcept { return RegisterServerHr(registration()); }
extern "C" HRESULT DllUnregisterServer() noexcept { return UnregisterServerHr(registration()); }
