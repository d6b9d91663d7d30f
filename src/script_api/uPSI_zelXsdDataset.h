#pragma once
// TPSImport_zelXsdDataset: the configured dataset TzelXSDDataset as scripts
// have it (ps::TzelPsXSDDataset, with LoadFromTx2Content): the class of the
// host variables Datasets and VarelNFSeDS.

#include "platform/script/imports/plugin.h"

namespace quorvix {

class TPSImport_zelXsdDataset : public script::ScriptPlugin {
public:
  std::string_view Name() const override { return "TPSImport_zelXsdDataset"; }
  void Declare(script::DeclarationRegistry& decls) override;
  void Bind(script::RoutineRegistry& routines) override;
};

}  // namespace quorvix
