/*
 * Maps error kinds to their member names and standard texts through one table indexed by the
 * kind's ordinal. Both functions accept numbers outside the enumeration, which a cast can produce:
 * the name then falls back to erCustomError and the text to the bare parameter.
 */
#include "platform/script/vm/errors.h"

namespace quorvix::script {

namespace {
struct KindInfo {
  const char* name;
  const char* text;
};
// Rows must follow the order of ErrorKind, as DivideByZero = 15 simply picks the sixteenth row.
// The array bound rejects a surplus row, while a row too few would leave null pointers at the end.
constexpr KindInfo kKinds[kErrorKindCount] = {
    {"ErNoError", "No Error"},
    {"erCannotImport", "Cannot Import "},
    {"erInvalidType", "Invalid Type"},
    {"ErInternalError", "Internal error"},
    {"erInvalidHeader", "Invalid Header"},
    {"erInvalidOpcode", "Invalid Opcode"},
    {"erInvalidOpcodeParameter", "Invalid Opcode Parameter"},
    {"erNoMainProc", "no Main Proc"},
    {"erOutOfGlobalVarsRange", "Out of Global Vars range"},
    {"erOutOfProcRange", "Out of Proc Range"},
    {"ErOutOfRange", "Out Of Range"},
    {"erOutOfStackRange", "Out Of Stack Range"},
    {"ErTypeMismatch", "Type Mismatch"},
    {"erUnexpectedEof", "Unexpected End Of File"},
    {"erVersionError", "Version error"},
    {"ErDivideByZero", "divide by Zero"},
    {"ErMathError", "Math error"},
    {"erCouldNotCallProc", "Could not call proc"},
    {"erOutofRecordRange", "Out of Record Fields Range"},
    {"erOutOfMemory", "Out Of Memory"},
    {"erException", "Exception: "},
    {"erNullPointerException", "Null Pointer Exception"},
    {"erNullVariantError", "Null variant error"},
    {"erInterfaceNotSupported", "Interface not supported"},
    {"erCustomError", ""},
};
}  // namespace

const char* errorKindName(ErrorKind kind) {
  auto k = static_cast<std::int32_t>(kind);
  return k >= 0 && k < kErrorKindCount ? kKinds[k].name : "erCustomError";
}

std::string errorKindText(ErrorKind kind, const std::string& param) {
  auto k = static_cast<std::int32_t>(kind);
  if (k < 0 || k >= kErrorKindCount) return param;
  switch (kind) {
    // These two texts bring their own separator, so Exception with "boom" gives "Exception: boom";
    // the default case would add a second colon.
    case ErrorKind::CannotImport:
    case ErrorKind::Exception:
      return kKinds[k].text + param;
    case ErrorKind::CustomError:
      return param;
    // DivideByZero gives "divide by Zero" alone, or "divide by Zero: x" with the parameter "x".
    default:
      // Platform faults carry their own message when there is one.
      return param.empty() ? std::string(kKinds[k].text) : std::string(kKinds[k].text) + ": " + param;
  }
}

}  // namespace quorvix::script
