#pragma once
// TPSImport_zelUtils: the system's utility classes (utils/zelUtils.h) and the
// two XML checks ValidarEsquemaXML and IsValidSignature.
//
// TzelEscUn offers the string forms of escape and unescape only: the engine
// has no overloads, a method name resolving to its last declaration.

#include "platform/script/imports/plugin.h"

namespace quorvix {

class TPSImport_zelUtils : public script::ScriptPlugin {
public:
  std::string_view Name() const override { return "TPSImport_zelUtils"; }
  void Declare(script::DeclarationRegistry& decls) override;
  void Bind(script::RoutineRegistry& routines) override;
};

}  // namespace quorvix
