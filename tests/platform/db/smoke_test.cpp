/*
 * Appends two people to a fresh data set and checks that the count and NAME column show them in
 * order.
 */
#include <gtest/gtest.h>

#include "helpers.h"

namespace quorvix {
namespace {

TEST(DbSmoke, AppendAndWalk) {
  auto ds = dbtest::makePeople();
  dbtest::addPerson(*ds, 1, "ana", 1.5);
  dbtest::addPerson(*ds, 2, "bia", 2.5);
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(dbtest::column(*ds, "NAME"), (std::vector<std::string>{"ana", "bia"}));
}

}  // namespace
}  // namespace quorvix
