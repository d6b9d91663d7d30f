#pragma once
// Scratch template files for the template dataset tests.

#include <filesystem>
#include <string>

#include "support/scratch.h"

namespace quorvix::testing {

// Writes text as the file name in the tests' shared folder; returns its path.
inline std::string writeScratch(const std::string& name, const std::string& text) {
  const std::filesystem::path p = testsupport::sharedDir("datasets") / name;
  testsupport::writeFile(p, text);
  return p.string();
}

}  // namespace quorvix::testing
