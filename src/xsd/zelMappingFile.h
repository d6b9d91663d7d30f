#pragma once
// The mapping file of a document family: an ini text whose sections configure
// the generator, name the fields and hold the TX2 commands. TzelMappingFile
// loads every entry into an ordered table and answers the field-name lookups
// the generator and the TX2 loader make. The table read from a file is
// shared process-wide while the file is unchanged (see LoadMapping).

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtl/classes/object.h"
#include "platform/rtl/classes/stringlist.h"

namespace quorvix {

// The kind of an input.
enum TzelFileType { ftTx2 = 0, ftRec = 1, ftXml = 2, ftDatabase = 3 };

class TzelMappingFile : public TObject {
  QUORVIX_CLASS(TzelMappingFile, TObject)
public:
  // Column widths of the mapping table; longer texts are cut when stored.
  static constexpr std::size_t kSectionWidth = 50;
  static constexpr std::size_t kNameWidth = 50;
  static constexpr std::size_t kValueWidth = 1000;

  struct Row {
    std::string Section;
    std::string Name;
    std::string Value;
  };

  TzelMappingFile() = default;

  // Replaces the table by the file's entries (sections in file order, entries
  // in section order). A missing file reads as a file without sections; any
  // failure raises EzelXSDException "Erro ao carregar arquivo de Mapping.".
  // The table built from a file is kept process-wide (read-only, shared
  // between threads) and reused while the file has the same size, time stamp
  // and bytes.
  virtual void LoadMapping(const std::string& FileName);
  // The key mapped to Xpath: first the entry of section DatasetName whose value
  // is exactly Xpath; else the one entry, in any section, whose value holds
  // Xpath followed by a comma (none or several give ""). Case-sensitive.
  virtual std::string FindFieldNameByXpath(std::string_view DatasetName, std::string_view Xpath) const;
  virtual bool IsEmpty() const;
  // Clears Strings and fills it with the lines Name=Value of the section
  // (name compared exactly), in row order.
  virtual void ReadSectionValues(std::string_view Section, TStrings& Strings) const;

  // The table itself, in row order.
  const std::vector<Row>& Rows() const noexcept { return table_->rows; }

  // The rows with their lookup indexes; never changed once built.
  struct Table {
    std::vector<Row> rows;
    // section '\0' value -> first row.
    std::unordered_map<std::string, std::size_t> exact;
    // Last path segment before a comma -> rows (ascending, distinct) whose
    // value has such a segment; candidates of the "followed by a comma" lookup.
    std::unordered_map<std::string, std::vector<std::size_t>> bySegment;
    // Rows whose value holds a comma at all (fallback candidates).
    std::vector<std::size_t> withComma;
  };

private:
  static std::shared_ptr<const Table> loadTable(const std::string& FileName);

  std::shared_ptr<const Table> table_ = std::make_shared<const Table>();
};

}  // namespace quorvix
