#pragma once
// Reader of the version information in Windows PE images (PE32 and PE32+):
// resource directory -> RT_VERSION -> VS_VERSIONINFO -> StringFileInfo tables.
// Every input is untrusted: a file that is not a PE image, is truncated or
// lies about its sizes and offsets yields "nothing found", never a fault.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvix {

// Random access to the bytes of an image.
class PeByteSource {
public:
  virtual ~PeByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Copies up to count bytes from offset into out; returns how many were copied
  // (fewer only at the end of the source or on a read error).
  virtual std::size_t Read(std::uint64_t offset, void* out, std::size_t count) const = 0;
};

class PeMemorySource final : public PeByteSource {
public:
  explicit PeMemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::size_t Read(std::uint64_t offset, void* out, std::size_t count) const override;

private:
  std::string_view bytes_;
};

// The VS_VERSIONINFO block of the image (the first RT_VERSION resource,
// preferring language 0x0416, then language-neutral, then the first language),
// or nullopt when the image has none or is malformed. At most 64 KiB.
std::optional<std::string> ExtractVersionResource(const PeByteSource& image);

// The value of StringFileInfo\<table>\<key> in a VS_VERSIONINFO block (for
// example table u"041604E4"), up to its terminating NUL; keys compare without
// regard to ASCII case. nullopt when the path is missing or the block is malformed.
std::optional<std::u16string> QueryVersionString(std::string_view versionInfo,
                                                  std::u16string_view table,
                                                  std::u16string_view key);

// The same for a file given by its file-system path (no name mapping):
// ExtractVersionResource over the file, then QueryVersionString. nullopt when
// the file cannot be opened or read.
std::optional<std::u16string> QueryFileVersionString(const std::string& path,
                                                     std::u16string_view table,
                                                     std::u16string_view key);

// The size of the file's version information (0 when there is none), as the
// system call that precedes reading it reports.
std::size_t FileVersionInfoSize(const std::string& path);

}  // namespace quorvix
