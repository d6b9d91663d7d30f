#include "platform/rtl/classes/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/rtl/classes/files.h"
#include "platform/rtl/sysutils/codepage.h"
#include "platform/rtl/sysutils/strings.h"

namespace quorvix {

namespace {

bool isDelim(char c) noexcept { return c == '\\' || c == '/'; }
bool isLetter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool hasDriveLetter(std::string_view s) noexcept { return s.size() >= 2 && isLetter(s[0]) && s[1] == ':'; }
bool isUnc(std::string_view s) noexcept { return s.size() >= 3 && isDelim(s[0]) && isDelim(s[1]) && !isDelim(s[2]); }

// Index of the last path delimiter, or of the colon of a leading drive
// letter when no delimiter follows it; npos when none. A colon elsewhere is
// an ordinary character on Linux.
std::size_t lastDelim(std::string_view s) noexcept {
  for (std::size_t i = s.size(); i-- > 0;) {
    if (isDelim(s[i])) return i;
  }
  return hasDriveLetter(s) ? 1 : std::string_view::npos;
}

struct DrivesSetting {
  std::mutex mutex;
  std::string root;
  std::string fromEnv;
  DrivesSetting() {
    const char* env = std::getenv("QUORVIX_DRIVES");
    fromEnv = (env && *env) ? env : "/mnt/quorvix";
    while (fromEnv.size() > 1 && fromEnv.back() == '/') fromEnv.pop_back();
    root = fromEnv;
  }
};
DrivesSetting& drivesSetting() {
  static DrivesSetting s;
  return s;
}

// The drive or UNC prefix length of s (see ExtractFileDrive).
std::size_t drivePrefixLength(std::string_view s) noexcept {
  if (hasDriveLetter(s)) return 2;
  if (isUnc(s)) {
    std::size_t i = 2;
    while (i < s.size() && !isDelim(s[i])) ++i;  // server
    if (i < s.size()) {
      ++i;
      while (i < s.size() && !isDelim(s[i])) ++i;  // share
    }
    return i;
  }
  return 0;
}

std::vector<std::string> splitSegments(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isDelim(s[i])) ++i;
    std::size_t start = i;
    while (i < s.size() && !isDelim(s[i])) ++i;
    if (i > start) out.emplace_back(s.substr(start, i - start));
  }
  return out;
}

bool validUtf8(std::string_view s) noexcept {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    if (len == 2 && c < 0xC2) return false;  // overlong
    i += len;
  }
  return true;
}

bool hasHighBytes(std::string_view s) noexcept {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path, struct stat& st) {
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// A directory entry's name as system (Windows-1252) text.
std::string entryAsAnsi(std::string_view name) { return validUtf8(name) ? Utf8ToAnsi(name) : std::string(name); }

// The entries of one folder by their upper-cased system names: the first
// on-disk name and how many entries share the key.
struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime {};
  struct timespec ctime {};
  std::unordered_map<std::string, std::pair<std::string, int>> byKey;
};

bool sameTime(const struct timespec& a, const struct timespec& b) noexcept {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool describes(const Listing& l, const struct stat& st) noexcept {
  return l.dev == st.st_dev && l.ino == st.st_ino && sameTime(l.mtime, st.st_mtim) && sameTime(l.ctime, st.st_ctim);
}

// Listings of folders, kept while the folder's identity and time stamps stay
// the same: adding, removing or renaming an entry changes both time stamps.
// A folder changed within the last kRecentSeconds is listed every time, so
// that a change in the same clock tick (or within a coarse file system's
// time step) cannot hide behind an equal time stamp. Bounded in folders and
// entries; past the bounds a folder is simply listed each time.
class ListingCache {
public:
  static constexpr std::size_t kMaxFolders = 64;
  static constexpr std::size_t kMaxEntries = 4096;
  static constexpr time_t kRecentSeconds = 2;

  std::shared_ptr<const Listing> find(const struct stat& st) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = folders_.find(key(st));
    if (it == folders_.end() || !describes(*it->second, st)) return nullptr;
    return it->second;
  }

  void store(std::shared_ptr<const Listing> listing) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (folders_.size() >= kMaxFolders) folders_.clear();
    folders_[Key{listing->dev, listing->ino}] = std::move(listing);
  }

