#pragma once
// An import plug-in: it declares its names to the compiler (types, constants,
// classes, routines, as Pascal texts) and, separately, binds those names to
// host code. Both steps run over every installed plug-in in installation
// order; all plug-ins declare before any binds, so a declaration may name a
// type or parent class that a later plug-in declares (the registry resolves
// names when a program is compiled).

#include <string_view>
#include <vector>

#include "platform/script/compiler/declarations.h"
#include "platform/script/library/routine_registry.h"

namespace quorvix::script {

class ScriptEngine;

class ScriptPlugin {
public:
  virtual ~ScriptPlugin() = default;
  virtual std::string_view Name() const = 0;
  // Compile-time step: declarations only.
  virtual void Declare(DeclarationRegistry& decls) = 0;
  // Load-time step: binds every declared routine, method and property
  // accessor by name ("Class.Member", "Class.Prop:get" / ":set").
  virtual void Bind(RoutineRegistry& routines) = 0;
};

// Declares every plug-in into the engine's declarations, then binds every one
// into its routines, in the order given.
void installPlugins(ScriptEngine& engine, const std::vector<ScriptPlugin*>& plugins);

}  // namespace quorvix::script
