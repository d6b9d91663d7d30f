#pragma once
// Which files the running code may touch. A process's memory files
// (/proc/<pid>/mem, /proc/<pid>/task/<tid>/mem) are never read or written,
// however they are named. A confinement, set for the calling thread while an
// instance lives (the converter sets one around a script run when asked),
// limits every file operation of this library to names inside its folders:
// outside them queries answer as for a missing file, opens and creates fail
// with "Access is denied". Symbolic links and ".." are followed before the
// check, so neither leads out of a folder.

#include <string>
#include <vector>

namespace quorvix {

class TFileConfinement {
public:
  // System names of the folders allowed; folders that do not exist are dropped.
  explicit TFileConfinement(const std::vector<std::string>& folders);
  ~TFileConfinement();
  TFileConfinement(const TFileConfinement&) = delete;
  TFileConfinement& operator=(const TFileConfinement&) = delete;

  // The canonical Linux folders allowed.
  const std::vector<std::string>& Folders() const { return folders_; }

private:
  friend bool FileAccessAllowed(const std::string& linuxPath);
  std::vector<std::string> folders_;
  const TFileConfinement* previous_;
};

// Whether a Linux path may be touched under the calling thread's confinement
// (always true without one).
bool FileAccessAllowed(const std::string& linuxPath);

// Whether an open descriptor is a process's memory file.
bool IsProcessMemoryFile(int fd);

}  // namespace quorvix
