/*
 * Gives each test an empty folder of its own and small helpers that write, read and look up files
 * in it. A test calls scratchDir() once and appends file names to the returned path, which ends in
 * a slash. A second call in the same test yields the same path and empties it again.
 */
#pragma once
// Scratch folders below $QUORVIX_TEST_TMP, one per test, made empty.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace quorvix::hosttest {

inline std::string scratchDir() {
  const char* base = std::getenv("QUORVIX_TEST_TMP");
  std::string root = base && *base ? base : "/tmp/quorvix-host-tests";
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string dir = root + "/" + (info ? std::string(info->test_suite_name()) + "." + info->name() : "any") + "-" +
                    std::to_string(::getpid());
  // Slashes stay and make nested folders, as in a parameterised test's name, while '*' becomes
  // '_'.
  for (char& c : dir)
    if (c == '*' || c == '/') c = c == '/' ? '/' : '_';
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir + "/";
}

inline void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace quorvix::hosttest
