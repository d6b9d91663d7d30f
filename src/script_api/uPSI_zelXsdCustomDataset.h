#pragma once
// TPSImport_zelXsdCustomDataset: the dataset builder TzelCustomXsdDataset and
// the converters (TzelConvertFactory and its TX2 and XML classes), bound to
// the engine's operations of the same names. Declares
// TzelXsdBeforeGenerateNode, the type of OnBeforeGenerateNode.

#include "platform/script/imports/plugin.h"

namespace quorvix {

class TPSImport_zelXsdCustomDataset : public script::ScriptPlugin {
public:
  std::string_view Name() const override { return "TPSImport_zelXsdCustomDataset"; }
  void Declare(script::DeclarationRegistry& decls) override;
  void Bind(script::RoutineRegistry& routines) override;
};

}  // namespace quorvix
