#pragma once
// Helpers of the COM tests: the test interface and scratch folders.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_thing.h"

namespace comtest {

// A scratch folder below $QUORVIX_TEST_TMP (or the system's temporary folder).
inline std::filesystem::path ScratchDir(const std::string& name) {
  const char* base = std::getenv("QUORVIX_TEST_TMP");
  std::filesystem::path dir = std::filesystem::path(base && *base ? base : ::testing::TempDir()) / "com" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace comtest
