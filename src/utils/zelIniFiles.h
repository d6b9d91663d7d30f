#pragma once
// The ini-file object that scripts use: a thin owner of the run-time library's
// ini reader and writer, opened on one file name. Reads of a missing file give
// the default or an empty list; writes reach the file at once. A TObject of
// the run-time library, so scripts can hold and free it.

#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/classes/object.h"

namespace quorvix {

class TIniFile;
class TStrings;

class TzelIniFile : public TObject {
  QUORVIX_CLASS(TzelIniFile, TObject)
public:
  // Nothing is read or created yet.
  explicit TzelIniFile(std::string_view aIniFileName);
  ~TzelIniFile() override;
  TzelIniFile(const TzelIniFile&) = delete;
  TzelIniFile& operator=(const TzelIniFile&) = delete;

  virtual std::string ReadString(std::string_view Section, std::string_view Ident,
                                 std::string_view Default);
  // True when the section holds at least one key.
  virtual bool SectionExists(std::string_view Section);
  // Raises the ini writer's error (naming the file) when the file cannot be written.
  virtual void WriteString(std::string_view Section, std::string_view Ident,
                           std::string_view Value);
  // Clear the list, then fill it in file order.
  virtual void ReadSection(std::string_view Section, TStrings& Strings);
  virtual void ReadSections(TStrings& Strings);
  virtual void ReadSectionValues(std::string_view Section, TStrings& Strings);
  // Raises like WriteString.
  virtual void EraseSection(std::string_view Section);
  // Write failures are ignored.
  virtual void DeleteKey(std::string_view Section, std::string_view Ident);
  virtual void UpdateFile();
  virtual bool ValueExists(std::string_view Section, std::string_view Ident);

  const std::string& FileName() const noexcept { return fileName_; }

private:
  std::string fileName_;
  std::unique_ptr<TIniFile> ini_;
};

}  // namespace quorvix
