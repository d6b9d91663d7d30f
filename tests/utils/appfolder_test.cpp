// Application folder, path completion, the in-use test, whole-file readers
// and accent folding. Windows names of the examples become folders of the test.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "errors/zelException.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/paths.h"
#include "support/scratch.h"
#include "utils/zelUtils.h"

namespace quorvix {
namespace {

using namespace quorvix::testsupport;

// Points the application folder at a scratch folder and restores it after.
class AppFolderTest : public ::testing::Test {
protected:
  // The current folder is saved before it is redirected, because TearDown can only put back what
  // was read first. SetAppFolder gets the path without a trailing delimiter, while app() includes
  // one, so comparisons with app() also check that the delimiter is added.
  void SetUp() override {
    saved_ = AppFolder();
    dir_ = scratchDir();
    SetAppFolder(dir_ + "App");
    // Creating the nested folder also creates App itself, which has to exist before config.ini can
    // be written into it.
    std::filesystem::create_directories(dir_ + "App/xsd/nfse");
    writeFile(dir_ + "App/config.ini", "[A]\r\n");
  }
  // The application folder is state of the whole process. Without this step, later tests would
  // still point at this test's scratch folder.
  void TearDown() override { SetAppFolder(saved_); }

  // The application folder as the functions under test are expected to return it, with the closing
  // slash.
  std::string app() const { return dir_ + "App/"; }

  std::string saved_;
  std::string dir_;
};

// Compares the default folder with the path of the running binary, which Linux exposes as a
// symbolic link.
TEST(AppFolder, StartsAsTheExecutablesFolder) {
  // CTest does not set QUORVIX_APP_FOLDER: the folder is this test binary's.
  if (std::getenv("QUORVIX_APP_FOLDER")) GTEST_SKIP() << "QUORVIX_APP_FOLDER is set";
  char buf[4096];
  // readlink writes no terminating zero, so the string below is built from the returned length. An
  // error gives -1, which the assertion stops before the value is cast to an unsigned size.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  ASSERT_GT(n, 0);
  const std::string exe(buf, static_cast<std::size_t>(n));
  // Adding 1 to the position keeps the slash: "/build/bin/tests" gives "/build/bin/".
  EXPECT_EQ(AppFolder(), exe.substr(0, exe.rfind('/') + 1));
  EXPECT_EQ(GetAppFolder(), AppFolder());
}

// The variable holds the folder without its delimiter, and the expected value has it.
TEST_F(AppFolderTest, EnvironmentOverridesAndDelimiterIsEnsured) {
  ::setenv("QUORVIX_APP_FOLDER", (dir_ + "App").c_str(), 1);
  // The variable is removed right after this call and before the check, so the value has to be
  // picked up during the reset itself. Removing it early also keeps it away from the other tests.
  ResetAppFolder();
  ::unsetenv("QUORVIX_APP_FOLDER");
  EXPECT_EQ(AppFolder(), app());
}

// GetAppFolder succeeds once before the folder is deleted, so the later failures show that an
// earlier success is not simply remembered.
TEST_F(AppFolderTest, MissingFolderRaisesEveryTime) {
  EXPECT_EQ(GetAppFolder(), app());
  std::filesystem::remove_all(dir_ + "App");
  // Two rounds show that the first failure does not change the outcome of the second. The message
  // is compared as single-byte text, with \xE3 for the accented a, and ends with the folder
  // including its delimiter.
  for (int call = 0; call < 2; ++call) {
    try {
      (void)GetAppFolder();
      ADD_FAILURE() << "no exception";
    } catch (const EzelDirNotFoundException& e) {
      EXPECT_EQ(e.Message(),
                "N\xE3o foi poss\xEDvel encontrar o Diret\xF3rio Atual: " + app());
    }
  }
  // Names with a drive part consult the folder too.
  EXPECT_THROW(ExpandAppPath("D:\\xsd\\nfse.xsd"), EzelDirNotFoundException);
  // An absolute path has no need of the application folder to be resolved, yet the missing folder
  // is still reported first.
  EXPECT_THROW(FindInAppFolder("/etc"), EzelDirNotFoundException);
  ClearAppFolder();
  EXPECT_THROW(GetAppFolder(), EzelDirNotFoundException);
}

// A text that already ends in either kind of slash is unchanged, and an empty one stays empty.
// Otherwise a forward slash is added, even after a Windows path: "C:\Dados" becomes "C:\Dados/".
TEST(EnsureTrailingBackslash, Cases) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"C:\\Dados", "C:\\Dados/"}, {"C:\\Dados\\", "C:\\Dados\\"}, {"", ""},
      {"/srv/dados", "/srv/dados/"}, {"/srv/dados/", "/srv/dados/"}, {"a", "a/"},
  };
  // Each case is copied because the function changes its argument in place.
  for (Case c : cases) {
    EnsureTrailingBackslash(c.in);
    EXPECT_EQ(c.in, c.out);
  }
}

