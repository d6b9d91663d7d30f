#pragma once
// Helpers for front-end tests: compile a text, read the first error, find nodes.

#include <string>
#include <string_view>
#include <vector>

#include "platform/script/compiler/compiler_frontend.h"

namespace quorvix::script::testing {

struct Compiled {
  DeclarationRegistry registry;
  CompileResult result;
};

// A registry with a few routines and classes like the engine's own.
void declareSampleHost(DeclarationRegistry& reg);

// Compiles with the sample host; `settings` defaults.
std::unique_ptr<Compiled> compile(std::string_view source, CompilerSettings settings = {});

// First Error in long form, or "" when the compilation succeeded;
// a preprocessor failure as "PP: <text>".
std::string firstError(const CompileResult& r);
std::string allMessages(const CompileResult& r);

// The value of `x := <expr>` in the main block of a compiled program (last assignment).
const Expr* lastAssignedValue(const Program& p);

}  // namespace quorvix::script::testing
