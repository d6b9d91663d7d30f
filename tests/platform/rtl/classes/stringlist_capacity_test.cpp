/*
 * Checks that a string list's capacity can be set far ahead of its content, rises with the count
 * (2 becomes 3 at the third line), and cannot drop below it.
 */
#include <gtest/gtest.h>

#include "platform/rtl/classes/stringlist.h"

namespace quorvix {
namespace {

TEST(StringListCapacity, NeverBelowCountAndRefusedBelowIt) {
  TStringList sl;
  EXPECT_EQ(sl.Capacity(), 0);
  sl.SetCapacity(1000000000);  // only remembered: costs nothing
  EXPECT_EQ(sl.Capacity(), 1000000000);
  sl.SetCapacity(2);
  sl.Add("a");
  sl.Add("b");
  sl.Add("c");
  EXPECT_EQ(sl.Capacity(), 3);
  try {
    sl.SetCapacity(1);
    FAIL() << "capacity below count accepted";
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), "List capacity out of bounds (1)");
  }
}

}  // namespace
}  // namespace quorvix
