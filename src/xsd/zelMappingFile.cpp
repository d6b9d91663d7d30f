#include "xsd/zelMappingFile.h"

#include <sys/stat.h>

#include <cstdint>
#include <mutex>

#include "errors/zelException.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/inifile.h"
#include "platform/rtl/classes/paths.h"
#include "xsd/zelXsdMessages.h"

namespace quorvix {

namespace {

std::string cut(std::string s, std::size_t width) {
  if (s.size() > width) s.resize(width);
  return s;
}

std::string exactKey(std::string_view section, std::string_view value) {
  std::string key;
  key.reserve(section.size() + value.size() + 1);
  key.append(section);
  key.push_back('\0');
  key.append(value);
  return key;
}


// The table of the ini text: sections in file order, entries in section
// order, as the ini file reader lists them.
std::shared_ptr<const TzelMappingFile::Table> buildTable(const iniimpl::IniText& ini) {
  using Row = TzelMappingFile::Row;
  auto table = std::make_shared<TzelMappingFile::Table>();
  TStringList entries;
  for (const std::string& section : ini.Sections()) {
    entries.Clear();
    entries.AddStrings(ini.KeyValues(section));
    for (int e = 0; e < entries.Count(); ++e)
      table->rows.push_back(Row{cut(section, TzelMappingFile::kSectionWidth),
                                cut(entries.Names(e), TzelMappingFile::kNameWidth),
                                cut(entries.ValueFromIndex(e), TzelMappingFile::kValueWidth)});
  }
  for (std::size_t r = 0; r < table->rows.size(); ++r) {
    const Row& row = table->rows[r];
    table->exact.try_emplace(exactKey(row.Section, row.Value), r);
    const std::string_view value = row.Value;
    if (value.find(',') == std::string_view::npos) continue;
    table->withComma.push_back(r);
    // Each comma closes a segment that starts after the previous '/' or ','.
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
      const char c = value[i];
      if (c == '/') {
        start = i + 1;
      } else if (c == ',') {
        auto& list = table->bySegment[std::string(value.substr(start, i - start))];
        if (list.empty() || list.back() != r) list.push_back(r);
        start = i + 1;
      }
    }
  }
  return table;
}

// Tables of the mapping files read so far, process-wide. An entry holds
// while its file has the same identity, size, time stamp and bytes (the
// bytes are compared whole, so an edit that keeps size and time stamp is
// still seen).
class TableCache {
public:
  static constexpr std::size_t kCapacity = 32;

  struct Stamp {
    std::uint64_t dev = 0, ino = 0;
    std::int64_t size = 0, mtimeSec = 0, mtimeNsec = 0;
    bool operator==(const Stamp&) const = default;
  };

  std::shared_ptr<const TzelMappingFile::Table> Find(const std::string& path, const Stamp& stamp,
                                                     const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& e : entries_)
      if (e.path == path && e.stamp == stamp && e.bytes == bytes) return e.table;
    return nullptr;
  }

  void Store(const std::string& path, const Stamp& stamp, std::string bytes,
             std::shared_ptr<const TzelMappingFile::Table> table) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->path == path) {
        entries_.erase(it);
        break;
      }
    if (entries_.size() >= kCapacity) entries_.erase(entries_.begin());
    entries_.push_back(Entry{path, stamp, std::move(bytes), std::move(table)});
  }

private:
  struct Entry {
    std::string path;
    Stamp stamp;
    std::string bytes;
    std::shared_ptr<const TzelMappingFile::Table> table;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;  // oldest first
};

TableCache& tableCache() {
  static TableCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<const TzelMappingFile::Table> TzelMappingFile::loadTable(const std::string& FileName) {
  // What the ini file reader reads: a missing file, a folder or an unreadable
  // file read as a file without sections.
  const std::string path = ResolvePath(FileName);
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::make_shared<const Table>();
  std::string bytes;
  try {
    bytes = ReadFileBytes(FileName);
  } catch (const Exception&) {
    return std::make_shared<const Table>();
  }
  const TableCache::Stamp stamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                                static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
  if (auto cached = tableCache().Find(path, stamp, bytes)) return cached;
  std::shared_ptr<const Table> table = buildTable(iniimpl::IniText(bytes));
  tableCache().Store(path, stamp, std::move(bytes), table);
  return table;
}

void TzelMappingFile::LoadMapping(const std::string& FileName) {
  try {
    table_ = loadTable(FileName);
  } catch (const std::exception&) {
    // The table stays empty rather than half filled.
    table_ = std::make_shared<const Table>();
    throw EzelXSDException(xsdmsg::kMappingLoadError);
  }
}

std::string TzelMappingFile::FindFieldNameByXpath(std::string_view DatasetName,
                                                  std::string_view Xpath) const {
  if (auto it = table_->exact.find(exactKey(DatasetName, Xpath)); it != table_->exact.end())
    return table_->rows[it->second].Name;

  std::string needle(Xpath);
  needle.push_back(',');
  const std::vector<std::size_t>* candidates = &table_->withComma;
  // An occurrence of a path with a '/' (and no ',') ends in a whole segment,
  // so only rows with that last segment can hold it.
  const auto slash = Xpath.rfind('/');
  if (slash != std::string_view::npos && Xpath.find(',') == std::string_view::npos) {
    auto it = table_->bySegment.find(std::string(Xpath.substr(slash + 1)));
    if (it == table_->bySegment.end()) return {};
    candidates = &it->second;
  }
  const Row* found = nullptr;
  for (std::size_t r : *candidates) {
    if (table_->rows[r].Value.find(needle) == std::string::npos) continue;
    if (found) return {};  // listed under several keys
    found = &table_->rows[r];
  }
  return found ? found->Name : std::string{};
}

bool TzelMappingFile::IsEmpty() const { return table_->rows.empty(); }

void TzelMappingFile::ReadSectionValues(std::string_view Section, TStrings& Strings) const {
  Strings.BeginUpdate();
  try {
    Strings.Clear();
    for (const Row& row : table_->rows)
      if (row.Section == Section) Strings.Add(row.Name + "=" + row.Value);
  } catch (...) {
    Strings.EndUpdate();
    throw;
  }
  Strings.EndUpdate();
}

}  // namespace quorvix
