/*
 * Keeps an ordered list of text lines with an optional object pointer per line, and converts it to
 * and from plain text, delimited text and name/value pairs. TStrings composes these operations
 * from basic ones such as Strings, Insert and Delete, and TStringList supplies the basics over one
 * vector, items_, adding sorting, duplicate rules, object ownership and change events. Bulk edits
 * run between BeginUpdate and EndUpdate, which must be balanced, so listeners hear of the
 * outermost pair and not of the steps inside. While sorted_ is set, Find chooses where added lines
 * go, and calls that would place or replace text by index throw.
 */
#include "platform/rtl/classes/stringlist.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <typeinfo>

#include "platform/rtl/classes/files.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/strings.h"

namespace quorvix {

namespace {
constexpr std::string_view kSortedListError = "Operation not allowed on sorted list";
constexpr std::string_view kDuplicateString = "String list does not allow duplicates";

// The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be negative
// and count as blanks.
bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

// ================================================================ TStrings

void TStrings::IndexError(int index) const {
  throw EStringListError(Format("List index out of bounds (%d)", {index}));
}

void TStrings::SetStrings(int index, const std::string& s) {
  // The object is fetched before Delete takes the line away, then goes back in with the new text.
  // TStringList replaces the text in place instead.
  TObject* obj = Objects(index);
  Delete(index);
  InsertObject(index, s, obj);
}

// The base stores no objects, so a valid index gives null and SetObjects drops its argument; both
// still check the index.
TObject* TStrings::Objects(int index) const {
  checkIndex(index);
  return nullptr;
}

void TStrings::SetObjects(int index, TObject*) { checkIndex(index); }

void TStrings::InsertObject(int index, const std::string& s, TObject* obj) {
  Insert(index, s);
  SetObjects(index, obj);
}

int TStrings::Add(const std::string& s) {
  int index = Count();
  Insert(index, s);
  return index;
}

int TStrings::AddObject(const std::string& s, TObject* obj) {
  int index = Add(s);
  // The index comes from Add and not from Count, so the object follows the line wherever Add put
  // it.
  SetObjects(index, obj);
  return index;
}

// Nothing is escaped, and lookups split at the first separator: with '=' as separator, name "a=b"
// and value "c" store "a=b=c", which reads back as name "a".
int TStrings::AddPair(const std::string& name, const std::string& value) {
  return Add(name + nameValueSeparator_ + value);
}

void TStrings::AddStrings(const TStrings& strings) {
  BeginUpdate();
  try {
    // Copy first: strings may be this list.
    int n = strings.Count();
    std::vector<std::pair<std::string, TObject*>> lines;
    lines.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) lines.emplace_back(strings.Strings(i), strings.Objects(i));
    // Just the pointer is copied, so both lists then refer to the same objects. Going through
    // AddObject lets a sorted list place the lines and apply its duplicate rule.
    for (auto& [s, obj] : lines) AddObject(s, obj);
  } catch (...) {
    // The count must drop on the error path too; left above 0, it would silence the change events
    // of later edits.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::AddStrings(const std::vector<std::string>& strings) {
  BeginUpdate();
  try {
    for (const std::string& s : strings) Add(s);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Checks both indexes before touching anything, then holds the first line and object in locals,
// because the first SetStrings overwrites them.
void TStrings::Exchange(int index1, int index2) {
  checkIndex(index1);
  checkIndex(index2);
  BeginUpdate();
  try {
    std::string s1 = Strings(index1);
    TObject* o1 = Objects(index1);
    SetStrings(index1, Strings(index2));
    SetObjects(index1, Objects(index2));
    SetStrings(index2, s1);
    SetObjects(index2, o1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// newIndex is the place in the list after the removal: moving 0 to 2 in a, b, c first leaves b, c
// and then inserts at 2, giving b, c, a.
void TStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  checkIndex(curIndex);
  checkIndex(newIndex);
  BeginUpdate();
  try {
    std::string s = Strings(curIndex);
    TObject* obj = Objects(curIndex);
    Delete(curIndex);
    InsertObject(newIndex, s, obj);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Linear search that returns the first match or -1. Equality is what CompareStrings says, which in
// the base ignores case.
int TStrings::IndexOf(std::string_view s) const {
  for (int i = 0, n = Count(); i < n; ++i)
    if (CompareStrings(Strings(i), s) == 0) return i;
  return -1;
}

int TStrings::IndexOfName(std::string_view name) const {
  std::string scratch;
  for (int i = 0, n = Count(); i < n; ++i) {
    std::string_view line = lineView(i, scratch);
    // The name ends at the first separator, so "key=1=2" has the name "key". A line without a
    // separator has no name and is passed over.
    std::size_t p = line.find(nameValueSeparator_);
    if (p != std::string_view::npos && CompareStrings(line.substr(0, p), name) == 0) return i;
  }
  return -1;
}

// The view may point into scratch, so it lasts just until scratch is reused or the list changes. A
// list that holds its lines in memory can return a view of them and skip the copy.
std::string_view TStrings::lineView(int index, std::string& scratch) const {
  scratch = Strings(index);
  return scratch;
}

// SetText calls this and addTextLine while loading; a list with its own storage can override them
// to reserve room and to move lines in.
void TStrings::reserveLines(std::size_t) {}

void TStrings::addTextLine(std::string&& line) { Add(line); }

int TStrings::IndexOfObject(const TObject* obj) const {
  for (int i = 0, n = Count(); i < n; ++i)
    if (Objects(i) == obj) return i;
  return -1;
}

// Compares text byte for byte, so lines differing in case are unequal here though IndexOf may
// match them. Objects are not compared.
bool TStrings::Equals(const TStrings& other) const {
  int n = Count();
  if (n != other.Count()) return false;
  for (int i = 0; i < n; ++i)
    if (Strings(i) != other.Strings(i)) return false;
  return true;
}

std::string TStrings::Text() const {
  std::string out;
  for (int i = 0, n = Count(); i < n; ++i) {
    out += Strings(i);
    // The break follows the last line too: a and b with "\n" give "a\nb\n", and an empty list
    // gives an empty string.
    out += lineBreak_;
  }
  return out;
}

// Replaces the contents. text must not be a view into this list's own lines, because Clear
// releases them before the parsing starts.
void TStrings::SetText(std::string_view text) {
  BeginUpdate();
  try {
    Clear();
    // One more than the line feeds allows for a last line without one: "a\nb" has one feed and two
    // lines.
    reserveLines(CountLineFeeds(text) + 1);
    ForEachTextLine(text, [this](std::string_view line, std::string_view) { addTextLine(std::string(line)); });
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStrings::delimitedText(char delimiter, char quoteChar) const {
  int n = Count();
  // A single empty line is written as a pair of quotes, because the plain result would be empty
  // and look the same as an empty list.
  if (n == 1 && Strings(0).empty()) return std::string(2, quoteChar);
  std::string out;
  for (int i = 0; i < n; ++i) {
    std::string s = Strings(i);
    bool quote = false;
    for (char c : s) {
      // Quotes are needed where the text could be split or misread on the way back: a b and c
      // become "a b",c with comma and double quote. With strictDelimiter_ blanks do not separate,
      // so they need no quotes.
      if (c == quoteChar || c == delimiter || (!strictDelimiter_ && isBlankOrControl(c))) {
        quote = true;
        break;
      }
    }
    if (i > 0) out += delimiter;
    out += quote ? AnsiQuotedStr(s, quoteChar) : s;
  }
  return out;
}

std::string TStrings::DelimitedText() const { return delimitedText(delimiter_, quoteChar_); }

// Parses in one pass with p as the read position. With comma and double quote, the text a, "b
// ""c""", gives three items: a, then b "c", then an empty one for the trailing comma. As in
// SetText, text must not point into this list, since it is cleared first.
void TStrings::setDelimitedText(std::string_view text, char delimiter, char quoteChar) {
  const std::size_t n = text.size();
  std::size_t p = 0;
  auto skipBlanks = [&] {
    // In strict mode blanks belong to the items and must not be skipped.
    if (strictDelimiter_) return;
    while (p < n && text[p] != '\0' && isBlankOrControl(text[p])) ++p;
  };
  BeginUpdate();
  try {
    Clear();
    skipBlanks();
    while (p < n) {
      std::string item;
      if (text[p] == quoteChar) {
        // Quoted item: doubled quotes stand for one; an unclosed quote runs to the end.
        ++p;
        while (p < n) {
          if (text[p] == quoteChar) {
            // Of two quote characters in a row the pair adds one to the item; a single one closes
            // it.
            if (p + 1 < n && text[p + 1] == quoteChar) {
              item += quoteChar;
              p += 2;
              continue;
            }
            ++p;
            break;
          }
          item += text[p++];
        }
      } else {
        std::size_t start = p;
        // A NUL byte is kept as part of the item (it ends nothing here).
        while (p < n && text[p] != delimiter &&
               (strictDelimiter_ || text[p] == '\0' || !isBlankOrControl(text[p])))
          ++p;
        item.assign(text.substr(start, p - start));
      }
      Add(item);
      // The delimiter is optional after an item, so without strict mode blanks alone separate: a b
      // gives two items.
      skipBlanks();
      if (p < n && text[p] == delimiter) {
        // A delimiter as the very last byte stands for one more empty item, which the outer loop
        // would miss because p then equals n.
        if (p + 1 == n) Add("");
        ++p;
        skipBlanks();
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::SetDelimitedText(std::string_view text) { setDelimitedText(text, delimiter_, quoteChar_); }

// Comma and double quote are fixed here whatever delimiter_ and quoteChar_ hold, but
// strictDelimiter_ still applies.
std::string TStrings::CommaText() const { return delimitedText(',', '"'); }

void TStrings::SetCommaText(std::string_view text) { setDelimitedText(text, ',', '"'); }

std::string TStrings::Names(int index) const {
  std::string scratch;
  std::string_view line = lineView(index, scratch);
  std::size_t p = line.find(nameValueSeparator_);
  return p == std::string_view::npos ? std::string() : std::string(line.substr(0, p));
}

// Empty means either that the name is absent or that its value is empty; IndexOfName tells the two
// apart.
std::string TStrings::Values(std::string_view name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

// An empty value removes the line: with "a=1" stored, setting a to "2" gives "a=2" and setting it
// to "" deletes it. A new name is appended through Add. Replacing an existing line uses
// SetStrings, which a sorted TStringList refuses.
void TStrings::SetValues(std::string_view name, std::string_view value) {
  int i = IndexOfName(name);
  if (!value.empty()) {
    std::string line = std::string(name) + nameValueSeparator_ + std::string(value);
    if (i < 0)
      Add(line);
    else
      SetStrings(i, line);
  } else if (i >= 0) {
    Delete(i);
  }
}

std::string TStrings::ValueFromIndex(int index) const {
  // A negative index, such as a failed lookup returns, gives an empty string; an index past the
  // end still goes to lineView.
  if (index < 0) return std::string();
  std::string scratch;
  std::string_view line = lineView(index, scratch);
  std::size_t p = line.find(nameValueSeparator_);
  return p == std::string_view::npos ? std::string() : std::string(line.substr(p + 1));
}

void TStrings::SetValueFromIndex(int index, std::string_view value) {
  if (!value.empty()) {
    // A negative index appends a line first. It has no name, so the value "v" with '=' as
    // separator is stored as "=v".
    if (index < 0) index = Add("");
    SetStrings(index, Names(index) + nameValueSeparator_ + std::string(value));
  } else if (index >= 0) {
    Delete(index);
  }
}

// The file is read before SetText clears anything, so if ReadFileBytes throws, the list keeps its
// lines.
void TStrings::LoadFromFile(const std::string& fileName) { SetText(ReadFileBytes(fileName)); }

void TStrings::SaveToFile(const std::string& fileName) const { WriteFileBytes(fileName, Text()); }

void TStrings::BeginUpdate() {
  // Called before the count rises, because TStringList's Changing stays silent unless the count is
  // 0. EndUpdate mirrors this by lowering the count first.
  if (updateCount_ == 0) SetUpdateState(true);
  ++updateCount_;
}

void TStrings::EndUpdate() {
  // A surplus EndUpdate is ignored, so the count cannot go negative.
  if (updateCount_ <= 0) return;
  --updateCount_;
  if (updateCount_ == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

// Records the number and reserves no memory; a value below the current Count throws.
void TStrings::SetCapacity(int capacity) {
  if (capacity < Count()) throw EStringListError(Format("List capacity out of bounds (%d)", {capacity}));
  capacity_ = capacity;
}

std::vector<std::string> TStrings::ToVector() const {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(Count()));
  for (int i = 0, n = Count(); i < n; ++i) out.push_back(Strings(i));
  return out;
}

void TStrings::Assign(const TPersistent* source) {
  if (auto* src = dynamic_cast<const TStrings*>(source)) {
    // Without this return, Clear would empty the source as well.
    if (src == this) return;
    BeginUpdate();
    try {
      Clear();
      // The format settings are copied along with the lines. AddStrings opens a nested update, so
      // listeners still get one pair of events for the whole assignment.
      lineBreak_ = src->lineBreak_;
      delimiter_ = src->delimiter_;
      quoteChar_ = src->quoteChar_;
      nameValueSeparator_ = src->nameValueSeparator_;
      strictDelimiter_ = src->strictDelimiter_;
      AddStrings(*src);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  TPersistent::Assign(source);
}

int TStrings::CompareStrings(std::string_view a, std::string_view b) const { return AnsiCompareText(a, b); }

// ================================================================ TStringList

TStringList::~TStringList() {
  // With the handlers cleared first, nothing that happens while the objects are freed can notify a
  // listener about a list being torn down.
  onChange_ = nullptr;
  onChanging_ = nullptr;
  if (ownsObjects_)
    for (Item& item : items_) delete item.object;
}

std::string TStringList::Strings(int index) const { return (*this)[index]; }

// Returns a view straight into the stored item and leaves scratch unused; it is valid until the
// list is changed.
std::string_view TStringList::lineView(int index, std::string&) const { return (*this)[index]; }

const std::string& TStringList::operator[](int index) const {
  checkIndex(index);
  return items_[static_cast<std::size_t>(index)].text;
}

void TStringList::SetStrings(int index, const std::string& s) {
  // New text at a fixed place could break the order that Find's binary search relies on.
  if (sorted_) throw EStringListError(std::string(kSortedListError));
  checkIndex(index);
  Changing();
  items_[static_cast<std::size_t>(index)].text = s;
  Changed();
}

TObject* TStringList::Objects(int index) const {
  checkIndex(index);
  return items_[static_cast<std::size_t>(index)].object;
}

void TStringList::SetObjects(int index, TObject* obj) {
  checkIndex(index);
  Changing();
  Item& item = items_[static_cast<std::size_t>(index)];
  // An owned object is freed when another replaces it; the comparison keeps setting the same
  // pointer again from freeing the object being stored. Sorted lists allow this call, as the order
  // depends on text alone.
  if (ownsObjects_ && item.object != obj) delete item.object;
  item.object = obj;
  Changed();
}

void TStringList::Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const std::string& s, TObject* obj) {
  if (sorted_) throw EStringListError(std::string(kSortedListError));
  // An index equal to Count is valid and appends.
  if (index < 0 || index > Count()) IndexError(index);
  insertItem(index, s, obj);
}

// Makes no checks of its own: callers must pass an index from 0 to Count and, in a sorted list,
// the place Find gave.
void TStringList::insertItem(int index, const std::string& s, TObject* obj) {
  Changing();
  items_.insert(items_.begin() + index, Item{s, obj});
  Changed();
}

void TStringList::insertItem(int index, std::string&& s, TObject* obj) {
  Changing();
  items_.insert(items_.begin() + index, Item{std::move(s), obj});
  Changed();
}

void TStringList::reserveLines(std::size_t n) {
  // A hint only: never more than the text could hold, and the list may hold more already.
  items_.reserve(items_.size() + n);
}

void TStringList::addTextLine(std::string&& line) {
  // A sorted list needs Add for the position and the duplicate rule. Otherwise the line goes to
  // the end and its text is moved, not copied.
  if (sorted_) {
    Add(line);
    return;
  }
  insertItem(Count(), std::move(line), nullptr);
}

void TStringList::Delete(int index) {
  checkIndex(index);
  Changing();
  TObject* obj = items_[static_cast<std::size_t>(index)].object;
  // The item leaves the list before its object is freed, so a destructor that looks at the list no
  // longer finds it.
  items_.erase(items_.begin() + index);
  if (ownsObjects_) delete obj;
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  std::vector<Item> old;
  // Swapping into a local empties items_ before any object is freed. An already empty list
  // returned above without events.
  old.swap(items_);
  if (ownsObjects_)
    for (Item& item : old) delete item.object;
  Changed();
}

int TStringList::Add(const std::string& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const std::string& s, TObject* obj) {
  int index;
  if (!sorted_) {
    // Unsorted lists append and never look at duplicates_.
    index = Count();
  } else if (Find(s, index)) {
    switch (duplicates_) {
      case dupIgnore:
        // Returns the line already there; obj is neither stored nor freed.
        return index;
      case dupError:
        throw EStringListError(std::string(kDuplicateString));
      case dupAccept:
        // The new line goes in before the first equal one, because Find's index points there.
        break;
    }
  }
  insertItem(index, s, obj);
  return index;
}

void TStringList::Exchange(int index1, int index2) {
  if (sorted_) throw EStringListError(std::string(kSortedListError));
  checkIndex(index1);
  checkIndex(index2);
  Changing();
  std::swap(items_[static_cast<std::size_t>(index1)], items_[static_cast<std::size_t>(index2)]);
  Changed();
}

void TStringList::Move(int curIndex, int newIndex) {
  if (sorted_) throw EStringListError(std::string(kSortedListError));
  TStrings::Move(curIndex, newIndex);
}

bool TStringList::ownComparison() const noexcept {
  // Only a list of exactly this class is known to compare as CompareStrings
  // above does; a descendant may override it.
  return typeid(*this) == typeid(TStringList);
}

bool TStringList::sameStrings(std::string_view a, std::string_view b, bool own) const {
  // The collation finds two strings equal exactly when they are the same
  // bytes (case-sensitive) or the same letters but for case.
  if (own) return caseSensitive_ ? a == b : AnsiSameText(a, b);
  return CompareStrings(a, b) == 0;
}

int TStringList::IndexOf(std::string_view s) const {
  if (sorted_) {
    int index;
    // In a sorted list this is a binary search, and with equal lines it gives the first of them.
    return Find(s, index) ? index : -1;
  }
  // The base loop, without copying each line.
  const bool own = ownComparison();
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (sameStrings(items_[i].text, s, own)) return static_cast<int>(i);
  return -1;
}

int TStringList::IndexOfName(std::string_view name) const {
  const char sep = NameValueSeparator();
  const bool own = ownComparison();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    std::string_view line = items_[i].text;
    // A line shorter than the name and its separator cannot match.
    if (own && line.size() <= name.size()) continue;
    std::size_t p = line.find(sep);
    if (p != std::string_view::npos && sameStrings(line.substr(0, p), name, own)) return static_cast<int>(i);
  }
  return -1;
}

// The lines must be in CompareStrings order. For b in a, b, b, d: mid 1 matches and hi becomes 0,
// mid 0 is smaller and lo becomes 1, so index is 1, the first b. When nothing matches, index is
// where s belongs, from 0 to Count.
bool TStringList::Find(std::string_view s, int& index) const {
  bool found = false;
  int lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int c = CompareStrings(items_[static_cast<std::size_t>(mid)].text, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;  // equal lines: go on left, so index ends on the first of them
      if (c == 0) found = true;
    }
  }
  index = lo;
  return found;
}

// Sorts indexes and moves the items afterwards, so less reads them at their old places: c, a, b
// gives the order 1, 2, 0. Equal lines keep their relative order, and if less throws, items_ is
// still untouched.
void TStringList::sortWith(const std::function<bool(int, int)>& less) {
  std::vector<int> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), less);
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  for (int i : order) sorted.push_back(std::move(items_[static_cast<std::size_t>(i)]));
  items_ = std::move(sorted);
}

void TStringList::Sort() {
  // With sorted_ set the lines are taken to be in order already, so a caller that needs a new sort
  // must lower the flag first.
  if (sorted_ || items_.size() < 2) return;
  Changing();
  sortWith([this](int a, int b) {
    return CompareStrings(items_[static_cast<std::size_t>(a)].text, items_[static_cast<std::size_t>(b)].text) < 0;
  });
  Changed();
}

// Leaves sorted_ off, since an order made by compare need not be the one Find expects.
void TStringList::CustomSort(const TStringListSortCompare& compare) {
  if (sorted_ || items_.size() < 2) return;
  Changing();
  // The comparer sees the list as it was, indexes into it unchanged while sorting.
  sortWith([this, &compare](int a, int b) { return compare(*this, a, b) < 0; });
  Changed();
}

void TStringList::SetSorted(bool sorted) {
  if (sorted_ == sorted) return;
  // Sorting has to come before the flag is set, as Sort returns at once when sorted_ is true.
  // Turning the flag off leaves the lines where they are.
  if (sorted) Sort();
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool v) {
  if (caseSensitive_ == v) return;
  caseSensitive_ = v;
  if (sorted_) {
    // The comparison has just changed, so the old order may no longer suit Find. The flag is
    // lowered for the call because Sort does nothing on a list marked sorted.
    sorted_ = false;
    Sort();
    sorted_ = true;
  }
}

// This one choice governs sorting, Find and the IndexOf and IndexOfName lookups, so they agree on
// which lines are equal.
int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  return caseSensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

// BeginUpdate and EndUpdate call this while the count is 0, so the event passes the test in
// Changing or Changed.
void TStringList::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

void TStringList::Changed() {
  // Inside an update the event is dropped, not queued; the outermost EndUpdate sends a single one,
  // even if nothing was edited.
  if (UpdateCount() == 0 && onChange_) onChange_(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && onChanging_) onChanging_(this);
}

}  // namespace quorvix
