#pragma once
// TPSImport_Classes: the run-time library's base classes (TObject,
// TPersistent, TComponent), string lists (TStrings, TStringList) and streams
// (TStream, THandleStream, TFileStream, TCustomMemoryStream, TMemoryStream,
// TStringStream) with their types and constants.
//
// TObject, TPersistent and TComponent are always declared; EnableClasses adds
// the string lists, types and constants (and the collection base classes other
// plug-ins derive from); EnableStreams, with EnableClasses, adds the streams
// and TStrings.LoadFromStream / SaveToStream.

#include "platform/script/imports/plugin.h"

namespace quorvix::script {

class TPSImport_Classes : public ScriptPlugin {
public:
  std::string_view Name() const override { return "TPSImport_Classes"; }
  bool EnableStreams() const noexcept { return enableStreams_; }
  void SetEnableStreams(bool on) noexcept { enableStreams_ = on; }
  bool EnableClasses() const noexcept { return enableClasses_; }
  void SetEnableClasses(bool on) noexcept { enableClasses_ = on; }

  void Declare(DeclarationRegistry& decls) override;
  void Bind(RoutineRegistry& routines) override;

private:
  bool streams() const noexcept { return enableStreams_ && enableClasses_; }
  bool enableStreams_ = true;
  bool enableClasses_ = true;
};

}  // namespace quorvix::script