// Only relative names get the folder in front. Names starting with a drive, a double backslash or
// a slash come back unchanged, and an empty name gives the folder itself. Backslashes inside the
// name are not converted, and none of the expanded files has to exist.
TEST_F(AppFolderTest, ExpandAppPath) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"xsd\\nfse.xsd", app() + "xsd\\nfse.xsd"},
      {"nfse.xsd", app() + "nfse.xsd"},
      {"D:\\xsd\\nfse.xsd", "D:\\xsd\\nfse.xsd"},
      {"\\\\servidor\\xsd\\nfse.xsd", "\\\\servidor\\xsd\\nfse.xsd"},
      {"/srv/xsd/nfse.xsd", "/srv/xsd/nfse.xsd"},
      {"", app()},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandAppPath(c.in), c.out) << c.in;
}

// A name found in the application folder comes back with its full path, a folder also gaining a
// delimiter, and a name not found there comes back as given.
TEST_F(AppFolderTest, FindInAppFolder) {
  const std::filesystem::path savedCwd = std::filesystem::current_path();
  // The working folder becomes the parent of App, so "only-here.txt" can be opened by its bare
  // name but is not inside App. That separates the two places a lookup could use.
  std::filesystem::current_path(dir_);
  writeFile(dir_ + "only-here.txt", "x");
  struct Case {
    std::string in, out;
  } cases[] = {
      {"xsd", app() + "xsd/"},
      {"xsd\\nfse", app() + "xsd\\nfse/"},
      {"XSD\\NFSE", app() + "XSD\\NFSE/"},  // found without regard to case
      {"config.ini", app() + "config.ini"},
      {"nowhere.txt", "nowhere.txt"},
      {"only-here.txt", "only-here.txt"},  // relative to the current folder only
      {dir_ + "App", dir_ + "App/"},       // an absolute folder gains the delimiter
      {dir_ + "only-here.txt", dir_ + "only-here.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(FindInAppFolder(c.in), c.out) << c.in;
  // The working folder belongs to the whole process and has to be put back. The checks above are
  // EXPECTs, which do not leave the test, so a failed comparison still reaches this line.
  std::filesystem::current_path(savedCwd);
}

// Covers a missing file, a free file, a locked file and the same file after the lock is gone. A
// missing file counts as not in use.
TEST_F(AppFolderTest, IsFileInUse) {
  const std::string file = dir_ + "busy.txt";
  EXPECT_FALSE(IsFileInUse(file));
  writeFile(file, "data");
  EXPECT_FALSE(IsFileInUse(file));
  {
    // Another holder: a lock on a separate open of the file.
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // An flock lock belongs to the open file description, not to the process, so a second open
    // within this same process still conflicts with it. Closing the only descriptor releases the
    // lock.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(IsFileInUse(file));
    ::close(fd);
  }
  EXPECT_FALSE(IsFileInUse(file));
}

// Runs the reader twice against a locked file: once with a limit the holder outlasts, and once
// with a limit far longer than the remaining hold.
TEST_F(AppFolderTest, WideReaderWaitsForAHolderWithinTheBound) {
  const std::string file = dir_ + "held.txt";
  // The literal is split because "d" is a hexadecimal digit and would otherwise be read as part of
  // the \xFA escape.
  writeFile(file, "conte\xFA" "do");
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // Saved after the assertions above, which can leave the test early, so that such an exit never
  // leaves a changed timeout behind.
  const auto savedTimeout = FileLockTimeout();
  SetFileLockTimeout(std::chrono::milliseconds(50));
  EXPECT_THROW(LoadFileAsWideString(file), EFOpenError);  // never let go
  SetFileLockTimeout(std::chrono::seconds(20));
  // The thread closes the descriptor after about 50 ms, well inside the 20 second limit, so the
  // reader must wait and then succeed. The large limit leaves room for a slow machine.
  std::thread holder([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::close(fd);
  });
  EXPECT_EQ(LoadFileAsWideString(file), u"conte\u00FAdo");
  holder.join();
  SetFileLockTimeout(savedTimeout);
}

// The in-use test reports true for a file this user cannot write, although nobody holds it. The
// reader needs no write access and returns the text.
TEST_F(AppFolderTest, ReadOnlyFileCountsAsInUseButIsReadAtOnce) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write to read-only files";
  const std::string file = dir_ + "readonly.txt";
  writeFile(file, "S\xE3o");
  ::chmod(file.c_str(), 0444);
  EXPECT_TRUE(IsFileInUse(file));
  EXPECT_EQ(LoadFileAsWideString(file), u"S\u00E3o");
}

// The byte order mark is dropped only on request and only when all three bytes are present, so a
// file of just \xEF\xBB is kept whole. The case with a zero byte passes its length explicitly,
// since a plain literal would end at the zero.
TEST_F(AppFolderTest, LoadFileAsString) {
  struct Case {
    std::string content;
    bool dropBom;
    std::string expected;
  } cases[] = {
      {"\xEF\xBB\xBF<a/>", true, "<a/>"},
      {"\xEF\xBB\xBF<a/>", false, "\xEF\xBB\xBF<a/>"},
      {"\xEF\xBB", true, "\xEF\xBB"},
      {"\xEF\xBB\xBF", true, ""},
      {"", true, ""},
      {"<a>\xC3\xA7</a>", true, "<a>\xC3\xA7</a>"},  // UTF-8 stays UTF-8
      {std::string("a\0b", 3), true, std::string("a\0b", 3)},
  };
  const std::string file = dir_ + "f.xml";
  for (const Case& c : cases) {
    writeFile(file, c.content);
    EXPECT_EQ(LoadFileAsString(file, c.dropBom), c.expected);
  }
  EXPECT_THROW(LoadFileAsString(dir_ + "missing.xml", true), EFOpenError);
}

// Bytes are decoded as Windows-1252: \xE7 becomes U+00E7, and \x80 becomes the euro sign U+20AC,
// which a Latin-1 reading would not give.
TEST_F(AppFolderTest, LoadFileAsWideString) {
  const std::string file = dir_ + "w.txt";
  writeFile(file, "Informa\xE7\xE3o \x80");
  EXPECT_EQ(LoadFileAsWideString(file), u"Informa\u00E7\u00E3o \u20AC");
  try {
    (void)LoadFileAsWideString(dir_ + "missing.txt");
    ADD_FAILURE() << "no exception";
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find("missing.txt"), std::string::npos) << e.Message();
  }
}

