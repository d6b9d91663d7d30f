/*
 * Digs the version resource out of a Windows executable image and looks up strings in it, reading
 * the bytes directly with POSIX calls and no Windows API. Bytes come through a PeByteSource,
 * backed by memory or by a file. PeImage must be opened first, which records the resource address
 * and the sections; it can then walk the resource directories and copy out the raw version block.
 * That block is a tree of length-prefixed nodes, which parseBlock and findChild search by key.
 * Missing or malformed data ends in an empty optional or a size of 0.
 */
#include "platform/rtl/versioninfo/versioninfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace quorvix {

// Returns the number of bytes copied, which is short near the end: with 10 bytes held, offset 8
// and count 4 give 2. The test on offset also keeps the subtraction from wrapping round.
std::size_t PeMemorySource::Read(std::uint64_t offset, void* out, std::size_t count) const {
  if (offset >= bytes_.size()) return 0;
  std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - offset);
  std::memcpy(out, bytes_.data() + offset, n);
  return n;
}

namespace {

constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint16_t kLangPtBr = 0x0416;
constexpr std::size_t kMaxVersionInfo = 0x10000;  // wLength is 16 bits
constexpr std::uint32_t kMaxSections = 96;        // the loader's own limit
constexpr std::uint32_t kMaxDirEntries = 4096;    // bounds the work on hostile tables

// Builds the value byte by byte as little-endian, so the host's byte order doesn't matter. A short
// read returns false and leaves v untouched.
bool read16(const PeByteSource& src, std::uint64_t off, std::uint16_t& v) {
  unsigned char b[2];
  if (src.Read(off, b, 2) != 2) return false;
  v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool read32(const PeByteSource& src, std::uint64_t off, std::uint32_t& v) {
  unsigned char b[4];
  if (src.Read(off, b, 4) != 4) return false;
  v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
      (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

struct Section {
  std::uint32_t va, vsize, rawSize, rawPtr;
};

class PeImage {
public:
  explicit PeImage(const PeByteSource& src) : src_(src) {}

  // Call once, before the other methods: it sets resRva_ and appends to sections_, and address
  // lookups find nothing without them.
  bool Open() {
    std::uint16_t mz;
    if (!read16(src_, 0, mz) || mz != 0x5A4D) return false;
    std::uint32_t peOff;
    if (!read32(src_, 0x3C, peOff)) return false;
    std::uint32_t sig;
    if (!read32(src_, peOff, sig) || sig != 0x00004550) return false;
    // The 20-byte COFF header follows the 4-byte signature, and the optional header follows that.
    const std::uint64_t coff = std::uint64_t{peOff} + 4;
    std::uint16_t sectionCount, optSize, magic;
    if (!read16(src_, coff + 2, sectionCount) || !read16(src_, coff + 16, optSize)) return false;
    const std::uint64_t opt = coff + 20;
    if (!read16(src_, opt, magic)) return false;
    std::uint64_t countField, dirsField;
    // PE32 and PE32+ differ in the width of some fields, so the directory count and the directory
    // array sit at different offsets.
    if (magic == 0x10B) {
      countField = 92;
      dirsField = 96;
    } else if (magic == 0x20B) {
      countField = 108;
      dirsField = 112;
    } else {
      return false;
    }
    std::uint32_t dirCount;
    if (!read32(src_, opt + countField, dirCount) || dirCount < 3) return false;
    // The resource directory is index 2 in an array of 8-byte entries, hence the minimum count of
    // 3 above. For PE32 this gives 96 + 16 = 112, so the optional header must be at least 120
    // bytes long.
    const std::uint64_t resEntry = dirsField + 2 * 8;
    if (resEntry + 8 > optSize) return false;
    if (!read32(src_, opt + resEntry, resRva_)) return false;
    if (resRva_ == 0) return false;
    const std::uint64_t table = opt + optSize;
    const std::uint32_t n = std::min<std::uint32_t>(sectionCount, kMaxSections);
    for (std::uint32_t i = 0; i < n; ++i) {
      unsigned char raw[40];
      // A table cut short keeps the sections read so far; Open fails only if there are none.
      if (src_.Read(table + std::uint64_t{i} * 40, raw, 40) != 40) break;
      auto u32 = [&](int at) {
        return static_cast<std::uint32_t>(raw[at]) | (static_cast<std::uint32_t>(raw[at + 1]) << 8) |
               (static_cast<std::uint32_t>(raw[at + 2]) << 16) |
               (static_cast<std::uint32_t>(raw[at + 3]) << 24);
      };
      sections_.push_back({u32(12), u32(8), u32(16), u32(20)});
    }
    return !sections_.empty();
  }

  // File offset of an address, when the byte there comes from the file.
  bool RvaToOffset(std::uint64_t rva, std::uint64_t& off) const {
    for (const Section& s : sections_) {
      // Memory size and file size can differ, so the larger one decides which section owns the
      // address. With va 0x1000, vsize 0x300, rawSize 0x200 and rawPtr 0x400, address 0x1150 maps
      // to offset 0x550, while 0x1250 belongs to the section but has no bytes in the file.
      const std::uint64_t span = std::max(s.vsize, s.rawSize);
      if (rva >= s.va && rva < std::uint64_t{s.va} + span) {
        const std::uint64_t delta = rva - s.va;
        if (delta >= s.rawSize) return false;
        off = std::uint64_t{s.rawPtr} + delta;
        return true;
      }
    }
    return false;
  }

  bool Read32At(std::uint64_t rva, std::uint32_t& v) const {
    std::uint64_t off;
    return RvaToOffset(rva, off) && read32(src_, off, v);
  }

  struct Entry {
    std::uint32_t nameOrId;
    std::uint32_t target;  // offset into the resource section, high bit: directory
  };

  // Entries of the directory at the given offset into the resource section.
  bool Directory(std::uint32_t dirOff, std::vector<Entry>& out) const {
    out.clear();
    const std::uint64_t base = std::uint64_t{resRva_} + dirOff;
    std::uint32_t counts;
    if (!Read32At(base + 12, counts)) return false;
    // The low half counts named entries and the high half numbered ones; both kinds follow the
    // 16-byte header in one array.
    const std::uint32_t total =
        std::min<std::uint32_t>((counts & 0xFFFF) + (counts >> 16), kMaxDirEntries);
    for (std::uint32_t i = 0; i < total; ++i) {
      Entry e;
      const std::uint64_t at = base + 16 + std::uint64_t{i} * 8;
      // An unreadable entry ends the list but not the call, so callers must still check for an
      // empty result.
      if (!Read32At(at, e.nameOrId) || !Read32At(at + 4, e.target)) break;
      out.push_back(e);
    }
    return true;
  }

  // Descends three directory levels, by type, name and language, to a data entry that gives the
  // address and size of the block.
  std::optional<std::string> VersionResource() const {
    std::vector<Entry> entries;
    if (!Directory(0, entries)) return std::nullopt;
    const Entry* type = findId(entries, kRtVersion);
    if (!type || !isDir(*type)) return std::nullopt;
    // type points into entries, which Directory clears. Its target is passed by value beforehand,
    // and type must not be used after this call.
    if (!Directory(type->target & 0x7FFFFFFF, entries) || entries.empty()) return std::nullopt;
    // Resources are identified by number; the first one is version 1 in practice.
    const Entry* named = &entries.front();
    for (const Entry& e : entries)
      if (!(e.nameOrId & 0x80000000)) {
        named = &e;
        break;
      }
    if (!isDir(*named)) return std::nullopt;
    if (!Directory(named->target & 0x7FFFFFFF, entries) || entries.empty()) return std::nullopt;
    // Language preference: 0x0416, then the neutral 0, then whichever comes first.
    const Entry* lang = findId(entries, kLangPtBr);
    if (!lang) lang = findId(entries, 0);
    if (!lang) lang = &entries.front();
    if (isDir(*lang)) return std::nullopt;
    std::uint32_t dataRva, dataSize;
    // The data entry is located relative to the resource section, but the address stored in it is
    // relative to the image and goes through RvaToOffset as it stands.
    const std::uint64_t entry = std::uint64_t{resRva_} + lang->target;
    if (!Read32At(entry, dataRva) || !Read32At(entry + 4, dataSize)) return std::nullopt;
    std::uint64_t off;
    if (dataSize == 0 || !RvaToOffset(dataRva, off)) return std::nullopt;
    std::string data(std::min<std::size_t>(dataSize, kMaxVersionInfo), '\0');
    // Shrinks the string to what was really read, so a truncated file leaves no zero padding at
    // the end.
    data.resize(src_.Read(off, data.data(), data.size()));
    if (data.empty()) return std::nullopt;
    return data;
  }

private:
  static bool isDir(const Entry& e) { return (e.target & 0x80000000) != 0; }
  static const Entry* findId(const std::vector<Entry>& entries, std::uint32_t id) {
    for (const Entry& e : entries)
      if (!(e.nameOrId & 0x80000000) && (e.nameOrId & 0xFFFF) == id) return &e;
    return nullptr;
  }

  // Borrowed: the source must outlive this object.
  const PeByteSource& src_;
  std::uint32_t resRva_ = 0;
  std::vector<Section> sections_;
};

// One node of the VS_VERSIONINFO tree.
struct Block {
  std::size_t end = 0;         // one past its last byte
  std::u16string key;
  std::size_t value = 0;       // offset of the value
  std::uint16_t valueLength = 0;
  std::uint16_t type = 0;      // 1: text (length in characters), 0: binary
  std::size_t children = 0;    // offset of the first child
};

// Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8.
std::size_t align4(std::size_t v) { return (v + 3) & ~std::size_t{3}; }

// Does no bounds check; the caller must know that off + 2 is within b. The unsigned casts stop
// bytes from 0x80 up being sign-extended.
std::uint16_t at16(std::string_view b, std::size_t off) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[off]) |
                                    (static_cast<unsigned char>(b[off + 1]) << 8));
}

// Reads three 16-bit header fields, then a NUL-terminated key; value and children each start on a
// 4-byte boundary. A node at 0 with a 15-character key and a 52-byte binary value has its key end
// at 6 + 32 = 38, its value at 40 and its children at 92. limit must not exceed the size of buf.
bool parseBlock(std::string_view buf, std::size_t off, std::size_t limit, Block& out) {
  if (off + 6 > limit) return false;
  const std::uint16_t length = at16(buf, off);
  // A node reaching past its parent (or the data) is damaged: a cut value
  // would be a wrong answer.
  if (length < 6 || off + length > limit) return false;
  out.end = off + length;
  out.valueLength = at16(buf, off + 2);
  out.type = at16(buf, off + 4);
  out.key.clear();
  std::size_t p = off + 6;
  for (;;) {
    if (p + 2 > out.end) return false;
    const char16_t c = at16(buf, p);
    p += 2;
    if (c == 0) break;
    out.key.push_back(c);
  }
  // Clamped so that a node without value or children gets offsets equal to end, which makes later
  // loops stop at once.
  out.value = std::min(align4(p), out.end);
  const std::size_t valueBytes = out.type == 1 ? std::size_t{out.valueLength} * 2 : out.valueLength;
  out.children = std::min(align4(out.value + valueBytes), out.end);
  return true;
}

// Folds ASCII letters only, so "04e4" matches "04E4" and other characters must be identical.
bool sameKey(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The child of parent whose key is key.
bool findChild(std::string_view buf, const Block& parent, std::u16string_view key, Block& out) {
  std::size_t off = parent.children;
  while (off + 6 <= parent.end) {
    // A damaged sibling ends the search, even if the wanted key comes after it. On false, out may
    // hold leftovers of the last node parsed.
    if (!parseBlock(buf, off, parent.end, out)) return false;
    if (sameKey(out.key, key)) return true;
    off = align4(off + at16(buf, off));  // at least 6 ahead: the walk always ends
  }
  return false;
}

// Owns the descriptor; copying is disabled because two owners would close it twice. After a failed
// open, ok() is false and Read returns 0.
class FileSource final : public PeByteSource {
public:
  explicit FileSource(const std::string& path) {
    // O_NONBLOCK keeps a FIFO from blocking the open; only regular files are read.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return;
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
  }
  ~FileSource() override {
    if (fd_ >= 0) ::close(fd_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  bool ok() const { return fd_ >= 0; }
  std::uint64_t Size() const override { return size_; }
  std::size_t Read(std::uint64_t offset, void* out, std::size_t count) const override {
    if (fd_ < 0 || offset >= size_) return 0;
    std::size_t done = 0;
    while (done < count) {
      // pread may deliver less than asked, hence the loop. It also leaves the file position alone,
      // so reads are independent of each other.
      const ssize_t n = ::pread(fd_, static_cast<char*>(out) + done, count - done,
                                static_cast<off_t>(offset + done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace

std::optional<std::string> ExtractVersionResource(const PeByteSource& image) {
  PeImage pe(image);
  if (!pe.Open()) return std::nullopt;
  return pe.VersionResource();
}

// Follows the path root, StringFileInfo, table, key. A key that is present with no text yields an
// empty string, whereas a missing one yields nullopt.
std::optional<std::u16string> QueryVersionString(std::string_view versionInfo,
                                                  std::u16string_view table,
                                                  std::u16string_view key) {
  Block root, fileInfo, strings, item;
  if (!parseBlock(versionInfo, 0, versionInfo.size(), root)) return std::nullopt;
  if (!findChild(versionInfo, root, u"StringFileInfo", fileInfo)) return std::nullopt;
  if (!findChild(versionInfo, fileInfo, table, strings)) return std::nullopt;
  if (!findChild(versionInfo, strings, key, item)) return std::nullopt;
  // Some resource compilers count the value in bytes, others in characters:
  // read up to the NUL, within the item.
  std::u16string value;
  // Doubling suits a length in characters and overshoots one in bytes; the NUL or the item's end
  // then stops the loop. "1.0" with its NUL takes 8 bytes, so a length of 4 allows 8 and a length
  // of 8 allows up to 16.
  const std::size_t stop = std::min(item.end, item.value + std::size_t{item.valueLength} * 2);
  for (std::size_t p = item.value; p + 2 <= stop; p += 2) {
    const char16_t c = at16(versionInfo, p);
    if (c == 0) break;
    value.push_back(c);
  }
  return value;
}

std::optional<std::u16string> QueryFileVersionString(const std::string& path,
                                                     std::u16string_view table,
                                                     std::u16string_view key) {
  FileSource file(path);
  if (!file.ok()) return std::nullopt;
  std::optional<std::string> info = ExtractVersionResource(file);
  if (!info) return std::nullopt;
  return QueryVersionString(*info, table, key);
}

// Extracts the whole resource to measure it, so the result never exceeds kMaxVersionInfo; 0 covers
// every failure.
std::size_t FileVersionInfoSize(const std::string& path) {
  FileSource file(path);
  if (!file.ok()) return 0;
  std::optional<std::string> info = ExtractVersionResource(file);
  return info ? info->size() : 0;
}

}  // namespace quorvix
