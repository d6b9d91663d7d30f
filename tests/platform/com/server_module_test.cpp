// A server module built from the layer's bases, loaded as a host loads one:
// its exports, registration, creation through the registry, late-bound calls
// and error information read through the module's own exports.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "com_test_support.h"
#include "platform/com/registry_file.h"

using namespace comtest;

namespace {

// Gives a test its own registry file and a handle to the loaded module. The file is chosen through
// QUORVIX_REGISTRY, which belongs to the whole process, so TearDown puts back the earlier value or
// removes the variable if there was none.
class ServerModule : public ::testing::Test {
protected:
  void SetUp() override {
    const char* old = std::getenv("QUORVIX_REGISTRY");
    // An optional keeps an unset variable apart from one set to an empty string, and TearDown
    // treats the two differently.
    saved_ = old ? std::optional<std::string>(old) : std::nullopt;
    file_ = ScratchDir("ServerModule") / "registry.ini";
    setenv("QUORVIX_REGISTRY", file_.c_str(), 1);
    // RTLD_LOCAL keeps the module's symbols out of the global lookup, so its exports are reached
    // through the handle. RTLD_NOW makes an unresolved symbol fail here instead of in the middle
    // of a test.
    handle_ = dlopen(QVX_TEST_SERVER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    // The module stays loaded: QvxCreateInstance keeps what it loads.
    if (saved_)
      setenv("QUORVIX_REGISTRY", saved_->c_str(), 1);
    else
      unsetenv("QUORVIX_REGISTRY");
  }
  template <class Fn>
  Fn sym(const char* name) {
    // The result is cast unchecked, so the name has to be one the module exports: a missing one
    // would give a null function pointer.
    return reinterpret_cast<Fn>(dlsym(handle_, name));
  }

  void* handle_ = nullptr;
  std::filesystem::path file_;
  std::optional<std::string> saved_;
};

TEST_F(ServerModule, ExportsExactlyTheCAbi) {
  for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer",
                           "SysAllocString", "SysAllocStringLen", "SysAllocStringByteLen", "SysReAllocString",
                           "SysReAllocStringLen", "SysFreeString", "SysStringLen", "SysStringByteLen", "VariantInit",
                           "VariantClear", "VariantCopy", "VariantChangeType", "SetErrorInfo", "GetErrorInfo",
                           "CreateErrorInfo", "QvxCreateInstance"})
    EXPECT_NE(dlsym(handle_, name), nullptr) << name;
  // Internals stay inside.
  EXPECT_EQ(dlsym(handle_, "_ZN7quorvix3com18ModuleCanUnloadNowEv"), nullptr);
  EXPECT_EQ(dlsym(handle_, "_ZN7quorvix3com12GuidToStringB5cxx11ERK5_GUID"), nullptr);
}

TEST_F(ServerModule, RegistersAndServesThroughTheRegistry) {
  using HrFn = HRESULT (*)();
  using CreateFn = HRESULT (*)(const OLECHAR*, const GUID*, void**);
  using GetErrorFn = HRESULT (*)(ULONG, IErrorInfo**);
  ASSERT_EQ(sym<HrFn>("DllRegisterServer")(), S_OK);
  std::string path;
  // The module wrote this entry and the test binary reads it back, so both have to resolve the
  // same registry file.
  ASSERT_TRUE(RegistryReadValue("CLSID\\" + GuidToString(CLSID_TestThingClass) + "\\InprocServer32", "@", path));
  EXPECT_EQ(path, std::filesystem::canonical(QVX_TEST_SERVER).string());

  // Created through the module's own QvxCreateInstance, as a host would.
  IDispatch* disp = nullptr;
  ASSERT_EQ(sym<CreateFn>("QvxCreateInstance")(u"Test.CppThing", &IID_IDispatch, reinterpret_cast<void**>(&disp)),
            S_OK);
  ASSERT_NE(disp, nullptr);
  // The object held in disp keeps the module in use. The same call gives S_OK further down, once
  // that reference has been released.
  EXPECT_EQ(sym<HrFn>("DllCanUnloadNow")(), S_FALSE);
  const IDispatchVtbl& vt = CVtbl<IDispatchVtbl>(disp);

  std::u16string name = u"concat";
  LPOLESTR names[] = {name.data()};
  DISPID id = 0;
  ASSERT_EQ(vt.GetIDsOfNames(disp, IID_NULL, names, 1, 0, &id), S_OK);
  // Automation passes arguments last first: args[1] is the first parameter and args[0] the second.
  // Concat therefore gets "dois " and the number 2 turned into text, which makes "dois 2".
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[1].vt = VT_BSTR;
  args[1].bstrVal = SysAllocString(u"dois ");
  args[0].vt = VT_I4;
  args[0].lVal = 2;
  DISPPARAMS dp{args, nullptr, 2, 0};
  VARIANT res;
  VariantInit(&res);
  ASSERT_EQ(vt.Invoke(disp, id, IID_NULL, 0, DISPATCH_METHOD, &dp, &res, nullptr, nullptr), S_OK);
  EXPECT_EQ(BstrView(res.bstrVal), u"dois 2");
  VariantClear(&res);

  // A failing member without EXCEPINFO: the error info waits in the module.
  dp.cArgs = 1;
  // With cArgs at 1 just args[0] is passed, the integer 2. Fail takes a text, so the number
  // arrives as "2" and turns up below as the description.
  ASSERT_EQ(vt.Invoke(disp, 2, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr), E_UNEXPECTED);
  IErrorInfo* info = nullptr;
  ASSERT_EQ(sym<GetErrorFn>("GetErrorInfo")(0, &info), S_OK);
  TErrorInfoData data = ReadErrorInfo(info);
  UnknownRelease(info);
  EXPECT_EQ(data.description, u"2");
  EXPECT_EQ(data.source, u"Test.Thing");
  // Invoke leaves the arguments with the caller. Clearing args[1] frees its BSTR, while args[0]
  // holds a plain number.
  VariantClear(&args[0]);
  VariantClear(&args[1]);

  UnknownRelease(disp);
  EXPECT_EQ(sym<HrFn>("DllCanUnloadNow")(), S_OK);
  ASSERT_EQ(sym<HrFn>("DllUnregisterServer")(), S_OK);
  EXPECT_FALSE(RegistryReadValue("Test.CppThing\\Clsid", "@", path));
}

}  // namespace
