#pragma once
// Helpers of the XSD tests: where the fixtures and the corpus are, and a
// text dump of a generated table tree for comparisons.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/scratch.h"
#include "xsd/zelXsdCustomDataset.h"

namespace quorvix::xsdtest {

inline std::string sourceDir() {
  const char* dir = std::getenv("QUORVIX_SOURCE_DIR");
  return dir ? dir : QUORVIX_TEST_SOURCE_DIR;
}
inline std::string fixture(const std::string& name) { return sourceDir() + "/tests/xsd/fixtures/" + name; }
inline std::string golden(const std::string& name) { return sourceDir() + "/tests/xsd/golden/" + name; }
// The repository's corpus (QUORVIX_CORPUS_DIR overrides it); a missing folder
// fails the test that asks, naming the folder.
inline std::string corpusDir() {
  const char* dir = std::getenv("QUORVIX_CORPUS_DIR");
  std::string path = dir && *dir ? dir : sourceDir() + "/tests/corpus";
  if (!std::filesystem::is_directory(path)) ADD_FAILURE() << "corpus folder missing: " << path;
  return path;
}

// One line per table (name, xpath, master, index fields, master fields) and
// one indented line per field (name, class, label, XPaths, handle link).
std::string dumpTables(TzelCustomXsdDataset& generator);
// Field names of a table joined by ",".
std::string fieldNames(const TZelXSDClientDataSet& table);
// Table names of the generation joined by ",".
std::string tableNames(TzelCustomXsdDataset& generator);

// Reads a whole file (for golden texts).
using testsupport::readFile;

}  // namespace quorvix::xsdtest
