#pragma once
// Entry point of the front end: source text -> preprocessor -> parser and
// type checker -> typed program (ast.h) plus the list of compiler messages.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/compiler/ast.h"
#include "platform/script/compiler/declarations.h"
#include "platform/script/compiler/diagnostics.h"

namespace quorvix::script {

// Called for every include directive: the including file's name (the main
// module name for the main text), the requested name (in/out: the handler may
// rewrite it; the rewritten name is the module name of the included text) and
// the text (out). False: not found.
using IncludeHandler =
    std::function<bool(const std::string& includingFile, std::string& fileName, std::string& text)>;

struct CompilerSettings {
  bool usePreProcessor = true;
  std::vector<std::string> defines;  // predefined symbols (case-insensitive)
  IncludeHandler includeHandler;     // none: every include fails as not found
  bool booleanShortCircuit = true;   // Boolean and/or short-circuit
  bool integerSlashDivides = true;   // `/` on two integers: truncating integer division
  std::uint32_t maxNestingDepth = 1000;  // expressions and statements; deeper -> compile error
  std::uint32_t maxIncludeDepth = 20;
  // Includes fanning out (each file including the next twice) would grow
  // exponentially: one compilation reads at most this many includes and
  // this much included text.
  std::uint32_t maxIncludeCount = 4096;
  std::uint64_t maxIncludedBytes = 32u << 20;
};

struct CompileResult {
  // Compiler messages in order; at most one Error (compilation stops at the first).
  std::vector<Diagnostic> diagnostics;
  // Set when the preprocessor aborted (include not found, bad directive, ...):
  // its own text, not a compiler message; the host propagates it unchanged.
  std::string preprocessorError;
  std::unique_ptr<Program> program;  // null when compilation failed

  bool success() const { return program != nullptr; }
};

// Compiles a whole program. The registry (and its parents) must outlive the
// returned Program: the tree points at its routines, classes and types. The
// registry is resolved first if needed; its unresolved-name errors are reported
// as errors of the compilation.
CompileResult compileProgram(std::string_view source, const CompilerSettings& settings,
                             DeclarationRegistry& registry, std::string mainModuleName = {});

// Fuzzing entry: compiles with default settings and an empty registry (no
// includes) and returns the messages, preprocessor failure as one Error.
std::vector<Diagnostic> compileToDiagnostics(std::string_view source);

}  // namespace quorvix::script
