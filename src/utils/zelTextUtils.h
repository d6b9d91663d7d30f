#pragma once
// Text functions over Windows-1252 bytes.

#include <string>
#include <string_view>

namespace quorvix {

// True when bytes is non-empty, no longer than text and equals its start;
// afterIndex then receives the 1-based index of the byte after it.
bool StartsWithBytes(std::string_view text, std::string_view bytes, int& afterIndex);

// Folds the accented Portuguese letters and the ordinal indicators (Windows-1252)
// to plain letters; every other byte passes unchanged.
std::string RemoveAccents(std::string_view text);

}  // namespace quorvix
