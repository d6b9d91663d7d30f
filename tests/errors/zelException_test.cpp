/*
 * Checks that building an exception object of the logging classes appends a line to the error log,
 * and what happens when the log is unset, cannot be written or is shared by threads. The log name
 * is a process-wide setting: ErrorLogTest points it into a scratch folder and clears it after each
 * test. The later tests look up exception classes by name and start the binary again to see the
 * name taken from the environment.
 */
#include "errors/zelException.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/classes/regex.h"
#include "platform/rtl/sysutils/datetime.h"
#include "support/scratch.h"

namespace quorvix {
namespace {

// Windows-1252 texts.
const std::string kDirMessage = "N\xE3o foi poss\xEDvel encontrar o Diret\xF3rio Atual: %s";
// The expected message is this text, then the log's path and a full stop.
const std::string kWriteFailed = "N\xE3o foi poss\xEDvel gravar o log no arquivo ";

using testsupport::readFile;

// Splits the log at CR LF. A tail without a line end is left out of the result and fails the check
// below, so a half-written line is noticed.
std::vector<std::string> logLines(const std::string& path) {
  std::vector<std::string> out;
  std::string all = readFile(path);
  std::size_t start = 0;
  for (std::size_t p; (p = all.find("\r\n", start)) != std::string::npos; start = p + 2)
    out.push_back(all.substr(start, p - start));
  EXPECT_EQ(start, all.size()) << "every line ends in CR LF";
  return out;
}

class ErrorLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = scratch_.path();
    log_ = (dir_ / "erros.log").string();
  }
  void TearDown() override {
    // The name outlives the fixture, so without this the next test's exceptions would still log to
    // this test's file.
    SetErrorLogFileName("");
  }
  quorvix::testsupport::ScratchDir scratch_;
  std::filesystem::path dir_;
  std::string log_;
};

// Taken while the program starts, on the main thread, which also runs the test bodies. Lines
// written by other threads carry other ids, so the thread test accepts any number.
const std::string kTid = std::to_string(static_cast<long long>(::syscall(SYS_gettid)));
const std::string kStamp = R"(\[\d{2}/\d{2}/\d{4} \d{2}:\d{2}:\d{2}:\d{3}\] )";

// The group keeps the anchors around the whole pattern even if it contains alternatives.
bool matchesWhole(const std::string& pattern, const std::string& text) {
  return TRegularExpression("^(?:" + pattern + ")$").IsMatch(text);
}

TEST_F(ErrorLogTest, LinePatternsDifferInTheBlanksAfterTheDash) {
  SetErrorLogFileName(log_);
  // Nothing is thrown: constructing the object is enough to write its line.
  EzelRedeException byMessage("Drive X: n\xE3o mapeado");
  EXPECT_EQ(byMessage.LogFileName(), log_);
  EzelDirNotFoundException byFormat(kDirMessage, {"C:\\App\\"});
  EXPECT_EQ(byFormat.Message(), "N\xE3o foi poss\xEDvel encontrar o Diret\xF3rio Atual: C:\\App\\");
  std::vector<std::string> lines = logLines(log_);
  ASSERT_EQ(lines.size(), 2u);
  struct Case {
    // An exception built from a message gets two blanks after the dash, one built from a format
    // gets one.
    std::string line, rest;
  } cases[] = {
      {lines[0], kTid + " -  EzelRedeException : Drive X: n\xE3o mapeado"},
      {lines[1], kTid + " - EzelDirNotFoundException : " + byFormat.Message()},
  };
  for (const Case& c : cases) {
    ASSERT_GT(c.line.size(), 26u);
    // The stamp takes 26 characters: 23 for date and time, two brackets and a blank. What follows
    // is compared exactly.
    EXPECT_TRUE(matchesWhole(kStamp, c.line.substr(0, 26))) << c.line;
    EXPECT_EQ(c.line.substr(26), c.rest);
  }
}

