#pragma once
// Small free functions of the library: the application folder and the
// completion of relative names from it, the in-use test, whole-file readers
// and accent folding. Texts are Windows-1252 bytes; '\' and '/' both count as
// path delimiters when a name is read, and a trailing delimiter is added as '/'.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/classes/object.h"
#include "platform/rtl/classes/streams.h"
#include "platform/rtl/classes/stringlist.h"

namespace quorvix {

// ---- Application folder ---------------------------------------------------

// The module-wide application folder: the folder of /proc/self/exe with a
// trailing '/', or the value of QUORVIX_APP_FOLDER (trailing delimiter
// ensured) when that variable is set and not empty. Read once when the
// library loads; no existence check.
const std::string& AppFolder();
// Replaces the module-wide value (delimiter ensured); for the module's own
// load step and for tests. Not synchronised: call while nothing else runs.
void SetAppFolder(std::string folder);
// Sets the value again from QUORVIX_APP_FOLDER or /proc/self/exe.
void ResetAppFolder();
// Empties it (module unload).
void ClearAppFolder();

// AppFolder(); raises EzelDirNotFoundException when it names no existing folder
// (tested on every call).
std::string GetAppFolder();

// Appends '/' to a non-empty text whose last character is neither '\' nor '/'.
void EnsureTrailingBackslash(std::string& path);

// A name with a drive part (absolute "/...", "X:..." or "\\server\share")
// comes back unchanged; any other name is appended to GetAppFolder(). Always
// consults GetAppFolder(), so a missing application folder raises in both cases.
std::string ExpandAppPath(std::string_view fileName);

// GetAppFolder() + name when that is an existing file or folder, else the name
// itself; the result gains a trailing delimiter when it names a folder.
std::string FindInAppFolder(std::string_view name);

// True when the file exists and cannot be opened for reading and writing
// right now (held by another process, read-only, no permission). A missing
// file is not in use.
bool IsFileInUse(std::string_view fileName);

// Whole file, ANSI bytes converted to UTF-16. Waits while another holder
// writes the file, within the run-time library's bound (FileLockTimeout); a
// file that can never be opened for writing does not make it wait. Raises
// EFOpenError naming the file when it cannot be read or stays locked.
std::u16string LoadFileAsWideString(std::string_view fileName);

// Whole file as bytes; with dropBom a leading UTF-8 byte-order mark is removed
// (nothing else is decoded). Raises EFOpenError naming the file.
std::string LoadFileAsString(std::string_view fileName, bool dropBom);

// True when bytes is non-empty, no longer than text and equals its start;
// afterIndex then receives the 1-based index of the byte after it.
bool StartsWithBytes(std::string_view text, std::string_view bytes, int& afterIndex);

// Folds the accented Portuguese letters and the ordinal indicators (Windows-1252)
// to plain letters; every other byte passes unchanged.
std::string RemoveAccents(std::string_view text);

// ---- Network drive wait ----------------------------------------------------

// Makes sure the network folder configured in nfeconfig.ini is mounted before
// a file is read or written (see network/zelRede.h). The mounting code lives
// above this library, so it installs itself here; with nothing installed the
// wait does nothing.
using NetworkDriveWaiter = void (*)();
void SetNetworkDriveWaiter(NetworkDriveWaiter waiter);
void WaitForNetworkDrive();

// ---- Utility classes ---------------------------------------------------------

using TBytes = std::vector<std::uint8_t>;

// The run-time library's string stream with the classic string-stream rules:
// a write puts its bytes at the position, cuts the string off after them and
// moves the position behind them; seeking clamps to 0..Size() instead of
// raising or passing the end. Every TStream member (Read, Write, CopyFrom,
// Size...) goes through these rules, on the one byte string DataString()
// shows. Adds numbered items: Add appends a text and a carriage return.
class TzelStringStream : public TStringStream {
  QUORVIX_CLASS(TzelStringStream, TStringStream)
public:
  TzelStringStream() = default;
  explicit TzelStringStream(std::string_view data) : TStringStream(data) {}

  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // Also cuts at the position when bytes is empty (WriteAllText of '').
  void Write(std::string_view bytes) { Write(bytes.data(), static_cast<std::int64_t>(bytes.size())); }
  std::int64_t Seek(std::int64_t offset, int origin) override;

  // The text before the index-th carriage return (0-based), after the one
  // before it; empty when there are no more than index carriage returns.
  virtual std::string Items(int index) const;
  // Number of Add calls (text loaded from files does not count).
  virtual int Count() const noexcept { return count_; }
  virtual void Add(std::string_view aString);
  // Writes the file's bytes at the position (unlike TMemoryStream's, which
  // replaces the contents); EFOpenError when it cannot be read.
  virtual void LoadFromFile(std::string_view FileName);

private:
  int count_ = 0;
};

// A string list whose file operations first wait for the network folder.
class TzelStringList : public TStringList {
  QUORVIX_CLASS(TzelStringList, TStringList)
public:
  using TStringList::TStringList;
  void LoadFromFile(const std::string& fileName) override;
  void SaveToFile(const std::string& fileName) const override;
};

// Holds one UTF-16 text.
class TWideString : public TObject {
  QUORVIX_CLASS(TWideString, TObject)
public:
  explicit TWideString(std::u16string WS) : content_(std::move(WS)) {}
  virtual const std::u16string& Content() const noexcept { return content_; }

private:
  std::u16string content_;
};

// Items of a delimited list, counted from 1.
class TzelStringParse : public TObject {
  QUORVIX_CLASS(TzelStringParse, TObject)
public:
  TzelStringParse() = default;

