/*
 * Runs the file helpers against real files in a scratch folder: existence, renaming, whole-file
 * reads and writes, and waiting on locks. HeldLock plays the other process by taking a flock
 * through a descriptor of its own, which the helpers then probe, wait for or give up on. The lock
 * timeout outlives a single test, so the fixture sets it back after each one.
 */
#include "platform/rtl/classes/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "support/scratch.h"

namespace quorvix {
namespace {

using namespace std::chrono_literals;

// Holds a flock on a file through its own open file description, as another
// process would.
class HeldLock {
public:
  // LOCK_NB makes a conflicting lock fail the check at once instead of hanging the test.
  HeldLock(const std::string& path, int op) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, op | LOCK_NB), 0);
  }
  ~HeldLock() { Release(); }
  // Closing the descriptor drops the lock, as nothing else shares its open file description. The
  // -1 lets the destructor run after an explicit Release without closing twice.
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

private:
  int fd_;
};

class FilesTest : public ::testing::Test {
protected:
  // Some tests cut the timeout to milliseconds; left that way, later tests could give up on a lock
  // too early.
  void TearDown() override { SetFileLockTimeout(30s); }
  testsupport::ScratchDir dir;
};

TEST_F(FilesTest, ExistenceCreationDeletionRenaming) {
  std::string f = dir / "a.txt";
  std::string sub = dir / "sub";
  EXPECT_FALSE(FileExists(f));
  WriteFileBytes(f, "abc");
  EXPECT_TRUE(FileExists(f));
  EXPECT_FALSE(DirectoryExists(f));
  EXPECT_EQ(FileSize(f), 3);
  EXPECT_TRUE(CreateDir(sub));
  EXPECT_FALSE(CreateDir(sub));  // exists already
  EXPECT_TRUE(DirectoryExists(sub + "/"));
  EXPECT_FALSE(FileExists(sub));
  EXPECT_FALSE(DeleteFile(sub));  // folders are not files
  // Backslashes count as separators here; the next check finds the same folders through forward
  // slashes.
  EXPECT_TRUE(ForceDirectories(dir / "x\\y\\z"));
  EXPECT_TRUE(DirectoryExists(dir / "x/y/z"));
  EXPECT_TRUE(ForceDirectories(dir / "x/y/z/"));  // existing: fine
  EXPECT_THROW(ForceDirectories(""), EInOutError);
  EXPECT_FALSE(ForceDirectories(f + "/below"));  // a file is in the way

  std::string g = dir / "b.txt";
  EXPECT_TRUE(RenameFile(f, g));
  EXPECT_FALSE(FileExists(f));
  // The old name is filled again so that source and target both exist, which is the case where a
  // plain rename would overwrite.
  WriteFileBytes(f, "other");
  EXPECT_FALSE(RenameFile(f, g));  // never replaces, as on Windows
  EXPECT_EQ(ReadFileBytes(g), "abc");
  EXPECT_TRUE(DeleteFile(g));
  EXPECT_FALSE(DeleteFile(g));
  EXPECT_EQ(FileSize(g), -1);
  EXPECT_TRUE(RemoveDir(sub));
}

TEST_F(FilesTest, CurrentDirectory) {
  std::string before = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(dir.str()));
  // Both sides are made canonical because the system may report the current folder with links
  // resolved.
  EXPECT_EQ(std::filesystem::canonical(GetCurrentDir()), std::filesystem::canonical(dir.str()));
  WriteFileBytes("rel.txt", "r");
  EXPECT_TRUE(FileExists(dir / "rel.txt"));
  EXPECT_FALSE(SetCurrentDir(dir / "missing"));
  // The current folder belongs to the whole process, so later tests would otherwise start in this
  // scratch folder.
  ASSERT_TRUE(SetCurrentDir(before));
}

TEST_F(FilesTest, WholeFileBytesRoundTripAndErrors) {
  std::string f = dir / "bin";
  // The explicit length keeps the leading NUL, where construction from a plain C string would
  // stop.
  std::string bytes("\0\xFF\r\n\x80 text", 9);
  WriteFileBytes(f, bytes);
  EXPECT_EQ(ReadFileBytes(f), bytes);
  WriteFileBytes(f, "");
  EXPECT_EQ(ReadFileBytes(f), "");
  // Sizes around the reader's first buffer and its growth.
  for (std::size_t size : {1u, 65535u, 65536u, 65537u, 131073u, 300000u}) {
    std::string big(size, '\0');
    // i * 7 alone repeats every 256 bytes, so i / 251 is added to tell blocks apart. Byte 0 is 0,
    // while byte 65536 is 261 cut to 8 bits, which is 5; a block read twice or out of place
    // therefore shows.
    for (std::size_t i = 0; i < size; ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    WriteFileBytes(f, big);
    EXPECT_EQ(ReadFileBytes(f), big) << size;
  }
  // A file the system reports without a size still reads whole.
  EXPECT_NE(ReadFileBytes("/proc/self/maps").find('\n'), std::string::npos);
  try {
    ReadFileBytes(dir / "nope.txt");
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + (dir / "nope.txt") + "\". No such file or directory");
  }
  EXPECT_THROW(ReadFileBytes(dir.str()), EFOpenError);
  EXPECT_THROW(WriteFileBytes(dir / "no/such/x", "x"), EFCreateError);
  EXPECT_THROW(WriteFileBytes(dir.str(), "x"), EFCreateError);
}

