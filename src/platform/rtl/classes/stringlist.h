#pragma once
// TStrings / TStringList with Delphi's semantics: lines of ANSI text with an
// attached object each, name=value access, delimited text with quoting,
// sorted lists with duplicate rules, change events and batched updates.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/classes/object.h"

namespace quorvix {

enum TDuplicates { dupIgnore, dupAccept, dupError };

// The abstract list. Index errors raise EStringListError
// "List index out of bounds (%d)".
class TStrings : public TPersistent {
  QUORVIX_CLASS(TStrings, TPersistent)
public:
  TStrings() = default;

  // --- the primitives a descendant provides ---
  virtual int Count() const = 0;
  virtual std::string Strings(int index) const = 0;
  virtual void SetStrings(int index, const std::string& s);  // base: Delete + InsertObject
  virtual TObject* Objects(int index) const;                 // base: nullptr
  virtual void SetObjects(int index, TObject* obj);          // base: ignores
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void InsertObject(int index, const std::string& s, TObject* obj);
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  // --- built on the primitives ---
  virtual int Add(const std::string& s);  // index where s went
  virtual int AddObject(const std::string& s, TObject* obj);
  void Append(const std::string& s) { Add(s); }
  int AddPair(const std::string& name, const std::string& value);
  void AddStrings(const TStrings& strings);
  void AddStrings(const std::vector<std::string>& strings);
  virtual void Exchange(int index1, int index2);
  virtual void Move(int curIndex, int newIndex);

  virtual int IndexOf(std::string_view s) const;
  virtual int IndexOfName(std::string_view name) const;
  int IndexOfObject(const TObject* obj) const;
  bool Equals(const TStrings& other) const;  // same count, same lines (exact)

  // Text: lines joined, each followed by LineBreak. SetText splits at CR,
  // LF or CR LF; a final break adds no empty line.
  std::string Text() const;
  virtual void SetText(std::string_view text);
  const std::string& LineBreak() const noexcept { return lineBreak_; }
  void SetLineBreak(std::string lineBreak) { lineBreak_ = std::move(lineBreak); }

  // Delimited text with Delimiter and QuoteChar. On output an item is quoted
  // (QuoteChar doubled inside) when it holds the delimiter, the quote or,
  // unless StrictDelimiter, a blank or control character; a list holding one
  // empty item gives two quote characters. On input, without StrictDelimiter,
  // blanks also separate items.
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view text);
  // DelimitedText with ',' and '"' (StrictDelimiter is honoured).
  std::string CommaText() const;
  void SetCommaText(std::string_view text);
  char Delimiter() const noexcept { return delimiter_; }
  void SetDelimiter(char c) noexcept { delimiter_ = c; }
  char QuoteChar() const noexcept { return quoteChar_; }
  void SetQuoteChar(char c) noexcept { quoteChar_ = c; }
  bool StrictDelimiter() const noexcept { return strictDelimiter_; }
  void SetStrictDelimiter(bool v) noexcept { strictDelimiter_ = v; }

  // name<sep>value lines. Names(i) is the text before the first separator
  // ('' when there is none); Values(name) the value of the first line whose
  // name matches (CompareStrings), '' when none. SetValues with '' deletes.
  char NameValueSeparator() const noexcept { return nameValueSeparator_; }
  void SetNameValueSeparator(char c) noexcept { nameValueSeparator_ = c; }
  std::string Names(int index) const;
  std::string Values(std::string_view name) const;
  void SetValues(std::string_view name, std::string_view value);
  // The text after the first separator of line index ('' without separator).
  std::string ValueFromIndex(int index) const;
  void SetValueFromIndex(int index, std::string_view value);

  // Lines as ANSI bytes, no byte-order-mark handling. LoadFromFile raises
  // EFOpenError, SaveToFile EFCreateError, naming the file.
  virtual void LoadFromFile(const std::string& fileName);
  virtual void SaveToFile(const std::string& fileName) const;

  // Batches changes: OnChanging when the first BeginUpdate starts, OnChange
  // when the last EndUpdate ends; nothing fires in between.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const noexcept { return updateCount_; }

  std::vector<std::string> ToVector() const;

  // Lines the list has room for, never below Count. Only remembered (lines
  // are allocated as they come), so a large value costs nothing. Below
  // Count: EStringListError "List capacity out of bounds (%d)".
  int Capacity() const { return capacity_ > Count() ? capacity_ : Count(); }
  void SetCapacity(int capacity);

  // Copies the lines and objects and the text settings of a TStrings.
  void Assign(const TPersistent* source) override;
  using TPersistent::Assign;
  void Assign(const TStrings& source) { Assign(static_cast<const TPersistent*>(&source)); }

