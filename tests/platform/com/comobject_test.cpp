/*
 * Exercises the COM object base through TTestThing and the class factory that makes it. The first
 * test checks which interfaces an object answers for, that its identity is the same from either
 * side, and what its class info says. The factory tests check creation, refusal and failure, then
 * the rule for unloading the module. The object and lock counts are shared by the whole process,
 * so a test that leaves an object alive upsets later checks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com_test_support.h"
#include "platform/com/comobject.h"
#include "platform/rtl/exception.h"

using namespace comtest;

namespace {

TEST(ComObject, QueryInterfaceAnswersExactlyItsInterfaces) {
  long before = ModuleObjectCount();
  auto* thing = new TTestThing;
  EXPECT_EQ(ModuleObjectCount(), before + 1);
  ComPtr<IUnknown> unk = ComPtr<IUnknown>::Attach(thing->Unknown());

  for (const GUID* iid : {&IID_IUnknown, &IID_IDispatch, &IID_ITestThing, &IID_ISupportErrorInfo,
                          &IID_IProvideClassInfo}) {
    void* p = nullptr;
    EXPECT_EQ(unk->QueryInterface(*iid, &p), S_OK) << GuidToString(*iid);
    ASSERT_NE(p, nullptr);
    static_cast<IUnknown*>(p)->Release();
  }
  for (const GUID* iid : {&IID_IClassFactory, &IID_ITypeInfo, &IID_IQuorvix, &IID_IErrorInfo}) {
    // Starts non-null to show that a refused query writes null and does not leave the pointer
    // alone.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(unk->QueryInterface(*iid, &p), E_NOINTERFACE) << GuidToString(*iid);
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_EQ(unk->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  // IUnknown is one identity, and IDispatch is the dual interface itself.
  ComPtr<IUnknown> viaDispatch;
  ComPtr<IDispatch> disp;
  ASSERT_EQ(unk.As(disp), S_OK);
  // Asked through disp and not unk, so the comparison shows that the way taken to IUnknown makes
  // no difference.
  ASSERT_EQ(disp.As(viaDispatch), S_OK);
  EXPECT_EQ(viaDispatch.get(), unk.get());
  EXPECT_EQ(static_cast<void*>(disp.get()), static_cast<void*>(static_cast<ITestThing*>(thing)));

  ComPtr<ISupportErrorInfo> sei;
  ASSERT_EQ(unk.As(sei), S_OK);
  EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_ITestThing), S_OK);
  EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IDispatch), S_OK);
  EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IClassFactory), S_FALSE);

  ComPtr<IProvideClassInfo> pci;
  ASSERT_EQ(unk.As(pci), S_OK);
  ComPtr<ITypeInfo> cls;
  ASSERT_EQ(pci->GetClassInfo(cls.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(cls->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  EXPECT_EQ(attr->guid, CLSID_TestThingClass);
  EXPECT_EQ(attr->cImplTypes, 1);
  cls->ReleaseTypeAttr(attr);

  // Dropped by hand because these pointers would otherwise live to the end of the scope, past the
  // count check.
  sei.reset();
  pci.reset();
  cls.reset();
  disp.reset();
  viaDispatch.reset();
  unk.reset();
  EXPECT_EQ(ModuleObjectCount(), before);
}

TEST(ClassFactory, CreatesRefusesAggregationAndReportsFailures) {
  std::vector<std::string> reported;
  bool failNext = false;
  // Both callbacks capture locals by reference, so failNext can be switched between calls. cf is
  // declared after those locals and is therefore released before they go.
  auto* factory = new TClassFactory(
      CLSID_TestThingClass,
      [&]() -> IUnknown* {
        if (failNext) throw quorvix::Exception("Falha ao criar o conversor");
        return (new TTestThing)->Unknown();
      },
      [&](const std::string& message) { reported.push_back(message); });
  ComPtr<IClassFactory> cf = ComPtr<IClassFactory>::Attach(factory);

  ComPtr<IDispatch> disp;
  ASSERT_EQ(cf->CreateInstance(nullptr, IID_IDispatch, disp.putVoid()), S_OK);
  ASSERT_TRUE(disp);

  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(cf->CreateInstance(disp.get(), IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  // Taken while the factory and the first object are alive, so only the change across the next
  // call counts.
  long objects = ModuleObjectCount();
  EXPECT_EQ(cf->CreateInstance(nullptr, IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(ModuleObjectCount(), objects);  // the refused object is gone again
  EXPECT_EQ(cf->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);

  failNext = true;
  // The C++ exception stops at the factory: the caller gets a code and a null pointer, and the
  // message goes to the second callback. The single report below shows that the earlier refusals
  // reported nothing.
  EXPECT_EQ(cf->CreateInstance(nullptr, IID_IUnknown, &p), E_UNEXPECTED);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], "Falha ao criar o conversor");
}

TEST(ClassFactory, LocksAndLiveObjectsKeepTheModuleLoaded) {
  ASSERT_EQ(ModuleCanUnloadNow(), S_OK) << "an earlier test leaked an object";
  ComPtr<IClassFactory> cf = ComPtr<IClassFactory>::Attach(
      new TClassFactory(CLSID_TestThingClass, [] { return (new TTestThing)->Unknown(); }));
  EXPECT_EQ(ModuleCanUnloadNow(), S_FALSE);  // the factory itself is alive
  cf->LockServer(TRUE);
  cf->LockServer(TRUE);
  ComPtr<IUnknown> obj;
  ASSERT_EQ(cf->CreateInstance(nullptr, IID_IUnknown, obj.putVoid()), S_OK);
  cf.reset();
  obj.reset();
  // Both objects are gone, so the two locks alone now hold the module.
  EXPECT_EQ(ModuleLockCount(), 2);
  EXPECT_EQ(ModuleCanUnloadNow(), S_FALSE);
  ModuleLock(false);
  ModuleLock(false);
  ModuleLock(false);  // one unlock too many is ignored
  // A count of -1 would swallow the next lock, bringing it only to 0 and letting the module unload
  // while locked.
  EXPECT_EQ(ModuleLockCount(), 0);
  EXPECT_EQ(ModuleCanUnloadNow(), S_OK);
}

}  // namespace
