// The small utility classes: stream items, delimited lists, the list that
// announces text assignments, the list that waits for the network folder,
// and the version-information reader over files.

#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "pe_image_builder.h"
#include "platform/rtl/classes/paths.h"
#include "support/scratch.h"
#include "utils/zelUtils.h"

namespace quorvix {
namespace {

using namespace quorvix::testing;
using namespace quorvix::testsupport;

// Each Add writes the item followed by a carriage return, so two items give "a\rb\r". Items counts
// from zero, and an index that is negative or past the last item gives an empty string instead of
// an error.
TEST(TzelStringStream, AddCountsItemsSeparatedByCarriageReturn) {
  TzelStringStream s;
  EXPECT_EQ(s.Count(), 0);
  s.Add("a");
  s.Add("b");
  EXPECT_EQ(s.DataString(), "a\rb\r");
  EXPECT_EQ(s.Count(), 2);
  struct Case {
    int index;
    std::string item;
  } cases[] = {{0, "a"}, {1, "b"}, {2, ""}, {-1, ""}, {1000, ""}};
  for (const Case& c : cases) EXPECT_EQ(s.Items(c.index), c.item) << c.index;
}

TEST(TzelStringStream, WritesCutTheStringAfterThem) {
  TzelStringStream s("abcdef");
  // A write replaces everything from the position onwards, not just the bytes it covers: "X" at 2
  // turns "abcdef" into "abX", and "cdef" is lost. The position ends up behind the written text,
  // at 3.
  s.SetPosition(2);
  s.Write("X");
  EXPECT_EQ(s.DataString(), "abX");
  EXPECT_EQ(s.Position(), 3);
  // Positions are clamped to the string: 99 becomes the end, 3, and -5 becomes 0. The reads that
  // follow therefore start at the first character and return whatever is left when asked for more.
  s.SetPosition(99);
  EXPECT_EQ(s.Position(), 3);
  s.SetPosition(-5);
  EXPECT_EQ(s.ReadString(2), "ab");
  EXPECT_EQ(s.ReadString(10), "X");
  EXPECT_EQ(s.ReadString(10), "");
}

// Callers holding it as a TStream (CopyFrom, the script bindings) get the
// same rules on the same bytes.
TEST(TzelStringStream, StreamMembersFollowTheStringRules) {
  TzelStringStream s("abcdef");
  TStream& base = s;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Each seek starts from position 3 in six bytes, and the result is held within 0 to 6. So -2
  // from the end gives 4 and 2 from the current position gives 5. The extreme offsets check that
  // the limits hold even where a plain 3 + kMax would overflow.
  struct Case {
    std::int64_t offset;
    int origin;
    std::int64_t position;  // from position 3
  } seeks[] = {{99, soFromBeginning, 6}, {-99, soFromCurrent, 0}, {2, soFromCurrent, 5}, {kMax, soFromCurrent, 6},
               {-2, soFromEnd, 4},       {1, soFromEnd, 6},         {kMin, soFromEnd, 0}};
  for (const Case& c : seeks) {
    base.SetPosition(3);
    EXPECT_EQ(base.Seek(c.offset, c.origin), c.position) << c.offset << " from " << c.origin;
  }
  // Only the offset is forgiving. An origin that is none of the three known values raises an
  // exception.
  EXPECT_THROW(base.Seek(0, 7), EStreamError);

  // Writing at 4 first gives "abcdXY"; writing "Z" at 1 then cuts all behind it, leaving "aZ" with
  // size 2.
  base.SetPosition(4);
  base.WriteBuffer("XY", 2);
  base.SetPosition(1);
  base.WriteString("Z");
  EXPECT_EQ(s.DataString(), "aZ");
  EXPECT_EQ(base.Size(), 2);

  TMemoryStream m;
  m.WriteString("123");
  s.SetPosition(1);
  // A count of 0 means the whole source, even though m stands at its end after being written. The
  // three bytes land at position 1 and replace the "Z".
  EXPECT_EQ(s.CopyFrom(m, 0), 3);
  EXPECT_EQ(s.DataString(), "a123");
  // Add puts no separator in front of its item. The text before it, "a123", had no carriage
  // return, so both run together into one item, "a123b".
  s.Add("b");
  EXPECT_EQ(s.Items(0), "a123b");
  // Shrinking drops the tail and also pulls the position back, so that it does not point past the
  // new end.
  base.SetSize(2);
  EXPECT_EQ(s.DataString(), "a1");
  EXPECT_EQ(s.Position(), 2);

  // An empty write still cuts, so WriteAllText of '' empties the stream.
  s.SetPosition(0);
  s.Write(std::string_view());
  EXPECT_EQ(s.DataString(), "");
}

TEST(TzelStringStream, LoadFromFileAppendsWithoutCountingAndKeepsLineFeeds) {
  const std::string dir = scratchDir();
  writeFile(dir + "lines.txt", "um\r\ndois\r\n");
  TzelStringStream s;
  // After the load the data is "zero\rum\r\ndois\r\n". Count stays at 1 because only Add raises
  // it, yet Items reaches the loaded lines as well. Splitting happens at the carriage return
  // alone, so the line feed stays at the head of "\ndois". The last "\n" has no carriage return
  // after it and is not returned as an item.
  s.Add("zero");
  s.LoadFromFile(dir + "lines.txt");
  EXPECT_EQ(s.Count(), 1);
  EXPECT_EQ(s.Items(0), "zero");
  EXPECT_EQ(s.Items(1), "um");
  EXPECT_EQ(s.Items(2), "\ndois");
  EXPECT_EQ(s.Items(3), "");
  EXPECT_THROW(s.LoadFromFile(dir + "missing.txt"), EFOpenError);
}

TEST(TzelStringParse, DefaultsAndTextGainsTheDelimiter) {
  TzelStringParse p;
  EXPECT_EQ(p.Delimiter(), ";");
  EXPECT_EQ(p.Text(), "");
  struct Case {
    std::string delimiter, text, stored;
    int count;
  } cases[] = {
      {";", "1;2;3", "1;2;3;", 3}, {";", "1;2;", "1;2;", 2}, {";", "", ";", 1},
      {"||", "a||b||", "a||b||||", 4},  // a longer delimiter is always appended; overlaps count
      {"", "abc", "abc", 0},
  };
  for (const Case& c : cases) {
    p.SetDelimiter(c.delimiter);
    p.SetText(c.text);
    EXPECT_EQ(p.Text(), c.stored) << c.text;
    EXPECT_EQ(p.Count(), c.count) << c.text;
  }
}

// Positions count from one, so 0 and negative numbers give an empty string, as does any position
// past the last item, up to the largest int. With a longer delimiter the parse steps over just its
// first character: item 2 of "a::b::c" starts at the second colon and is ":b".
TEST(TzelStringParse, GetItem) {
  struct Case {
    std::string delimiter, text;
    int position;
    std::string item;
  } cases[] = {
      {";", "1;2;3", 1, "1"},      {";", "1;2;3", 2, "2"},     {";", "1;2;3", 3, "3"},
      {";", "1;2;3", 4, ""},       {";", "1;2;3", 0, ""},      {";", "1;2;3", -1, ""},
      {";", "a;;b", 2, ""},        {";", "a;;b", 3, "b"},      {";", "", 1, ""},
      {";", "1;2;3", 2147483647, ""},
      {"::", "a::b::c", 1, "a"},   {"::", "a::b::c", 2, ":b"}, {"::", "a::b::c", 3, ":c"},
  };
  TzelStringParse p;
  for (const Case& c : cases) {
    p.SetDelimiter(c.delimiter);
    p.SetText(c.text);
    EXPECT_EQ(p.GetItem(c.position), c.item) << c.text << " @" << c.position;
  }
}

TEST(TzelStringParse, DelimiterChangeDoesNotRevisitText) {
  TzelStringParse p;
  p.SetText("a,b");
  EXPECT_EQ(p.Text(), "a,b;");
  // The semicolon stored by the earlier SetText stays behind and is now ordinary content, which is
  // why it shows up in the second item.
  p.SetDelimiter(",");
  EXPECT_EQ(p.Text(), "a,b;");
  EXPECT_EQ(p.GetItem(2), "b;");  // the item parse appends its own delimiter
}

TEST(TzelCertString, HandlerSeesEachWholeTextAssignmentAfterTheLines) {
  TzelCertString list;
  std::vector<std::string> seen;
  std::vector<int> counts;
  // The handler records Count while it runs, which proves the order: for "l1\r\nl2" the list
  // already holds 2 lines when it is called. Add does not trigger it, so "single" is missing from
  // seen.
  list.SetOnSetText([&](const std::string& text) {
    seen.push_back(text);
    counts.push_back(list.Count());
  });
  ASSERT_TRUE(list.OnSetText());
  list.SetText("l1\r\nl2");
  list.Add("single");
  list.SetText("x");
  EXPECT_EQ(seen, (std::vector<std::string>{"l1\r\nl2", "x"}));
  EXPECT_EQ(counts, (std::vector<int>{2, 1}));
  list.SetOnSetText(nullptr);
  list.SetText("y");  // no handler: nothing called
  EXPECT_EQ(seen.size(), 2u);
}

// A plain function and a global counter, because the waiter is set as a function pointer. The
// counter is zeroed in the test before use.
int waits = 0;
void countingWait() { ++waits; }

TEST(TzelStringList, FileOperationsWaitForTheNetworkFolderFirst) {
  const std::string dir = scratchDir();
  // The waiter applies to all lists, not to one object, so saving through list and loading through
  // back both raise the same counter.
  SetNetworkDriveWaiter(&countingWait);
  waits = 0;
  TzelStringList list;
  list.Add("linha");
  list.SaveToFile(dir + "l.txt");
  EXPECT_EQ(waits, 1);
  TzelStringList back;
  back.LoadFromFile(dir + "l.txt");
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(back.Text(), "linha\r\n");
  // Taken out again so that later tests do not call it. Without a waiter, file operations go ahead
  // directly and a missing file still raises the usual open error.
  SetNetworkDriveWaiter(nullptr);
  EXPECT_THROW(back.LoadFromFile(dir + "missing.txt"), EFOpenError);
}

TEST(TBOMPreamble, Utf8) { EXPECT_EQ(TBOMPreamble::GetUTF8(), (TBytes{0xEF, 0xBB, 0xBF})); }

TEST(TWideString, KeepsContent) {
  TWideString w(u"S\u00E3o");
  EXPECT_EQ(w.Content(), u"S\u00E3o");
}

// Writes one image per test with two string tables. The Brazilian one has blanks and a tab around
// the company name and a comment made only of blanks, to exercise trimming. The English one has a
// different company name, which would show up if the wrong table were read.
class TzelInfFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = scratchDir();
    writeFile(dir_ + "app.exe",
              peWithVersion(true, {{u"041604E4",
                                    {{u"CompanyName", u"  Quorvix Sistemas\t"},
                                     {u"FileDescription", u"Conversor"},
                                     {u"FileVersion", u"2.0.1.7"},
                                     {u"LegalCopyright", u"\u00A9 2026"},
                                     {u"OriginalFilename", u"app.exe"},
                                     {u"ProductName", u"Quorvix"},
                                     {u"ProductVersion", u"2.0"},
                                     {u"Comments", u"   "}}},
                                   {u"040904B0", {{u"CompanyName", u"English Inc"}}}}));
  }
  std::string dir_;
};

