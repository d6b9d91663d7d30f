#pragma once
// Shared helpers of the XML tests: the corpus; scratch folders and whole
// files come from support/scratch.h.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/scratch.h"

namespace quorvix::xmltest {

// The repository's NFS-e corpus (QUORVIX_CORPUS_DIR overrides it); a missing
// folder fails the test that asks, naming the folder.
inline std::string corpusDir() {
  std::string path;
  if (const char* dir = std::getenv("QUORVIX_CORPUS_DIR"); dir && *dir) path = dir;
  else if (const char* src = std::getenv("QUORVIX_SOURCE_DIR"); src && *src) path = std::string(src) + "/tests/corpus";
  else path = "tests/corpus";
  if (!std::filesystem::is_directory(path)) ADD_FAILURE() << "corpus folder missing: " << path;
  return path;
}

inline std::string corpusFile(const std::string& relative) { return corpusDir() + "/" + relative; }

using testsupport::readFile;
using testsupport::writeFile;

}  // namespace quorvix::xmltest
