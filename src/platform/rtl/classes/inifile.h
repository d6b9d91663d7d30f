#pragma once
// Ini files with the Windows profile-file semantics: "[section]" lines,
// "key=value" lines, ';' comment lines; blanks around names and values
// dropped; one pair of enclosing quotes ('' or "") removed from a value;
// section and key names matched without regard to case, first match;
// sections and keys reported in file order. A write keeps every other line
// of the file as it was and replaces the file atomically; a missing file
// reads as empty.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/classes/object.h"
#include "platform/rtl/classes/stringlist.h"

namespace quorvix {

QUORVIX_EXCEPTION(EIniFileException, Exception);

namespace iniimpl {
// The lines of one ini text and the profile-file operations over them.
class IniText {
public:
  IniText() = default;
  explicit IniText(std::string_view text) { Parse(text); }
  // Bytes of a file: ANSI, or UTF-8 / UTF-16 after a byte-order mark (Render
  // then writes that encoding and mark again).
  void Parse(std::string_view bytes);
  std::string Render() const;

  bool Read(std::string_view section, std::string_view key, std::string& value) const;
  // Replaces the first matching key, or adds it after the section's last key,
  // or adds the section at the end.
  void Write(std::string_view section, std::string_view key, std::string_view value);
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;
  // key=value lines (value as Read gives it).
  std::vector<std::string> KeyValues(std::string_view section) const;
  bool HasKeys(std::string_view section) const;  // the section holds a key line
  bool EraseSection(std::string_view section);  // true when something was removed
  bool DeleteKey(std::string_view section, std::string_view key);
  bool Empty() const noexcept { return lines_.empty(); }

private:
  int findSection(std::string_view section) const;  // header line index or -1
  int sectionEnd(int header) const;                 // index of next header or size
  int findKey(int header, std::string_view key) const;

  std::vector<std::string> lines_;
  std::string lineBreak_ = "\r\n";
  bool finalBreak_ = true;
  int encoding_ = 0;  // TBomKind of the parsed bytes
};
}  // namespace iniimpl

class TCustomIniFile : public TObject {
  QUORVIX_CLASS(TCustomIniFile, TObject)
public:
  explicit TCustomIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

  const std::string& FileName() const noexcept { return fileName_; }

  // The value, or def when the section or key is missing.
  virtual std::string ReadString(std::string_view section, std::string_view ident,
                                 std::string_view def) const = 0;
  // A value with a line break raises EIniFileException.
  virtual void WriteString(std::string_view section, std::string_view ident,
                           std::string_view value) = 0;
  // Decimal or hexadecimal ($, 0x); def when missing or not a number.
  int ReadInteger(std::string_view section, std::string_view ident, int def) const;
  void WriteInteger(std::string_view section, std::string_view ident, int value);
  // A number other than 0 is true; def when missing or not a number.
  bool ReadBool(std::string_view section, std::string_view ident, bool def) const;
  void WriteBool(std::string_view section, std::string_view ident, bool value);  // "1" / "0"

  // Each clears strings first, then fills it in file order.
  virtual void ReadSection(std::string_view section, TStrings& strings) const = 0;
  virtual void ReadSections(TStrings& strings) const = 0;
  virtual void ReadSectionValues(std::string_view section, TStrings& strings) const = 0;
  // True when the section holds at least one key.
  bool SectionExists(std::string_view section) const;
  // True when ident is among the section's key names.
  bool ValueExists(std::string_view section, std::string_view ident) const;
  virtual void EraseSection(std::string_view section) = 0;
  virtual void DeleteKey(std::string_view section, std::string_view ident) = 0;
  virtual void UpdateFile() = 0;

protected:
  // What SectionExists answers; the base reads the section's keys.
  virtual bool sectionHasKeys(std::string_view section) const;

private:
  std::string fileName_;
};

// Reads and writes the file itself: every write reaches the file at once
// (EIniFileException "Unable to write to %s" when it cannot be written;
// DeleteKey and UpdateFile ignore such failures). Reads see changes other
// writers made to the file (a parsed copy is kept while the file's identity,
// size and time stamp stay the same). One object serves one thread at a time.
class TIniFile : public TCustomIniFile {
  QUORVIX_CLASS(TIniFile, TCustomIniFile)
public:
  explicit TIniFile(std::string fileName);
  ~TIniFile() override;

  std::string ReadString(std::string_view section, std::string_view ident,
                         std::string_view def) const override;
  void WriteString(std::string_view section, std::string_view ident, std::string_view value) override;
  void ReadSection(std::string_view section, TStrings& strings) const override;
  void ReadSections(TStrings& strings) const override;
  void ReadSectionValues(std::string_view section, TStrings& strings) const override;
  void EraseSection(std::string_view section) override;
  void DeleteKey(std::string_view section, std::string_view ident) override;
  void UpdateFile() override;

protected:
  bool sectionHasKeys(std::string_view section) const override;

private:
  struct Cache;
  // The file's text for a change; refuses when the file exists but cannot be
  // read, so a write never replaces content it could not see.
  iniimpl::IniText loadForChange() const;
  const iniimpl::IniText& load() const;
  void store(const iniimpl::IniText& text);
  std::unique_ptr<Cache> cache_;
};

// Works on a copy in memory, read from the file at creation (or given as
// text); UpdateFile writes it back (EIniFileException on failure).
class TMemIniFile : public TCustomIniFile {
  QUORVIX_CLASS(TMemIniFile, TCustomIniFile)
public:
  explicit TMemIniFile(std::string fileName);
  // From text, with no file (UpdateFile then raises EIniFileException).
  static std::unique_ptr<TMemIniFile> FromText(std::string_view text);

  std::string ReadString(std::string_view section, std::string_view ident,
                         std::string_view def) const override;
  void WriteString(std::string_view section, std::string_view ident, std::string_view value) override;
  void ReadSection(std::string_view section, TStrings& strings) const override;
  void ReadSections(TStrings& strings) const override;
  void ReadSectionValues(std::string_view section, TStrings& strings) const override;
  void EraseSection(std::string_view section) override;
  void DeleteKey(std::string_view section, std::string_view ident) override;
  void UpdateFile() override;

  // The whole text as it would be written.
  std::string Text() const { return text_.Render(); }
  void SetText(std::string_view text) { text_.Parse(text); }

protected:
  bool sectionHasKeys(std::string_view section) const override;

private:
  iniimpl::IniText text_;
  bool unreadable_ = false;  // the file existed but could not be read
};

}  // namespace quorvix
