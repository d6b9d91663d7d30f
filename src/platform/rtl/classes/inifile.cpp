#include "platform/rtl/classes/inifile.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/rtl/classes/files.h"
#include "platform/rtl/sysutils/codepage.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/strings.h"

namespace quorvix {

namespace iniimpl {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AnsiUpperChar(a[i]) != AnsiUpperChar(b[i])) return false;
  return true;
}

enum class LineKind { Other, Section, Key };

struct LineInfo {
  LineKind kind = LineKind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // raw value (key lines with '=')
  bool hasValue = false;
};

LineInfo classify(std::string_view line) {
  LineInfo info;
  std::string_view t = trimBlanks(line);
  if (t.empty() || t.front() == ';') return info;
  if (t.front() == '[') {
    std::size_t close = t.find(']');
    info.kind = LineKind::Section;
    info.name = trimBlanks(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return info;
  }
  std::size_t eq = t.find('=');
  info.name = trimBlanks(t.substr(0, eq));
  if (info.name.empty()) return info;  // "=value": no key to address it by
  info.kind = LineKind::Key;
  if (eq != std::string_view::npos) {
    info.hasValue = true;
    info.value = trimBlanks(t.substr(eq + 1));
  }
  return info;
}

std::string unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::string(v);
}

}  // namespace

void IniText::Parse(std::string_view bytes) {
  TBomKind bom = DetectBom(bytes);
  encoding_ = static_cast<int>(bom);
  std::string decoded;
  if (bom != TBomKind::None) decoded = BytesToAnsi(bytes);
  std::string_view text = bom == TBomKind::None ? bytes : std::string_view(decoded);
  lines_.clear();
  lines_.reserve(CountLineFeeds(text) + 1);
  lineBreak_ = "\r\n";
  bool breakSeen = false;
  ForEachTextLine(text, [this, &breakSeen](std::string_view line, std::string_view lineBreak) {
    lines_.emplace_back(line);
    if (!breakSeen && !lineBreak.empty()) {
      lineBreak_ = std::string(lineBreak);
      breakSeen = true;
    }
  });
  finalBreak_ = text.empty() || text.back() == '\r' || text.back() == '\n';
}

std::string IniText::Render() const {
  std::string out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    out += lines_[i];
    if (i + 1 < lines_.size() || finalBreak_) out += lineBreak_;
  }
  switch (static_cast<TBomKind>(encoding_)) {
    case TBomKind::None:
      return out;
    case TBomKind::Utf8:
      return std::string(kUtf8Bom) + AnsiToUtf8(out);
    case TBomKind::Utf16LE:
      return std::string(kUtf16LEBom) + StringToUtf16Bytes(AnsiToUtf16(out), false);
    case TBomKind::Utf16BE:
      return std::string(kUtf16BEBom) + StringToUtf16Bytes(AnsiToUtf16(out), true);
  }
  return out;
}

int IniText::findSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    LineInfo info = classify(lines_[i]);
    if (info.kind == LineKind::Section && sameName(info.name, section)) return static_cast<int>(i);
  }
  return -1;
}

int IniText::sectionEnd(int header) const {
  for (std::size_t i = static_cast<std::size_t>(header) + 1; i < lines_.size(); ++i)
    if (classify(lines_[i]).kind == LineKind::Section) return static_cast<int>(i);
  return static_cast<int>(lines_.size());
}

int IniText::findKey(int header, std::string_view key) const {
  int end = sectionEnd(header);
  for (int i = header + 1; i < end; ++i) {
    LineInfo info = classify(lines_[static_cast<std::size_t>(i)]);
    if (info.kind == LineKind::Key && sameName(info.name, key)) return i;
  }
  return -1;
}

bool IniText::Read(std::string_view section, std::string_view key, std::string& value) const {
  int h = findSection(section);
  if (h < 0) return false;
  int k = findKey(h, key);
  if (k < 0) return false;
  LineInfo info = classify(lines_[static_cast<std::size_t>(k)]);
  if (!info.hasValue) return false;
  value = unquote(info.value);
  return true;
}

