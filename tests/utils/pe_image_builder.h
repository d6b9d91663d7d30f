/*
 * Assembles, in memory, a minimal PE file whose resource section carries version information.
 * Everything is built in std::string used as a byte buffer: values are appended in little-endian
 * order, and sizes or offsets not known yet are written as zeros and patched later. Version blocks
 * nest from the innermost strings outwards, and the finished block becomes the data of a resource
 * tree, which is then wrapped in headers for a 32-bit or 64-bit image. Positions are kept as
 * offsets, not pointers, because the buffers grow and may move.
 */
#pragma once
// Builds small Windows PE images with a version resource, for the tests of the
// version-information reader.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvix::testing {

// Appends the low byte first: 0x04E40416 becomes 16 04 E4 04. From the ninth byte on it writes
// zeros, because shifting a 64-bit value by 64 or more is undefined; the 12-byte zero run in the
// image header depends on this.
inline void putLe(std::string& s, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(i < 8 ? static_cast<char>((v >> (8 * i)) & 0xFF) : 0);
}
// Overwrites bytes that already exist, so the range must lie inside the string, and the width may
// not exceed 8.
inline void setLe(std::string& s, std::size_t at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Pads relative to the start of this buffer. Nested blocks stay aligned because a parent pads
// itself before appending each one.
inline void pad4(std::string& s) {
  while (s.size() % 4) s.push_back('\0');
}
// UTF-16LE with a two-byte terminator: "AB" becomes 41 00 42 00 00 00.
inline std::string utf16z(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) putLe(out, c, 2);
  putLe(out, 0, 2);
  return out;
}

// One VS_VERSIONINFO node: length, value length, type, key, value, children.
inline std::string verBlock(std::u16string_view key, std::string_view value,
                            std::uint16_t valueLength, std::uint16_t type,
                            const std::vector<std::string>& children = {}) {
  std::string b;
  // The length is a placeholder until the children are in.
  putLe(b, 0, 2);
  putLe(b, valueLength, 2);
  putLe(b, type, 2);
  b += utf16z(key);
  pad4(b);
  b += value;
  for (const std::string& c : children) {
    pad4(b);
    b += c;
  }
  // Covers the header, the value and all children, but not the padding a parent adds after this
  // block. The field has 16 bits, so a block must stay below 65536 bytes.
  setLe(b, 0, b.size(), 2);
  return b;
}

// For text the value length counts UTF-16 units including the terminator, not bytes: "1.0" gives
// 4, although it occupies 8 bytes.
inline std::string verString(std::u16string_view key, std::u16string_view value) {
  return verBlock(key, utf16z(value), static_cast<std::uint16_t>(value.size() + 1), 1);
}

using StringTable = std::pair<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>>;

// Combines the 52-byte fixed part, one block for each string table and the translation entry. An
// empty table list still gives a valid nesting, with a StringFileInfo that has no children.
inline std::string versionInfo(const std::vector<StringTable>& tables) {
  std::string fixed;
  putLe(fixed, 0xFEEF04BD, 4);
  putLe(fixed, 0x00010000, 4);
  fixed.resize(52, '\0');
  std::vector<std::string> tableBlocks;
  for (const auto& [name, items] : tables) {
    std::vector<std::string> strings;
    for (const auto& [k, v] : items) strings.push_back(verString(k, v));
    tableBlocks.push_back(verBlock(name, "", 0, 1, strings));
  }
  std::string translation;
  // The low word 0x0416 is the language and the high word 0x04E4 is code page 1252. The value is
  // binary, so its length of 4 is in bytes.
  putLe(translation, 0x04E40416, 4);
  std::string var = verBlock(u"VarFileInfo", "", 0, 1,
                             {verBlock(u"Translation", translation, 4, 0)});
  return verBlock(u"VS_VERSION_INFO", fixed, 52, 0,
                  {verBlock(u"StringFileInfo", "", 0, 1, tableBlocks), var});
}

struct ResourceType {
  std::uint32_t type;                                       // 16 is RT_VERSION
  std::vector<std::pair<std::uint16_t, std::string>> langs;  // language id, data
};

