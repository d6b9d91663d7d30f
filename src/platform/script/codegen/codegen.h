#pragma once
// Code generator: typed program -> register bytecode module.

#include <memory>
#include <string>

#include "platform/script/compiler/ast.h"
#include "platform/script/library/routine_registry.h"
#include "platform/script/vm/bytecode.h"

namespace quorvix::script {

struct CodegenResult {
  std::shared_ptr<Module> module;  // null on failure
  std::string error;               // what the back end cannot compile
  SourcePos pos;
};

// `routines` tells which external routines are built-ins compiled to
// instructions; every other external becomes an import by name.
CodegenResult generateCode(const Program& program, const RoutineRegistry& routines);

}  // namespace quorvix::script
