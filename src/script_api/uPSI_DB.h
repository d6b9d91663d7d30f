#pragma once
// TPSImport_DB: the dataset, field, field-definition and data-source classes
// of platform/db with their enumerations and event types. Only members the
// in-memory dataset implements are declared. Script routines may be assigned
// to every dataset, field and data-source event that has a script type.
//
// Fields is the dataset's field list, an object of the dataset's that
// scripts may use but not free.

#include <bitset>

#include "platform/script/imports/plugin.h"

namespace quorvix {

class TPSImport_DB : public script::ScriptPlugin {
public:
  std::string_view Name() const override { return "TPSImport_DB"; }
  void Declare(script::DeclarationRegistry& decls) override;
  void Bind(script::RoutineRegistry& routines) override;
};

// A script set of option ordinals as the platform's option bits (bit 1 << ord).
template <class Options>
Options OptionsFromScriptSet(const std::bitset<256>& set) {
  Options o;
  for (unsigned i = 0; i < 8; ++i)
    if (set.test(i)) o.bits |= 1u << i;
  return o;
}
template <class Options>
std::bitset<256> OptionsToScriptSet(Options o) {
  std::bitset<256> set;
  for (unsigned i = 0; i < 8; ++i)
    if (o.bits & (1u << i)) set.set(i);
  return set;
}

}  // namespace quorvix
