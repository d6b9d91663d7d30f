#pragma once
// Arguments for IDispatch::Invoke in the tests that call members by DISPID:
// given in call order, stored reversed as rgvarg wants, named ones first.

#include <vector>

#include "platform/com/com.h"

namespace quorvix::testsupport {

class DispatchArgs {
public:
  DispatchArgs() = default;
  DispatchArgs(const DispatchArgs&) = delete;
  DispatchArgs& operator=(const DispatchArgs&) = delete;
  ~DispatchArgs() {
    for (VARIANT& v : vars_) VariantClear(&v);
  }
  DispatchArgs& Str(const char16_t* s) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(s);
    return Raw(v);
  }
  DispatchArgs& Int(LONG x) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = x;
    return Raw(v);
  }
  // Takes the value over (cleared with the others).
  DispatchArgs& Raw(const VARIANT& v) {
    vars_.insert(vars_.begin(), v);
    return *this;
  }
  DispatchArgs& Named(DISPID id) {
    named_.push_back(id);
    return *this;
  }
  DISPPARAMS* Params() {
    params_ = {vars_.data(), named_.empty() ? nullptr : named_.data(), static_cast<UINT>(vars_.size()),
               static_cast<UINT>(named_.size())};
    return &params_;
  }

private:
  std::vector<VARIANT> vars_;
  std::vector<DISPID> named_;
  DISPPARAMS params_{};
};

}  // namespace quorvix::testsupport
