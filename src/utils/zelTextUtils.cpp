/*
 * Byte-wise text helpers that keep no state; each byte counts as one character.
 */
#include "utils/zelTextUtils.h"

#include <string>

namespace quorvix {

bool StartsWithBytes(std::string_view text, std::string_view bytes, int& afterIndex) {
  if (bytes.empty() || bytes.size() > text.size() || text.substr(0, bytes.size()) != bytes)
    return false;
  // A three-byte match gives 4, so a caller removes afterIndex - 1 bytes. On a false return
  // afterIndex keeps its old value.
  afterIndex = static_cast<int>(bytes.size()) + 1;
  return true;
}

std::string RemoveAccents(std::string_view text) {
  // The two tables pair by index, so an entry must be added to both at the same place: \xE1 at
  // index 0 becomes 'a'. One byte replaces one byte, so the length stays.
  static constexpr std::string_view kSource =
      "\xE1\xE9\xED\xF3\xFA\xE0\xE8\xEC\xF2\xF9\xE2\xEA\xEE\xF4\xFB\xE4\xEB\xEF\xF6\xFC\xE3\xF5"
      "\xF1\xE7\xC1\xC9\xCD\xD3\xDA\xC0\xC8\xCC\xD2\xD9\xC2\xCA\xCE\xD4\xDB\xC4\xCB\xCF\xD6\xDC"
      "\xC3\xD5\xD1\xC7\xBA\xAA";
  static constexpr std::string_view kTarget = "aeiouaeiouaeiouaeiouaoncAEIOUAEIOUAEIOUAEIOUAONCoa";
  static_assert(kSource.size() == 50 && kTarget.size() == 50);
  std::string out(text);
  for (char& c : out) {
    const std::size_t at = kSource.find(c);
    if (at != std::string_view::npos) c = kTarget[at];
  }
  return out;
}

}  // namespace quorvix
