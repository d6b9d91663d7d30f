#pragma once
// Compiled scripts of one converter, reused while every text they were
// compiled from (the source and each include it read) is unchanged, so a
// conversion that calls the same scripts again compiles nothing. Scripts
// loaded from an image are kept the same way, by the image's path and bytes. The texts
// are compared whole: an edit that keeps the size and the time stamp is
// still seen. Not thread-safe: one converter runs one conversion at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/script/engine.h"

namespace quorvix {

class TzelScriptCache {
public:
  // Entries kept; the oldest goes first past it.
  static constexpr std::size_t kCapacity = 64;

  // The script compiled from exactly `text` at `sourcePath` with the same
  // includes as now on disk, or null.
  std::shared_ptr<script::CompiledScript> Find(const std::string& sourcePath, const std::string& text) const;

  // Recording of the includes one compilation reads: Begin, the include
  // handler's NoteInclude calls, then Store (or nothing when it failed).
  void BeginCompile();
  void NoteInclude(const std::string& path, const std::string& text);
  void Store(const std::string& sourcePath, const std::string& text, std::shared_ptr<script::CompiledScript> compiled);

  // Whether the image file still holds the bytes last written for the
  // source (same size and time stamp as right after that write).
  bool ImageCurrent(const std::string& sourcePath, const std::string& imagePath) const;
  void NoteImageWritten(const std::string& sourcePath, const std::string& imagePath);

private:
  struct FileText {
    std::string path;
    std::string text;
  };
  struct FileStamp {
    bool present = false;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
  };
  struct Entry {
    std::string sourcePath;
    std::string text;
    std::vector<FileText> includes;
    std::shared_ptr<script::CompiledScript> compiled;
    std::string imagePath;
    FileStamp image;
  };
  static FileStamp stampOf(const std::string& path);
  const Entry* entryFor(const std::string& sourcePath) const;
  Entry* entryFor(const std::string& sourcePath);

  std::vector<Entry> entries_;  // oldest first
  bool recording_ = false;
  std::vector<FileText> recorded_;
};

}  // namespace quorvix
