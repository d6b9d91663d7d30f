#pragma once
// Scratch template files for the template dataset tests.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quorvix::testing {

inline std::filesystem::path scratchDir() {
  const char* tmp = std::getenv("QUORVIX_TEST_TMP");
  std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / "datasets";
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::string writeScratch(const std::string& name, const std::string& text) {
  const std::filesystem::path p = scratchDir() / name;
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

}  // namespace quorvix::testing
