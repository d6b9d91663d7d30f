#pragma once
// TPSImport_zelIniFiles: the ini-file class TzelIniFile (utils/zelIniFiles.h).

#include "platform/script/imports/plugin.h"

namespace quorvix {

class TPSImport_zelIniFiles : public script::ScriptPlugin {
public:
  std::string_view Name() const override { return "TPSImport_zelIniFiles"; }
  void Declare(script::DeclarationRegistry& decls) override;
  void Bind(script::RoutineRegistry& routines) override;
};

}  // namespace quorvix
