#pragma once
// The engine's core built-in routines, types and constants, declared and
// bound through the routine registry like any plug-in's.

#include "platform/script/compiler/declarations.h"
#include "platform/script/library/routine_registry.h"

namespace quorvix::script {

void registerCoreRoutines(RoutineRegistry& routines, DeclarationRegistry& declarations);

}  // namespace quorvix::script
