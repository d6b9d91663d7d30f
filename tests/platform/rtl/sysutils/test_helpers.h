#pragma once
// Shared by the sysutils tests: run a callable and check the exception's
// class and exact message.

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/exception.h"

namespace quorvix::testing {

template <class Fn>
::testing::AssertionResult raises(Fn&& fn, const char* className, const std::string& message) {
  try {
    fn();
  } catch (const Exception& e) {
    if (std::string(e.ClassName()) != className || e.Message() != message)
      return ::testing::AssertionFailure()
             << "raised " << e.ClassName() << " \"" << e.Message() << "\", expected " << className
             << " \"" << message << "\"";
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "nothing raised, expected " << className;
}

}  // namespace quorvix::testing
