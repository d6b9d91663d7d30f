#pragma once
// Compiler messages: kind, module, row, column and text. Errors fail a
// compilation; warnings and hints never do.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvix::script {

enum class DiagnosticKind : std::uint8_t { Error, Warning, Hint };

const char* diagnosticKindName(DiagnosticKind kind);  // "Error", "Warning", "Hint"

struct Diagnostic {
  DiagnosticKind kind = DiagnosticKind::Error;
  std::string module;  // main module name (often empty) or the include file name as requested
  std::uint32_t row = 0;  // 1-based
  std::uint32_t col = 0;  // 1-based, bytes from the line start
  std::string text;

  // "[Error] main(12:5): Unknown identifier 'Foo'"; with an empty module
  // "[Error] (12:5): ...".
  std::string longForm() const;
};

// Every message's long form, each followed by CR LF (what the host joins).
std::string joinLongForms(const std::vector<Diagnostic>& diagnostics);

}  // namespace quorvix::script
