#pragma once
// The type library of the server: the IQuorvix interface (DispIDs, member
// kinds, parameter names, in vtable order) and the Quorvix CoClass, plus the
// identifiers registration writes. Kept in the COM layer's namespace, where
// its callers have always found it.

#include <string>
#include <string_view>

#include "platform/com/registry_file.h"
#include "platform/com/typeinfo.h"

namespace quorvix::com {

inline constexpr std::string_view kQuorvixLibraryName = "Quorvix_events";
inline constexpr std::string_view kQuorvixLibraryHelp = "Quorvix_events Library";
inline constexpr std::string_view kQuorvixClassName = "Quorvix";
inline constexpr std::string_view kQuorvixProgId = "Quorvix_events.Quorvix";
inline constexpr std::u16string_view kQuorvixProgIdW = u"Quorvix_events.Quorvix";
inline constexpr std::string_view kQuorvixVersion = "1.0";
inline constexpr std::string_view kQuorvixThreadingModel = "Neutral";
inline constexpr LCID kQuorvixLcid = 1033;

// DispIDs of the members.
enum : DISPID {
  kDispExecute = 201,
  kDispLoadFromBinaryFile = 202,
  kDispSaveToBinaryFile = 203,
  kDispTesteScript = 204,
  kDispMappingXsdFileName = 205,
  kDispPathScript = 206,
  kDispPathXsd = 207,
  kDispExecuteCompiled = 208,
  kDispCompileScript = 209,
};

const TInterfaceDesc& QuorvixInterfaceDesc();
const TCoClassDesc& QuorvixCoClassDesc();

// What registration of the module at modulePath writes for the class.
TServerRegistration QuorvixRegistration(std::string modulePath);

}  // namespace quorvix::com