// A PE image whose one section ".rsrc" (address 0x1000, file offset 0x200)
// holds a resource tree: type -> name id 1 -> languages -> data.
inline std::string peImage(bool pe64, const std::vector<ResourceType>& types) {
  constexpr std::uint32_t kSectionRva = 0x1000, kSectionRaw = 0x200;
  // Resource section: directories first, then data entries, then data.
  std::string rsrc;
  // Reserves a directory of 16 header bytes plus 8 for each id entry and returns its offset. Entry
  // i therefore starts at offset + 16 + i * 8, which the code below uses to fill it in.
  auto dir = [&](std::uint16_t idEntries) {
    std::size_t at = rsrc.size();
    rsrc.append(12, '\0');
    putLe(rsrc, 0, 2);
    putLe(rsrc, idEntries, 2);
    rsrc.append(std::size_t{idEntries} * 8, '\0');
    return at;
  };
  std::size_t root = dir(static_cast<std::uint16_t>(types.size()));
  std::vector<std::pair<std::size_t, std::size_t>> dataEntries;  // entry pos, type/lang index
  std::vector<const std::string*> blobs;
  for (std::size_t t = 0; t < types.size(); ++t) {
    std::size_t name = dir(1);
    setLe(rsrc, root + 16 + t * 8, types[t].type, 4);
    // The high bit marks the target as another directory. The offset counts from the start of the
    // section, not of the image.
    setLe(rsrc, root + 16 + t * 8 + 4, 0x80000000u | name, 4);
    std::size_t lang = dir(static_cast<std::uint16_t>(types[t].langs.size()));
    setLe(rsrc, name + 16, 1, 4);
    setLe(rsrc, name + 20, 0x80000000u | lang, 4);
    for (std::size_t l = 0; l < types[t].langs.size(); ++l) {
      setLe(rsrc, lang + 16 + l * 8, types[t].langs[l].first, 4);
      // The data entries come after all directories, so their offsets are unknown here. The slot
      // is remembered and filled in by the next loop.
      dataEntries.push_back({lang + 16 + l * 8 + 4, blobs.size()});
      blobs.push_back(&types[t].langs[l].second);
    }
  }
  std::vector<std::size_t> entryPos;
  for (auto& [slot, index] : dataEntries) {
    // Without the high bit the slot points to a data entry, a leaf of the tree.
    setLe(rsrc, slot, rsrc.size(), 4);
    entryPos.push_back(rsrc.size());
    rsrc.append(16, '\0');
  }
  for (std::size_t i = 0; i < blobs.size(); ++i) {
    pad4(rsrc);
    // Unlike the directory offsets, a data entry holds an address relative to the image, hence the
    // added section address.
    setLe(rsrc, entryPos[i], kSectionRva + rsrc.size(), 4);
    setLe(rsrc, entryPos[i] + 4, blobs[i]->size(), 4);
    setLe(rsrc, entryPos[i] + 8, 1252, 4);
    rsrc += *blobs[i];
  }
  // Taken before the padding: the headers give this as the size in memory and of the resource
  // directory, while the size in the file is the padded multiple of 0x200.
  const std::size_t rsrcSize = rsrc.size();
  while (rsrc.size() % 0x200) rsrc.push_back('\0');

  std::string img(0x40, '\0');
  img[0] = 'M';
  img[1] = 'Z';
  setLe(img, 0x3C, 0x40, 4);
  img += std::string("PE\0\0", 4);
  // The fixed fields plus 16 data directories of 8 bytes: 112 + 128 = 240, or 96 + 128 = 224.
  const std::uint16_t optSize = pe64 ? 240 : 224;
  putLe(img, pe64 ? 0x8664 : 0x14C, 2);  // machine
  putLe(img, 1, 2);                      // sections
  putLe(img, 0, 12);
  putLe(img, optSize, 2);
  putLe(img, 0x2102, 2);
  std::size_t opt = img.size();
  img.append(optSize, '\0');
  setLe(img, opt, pe64 ? 0x20B : 0x10B, 2);
  const std::size_t count = opt + (pe64 ? 108 : 92);
  setLe(img, count, 16, 4);
  // The directories start 4 bytes after their count. Skipping two of 8 bytes reaches the third,
  // which is the resource directory.
  const std::size_t res = opt + (pe64 ? 112 : 96) + 16;
  setLe(img, res, kSectionRva, 4);
  setLe(img, res + 4, rsrcSize, 4);
  std::string sec(".rsrc\0\0\0", 8);
  putLe(sec, rsrcSize, 4);
  putLe(sec, kSectionRva, 4);
  putLe(sec, rsrc.size(), 4);
  putLe(sec, kSectionRaw, 4);
  sec.append(16, '\0');
  img += sec;
  // The 64-bit headers end at 64 + 24 + 240 + 40 = 368 bytes, below 512, so this only pads up to
  // the section's file offset and cuts nothing off.
  img.resize(kSectionRaw, '\0');
  img += rsrc;
  return img;
}

// An image with one version resource of language 0x0416.
inline std::string peWithVersion(bool pe64, const std::vector<StringTable>& tables) {
  return peImage(pe64, {{16, {{0x0416, versionInfo(tables)}}}});
}

}  // namespace quorvix::testing
