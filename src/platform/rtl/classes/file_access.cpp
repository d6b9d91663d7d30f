#include "platform/rtl/classes/file_access.h"

#include <limits.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/rtl/classes/paths.h"

namespace quorvix {

namespace {

constexpr long kProcSuperMagic = 0x9fa0;

thread_local const TFileConfinement* tCurrent = nullptr;

std::string realPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// The canonical form of a path that may not exist yet: its longest existing
// prefix resolved, the rest appended as written. Empty when the rest climbs
// with ".." (it cannot be placed before it exists).
std::string canonicalPath(const std::string& linuxPath) {
  std::string path = linuxPath.empty() || linuxPath[0] == '/' ? linuxPath : "./" + linuxPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string rest;
  for (;;) {
    std::string resolved = realPath(path.empty() ? std::string("/") : path);
    if (!resolved.empty()) {
      if (rest.empty()) return resolved;
      return (resolved == "/" ? std::string() : resolved) + rest;
    }
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    const std::string segment = path.substr(slash + 1);
    if (segment == "..") return std::string();
    if (segment != "." && !segment.empty()) rest = "/" + segment + rest;
    path.resize(slash);
  }
}

bool inside(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

bool isMemoryPath(std::string_view p) {
  // /proc/<digits>/mem or /proc/<digits>/task/<digits>/mem
  auto digits = [&p]() {
    std::size_t n = 0;
    while (n < p.size() && p[n] >= '0' && p[n] <= '9') ++n;
    if (n == 0) return false;
    p.remove_prefix(n);
    return true;
  };
  auto literal = [&p](std::string_view s) {
    if (p.substr(0, s.size()) != s) return false;
    p.remove_prefix(s.size());
    return true;
  };
  if (!literal("/proc/") || !digits()) return false;
  if (literal("/task/") && !digits()) return false;
  return p == "/mem";
}

}  // namespace

TFileConfinement::TFileConfinement(const std::vector<std::string>& folders) : previous_(tCurrent) {
  for (const std::string& f : folders) {
    if (f.empty()) continue;
    std::string canonical = realPath(ResolvePath(f));
    if (!canonical.empty()) folders_.push_back(std::move(canonical));
  }
  tCurrent = this;
}

TFileConfinement::~TFileConfinement() { tCurrent = previous_; }

bool FileAccessAllowed(const std::string& linuxPath) {
  const TFileConfinement* c = tCurrent;
  if (c == nullptr) return true;
  const std::string canonical = canonicalPath(linuxPath);
  if (canonical.empty()) return false;
  for (const std::string& folder : c->folders_)
    if (inside(canonical, folder)) return true;
  return false;
}

bool IsProcessMemoryFile(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0 || fs.f_type != kProcSuperMagic) return false;
  char link[64];
  char target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return true;  // a proc file we cannot name: refused to be safe
  return isMemoryPath(std::string_view(target, static_cast<std::size_t>(n)));
}

}  // namespace quorvix
