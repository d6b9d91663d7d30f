/*
 * Checks BSTR memory directly as well as through the API: a four-byte count of bytes sits before
 * the text and a null unit follows it. Lengths come from that prefix and not from a search for a
 * terminator, so strings may hold nulls and odd byte counts. The reallocation test keeps a raw
 * BSTR, whose pointer those calls replace in place. The last tests cover Windows-1252 conversion
 * and the text form of GUIDs.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/com/com.h"

using namespace quorvix::com;

namespace {

// memcpy reads the prefix without breaking aliasing rules. b must not be null, since the address
// is computed from it.
std::uint32_t prefixOf(BSTR b) {
  std::uint32_t n;
  std::memcpy(&n, reinterpret_cast<const unsigned char*>(b) - 4, 4);
  return n;
}

TEST(Bstr, LayoutIsByteLengthPrefixTextAndNullUnit) {
  BstrPtr b(SysAllocString(u"Olá"));
  ASSERT_NE(b.get(), nullptr);
  // Three units of two bytes each give 6; the terminator is not counted.
  EXPECT_EQ(prefixOf(b.get()), 6u);
  EXPECT_EQ(SysStringLen(b.get()), 3u);
  EXPECT_EQ(SysStringByteLen(b.get()), 6u);
  EXPECT_EQ(b.get()[3], u'\0');
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.get()) % alignof(OLECHAR), 0u);
}

TEST(Bstr, NullReadsAsEmpty) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(BstrToAnsi(nullptr), "");
  EXPECT_TRUE(BstrView(nullptr).empty());
  SysFreeString(nullptr);  // no-op
}

TEST(Bstr, LengthCountsEmbeddedNulls) {
  const char16_t text[] = {u'a', 0, u'b'};
  BstrPtr b(SysAllocStringLen(text, 3));
  EXPECT_EQ(SysStringLen(b.get()), 3u);
  EXPECT_EQ(BstrView(b.get()), std::u16string_view(text, 3));
  // Without source text the units are zero.
  BstrPtr z(SysAllocStringLen(nullptr, 4));
  EXPECT_EQ(SysStringLen(z.get()), 4u);
  EXPECT_EQ(BstrView(z.get()), std::u16string(4, u'\0'));
  BstrPtr empty(SysAllocStringLen(nullptr, 0));
  ASSERT_NE(empty.get(), nullptr);
  EXPECT_EQ(SysStringLen(empty.get()), 0u);
  EXPECT_EQ(empty.get()[0], u'\0');
}

TEST(Bstr, ByteLengthsEvenAndOdd) {
  const char bytes[] = "\x01\x02\x03\x04\x05";
  struct Case {
    UINT len;
    // Whole 16-bit units in len bytes, rounded down: 5 bytes hold 2 units and one spare byte.
    UINT units;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}};
  for (const Case& c : cases) {
    BstrPtr b(SysAllocStringByteLen(bytes, c.len));
    ASSERT_NE(b.get(), nullptr);
    EXPECT_EQ(SysStringByteLen(b.get()), c.len) << c.len;
    EXPECT_EQ(SysStringLen(b.get()), c.units) << c.len;
    const auto* raw = reinterpret_cast<const unsigned char*>(b.get());
    EXPECT_EQ(std::memcmp(raw, bytes, c.len), 0);
    // Two zero bytes follow the content, so an odd length still ends in a null unit.
    EXPECT_EQ(raw[c.len], 0);
    EXPECT_EQ(raw[c.len + 1], 0);
  }
  // Bytes are placed little-endian into units.
  BstrPtr b(SysAllocStringByteLen("\x34\x12\x78", 3));
  // 0x34 is the low byte and 0x12 the high one; the third byte, 0x78, is only half a unit.
  EXPECT_EQ(b.get()[0], char16_t(0x1234));
}

TEST(Bstr, ReAllocReplacesAndMayReadTheOldString) {
  BSTR b = SysAllocString(u"hello world");
  // Freeing the old string before copying would read released memory here.
  ASSERT_TRUE(SysReAllocString(&b, b + 6));  // the source lies inside the old string
  EXPECT_EQ(BstrView(b), u"world");
  ASSERT_TRUE(SysReAllocStringLen(&b, b, 3));
  EXPECT_EQ(BstrView(b), u"wor");
  ASSERT_TRUE(SysReAllocStringLen(&b, nullptr, 2));
  EXPECT_EQ(SysStringLen(b), 2u);
  // A null source gives a null BSTR here, unlike the length form above, which made two units. It
  // also leaves b with nothing to free.
  ASSERT_TRUE(SysReAllocString(&b, nullptr));
  EXPECT_EQ(b, nullptr);
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

TEST(Bstr, AnsiConversionsUseWindows1252) {
  BstrPtr b(AnsiToBstr("a\xE7\x80"));  // ç and the euro sign
  EXPECT_EQ(BstrView(b.get()), u"aç€");
  EXPECT_EQ(BstrToAnsi(b.get()), "a\xE7\x80");
  BstrPtr other(SysAllocString(u"\u4E2D"));
  EXPECT_EQ(BstrToAnsi(other.get()), "?");
}

TEST(Guid, TextFormRoundTripsWithoutCase) {
  EXPECT_EQ(GuidToString(CLSID_Quorvix), "{F0ACD5F0-98BA-4B91-B542-3224466525E6}");
  EXPECT_EQ(GuidToString(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
  GUID g;
  ASSERT_TRUE(TryStringToGuid(std::string_view("{af3b31df-193c-446e-8534-d7abd2a3e57d}"), g));
  EXPECT_EQ(g, IID_IQuorvix);
  ASSERT_TRUE(TryStringToGuid(std::u16string_view(u"{2053DE5D-18FB-46E9-A6B3-FD0030866323}"), g));
  EXPECT_EQ(g, LIBID_Quorvix_events);
  // The fourth text still has 38 characters, because a second brace makes up for the missing
  // hyphen, so a check of length alone would accept it.
  for (std::string_view bad : {"", "2053DE5D-18FB-46E9-A6B3-FD0030866323", "{2053DE5D-18FB-46E9-A6B3-FD003086632}",
                               "{2053DE5D-18FB-46E9-A6B3FD0030866323}}", "{2053DE5D-18FB-46E9-A6B3-FD003086632G}",
                               "{2053DE5D+18FB-46E9-A6B3-FD0030866323}"})
    EXPECT_FALSE(TryStringToGuid(bad, g)) << bad;
}

}  // namespace
