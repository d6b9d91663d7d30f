#pragma once
// Byte streams with Delphi's semantics: TStream (Read/Write/Seek, Position,
// Size, ReadBuffer/WriteBuffer, CopyFrom), memory, handle, file and string
// streams, and TStrings over streams.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/classes/object.h"
#include "platform/rtl/exception.h"

namespace quorvix {

class TStrings;

QUORVIX_EXCEPTION(EStreamError, Exception);
QUORVIX_EXCEPTION(EReadError, EStreamError);
QUORVIX_EXCEPTION(EWriteError, EStreamError);

// Seek origins.
inline constexpr std::uint16_t soFromBeginning = 0;
inline constexpr std::uint16_t soFromCurrent = 1;
inline constexpr std::uint16_t soFromEnd = 2;

// File stream modes: an access mode or'ed with a share mode, or fmCreate.
inline constexpr std::uint16_t fmCreate = 0xFFFF;
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareCompat = 0x0000;
inline constexpr std::uint16_t fmShareExclusive = 0x0010;
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint16_t fmShareDenyRead = 0x0030;
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;

class TStream : public TObject {
  QUORVIX_CLASS(TStream, TObject)
public:
  // Up to count bytes; the number actually read or written (0 at the end,
  // 0 for count <= 0).
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // The new position. Origin soFromBeginning/Current/End; a resulting
  // position below 0 raises EStreamError "Invalid stream position".
  virtual std::int64_t Seek(std::int64_t offset, int origin) = 0;

  std::int64_t Position() { return Seek(0, soFromCurrent); }
  void SetPosition(std::int64_t pos) { Seek(pos, soFromBeginning); }
  virtual std::int64_t Size();
  // The base cannot resize: EStreamError "Stream does not support resizing".
  virtual void SetSize(std::int64_t size);

  // Exactly count bytes or EReadError "Stream read error" / EWriteError
  // "Stream write error".
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
  // Copies count bytes from source's position; count 0 copies all of source
  // from its start. Returns the bytes copied.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);

  // Up to count bytes as a string (fewer at the end).
  std::string ReadString(std::int64_t count);
  void WriteString(std::string_view s) { WriteBuffer(s.data(), static_cast<std::int64_t>(s.size())); }
};

// Bytes in memory. Seeking past the end is allowed; writing there fills the
// gap with zeros.
class TCustomMemoryStream : public TStream {
  QUORVIX_CLASS(TCustomMemoryStream, TStream)
public:
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, int origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
  // The whole contents.
  const std::string& Bytes() const noexcept { return data_; }
  const char* Memory() const noexcept { return data_.data(); }
  void SaveToStream(TStream& stream) const;
  void SaveToFile(const std::string& fileName) const;

protected:
  std::string data_;
  std::int64_t pos_ = 0;
};

class TMemoryStream : public TCustomMemoryStream {
  QUORVIX_CLASS(TMemoryStream, TCustomMemoryStream)
public:
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // Shrinking moves a position past the new end to the end.
  void SetSize(std::int64_t size) override;
  void Clear();
  // Replaces the contents with all of stream (from its start); position 0.
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& fileName);
};

// A stream over an open file descriptor the caller keeps owning.
class THandleStream : public TStream {
  QUORVIX_CLASS(THandleStream, TStream)
public:
  explicit THandleStream(int handle) : handle_(handle) {}
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, int origin) override;
  // EStreamError with the system's reason when the file cannot be resized.
  void SetSize(std::int64_t size) override;
  int Handle() const noexcept { return handle_; }

protected:
  int handle_;
};

// A file by its system name. fmCreate creates or truncates it (EFCreateError
// "Cannot create file \"%s\". %s"); otherwise the low two bits pick read,
// write or read/write access to an existing file (EFOpenError "Cannot open
// file \"%s\". %s"). Share modes are accepted and not enforced.
class TFileStream : public THandleStream {
  QUORVIX_CLASS(TFileStream, THandleStream)
public:
  TFileStream(const std::string& fileName, std::uint16_t mode);
  ~TFileStream() override;
  const std::string& FileName() const noexcept { return fileName_; }

private:
  std::string fileName_;
};

// A memory stream whose contents are a string.
class TStringStream : public TMemoryStream {
  QUORVIX_CLASS(TStringStream, TMemoryStream)
public:
  explicit TStringStream(std::string_view s = {});
  const std::string& DataString() const noexcept { return data_; }
};

// TStrings.LoadFromStream: the text from the stream's position to its end.
void LoadStringsFromStream(TStrings& strings, TStream& stream);
// TStrings.SaveToStream: Text written at the stream's position.
void SaveStringsToStream(const TStrings& strings, TStream& stream);

}  // namespace quorvix
