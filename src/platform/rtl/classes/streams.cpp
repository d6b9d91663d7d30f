/*
 * Moves bytes between callers and memory, file descriptors or files through one read/write/seek
 * interface. TStream builds its helpers (Size, ReadBuffer, WriteBuffer, CopyFrom, ReadString) on
 * the virtual Read, Write and Seek, so a new stream kind gets them by supplying those three. Read
 * and Write report short transfers by their return value, and the Buffer variants turn a short
 * count into an exception. Memory streams share data_ and pos_, while handle streams leave the
 * position to the kernel. File streams open their descriptor before the base is constructed and
 * close it in the destructor.
 */
#include "platform/rtl/classes/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/rtl/classes/file_access.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/paths.h"
#include "platform/rtl/classes/stringlist.h"
#include "platform/rtl/sysutils/format.h"

namespace quorvix {

namespace {

// Largest contents a memory stream may reach; keeps a hostile Seek+Write
// from asking for absurd amounts of memory.
constexpr std::int64_t kMaxMemoryStreamSize = std::int64_t{1} << 31;

// Uses the GNU form of strerror_r, which returns the text and may leave buf untouched, so the
// returned pointer is read and not buf.
std::string sysError(int err) {
  char buf[256];
  const char* text = ::strerror_r(err, buf, sizeof buf);
  return text ? std::string(text) : std::string("error ") + std::to_string(err);
}

[[noreturn]] void invalidPosition() { throw EStreamError("Invalid stream position"); }

// Turns an offset and origin into an absolute position: with size 10, offset -3 from the end gives
// 7, and offset -11 gives -1 and throws. A target past the end is accepted.
std::int64_t seekTarget(std::int64_t offset, int origin, std::int64_t pos, std::int64_t size) {
  std::int64_t base = 0;
  switch (origin) {
    case soFromBeginning: base = 0; break;
    case soFromCurrent: base = pos; break;
    case soFromEnd: base = size; break;
    default: throw EStreamError(Format("Invalid seek origin (%d)", {origin}));
  }
  // Overflow is tested before the addition, because signed overflow is undefined; base is never
  // negative here, so a negative offset cannot overflow.
  if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0)
    invalidPosition();
  return base + offset;
}

}  // namespace

// ---- TStream ----

std::int64_t TStream::Size() {
  // Measures by seeking to the end and back, so the position is unchanged afterwards. A stream
  // that cannot seek needs its own Size.
  std::int64_t pos = Seek(0, soFromCurrent);
  std::int64_t size = Seek(0, soFromEnd);
  Seek(pos, soFromBeginning);
  return size;
}

void TStream::SetSize(std::int64_t) { throw EStreamError("Stream does not support resizing"); }

// After a short read the bytes already read stay consumed and buffer is partly filled; the
// position is not put back.
void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  if (count == 0) {
    // The rewind comes first because the copy loop reads from the current position; Size leaves
    // that position as it finds it.
    source.SetPosition(0);
    count = source.Size();
  }
  if (count < 0) throw EReadError("Stream read error");
  std::int64_t left = count;
  char buf[65536];
  while (left > 0) {
    std::int64_t n = std::min<std::int64_t>(left, sizeof buf);
    // Copying goes in chunks of at most 65536 bytes, so 100000 bytes take two rounds, 65536 and
    // 34464. If a later round throws, the earlier chunks are already written.
    source.ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    left -= n;
  }
  return count;
}

std::string TStream::ReadString(std::int64_t count) {
  std::string out;
  if (count <= 0) return out;
  // Never more than what is left, so a huge count does not allocate.
  std::int64_t pos = Position();
  // A position past the end would give a negative remainder, so it is raised to 0 and the result
  // is an empty string.
  std::int64_t left = std::max<std::int64_t>(0, Size() - pos);
  out.resize(static_cast<std::size_t>(std::min(count, left)));
  std::int64_t got = out.empty() ? 0 : Read(out.data(), static_cast<std::int64_t>(out.size()));
  // Read may deliver less than was measured, so the string is cut to what arrived.
  out.resize(static_cast<std::size_t>(got));
  return out;
}

// ---- memory streams ----

std::int64_t TCustomMemoryStream::Read(void* buffer, std::int64_t count) {
  std::int64_t size = Size();
  // Seek can leave pos_ beyond the contents; without this test size - pos_ would be negative and
  // reach memcpy as a huge length.
  if (count <= 0 || pos_ >= size) return 0;
  std::int64_t n = std::min(count, size - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<std::size_t>(n));
  pos_ += n;
  return n;
}

std::int64_t TCustomMemoryStream::Seek(std::int64_t offset, int origin) {
  pos_ = seekTarget(offset, origin, pos_, Size());
  return pos_;
}

void TCustomMemoryStream::SaveToStream(TStream& stream) const {
  stream.WriteBuffer(data_.data(), static_cast<std::int64_t>(data_.size()));
}

void TCustomMemoryStream::SaveToFile(const std::string& fileName) const { WriteFileBytes(fileName, data_); }

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  // Written as a subtraction because pos_ + count could overflow. Contents of exactly
  // kMaxMemoryStreamSize are still allowed.
  if (pos_ > kMaxMemoryStreamSize - count) throw EWriteError("Stream write error");
  std::int64_t end = pos_ + count;
  // With 2 bytes held and pos_ at 5, writing 1 byte grows the data to 6 and leaves bytes 2 to 4
  // zero. Writing inside the contents overwrites without growing.
  if (end > Size()) data_.resize(static_cast<std::size_t>(end), '\0');
  std::memcpy(data_.data() + pos_, buffer, static_cast<std::size_t>(count));
  pos_ = end;
  return count;
}

