#pragma once
// TPSImport_DateUtils: the run-time library's date and time routines
// (TDateTime = Double, days since 1899-12-30).

#include "platform/script/imports/plugin.h"

namespace quorvix::script {

class TPSImport_DateUtils : public ScriptPlugin {
public:
  std::string_view Name() const override { return "TPSImport_DateUtils"; }
  void Declare(DeclarationRegistry& decls) override;
  void Bind(RoutineRegistry& routines) override;
};

}  // namespace quorvix::script
