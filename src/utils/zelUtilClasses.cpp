// The small utility classes.

#include <algorithm>

#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/paths.h"
#include "platform/rtl/sysutils/codepage.h"
#include "platform/rtl/sysutils/strings.h"
#include "platform/rtl/versioninfo/versioninfo.h"
#include "utils/zelNetworkDrive.h"
#include "utils/zelUtilClasses.h"

namespace quorvix {

// ---- TzelStringStream ----

std::int64_t TzelStringStream::Write(const void* buffer, std::int64_t count) {
  // An empty write still cuts, so writing '' at 0 empties the stream.
  const std::int64_t written = count > 0 ? TMemoryStream::Write(buffer, count) : 0;
  // Cuts off what lay behind the written bytes: writing "XY" at position 2 of "abcdef" leaves
  // "abXY" with the position at 4.
  data_.resize(static_cast<std::size_t>(pos_));
  return written;
}

// Compares the offset with the room on either side before adding, so a huge offset cannot
// overflow. With size 10 and position 4, an offset of 8 from the current position reaches 10 and
// one of -7 reaches 0.
std::int64_t TzelStringStream::Seek(std::int64_t offset, int origin) {
  const std::int64_t size = Size();
  std::int64_t base = 0;
  switch (origin) {
    case soFromBeginning: base = 0; break;
    case soFromCurrent: base = pos_; break;
    case soFromEnd: base = size; break;
    // The memory stream raises the invalid-origin error.
    default: return TMemoryStream::Seek(offset, origin);
  }
  // base lies in 0..size, so neither comparison overflows.
  if (offset >= size - base) pos_ = size;
  else if (offset <= -base) pos_ = 0;
  else pos_ = base + offset;
  return pos_;
}

// Scans from the start on each call. "a\rb\r" gives "a" for 0, "b" for 1 and '' for 2; text after
// the last carriage return is not an item.
std::string TzelStringStream::Items(int index) const {
  if (index < 0) return {};
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    const std::size_t cr = data_.find('\r', start);
    if (cr == std::string::npos) return {};
    start = cr + 1;
  }
  const std::size_t cr = data_.find('\r', start);
  if (cr == std::string::npos) return {};
  return data_.substr(start, cr - start);
}

// Writes at the current position, so after a seek backwards the items behind it are cut off while
// count_ still grows. A carriage return inside aString splits it into several items but counts
// once.
void TzelStringStream::Add(std::string_view aString) {
  std::string item(aString);
  item.push_back('\r');
  Write(item);
  ++count_;
}

// The file is read completely before the write begins, so a read error leaves the stream as it
// was.
void TzelStringStream::LoadFromFile(std::string_view FileName) { Write(ReadFileBytes(FileName)); }

// ---- TzelStringList ----

void TzelStringList::LoadFromFile(const std::string& fileName) {
  // Must come before the inherited call, which opens the file and may need the mounted folder.
  WaitForNetworkDrive();
  TStringList::LoadFromFile(fileName);
}

void TzelStringList::SaveToFile(const std::string& fileName) const {
  WaitForNetworkDrive();
  TStringList::SaveToFile(fileName);
}

// ---- TzelStringParse ----

int TzelStringParse::Count() const {
  // An empty delimiter would match at every index, so it counts as no occurrence. The loop moves
  // on by one byte: ";;" occurs twice in ";;;". After SetText("a;b") the text is "a;b;" and the
  // count 2, the number of items.
  if (delimiter_.empty() || delimiter_.size() > text_.size()) return 0;
  int n = 0;
  for (std::size_t i = 0; i + delimiter_.size() <= text_.size(); ++i)
    if (text_.compare(i, delimiter_.size(), delimiter_) == 0) ++n;
  return n;
}

namespace {
// Whether the text's last character, taken as a text, differs from delimiter.
bool lastDiffers(std::string_view text, std::string_view delimiter) {
  // Empty text counts as differing, so with the default delimiter SetText("") stores ";" and
  // Count() gives 1.
  return text.empty() || delimiter.size() != 1 || text.back() != delimiter.front();
}
}  // namespace

void TzelStringParse::SetText(std::string_view value) {
  text_ = value;
  if (lastDiffers(text_, delimiter_)) text_ += delimiter_;
}

// Works on a copy, cutting one item off its front per step. For "a;b" and position 2 the copy
// starts as "a;b;"; the first step takes "a" and leaves "b;", the second returns "b".
std::string TzelStringParse::ParseItem(std::string_view delimiter, std::string_view text,
                                       int position) const {
  if (position <= 0 || text.empty()) return {};
  std::string copy(text);
  if (lastDiffers(copy, delimiter)) copy += delimiter;
  std::string item;
  for (int i = 0; i < position; ++i) {
    const std::size_t at = delimiter.empty() ? std::string::npos : copy.find(delimiter);
    // Without a further delimiter every later item is empty too.
    if (at == std::string::npos) return {};
    item = copy.substr(0, at);
    copy.erase(0, at + 1);
  }
  return item;
}

// ---- TzelCertString ----

void TzelCertString::SetText(std::string_view text) {
  // Sets the lines before the announcement, so a handler that reads the list sees the new
  // contents.
  TStringList::SetText(text);
  DoSetText(std::string(text));
}

void TzelCertString::DoSetText(const std::string& text) {
  // The test is needed because calling an empty std::function throws.
  if (onSetText_) onSetText_(text);
}

// ---- TzelInfFile ----

std::string TzelInfFile::GetVersionValue(std::string_view key) const {
  // The version information is queried on each call, so a changed Arquivo takes effect at once.
  // The key is converted to UTF-16 for the query and the value back to ANSI.
  if (arquivo_.empty()) return {};
  const std::optional<std::u16string> value =
      QueryFileVersionString(ResolvePath(arquivo_), u"041604E4", AnsiToUtf16(key));
  if (!value) return {};
  return Trim(Utf16ToAnsi(*value));
}

}  // namespace quorvix
