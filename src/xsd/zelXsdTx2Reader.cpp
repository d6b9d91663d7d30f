// TZelConvertTx2ToDataSet: TX2 text into the generated tables. Command lines
// (the values of the mapping's "comandos" section) open and post rows; the
// other lines after the first command are name=value lines of the current
// table. Commands and field names are found through hash lookups.

#include <string>
#include <string_view>

#include "errors/zelException.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/strings.h"
#include "xsd/zelXsdConverters.h"
#include "xsd/zelXsdCustomDataset.h"
#include "xsd/zelXsdMessages.h"

namespace quorvix {

namespace {

// Blanks and control characters, as Trim removes them.
bool isBlankLine(std::string_view line) {
  // The bytes are read as unsigned so that accented letters such as 0xE3 count as text; as
  // negative signed chars they would pass for blanks.
  for (unsigned char c : line)
    if (c > ' ') return false;
  return true;
}

}  // namespace

TZelConvertTx2ToDataSet::TZelConvertTx2ToDataSet(TzelCustomXsdDataset* aCustomXsdDataset)
    : TzelConvertFactory(aCustomXsdDataset), FLines(std::make_unique<TStringList>()) {
  // The mapping's field section is named after the main table: without
  // generated tables there is nothing to read it for.
  if (!aCustomXsdDataset) throw EzelXSDException(xsdmsg::kNoDataSetList);
  if (!aCustomXsdDataset->DataSetsGerados() || !aCustomXsdDataset->DsPrincipal())
    throw EzelXSDException(xsdmsg::kDataSetsNotGenerated);
  // buildLookups works from FCommands and FFieldNames, so the mapping has to be read first.
  ReadMappingCommands();
  buildLookups();
}

// The lookups are a snapshot of the mapping in lower case, so a later change to either list needs
// another call.
void TZelConvertTx2ToDataSet::buildLookups() {
  commandByValue_.clear();
  commandLengths_.clear();
  for (int i = 0; i < FCommands->Count(); ++i) {
    const std::string& line = (*FCommands)[i];
    const auto eq = line.find(FCommands->NameValueSeparator());
    // Entries without a separator or with nothing before it name no table command and are left
    // out.
    if (eq == std::string::npos || eq == 0) continue;
    // The key is the text after the separator and the value is the entry's index. With
    // "t.insert=INCLUIR" at index 0, "incluir" maps to 0; a later entry with the same text is
    // ignored.
    const auto [it, added] = commandByValue_.try_emplace(AnsiLowerCase(line.substr(eq + 1)), i);
    if (!added) continue;
    // Slot n says whether some command has n characters. A command of 7 characters needs slot 7,
    // hence a size of 8.
    if (it->first.size() >= commandLengths_.size()) commandLengths_.resize(it->first.size() + 1, false);
    commandLengths_[it->first.size()] = true;
  }
  fieldNameSet_.clear();
  for (int i = 0; i < FFieldNames->Count(); ++i) fieldNameSet_.insert(AnsiLowerCase(FFieldNames->Names(i)));
}

// Returns the command's index or -1. The length test turns away most lines before any lowercasing
// or hashing. The whole line must match, so a trailing blank makes it no command. The shared
// scratch buffer rules out simultaneous calls on one object.
int TZelConvertTx2ToDataSet::commandOf(std::string_view line) const {
  if (line.size() >= commandLengths_.size() || !commandLengths_[line.size()]) return -1;
  AnsiLowerCaseInto(commandScratch_, line);
  auto it = commandByValue_.find(commandScratch_);
  return it == commandByValue_.end() ? -1 : it->second;
}

std::size_t TZelConvertTx2ToDataSet::lineCount() const noexcept {
  return linesFromContent_ ? contentLines_.size() : static_cast<std::size_t>(FLines->Count());
}

// The view borrows from the stored content or from FLines, so it lasts only until the file or
// content is set again.
std::string_view TZelConvertTx2ToDataSet::lineAt(std::size_t i) const {
  return linesFromContent_ ? contentLines_[i] : std::string_view((*FLines)[static_cast<int>(i)]);
}

// After SetFileContent the list is filled only when someone asks for it; contentInFLines_ keeps
// later calls from copying again.
const TStringList& TZelConvertTx2ToDataSet::Lines() const {
  if (linesFromContent_ && !contentInFLines_) {
    FLines->Clear();
    for (std::string_view line : contentLines_) FLines->Add(std::string(line));
    contentInFLines_ = true;
  }
  return *FLines;
}

void TZelConvertTx2ToDataSet::SetFileName(const std::string& value) {
  TzelConvertFactory::SetFileName(value);
  // The old lines go before the existence check, so a missing file leaves the reader empty and not
  // with the previous text.
  linesFromContent_ = false;
  contentLines_.clear();
  contentInFLines_ = false;
  FLines->Clear();
  if (!FileExists(value)) throw EzelXSDException(Format(xsdmsg::kTx2FileNotFound, {value}));
  FLines->LoadFromFile(value);
}

void TZelConvertTx2ToDataSet::SetFileContent(const std::string& value) {
  // The same content again keeps the lines already split.
  if (linesFromContent_ && value == storedFileContent()) return;
  TzelConvertFactory::SetFileContent(value);
  linesFromContent_ = false;
  contentInFLines_ = false;
  FLines->Clear();
  contentLines_.clear();
  // The views must point into the stored copy, not into value, which may be gone once this call
  // returns.
  ForEachTextLine(storedFileContent(),
                  [this](std::string_view line, std::string_view) { contentLines_.push_back(line); });
  linesFromContent_ = true;
}

void TZelConvertTx2ToDataSet::PopulaDataSet() {
  if (lineCount() == 0) throw EzelXSDException(xsdmsg::kTx2NotAssigned);
  if (XsdDataset()->MappingFileName().empty()) throw EzelXSDException(xsdmsg::kMappingNotAssigned);
  int current = -1;
  // Everything before the first command is skipped unchecked, so header lines there raise no
  // invalid field error.
  std::size_t first = 0;
  while (first < lineCount() && commandOf(lineAt(first)) < 0) ++first;
  if (first == lineCount()) throw EzelXSDException(xsdmsg::kTx2NoCommandLine);
  for (std::size_t i = first; i < lineCount(); ++i) {
    const std::string_view line = lineAt(i);
    try {
      if (isBlankLine(line)) continue;
      if (const int command = commandOf(line); command >= 0) {
        current = ExecuteCommand(command);
        continue;
      }
      const auto eq = line.find('=');
      const std::string_view name =
          eq == std::string::npos ? std::string_view() : std::string_view(line).substr(0, eq);
      // folded_ is filled here and used again by SetFieldValue. A line without '=' gives an empty
      // name.
      AnsiLowerCaseInto(folded_, name);
      if (!fieldNameSet_.count(folded_)) {
        if (!XsdDataset()->IgnoreUnknownElements())
          throw EzelXSDException(Format(xsdmsg::kTx2InvalidField, {std::string(name), static_cast<int>(i) + 1}));
        continue;
      }
      if (current == -1) throw EzelXSDException(xsdmsg::kTx2NoCommand);
      line_.assign(line);
      // Marks line_ by address as the string whose name is in folded_. The guard resets the mark
      // even when SetFieldValue throws, so a later direct call can't pick up a stale name.
      foldedLine_ = &line_;
      struct Clear {
        const std::string*& line;
        ~Clear() { line = nullptr; }
      } clear{foldedLine_};
      SetFieldValue(current, line_);
    } catch (const EzelXSDEmptyParent& e) {
      throw EzelXSDTx2EmptyParent(std::string(xsdmsg::kTx2EmptyParent) + e.Message());
    }
  }
}

// Splits a mapping key such as "nota.insert" into table "nota" and command "insert", and returns
// the table's list index, which becomes the current table. When no name matches, the result is the
// list's Count().
int TZelConvertTx2ToDataSet::ExecuteCommand(int anIndex) {
  const std::string key = FCommands->Names(anIndex);
  const auto dot = key.find('.');
  const std::string tableName = dot == std::string::npos ? std::string() : key.substr(0, dot);
  const std::string command = StringReplace(key, tableName + ".", "", rfReplaceAll);
  CheckDataSets(XsdDataset(), tableName);
  TzelXsdDatasetList& list = XsdDataset()->DataSetList();
  int index = 0;
  for (; index < list.Count(); ++index) {
    TZelXSDClientDataSet* table = list.Items(index);
    if (!table || !SameText(table->Name(), tableName)) continue;
    // Commands are compared by exact case, table names are not. Any other command opens or posts
    // nothing but still selects the table.
    if (command == "insert")
      table->Append();
    else if (command == "post")
      table->Post();
    break;
  }
  return index;
}

TField* TZelConvertTx2ToDataSet::fieldOf(TZelXSDClientDataSet* table, const std::string& name,
                                         const std::string* folded) {
  // Consecutive lines usually fill the same table, so its name map is kept at hand. Each map is
  // built once per table; fields added to the table afterwards are not found through it.
  if (table != lastTable_ || !lastNames_) {
    auto [it, added] = fieldsByName_.try_emplace(table);
    if (added) {
      // First field of a name wins, as FindField answers.
      for (TField* field : table->Fields()) it->second.try_emplace(AnsiLowerCase(field->FieldName()), field);
    }
    lastTable_ = table;
    lastNames_ = &it->second;
  }
  auto found = folded ? lastNames_->find(*folded) : lastNames_->find(AnsiLowerCase(name));
  return found == lastNames_->end() ? nullptr : found->second;
}

bool TZelConvertTx2ToDataSet::SetFieldValue(int aDataSetIndex, const std::string& aLine) {
  CheckDataSets(XsdDataset(), std::string());
  const auto eq = aLine.find('=');
  std::string name, value;
  const std::string* folded = nullptr;
  // A line like "a=1;a=2" fails the last test and takes the other branch, where both "a=" are
  // removed and the value becomes "1;2".
  if (eq != std::string::npos && eq > 0 && static_cast<unsigned char>(aLine[0]) > ' ' &&
      static_cast<unsigned char>(aLine[eq - 1]) > ' ' &&
      aLine.find(std::string_view(aLine).substr(0, eq + 1), eq + 1) == std::string::npos) {
    // The usual line: an untrimmed name whose "name=" occurs only in front,
    // which is what removing every occurrence leaves.
    name = aLine.substr(0, eq);
    // Only the first '=' separates: "x=a=b" gives name x and value "a=b".
    value = aLine.substr(eq + 1);
    // PopulaDataSet lowercased this very name.
    if (foldedLine_ == &aLine) folded = &folded_;
  } else {
    name = Trim(eq == std::string::npos ? std::string() : aLine.substr(0, eq));
    value = StringReplace(aLine, name + "=", "", rfReplaceAll);
  }
  TZelXSDClientDataSet* table = XsdDataset()->DataSetList().Items(aDataSetIndex);
  if (!table) throw EListError(Format("List index out of bounds (%d)", {aDataSetIndex}));
  TField* field = fieldOf(table, name, folded);
  if (!field) throw EzelXSDException(Format(xsdmsg::kTx2FieldNotInDataSet, {name, table->Name()}));
  // An empty value is stored too: "x=" sets the field to an empty string.
  field->SetAsString(value);
  return true;
}

}  // namespace quorvix
