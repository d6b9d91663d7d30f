#pragma once
// Shared by the layout tests: the repository's folders, a scratch copy of a
// layout's scripts (compiling writes images beside them) and of a family's
// schemas, and TX2-style text as blocks of name=value lines.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace quorvix::layouttest {

namespace fs = std::filesystem;

inline fs::path sourceDir() {
  const char* src = std::getenv("QUORVIX_SOURCE_DIR");
  return fs::path(src ? src : ".");
}
inline fs::path layoutDir(const std::string& family) { return sourceDir() / "layouts" / family; }
inline fs::path corpusDir(const std::string& family) { return sourceDir() / "tests/corpus" / family; }

inline void copyTree(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    all.push_back(text.substr(pos, end - pos));
    pos = end + 1;
    if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return all;
}

// The rows of a TX2-style text: each insert command opens a block whose field
// lines are collected (sorted) until its post; a post returns to the block it
// interrupted. Lines without '=' are commands; those starting with FIM close.
inline std::vector<std::vector<std::string>> blocks(const std::string& text) {
  std::vector<std::vector<std::string>> done;
  std::vector<std::vector<std::string>> open;
  std::size_t pos = 0;
  bool started = false;
  while (pos <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty()) continue;
    const bool command = line.find('=') == std::string::npos;
    if (command) {
      started = true;
      const bool closes = line.rfind("FIM", 0) == 0;
      if (closes) {
        if (!open.empty()) {
          done.push_back(open.back());
          open.pop_back();
        }
      } else {
        open.emplace_back();
      }
    } else if (started && !open.empty()) {
      open.back().push_back(line);
    }
  }
  for (auto& b : open) done.push_back(b);
  for (auto& b : done) std::sort(b.begin(), b.end());
  done.erase(std::remove_if(done.begin(), done.end(), [](const auto& b) { return b.empty(); }), done.end());
  std::sort(done.begin(), done.end());
  return done;
}

}  // namespace quorvix::layouttest
