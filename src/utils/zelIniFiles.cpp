/*
 * Passes ini reads, writes and deletions to one TIniFile, which the constructor creates and the
 * object owns until its own end. The wrapper adds no cache, lock or error handling, so results and
 * raised errors are those of the ini object. The file name is stored beside it only to answer
 * FileName(); changing one would not move the other.
 */
#include "utils/zelIniFiles.h"

#include "platform/rtl/classes/inifile.h"

namespace quorvix {

// The name is kept as given; the ini reader resolves it (a bare name is
// relative to the current folder).
TzelIniFile::TzelIniFile(std::string_view aIniFileName)
    : fileName_(aIniFileName), ini_(std::make_unique<TIniFile>(std::string(aIniFileName))) {}

// Defined here and not in the header, where TIniFile is only declared: destroying the unique_ptr
// needs the complete type.
TzelIniFile::~TzelIniFile() = default;

std::string TzelIniFile::ReadString(std::string_view Section, std::string_view Ident,
                                    std::string_view Default) {
  return ini_->ReadString(Section, Ident, Default);
}

bool TzelIniFile::SectionExists(std::string_view Section) { return ini_->SectionExists(Section); }

void TzelIniFile::WriteString(std::string_view Section, std::string_view Ident,
                              std::string_view Value) {
  ini_->WriteString(Section, Ident, Value);
}

void TzelIniFile::ReadSection(std::string_view Section, TStrings& Strings) {
  ini_->ReadSection(Section, Strings);
}

void TzelIniFile::ReadSections(TStrings& Strings) { ini_->ReadSections(Strings); }

void TzelIniFile::ReadSectionValues(std::string_view Section, TStrings& Strings) {
  ini_->ReadSectionValues(Section, Strings);
}

void TzelIniFile::EraseSection(std::string_view Section) { ini_->EraseSection(Section); }

void TzelIniFile::DeleteKey(std::string_view Section, std::string_view Ident) {
  ini_->DeleteKey(Section, Ident);
}

void TzelIniFile::UpdateFile() { ini_->UpdateFile(); }

bool TzelIniFile::ValueExists(std::string_view Section, std::string_view Ident) {
  return ini_->ValueExists(Section, Ident);
}

}  // namespace quorvix
