#pragma once
// The utility classes: string stream and lists, a delimited-list parser,
// a UTF-16 holder, version information of an executable, the UTF-8 preamble.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/classes/object.h"
#include "platform/rtl/classes/streams.h"
#include "platform/rtl/classes/stringlist.h"

namespace quorvix {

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

}  // namespace quorvix