// The position returned is 1-based and points just past the prefix: three matching bytes give 4,
// even when the text ends there. An empty prefix does not match, not even against an empty text.
TEST(StartsWithBytes, Cases) {
  struct Case {
    std::string text, bytes;
    bool result;
    int after;
  } cases[] = {
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBF", true, 4},
      {"\xEF\xBB\xBF", "\xEF\xBB\xBF", true, 4},
      {"\xEF\xBB", "\xEF\xBB\xBF", false, -1},
      {"abc", "", false, -1},
      {"", "", false, -1},
      {"abc", "b", false, -1},
      {"abc", "a", true, 2},
  };
  for (const Case& c : cases) {
    // Starting from -1 means the failing cases pass whether the function writes -1 or leaves the
    // variable alone.
    int after = -1;
    EXPECT_EQ(StartsWithBytes(c.text, c.bytes, after), c.result) << c.text;
    EXPECT_EQ(after, c.after) << c.text;
  }
}

// Works on single-byte text and keeps the case of each letter. The ordinal signs \xBA and \xAA
// also fold, to "o" and "a".
TEST(RemoveAccents, Cases) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Informa\xE7\xE3o", "Informacao"},
      {"S\xE3o Paulo", "Sao Paulo"},
      {"\xC1\xC9\xCD\xD3\xDA \xE0\xE8\xEC\xF2\xF9 \xC2\xCA\xCE\xD4\xDB \xE4\xEB\xEF\xF6\xFC",
       "AEIOU aeiou AEIOU aeiou"},
      {"\xC3\xD5\xD1\xC7 \xE3\xF5\xF1\xE7", "AONC aonc"},
      {"1\xBA 2\xAA", "1o 2a"},
      // Outside the lists: section sign, euro, degree, line breaks, y-diaeresis.
      {"\xA7 \x80 \xB0\r\n\xFF\xDD", "\xA7 \x80 \xB0\r\n\xFF\xDD"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RemoveAccents(c.in), c.out);
}

}  // namespace
}  // namespace quorvix
