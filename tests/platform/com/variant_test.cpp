/*
 * Fixes the VARIANT layer in two stages: compile-time checks hold the size and field offsets of
 * structures shared with other binaries, then tests run clearing, copying and conversion. Var
 * keeps a VARIANT for the length of a scope and clears it at the end, so tests build values with
 * its factories and need not free them. Most conversions come from a table whose rows make a
 * source, name a target type and state the expected code and value. By-reference values are
 * different: what they point at belongs to the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "platform/com/comobject.h"

using namespace quorvix::com;

// The value starts at offset 8 and its largest member is a pair of pointers, which gives 24 bytes
// where pointers take 8.
static_assert(sizeof(VARIANT) == 24);
static_assert(offsetof(VARIANT, vt) == 0);
static_assert(offsetof(VARIANT, lVal) == 8 && offsetof(VARIANT, bstrVal) == 8 && offsetof(VARIANT, dblVal) == 8);
static_assert(offsetof(VARIANT, brecVal) == 8);
static_assert(sizeof(DECIMAL) == 16);
static_assert(sizeof(GUID) == 16 && offsetof(GUID, Data4) == 8);
// Two pointers fill the first 16 bytes and the two counts the last 8.
static_assert(sizeof(DISPPARAMS) == 24 && offsetof(DISPPARAMS, cArgs) == 16);
// Two 16-bit fields are padded to 8, three strings follow up to 32, and scode comes after the help
// context and two pointers, at 56.
static_assert(sizeof(EXCEPINFO) == 64 && offsetof(EXCEPINFO, bstrSource) == 8 &&
              offsetof(EXCEPINFO, dwHelpContext) == 32 && offsetof(EXCEPINFO, scode) == 56);
// LONG has to stay 32 bits wide even on platforms where the C type long has 64.
static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(HRESULT) == 4 && sizeof(DISPID) == 4);
static_assert(sizeof(WORD) == 2 && sizeof(VARTYPE) == 2 && sizeof(OLECHAR) == 2);
static_assert(sizeof(TYPEDESC) == 16 && sizeof(ELEMDESC) == 32);
static_assert(E_UNEXPECTED == HRESULT(0x8000FFFF) && DISP_E_EXCEPTION == HRESULT(0x80020009));

namespace {

// A variant owning its value.
struct Var {
  VARIANT v;
  Var() { VariantInit(&v); }
  ~Var() { VariantClear(&v); }
  static Var I4(LONG x) {
    Var r;
    r.v.vt = VT_I4;
    r.v.lVal = x;
    return r;
  }
  static Var R8(double x) {
    Var r;
    r.v.vt = VT_R8;
    r.v.dblVal = x;
    return r;
  }
  static Var Str(const char16_t* s) {
    Var r;
    r.v.vt = VT_BSTR;
    r.v.bstrVal = SysAllocString(s);
    return r;
  }
  // Moving takes the value over and empties the source, so just one of the two frees it. Declaring
  // it also rules out copying, which would leave two owners of one BSTR.
  Var(Var&& o) noexcept : v(o.v) { VariantInit(&o.v); }
};

// Counts references so copies and clears can be watched.
class TCounted : public TComObject<IUnknown> {
public:
  // There is no direct way to read the count, so one reference is added and dropped again; Release
  // returns what is left. With two references the count goes to 3 and back to 2.
  ULONG refs() {
    AddRef();
    return Release();
  }
};

TEST(Variant, InitClearCopyOwnTheirValues) {
  Var s = Var::Str(u"abc");
  Var copy;
  ASSERT_EQ(VariantCopy(&copy.v, &s.v), S_OK);
  EXPECT_EQ(copy.v.vt, VT_BSTR);
  // Copying a text allocates a new one, so either variant can be cleared without harming the
  // other.
  EXPECT_NE(copy.v.bstrVal, s.v.bstrVal);
  EXPECT_EQ(BstrView(copy.v.bstrVal), u"abc");
  EXPECT_EQ(VariantClear(&copy.v), S_OK);
  EXPECT_EQ(copy.v.vt, VT_EMPTY);

  // An odd byte length survives a copy.
  Var odd;
  odd.v.vt = VT_BSTR;
  // Three bytes are one and a half characters. A copy that counted in characters would lose the
  // last byte.
  odd.v.bstrVal = SysAllocStringByteLen("xyz", 3);
  ASSERT_EQ(VariantCopy(&copy.v, &odd.v), S_OK);
  EXPECT_EQ(SysStringByteLen(copy.v.bstrVal), 3u);

  auto* obj = new TCounted;
  Var u;
  u.v.vt = VT_UNKNOWN;
  u.v.punkVal = obj;  // the variant owns the creator's reference
  ASSERT_EQ(VariantCopy(&copy.v, &u.v), S_OK);
  // Copying an object shares it and adds a reference: one for u and one for copy.
  EXPECT_EQ(obj->refs(), 2u);
  VariantClear(&copy.v);
  EXPECT_EQ(obj->refs(), 1u);

  // A by-reference variant does not own what it points at.
  BSTR target = SysAllocString(u"kept");
  Var r;
  r.v.vt = VT_BSTR | VT_BYREF;
  r.v.pbstrVal = &target;
  EXPECT_EQ(VariantClear(&r.v), S_OK);
  EXPECT_EQ(BstrView(target), u"kept");
  SysFreeString(target);

  Var bad;
  bad.v.vt = 0x0FFF;
  EXPECT_EQ(VariantClear(&bad.v), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(&copy.v, &bad.v), DISP_E_BADVARTYPE);
  // The type is put back to one that can be cleared before the destructor of Var runs.
  bad.v.vt = VT_EMPTY;
}

struct ChangeCase {
  // Shown in the trace when a row fails.
  const char* what;
  // A plain function pointer, so the lambdas in the table cannot capture. The source is made when
  // its row runs, not when the table is built.
  Var (*make)();
  VARTYPE to;
  HRESULT hr;
  // Expected result, by target type.
  LONG i = 0;
  // Used for VT_R8. The integer and Boolean targets compare with i, and VT_BSTR with s.
  double d = 0;
  const char16_t* s = nullptr;
};

TEST(Variant, ChangeTypeMatrix) {
  // By-reference sources still point at these after their lambda has returned. They are static for
  // that reason, and also because a lambda without captures can name them.
  static BSTR byrefBstr = nullptr;
  static LONG byrefLong = 0;
  static VARIANT inner;
  // Halves go to the even neighbour: "2,5" gives 2 and 3.5 gives 4. A currency is an integer in
  // ten-thousandths, so 12345 reads as 1,2345, and 25000 is 2.5 and rounds to 2. Dates count days
  // from 30 December 1899, so 2.5 is noon on 1 January 1900. True is stored as -1.
  const ChangeCase cases[] = {
      {"I4 to BSTR", [] { return Var::I4(-42); }, VT_BSTR, S_OK, 0, 0, u"-42"},
      {"R8 to BSTR uses the decimal comma", [] { return Var::R8(1.5); }, VT_BSTR, S_OK, 0, 0, u"1,5"},
      {"BOOL to BSTR", [] { Var r; r.v.vt = VT_BOOL; r.v.boolVal = VARIANT_TRUE; return r; }, VT_BSTR, S_OK, 0, 0, u"-1"},
      {"UI1 to BSTR", [] { Var r; r.v.vt = VT_UI1; r.v.bVal = 200; return r; }, VT_BSTR, S_OK, 0, 0, u"200"},
      {"I2 to BSTR", [] { Var r; r.v.vt = VT_I2; r.v.iVal = -7; return r; }, VT_BSTR, S_OK, 0, 0, u"-7"},
      {"EMPTY to BSTR", [] { return Var(); }, VT_BSTR, S_OK, 0, 0, u""},
      {"NULL to BSTR", [] { Var r; r.v.vt = VT_NULL; return r; }, VT_BSTR, DISP_E_TYPEMISMATCH},
      {"BSTR to I4", [] { return Var::Str(u" 123 "); }, VT_I4, S_OK, 123},
      {"BSTR decimal to I4 rounds half to even", [] { return Var::Str(u"2,5"); }, VT_I4, S_OK, 2},
      {"BSTR to I4 not a number", [] { return Var::Str(u"abc"); }, VT_I4, DISP_E_TYPEMISMATCH},
      {"BSTR to I4 overflow", [] { return Var::Str(u"3000000000"); }, VT_I4, DISP_E_OVERFLOW},
      {"BSTR to I2 overflow", [] { return Var::Str(u"40000"); }, VT_I2, DISP_E_OVERFLOW},
      {"BSTR to UI1", [] { return Var::Str(u"255"); }, VT_UI1, S_OK, 255},
      {"BSTR to UI1 negative", [] { return Var::Str(u"-1"); }, VT_UI1, DISP_E_OVERFLOW},
      {"BSTR to R8", [] { return Var::Str(u"3,25"); }, VT_R8, S_OK, 0, 3.25},
      {"BSTR True to BOOL", [] { return Var::Str(u"true"); }, VT_BOOL, S_OK, -1},
      {"BSTR 0 to BOOL", [] { return Var::Str(u"0"); }, VT_BOOL, S_OK, 0},
      {"BSTR junk to BOOL", [] { return Var::Str(u"maybe"); }, VT_BOOL, DISP_E_TYPEMISMATCH},
      {"R8 to I4 rounds half to even", [] { return Var::R8(3.5); }, VT_I4, S_OK, 4},
      {"R8 to I2 overflow", [] { return Var::R8(1e9); }, VT_I2, DISP_E_OVERFLOW},
      {"I4 to BOOL", [] { return Var::I4(5); }, VT_BOOL, S_OK, -1},
      {"I4 to R8", [] { return Var::I4(5); }, VT_R8, S_OK, 0, 5.0},
      {"EMPTY to I4", [] { return Var(); }, VT_I4, S_OK, 0},
      {"EMPTY to NULL", [] { return Var(); }, VT_NULL, S_OK},
      {"I4 to NULL", [] { return Var::I4(1); }, VT_NULL, DISP_E_TYPEMISMATCH},
      {"NULL to I4", [] { Var r; r.v.vt = VT_NULL; return r; }, VT_I4, DISP_E_TYPEMISMATCH},
      {"BYREF BSTR to I4",
       [] {
         // Replaces any earlier string in the static, so making the source again would not leave
         // an old one behind.
         SysReAllocString(&byrefBstr, u"77");
         Var r;
         r.v.vt = VT_BSTR | VT_BYREF;
         r.v.pbstrVal = &byrefBstr;
         return r;
       },
       VT_I4, S_OK, 77},
      {"BYREF I4 to BSTR",
       [] {
         byrefLong = 9;
         Var r;
         r.v.vt = VT_I4 | VT_BYREF;
         r.v.plVal = &byrefLong;
         return r;
       },
       VT_BSTR, S_OK, 0, 0, u"9"},
      {"BYREF VARIANT to BSTR",
       [] {
         VariantInit(&inner);
         inner.vt = VT_I2;
         inner.iVal = 12;
         Var r;
         r.v.vt = VT_VARIANT | VT_BYREF;
         // The source points at a whole variant, so the conversion has to look through it to find
         // the 16-bit 12.
         r.v.pvarVal = &inner;
         return r;
       },
       VT_BSTR, S_OK, 0, 0, u"12"},
      {"CY to BSTR", [] { Var r; r.v.vt = VT_CY; r.v.cyVal.int64 = 12345; return r; }, VT_BSTR, S_OK, 0, 0, u"1,2345"},
      {"CY to I4", [] { Var r; r.v.vt = VT_CY; r.v.cyVal.int64 = 25000; return r; }, VT_I4, S_OK, 2},
      {"DATE to BSTR", [] { Var r; r.v.vt = VT_DATE; r.v.date = 2.5; return r; }, VT_BSTR, S_OK, 0, 0,
       u"01/01/1900 12:00:00"},
      {"DISPATCH to BSTR", [] { Var r; r.v.vt = VT_DISPATCH; return r; }, VT_BSTR, DISP_E_TYPEMISMATCH},
      {"to a BYREF type", [] { return Var::I4(1); }, VT_I4 | VT_BYREF, DISP_E_TYPEMISMATCH},
      {"unknown source type", [] { Var r; r.v.vt = 0x0FFF; return r; }, VT_BSTR, DISP_E_BADVARTYPE},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Var src = c.make();
    Var dst;
    HRESULT hr = VariantChangeType(&dst.v, &src.v, 0, c.to);
    // The made-up type has served its purpose once the conversion has run, and it is replaced so
    // that src can be cleared.
    if ((src.v.vt & VT_TYPEMASK) == 0x0FFF) src.v.vt = VT_EMPTY;
    EXPECT_EQ(hr, c.hr);
    if (FAILED(hr)) {
      // dst starts out EMPTY, so a partly written result would show here.
      EXPECT_EQ(dst.v.vt, VT_EMPTY);  // the destination is untouched on failure
      continue;
    }
    EXPECT_EQ(dst.v.vt, c.to);
    switch (c.to) {
      case VT_BSTR: EXPECT_EQ(BstrView(dst.v.bstrVal), c.s); break;
      case VT_I4: EXPECT_EQ(dst.v.lVal, c.i); break;
      case VT_I2: EXPECT_EQ(dst.v.iVal, c.i); break;
      case VT_UI1: EXPECT_EQ(dst.v.bVal, c.i); break;
      case VT_BOOL: EXPECT_EQ(dst.v.boolVal, c.i); break;
      case VT_R8: EXPECT_DOUBLE_EQ(dst.v.dblVal, c.d); break;
      // Reached for VT_NULL, which has a type but no value to compare.
      default: break;
    }
  }
  // The by-reference variants never owned this string, so it is freed here, after the last row
  // that could use it.
  SysFreeString(byrefBstr);
}

TEST(Variant, ChangeTypeInPlaceAndFlags) {
  Var v = Var::Str(u"41");
  // Source and destination are the same variant, so the text has to be read before it is released
  // and overwritten with the number.
  ASSERT_EQ(VariantChangeType(&v.v, &v.v, 0, VT_I4), S_OK);  // the old BSTR is freed
  EXPECT_EQ(v.v.vt, VT_I4);
  EXPECT_EQ(v.v.lVal, 41);
  ASSERT_EQ(VariantChangeType(&v.v, &v.v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(BstrView(v.v.bstrVal), u"41");

  Var b;
  b.v.vt = VT_BOOL;
  b.v.boolVal = VARIANT_FALSE;
  Var out;
  // Without this flag the table above expects a Boolean as a number, "-1" for true. With it the
  // text is a word.
  ASSERT_EQ(VariantChangeType(&out.v, &b.v, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
  EXPECT_EQ(BstrView(out.v.bstrVal), u"False");
  // A missing destination is reported as an error code and not written through.
  EXPECT_EQ(VariantChangeType(nullptr, &b.v, 0, VT_BSTR), E_INVALIDARG);
}

}  // namespace
