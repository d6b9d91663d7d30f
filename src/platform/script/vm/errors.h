#pragma once
// Run-time error kinds (the ordinals scripts see through ExceptionType) and
// the error value the VM carries while unwinding.

#include <cstdint>
#include <string>

namespace quorvix::script {

enum class ErrorKind : std::int32_t {
  NoError = 0,
  CannotImport = 1,
  InvalidType = 2,
  InternalError = 3,
  InvalidHeader = 4,
  InvalidOpcode = 5,
  InvalidOpcodeParameter = 6,
  NoMainProc = 7,
  OutOfGlobalVarsRange = 8,
  OutOfProcRange = 9,
  OutOfRange = 10,
  OutOfStackRange = 11,
  TypeMismatch = 12,
  UnexpectedEof = 13,
  VersionError = 14,
  DivideByZero = 15,
  MathError = 16,
  CouldNotCallProc = 17,
  OutOfRecordRange = 18,
  OutOfMemory = 19,
  Exception = 20,
  NullPointerException = 21,
  NullVariantError = 22,
  InterfaceNotSupported = 23,
  CustomError = 24,
};
inline constexpr std::int32_t kErrorKindCount = 25;

// The engine's standard text of an error kind with its parameter.
std::string errorKindText(ErrorKind kind, const std::string& param);
// The enumeration member name (erCustomError, ...).
const char* errorKindName(ErrorKind kind);

struct ScriptPosition {
  std::string module;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
};

// A run-time error in flight or held by a handler.
struct ExcRep {
  ErrorKind kind = ErrorKind::NoError;
  std::string param;
  std::string className;  // of a host exception, empty otherwise
  ScriptPosition pos;
  bool positioned = false;
  std::uint32_t proc = 0;  // routine index and code offset where it was raised
  std::uint32_t pc = 0;
};

// Thrown by VM operations and caught by the dispatch loop.
struct VmError {
  ErrorKind kind;
  std::string param;
  std::string className;
  VmError(ErrorKind k, std::string p, std::string cls = {})
      : kind(k), param(std::move(p)), className(std::move(cls)) {}
};

}  // namespace quorvix::script
