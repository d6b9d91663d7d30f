#pragma once
// Maps keyed by field or column name that match names the way AnsiSameText
// does (the Windows-1252 letters, case-insensitively), so that wide tables
// find their fields in constant time and without a key string per lookup.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/rtl/sysutils/strings.h"

namespace quorvix::dbimpl {

// The byte AnsiSameText compares in place of c.
unsigned char foldName(unsigned char c) noexcept;

struct NameHash {
  using is_transparent = void;
  // Not noexcept on purpose: libstdc++ then keeps each key's hash in its
  // node instead of hashing keys again while walking a bucket or rehashing.
  std::size_t operator()(std::string_view name) const;
};

struct NameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return AnsiSameText(a, b); }
};

template <class V>
using NameMap = std::unordered_map<std::string, V, NameHash, NameEqual>;

}  // namespace quorvix::dbimpl
