#include "errors/zelException.h"

#include <gtest/gtest.h>

namespace quorvix {
namespace {

TEST(ZelExceptionTest, FamiliesAndAncestry) {
  EzelRedeException e("x");
  EXPECT_STREQ(e.ClassName(), "EzelRedeException");
  EXPECT_TRUE(e.InheritsFrom("EzelException"));
  EXPECT_TRUE(e.InheritsFrom("EzelBaseException"));
  EXPECT_TRUE(e.InheritsFrom("Exception"));
  EzelXSDTx2EmptyParent x("y");
  EXPECT_TRUE(x.InheritsFrom("EzelXSDException"));
  EXPECT_FALSE(x.InheritsFrom("EzelBaseException"));
}

}  // namespace
}  // namespace quorvix
