/*
 * A derived exception caught by reference to its base still reports its own class name, message
 * and ancestors, and its help context is 0 when none was given.
 */
#include "platform/rtl/exception.h"

#include <gtest/gtest.h>

namespace quorvix {
namespace {

TEST(ExceptionTest, ClassNameAndAncestry) {
  try {
    throw EVariantTypeCastError("bad cast");
  } catch (const Exception& e) {
    EXPECT_STREQ(e.ClassName(), "EVariantTypeCastError");
    EXPECT_EQ(e.Message(), "bad cast");
    EXPECT_TRUE(e.InheritsFrom("EVariantError"));
    EXPECT_TRUE(e.InheritsFrom("Exception"));
    EXPECT_FALSE(e.InheritsFrom("EConvertError"));
    EXPECT_EQ(e.HelpContext(), 0);
  }
}

}  // namespace
}  // namespace quorvix