private:
  struct Key {
    dev_t dev;
    ino_t ino;
    bool operator==(const Key& o) const noexcept { return dev == o.dev && ino == o.ino; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      return std::hash<unsigned long long>()(static_cast<unsigned long long>(k.ino) * 1000003u ^
                                              static_cast<unsigned long long>(k.dev));
    }
  };
  static Key key(const struct stat& st) noexcept { return Key{st.st_dev, st.st_ino}; }

  std::mutex mutex_;
  std::unordered_map<Key, std::shared_ptr<const Listing>, KeyHash> folders_;
};

ListingCache& listingCache() {
  static ListingCache cache;
  return cache;
}

// Lists dir (whose status before the listing is dirSt); keeps the listing
// when the folder did not change meanwhile and is not recently changed.
std::shared_ptr<const Listing> listFolder(const std::string& dir, const struct stat& dirSt) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return nullptr;
  auto listing = std::make_shared<Listing>();
  std::size_t entries = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    ++entries;
    auto [it, added] = listing->byKey.try_emplace(AnsiUpperCase(entryAsAnsi(name)), std::string(name), 0);
    ++it->second.second;
  }
  struct stat after;
  const bool unchanged = ::fstat(::dirfd(d), &after) == 0 && after.st_dev == dirSt.st_dev &&
                         after.st_ino == dirSt.st_ino && sameTime(after.st_mtim, dirSt.st_mtim) &&
                         sameTime(after.st_ctim, dirSt.st_ctim);
  ::closedir(d);
  listing->dev = dirSt.st_dev;
  listing->ino = dirSt.st_ino;
  listing->mtime = dirSt.st_mtim;
  listing->ctime = dirSt.st_ctim;
  if (unchanged && entries <= ListingCache::kMaxEntries && dirSt.st_mtim.tv_sec + ListingCache::kRecentSeconds < now.tv_sec)
    listingCache().store(listing);
  return listing;
}

// The on-disk name of segment (ANSI) inside dir (a folder whose status is
// dirSt): exact in UTF-8, exact raw, then a unique case-insensitive match;
// empty when none. utf8Missing: the UTF-8 name was looked up already, in vain.
std::string findSegment(const std::string& dir, const std::string& segment, const struct stat& dirSt,
                        bool utf8Missing = false) {
  std::string utf8 = hasHighBytes(segment) ? AnsiToUtf8(segment) : segment;
  if (!utf8Missing && exists(join(dir, utf8))) return utf8;
  if (utf8 != segment && exists(join(dir, segment))) return segment;
  std::shared_ptr<const Listing> listing = listingCache().find(dirSt);
  if (!listing) listing = listFolder(dir, dirSt);
  if (!listing) return std::string();
  auto it = listing->byKey.find(AnsiUpperCase(segment));
  return it != listing->byKey.end() && it->second.second == 1 ? it->second.first : std::string();
}

}  // namespace

std::string DrivesRoot() {
  DrivesSetting& s = drivesSetting();
  std::lock_guard<std::mutex> guard(s.mutex);
  return s.root;
}

void SetDrivesRoot(std::string root) {
  DrivesSetting& s = drivesSetting();
  std::lock_guard<std::mutex> guard(s.mutex);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  s.root = root.empty() ? s.fromEnv : root;
}

std::string ResolvePath(std::string_view fileName) { return ResolvePath(fileName, nullptr); }

