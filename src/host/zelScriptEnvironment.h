#pragma once
// The script environment: the fourteen import plug-ins every conversion
// script sees, in their fixed installation order. A slot whose plug-in is
// not built yet has no factory; it stays in the table so the order (and what
// is still missing) is visible in one place.

#include <array>
#include <memory>
#include <string_view>

#include "platform/script/imports/plugin.h"

namespace quorvix {

struct TzelScriptPluginSlot {
  int number;              // installation order, 1-based
  std::string_view name;   // the plug-in class name
  // Creates the plug-in with its settings; null while the plug-in is not built.
  std::unique_ptr<script::ScriptPlugin> (*create)();
  bool present() const { return create != nullptr; }
};

inline constexpr std::size_t kScriptPluginCount = 14;

// The plug-ins in installation order: a declaration resolves against the
// classes of plug-ins installed before it.
const std::array<TzelScriptPluginSlot, kScriptPluginCount>& ScriptPluginTable();

}  // namespace quorvix
