#pragma once
// quorvix check: reads a layout folder (scripts, mapping file, schemas) as the
// converter would and lists what would fail, one finding a line.

#include <string>
#include <vector>

#include "cli.h"

namespace quorvix::cli {

struct LayoutFinding {
  std::string file;  // as the user named it (the folder joined with the name)
  int line = 0;
  std::string text;  // Windows-1252
};

// The findings for a script folder, an optional mapping file and an optional
// XSD folder (empty: the mapping file's folder), sorted by file and line.
std::vector<LayoutFinding> checkLayout(const std::string& scriptDir, const std::string& mappingFile,
                                       const std::string& xsdDir);

std::vector<Command> layoutCheckCommands();  // check.cpp

}  // namespace quorvix::cli