TEST_F(FilesTest, WriteReplacesAtomicallyKeepingModeAndLeavingNoTemporaries) {
  std::string f = dir / "cfg.ini";
  WriteFileBytes(f, "old");
  ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
  struct stat before;
  ASSERT_EQ(::stat(f.c_str(), &before), 0);
  WriteFileBytes(f, "new content");
  struct stat after;
  ASSERT_EQ(::stat(f.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed over the old
  // The replacement is a new file, so the mode has to be carried over from the old one on purpose.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFileBytes(f), "new content");
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.str())) {
    (void)e;
    ++entries;
  }
  // Only cfg.ini may remain; a temporary left behind would make it 2.
  EXPECT_EQ(entries, 1);
  // A link is followed: the file it points to is replaced, the link stays.
  std::string link = dir / "link.ini";
  // The target is relative, so it has to be resolved from the link's folder and not from the
  // current one.
  ASSERT_EQ(::symlink("cfg.ini", link.c_str()), 0);
  WriteFileBytes(link, "via link");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(f), "via link");
}

TEST_F(FilesTest, AppendCreatesAndAppends) {
  std::string f = dir / "log.txt";
  AppendFileBytes(f, "a\r\n");
  AppendFileBytes(f, "b\r\n");
  EXPECT_EQ(ReadFileBytes(f), "a\r\nb\r\n");
}

TEST_F(FilesTest, ProbeReportsLockStates) {
  std::string f = dir / "p.txt";
  EXPECT_EQ(ProbeFileLock(f), TFileLockState::Missing);
  WriteFileBytes(f, "x");
  EXPECT_EQ(ProbeFileLock(f), TFileLockState::Free);
  {
    HeldLock shared(f, LOCK_SH);
    // A shared lock already counts as Locked, so Free means that nobody holds a lock of either
    // kind.
    EXPECT_EQ(ProbeFileLock(f), TFileLockState::Locked);
  }
  {
    HeldLock exclusive(f, LOCK_EX);
    EXPECT_EQ(ProbeFileLock(f), TFileLockState::Locked);
    // The holder never lets go during the wait, so the 20 ms run out and the last state comes back
    // instead of an exception.
    EXPECT_EQ(WaitForFileUnlocked(f, 20ms), TFileLockState::Locked);
  }
  EXPECT_EQ(WaitForFileUnlocked(f), TFileLockState::Free);
  EXPECT_EQ(ProbeFileLock(dir.str()), TFileLockState::Inaccessible);  // a folder
  if (::geteuid() != 0) {  // root opens anything
    // The file stays readable, yet the probe reports EACCES: it needs write access too.
    ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
    int err = 0;
    EXPECT_EQ(ProbeFileLock(f, &err), TFileLockState::Inaccessible);
    EXPECT_EQ(err, EACCES);
  }
}

TEST_F(FilesTest, ReaderWaitsForWriterLockThenReads) {
  std::string f = dir / "busy.txt";
  WriteFileBytes(f, "content");
  SetFileLockTimeout(10s);
  auto lock = std::make_unique<HeldLock>(f, LOCK_EX);
  std::atomic<bool> started{false};
  auto reader = std::async(std::launch::async, [&] {
    // The flag only shows that the thread runs, not that it has reached the lock, hence the short
    // sleep below. A reader that comes later still passes, as it finds the file free.
    started = true;
    return ReadFileBytes(f);
  });
  while (!started) std::this_thread::yield();
  std::this_thread::sleep_for(20ms);  // let the reader meet the lock
  lock->Release();
  EXPECT_EQ(reader.get(), "content");
}

TEST_F(FilesTest, WaitsEndWithSharingErrorAfterTheTimeout) {
  std::string f = dir / "held.txt";
  WriteFileBytes(f, "x");
  SetFileLockTimeout(30ms);
  EXPECT_EQ(FileLockTimeout(), 30ms);
  // The lock is held across both attempts, so the read and the write each run into the 30 ms
  // limit. They raise different types but share the wording about another process.
  HeldLock exclusive(f, LOCK_EX);
  try {
    ReadFileBytes(f);
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find("being used by another process"), std::string::npos) << e.Message();
  }
  try {
    WriteFileBytes(f, "y");
    ADD_FAILURE();
  } catch (const EFCreateError& e) {
    EXPECT_NE(e.Message().find("being used by another process"), std::string::npos) << e.Message();
  }
  exclusive.Release();
  EXPECT_EQ(ReadFileBytes(f), "x");  // the failed write left the file alone
}

TEST_F(FilesTest, ConcurrentWritersAndReadersNeverSeeHalfAFile) {
  std::string f = dir / "race.txt";
  // The contents differ in letter and in length, so a mixture, a cut file or an empty one equals
  // neither.
  const std::string a(100000, 'a');
  const std::string b(150000, 'b');
  WriteFileBytes(f, a);
  std::atomic<bool> bad{false};
  std::thread writer([&] {
    // The file starts as a, and i = 0 writes b, so each write changes the content the reader may
    // meet.
    for (int i = 0; i < 30; ++i) WriteFileBytes(f, i % 2 ? a : b);
  });
  std::thread reader([&] {
    for (int i = 0; i < 60; ++i) {
      std::string s = ReadFileBytes(f);
      if (s != a && s != b) bad = true;
    }
  });
  writer.join();
  reader.join();
  EXPECT_FALSE(bad);
}

}  // namespace
}  // namespace quorvix
