#pragma once
// The system's two exception families.
//
// The logging family (EzelBaseException and below) can append a line to an
// error log when an exception is built: the constructors take the log file
// name from the process-wide setting ErrorLogFileName() (empty by default,
// so nothing is logged; $QUORVIX_ERROR_LOG sets it at start) and, when it is
// not empty, write
//   "[dd/mm/yyyy hh:nn:ss:zzz] <thread id> -  <class> : <message>"  (message constructor)
//   "[dd/mm/yyyy hh:nn:ss:zzz] <thread id> - <class> : <message>"   (format constructor)
// A log that cannot be written turns the construction into an
// EzelLogException, which never logs itself.
//
// The XSD family (EzelXSDException and below) derives from Exception
// directly and never logs.

#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/datetime.h"
#include "platform/rtl/sysutils/format.h"

namespace quorvix {

// The log file name the logging family's constructors read.
std::string ErrorLogFileName();
void SetErrorLogFileName(std::string fileName);

// The one lock that serialises every write to any log file.
std::mutex& LogLock();

// The time stamp of a log line: "dd/mm/yyyy hh:nn:ss:zzz" with the date and
// time separators of the settings.
std::string FormatLogTimeStamp(TDateTime dateTime);

class EzelBaseException : public Exception {
public:
  explicit EzelBaseException(std::string message)
      : EzelBaseException(ClassTag{"EzelBaseException", true}, std::move(message)) {}
  EzelBaseException(std::string_view format, std::initializer_list<FormatArg> args)
      : EzelBaseException(ClassTag{"EzelBaseException", true}, format, args) {}

  const char* ClassName() const noexcept override { return "EzelBaseException"; }
  bool InheritsFrom(std::string_view className) const noexcept override {
    return className == "EzelBaseException" || Exception::InheritsFrom(className);
  }

  // Path of the log file the construction appended to ('' when none).
  const std::string& LogFileName() const noexcept { return logFileName_; }

  // Appends line and CR LF to the file under LogLock(), creating it when
  // missing. EzelLogException "Não foi possível gravar o log no arquivo %s."
  // when it cannot be opened or written, "Não foi possível fechar o arquivo
  // %s." when it cannot be closed.
  static void WriteLog(std::string_view line, std::string_view logFileName);

  // The two log-line patterns (Windows-1252 text).
  static constexpr std::string_view kMessageLinePattern = "[%s] %s -  %s : %s";
  static constexpr std::string_view kFormatLinePattern = "[%s] %s - %s : %s";

protected:
  // Derived classes pass their class name (the log line needs it before the
  // object is complete) and whether they read the log setting.
  struct ClassTag {
    const char* name;
    bool logs;
  };
  EzelBaseException(ClassTag tag, std::string message);
  EzelBaseException(ClassTag tag, std::string_view format, std::initializer_list<FormatArg> args);

private:
  std::string logFileName_;
};

// A member of the logging family; Logs is false only for EzelLogException.
#define QUORVIX_ZEL_EXCEPTION_IMPL(Name, Parent, Logs)                                  \
  class Name : public Parent {                                                          \
  public:                                                                               \
    explicit Name(std::string message) : Parent(ClassTag{#Name, Logs}, std::move(message)) {} \
    Name(std::string_view format, std::initializer_list<FormatArg> args)                \
        : Parent(ClassTag{#Name, Logs}, format, args) {}                                \
    const char* ClassName() const noexcept override { return #Name; }                   \
    bool InheritsFrom(std::string_view className) const noexcept override {             \
      return className == #Name || Parent::InheritsFrom(className);                     \
    }                                                                                   \
                                                                                        \
  protected:                                                                            \
    Name(ClassTag tag, std::string message) : Parent(tag, std::move(message)) {}        \
    Name(ClassTag tag, std::string_view format, std::initializer_list<FormatArg> args)  \
        : Parent(tag, format, args) {}                                                  \
  }
#define QUORVIX_ZEL_EXCEPTION(Name, Parent) QUORVIX_ZEL_EXCEPTION_IMPL(Name, Parent, true)

QUORVIX_ZEL_EXCEPTION(EzelException, EzelBaseException);
QUORVIX_ZEL_EXCEPTION(EzelDirNotFoundException, EzelBaseException);
QUORVIX_ZEL_EXCEPTION_IMPL(EzelLogException, EzelBaseException, false);
QUORVIX_ZEL_EXCEPTION(EzelRedeException, EzelException);
QUORVIX_ZEL_EXCEPTION(EzelDataSetException, EzelException);
QUORVIX_ZEL_EXCEPTION(EzelDataSetLoadTemplateException, EzelDataSetException);
QUORVIX_ZEL_EXCEPTION(EzelDataSetFileNotFoundException, EzelDataSetException);
QUORVIX_ZEL_EXCEPTION(EzelDataSetFieldNotFoundException, EzelDataSetException);

// The XSD family: plain exceptions with a message.
QUORVIX_EXCEPTION(EzelXSDException, Exception);
QUORVIX_EXCEPTION(EzelXSDEmptyParent, EzelXSDException);
QUORVIX_EXCEPTION(EzelXSDTx2EmptyParent, EzelXSDEmptyParent);
QUORVIX_EXCEPTION(EzelXSDFileNotFound, EzelXSDException);
QUORVIX_EXCEPTION(EzelXSDStartNodeNotFound, EzelXSDException);
// A generation that would create more fields and tables than its bound allows.
QUORVIX_EXCEPTION(EzelXSDGenerationLimit, EzelXSDException);

// A class reference of the logging family: builds and raises a member by
// name through either constructor (both functions always throw).
struct TzelExceptionClass {
  const char* name;
  void (*raiseMessage)(std::string message);
  void (*raiseFormat)(std::string_view format, std::initializer_list<FormatArg> args);
};
// The class of that name (exact), or nullptr.
const TzelExceptionClass* FindZelExceptionClass(std::string_view name) noexcept;

}  // namespace quorvix
