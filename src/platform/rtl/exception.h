#pragma once
// Root of every exception the system raises: a message in the ANSI code page
// and a class name that callers (the script VM, the automation layer) can query.

#include <exception>
#include <string>
#include <string_view>

namespace quorvix {

class Exception : public std::exception {
public:
  explicit Exception(std::string message) : message_(std::move(message)) {}

  const std::string& Message() const noexcept { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  int HelpContext() const noexcept { return helpContext_; }

  virtual const char* ClassName() const noexcept { return "Exception"; }
  // True when this exception is of the named class or derives from it.
  virtual bool InheritsFrom(std::string_view className) const noexcept {
    return className == "Exception";
  }
  const char* what() const noexcept override { return message_.c_str(); }

private:
  std::string message_;
  int helpContext_ = 0;
};

}  // namespace quorvix

// Declares an exception class with a queryable class name:
//   QUORVIX_EXCEPTION(EConvertError, Exception)
#define QUORVIX_EXCEPTION(Name, Parent)                                        \
  class Name : public Parent {                                                 \
  public:                                                                      \
    using Parent::Parent;                                                      \
    const char* ClassName() const noexcept override { return #Name; }          \
    bool InheritsFrom(std::string_view className) const noexcept override {    \
      return className == #Name || Parent::InheritsFrom(className);            \
    }                                                                          \
  }

namespace quorvix {
QUORVIX_EXCEPTION(EAbort, Exception);
QUORVIX_EXCEPTION(EConvertError, Exception);
QUORVIX_EXCEPTION(EInOutError, Exception);
QUORVIX_EXCEPTION(EFOpenError, Exception);
QUORVIX_EXCEPTION(EFCreateError, Exception);
QUORVIX_EXCEPTION(EStringListError, Exception);
QUORVIX_EXCEPTION(EListError, Exception);
QUORVIX_EXCEPTION(EVariantError, Exception);
QUORVIX_EXCEPTION(EVariantTypeCastError, EVariantError);
QUORVIX_EXCEPTION(EMathError, Exception);
QUORVIX_EXCEPTION(EZeroDivide, EMathError);
QUORVIX_EXCEPTION(EOverflow, EMathError);
QUORVIX_EXCEPTION(EInvalidOp, EMathError);
QUORVIX_EXCEPTION(EIntError, Exception);
QUORVIX_EXCEPTION(EDivByZero, EIntError);
QUORVIX_EXCEPTION(ERangeError, EIntError);
QUORVIX_EXCEPTION(EIntOverflow, EIntError);
QUORVIX_EXCEPTION(EInvalidCast, Exception);
QUORVIX_EXCEPTION(EInvalidPointer, Exception);
QUORVIX_EXCEPTION(EAccessViolation, Exception);
QUORVIX_EXCEPTION(EOSError, Exception);
QUORVIX_EXCEPTION(ERegularExpressionError, Exception);
}  // namespace quorvix
