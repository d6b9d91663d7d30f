/*
 * Supplies the fixed table of script plug-ins, pairing each name with a function that creates it.
 * The factories share one signature, returning the base plug-in type, so plain functions and
 * template instances fit the same column. Reading the table creates no plug-in; each factory call
 * makes a new one owned by the caller.
 */
#include "host/zelScriptEnvironment.h"

#include "platform/script/imports/classes.h"
#include "platform/script/imports/dateutils.h"
#include "script_api/uPSI_ComObj.h"
#include "script_api/uPSI_DB.h"
#include "script_api/uPSI_DBClient.h"
#include "script_api/uPSI_Dialogs.h"
#include "script_api/uPSI_Forms.h"
#include "script_api/uPSI_SysUtils.h"
#include "script_api/uPSI_zelDataSets.h"
#include "script_api/uPSI_zelIniFiles.h"
#include "script_api/uPSI_zelUtils.h"
#include "script_api/uPSI_zelXsdCustomDataset.h"
#include "script_api/uPSI_zelXsdDataset.h"
#include "script_api/uPSI_zelXsdUtils.h"

namespace quorvix {

namespace {

// For plug-ins that get no settings here. T must be default-constructible; the base return type is
// what lets &make<T> match the slot's create pointer.
template <class T>
std::unique_ptr<script::ScriptPlugin> make() {
  return std::make_unique<T>();
}

// The local keeps the concrete type because the switches are set through it; it converts to the
// base pointer on return.
std::unique_ptr<script::ScriptPlugin> makeClasses() {
  auto classes = std::make_unique<script::TPSImport_Classes>();
  classes->SetEnableStreams(true);
  classes->SetEnableClasses(true);
  return classes;
}

std::unique_ptr<script::ScriptPlugin> makeForms() {
  auto forms = std::make_unique<TPSImport_Forms>();
  forms->SetEnableForms(true);
  forms->SetEnableMenus(false);
  return forms;
}

}  // namespace

const std::array<TzelScriptPluginSlot, kScriptPluginCount>& ScriptPluginTable() {
  // Built on the first call and shared afterwards, so the returned reference stays valid. Keep the
  // rows in step with kScriptPluginCount: a fifteenth row fails to compile, while dropping one
  // leaves a last slot whose create is null and whose present() is false.
  static const std::array<TzelScriptPluginSlot, kScriptPluginCount> table = {{
      {1, "TPSImport_Classes", &makeClasses},
      {2, "TPSImport_zelUtils", &make<TPSImport_zelUtils>},
      {3, "TPSImport_zelIniFiles", &make<TPSImport_zelIniFiles>},
      {4, "TPSImport_DateUtils", &make<script::TPSImport_DateUtils>},
      {5, "TPSImport_DB", &make<TPSImport_DB>},
      {6, "TPSImport_ComObj", &make<TPSImport_ComObj>},
      {7, "TPSImport_Forms", &makeForms},
      {8, "TPSImport_DBClient", &make<TPSImport_DBClient>},
      {9, "TPSImport_zelXsdUtils", &make<TPSImport_zelXsdUtils>},
      {10, "TPSImport_zelXsdCustomDataset", &make<TPSImport_zelXsdCustomDataset>},
      {11, "TPSImport_zelXsdDataset", &make<TPSImport_zelXsdDataset>},
      {12, "TPSImport_SysUtils", &make<TPSImport_SysUtils>},
      {13, "TPSImport_Dialogs", &make<TPSImport_Dialogs>},
      {14, "TPSImport_zelDataSets", &make<TPSImport_zelDataSets>},
  }};
  return table;
}

}  // namespace quorvix