std::string ResolvePath(std::string_view fileName, FoundStatus* found) {
  if (found) found->known = false;
  if (fileName.empty()) return std::string();
  // The exact lookup's status answers the caller too, unless it is a link
  // (whose target's status the caller wants).
  auto existsNoting = [found](const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (found && !S_ISLNK(st.st_mode)) {
      found->known = true;
      found->st = st;
    }
    return true;
  };
  // The Linux form in system text: root part + segments.
  std::string root;
  std::string_view rest = fileName;
  if (hasDriveLetter(fileName)) {
    char letter = fileName[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    root = DrivesRoot() + "/" + letter;
    rest = fileName.substr(2);
  } else if (isUnc(fileName)) {
    root = DrivesRoot() + "/UNC";
    rest = fileName.substr(2);
  } else if (isDelim(fileName[0])) {
    root = "/";
  }
  std::vector<std::string> segments = splitSegments(rest);
  bool trailing = isDelim(fileName.back());

  auto build = [&](bool utf8) {
    std::string path = root;
    for (const std::string& seg : segments) path = join(path, utf8 && hasHighBytes(seg) ? AnsiToUtf8(seg) : seg);
    if (path.empty()) path = ".";
    if (trailing && path.back() != '/') path += '/';
    return path;
  };
  std::string exact = build(true);
  if (existsNoting(exact)) return exact;
  if (hasHighBytes(fileName)) {
    std::string raw = build(false);
    if (existsNoting(raw)) return raw;
  }

  // Segment by segment, each found exactly or by a unique case-insensitive
  // match; the part that does not exist yet is kept (UTF-8) for creation.
  std::string path = root;
  std::size_t i = 0;
  struct stat dirSt;
  bool dirKnown = false;
  // Most misses are in the last segment only: when the folder above it exists
  // as written, the walk would take every segment before it as written too.
  if (segments.size() > 1) {
    std::string parent = root;
    for (std::size_t k = 0; k + 1 < segments.size(); ++k)
      parent = join(parent, hasHighBytes(segments[k]) ? AnsiToUtf8(segments[k]) : segments[k]);
    if (isDirectory(parent, dirSt)) {
      path = std::move(parent);
      i = segments.size() - 1;
      dirKnown = true;
    }
  }
  // Starting at the last segment, the exact lookup above was that very path.
  bool lastTried = !trailing && !segments.empty() && i + 1 == segments.size();
  for (; i < segments.size(); ++i) {
    const std::string& seg = segments[i];
    if (seg == "." || seg == "..") {
      path = join(path, seg);
      dirKnown = false;
      continue;
    }
    if (!dirKnown && !isDirectory(path.empty() ? std::string(".") : path, dirSt)) break;
    dirKnown = false;
    std::string found = findSegment(path, seg, dirSt, lastTried);
    lastTried = false;
    if (found.empty()) break;
    path = join(path, found);
  }
  for (; i < segments.size(); ++i)
    path = join(path, hasHighBytes(segments[i]) ? AnsiToUtf8(segments[i]) : segments[i]);
  if (path.empty()) path = ".";
  if (trailing && path.back() != '/') path += '/';
  return path;
}

bool IsPathDelimiter(std::string_view s, int index) noexcept {
  return index >= 1 && static_cast<std::size_t>(index) <= s.size() && isDelim(s[static_cast<std::size_t>(index) - 1]);
}

bool HasDrivePart(std::string_view fileName) noexcept {
  return hasDriveLetter(fileName) || (!fileName.empty() && isDelim(fileName[0]));
}

std::string ExtractFileDrive(std::string_view fileName) {
  std::size_t n = drivePrefixLength(fileName);
  if (n > 0) return std::string(fileName.substr(0, n));
  if (!fileName.empty() && isDelim(fileName[0])) return "/";
  return std::string();
}

std::string ExtractFilePath(std::string_view fileName) {
  std::size_t i = lastDelim(fileName);
  return i == std::string_view::npos ? std::string() : std::string(fileName.substr(0, i + 1));
}

std::string ExtractFileDir(std::string_view fileName) {
  std::size_t i = lastDelim(fileName);
  if (i == std::string_view::npos) return std::string();
  // Keep the delimiter of a root ("\", "C:\") and of a doubled delimiter.
  if (i > 0 && isDelim(fileName[i]) && !isDelim(fileName[i - 1]) && !(i == 2 && hasDriveLetter(fileName)))
    return std::string(fileName.substr(0, i));
  return std::string(fileName.substr(0, i + 1));
}

std::string ExtractFileName(std::string_view fileName) {
  std::size_t i = lastDelim(fileName);
  return std::string(i == std::string_view::npos ? fileName : fileName.substr(i + 1));
}

std::string ExtractFileExt(std::string_view fileName) {
  std::string name = ExtractFileName(fileName);
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(std::string_view fileName, std::string_view extension) {
  std::size_t nameStart = lastDelim(fileName);
  nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
  std::size_t dot = fileName.rfind('.');
  std::string_view stem = (dot != std::string_view::npos && dot >= nameStart) ? fileName.substr(0, dot) : fileName;
  return std::string(stem) + std::string(extension);
}

std::string IncludeTrailingPathDelimiter(std::string_view s) {
  if (!s.empty() && isDelim(s.back())) return std::string(s);
  return std::string(s) + kPathDelim;
}

std::string ExcludeTrailingPathDelimiter(std::string_view s) {
  if (!s.empty() && isDelim(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string ExpandFileName(std::string_view fileName) {
  if (fileName.empty()) return std::string();
  std::string prefix;
  char delim = '/';
  std::string_view rest;
  std::string completed;
  if (hasDriveLetter(fileName)) {
    prefix = std::string(fileName.substr(0, 2)) + "\\";
    delim = '\\';
    rest = fileName.substr(2);
  } else if (isUnc(fileName)) {
    std::size_t n = drivePrefixLength(fileName);
    prefix = std::string(fileName.substr(0, n)) + "\\";
    delim = '\\';
    rest = fileName.substr(n);
  } else if (isDelim(fileName[0])) {
    prefix = "/";
    rest = fileName;
  } else {
    completed = GetCurrentDir() + "/" + std::string(fileName);
    prefix = "/";
    rest = completed;
  }
  std::vector<std::string> out;
  for (std::string& seg : splitSegments(rest)) {
    if (seg == ".") continue;
    if (seg == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(std::move(seg));
  }
  std::string result = prefix;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) result += delim;
    result += out[i];
  }
  bool trailing = isDelim(fileName.back());
  if (trailing && !out.empty()) result += delim;
  if (out.empty() && isUnc(fileName) && !trailing) result.pop_back();  // \\server\share as written
  return result;
}

std::string ExtractRelativePath(std::string_view baseName, std::string_view destName) {
  std::string basePath = ExtractFilePath(baseName);
  std::string destPath = ExtractFilePath(destName);
  std::string baseDrive = ExtractFileDrive(basePath);
  std::string destDrive = ExtractFileDrive(destPath);
  if (!SameFileName(baseDrive, destDrive)) return std::string(destName);
  std::size_t cut = drivePrefixLength(basePath);
  std::vector<std::string> baseDirs = splitSegments(std::string_view(basePath).substr(cut));
  cut = drivePrefixLength(destPath);
  std::vector<std::string> destDirs = splitSegments(std::string_view(destPath).substr(cut));
  char delim = (destName.find('\\') != std::string_view::npos && destName.find('/') == std::string_view::npos) ? '\\' : '/';
  std::size_t i = 0;
  while (i < baseDirs.size() && i < destDirs.size() && SameFileName(baseDirs[i], destDirs[i])) ++i;
  std::string result;
  for (std::size_t j = i; j < baseDirs.size(); ++j) {
    result += "..";
    result += delim;
  }
  for (std::size_t j = i; j < destDirs.size(); ++j) {
    result += destDirs[j];
    result += delim;
  }
  return result + ExtractFileName(destName);
}

bool SameFileName(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (isDelim(a[i]) && isDelim(b[i])) continue;
    if (AnsiUpperChar(a[i]) != AnsiUpperChar(b[i])) return false;
  }
  return true;
}

}  // namespace quorvix
