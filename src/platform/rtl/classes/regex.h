#pragma once
// Regular expressions over PCRE2 (8-bit code units, Windows-1252 text).
// Patterns compile with character tables for Windows-1252 (accented letters
// are letters and fold case), with CR, LF and CR LF all ending a line, and
// match refusing the empty match. A pattern that does not compile raises
// ERegularExpressionError "Error in regular expression at offset %d: %s"
// (offset in bytes from 0, PCRE2's message); a match that PCRE2 gives up on
// (match or depth limit) raises ERegularExpressionError too.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/exception.h"

namespace quorvix {

struct TRegexOptions {
  bool caseless = false;   // as (?i)
  bool multiline = false;  // as (?m): ^ and $ at every line
  bool dotAll = false;     // as (?s)
  bool extended = false;   // as (?x)
  bool anchored = false;   // the match must start at the start offset
};

// One successful match. Offsets are 0-based byte positions in the subject.
struct TRegexMatch {
  struct Group {
    bool matched = false;
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  std::string_view subject;
  std::vector<Group> groups;  // [0] is the whole match

  std::size_t Position() const noexcept { return groups.empty() ? 0 : groups[0].offset; }
  std::size_t Length() const noexcept { return groups.empty() ? 0 : groups[0].length; }
  std::string Value() const { return Text(0); }
  int GroupCount() const noexcept { return groups.empty() ? 0 : static_cast<int>(groups.size()) - 1; }
  // Text of group i ('' when it did not take part or does not exist).
  std::string Text(int group) const;
};

class TRegularExpression {
public:
  explicit TRegularExpression(std::string_view pattern, TRegexOptions options = {});
  ~TRegularExpression();
  TRegularExpression(TRegularExpression&&) noexcept;
  TRegularExpression& operator=(TRegularExpression&&) noexcept;

  const std::string& Pattern() const noexcept { return pattern_; }
  int CaptureCount() const noexcept;
  // Number of a named group, or -1.
  int GroupNumber(std::string_view name) const;

  // First non-empty match at or after startOffset; the match refers to subject.
  bool Match(std::string_view subject, TRegexMatch& match, std::size_t startOffset = 0) const;
  bool IsMatch(std::string_view subject, std::size_t startOffset = 0) const;
  // Every non-overlapping non-empty match, left to right.
  std::vector<TRegexMatch> MatchAll(std::string_view subject) const;

private:
  struct Impl;
  std::string pattern_;
  std::unique_ptr<Impl> impl_;
};

// An ordered list of compiled patterns searched together: the match that
// starts earliest in the text wins, the earlier pattern among those starting
// at the same place; the search stops early at a match at the very start.
class TRegularExpressionList {
public:
  TRegularExpressionList() = default;
  // Compiles and appends; returns its index.
  int Add(std::string_view pattern, TRegexOptions options = {});
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  const TRegularExpression& Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  void Clear() noexcept { items_.clear(); }

  // Index of the winning pattern (-1 when none matches); match gets its match.
  int Find(std::string_view subject, TRegexMatch* match = nullptr) const;

private:
  std::vector<TRegularExpression> items_;
};

// The 1088-byte PCRE2 character tables for Windows-1252 (built once).
const unsigned char* Cp1252RegexTables() noexcept;

}  // namespace quorvix