void IniText::Write(std::string_view section, std::string_view key, std::string_view value) {
  std::string line = std::string(key) + "=" + std::string(value);
  int h = findSection(section);
  if (h < 0) {
    if (!lines_.empty() && !trimBlanks(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(line);
    finalBreak_ = true;
    return;
  }
  int k = findKey(h, key);
  if (k >= 0) {
    // Keep the key as the file spells it.
    LineInfo info = classify(lines_[static_cast<std::size_t>(k)]);
    lines_[static_cast<std::size_t>(k)] = std::string(info.name) + "=" + std::string(value);
    return;
  }
  int end = sectionEnd(h);
  int last = h;
  for (int i = h + 1; i < end; ++i)
    if (classify(lines_[static_cast<std::size_t>(i)]).kind == LineKind::Key) last = i;
  lines_.insert(lines_.begin() + last + 1, line);
  if (last + 2 == static_cast<int>(lines_.size())) finalBreak_ = true;
}

std::vector<std::string> IniText::Sections() const {
  std::vector<std::string> out;
  for (const std::string& l : lines_) {
    LineInfo info = classify(l);
    if (info.kind != LineKind::Section) continue;
    bool seen = false;
    for (const std::string& s : out) seen = seen || sameName(s, info.name);
    if (!seen) out.emplace_back(info.name);
  }
  return out;
}

std::vector<std::string> IniText::Keys(std::string_view section) const {
  std::vector<std::string> out;
  int h = findSection(section);
  if (h < 0) return out;
  int end = sectionEnd(h);
  for (int i = h + 1; i < end; ++i) {
    LineInfo info = classify(lines_[static_cast<std::size_t>(i)]);
    if (info.kind != LineKind::Key) continue;
    bool seen = false;
    for (const std::string& s : out) seen = seen || sameName(s, info.name);
    if (!seen) out.emplace_back(info.name);
  }
  return out;
}

std::vector<std::string> IniText::KeyValues(std::string_view section) const {
  // One pass over the section: the first line of each key (as Keys names
  // it) holds the value Read would give.
  std::vector<std::string> out;
  int h = findSection(section);
  if (h < 0) return out;
  int end = sectionEnd(h);
  std::vector<std::string_view> seen;
  for (int i = h + 1; i < end; ++i) {
    LineInfo info = classify(lines_[static_cast<std::size_t>(i)]);
    if (info.kind != LineKind::Key) continue;
    bool dup = false;
    for (std::string_view s : seen) dup = dup || sameName(s, info.name);
    if (dup) continue;
    seen.push_back(info.name);
    std::string line(info.name);
    line += '=';
    if (info.hasValue) line += unquote(info.value);
    out.push_back(std::move(line));
  }
  return out;
}

bool IniText::HasKeys(std::string_view section) const {
  int h = findSection(section);
  if (h < 0) return false;
  int end = sectionEnd(h);
  for (int i = h + 1; i < end; ++i)
    if (classify(lines_[static_cast<std::size_t>(i)]).kind == LineKind::Key) return true;
  return false;
}

bool IniText::EraseSection(std::string_view section) {
  bool removed = false;
  for (int h = findSection(section); h >= 0; h = findSection(section)) {
    int end = sectionEnd(h);
    lines_.erase(lines_.begin() + h, lines_.begin() + end);
    removed = true;
  }
  return removed;
}

bool IniText::DeleteKey(std::string_view section, std::string_view key) {
  int h = findSection(section);
  if (h < 0) return false;
  int k = findKey(h, key);
  if (k < 0) return false;
  lines_.erase(lines_.begin() + k);
  return true;
}

}  // namespace iniimpl

namespace {

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A name or value that would not read back as written.
void checkEntry(const std::string& fileName, std::string_view section, std::string_view ident,
                std::string_view value) {
  bool bad = hasLineBreak(section) || hasLineBreak(ident) || hasLineBreak(value) ||
             section.find(']') != std::string_view::npos || ident.find('=') != std::string_view::npos ||
             Trim(ident).empty() || (!ident.empty() && ident.front() == ';') ||
             (!ident.empty() && ident.front() == '[');
  if (bad)
    throw EIniFileException(
        Format("Unable to write to %s: invalid entry [%s] %s", {fileName, section, ident}));
}

void fill(TStrings& strings, const std::vector<std::string>& lines) {
  strings.BeginUpdate();
  try {
    strings.Clear();
    strings.AddStrings(lines);
  } catch (...) {
    strings.EndUpdate();
    throw;
  }
  strings.EndUpdate();
}

}  // namespace

// ================================================================ TCustomIniFile

int TCustomIniFile::ReadInteger(std::string_view section, std::string_view ident, int def) const {
  std::string s = Trim(ReadString(section, ident, ""));
  if (s.empty()) return def;
  bool negative = false;
  std::size_t i = 0;
  if (s[0] == '-' || s[0] == '+') {
    negative = s[0] == '-';
    i = 1;
  }
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return def;
  long long v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d = c >= '0' && c <= '9' ? c - '0'
            : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
    if (d < 0) return def;
    v = v * base + d;
    // Hexadecimal may spell a negative number in two's complement ($FFFFFFFF).
    if (v > (base == 16 ? 0xFFFFFFFFLL : 2147483648LL)) return def;
  }
  if (base == 16 && !negative) return static_cast<int>(static_cast<unsigned>(v));
  if (negative) v = -v;
  if (v < -2147483648LL || v > 2147483647LL) return def;
  return static_cast<int>(v);
}