// Small values show the padding: 5 March with 42 milliseconds gives "05/03" and "042".
TEST(ErrorLogStamp, TwoDigitFieldsAndThreeDigitMilliseconds) {
  struct Case {
    int y, mo, d, h, mi, s, ms;
    std::string stamp;
  } cases[] = {
      {2024, 3, 5, 14, 7, 9, 42, "05/03/2024 14:07:09:042"},
      {2024, 12, 31, 23, 59, 59, 999, "31/12/2024 23:59:59:999"},
      {2001, 1, 1, 0, 0, 0, 7, "01/01/2001 00:00:00:007"},
      {1999, 7, 9, 5, 4, 3, 0, "09/07/1999 05:04:03:000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatLogTimeStamp(EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms)), c.stamp);
}

TEST_F(ErrorLogTest, AppendsAndNeverTruncates) {
  {
    // A line already in the file must still be first after two exceptions have added theirs.
    std::ofstream(log_, std::ios::binary) << "linha antiga\r\n";
  }
  SetErrorLogFileName(log_);
  EzelException a("um");
  EzelDataSetFieldNotFoundException b("dois");
  std::vector<std::string> lines = logLines(log_);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "linha antiga");
  EXPECT_NE(lines[1].find("EzelException : um"), std::string::npos);
  EXPECT_NE(lines[2].find("EzelDataSetFieldNotFoundException : dois"), std::string::npos);
}

TEST_F(ErrorLogTest, UnwritableLogBecomesLogException) {
  std::string missing = (dir_ / "nao" / "existe.log").string();
  SetErrorLogFileName(missing);
  try {
    // The log is written while the exception is being constructed, so the failure to write leaves
    // the constructor as EzelLogException and the original is never thrown.
    throw EzelRedeException("original");
  } catch (const EzelLogException& e) {
    EXPECT_EQ(e.Message(), kWriteFailed + missing + ".");
    EXPECT_EQ(e.LogFileName(), "");  // writes nothing of its own
    EXPECT_TRUE(e.InheritsFrom("EzelBaseException"));
  } catch (...) {
    ADD_FAILURE() << "expected EzelLogException";
  }
  EXPECT_THROW(EzelException("x %d", {1}), EzelLogException);
  EXPECT_THROW(EzelBaseException::WriteLog("l", missing), EzelLogException);
  // The missing folder is not created in order to make the log writable.
  EXPECT_FALSE(std::filesystem::exists(missing));
  // A log exception built directly never logs, even with a setting in place.
  SetErrorLogFileName(log_);
  EzelLogException direct("d");
  EXPECT_FALSE(std::filesystem::exists(log_));
}

// These classes descend from Exception but not from EzelBaseException, so even with a log name set
// no file appears.
TEST_F(ErrorLogTest, XsdFamilyNeverLogs) {
  SetErrorLogFileName(log_);
  EzelXSDException a("a");
  EzelXSDEmptyParent b("b");
  EzelXSDTx2EmptyParent c("c");
  EzelXSDFileNotFound d("d");
  EzelXSDStartNodeNotFound e("e");
  EXPECT_FALSE(std::filesystem::exists(log_));
  EXPECT_TRUE(c.InheritsFrom("EzelXSDEmptyParent"));
  EXPECT_TRUE(c.InheritsFrom("Exception"));
  EXPECT_FALSE(c.InheritsFrom("EzelBaseException"));
}

TEST_F(ErrorLogTest, EmptySettingTouchesNoFileAndTakesNoLock) {
  EXPECT_EQ(ErrorLogFileName(), "");
  // This thread holds the log's mutex while another builds two exceptions. They can finish only if
  // an empty log name is noticed before the lock is taken.
  std::lock_guard<std::mutex> held(LogLock());
  auto built = std::async(std::launch::async, [] {
    EzelDataSetException e("sem log");
    EzelRedeException f("%s-%d", {"x", 2});
    return e.LogFileName() + f.Message();
  });
  ASSERT_EQ(built.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "blocked on the log lock";
  // The log name is empty, so the joined string is just the second message, "x-2".
  EXPECT_EQ(built.get(), "x-2");
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(ErrorLogTest, ThreadsWriteWholeLinesEach) {
  SetErrorLogFileName(log_);
  constexpr int kThreads = 4, kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) EzelException e("t%d i%d", {t, i});
    });
  for (auto& th : threads) th.join();
  std::vector<std::string> lines = logLines(log_);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kEach));
  // Four threads write 25 lines each, 100 in all. Lines mixed into each other would break the
  // pattern or the count; their order is left open.
  for (const std::string& l : lines) EXPECT_TRUE(matchesWhole(kStamp + R"(\d+ - EzelException : t\d i\d+)", l)) << l;
}

// Looks each class up by name and raises it through the returned reference, then checks that the
// object caught knows its own class name, its parent and the root Exception.
TEST(ZelExceptionClasses, FamilyTreeAndClassReferences) {
  struct Case {
    const char* name;
    const char* parent;
  } cases[] = {
      {"EzelException", "EzelBaseException"},
      {"EzelDirNotFoundException", "EzelBaseException"},
      {"EzelLogException", "EzelBaseException"},
      {"EzelRedeException", "EzelException"},
      {"EzelDataSetException", "EzelException"},
      {"EzelDataSetLoadTemplateException", "EzelDataSetException"},
      {"EzelDataSetFileNotFoundException", "EzelDataSetException"},
      {"EzelDataSetFieldNotFoundException", "EzelDataSetException"},
  };
  for (const Case& c : cases) {
    const TzelExceptionClass* cls = FindZelExceptionClass(c.name);
    ASSERT_NE(cls, nullptr) << c.name;
    try {
      cls->raiseFormat("%s %d", {"m", 5});
    } catch (const EzelBaseException& e) {
      EXPECT_STREQ(e.ClassName(), c.name);
      EXPECT_TRUE(e.InheritsFrom(c.parent));
      EXPECT_TRUE(e.InheritsFrom("Exception"));
      EXPECT_EQ(e.Message(), "m 5");
      EXPECT_EQ(e.HelpContext(), 0);
    }
    EXPECT_THROW(cls->raiseMessage("x"), EzelBaseException);
  }
  // The XSD classes are not in the lookup, and names are compared with their exact case.
  EXPECT_EQ(FindZelExceptionClass("EzelXSDException"), nullptr);
  EXPECT_EQ(FindZelExceptionClass("ezelexception"), nullptr);
}

// The variable is read at start: checked in a child process of this binary.
TEST(ErrorLogEnvironment, VariableSetsTheInitialName) {
  // Taken in the child started below, where the variable is set: it compares the name and returns,
  // so it does not start a child in turn.
  if (const char* env = std::getenv("QUORVIX_ERROR_LOG")) {
    EXPECT_EQ(ErrorLogFileName(), env);
    return;
  }
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child sets the variable and then runs this same binary anew, filtered to this one test.
  // Setting it in the running process would come too late for a value read at start.
  if (pid == 0) {
    ::setenv("QUORVIX_ERROR_LOG", "/nonexistent/q.log", 1);
    ::execl("/proc/self/exe", "errors_tests", "--gtest_filter=ErrorLogEnvironment.*", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // A test program exits with 0 only when its tests pass, so the child's comparison reaches the
  // parent through the status.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quorvix
