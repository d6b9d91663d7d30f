#include "platform/db/names.h"

#include <array>
#include <cstdint>

namespace quorvix::dbimpl {

namespace {
// Copied from AnsiLowerChar, the folding AnsiSameText compares with, so
// names it calls equal hash alike by construction.
std::array<unsigned char, 256> buildFold() {
  std::array<unsigned char, 256> fold{};
  for (int c = 0; c < 256; ++c)
    fold[static_cast<std::size_t>(c)] = static_cast<unsigned char>(AnsiLowerChar(static_cast<char>(c)));
  return fold;
}

const std::array<unsigned char, 256>& foldTable() noexcept {
  static const std::array<unsigned char, 256> fold = buildFold();
  return fold;
}
}  // namespace

unsigned char foldName(unsigned char c) noexcept { return foldTable()[c]; }

std::size_t NameHash::operator()(std::string_view name) const {
  // FNV-1a over the folded bytes.
  const auto& fold = foldTable();
  std::uint64_t h = 14695981039346656037ull;
  for (char c : name) {
    h ^= fold[static_cast<unsigned char>(c)];
    h *= 1099511628211ull;
  }
  return static_cast<std::size_t>(h);
}

}  // namespace quorvix::dbimpl
