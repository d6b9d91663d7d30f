#pragma once
// TPSImport_DBClient: the client-dataset unit over platform/db's
// TClientDataSet (TCustomClientDataSet and TClientDataSet are both that
// class). Members with an in-memory meaning do what the dataset does; those
// that need a change log, data packets, aggregates or a remote provider
// raise "<Class>.<Member> is not available in the in-memory client dataset".
// The dataset never logs changes: LogChanges reads False, ChangeCount 0.

#include "platform/script/imports/plugin.h"

namespace quorvix {

class TPSImport_DBClient : public script::ScriptPlugin {
public:
  std::string_view Name() const override { return "TPSImport_DBClient"; }
  void Declare(script::DeclarationRegistry& decls) override;
  void Bind(script::RoutineRegistry& routines) override;
};

}  // namespace quorvix
