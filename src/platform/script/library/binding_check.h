#pragma once
// Checks plug-in bindings against their declarations: every declared
// routine, method, property accessor and variable is bound, and each typed
// binding reads and writes the storage classes the compiled code passes
// (parameters, var/out, result, elements of arrays). Meant for tests over
// every installed plug-in.

#include <string>
#include <string_view>
#include <vector>

#include "platform/script/compiler/declarations.h"
#include "platform/script/compiler/types.h"
#include "platform/script/library/routine_registry.h"
#include "platform/script/vm/value.h"

namespace quorvix::script {

// The slot class compiled code keeps a value of the type in.
SC storageClassOf(const Type& t);

// One line per problem, each naming the member ("TStringList.Find: ...").
// Resolves decls first, then looks at it and its parents; a binding
// without a recorded signature (a raw HostFn) is reported too, as it
// cannot be checked.
std::vector<std::string> checkBindings(DeclarationRegistry& decls, const RoutineRegistry& routines);

// The name a declaration text declares ("function Foo(...)" -> "Foo",
// "property Count: Integer read" -> "Count", "TFoo = class" -> "TFoo").
std::string declaredName(std::string_view text);

}  // namespace quorvix::script
