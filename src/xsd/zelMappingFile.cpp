#include "xsd/zelMappingFile.h"

#include "errors/zelException.h"
#include "platform/rtl/classes/inifile.h"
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

}  // namespace

void TzelMappingFile::LoadMapping(const std::string& FileName) {
  try {
    TIniFile ini(FileName);
    TStringList sections;
    ini.ReadSections(sections);
    std::vector<Row> rows;
    TStringList entries;
    for (int s = 0; s < sections.Count(); ++s) {
      const std::string& section = sections[s];
      ini.ReadSectionValues(section, entries);
      for (int e = 0; e < entries.Count(); ++e)
        rows.push_back(Row{cut(section, kSectionWidth), cut(entries.Names(e), kNameWidth),
                           cut(entries.ValueFromIndex(e), kValueWidth)});
    }
    rows_ = std::move(rows);
    buildIndexes();
  } catch (const std::exception&) {
    // The table stays empty rather than half filled.
    rows_.clear();
    buildIndexes();
    throw EzelXSDException(xsdmsg::kMappingLoadError);
  }
}

void TzelMappingFile::buildIndexes() {
  exact_.clear();
  bySegment_.clear();
  withComma_.clear();
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const Row& row = rows_[r];
    exact_.try_emplace(exactKey(row.Section, row.Value), r);
    const std::string_view value = row.Value;
    if (value.find(',') == std::string_view::npos) continue;
    withComma_.push_back(r);
    // Each comma closes a segment that starts after the previous '/' or ','.
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
      const char c = value[i];
      if (c == '/') {
        start = i + 1;
      } else if (c == ',') {
        auto& list = bySegment_[std::string(value.substr(start, i - start))];
        if (list.empty() || list.back() != r) list.push_back(r);
        start = i + 1;
      }
    }
  }
}

std::string TzelMappingFile::FindFieldNameByXpath(std::string_view DatasetName,
                                                  std::string_view Xpath) const {
  if (auto it = exact_.find(exactKey(DatasetName, Xpath)); it != exact_.end())
    return rows_[it->second].Name;

  std::string needle(Xpath);
  needle.push_back(',');
  const std::vector<std::size_t>* candidates = &withComma_;
  // An occurrence of a path with a '/' (and no ',') ends in a whole segment,
  // so only rows with that last segment can hold it.
  const auto slash = Xpath.rfind('/');
  if (slash != std::string_view::npos && Xpath.find(',') == std::string_view::npos) {
    auto it = bySegment_.find(std::string(Xpath.substr(slash + 1)));
    if (it == bySegment_.end()) return {};
    candidates = &it->second;
  }
  const Row* found = nullptr;
  for (std::size_t r : *candidates) {
    if (rows_[r].Value.find(needle) == std::string::npos) continue;
    if (found) return {};  // listed under several keys
    found = &rows_[r];
  }
  return found ? found->Name : std::string{};
}

bool TzelMappingFile::IsEmpty() const { return rows_.empty(); }

void TzelMappingFile::ReadSectionValues(std::string_view Section, TStrings& Strings) const {
  Strings.BeginUpdate();
  try {
    Strings.Clear();
    for (const Row& row : rows_)
      if (row.Section == Section) Strings.Add(row.Name + "=" + row.Value);
  } catch (...) {
    Strings.EndUpdate();
    throw;
  }
  Strings.EndUpdate();
}

}  // namespace quorvix
