// The C vtables of automation.h calling into C++ objects: both views of an
// interface must be one layout.
#include <gtest/gtest.h>

#include "com_test_support.h"

extern "C" {
// Repeated by hand from the C file. C linkage carries no parameter types, so the linker would not
// notice if a signature changed on one side only.
size_t qvx_c_sizeof(int which);
HRESULT qvx_c_query(IUnknown* unknown, const IID* iid);
HRESULT qvx_c_call_by_name(IDispatch* disp, const OLECHAR* name, const OLECHAR* arg, BSTR* result,
                           BSTR* description);
HRESULT qvx_c_error_description(BSTR* description);
HRESULT qvx_c_type_summary(IDispatch* disp, UINT* funcs, UINT* firstInvkind, DISPID* firstMemid);
}

using namespace comtest;

namespace {

TEST(CHeader, SizesAgreeWithCxx) {
  EXPECT_EQ(qvx_c_sizeof(0), sizeof(VARIANT));
  EXPECT_EQ(qvx_c_sizeof(1), sizeof(EXCEPINFO));
  EXPECT_EQ(qvx_c_sizeof(2), sizeof(DISPPARAMS));
  EXPECT_EQ(qvx_c_sizeof(3), sizeof(TYPEATTR));
  EXPECT_EQ(qvx_c_sizeof(4), sizeof(FUNCDESC));
  EXPECT_EQ(qvx_c_sizeof(5), sizeof(ELEMDESC));
  // Offsets are compared too, because two structs can have the same size and still place a member
  // differently.
  EXPECT_EQ(qvx_c_sizeof(6), offsetof(TYPEATTR, typekind));
  EXPECT_EQ(qvx_c_sizeof(7), offsetof(FUNCDESC, elemdescFunc));
}

TEST(CHeader, CCallsReachCxxObjects) {
  // Attach takes over the reference the new object starts with, and disp releases it at the end.
  ComPtr<IDispatch> disp = ComPtr<IDispatch>::Attach(static_cast<ITestThing*>(new TTestThing));
  EXPECT_EQ(qvx_c_query(disp.get(), &IID_ISupportErrorInfo), S_OK);
  EXPECT_EQ(qvx_c_query(disp.get(), &IID_IClassFactory), E_NOINTERFACE);

  // Fail takes one argument and fails: the description comes back to C.
  BSTR result = nullptr, description = nullptr;
  EXPECT_EQ(qvx_c_call_by_name(disp.get(), u"Fail", u"falhou", &result, &description), DISP_E_EXCEPTION);
  EXPECT_EQ(BstrView(description), u"falhou");
  SysFreeString(description);
  // One argument does not fit Concat. This failure is not DISP_E_EXCEPTION, so both outputs stay
  // null and nothing needs freeing.
  EXPECT_EQ(qvx_c_call_by_name(disp.get(), u"Concat", u"x", &result, &description), DISP_E_BADPARAMCOUNT);

  SetAnsiErrorInfo(E_UNEXPECTED, IID_IQuorvix, "Quorvix_events.Quorvix", "pelo C");
  ASSERT_EQ(qvx_c_error_description(&description), S_OK);
  EXPECT_EQ(BstrView(description), u"pelo C");
  SysFreeString(description);
  // The first read took the error away. The call also resets description to null, so it no longer
  // points at the freed string.
  EXPECT_EQ(qvx_c_error_description(&description), S_FALSE);

  UINT funcs = 0, kind = 0;
  DISPID memid = 0;
  ASSERT_EQ(qvx_c_type_summary(disp.get(), &funcs, &kind, &memid), S_OK);
  // Tied to the test interface: its type info lists six functions, the first a method with member
  // id 1.
  EXPECT_EQ(funcs, 6u);
  EXPECT_EQ(kind, UINT(INVOKE_FUNC));
  EXPECT_EQ(memid, 1);
}

}  // namespace
