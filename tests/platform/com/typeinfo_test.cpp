/*
 * Checks late-bound calls from the caller's side: names become DispIDs, arguments travel in
 * automation's reversed order, and a result, an EXCEPINFO or an argument index comes back. The
 * fixture holds one object and offers helpers to look up a name and to make a call, keeping the
 * last exception and argument index for later checks. The same member table is then read back as
 * type information and called through it. Threads are tested outside the fixture, with one object
 * apiece, to show that errors do not cross over.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "com_test_support.h"
#include "platform/rtl/sysutils/codepage.h"
#include "support/coclass_checks.h"
#include "support/dispatch_args.h"

using namespace comtest;

namespace {

using Args = quorvix::testsupport::DispatchArgs;

class DispatchTest : public ::testing::Test {
protected:
  void SetUp() override {
    thing_ = new TTestThing;
    // Attach takes over the creator's reference without adding one. thing_ is a borrowed view of
    // the same object, used to look at its public fields, and is valid as long as disp_ holds it.
    disp_ = ComPtr<IDispatch>::Attach(static_cast<ITestThing*>(thing_));
  }

  // The name is taken by value because GetIDsOfNames wants pointers to writable characters.
  DISPID Id(std::u16string name) {
    LPOLESTR names[] = {name.data()};
    // A start value that is no DispID of the interface, so a lookup that writes nothing cannot
    // pass for a hit.
    DISPID id = 12345;
    EXPECT_EQ(disp_->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    return id;
  }
  // Makes one call and leaves its error details in excep_ and argErr_. The result is always
  // received and cleared here, so callers get a copy of the text and own nothing.
  HRESULT Call(DISPID id, WORD flags, Args& args, std::u16string* result = nullptr) {
    VARIANT res;
    VariantInit(&res);
    // This drops the pointers from an earlier call without freeing them. A test that calls again
    // after an exception has to free those strings first; TearDown frees what the last call left.
    std::memset(&excep_, 0, sizeof excep_);
    // 999 is not an index used here, which keeps "argument 0" apart from "not written".
    argErr_ = 999;
    HRESULT hr = disp_->Invoke(id, IID_NULL, 0, flags, args.Params(), &res, &excep_, &argErr_);
    if (result) {
      EXPECT_EQ(res.vt, VT_BSTR);
      *result = res.vt == VT_BSTR ? std::u16string(BstrView(res.bstrVal)) : u"<none>";
    }
    VariantClear(&res);
    return hr;
  }
  void TearDown() override {
    // SysFreeString accepts NULL, so this also holds for tests in which no exception was raised.
    SysFreeString(excep_.bstrSource);
    SysFreeString(excep_.bstrDescription);
    SysFreeString(excep_.bstrHelpFile);
  }

  TTestThing* thing_ = nullptr;
  ComPtr<IDispatch> disp_;
  EXCEPINFO excep_{};
  UINT argErr_ = 0;
};

TEST_F(DispatchTest, NamesResolveWithoutCase) {
  std::u16string member = u"CONCAT", p1 = u"asecond", p2 = u"AFIRST", bad = u"aThird";
  LPOLESTR names[] = {member.data(), p1.data(), p2.data(), bad.data()};
  DISPID ids[4];
  // One unknown name fails the whole request, yet the other entries are still filled in. The
  // unknown one is set to DISPID_UNKNOWN, so a caller can see which name was wrong.
  EXPECT_EQ(disp_->GetIDsOfNames(IID_NULL, names, 4, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 1);
  // Positions count from zero in declaration order: aSecond is 1 and aFirst is 0, whatever the
  // order in which they were asked for.
  EXPECT_EQ(ids[1], 1);  // parameter positions
  EXPECT_EQ(ids[2], 0);
  EXPECT_EQ(ids[3], DISPID_UNKNOWN);

  std::u16string nope = u"Nope";
  LPOLESTR one[] = {nope.data()};
  EXPECT_EQ(disp_->GetIDsOfNames(IID_NULL, one, 1, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  EXPECT_EQ(Id(u"name"), 3);
  // The interface argument is reserved and has to be IID_NULL; another value is refused with its
  // own code.
  EXPECT_EQ(disp_->GetIDsOfNames(IID_IDispatch, one, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchTest, MethodsTakeArgumentsInOrderCoercedToText) {
  std::u16string out;
  Args a;
  a.Str(u"ab").Int(12);
  // Both flags are set, as callers do that cannot tell a method from a property read. The method
  // bit is enough to reach Concat, and 12 arrives as the text "12".
  ASSERT_EQ(Call(Id(u"Concat"), DISPATCH_METHOD | DISPATCH_PROPERTYGET, a, &out), S_OK);
  EXPECT_EQ(out, u"ab12");

  // By reference and EMPTY arguments.
  BSTR target = SysAllocString(u"ref");
  VARIANT byref;
  VariantInit(&byref);
  byref.vt = VT_BSTR | VT_BYREF;
  byref.pbstrVal = &target;
  Args b;
  b.Raw(byref).Raw(VARIANT{});
  // The by-reference text is read through its pointer and EMPTY becomes an empty text, so the
  // result is "ref" alone. The caller's string is unchanged and is still the caller's to free.
  ASSERT_EQ(Call(1, DISPATCH_METHOD, b, &out), S_OK);
  EXPECT_EQ(out, u"ref");
  EXPECT_EQ(BstrView(target), u"ref");
  SysFreeString(target);

  // Named arguments by parameter position, mixed with positional ones.
  Args d;
  // rgvarg: [0] named c="Z", [1] positional b="Y", [2] positional a="X"
  d.Str(u"X").Str(u"Y").Str(u"Z").Named(2);
  // The name 2 claims the third parameter for "Z". The positional values then fill the first and
  // second in reading order.
  ASSERT_EQ(Call(5, DISPATCH_METHOD, d, &out), S_OK);
  EXPECT_EQ(out, u"X|Y|Z");
  Args e;
  // rgvarg: [0] named a, [1] named c, [2] positional -> b
  e.Str(u"B").Str(u"C").Str(u"A").Named(0).Named(2);
  // Names apply to the front of rgvarg, where the last values added are. They claim positions 0
  // and 2, so the one positional value goes to the free position 1.
  ASSERT_EQ(Call(5, DISPATCH_METHOD, e, &out), S_OK);
  EXPECT_EQ(out, u"A|B|C");
}

TEST_F(DispatchTest, PropertyGetPutAndPutRef) {
  std::u16string out;
  Args put;
  // A property write carries its new value as an argument named DISPID_PROPERTYPUT.
  put.Str(u"novo").Named(DISPID_PROPERTYPUT);
  ASSERT_EQ(Call(3, DISPATCH_PROPERTYPUT, put, nullptr), S_OK);
  Args get;
  ASSERT_EQ(Call(3, DISPATCH_PROPERTYGET, get, &out), S_OK);
  EXPECT_EQ(out, u"novo");

  // A put-by-reference request reaches the put member, and a put request the
  // put-by-reference member.
  Args putRef;
  putRef.Int(7).Named(DISPID_PROPERTYPUT);
  ASSERT_EQ(Call(3, DISPATCH_PROPERTYPUTREF, putRef, nullptr), S_OK);
  // Two writes have reached put_Name by now, "novo" and this one, whose number was stored as the
  // text "7".
  EXPECT_EQ(thing_->puts, 2);
  ASSERT_EQ(Call(3, DISPATCH_PROPERTYGET, get, &out), S_OK);
  EXPECT_EQ(out, u"7");
  Args link;
  link.Str(u"ligado").Named(DISPID_PROPERTYPUT);
  // Link has just a put-by-reference member, so a plain put has nowhere else to go.
  ASSERT_EQ(Call(4, DISPATCH_PROPERTYPUT, link, nullptr), S_OK);
  EXPECT_EQ(thing_->link, u"ligado");

  // A put needs its value as the named argument.
  Args unnamed;
  unnamed.Str(u"x");
  EXPECT_EQ(Call(3, DISPATCH_PROPERTYPUT, unnamed, nullptr), DISP_E_PARAMNOTFOUND);
  // An empty property reads as a NULL BSTR.
  Args clear;
  clear.Str(u"").Named(DISPID_PROPERTYPUT);
  ASSERT_EQ(Call(3, DISPATCH_PROPERTYPUT, clear, nullptr), S_OK);
  VARIANT res;
  VariantInit(&res);
  // Invoke is used directly because Call returns a copied text, in which a NULL BSTR and an empty
  // one look the same.
  ASSERT_EQ(disp_->Invoke(3, IID_NULL, 0, DISPATCH_PROPERTYGET, get.Params(), &res, nullptr, nullptr), S_OK);
  EXPECT_EQ(res.vt, VT_BSTR);
  EXPECT_EQ(res.bstrVal, nullptr);
}

// Each row should fail before the member runs. Rows on an existing DispID with the wrong kind of
// access give the same code as an unknown DispID, while a wrong number of values has a code of its
// own.
TEST_F(DispatchTest, RequestErrors) {
  struct Case {
    const char* what;
    DISPID id;
    WORD flags;
    int args;  // number of string arguments
    bool namedPut;
    HRESULT hr;
  } cases[] = {
      {"unknown DispID", 99, DISPATCH_METHOD, 0, false, DISP_E_MEMBERNOTFOUND},
      {"a property read as a method", 3, DISPATCH_METHOD, 0, false, DISP_E_MEMBERNOTFOUND},
      {"a method read as a property", 1, DISPATCH_PROPERTYGET, 2, false, DISP_E_MEMBERNOTFOUND},
      {"put on a method", 2, DISPATCH_PROPERTYPUT, 1, true, DISP_E_MEMBERNOTFOUND},
      {"get of a put-only property", 4, DISPATCH_PROPERTYGET, 0, false, DISP_E_MEMBERNOTFOUND},
      {"too few", 1, DISPATCH_METHOD, 1, false, DISP_E_BADPARAMCOUNT},
      {"too many", 1, DISPATCH_METHOD, 3, false, DISP_E_BADPARAMCOUNT},
      {"arguments to a get", 3, DISPATCH_PROPERTYGET, 1, false, DISP_E_BADPARAMCOUNT},
      {"two values to a put", 3, DISPATCH_PROPERTYPUT, 2, true, DISP_E_BADPARAMCOUNT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Args a;
    for (int i = 0; i < c.args; ++i) a.Str(u"x");
    // The name goes to the last value added. In the row with two values, one is left over as a
    // positional argument and the count is refused.
    if (c.namedPut) a.Named(DISPID_PROPERTYPUT);
    EXPECT_EQ(Call(c.id, c.flags, a), c.hr);
  }

  // Type mismatch names the argument (its index in rgvarg).
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  Args m;
  m.Raw(null).Str(u"ok");
  EXPECT_EQ(Call(1, DISPATCH_METHOD, m), DISP_E_TYPEMISMATCH);
  // The index refers to the reversed array: of two arguments, the first one given sits at 1 and
  // the second at 0. The bad value was given first, so 1 is expected.
  EXPECT_EQ(argErr_, 1u);
  // A missing argument is not optional.
  VARIANT missing;
  VariantInit(&missing);
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  Args o;
  o.Str(u"ok").Raw(missing);
  // A variant holding DISP_E_PARAMNOTFOUND is how automation marks an argument left out. It was
  // given second here, so the index below is 0.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, o), DISP_E_PARAMNOTOPTIONAL);
  EXPECT_EQ(argErr_, 0u);
  // Named parameter out of range or given twice.
  Args n;
  // Concat has positions 0 and 1, so 7 names no parameter.
  n.Str(u"a").Str(u"b").Named(7);
  EXPECT_EQ(Call(1, DISPATCH_METHOD, n), DISP_E_PARAMNOTFOUND);
  Args twice;
  twice.Str(u"a").Str(u"b").Named(0).Named(0);
  EXPECT_EQ(Call(1, DISPATCH_METHOD, twice), DISP_E_PARAMNOTFOUND);
  EXPECT_EQ(disp_->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
  Args none;
  // Fail needs one argument and gets none, yet the interface code comes back: that check comes
  // before the count.
  EXPECT_EQ(disp_->Invoke(2, IID_IUnknown, 0, DISPATCH_METHOD, none.Params(), nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchTest, FailingMemberBecomesAnException) {
  Args a;
  a.Str(u"Erro no script: linha 3");
  // With an EXCEPINFO supplied, the member's own code moves into scode and the call itself returns
  // DISP_E_EXCEPTION.
  ASSERT_EQ(Call(Id(u"fail"), DISPATCH_METHOD, a), DISP_E_EXCEPTION);
  EXPECT_EQ(excep_.scode, E_UNEXPECTED);
  EXPECT_EQ(BstrView(excep_.bstrSource), u"Test.Thing");
  EXPECT_EQ(BstrView(excep_.bstrDescription), u"Erro no script: linha 3");
  EXPECT_EQ(excep_.bstrHelpFile, nullptr);
  TErrorInfoData left;
  EXPECT_FALSE(TakeErrorInfo(left));  // moved into the EXCEPINFO

  // Without an EXCEPINFO the member's code comes back and the error info stays.
  ASSERT_EQ(disp_->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, a.Params(), nullptr, nullptr, nullptr), E_UNEXPECTED);
  // This time nothing collected the error during the call, so it is still there to be taken, with
  // the interface that raised it.
  ASSERT_TRUE(TakeErrorInfo(left));
  EXPECT_EQ(left.description, u"Erro no script: linha 3");
  EXPECT_EQ(left.guid, IID_ITestThing);
}

TEST_F(DispatchTest, TypeInfoDescribesTheInterface) {
  UINT count = 0;
  ASSERT_EQ(disp_->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<ITypeInfo> ti;
  // The interface offers one type information, so 0 is the sole valid index.
  EXPECT_EQ(disp_->GetTypeInfo(1, 0, ti.put()), DISP_E_BADINDEX);
  ASSERT_EQ(disp_->GetTypeInfo(0, 0, ti.put()), S_OK);

  TYPEATTR* attr = nullptr;
  ASSERT_EQ(ti->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, IID_ITestThing);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  // Reading and writing Name are two functions under one DispID, so five DispIDs give six entries.
  EXPECT_EQ(attr->cFuncs, 6);
  EXPECT_EQ(attr->wTypeFlags, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
  EXPECT_EQ(attr->wMajorVerNum, 2);
  EXPECT_EQ(attr->wMinorVerNum, 5);
  EXPECT_EQ(attr->lcid, 1033u);
  // The structure belongs to the type information and has to go back through the object that gave
  // it out.
  ti->ReleaseTypeAttr(attr);

  // Expected functions in table order. The result parameter is not counted but shown as the return
  // type: Concat lists three parameters, yet has 2 here and returns VT_BSTR, while a member
  // without a result returns VT_VOID.
  struct Expect {
    MEMBERID memid;
    INVOKEKIND kind;
    SHORT params;
    VARTYPE result;
  } expect[] = {{1, INVOKE_FUNC, 2, VT_BSTR},         {2, INVOKE_FUNC, 1, VT_VOID},
                {3, INVOKE_PROPERTYGET, 0, VT_BSTR},  {3, INVOKE_PROPERTYPUT, 1, VT_VOID},
                {4, INVOKE_PROPERTYPUTREF, 1, VT_VOID}, {5, INVOKE_FUNC, 3, VT_BSTR}};
  for (UINT i = 0; i < 6; ++i) {
    FUNCDESC* fd = nullptr;
    ASSERT_EQ(ti->GetFuncDesc(i, &fd), S_OK);
    EXPECT_EQ(fd->memid, expect[i].memid) << i;
    EXPECT_EQ(fd->invkind, expect[i].kind) << i;
    EXPECT_EQ(fd->funckind, FUNC_DISPATCH);
    EXPECT_EQ(fd->cParams, expect[i].params) << i;
    EXPECT_EQ(fd->elemdescFunc.tdesc.vt, expect[i].result) << i;
    for (SHORT p = 0; p < fd->cParams; ++p) {
      EXPECT_EQ(fd->lprgelemdescParam[p].tdesc.vt, VT_BSTR);
      EXPECT_EQ(fd->lprgelemdescParam[p].paramdesc.wParamFlags, PARAMFLAG_FIN);
    }
    ti->ReleaseFuncDesc(fd);
  }
  FUNCDESC* fd = nullptr;
  // Valid indexes run from 0 to 5, so 6 is the first one past the end.
  EXPECT_EQ(ti->GetFuncDesc(6, &fd), TYPE_E_ELEMENTNOTFOUND);

  BSTR names[4] = {};
  UINT got = 0;
  ASSERT_EQ(ti->GetNames(1, names, 4, &got), S_OK);
  // The method's name comes first, then its two arguments; the result parameter "Value" is left
  // out. The caller owns the strings and frees as many as were reported.
  ASSERT_EQ(got, 3u);
  EXPECT_EQ(BstrView(names[0]), u"Concat");
  EXPECT_EQ(BstrView(names[1]), u"aFirst");
  EXPECT_EQ(BstrView(names[2]), u"aSecond");
  for (UINT i = 0; i < got; ++i) SysFreeString(names[i]);
  // A short array is no error: as many names as fit are returned, here the method's name.
  ASSERT_EQ(ti->GetNames(1, names, 1, &got), S_OK);
  EXPECT_EQ(got, 1u);
  SysFreeString(names[0]);
  EXPECT_EQ(ti->GetNames(42, names, 4, &got), TYPE_E_ELEMENTNOTFOUND);

  BstrPtr name, doc;
  DWORD ctx = 9;
  // MEMBERID_NIL asks about the interface itself and not about a member. ctx starts at 9 so that
  // the 0 below is known to have been written.
  ASSERT_EQ(ti->GetDocumentation(MEMBERID_NIL, name.put(), doc.put(), &ctx, nullptr), S_OK);
  EXPECT_EQ(name.view(), u"ITestThing");
  EXPECT_EQ(doc.view(), u"A test thing");
  EXPECT_EQ(ctx, 0u);
  ASSERT_EQ(ti->GetDocumentation(1, name.put(), doc.put(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.view(), u"Concat");
  EXPECT_EQ(doc.view(), u"Joins two texts");
  EXPECT_EQ(ti->GetDocumentation(77, name.put(), nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);

  // The type information resolves names and calls members too.
  std::u16string member = u"three", pc = u"C";
  LPOLESTR ns[] = {member.data(), pc.data()};
  MEMBERID ids[2];
  ASSERT_EQ(ti->GetIDsOfNames(ns, 2, ids), S_OK);
  EXPECT_EQ(ids[0], 5);
  EXPECT_EQ(ids[1], 2);
  Args a;
  a.Str(u"1").Str(u"2").Str(u"3");
  VARIANT res;
  VariantInit(&res);
  // Invoke takes an untyped pointer, so the cast to ITestThing has to be made here, while the
  // compiler can still adjust the address.
  ASSERT_EQ(ti->Invoke(static_cast<ITestThing*>(thing_), 5, DISPATCH_METHOD, a.Params(), &res, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(BstrView(res.bstrVal), u"1|2|3");
  VariantClear(&res);
}

// The threads fail over and over with different messages. Error state shared between them would
// show up as another thread's text in the EXCEPINFO.
TEST(Dispatch, ObjectsOnSeveralThreadsKeepTheirOwnErrors) {
  constexpr int kThreads = 4, kCalls = 200;
  // A thread writes to its own element alone, so no lock is needed. The vector is sized beforehand
  // and must not grow while threads hold references into it.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &mismatches] {
      ComPtr<IDispatch> disp = ComPtr<IDispatch>::Attach(static_cast<ITestThing*>(new TTestThing));
      // Thread 0 uses "erro A", thread 1 "erro B" and so on, so a mixed-up message is
      // recognizable.
      std::u16string message = u"erro " + std::u16string(1, char16_t(u'A' + t));
      for (int i = 0; i < kCalls; ++i) {
        Args a;
        a.Str(message.c_str());
        EXCEPINFO ex{};
        HRESULT hr = disp->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, a.Params(), nullptr, &ex, nullptr);
        // Differences are counted here and checked on the main thread after the run.
        if (hr != DISP_E_EXCEPTION || BstrView(ex.bstrDescription) != message) ++mismatches[t];
        SysFreeString(ex.bstrSource);
        SysFreeString(ex.bstrDescription);
        Args b;
        b.Str(message.c_str()).Int(i);
        VARIANT res;
        VariantInit(&res);
        hr = disp->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, b.Params(), &res, nullptr, nullptr);
        // A successful call follows each failure, to show that no error is left over. For thread 1
        // and i = 7 the text is "erro B7".
        if (hr != S_OK || BstrView(res.bstrVal) != message + quorvix::AnsiToUtf16(std::to_string(i))) ++mismatches[t];
        VariantClear(&res);
      }
    });
  }
  // The counters may be read only after the threads have been joined.
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << t;
}

// Uses the same class description that TTestThing hands to its base.
TEST(CoClassTypeInfo, PointsAtItsDefaultInterface) {
  quorvix::testsupport::ExpectCoClassPointsAt(TestThingClassDesc(), IID_ITestThing, 6, u"TestThing", u"The test class");
}

}  // namespace
