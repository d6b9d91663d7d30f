#pragma once
// Folders and files the tests write. Everything goes below $QUORVIX_TEST_TMP
// (ctest gives each suite its own, in the build tree), or below
// /tmp/quorvix-tests when a binary runs by hand.
//   scratchDir()     the running test's own folder, emptied at each call
//   ScratchDir       the same folder, removed when the test ends (kept when
//                    it failed, to look at)
//   sharedDir(name)  a folder kept across tests and runs (caches)

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace quorvix::testsupport {

inline std::filesystem::path testTmpRoot() {
  const char* base = std::getenv("QUORVIX_TEST_TMP");
  return std::filesystem::path(base && *base ? base : "/tmp/quorvix-tests");
}

// "Suite.Test[-tag]-pid" of the running test ("any" outside a test); the pid
// keeps two runs of one binary apart.
inline std::string testFolderName(const std::string& tag = "") {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("any");
  if (!tag.empty()) name += "-" + tag;
  name += "-" + std::to_string(::getpid());
  for (char& c : name)
    if (c == '/' || c == '*' || c == '\\') c = '_';  // parameterised names
  return name;
}

// The folder root/relative, created and emptied.
inline std::filesystem::path freshDir(const std::filesystem::path& relative) {
  const std::filesystem::path dir = testTmpRoot() / relative;
  std::error_code ec;
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  return dir;
}

// The folder root/name, created; what earlier tests left there stays.
inline std::filesystem::path sharedDir(const std::string& name) {
  const std::filesystem::path dir = testTmpRoot() / name;
  std::filesystem::create_directories(dir);
  return dir;
}

// The running test's folder, empty, with a trailing '/' (callers append names).
inline std::string scratchDir(const std::string& tag = "") { return freshDir(testFolderName(tag)).string() + "/"; }

class ScratchDir {
public:
  explicit ScratchDir(const std::string& tag = "") : path_(freshDir(testFolderName(tag))) {}
  ~ScratchDir() {
    if (::testing::Test::HasFailure()) return;
    std::error_code ec;
    // A test may have left a folder read-only.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec)) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                             std::filesystem::perm_options::add, ec);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// Writes bytes as the whole file, making its folders.
inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The whole file ("" when it cannot be read).
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::filesystem::path& path) { return std::filesystem::exists(path); }

}  // namespace quorvix::testsupport
