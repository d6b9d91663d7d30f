// Process memory files are never opened; a thread's confinement keeps every
// file operation inside its folders, links and ".." included.
#include "platform/rtl/classes/file_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/streams.h"
#include "support/scratch.h"

namespace quorvix {
namespace {

namespace fs = std::filesystem;

// Runs f and returns the message of the Exception it raises. A call that wrongly succeeds gives
// "(no error)", which lacks "Permission denied" and so fails the checks that search for it.
std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

TEST(FileAccess, ProcessMemoryIsNeverReadOrWritten) {
  testsupport::ScratchDir dir;
  const std::string link = dir.str() + "/mem-link";
  // The link gives the memory file a harmless name in the scratch folder, so judging by the name's
  // text alone would miss it.
  fs::create_symlink("/proc/self/mem", link);
  // A thread's entry under task/ leads to the same process memory, so this is one more path to
  // refuse.
  const std::string tid = std::to_string(::gettid());
  for (const std::string& name : {std::string("/proc/self/mem"), "/proc/" + std::to_string(::getpid()) + "/mem",
                                  "/proc/self/task/" + tid + "/mem", link}) {
    SCOPED_TRACE(name);
    EXPECT_NE(failure([&] { ReadFileBytes(name); }).find("Permission denied"), std::string::npos);
    EXPECT_NE(failure([&] { WriteFileBytes(name, "x"); }).find("Permission denied"), std::string::npos);
    EXPECT_NE(failure([&] { AppendFileBytes(name, "x"); }).find("Permission denied"), std::string::npos);
    EXPECT_NE(failure([&] { TFileStream s(name, fmOpenRead); }).find("Permission denied"), std::string::npos);
    EXPECT_NE(failure([&] { TFileStream s(name, fmOpenReadWrite); }).find("Permission denied"), std::string::npos);
  }
  // Other proc files stay readable.
  EXPECT_FALSE(ReadFileBytes("/proc/self/status").empty());
}

TEST(FileAccess, ConfinementKeepsOperationsInsideItsFolders) {
  testsupport::ScratchDir dir;
  const std::string in = dir.str() + "/in", out = dir.str() + "/out";
  fs::create_directories(in + "/sub");
  fs::create_directories(out);
  WriteFileBytes(out + "/secret.txt", "secret");
  WriteFileBytes(in + "/mine.txt", "mine");
  fs::create_symlink(out + "/secret.txt", in + "/link-out.txt");
  fs::create_symlink(out, in + "/dir-out");

  // The confinement holds for this thread while the object lives. The files and links in "out" had
  // to be made before it, since writing there is denied from here on.
  TFileConfinement confinement({in});
  // Inside: everything works, new files and folders too.
  EXPECT_EQ(ReadFileBytes(in + "/mine.txt"), "mine");
  WriteFileBytes(in + "/sub/new.txt", "new");
  EXPECT_TRUE(FileExists(in + "/sub/new.txt"));
  EXPECT_TRUE(ForceDirectories(in + "/a/b"));
  EXPECT_TRUE(RenameFile(in + "/sub/new.txt", in + "/sub/renamed.txt"));
  EXPECT_TRUE(DeleteFile(in + "/sub/renamed.txt"));

  // Outside, however it is named: as a missing file for queries, denied for opens.
  for (const std::string& name : {out + "/secret.txt", in + "/link-out.txt", in + "/dir-out/secret.txt",
                                  in + "/../out/secret.txt", in + "/sub/../../out/secret.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(FileExists(name));
    // -1 is also the size of a missing file, so the answer does not reveal that the target exists.
    EXPECT_EQ(FileSize(name), -1);
    EXPECT_NE(failure([&] { ReadFileBytes(name); }).find("Permission denied"), std::string::npos);
    EXPECT_NE(failure([&] { WriteFileBytes(name, "x"); }).find("Permission denied"), std::string::npos);
    EXPECT_NE(failure([&] { TFileStream s(name, fmCreate); }).find("Permission denied"), std::string::npos);
    EXPECT_FALSE(DeleteFile(name));
    // mine.txt is inside and present, so the refusal comes from the target name and not from the
    // source.
    EXPECT_FALSE(RenameFile(in + "/mine.txt", name));
  }
  // The folder does exist on disk; only the confinement makes it look missing.
  EXPECT_FALSE(DirectoryExists(out));
  EXPECT_FALSE(CreateDir(out + "/made"));
  EXPECT_FALSE(ForceDirectories(dir.str() + "/elsewhere/x"));
  EXPECT_FALSE(SetCurrentDir(out));
  // A new file whose name climbs out of a folder not made yet.
  EXPECT_NE(failure([&] { WriteFileBytes(in + "/nothere/../../out/x.txt", "x"); }).find("Permission denied"),
            std::string::npos);
  // std::filesystem asks the system directly. FileExists would answer false here whether or not
  // the file had been made.
  EXPECT_FALSE(fs::exists(out + "/x.txt"));

  // Other threads are not confined.
  std::string elsewhere;
  // The lambda runs on a new thread while this one is still confined; join makes the result ready
  // before it is compared.
  std::thread([&] { elsewhere = ReadFileBytes(out + "/secret.txt"); }).join();
  EXPECT_EQ(elsewhere, "secret");
  // The secret was never touched.
  EXPECT_EQ(fs::file_size(out + "/secret.txt"), 6u);
}

TEST(FileAccess, ConfinementsNestAndEnd) {
  testsupport::ScratchDir dir;
  fs::create_directories(dir.str() + "/a");
  fs::create_directories(dir.str() + "/b");
  WriteFileBytes(dir.str() + "/a/f", "a");
  WriteFileBytes(dir.str() + "/b/f", "b");
  {
    TFileConfinement outer({dir.str() + "/a", dir.str() + "/missing"});
    EXPECT_EQ(outer.Folders().size(), 1u);  // a folder that does not exist is dropped
    {
      TFileConfinement inner({dir.str() + "/b"});
      // The inner confinement replaces the outer one instead of adding to it: "a" is hidden and
      // "b" visible until the inner scope ends.
      EXPECT_FALSE(FileExists(dir.str() + "/a/f"));
      EXPECT_TRUE(FileExists(dir.str() + "/b/f"));
    }
    // The end of the inner object brings the outer folders back, so scopes must close in reverse
    // order of opening.
    EXPECT_TRUE(FileExists(dir.str() + "/a/f"));
    EXPECT_FALSE(FileExists(dir.str() + "/b/f"));
  }
  EXPECT_TRUE(FileExists(dir.str() + "/b/f"));
}

}  // namespace
}  // namespace quorvix
