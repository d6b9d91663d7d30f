/*
 * Renders compiler messages as text: the long form of one message is built around its kind name,
 * and the joined form strings such lines together in the given order.
 */
#include "platform/script/compiler/diagnostics.h"

namespace quorvix::script {

const char* diagnosticKindName(DiagnosticKind kind) {
  switch (kind) {
    case DiagnosticKind::Error: return "Error";
    case DiagnosticKind::Warning: return "Warning";
    case DiagnosticKind::Hint: return "Hint";
  }
  return "Error";
}

std::string Diagnostic::longForm() const {
  std::string out;
  // The 24 spare bytes cover 8 of punctuation, up to 7 for "Warning" and 9 digits of row and
  // column.
  out.reserve(text.size() + module.size() + 24);
  out += '[';
  out += diagnosticKindName(kind);
  out += "] ";
  out += module;
  out += '(';
  out += std::to_string(row);
  out += ':';
  out += std::to_string(col);
  out += "): ";
  out += text;
  return out;
}

std::string joinLongForms(const std::vector<Diagnostic>& diagnostics) {
  std::string out;
  for (const auto& d : diagnostics) {
    out += d.longForm();
    out += "\r\n";
  }
  return out;
}

}  // namespace quorvix::script
