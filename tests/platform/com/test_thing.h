/*
 * Gives the tests one automation object in three parts that must agree: an interface of virtual
 * members, a table that describes them for late binding, and a class that implements them. A call
 * arrives by DispID with its arguments as variants and ends in one of the virtual members. The
 * class table points at the interface table, and TTestThing passes it to its base on construction.
 * A change to a member's parameters, DispID or position has to be made in interface and table
 * together.
 */
#pragma once
// A small dual interface for the dispatch tests, its description table and
// an implementation (also built into the test server module).

#include <string>

#include "platform/com/com.h"
#include "platform/com/errorinfo.h"
#include "platform/com/typeinfo.h"

namespace comtest {

using namespace quorvix::com;

inline constexpr GUID IID_ITestThing = {0x1D0E2C3B, 0x4A59, 0x4687, {0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0, 0x0F}};
inline constexpr GUID CLSID_TestThingClass = {
    0x2E1F3D4C, 0x5B6A, 0x4798, {0xA7, 0xB6, 0xC5, 0xD4, 0xE3, 0xF2, 0x01, 0x10}};

// The number after a member is its DispID. Name uses 3 twice, once to read and once to write. The
// order matches the rows of TestThingDesc.
struct ITestThing : public IDispatch {
  virtual HRESULT Concat(BSTR aFirst, BSTR aSecond, BSTR* Value) = 0;  // 1
  virtual HRESULT Fail(BSTR aMessage) = 0;                            // 2
  virtual HRESULT get_Name(BSTR* Value) = 0;                          // 3
  virtual HRESULT put_Name(BSTR Value) = 0;                           // 3
  virtual HRESULT putref_Link(BSTR Value) = 0;                        // 4
  virtual HRESULT Three(BSTR a, BSTR b, BSTR c, BSTR* Value) = 0;     // 5
};

}  // namespace comtest

// The specialization has to come before TTestThing, whose base is instantiated with ITestThing.
template <>
struct quorvix::com::InterfaceId<comtest::ITestThing> {
  static constexpr const GUID& value = comtest::IID_ITestThing;
};

namespace comtest {
using namespace quorvix::com;

// A parameter marked true is the result and not an argument for the caller to pass: Concat has
// three entries but takes two arguments and returns a text. The local static is built once, even
// when several threads ask for it first.
inline const TInterfaceDesc& TestThingDesc() {
  static const TInterfaceDesc desc{
      u"ITestThing",
      IID_ITestThing,
      u"A test thing",
      2,
      5,
      1033,
      TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE,
      {
          {u"Concat", 1, TMemberKind::Method, {{u"aFirst"}, {u"aSecond"}, {u"Value", true}}, u"Joins two texts"},
          {u"Fail", 2, TMemberKind::Method, {{u"aMessage"}}},
          {u"Name", 3, TMemberKind::PropertyGet, {{u"Value", true}}},
          {u"Name", 3, TMemberKind::PropertyPut, {{u""}}},
          {u"Link", 4, TMemberKind::PropertyPutRef, {{u""}}},
          {u"Three", 5, TMemberKind::Method, {{u"a"}, {u"b"}, {u"c"}, {u"Value", true}}},
      }};
  return desc;
}

inline const TCoClassDesc& TestThingClassDesc() {
  static const TCoClassDesc desc{u"TestThing", CLSID_TestThingClass, u"The test class", &TestThingDesc()};
  return desc;
}

// A new object starts with one reference that belongs to its creator, so it is handed to a ComPtr
// or released, not deleted.
class TTestThing : public TAutoObject<ITestThing> {
public:
  TTestThing() : TAutoObject(TestThingClassDesc()) {}

  HRESULT Concat(BSTR a, BSTR b, BSTR* Value) override {
    *Value = nullptr;
    std::u16string s(BstrView(a));
    s += BstrView(b);
    *Value = Utf16ToBstr(s);
    return S_OK;
  }
  HRESULT Fail(BSTR aMessage) override {
    // The message becomes the description of the error information, and the member returns
    // E_UNEXPECTED.
    return SetAnsiErrorInfo(E_UNEXPECTED, IID_ITestThing, "Test.Thing", BstrToAnsi(aMessage));
  }
  HRESULT get_Name(BSTR* Value) override {
    *Value = name_.empty() ? nullptr : Utf16ToBstr(name_);
    return S_OK;
  }
  HRESULT put_Name(BSTR Value) override {
    name_ = BstrView(Value);
    // Counted so that a test can tell that a put-by-reference request also ended up here.
    ++puts;
    return S_OK;
  }
  HRESULT putref_Link(BSTR Value) override {
    link = BstrView(Value);
    return S_OK;
  }
  // The bars make a swapped or lost argument visible: X, Y and Z in the right order give "X|Y|Z".
  HRESULT Three(BSTR a, BSTR b, BSTR c, BSTR* Value) override {
    std::u16string s(BstrView(a));
    s += u"|";
    s += BstrView(b);
    s += u"|";
    s += BstrView(c);
    *Value = Utf16ToBstr(s);
    return S_OK;
  }

  // Public because Link has no getter in the interface, so tests read the stored text directly.
  std::u16string link;
  int puts = 0;

private:
  std::u16string name_;
};

}  // namespace comtest
