/*
 * Gives a test an empty folder of its own, created with the object and removed with all its
 * contents when the object goes.
 */
#pragma once
// A fresh scratch folder per test below $QUORVIX_TEST_TMP (or /tmp).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quorvix::testing {

class ScratchDir {
public:
  ScratchDir() {
    const char* base = std::getenv("QUORVIX_TEST_TMP");
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info ? info->test_suite_name() : "t") + "." + (info ? info->name() : "x");
    // Parameterised tests have slashes in their names, which would nest folders.
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::path(base && *base ? base : "/tmp") / ("rtl_classes." + name + "." + std::to_string(::getpid()));
    // Clears leftovers of an earlier process that had the same id.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    // A test may have taken the owner's permissions away, and without them the entries could not
    // be removed.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  std::string str() const { return path_.string(); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

}  // namespace quorvix::testing
