#pragma once
// TPSImport_zelDataSets: the template XML datasets for scripts: the template
// field and table, and TzelXMLDataSet as scripts have it (ps::TzelXMLDataSet,
// whose parts list is an object list scripts can walk).

#include "datasets/zelXMLDataSet.h"
#include "platform/script/imports/plugin.h"

namespace quorvix {

namespace ps {

// Scripts' TzelXMLDataSet: ListDataSets is one of the engine's owning object
// lists, so the members scripts know for TObjectList work on it.
class TzelXMLDataSet : public ::quorvix::TzelXMLDataSet {
public:
  explicit TzelXMLDataSet(TComponent* owner = nullptr);
};

}  // namespace ps

class TPSImport_zelDataSets : public script::ScriptPlugin {
public:
  std::string_view Name() const override { return "TPSImport_zelDataSets"; }
  void Declare(script::DeclarationRegistry& decls) override;
  void Bind(script::RoutineRegistry& routines) override;
};

}  // namespace quorvix
