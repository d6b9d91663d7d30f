#include "platform/rtl/classes/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/rtl/classes/files.h"
#include "support/scratch.h"

namespace quorvix {
namespace {

// Creates a file by its Linux name, bypassing the name mapping under test.
void writeLinuxFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Dates a folder's modification an hour back (or to the given time), as a
// folder nobody touched lately looks.
void ageFolder(const std::string& path, time_t when = std::time(nullptr) - 3600) {
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(PathNames, ExtractPartsOverBothDelimiters) {
  struct Case {
    std::string name, path, dir, file, ext;
  } cases[] = {
      {"C:\\App\\nota.xml", "C:\\App\\", "C:\\App", "nota.xml", ".xml"},
      {"C:\\nota.xml", "C:\\", "C:\\", "nota.xml", ".xml"},
      {"C:nota.xml", "C:", "C:", "nota.xml", ".xml"},
      {"/srv/app/nota.tar.gz", "/srv/app/", "/srv/app", "nota.tar.gz", ".gz"},
      {"/nota", "/", "/", "nota", ""},
      {"dir\\sub/x.txt", "dir\\sub/", "dir\\sub", "x.txt", ".txt"},
      {"a.b\\c", "a.b\\", "a.b", "c", ""},
      {"nota", "", "", "nota", ""},
      {".bashrc", "", "", ".bashrc", ".bashrc"},
      {"dir\\", "dir\\", "dir", "", ""},
      {"\\\\srv\\share\\x.txt", "\\\\srv\\share\\", "\\\\srv\\share", "x.txt", ".txt"},
      {"/tmp/a:b", "/tmp/", "/tmp", "a:b", ""},  // a colon is a plain character off the drive letter
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
    EXPECT_EQ(ExtractFileDir(c.name), c.dir) << c.name;
    EXPECT_EQ(ExtractFileName(c.name), c.file) << c.name;
    EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
  }
}

TEST(PathNames, ChangeFileExtAndTrailingDelimiters) {
  struct Case {
    std::string name, ext, result;
  } cases[] = {
      {"C:\\a\\b.txt", ".bin", "C:\\a\\b.bin"}, {"b", ".bin", "b.bin"},     {"a.d\\b", ".x", "a.d\\b.x"},
      {"b.tar.gz", "", "b.tar"},               {"/x/.cfg", ".ini", "/x/.ini"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChangeFileExt(c.name, c.ext), c.result) << c.name;
  struct Trail {
    std::string in, included, excluded;
  } trails[] = {
      {"C:\\App", "C:\\App/", "C:\\App"}, {"C:\\App\\", "C:\\App\\", "C:\\App"}, {"/srv/", "/srv/", "/srv"},
      {"", "/", ""},
  };
  for (const Trail& t : trails) {
    EXPECT_EQ(IncludeTrailingPathDelimiter(t.in), t.included) << t.in;
    EXPECT_EQ(ExcludeTrailingPathDelimiter(t.in), t.excluded) << t.in;
  }
}

TEST(PathNames, DrivePart) {
  struct Case {
    std::string name, drive;
    bool has;
  } cases[] = {
      {"C:\\x", "C:", true},       {"c:x", "c:", true}, {"\\\\srv\\share\\x", "\\\\srv\\share", true},
      {"//srv/share", "//srv/share", true}, {"/etc/x", "/", true}, {"\\x", "/", true},
      {"rel\\x", "", false},        {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFileDrive(c.name), c.drive) << c.name;
    EXPECT_EQ(HasDrivePart(c.name), c.has) << c.name;
  }
}

TEST(PathNames, ExpandFileName) {
  std::string cwd = GetCurrentDir();
  struct Case {
    std::string name, result;
  } cases[] = {
      {"C:\\a\\.\\b\\..\\c.txt", "C:\\a\\c.txt"},
      {"C:/a//b/", "C:\\a\\b\\"},
      {"C:\\..\\..", "C:\\"},
      {"/srv/./x/../y", "/srv/y"},
      {"\\\\srv\\share\\a\\..\\b", "\\\\srv\\share\\b"},
      {"rel\\x.txt", cwd + "/rel/x.txt"},
      {"..", cwd.substr(0, cwd.rfind('/') == 0 ? 1 : cwd.rfind('/'))},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandFileName(c.name), c.result) << c.name;
}

TEST(PathNames, ExtractRelativePath) {
  struct Case {
    std::string base, dest, result;
  } cases[] = {
      {"C:\\app\\scripts\\", "C:\\app\\xsd\\nfse.xsd", "..\\xsd\\nfse.xsd"},
      {"C:\\app\\scripts\\load.txt", "C:\\APP\\Scripts\\inc\\a.txt", "inc\\a.txt"},
      {"C:\\app\\", "D:\\app\\a.txt", "D:\\app\\a.txt"},
      {"/srv/a/b/", "/srv/c/d.txt", "../../c/d.txt"},
      {"/srv/a/", "/srv/a/d.txt", "d.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtractRelativePath(c.base, c.dest), c.result) << c.base << " " << c.dest;
  EXPECT_TRUE(SameFileName("C:\\App\\A.TXT", "c:/app/a.txt"));
  EXPECT_FALSE(SameFileName("a.txt", "a.txt2"));
}

class ResolvePathTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetDrivesRoot(dir.str());
    // Drive folders are mounted or linked by the administrator, never created.
    ASSERT_TRUE(CreateDir(dir / "C"));
  }
  void TearDown() override { SetDrivesRoot(""); }
  testsupport::ScratchDir dir;
};

TEST_F(ResolvePathTest, MapsDriveLettersAndSharesBelowTheDrivesRoot) {
  std::string root = dir.str();
  struct Case {
    std::string name, path;
  } cases[] = {
      {"C:\\App\\x.txt", root + "/C/App/x.txt"},
      {"c:/App/x.txt", root + "/C/App/x.txt"},
      {"D:rel", root + "/D/rel"},
      {"C:\\", root + "/C/"},
      {"\\\\server\\share\\f.xml", root + "/UNC/server/share/f.xml"},
      {"/etc/hostname", "/etc/hostname"},
      {"a\\b", "a/b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolvePath(c.name), c.path) << c.name;
  EXPECT_EQ(DrivesRoot(), root);
}

TEST_F(ResolvePathTest, FindsSegmentsWithoutRegardToCase) {
  ASSERT_TRUE(ForceDirectories("C:\\Scripts\\Inc"));
  WriteFileBytes("C:\\Scripts\\Carga.txt", "x");
  WriteFileBytes("C:\\Scripts\\dup.txt", "1");
  std::string base = dir.str() + "/C/Scripts";
  writeLinuxFile(base + "/DUP.txt", "2");
  struct Case {
    std::string name, path;
  } cases[] = {
      {"c:\\scripts\\CARGA.TXT", base + "/Carga.txt"},
      {"C:\\SCRIPTS\\inc\\", base + "/Inc/"},
      {"C:\\scripts\\novo\\a.txt", base + "/novo/a.txt"},  // the missing part kept for creation
      {"C:\\scripts\\Dup.txt", base + "/Dup.txt"},          // two candidates: no guess
      {"C:\\Scripts\\dup.txt", base + "/dup.txt"},          // exact first
  };
  for (const Case& c : cases) EXPECT_EQ(ResolvePath(c.name), c.path) << c.name;
  EXPECT_TRUE(FileExists("c:\\SCRIPTS\\carga.txt"));
  // Drive folders and shares are never created, only found.
  EXPECT_FALSE(ForceDirectories("D:\\x"));
  EXPECT_FALSE(ForceDirectories("\\\\srv\\share\\x"));
  EXPECT_FALSE(DirectoryExists(dir / "D"));
  EXPECT_FALSE(DirectoryExists(dir / "UNC"));
  EXPECT_TRUE(ForceDirectories("C:"));
  EXPECT_EQ(ReadFileBytes("C:\\scripts\\CARGA.txt"), "x");
}

TEST_F(ResolvePathTest, AnsiNamesMeetUtf8AndRawNamesOnDisk) {
  ASSERT_TRUE(ForceDirectories("C:\\d"));
  std::string d = dir.str() + "/C/d";
  writeLinuxFile(d + "/Configura\xC3\xA7\xC3\xA3o.ini", "utf8");  // UTF-8 name on disk
  writeLinuxFile(d + "/raw\xE7", "raw");                           // a Windows-1252 byte name
  EXPECT_EQ(ResolvePath("C:\\d\\Configura\xE7\xE3o.ini"), d + "/Configura\xC3\xA7\xC3\xA3o.ini");
  EXPECT_EQ(ReadFileBytes("C:\\d\\CONFIGURA\xC7\xC3O.INI"), "utf8");
  EXPECT_EQ(ReadFileBytes("C:\\d\\raw\xE7"), "raw");
  EXPECT_EQ(ReadFileBytes("C:\\d\\RAW\xC7"), "raw");
  // A new file gets a UTF-8 name.
  WriteFileBytes("C:\\d\\a\xE7\xFA""car", "new");
  EXPECT_TRUE(std::ifstream(d + "/a\xC3\xA7\xC3\xBA""car").good());
}

// Folder listings are kept between lookups while the folder is unchanged;
// every change to its entries must show in the next lookup, whether the
// folder was just changed or has been quiet for long.
TEST_F(ResolvePathTest, CaseInsensitiveLookupsSeeEveryChangeOfTheFolder) {
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet folder" : "fresh folder");
    const std::string win = quiet ? "C:\\Quiet" : "C:\\Fresh";
    ASSERT_TRUE(ForceDirectories(win));
    const std::string d = dir.str() + (quiet ? "/C/Quiet" : "/C/Fresh");
    auto settle = [&] {
      if (quiet) ageFolder(d);
    };
    settle();
    // A miss, then the file appears: the next lookup finds it.
    EXPECT_FALSE(FileExists(win + "\\carrega.txt"));
    EXPECT_FALSE(FileExists(win + "\\carrega.txt"));
    writeLinuxFile(d + "/Carrega.TXT", "1");
    EXPECT_EQ(ResolvePath(win + "\\carrega.txt"), d + "/Carrega.TXT");
    settle();
    EXPECT_EQ(ResolvePath(win + "\\CARREGA.txt"), d + "/Carrega.TXT");
    // Renamed to another spelling: found under the new one.
    ASSERT_EQ(std::rename((d + "/Carrega.TXT").c_str(), (d + "/CARREGA.Txt").c_str()), 0);
    EXPECT_EQ(ResolvePath(win + "\\carrega.txt"), d + "/CARREGA.Txt");
    settle();
    EXPECT_EQ(ResolvePath(win + "\\carrega.txt"), d + "/CARREGA.Txt");
    // A second spelling makes the name ambiguous: no guess.
    writeLinuxFile(d + "/carrega.TXT", "2");
    EXPECT_EQ(ResolvePath(win + "\\Carrega.txt"), d + "/Carrega.txt");
    EXPECT_FALSE(FileExists(win + "\\Carrega.txt"));
    // Removals show too, even with the folder dated back to where it was.
    settle();
    EXPECT_FALSE(FileExists(win + "\\Carrega.txt"));
    struct stat before;
    ASSERT_EQ(::stat(d.c_str(), &before), 0);
    ASSERT_EQ(std::remove((d + "/carrega.TXT").c_str()), 0);
    if (quiet) ageFolder(d, before.st_mtim.tv_sec);
    EXPECT_EQ(ResolvePath(win + "\\Carrega.txt"), d + "/CARREGA.Txt");
    ASSERT_EQ(std::remove((d + "/CARREGA.Txt").c_str()), 0);
    if (quiet) ageFolder(d, before.st_mtim.tv_sec);
    EXPECT_FALSE(FileExists(win + "\\carrega.txt"));
    // Non-ASCII names fold with their accents, in UTF-8 or raw on disk.
    writeLinuxFile(d + "/Configura\xC3\xA7\xC3\xA3o.INI", "u");
    writeLinuxFile(d + "/A\xC7\xDA" "car", "r");
    settle();
    const struct {
      const char* name;
      const char* onDisk;  // "" when nothing matches
    } cases[] = {
        {"CONFIGURA\xC7\xC3O.ini", "/Configura\xC3\xA7\xC3\xA3o.INI"},
        {"configura\xE7\xE3o.ini", "/Configura\xC3\xA7\xC3\xA3o.INI"},
        {"configuracao.ini", ""},  // an accent is not its base letter
        {"a\xE7\xFA""car", "/A\xC7\xDA""car"},
        {"A\xC7\xDA""CAR", "/A\xC7\xDA""car"},
    };
    for (const auto& c : cases) {
      const std::string name = win + "\\" + c.name;
      EXPECT_EQ(FileExists(name), *c.onDisk != '\0') << c.name;
      if (*c.onDisk) {
        EXPECT_EQ(ResolvePath(name), d + c.onDisk) << c.name;
      }
    }
  }
}

// A miss below folders matched by case keeps the found part and the rest as
// written; a file that appears there is found.
TEST_F(ResolvePathTest, MissesBelowFoldersMatchedByCase) {
  ASSERT_TRUE(ForceDirectories("C:\\Layouts\\Abrasf"));
  const std::string base = dir.str() + "/C/Layouts/Abrasf";
  ageFolder(base);
  EXPECT_EQ(ResolvePath("c:\\LAYOUTS\\abrasf\\gera.txt"), base + "/gera.txt");
  EXPECT_EQ(ResolvePath("C:\\Layouts\\Abrasf\\gera.txt"), base + "/gera.txt");
  EXPECT_EQ(ResolvePath("C:\\Layouts\\Abrasf\\novo\\gera.txt"), base + "/novo/gera.txt");
  writeLinuxFile(base + "/Gera.txt", "g");
  EXPECT_EQ(ResolvePath("c:\\LAYOUTS\\abrasf\\gera.txt"), base + "/Gera.txt");
  EXPECT_EQ(ResolvePath("C:\\Layouts\\Abrasf\\GERA.TXT"), base + "/Gera.txt");
  EXPECT_TRUE(FileExists("C:\\Layouts\\Abrasf\\..\\Abrasf\\gera.txt"));
}

}  // namespace
}  // namespace quorvix
