#include "platform/rtl/classes/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/rtl/classes/file_access.h"
#include "platform/rtl/sysutils/format.h"

namespace quorvix {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long long> gLockTimeoutMs{30000};
std::atomic<unsigned long long> gTempCounter{0};

constexpr std::string_view kSharingViolation =
    "The process cannot access the file because it is being used by another process";

std::string sysError(int err) {
  char buf[256];
  // GNU strerror_r returns the text (possibly not in buf).
  const char* text = ::strerror_r(err, buf, sizeof buf);
  return text ? std::string(text) : std::string("error ") + std::to_string(err);
}

[[noreturn]] void raiseOpen(std::string_view name, std::string_view reason) {
  throw EFOpenError(Format("Cannot open file \"%s\". %s", {name, reason}));
}
[[noreturn]] void raiseCreate(std::string_view name, std::string_view reason) {
  throw EFCreateError(Format("Cannot create file \"%s\". %s", {name, reason}));
}

class Fd {
public:
  explicit Fd(int fd = -1) noexcept : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int release() noexcept {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

private:
  int fd_;
};

// Takes the lock, waiting while someone else holds it, at most timeout.
// 0 on success, EWOULDBLOCK when the wait ran out, another errno on any
// other failure (which ends the wait at once).
int lockWithWait(int fd, int op, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (::flock(fd, op | LOCK_NB) == 0) return 0;
    int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK) return err;
    auto now = Clock::now();
    if (now >= deadline) return EWOULDBLOCK;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    std::this_thread::sleep_for(std::min(pause, left + std::chrono::milliseconds(1)));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

bool sameFile(int fd, const std::string& path) {
  struct stat a, b;
  if (::fstat(fd, &a) != 0 || ::stat(path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The same, for a descriptor whose status is known (its identity cannot change).
bool sameFile(const struct stat& a, const std::string& path) {
  struct stat b;
  if (::stat(path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool statPath(std::string_view name, struct stat& st) {
  FoundStatus found;
  std::string path = ResolvePath(name, &found);
  if (!FileAccessAllowed(path)) return false;
  if (found.known) {
    st = found.st;
    return true;
  }
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// The Linux path of a name the calling thread may touch; empty when it may
// not (or the name is empty).
std::string permittedPath(std::string_view name) {
  std::string path = ResolvePath(name);
  return path.empty() || !FileAccessAllowed(path) ? std::string() : path;
}

// Why permittedPath gave nothing.
int refusal(std::string_view name) { return name.empty() ? ENOENT : EACCES; }

// Whether a freshly opened descriptor must not be used: a process's memory file.
bool forbidden(int fd) { return fd >= 0 && IsProcessMemoryFile(fd); }

// Whether a folder is a process's descriptor table (/proc/PID/fd or
// /proc/PID/task/TID/fd): its links name open descriptors, not paths.
bool isDescriptorFolder(const std::string& dir) {
  char buf[PATH_MAX];
  if (::realpath(dir.c_str(), buf) == nullptr) return false;
  std::string_view d(buf);
  if (d.substr(0, 6) != "/proc/" || d.size() < 9 || d.substr(d.size() - 3) != "/fd") return false;
  return true;
}

struct LinkTarget {
  std::string path;          // the last segment's links followed
  bool viaDescriptor = false;  // a link of the chain was an open descriptor
};

// A path with symbolic links of the last segment followed, so that writes
// replace the file a link points to, not the link.
LinkTarget followLink(const std::string& path) {
  LinkTarget out{path, false};
  for (int hops = 0; hops < 16; ++hops) {
    struct stat st;
    if (::lstat(out.path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return out;
    std::size_t slash = out.path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : out.path.substr(0, slash == 0 ? 1 : slash);
    if (isDescriptorFolder(dir)) {
      out.viaDescriptor = true;
      return out;
    }
    char buf[PATH_MAX];
    ssize_t n = ::readlink(out.path.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return out;
    std::string target(buf, static_cast<std::size_t>(n));
    if (target[0] != '/')
      target = (slash == std::string::npos ? std::string() : out.path.substr(0, slash + 1)) + target;
    out.path = target;
  }
  return out;
}

bool writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool FileExists(std::string_view fileName) {
  struct stat st;
  return statPath(fileName, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view dirName) {
  struct stat st;
  return statPath(dirName, st) && S_ISDIR(st.st_mode);
}

bool CreateDir(std::string_view dirName) {
  std::string path = permittedPath(dirName);
  return !path.empty() && ::mkdir(path.c_str(), 0777) == 0;
}

bool ForceDirectories(std::string_view dirName) {
  if (dirName.empty()) throw EInOutError("Unable to create directory");
  std::string dir = ExcludeTrailingPathDelimiter(dirName);
  // Roots ("/", a drive "X:", a share) are mounted or linked, never created.
  if (dir.empty()) return DirectoryExists("/");
  if (dir == ExtractFileDrive(dir)) return DirectoryExists(dir + "/");
  if (DirectoryExists(dir)) return true;
  std::string parent = ExcludeTrailingPathDelimiter(ExtractFilePath(dir));
  if (!parent.empty() && parent != dir && !ForceDirectories(parent)) return false;
  return CreateDir(dir) || DirectoryExists(dir);
}

bool RemoveDir(std::string_view dirName) {
  std::string path = permittedPath(dirName);
  return !path.empty() && ::rmdir(path.c_str()) == 0;
}

bool DeleteFile(std::string_view fileName) {
  std::string path = permittedPath(fileName);
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool RenameFile(std::string_view oldName, std::string_view newName) {
  std::string from = permittedPath(oldName);
  std::string to = permittedPath(newName);
  if (from.empty() || to.empty()) return false;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

std::string GetCurrentDir() {
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) {
      buf.resize(std::strlen(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE) return std::string();
    buf.resize(buf.size() * 2);
  }
}

bool SetCurrentDir(std::string_view dirName) {
  std::string path = permittedPath(dirName);
  return !path.empty() && ::chdir(path.c_str()) == 0;
}

long long FileSize(std::string_view fileName) {
  struct stat st;
  if (!statPath(fileName, st) || S_ISDIR(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

std::string ReadFileBytes(std::string_view fileName) {
  std::string path = permittedPath(fileName);
  if (path.empty()) raiseOpen(fileName, sysError(refusal(fileName)));
  // A writer that replaced the file while we waited leaves us on the old
  // one: take the new one (a bounded number of times).
  for (int attempt = 0;; ++attempt) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) raiseOpen(fileName, sysError(errno));
    if (forbidden(fd.get())) raiseOpen(fileName, sysError(EACCES));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) raiseOpen(fileName, sysError(errno));
    if (S_ISDIR(st.st_mode)) raiseOpen(fileName, sysError(EISDIR));
    int rc = lockWithWait(fd.get(), LOCK_SH, FileLockTimeout());
    if (rc == EWOULDBLOCK) raiseOpen(fileName, kSharingViolation);
    // Other lock failures (a file system without flock): read unlocked.
    if (rc == 0 && attempt < 16 && !sameFile(st, path)) continue;
    // Read straight into the string, sized from the file's status (one more
    // byte so that the end is seen without growing); a file that grows
    // meanwhile, or a device without a size, grows it as it comes.
    std::string data;
    std::size_t used = 0;
    data.resize(S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 65536);
    for (;;) {
      if (used == data.size()) data.resize(data.size() * 2);
      ssize_t n = ::read(fd.get(), data.data() + used, data.size() - used);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) raiseOpen(fileName, sysError(errno));
      if (n == 0) break;
      used += static_cast<std::size_t>(n);
    }
    data.resize(used);
    return data;
  }
}

namespace {

// Writes straight into what the name opens: a device, a pipe, a terminal, an
// open descriptor. Such targets cannot be replaced (and must not be: a
// device node replaced by a regular file breaks the system), and opening them
// for reading first could block or consume input.
void writeDirect(std::string_view fileName, const std::string& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (!fd) raiseCreate(fileName, sysError(errno));
  if (forbidden(fd.get())) raiseCreate(fileName, sysError(EACCES));
  struct stat st;
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
    // A descriptor link to a regular file: rewritten in place, under the lock.
    int rc = lockWithWait(fd.get(), LOCK_EX, FileLockTimeout());
    if (rc == EWOULDBLOCK) raiseCreate(fileName, kSharingViolation);
    if (::ftruncate(fd.get(), 0) != 0) raiseCreate(fileName, sysError(errno));
  }
  if (!writeAll(fd.get(), bytes)) raiseCreate(fileName, sysError(errno ? errno : EIO));
  if (::close(fd.release()) != 0) raiseCreate(fileName, sysError(errno));
}

}  // namespace

void WriteFileBytes(std::string_view fileName, std::string_view bytes) {
  std::string resolved = permittedPath(fileName);
  if (resolved.empty()) raiseCreate(fileName, sysError(refusal(fileName)));
  LinkTarget target = followLink(resolved);
  const std::string& path = target.path;
  if (!path.empty() && path.back() == '/') raiseCreate(fileName, sysError(EISDIR));
  struct stat st;
  if (::stat(resolved.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) raiseCreate(fileName, sysError(EISDIR));
    if (target.viaDescriptor || !S_ISREG(st.st_mode)) return writeDirect(fileName, resolved, bytes);
  }

  // Only a regular file (or none) is replaced. Hold the current file
  // exclusively while it is replaced, so readers and other writers wait for
  // the whole new content. O_NONBLOCK: should a FIFO have taken its place
  // since the check, the open must not wait for a writer.
  Fd old;
  mode_t mode = 0;
  bool hadOld = false;
  for (int attempt = 0; attempt < 16; ++attempt) {
    old.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!old) break;
    if (forbidden(old.get())) raiseCreate(fileName, sysError(EACCES));
    struct stat cur;
    if (::fstat(old.get(), &cur) == 0) {
      if (S_ISDIR(cur.st_mode)) raiseCreate(fileName, sysError(EISDIR));
      if (!S_ISREG(cur.st_mode)) {
        old.reset();
        return writeDirect(fileName, path, bytes);
      }
      mode = cur.st_mode & 07777;
      hadOld = true;
    }
    int rc = lockWithWait(old.get(), LOCK_EX, FileLockTimeout());
    if (rc == EWOULDBLOCK) raiseCreate(fileName, kSharingViolation);
    if (rc != 0 || sameFile(old.get(), path)) break;
  }

  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string prefix = (dir == "/" ? std::string() : dir) + "/." + base + ".";
  std::string tmpl;
  Fd tmp;
  for (int attempt = 0; attempt < 100 && !tmp; ++attempt) {
    tmpl = prefix + std::to_string(::getpid()) + "-" + std::to_string(gTempCounter.fetch_add(1)) + ".tmp";
    // 0666 so that the umask applies as for any new file.
    tmp.reset(::open(tmpl.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!tmp && errno != EEXIST) break;
  }
  if (!tmp) raiseCreate(fileName, sysError(errno));
  auto fail = [&](int err) {
    ::unlink(tmpl.c_str());
    raiseCreate(fileName, sysError(err));
  };
  ::flock(tmp.get(), LOCK_EX);  // new file: nobody else knows it yet
  if (hadOld && ::fchmod(tmp.get(), mode) != 0) fail(errno);
  if (!writeAll(tmp.get(), bytes)) fail(errno ? errno : EIO);
  if (::fsync(tmp.get()) != 0) fail(errno);
  if (::rename(tmpl.c_str(), path.c_str()) != 0) fail(errno);
  // Closing tmp and old releases the locks, new file first.
}

void AppendFileBytes(std::string_view fileName, std::string_view bytes) {
  std::string path = permittedPath(fileName);
  if (path.empty()) raiseCreate(fileName, sysError(refusal(fileName)));
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
  if (!fd) raiseCreate(fileName, sysError(errno));
  if (forbidden(fd.get())) raiseCreate(fileName, sysError(EACCES));
  int rc = lockWithWait(fd.get(), LOCK_EX, FileLockTimeout());
  if (rc == EWOULDBLOCK) raiseCreate(fileName, kSharingViolation);
  if (!writeAll(fd.get(), bytes)) raiseCreate(fileName, sysError(errno ? errno : EIO));
  if (::close(fd.release()) != 0) raiseCreate(fileName, sysError(errno));
}

TFileLockState ProbeFileLock(std::string_view fileName, int* errnoOut) {
  if (errnoOut) *errnoOut = 0;
  std::string path = permittedPath(fileName);
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    int err = path.empty() ? refusal(fileName) : errno;
    if (errnoOut) *errnoOut = err;
    return err == ENOENT || err == ENOTDIR ? TFileLockState::Missing : TFileLockState::Inaccessible;
  }
  Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
  if (!fd || forbidden(fd.get())) {
    if (errnoOut) *errnoOut = fd ? EACCES : errno;
    return TFileLockState::Inaccessible;
  }
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return TFileLockState::Free;
    int err = errno;
    if (err == EINTR) continue;
    if (errnoOut) *errnoOut = err;
    // No flock on this file system: nobody can hold our lock either.
    return err == EWOULDBLOCK ? TFileLockState::Locked : TFileLockState::Free;
  }
}

TFileLockState WaitForFileUnlocked(std::string_view fileName, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    TFileLockState state = ProbeFileLock(fileName);
    if (state != TFileLockState::Locked) return state;
    auto now = Clock::now();
    if (now >= deadline) return state;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    std::this_thread::sleep_for(std::min(pause, left + std::chrono::milliseconds(1)));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

TFileLockState WaitForFileUnlocked(std::string_view fileName) {
  return WaitForFileUnlocked(fileName, FileLockTimeout());
}

std::chrono::milliseconds FileLockTimeout() { return std::chrono::milliseconds(gLockTimeoutMs.load()); }

void SetFileLockTimeout(std::chrono::milliseconds timeout) {
  gLockTimeoutMs.store(timeout.count() < 0 ? 0 : timeout.count());
}

}  // namespace quorvix