  // Equality used by IndexOf, IndexOfName, Values: the base ignores case
  // (Windows-1252 letters); TStringList follows CaseSensitive.
  virtual int CompareStrings(std::string_view a, std::string_view b) const;

protected:
  // Line index without a copy where the list holds its lines (else the copy
  // goes to scratch); raises as Strings does.
  virtual std::string_view lineView(int index, std::string& scratch) const;
  // SetText's steps: room for about n lines, then each line in turn (the base
  // reserves nothing and calls Add).
  virtual void reserveLines(std::size_t n);
  virtual void addTextLine(std::string&& line);
  // Called with true by the first BeginUpdate and false by the last EndUpdate.
  virtual void SetUpdateState(bool updating);
  [[noreturn]] void IndexError(int index) const;
  std::string delimitedText(char delimiter, char quoteChar) const;
  void setDelimitedText(std::string_view text, char delimiter, char quoteChar);
  void checkIndex(int index) const {
    if (index < 0 || index >= Count()) IndexError(index);
  }

private:
  std::string lineBreak_ = "\r\n";
  char delimiter_ = ',';
  char quoteChar_ = '"';
  char nameValueSeparator_ = '=';
  bool strictDelimiter_ = false;
  int updateCount_ = 0;
  int capacity_ = 0;
};

class TStringList;
// Compare function for CustomSort: < 0, 0, > 0 for the lines at index1, index2.
using TStringListSortCompare = std::function<int(TStringList& list, int index1, int index2)>;

class TStringList : public TStrings {
  QUORVIX_CLASS(TStringList, TStrings)
public:
  TStringList() = default;
  // With ownsObjects the list deletes the objects of lines it removes.
  explicit TStringList(bool ownsObjects) : ownsObjects_(ownsObjects) {}
  ~TStringList() override;

  int Count() const override { return static_cast<int>(items_.size()); }
  std::string Strings(int index) const override;
  // The line by reference (valid until the list changes).
  const std::string& operator[](int index) const;
  // Raises EStringListError "Operation not allowed on sorted list" when Sorted.
  void SetStrings(int index, const std::string& s) override;
  TObject* Objects(int index) const override;
  void SetObjects(int index, TObject* obj) override;
  // Both raise "Operation not allowed on sorted list" when Sorted.
  void Insert(int index, const std::string& s) override;
  void InsertObject(int index, const std::string& s, TObject* obj) override;
  void Delete(int index) override;
  void Clear() override;
  // Sorted: goes to its sorted place; a duplicate is ignored (returning the
  // existing index), accepted, or refused with EStringListError
  // "String list does not allow duplicates", as Duplicates says.
  int Add(const std::string& s) override;
  int AddObject(const std::string& s, TObject* obj) override;
  // Both raise "Operation not allowed on sorted list" when Sorted (before
  // touching the list).
  void Exchange(int index1, int index2) override;
  void Move(int curIndex, int newIndex) override;
  int IndexOf(std::string_view s) const override;
  int IndexOfName(std::string_view name) const override;

  // Binary search of a sorted list: true when found, index is then the first
  // of the equal lines, else the place where s would go.
  bool Find(std::string_view s, int& index) const;
  virtual void Sort();
  virtual void CustomSort(const TStringListSortCompare& compare);

  bool Sorted() const noexcept { return sorted_; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const noexcept { return duplicates_; }
  void SetDuplicates(TDuplicates d) noexcept { duplicates_ = d; }
  bool CaseSensitive() const noexcept { return caseSensitive_; }
  void SetCaseSensitive(bool v);
  bool OwnsObjects() const noexcept { return ownsObjects_; }
  void SetOwnsObjects(bool v) noexcept { ownsObjects_ = v; }

  const TNotifyEvent& OnChange() const noexcept { return onChange_; }
  void SetOnChange(TNotifyEvent e) { onChange_ = std::move(e); }
  const TNotifyEvent& OnChanging() const noexcept { return onChanging_; }
  void SetOnChanging(TNotifyEvent e) { onChanging_ = std::move(e); }

  // Case-sensitive: AnsiCompareStr; otherwise AnsiCompareText.
  int CompareStrings(std::string_view a, std::string_view b) const override;

protected:
  std::string_view lineView(int index, std::string& scratch) const override;
  void reserveLines(std::size_t n) override;
  // Unsorted: appended as Add appends it, without copying the line.
  void addTextLine(std::string&& line) override;
  void SetUpdateState(bool updating) override;
  virtual void Changed();
  virtual void Changing();

private:
  struct Item {
    std::string text;
    TObject* object = nullptr;
  };
  void insertItem(int index, const std::string& s, TObject* obj);
  void insertItem(int index, std::string&& s, TObject* obj);
  bool ownComparison() const noexcept;
  // CompareStrings(a, b) == 0, without ordering the strings when own (ownComparison()).
  bool sameStrings(std::string_view a, std::string_view b, bool own) const;
  void sortWith(const std::function<bool(int, int)>& less);

  std::vector<Item> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  bool ownsObjects_ = false;
  TDuplicates duplicates_ = dupIgnore;
  TNotifyEvent onChange_;
  TNotifyEvent onChanging_;
};

}  // namespace quorvix
