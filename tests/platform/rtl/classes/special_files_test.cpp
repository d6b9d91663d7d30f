// Whole-file writes onto targets that are not regular files: they are written
// in place, never replaced by a renamed temporary, never opened for reading.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "platform/rtl/classes/files.h"
#include "support/scratch.h"

namespace quorvix {
namespace {

using namespace std::chrono_literals;

// Reads from fd until n bytes arrived, the writer side closed, or a generous
// deadline passed (only so that a broken writer fails the test, not hangs it).
std::string readUpTo(int fd, std::size_t n) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  char buf[8192];
  while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got > 0) {
      out.append(buf, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      break;  // the writer side is gone
    }
  }
  return out;
}

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

struct stat statOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// Writes payload to path on a thread while readFd (if any) is drained on
// another; checks that what was there is still there and got the bytes.
// unblock is called when the write has not finished in time, so that a
// writer stuck in open() lets the test end.
void expectWrittenInPlace(const std::string& path, int readFd, const std::function<void()>& unblock = {}) {
  SCOPED_TRACE(path);
  std::string payload(200000, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + i % 26);
  payload[100] = '\n';
  struct stat before = statOf(path);
  auto reader = std::async(std::launch::async, [&] { return readFd >= 0 ? readUpTo(readFd, payload.size()) : ""; });
  auto writer = std::async(std::launch::async, [&] {
    try {
      WriteFileBytes(path, payload);
      return std::string();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  });
  if (writer.wait_for(20s) != std::future_status::ready) {
    ADD_FAILURE() << "the write did not finish";
    if (unblock) unblock();
  }
  EXPECT_EQ(writer.get(), "");
  std::string got = reader.get();
  if (readFd >= 0) {
    EXPECT_TRUE(got == payload) << got.size() << " bytes arrived";
  }
  struct stat after = statOf(path);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
}

class SpecialFilesTest : public ::testing::Test {
 protected:
  testsupport::ScratchDir dir;
};

TEST_F(SpecialFilesTest, FifoIsWrittenNotReplaced) {
  std::string fifo = dir / "out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader end exists first, so opening for writing does not wait; an
  // open for reading would (no writer yet).
  Fd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_GE(reader.fd, 0);
  expectWrittenInPlace(fifo, reader.fd, [&] { Fd w(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)); });
  EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
}

TEST_F(SpecialFilesTest, TerminalIsWrittenNotReplaced) {
  Fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_GE(master.fd, 0);
  ASSERT_EQ(::grantpt(master.fd), 0);
  ASSERT_EQ(::unlockpt(master.fd), 0);
  std::string slave = ::ptsname(master.fd);
  // Held open so that the terminal stays up between writers; raw so that
  // bytes pass unchanged.
  Fd held(::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_GE(held.fd, 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(held.fd, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(held.fd, TCSANOW, &raw), 0);
  expectWrittenInPlace(slave, master.fd);
  EXPECT_TRUE(S_ISCHR(statOf(slave).st_mode));
}

TEST_F(SpecialFilesTest, DevNullIsNeverReplaced) {
  // As root a regression would replace the system's /dev/null, so only an
  // ordinary user writes to it (the terminal case covers devices for root).
  if (::geteuid() != 0) expectWrittenInPlace("/dev/null", -1);
  EXPECT_TRUE(S_ISCHR(statOf("/dev/null").st_mode));
}

TEST_F(SpecialFilesTest, DescriptorNamesOfAPipeAreWrittenThrough) {
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    Fd readEnd(p[0]), writeEnd(p[1]);
    expectWrittenInPlace(prefix + std::to_string(writeEnd.fd), readEnd.fd);
  }
}

TEST_F(SpecialFilesTest, StdoutIntoAPipe) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  Fd readEnd(p[0]), writeEnd(p[1]);
  std::fflush(stdout);
  Fd saved(::dup(STDOUT_FILENO));
  ASSERT_GE(saved.fd, 0);
  ASSERT_EQ(::dup2(writeEnd.fd, STDOUT_FILENO), STDOUT_FILENO);
  // Small enough for the pipe's buffer; nothing may print until stdout is back.
  std::string error;
  try {
    WriteFileBytes("/dev/stdout", "to the pipe\n");
  } catch (const std::exception& e) {
    error = e.what();
  }
  ::dup2(saved.fd, STDOUT_FILENO);
  EXPECT_EQ(error, "");
  EXPECT_EQ(readUpTo(readEnd.fd, 12), "to the pipe\n");
}

TEST_F(SpecialFilesTest, DescriptorNameOfARegularFileIsRewrittenInPlace) {
  // Replacing the file would leave the descriptor's holder on the old one.
  std::string f = dir / "held.txt";
  WriteFileBytes(f, "a longer old content");
  Fd held(::open(f.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_GE(held.fd, 0);
  ino_t inode = statOf(f).st_ino;
  WriteFileBytes("/dev/fd/" + std::to_string(held.fd), "new");
  EXPECT_EQ(statOf(f).st_ino, inode);
  EXPECT_EQ(ReadFileBytes(f), "new");
}

}  // namespace
}  // namespace quorvix
