#pragma once
// The string list class scripts see (TStringList), for the host variable
// Params and for the scripts' own lists, installed into an engine that does
// not declare one yet. Script-made lists are freed by the script's Free;
// Free on a list the host owns (Params) leaves it alone.

#include "platform/rtl/classes/stringlist.h"
#include "platform/script/engine.h"

namespace quorvix {

// The class of the handles the host gives out for string lists.
const script::HostClass& ScriptStringListClass();

// Declares and binds TStringList unless the engine declares it already.
// True when this installed it.
bool InstallScriptStringList(script::ScriptEngine& engine);

// The list behind a handle, or null for nil or a freed list.
TStringList* ScriptStringListOf(const script::ObjRef* handle);

}  // namespace quorvix