TEST_F(TzelInfFileTest, GettersReadTheBrazilianTable) {
  TzelInfFile f;
  f.SetArquivo(dir_ + "app.exe");
  EXPECT_EQ(f.Arquivo(), dir_ + "app.exe");
  EXPECT_EQ(f.GetCompanyName(), "Quorvix Sistemas");  // trimmed
  EXPECT_EQ(f.GetInternalName(), f.GetCompanyName());
  EXPECT_EQ(f.GetDescription(), "Conversor");
  EXPECT_EQ(f.GetVersion(), "2.0.1.7");
  EXPECT_EQ(f.GetLegalCopyright(), "\xA9 2026");  // in Windows-1252
  EXPECT_EQ(f.GetOriginalFileName(), "app.exe");
  EXPECT_EQ(f.GetProductName(), "Quorvix");
  EXPECT_EQ(f.GetProductVersion(), "2.0");
  EXPECT_EQ(f.GetComments(), "");
  // The image has no entry under this key, and a missing key reads as an empty string.
  EXPECT_EQ(f.GetVersionValue("InternalName"), "");
}

TEST_F(TzelInfFileTest, FilesWithoutVersionInformationGiveEmptyTexts) {
  writeFile(dir_ + "text.exe", "not an image");
  writeFile(dir_ + "noversion.exe", peImage(false, {{3, {{0x0416, "icon"}}}}));
  // In order: a file that is no image, an image with only an icon resource, a missing file, a
  // directory, an empty name and a device. None may throw; each getter must come back empty.
  const std::string names[] = {dir_ + "text.exe", dir_ + "noversion.exe", dir_ + "missing.exe",
                               dir_, "", "/dev/null"};
  for (const std::string& name : names) {
    TzelInfFile f;
    f.SetArquivo(name);
    for (const std::string& v :
         {f.GetDescription(), f.GetVersion(), f.GetInternalName(), f.GetLegalCopyright(),
          f.GetOriginalFileName(), f.GetProductName(), f.GetProductVersion(), f.GetComments(),
          f.GetCompanyName()})
      EXPECT_EQ(v, "") << name;
  }
}

TEST_F(TzelInfFileTest, WindowsNamesResolveThroughTheDriveMapping) {
  // The drive root is global, so it is saved here and put back at the end; otherwise later tests
  // would resolve drive letters inside this scratch folder.
  const std::string saved = DrivesRoot();
  SetDrivesRoot(dir_ + "drives");
  std::filesystem::create_directories(dir_ + "drives/C/Programas");
  std::filesystem::copy_file(dir_ + "app.exe", dir_ + "drives/C/Programas/App.exe");
  TzelInfFile f;
  // Drive C maps to the folder "C" under the root. The name is given in lower case while the disk
  // has "Programas/App.exe", so the lookup has to ignore case in each part of the path.
  f.SetArquivo("c:\\programas\\app.exe");
  EXPECT_EQ(f.GetVersion(), "2.0.1.7");
  SetDrivesRoot(saved);
}

}  // namespace
}  // namespace quorvix