void TMemoryStream::SetSize(std::int64_t size) {
  if (size < 0 || size > kMaxMemoryStreamSize) throw EStreamError("Invalid stream size");
  data_.resize(static_cast<std::size_t>(size), '\0');
  if (pos_ > size) pos_ = size;
}

void TMemoryStream::Clear() {
  data_.clear();
  pos_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  // Loading from itself leaves the contents as they are and just rewinds.
  if (&stream == this) {
    pos_ = 0;
    return;
  }
  stream.SetPosition(0);
  std::int64_t size = stream.Size();
  // The bytes go to a local string first, so if ReadBuffer throws, data_ and pos_ keep their old
  // values.
  std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
  stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  data_ = std::move(bytes);
  pos_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  data_ = ReadFileBytes(fileName);
  pos_ = 0;
}

// The position stays 0, so a first Write overwrites the initial text: "abc" followed by writing
// "X" gives "Xbc".
TStringStream::TStringStream(std::string_view s) { data_.assign(s); }

// ---- handle and file streams ----

std::int64_t THandleStream::Read(void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = ::read(handle_, p + done, static_cast<std::size_t>(std::min<std::int64_t>(count - done, 1 << 30)));
    // A signal may interrupt the call before any byte moves, so it is retried and not taken for an
    // error.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t THandleStream::Write(const void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    ssize_t n = ::write(handle_, p + done, static_cast<std::size_t>(std::min<std::int64_t>(count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t THandleStream::Seek(std::int64_t offset, int origin) {
  int whence = origin == soFromBeginning ? SEEK_SET : origin == soFromCurrent ? SEEK_CUR : SEEK_END;
  if (origin < soFromBeginning || origin > soFromEnd)
    throw EStreamError(Format("Invalid seek origin (%d)", {origin}));
  off_t r = ::lseek(handle_, static_cast<off_t>(offset), whence);
  // lseek also fails on pipes and sockets, so Position and Size throw this error for such handles.
  if (r < 0) invalidPosition();
  return r;
}

void THandleStream::SetSize(std::int64_t size) {
  if (size < 0) throw EStreamError("Invalid stream size");
  std::int64_t pos = Position();
  if (::ftruncate(handle_, static_cast<off_t>(size)) != 0) throw EStreamError(sysError(errno));
  // ftruncate does not move the file offset, so after shrinking from 100 to 40 a position of 70 is
  // brought back to 40.
  if (pos > size) Seek(size, soFromBeginning);
}

namespace {
int openFile(const std::string& fileName, std::uint16_t mode) {
  std::string path = ResolvePath(fileName);
  // An empty resolved path is reported as ENOENT and a disallowed one as EACCES; in both cases
  // path is empty and open is not called.
  const bool allowed = path.empty() || FileAccessAllowed(path);
  if (!allowed) path.clear();
  const int refused = allowed ? ENOENT : EACCES;
  // Compared whole before masking, since fmCreate & 3 is 3 and would otherwise select read/write
  // access.
  if (mode == fmCreate) {
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    int err = path.empty() ? refused : errno;
    if (fd >= 0 && IsProcessMemoryFile(fd)) {
      ::close(fd);
      fd = -1;
      err = EACCES;
    }
    if (fd < 0) throw EFCreateError(Format("Cannot create file \"%s\". %s", {fileName, sysError(err)}));
    return fd;
  }
  int flags = O_CLOEXEC;
  // Share bits are masked off: fmOpenReadWrite | fmShareDenyWrite is 0x22, and 0x22 & 3 is 2,
  // which gives O_RDWR.
  switch (mode & 3) {
    case fmOpenRead: flags |= O_RDONLY; break;
    case fmOpenWrite: flags |= O_WRONLY; break;
    default: flags |= O_RDWR; break;
  }
  int fd = path.empty() ? -1 : ::open(path.c_str(), flags);
  int err = path.empty() ? refused : errno;
  if (fd >= 0) {
    struct stat st {};
    // open succeeds on a directory in read-only mode, so the type is checked on the descriptor and
    // reported as EISDIR.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      fd = -1;
      err = EISDIR;
    } else if (IsProcessMemoryFile(fd)) {
      ::close(fd);
      fd = -1;
      err = EACCES;
    }
  }
  if (fd < 0) throw EFOpenError(Format("Cannot open file \"%s\". %s", {fileName, sysError(err)}));
  return fd;
}
}  // namespace

TFileStream::TFileStream(const std::string& fileName, std::uint16_t mode)
    : THandleStream(openFile(fileName, mode)), fileName_(fileName) {}

TFileStream::~TFileStream() {
  // This class owns its descriptor, unlike THandleStream, so code that took Handle() must not use
  // it after this point.
  if (handle_ >= 0) ::close(handle_);
}

// ---- strings over streams ----

void LoadStringsFromStream(TStrings& strings, TStream& stream) {
  // If the position is past the end, left is negative, ReadString returns an empty string and the
  // list ends up empty.
  std::int64_t left = stream.Size() - stream.Position();
  strings.SetText(stream.ReadString(left));
}

void SaveStringsToStream(const TStrings& strings, TStream& stream) { stream.WriteString(strings.Text()); }

}  // namespace quorvix
