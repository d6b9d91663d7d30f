#pragma once
// Helpers of the COM tests: the test interface and scratch folders.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/scratch.h"
#include "test_thing.h"

namespace comtest {

// An empty folder of that name for the COM tests.
inline std::filesystem::path ScratchDir(const std::string& name) {
  return quorvix::testsupport::freshDir(std::filesystem::path("com") / name);
}

}  // namespace comtest