void TCustomIniFile::WriteInteger(std::string_view section, std::string_view ident, int value) {
  WriteString(section, ident, std::to_string(value));
}

bool TCustomIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

bool TCustomIniFile::SectionExists(std::string_view section) const { return sectionHasKeys(section); }

bool TCustomIniFile::sectionHasKeys(std::string_view section) const {
  TStringList keys;
  ReadSection(section, keys);
  return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(std::string_view section, std::string_view ident) const {
  TStringList keys;
  ReadSection(section, keys);
  return keys.IndexOf(ident) >= 0;
}

// ================================================================ TIniFile

namespace {

// Parsed texts by their bytes, shared by every TIniFile of the process: a
// file read again with the same bytes is not parsed again. Parsing is a
// function of the bytes alone, so equal bytes give the same text. A few
// small files only.
class ParsedTexts {
public:
  static constexpr std::size_t kEntries = 8;
  static constexpr std::size_t kMaxBytes = 256 * 1024;

  std::shared_ptr<const iniimpl::IniText> get(std::string&& bytes) {
    if (bytes.size() > kMaxBytes) return std::make_shared<const iniimpl::IniText>(bytes);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const Entry& e : entries_)
        if (e.text && e.bytes == bytes) return e.text;
    }
    auto text = std::make_shared<const iniimpl::IniText>(bytes);
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& slot = entries_[next_++ % kEntries];
    slot.bytes = std::move(bytes);
    slot.text = text;
    return text;
  }

private:
  struct Entry {
    std::string bytes;
    std::shared_ptr<const iniimpl::IniText> text;
  };
  std::mutex mutex_;
  Entry entries_[kEntries];
  std::size_t next_ = 0;
};

ParsedTexts& parsedTexts() {
  static ParsedTexts texts;
  return texts;
}

const iniimpl::IniText& emptyText() {
  static const iniimpl::IniText empty;
  return empty;
}

}  // namespace

struct TIniFile::Cache {
  bool valid = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};
  std::shared_ptr<const iniimpl::IniText> text;  // null: empty
  bool unreadable = false;
  const iniimpl::IniText& Text() const { return text ? *text : emptyText(); }
};

TIniFile::TIniFile(std::string fileName) : TCustomIniFile(std::move(fileName)), cache_(std::make_unique<Cache>()) {}
TIniFile::~TIniFile() = default;

const iniimpl::IniText& TIniFile::load() const {
  Cache& c = *cache_;
  // The lookup's own status serves unless it saw a link (then the target's).
  FoundStatus found;
  std::string path = ResolvePath(FileName(), &found);
  struct stat st;
  if (found.known)
    st = found.st;
  if (path.empty() || (!found.known && ::stat(path.c_str(), &st) != 0) || S_ISDIR(st.st_mode)) {
    c = Cache{};
    return c.Text();  // a missing file reads as empty
  }
  if (c.valid && c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size &&
      c.mtime.tv_sec == st.st_mtim.tv_sec && c.mtime.tv_nsec == st.st_mtim.tv_nsec)
    return c.Text();
  c = Cache{};
  try {
    c.text = parsedTexts().get(ReadFileBytes(FileName()));
  } catch (const Exception&) {
    c.text = nullptr;  // unreadable reads as empty, like a missing file
    c.unreadable = true;
    return c.Text();
  }
  c.valid = true;
  c.dev = st.st_dev;
  c.ino = st.st_ino;
  c.size = st.st_size;
  c.mtime = st.st_mtim;
  return c.Text();
}

