/*
 * Decides whether an earlier compilation can be reused, by comparing whole texts, and whether an
 * image on disk can be left alone, by comparing size and time. Includes are collected between
 * BeginCompile and Store, which moves them into the entry. NoteImageWritten has to follow Store,
 * since Store discards the previous stamp.
 */
#include "host/zelScriptCache.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/rtl/classes/files.h"

namespace quorvix {

const TzelScriptCache::Entry* TzelScriptCache::entryFor(const std::string& sourcePath) const {
  for (const Entry& e : entries_)
    if (e.sourcePath == sourcePath) return &e;
  return nullptr;
}

TzelScriptCache::Entry* TzelScriptCache::entryFor(const std::string& sourcePath) {
  return const_cast<Entry*>(static_cast<const TzelScriptCache&>(*this).entryFor(sourcePath));
}

std::shared_ptr<script::CompiledScript> TzelScriptCache::Find(const std::string& sourcePath,
                                                              const std::string& text) const {
  const Entry* e = entryFor(sourcePath);
  if (!e || e->text != text) return nullptr;
  // One changed, missing or unreadable include makes the whole entry a miss; the entry stays in
  // place until Store overwrites it.
  for (const FileText& include : e->includes) {
    if (!FileExists(include.path)) return nullptr;
    try {
      if (ReadFileBytes(include.path) != include.text) return nullptr;
    } catch (const std::exception&) {
      return nullptr;  // unreadable now: compiling again reports it
    }
  }
  return e->compiled;
}

void TzelScriptCache::BeginCompile() {
  recording_ = true;
  recorded_.clear();
}

void TzelScriptCache::NoteInclude(const std::string& path, const std::string& text) {
  // Includes reported before BeginCompile or after Store are dropped, so they cannot slip into
  // another script's entry.
  if (recording_) recorded_.push_back(FileText{path, text});
}

void TzelScriptCache::Store(const std::string& sourcePath, const std::string& text,
                            std::shared_ptr<script::CompiledScript> compiled) {
  recording_ = false;
  Entry* e = entryFor(sourcePath);
  if (!e) {
    // Age counts from first insertion: a path stored again keeps its place. With 64 entries held,
    // a new path evicts the front one, however recently it was used.
    if (entries_.size() >= kCapacity) entries_.erase(entries_.begin());
    entries_.push_back(Entry{});
    e = &entries_.back();
    e->sourcePath = sourcePath;
  }
  e->text = text;
  e->includes = std::move(recorded_);
  recorded_.clear();
  e->compiled = std::move(compiled);
  // The empty stamp keeps ImageCurrent false until NoteImageWritten, so a fresh compilation gets
  // its image checked.
  e->image = FileStamp{};
}

TzelScriptCache::FileStamp TzelScriptCache::stampOf(const std::string& path) {
  struct stat st {};
  FileStamp s;
  if (::stat(ResolvePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
  s.present = true;
  s.size = static_cast<std::int64_t>(st.st_size);
  // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
  s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

bool TzelScriptCache::ImageCurrent(const std::string& sourcePath, const std::string& imagePath) const {
  const Entry* e = entryFor(sourcePath);
  // Testing present matters because two absent stamps compare equal, and a missing image would
  // then count as current.
  return e && e->image.present && e->imagePath == imagePath && stampOf(imagePath) == e->image;
}

void TzelScriptCache::NoteImageWritten(const std::string& sourcePath, const std::string& imagePath) {
  if (Entry* e = entryFor(sourcePath)) {
    e->imagePath = imagePath;
    e->image = stampOf(imagePath);
  }
}

}  // namespace quorvix
