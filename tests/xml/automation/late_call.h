/*
 * Lets a test name a member and pass C++ values, and turns the answer back into C++ values. Invoke
 * is the core: it looks up the name, lays out the arguments as IDispatch expects them and packs
 * code, value, description and argument index into an Outcome. Call and Put wrap it for calls that
 * must succeed, and Path chains Call from object to object. Tests that expect a refusal use Invoke
 * itself, since Call and Put record a test failure on any code but S_OK.
 */
#pragma once
// Calls a dispatch object by name through GetIDsOfNames and Invoke (the C
// view of the vtable), as a late-bound script call does.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/com.h"
#include "platform/rtl/sysutils/codepage.h"

namespace quorvix::xmltest {

// An owned VARIANT.
class Var {
public:
  Var() noexcept { VariantInit(&v); }
  Var(std::u16string_view s) : Var() {
    v.vt = VT_BSTR;
    v.bstrVal = com::Utf16ToBstr(s);
  }
  // Needed for u"..." literals: without it the pointer would convert to bool, a built-in
  // conversion preferred over the one to string_view, and the text would become true.
  Var(const char16_t* s) : Var(std::u16string_view(s)) {}
  Var(int i) noexcept : Var() {
    v.vt = VT_I4;
    v.lVal = i;
  }
  Var(bool b) noexcept : Var() {
    v.vt = VT_BOOL;
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  }
  Var(double d) noexcept : Var() {
    v.vt = VT_R8;
    v.dblVal = d;
  }
  // Adds a reference to p.
  static Var Object(IDispatch* p) noexcept {
    Var r;
    r.v.vt = VT_DISPATCH;
    r.v.pdispVal = p;
    if (p) com::UnknownAddRef(p);
    return r;
  }
  static Var Null() noexcept {
    Var r;
    r.v.vt = VT_NULL;
    return r;
  }
  Var(const Var& o) : Var() { VariantCopy(&v, &o.v); }
  // Takes the bits and empties the source, so that only one of the two destructors frees the
  // content.
  Var(Var&& o) noexcept : v(o.v) { VariantInit(&o.v); }
  // The by-value parameter serves copy and move alike; the old content leaves with o and is
  // released when o is destroyed.
  Var& operator=(Var o) noexcept {
    std::swap(v, o.v);
    return *this;
  }
  ~Var() { VariantClear(&v); }

  VARTYPE Type() const noexcept { return v.vt; }
  std::u16string Str() const {
    // As in the other typed getters, a wrong type records a test failure and yields a neutral
    // value, so the test runs on without reading the wrong union member.
    EXPECT_EQ(v.vt, VT_BSTR);
    return v.vt == VT_BSTR ? std::u16string(com::BstrView(v.bstrVal)) : std::u16string();
  }
  std::string Utf8() const { return Utf16ToUtf8(Str()); }
  int Int() const {
    EXPECT_EQ(v.vt, VT_I4);
    return v.vt == VT_I4 ? v.lVal : -1;
  }
  bool Bool() const {
    EXPECT_EQ(v.vt, VT_BOOL);
    return v.vt == VT_BOOL && v.boolVal != VARIANT_FALSE;
  }
  // The pointer is borrowed and holds only as long as this Var keeps its reference.
  IDispatch* Obj() const {
    EXPECT_EQ(v.vt, VT_DISPATCH);
    return v.vt == VT_DISPATCH ? v.pdispVal : nullptr;
  }

  VARIANT v;
};

struct Outcome {
  HRESULT hr = S_OK;
  Var value;
  std::u16string description;  // of DISP_E_EXCEPTION
  UINT argErr = ~0u;
};

inline HRESULT DispIdOf(IDispatch* p, std::u16string_view name, DISPID& id) {
  // GetIDsOfNames takes writable, null-terminated strings, and a view guarantees neither.
  std::u16string text(name);
  LPOLESTR names[] = {text.data()};
  return com::CVtbl<IDispatchVtbl>(p).GetIDsOfNames(p, IID_NULL, names, 1, 0, &id);
}

// args in the caller's order; a put sends its value as DISPID_PROPERTYPUT.
inline Outcome Invoke(IDispatch* p, std::u16string_view name, WORD flags, std::vector<Var> args = {}) {
  Outcome out;
  DISPID id = DISPID_UNKNOWN;
  out.hr = DispIdOf(p, name, id);
  if (FAILED(out.hr)) return out;
  // IDispatch wants the last argument first: (1, n, urn:n) goes out as urn:n, n, 1. The entries
  // are bitwise copies still owned by args, so they must not be cleared here.
  std::vector<VARIANT> reversed;
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->v);
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &putId;
    params.cNamedArgs = 1;
  }
  EXCEPINFO info{};
  out.hr = com::CVtbl<IDispatchVtbl>(p).Invoke(p, id, IID_NULL, 0, flags, &params,
                                                (flags & DISPATCH_PROPERTYPUT) ? nullptr : &out.value.v, &info,
                                                &out.argErr);
  // The text has to be copied before the three strings, which now belong to the caller, are freed.
  if (out.hr == DISP_E_EXCEPTION) out.description = std::u16string(com::BstrView(info.bstrDescription));
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  return out;
}

// A late-bound read or call (METHOD | PROPERTYGET); a failure fails the test.
inline Var Call(IDispatch* p, std::u16string_view name, std::vector<Var> args = {}) {
  Outcome o = Invoke(p, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args));
  EXPECT_EQ(o.hr, S_OK) << Utf16ToUtf8(name) << ": " << Utf16ToUtf8(o.description);
  return std::move(o.value);
}

inline void Put(IDispatch* p, std::u16string_view name, Var value) {
  Outcome o = Invoke(p, name, DISPATCH_PROPERTYPUT, {std::move(value)});
  EXPECT_EQ(o.hr, S_OK) << Utf16ToUtf8(name) << ": " << Utf16ToUtf8(o.description);
}

// Follows a path of member reads: Path(doc, {u"documentElement", u"firstChild"}).
inline Var Path(IDispatch* p, std::initializer_list<std::u16string_view> names) {
  Var current = Var::Object(p);
  for (std::u16string_view name : names) {
    IDispatch* object = current.Obj();
    if (!object) return Var();
    // Call returns before the assignment drops the previous object, so the borrowed pointer stays
    // valid throughout the call.
    current = Call(object, name);
  }
  return current;
}

}  // namespace quorvix::xmltest
