#pragma once
// TPSImport_zelXsdUtils: the XSD engine's constants, enumerations, exception
// classes, field interface, fields, tables, handlers, lists, mapping file and
// schema classes, and the two free functions; every member is bound to the
// engine's operation of the same name.
//
// The engine's types no other plug-in declares are declared here where they
// are first named (TObjectList, TComponentList, TzelXPath, IXMLDOMNode,
// TFileName). Classes of the database plug-ins that are not installed get
// member-less stand-ins, and TXMLField is declared ahead (its members come
// with the template-dataset plug-in), so the declarations always resolve.

#include <string>
#include <utility>
#include <vector>

#include "platform/script/imports/plugin.h"
#include "platform/script/library/binder.h"

namespace quorvix {

class TPSImport_zelXsdUtils : public script::ScriptPlugin {
public:
  std::string_view Name() const override { return "TPSImport_zelXsdUtils"; }
  void Declare(script::DeclarationRegistry& decls) override;
  void Bind(script::RoutineRegistry& routines) override;

private:
  void declareStandIn(script::DeclarationRegistry& d, std::string_view name, std::string_view parent);
  // Whether the database plug-in declared TDataSetState (the handler's State).
  bool haveDataSetState_ = false;
  // Filled in Declare (what is installed before decides a few members), bound in Bind.
  script::ImportTable head_;  // constants, enumerations
  script::ImportTable body_;  // the classes after the field interface
  // Classes declared here ahead of their own plug-in: (name, parent).
  std::vector<std::pair<std::string, std::string>> aheadClasses_;
};

}  // namespace quorvix
