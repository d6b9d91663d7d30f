#pragma once
// Shared helpers of the XML tests: the corpus, reading and writing files
// (scratch folders come from support/scratch.h).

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

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace quorvix::xmltest
