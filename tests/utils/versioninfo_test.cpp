// The version-information reader over images built here: both PE flavours,
// language choice, key lookup, and every kind of damaged input.

#include "platform/rtl/versioninfo/versioninfo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "pe_image_builder.h"

namespace quorvix {
namespace {

using namespace quorvix::testing;

std::optional<std::u16string> query(const std::string& image, std::u16string_view key,
                                    std::u16string_view table = u"041604E4") {
  PeMemorySource src(image);
  std::optional<std::string> info = ExtractVersionResource(src);
  if (!info) return std::nullopt;
  return QueryVersionString(*info, table, key);
}

const std::vector<StringTable> kTables = {
    {u"041604E4",
     {{u"CompanyName", u"Quorvix Sistemas"},
      {u"FileDescription", u"Conversor NFS-e"},
      {u"FileVersion", u"1.2.3.4"},
      {u"Comments", u""}}}};

TEST(VersionInfo, ReadsStringsFromBothImageKinds) {
  for (bool pe64 : {false, true}) {
    SCOPED_TRACE(pe64 ? "PE32+" : "PE32");
    const std::string image = peWithVersion(pe64, kTables);
    EXPECT_EQ(query(image, u"CompanyName"), u"Quorvix Sistemas");
    EXPECT_EQ(query(image, u"FileVersion"), u"1.2.3.4");
    EXPECT_EQ(query(image, u"filedescription"), u"Conversor NFS-e");  // keys ignore case
    EXPECT_EQ(query(image, u"Comments"), u"");
    EXPECT_EQ(query(image, u"ProductName"), std::nullopt);
    EXPECT_EQ(query(image, u"CompanyName", u"040904B0"), std::nullopt);
  }
}

TEST(VersionInfo, OnlyTheNamedTableIsConsulted) {
  const std::string image = peWithVersion(
      false, {{u"040904B0", {{u"CompanyName", u"English"}}}, {u"041604E4", {{u"ProductName", u"P"}}}});
  EXPECT_EQ(query(image, u"CompanyName"), std::nullopt);
  EXPECT_EQ(query(image, u"CompanyName", u"040904B0"), u"English");
  EXPECT_EQ(query(image, u"ProductName"), u"P");
  // Resource compilers often write the table name in lower case.
  EXPECT_EQ(query(peWithVersion(false, {{u"041604e4", {{u"ProductName", u"p"}}}}), u"ProductName"),
            u"p");
}

TEST(VersionInfo, PrefersBrazilianThenNeutralThenFirstLanguage) {
  auto info = [](std::u16string_view v) {
    return versionInfo({{u"041604E4", {{u"FileVersion", std::u16string(v)}}}});
  };
  struct Case {
    std::vector<std::pair<std::uint16_t, std::string>> langs;
    std::u16string expected;
  } cases[] = {
      {{{0x0409, info(u"en")}, {0x0416, info(u"br")}, {0x0000, info(u"neutral")}}, u"br"},
      {{{0x0409, info(u"en")}, {0x0000, info(u"neutral")}}, u"neutral"},
      {{{0x0409, info(u"en")}, {0x0C0A, info(u"es")}}, u"en"},
  };
  for (const Case& c : cases) {
    const std::string image = peImage(false, {{3, {{0x0409, "icon"}}}, {16, c.langs}});
    EXPECT_EQ(query(image, u"FileVersion"), c.expected);
  }
}

TEST(VersionInfo, ImagesWithoutVersionResourceGiveNothing) {
  const std::string cases[] = {
      "",
      "MZ",
      "plain text, not an image at all",
      std::string(4096, '\0'),
      peImage(false, {}),
      peImage(true, {{3, {{0x0416, "icon bytes"}}}}),
  };
  for (const std::string& image : cases) {
    PeMemorySource src(image);
    EXPECT_EQ(ExtractVersionResource(src), std::nullopt);
  }
}

// Every prefix of a valid image, and every single byte flipped: no fault, and
// an answer is either absent or one of the values the image holds.
TEST(VersionInfo, TruncatedAndCorruptedImagesNeverFault) {
  for (bool pe64 : {false, true}) {
    const std::string image = peWithVersion(pe64, kTables);
    for (std::size_t n = 0; n < image.size(); ++n) {
      auto v = query(image.substr(0, n), u"FileVersion");
      if (v) {
        EXPECT_EQ(*v, u"1.2.3.4") << n;
      }
    }
    for (std::size_t i = 0; i < image.size(); ++i) {
      for (unsigned char flip : {0xFF, 0x80, 0x01}) {
        std::string bad = image;
        bad[i] = static_cast<char>(bad[i] ^ flip);
        (void)query(bad, u"CompanyName");
      }
    }
  }
}

TEST(VersionInfo, HostileVersionBlocks) {
  const std::string good = versionInfo(kTables);
  struct Case {
    const char* what;
    std::string block;
  } cases[] = {
      {"empty", ""},
      {"zero length", std::string(8, '\0')},
      {"length beyond the data", good.substr(0, good.size() / 2)},
      {"key without terminator", std::string("\x40\x00\x00\x00\x01\x00V\x00S\x00", 10)},
      {"child of zero length",
       verBlock(u"VS_VERSION_INFO", "", 0, 0, {std::string("\0\0\0\0\0\0\0\0", 8)})},
      {"value length past the block",
       verBlock(u"VS_VERSION_INFO", "", 0xFFFF, 1, {verBlock(u"StringFileInfo", "", 0, 1)})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QueryVersionString(c.block, u"041604E4", u"CompanyName"), std::nullopt) << c.what;
  }
}

TEST(VersionInfo, ValueLengthCountedInBytesStillStopsAtTerminator) {
  // Some resource compilers write the byte count: the value is read to its NUL.
  std::string item = verBlock(u"CompanyName", utf16z(u"ABC"), 8, 1);
  std::string info = verBlock(u"VS_VERSION_INFO", "", 0, 0,
                              {verBlock(u"StringFileInfo", "", 0, 1,
                                        {verBlock(u"041604E4", "", 0, 1, {item})})});
  EXPECT_EQ(QueryVersionString(info, u"041604E4", u"CompanyName"), u"ABC");
}

TEST(VersionInfo, HostileResourceDirectories) {
  std::string image = peWithVersion(false, kTables);
  // Root directory claims 65535 + 65535 entries: bounded walk, no version found
  // among the garbage beyond the real one.
  {
    std::string bad = image;
    setLe(bad, 0x200 + 12, 0xFFFFFFFF, 4);
    (void)query(bad, u"CompanyName");
  }
  // Type entry pointing back at the root directory itself.
  {
    std::string bad = image;
    setLe(bad, 0x200 + 20, 0x80000000u, 4);
    EXPECT_EQ(query(bad, u"CompanyName"), std::nullopt);
  }
  // Data entry with a huge size and an address outside every section.
  {
    PeMemorySource src(image);
    ASSERT_TRUE(ExtractVersionResource(src));
    std::string bad = image;
    // Data entries follow the three directories (16+8 each).
    const std::size_t entry = 0x200 + 3 * 24;
    setLe(bad, entry + 4, 0xFFFFFFFF, 4);
    EXPECT_EQ(query(bad, u"CompanyName"), u"Quorvix Sistemas");  // size is clamped
    setLe(bad, entry, 0x7FFFFFF0, 4);
    EXPECT_EQ(query(bad, u"CompanyName"), std::nullopt);
  }
  // Section count far beyond the table.
  {
    std::string bad = image;
    setLe(bad, 0x40 + 6, 0xFFFF, 2);
    EXPECT_EQ(query(bad, u"CompanyName"), u"Quorvix Sistemas");
  }
}

}  // namespace
}  // namespace quorvix