  virtual const std::string& Delimiter() const noexcept { return delimiter_; }
  virtual const std::string& Text() const noexcept { return text_; }
  // Occurrences of Delimiter in Text, overlapping ones included.
  virtual int Count() const;
  // Text is not revisited.
  virtual void SetDelimiter(std::string_view value) { delimiter_ = value; }
  // Appends Delimiter unless the value ends with it (a delimiter of more than
  // one character is always appended).
  virtual void SetText(std::string_view value);
  // The item at position (from 1) of text; empty for positions out of range.
  // Each step removes only the first character of the delimiter, so with a
  // longer delimiter later items begin with its remaining characters.
  virtual std::string ParseItem(std::string_view delimiter, std::string_view text,
                                int position) const;
  virtual std::string GetItem(int aPosicao) const { return ParseItem(delimiter_, text_, aPosicao); }

private:
  std::string delimiter_ = ";";
  std::string text_;
};

using TOnSetTextEvent = std::function<void(const std::string& aText)>;

// A string list that announces every assignment of its whole text.
class TzelCertString : public TStringList {
  QUORVIX_CLASS(TzelCertString, TStringList)
public:
  using TStringList::TStringList;
  // The lines are set first, then OnSetText is called with the text.
  void SetText(std::string_view text) override;
  virtual void SetOnSetText(TOnSetTextEvent handler) { onSetText_ = std::move(handler); }
  virtual const TOnSetTextEvent& OnSetText() const noexcept { return onSetText_; }
  virtual void DoSetText(const std::string& text);

private:
  TOnSetTextEvent onSetText_;
};

// Strings of the version information of a Windows executable: the table of
// Portuguese (Brazil), code page 1252 ("StringFileInfo\041604E4\<key>").
// Missing files, files without version information and damaged files give
// empty texts.
class TzelInfFile : public TObject {
  QUORVIX_CLASS(TzelInfFile, TObject)
public:
  TzelInfFile() = default;
  // The value with blanks and control characters trimmed, or ''.
  virtual std::string GetVersionValue(std::string_view key) const;
  virtual const std::string& Arquivo() const noexcept { return arquivo_; }
  virtual void SetArquivo(std::string_view value) { arquivo_ = value; }
  virtual std::string GetDescription() const { return GetVersionValue("FileDescription"); }
  virtual std::string GetVersion() const { return GetVersionValue("FileVersion"); }
  // Reads the company name, as the system always has.
  virtual std::string GetInternalName() const { return GetVersionValue("CompanyName"); }
  virtual std::string GetLegalCopyright() const { return GetVersionValue("LegalCopyright"); }
  virtual std::string GetOriginalFileName() const { return GetVersionValue("OriginalFilename"); }
  virtual std::string GetProductName() const { return GetVersionValue("ProductName"); }
  virtual std::string GetProductVersion() const { return GetVersionValue("ProductVersion"); }
  virtual std::string GetComments() const { return GetVersionValue("Comments"); }
  virtual std::string GetCompanyName() const { return GetVersionValue("CompanyName"); }

private:
  std::string arquivo_;
};

class TBOMPreamble : public TObject {
  QUORVIX_CLASS(TBOMPreamble, TObject)
public:
  // EF BB BF, a new array on every call.
  static TBytes GetUTF8() { return TBytes{0xEF, 0xBB, 0xBF}; }
};

// A reversible scrambler for texts kept in configuration (not encryption:
// anyone with the alphabets reads the texts back). Four alphabets pair
// position by position, the first with the second and the third with the
// fourth; a marker tells scrambled texts from plain ones. The alphabets and
// the marker come from the ini file named by QUORVIX_SCRAMBLER_FILE (section
// "Scrambler", keys "Alphabet1".."Alphabet4" and "Marker"; values may be
// quoted to keep blanks) when it is set, else from the built-in values, which
// never change. Characters in no alphabet are dropped.
class TzelCriptografia : public TObject {
  QUORVIX_CLASS(TzelCriptografia, TObject)
public:
  struct Alphabets {
    std::string first, second, third, fourth, marker;
  };
  // The built-in values: 38, 39, 36 and 36 characters, marker of 19 from the third.
  static const Alphabets& DefaultAlphabets();
  // The values in use (read once, on first use).
  static Alphabets CurrentAlphabets();
  // Reads the setting again (tests and hosts that change the variable).
  static void ReloadAlphabets();
  // '' when the values are usable, else why not.
  static std::string CheckAlphabets(const Alphabets& a);

  static std::string Encrypt(std::string_view aValue);
  static std::string Decrypt(std::string_view aValue);

  static std::string SubstituteChars(std::string_view text);
  static std::string InsertMarker(std::string_view text);
  static bool IsEncrypted(std::string_view text);
  static std::string RemoveMarker(std::string_view text);
};

// ---- Character entity escaping ----------------------------------------------

// Between plain Windows-1252 text and text in which every byte above 127 and
// every named Latin-1 entity is a decimal character reference. The object
// forms take a TzelStringStream or any TStrings; other objects read as ''
// and ignore writes.
class TzelEscUn : public TObject {
  QUORVIX_CLASS(TzelEscUn, TObject)
public:
  virtual std::string ReadAllText(TObject* object) const;
  virtual void WriteAllText(TObject* object, std::string_view text) const;
  virtual void escape(TObject* object) const;
  virtual void escape(std::string& text) const;
  // Raises EConvertError for a numeric reference whose digits are no integer.
  virtual void unescape(TObject* object) const;
  virtual void unescape(std::string& text) const;

  // The conversions themselves.
  static std::string EscapeText(std::string_view text);
  // An ampersand with no semicolon after it is copied with the rest of the
  // text; a numeric reference outside 0..255 becomes '?'.
  static std::string UnescapeText(std::string_view text);
};

}  // namespace quorvix