iniimpl::IniText TIniFile::loadForChange() const {
  iniimpl::IniText text = load();
  if (cache_->unreadable) throw EIniFileException(Format("Unable to write to %s", {FileName()}));
  return text;
}

void TIniFile::store(const iniimpl::IniText& text) {
  try {
    WriteFileBytes(FileName(), text.Render());
  } catch (const Exception&) {
    *cache_ = Cache{};
    throw EIniFileException(Format("Unable to write to %s", {FileName()}));
  }
  // Remember what we wrote, so the next read need not parse it again.
  Cache& c = *cache_;
  c = Cache{};
  std::string path = ResolvePath(FileName());
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return;
  c.text = std::make_shared<const iniimpl::IniText>(text);
  c.valid = true;
  c.dev = st.st_dev;
  c.ino = st.st_ino;
  c.size = st.st_size;
  c.mtime = st.st_mtim;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view ident, std::string_view def) const {
  std::string value;
  return load().Read(section, ident, value) ? value : std::string(def);
}

void TIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  checkEntry(FileName(), section, ident, value);
  iniimpl::IniText text = loadForChange();
  text.Write(section, ident, value);
  store(text);
}

void TIniFile::ReadSection(std::string_view section, TStrings& strings) const { fill(strings, load().Keys(section)); }

bool TIniFile::sectionHasKeys(std::string_view section) const { return load().HasKeys(section); }

void TIniFile::ReadSections(TStrings& strings) const { fill(strings, load().Sections()); }

void TIniFile::ReadSectionValues(std::string_view section, TStrings& strings) const {
  fill(strings, load().KeyValues(section));
}

void TIniFile::EraseSection(std::string_view section) {
  iniimpl::IniText text = loadForChange();
  if (text.EraseSection(section)) store(text);
}

void TIniFile::DeleteKey(std::string_view section, std::string_view ident) {
  try {
    iniimpl::IniText text = loadForChange();
    if (!text.DeleteKey(section, ident)) return;
    store(text);
  } catch (const EIniFileException&) {
    // A key that cannot be deleted stays; the profile API reports nothing here.
  }
}

void TIniFile::UpdateFile() {
  // Every write has already reached the file.
}

// ================================================================ TMemIniFile

TMemIniFile::TMemIniFile(std::string fileName) : TCustomIniFile(std::move(fileName)) {
  if (FileName().empty() || !FileExists(FileName())) return;
  try {
    text_.Parse(ReadFileBytes(FileName()));
  } catch (const Exception&) {
    text_ = iniimpl::IniText();
    unreadable_ = true;
  }
}

std::unique_ptr<TMemIniFile> TMemIniFile::FromText(std::string_view text) {
  auto ini = std::make_unique<TMemIniFile>(std::string());
  ini->SetText(text);
  return ini;
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view ident, std::string_view def) const {
  std::string value;
  return text_.Read(section, ident, value) ? value : std::string(def);
}

void TMemIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  checkEntry(FileName(), section, ident, value);
  text_.Write(section, ident, value);
}

void TMemIniFile::ReadSection(std::string_view section, TStrings& strings) const { fill(strings, text_.Keys(section)); }

bool TMemIniFile::sectionHasKeys(std::string_view section) const { return text_.HasKeys(section); }

void TMemIniFile::ReadSections(TStrings& strings) const { fill(strings, text_.Sections()); }

void TMemIniFile::ReadSectionValues(std::string_view section, TStrings& strings) const {
  fill(strings, text_.KeyValues(section));
}

void TMemIniFile::EraseSection(std::string_view section) { text_.EraseSection(section); }

void TMemIniFile::DeleteKey(std::string_view section, std::string_view ident) { text_.DeleteKey(section, ident); }

void TMemIniFile::UpdateFile() {
  if (FileName().empty() || unreadable_) throw EIniFileException(Format("Unable to write to %s", {FileName()}));
  try {
    WriteFileBytes(FileName(), text_.Render());
  } catch (const Exception&) {
    throw EIniFileException(Format("Unable to write to %s", {FileName()}));
  }
}

}  // namespace quorvix
