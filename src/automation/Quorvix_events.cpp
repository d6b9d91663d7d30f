// The module's entry points: the class factory of Quorvix (threading model
// "Neutral", one object per request), the unload test, and self-registration
// into the registry file.

#include <cstdio>
#include <string>

#include "Quorvix_TLB.h"
#include "automation/quorvix_typeinfo.h"
#include "platform/com/comobject.h"
#include "platform/com/registry_file.h"
#include "platform/rtl/sysutils/codepage.h"
#include "utils/zelCachedStrings.h"
#include "utils/zelUtils.h"

namespace quorvix {
namespace {

// A construction failure cannot show a message box here: it goes to the
// diagnostic channel with the box's caption instead.
void reportConstructionFailure(const std::string& message) {
  const std::string line = "DAX Error: " + AnsiToUtf8(ConstructionFailureText(message)) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

com::TServerRegistration registration() {
  return com::QuorvixRegistration(com::ModuleFileName(reinterpret_cast<const void*>(&DllGetClassObject)));
}

// Module load: the application folder and the cached strings exist before
// the first object.
[[maybe_unused]] const bool kModuleReady = [] {
  (void)AppFolder();
  (void)TzelCachedStrings::Instance();
  return true;
}();

}  // namespace
}  // namespace quorvix

using namespace quorvix;

extern "C" QVX_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_Quorvix) return CLASS_E_CLASSNOTAVAILABLE;
  try {
    auto* factory = new com::TClassFactory(
        CLSID_Quorvix, []() -> IUnknown* { return (new TQuorvix())->Unknown(); }, reportConstructionFailure);
    return com::QueryAndRelease(factory, riid, ppv);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

extern "C" QVX_API HRESULT DllCanUnloadNow() noexcept { return com::ModuleCanUnloadNow(); }

extern "C" QVX_API HRESULT DllRegisterServer() noexcept {
  try {
    return com::RegisterServerHr(registration());
  } catch (...) {
    return E_UNEXPECTED;
  }
}

extern "C" QVX_API HRESULT DllUnregisterServer() noexcept {
  try {
    return com::UnregisterServerHr(registration());
  } catch (...) {
    return E_UNEXPECTED;
  }
}
