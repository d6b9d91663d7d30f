/*
 * Constructing a logging exception formats its message, takes a copy of the log file name and,
 * when that is not empty, appends one line before the throw takes place. The name and the file
 * have separate mutexes that are never held together. The table at the end lets a caller raise a
 * class of this family knowing only its name.
 */
#include "errors/zelException.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/rtl/classes/paths.h"
#include "platform/rtl/sysutils/datetime.h"

namespace quorvix {

namespace {

// Windows-1252 texts (the source is UTF-8).
constexpr std::string_view kWriteFailed = "N\xE3o foi poss\xEDvel gravar o log no arquivo %s.";
constexpr std::string_view kCloseFailed = "N\xE3o foi poss\xEDvel fechar o arquivo %s.";

struct LogSetting {
  std::mutex mutex;
  std::string fileName;
  LogSetting() {
    if (const char* env = std::getenv("QUORVIX_ERROR_LOG")) fileName = env;
  }
};

// A local static is built on first call, so an exception constructed during another file's static
// initialisation still finds the setting ready.
LogSetting& logSetting() {
  static LogSetting setting;
  return setting;
}

// Read at start, so a process that never calls the setter still honours the variable.
[[maybe_unused]] const bool kSettingReadAtStart = (logSetting(), true);


std::string threadId() { return std::to_string(static_cast<long long>(::syscall(SYS_gettid))); }

// The class name comes in as an argument because a virtual ClassName() called from the base
// constructor would answer EzelBaseException for every derived class.
std::string logLine(std::string_view pattern, const char* className, const std::string& message) {
  // Taken before the lock, so lines of different threads may land out of order.
  std::string stamp = FormatLogTimeStamp(Now());
  std::string tid = threadId();
  return Format(pattern, {stamp, tid, className, message});
}

}  // namespace

// Returns a copy made under the lock, so a later change of the setting cannot touch the string a
// constructor is using.
std::string ErrorLogFileName() {
  LogSetting& s = logSetting();
  std::lock_guard<std::mutex> guard(s.mutex);
  return s.fileName;
}

void SetErrorLogFileName(std::string fileName) {
  LogSetting& s = logSetting();
  std::lock_guard<std::mutex> guard(s.mutex);
  s.fileName = std::move(fileName);
}

// Minutes are nn in this mask, since mm is the month.
std::string FormatLogTimeStamp(TDateTime dateTime) { return FormatDateTime("dd/mm/yyyy hh:nn:ss:zzz", dateTime); }

std::mutex& LogLock() {
  // Made exactly once, on first use, also when threads arrive together.
  static std::mutex lock;
  return lock;
}

EzelBaseException::EzelBaseException(ClassTag tag, std::string message)
    : Exception(std::move(message)) {
  // This stops a recursion: WriteLog reports failure by constructing an EzelLogException, which
  // would otherwise try the same failing file again.
  if (!tag.logs) return;
  logFileName_ = ErrorLogFileName();
  if (logFileName_.empty()) return;
  WriteLog(logLine(kMessageLinePattern, tag.name, Message()), logFileName_);
}

EzelBaseException::EzelBaseException(ClassTag tag, std::string_view format,
                                     std::initializer_list<FormatArg> args)
    : Exception(Format(format, args)) {
  if (!tag.logs) return;
  logFileName_ = ErrorLogFileName();
  if (logFileName_.empty()) return;
  WriteLog(logLine(kFormatLinePattern, tag.name, Message()), logFileName_);
}

void EzelBaseException::WriteLog(std::string_view line, std::string_view logFileName) {
  std::string name(logFileName);
  std::string data(line);
  data += "\r\n";
  bool writeFailed = false;
  bool closeFailed = false;
  {
    std::lock_guard<std::mutex> guard(LogLock());
    std::string path = ResolvePath(name);
    // LogLock() covers this process only; O_APPEND makes each write land at the current end of the
    // file even when other processes append too. An empty path counts as a failed open.
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
      writeFailed = true;
    } else {
      std::size_t done = 0;
      // write may take only part of the data: if 50 of 80 bytes go out, the next pass sends the
      // other 30. An interrupted call is repeated; another failure ends the loop and leaves the
      // part already written in the file.
      while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          writeFailed = true;
          break;
        }
        done += static_cast<std::size_t>(n);
      }
      // The descriptor is closed after a failed write too, but then only the write failure is
      // reported.
      if (::close(fd) != 0 && !writeFailed) closeFailed = true;
    }
  }
  // Raised after the lock is released; EzelLogException writes no line itself.
  if (writeFailed) throw EzelLogException(kWriteFailed, {name});
  if (closeFailed) throw EzelLogException(kCloseFailed, {name});
}

namespace {

// Each instantiation is a plain function of the same signature, which lets one table hold them
// all, and it throws E itself, so handlers for that class match.
template <class E>
[[noreturn]] void raiseMessageOf(std::string message) {
  throw E(std::move(message));
}
template <class E>
[[noreturn]] void raiseFormatOf(std::string_view format, std::initializer_list<FormatArg> args) {
  throw E(format, args);
}
template <class E>
constexpr TzelExceptionClass classOf(const char* name) {
  return TzelExceptionClass{name, &raiseMessageOf<E>, &raiseFormatOf<E>};
}

// A new class of the family needs a row here to be found by name.
const TzelExceptionClass kClasses[] = {
    classOf<EzelBaseException>("EzelBaseException"),
    classOf<EzelException>("EzelException"),
    classOf<EzelDirNotFoundException>("EzelDirNotFoundException"),
    classOf<EzelLogException>("EzelLogException"),
    classOf<EzelRedeException>("EzelRedeException"),
    classOf<EzelDataSetException>("EzelDataSetException"),
    classOf<EzelDataSetLoadTemplateException>("EzelDataSetLoadTemplateException"),
    classOf<EzelDataSetFileNotFoundException>("EzelDataSetFileNotFoundException"),
    classOf<EzelDataSetFieldNotFoundException>("EzelDataSetFieldNotFoundException"),
};

}  // namespace

const TzelExceptionClass* FindZelExceptionClass(std::string_view name) noexcept {
  for (const TzelExceptionClass& c : kClasses)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace quorvix
