// BSTR allocation: a 32-bit byte length, the UTF-16 units, and a terminating
// null unit. The pointer handed out addresses the first unit, four bytes into
// the block.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/com/com.h"
#include "platform/rtl/sysutils/codepage.h"

namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);

// Room for the prefix, byteLen bytes and two zero bytes; never more than the
// prefix can count.
BSTR allocBytes(const void* src, std::size_t byteLen) noexcept {
  // Keeps the 32-bit prefix from truncating the length, and the sum passed to malloc from wrapping
  // where size_t has 32 bits.
  if (byteLen > std::numeric_limits<std::uint32_t>::max() - kPrefix - sizeof(OLECHAR)) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + byteLen + sizeof(OLECHAR)));
  if (!block) return nullptr;
  auto len32 = static_cast<std::uint32_t>(byteLen);
  std::memcpy(block, &len32, kPrefix);
  unsigned char* text = block + kPrefix;
  // Without a source the text is zeroed, so a caller can ask for a buffer of a given length and
  // fill it later. A length of 0 still gives a real, empty string.
  if (src)
    std::memcpy(text, src, byteLen);
  else
    std::memset(text, 0, byteLen);
  // Written byte by byte because a string made from an odd number of bytes puts the terminator at
  // an odd address.
  text[byteLen] = 0;
  text[byteLen + 1] = 0;
  return reinterpret_cast<BSTR>(text);
}

std::uint32_t byteLength(BSTR b) noexcept {
  // A null BSTR counts as an empty string, so the length functions and BstrView accept it.
  if (!b) return 0;
  std::uint32_t len;
  std::memcpy(&len, reinterpret_cast<const unsigned char*>(b) - kPrefix, kPrefix);
  return len;
}

std::size_t unitLength(const OLECHAR* s) noexcept {
  std::size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* psz) noexcept {
  // Null stays null here, whereas SysAllocStringLen turns a null source into a zeroed string.
  if (!psz) return nullptr;
  return allocBytes(psz, unitLength(psz) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) noexcept {
  return allocBytes(strIn, std::size_t(ui) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* psz, UINT len) noexcept { return allocBytes(psz, len); }

// On failure the old string stays in place and valid. A null psz succeeds: it frees the old string
// and leaves null.
INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) noexcept {
  if (!pbstr) return FALSE;
  // psz may point into the old string: allocate before freeing.
  BSTR fresh = psz ? allocBytes(psz, unitLength(psz) * sizeof(OLECHAR)) : nullptr;
  if (psz && !fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) noexcept {
  if (!pbstr) return FALSE;
  // The new string is complete before the old one goes, so psz may point into the old one and a
  // failed allocation loses nothing.
  BSTR fresh = allocBytes(psz, std::size_t(len) * sizeof(OLECHAR));
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

void SysFreeString(BSTR bstrString) noexcept {
  // malloc returned the address of the prefix, so that is what free must get, not the text
  // pointer.
  if (bstrString) std::free(reinterpret_cast<unsigned char*>(bstrString) - kPrefix);
}

// An odd byte count rounds down: 5 bytes are 2 units.
UINT SysStringLen(BSTR pbstr) noexcept { return byteLength(pbstr) / sizeof(OLECHAR); }

UINT SysStringByteLen(BSTR bstr) noexcept { return byteLength(bstr); }

}  // extern "C"

namespace quorvix::com {

// The view borrows the string and is valid only until it is freed. Its length comes from the
// prefix, so embedded null units are kept.
std::u16string_view BstrView(BSTR b) noexcept {
  if (!b) return {};
  return {b, SysStringLen(b)};
}

std::string BstrToAnsi(BSTR b) { return Utf16ToAnsi(BstrView(b)); }

BSTR Utf16ToBstr(std::u16string_view text) {
  // Checked before the cast to UINT, which would silently shorten the length. The caller owns the
  // result and frees it with SysFreeString.
  if (text.size() > std::numeric_limits<UINT>::max() / sizeof(OLECHAR)) throw std::bad_alloc();
  BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!b) throw std::bad_alloc();
  return b;
}

BSTR AnsiToBstr(std::string_view ansi) { return Utf16ToBstr(AnsiToUtf16(ansi)); }

namespace {
int hexValue(char16_t c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

template <class Char>
bool parseGuid(std::basic_string_view<Char> s, GUID& guid) noexcept {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (s.size() != 38 || s[0] != '{' || s[37] != '}') return false;
  unsigned char bytes[16];
  int n = 0;
  // Starting at 1 and moving two digits at a time, the index lands exactly on the dashes at 9, 14,
  // 19 and 24, and 4+2+2+2+6 pairs fill the 16 bytes.
  for (std::size_t i = 1; i < 37;) {
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (s[i] != '-') return false;
      ++i;
      continue;
    }
    int hi = hexValue(char16_t(s[i])), lo = hexValue(char16_t(s[i + 1]));
    if (hi < 0 || lo < 0) return false;
    bytes[n++] = static_cast<unsigned char>(hi * 16 + lo);
    i += 2;
  }
  // guid is written only after the whole text has proved valid, so a false result leaves it
  // untouched. The shifts give the same value on any byte order.
  guid.Data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
               bytes[3];
  guid.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  guid.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  std::memcpy(guid.Data4, bytes + 8, 8);
  return true;
}
}  // namespace

std::string GuidToString(const GUID& g) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s = "{";
  // Writes the highest digit first with leading zeros: 0x1F in 4 digits comes out as 001F.
  auto put = [&](std::uint64_t v, int digits) {
    for (int i = digits - 1; i >= 0; --i) s += kHex[(v >> (4 * i)) & 0xF];
  };
  put(g.Data1, 8);
  s += '-';
  put(g.Data2, 4);
  s += '-';
  put(g.Data3, 4);
  s += '-';
  put(g.Data4[0], 2);
  put(g.Data4[1], 2);
  s += '-';
  for (int i = 2; i < 8; ++i) put(g.Data4[i], 2);
  s += '}';
  return s;
}

std::u16string GuidToUtf16(const GUID& guid) {
  std::string s = GuidToString(guid);
  return std::u16string(s.begin(), s.end());
}

bool TryStringToGuid(std::string_view text, GUID& guid) noexcept { return parseGuid(text, guid); }
bool TryStringToGuid(std::u16string_view text, GUID& guid) noexcept { return parseGuid(text, guid); }

namespace {
// Covers A to Z and the accented Latin-1 capitals, 0xC0 becoming 0xE0; 0xD7 is the multiplication
// sign and has no lower case. Other characters must match exactly.
char16_t foldCase(char16_t c) noexcept {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}
}  // namespace

bool SameNameNoCase(std::u16string_view a, std::u16string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  return true;
}

}  // namespace quorvix::com
