/*
 * Describes the server to the COM layer: the dispatch interface with its members and parameters,
 * the CoClass that implements it, and the strings registration writes. Both descriptions are
 * function-local statics, built on first use and returned by reference, so callers share one copy.
 */
#include "automation/quorvix_typeinfo.h"

#include <utility>

namespace quorvix::com {

namespace {
using K = TMemberKind;
// The false flag marks an argument the caller passes in; kValue carries true, as the result a
// member hands back.
constexpr TParamDesc in(std::u16string_view name) { return {name, false}; }
constexpr TParamDesc kValue{u"Value", true};
constexpr TParamDesc kPutValue{u"", false};
}  // namespace

const TInterfaceDesc& QuorvixInterfaceDesc() {
  // The get and put of a property share one DispID and are told apart by kind. Entries must keep
  // step with the order of the IQuorvix methods.
  static const TInterfaceDesc desc{
      u"IQuorvix",
      IID_IQuorvix,
      u"Quorvix",
      1,
      0,
      kQuorvixLcid,
      TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE,
      {
          {u"Execute", kDispExecute, K::Method,
           {in(u"aLoadScript"), in(u"aOutputScript"), in(u"aContent"), in(u"aParams"), kValue}},
          {u"LoadFromBinaryFile", kDispLoadFromBinaryFile, K::Method, {in(u"aFileName"), kValue}},
          {u"SaveToBinaryFile", kDispSaveToBinaryFile, K::Method, {in(u"aStr"), in(u"aFileName")}},
          {u"TesteScript", kDispTesteScript, K::Method, {in(u"aContent"), kValue}},
          {u"MappingXsdFileName", kDispMappingXsdFileName, K::PropertyGet, {kValue}},
          {u"MappingXsdFileName", kDispMappingXsdFileName, K::PropertyPut, {kPutValue}},
          {u"PathScript", kDispPathScript, K::PropertyGet, {kValue}},
          {u"PathScript", kDispPathScript, K::PropertyPut, {kPutValue}},
          {u"PathXsd", kDispPathXsd, K::PropertyGet, {kValue}},
          {u"PathXsd", kDispPathXsd, K::PropertyPut, {kPutValue}},
          {u"ExecuteCompiled", kDispExecuteCompiled, K::Method,
           {in(u"aCompiledScript"), in(u"aInput"), in(u"aParams"), kValue}},
          {u"CompileScript", kDispCompileScript, K::Method, {in(u"aScript"), kValue}},
      }};
  return desc;
}

const TCoClassDesc& QuorvixCoClassDesc() {
  // Calling QuorvixInterfaceDesc here completes that static first, so it is destroyed later than
  // this one and the stored pointer stays valid.
  static const TCoClassDesc desc{u"Quorvix", CLSID_Quorvix, u"Quorvix", &QuorvixInterfaceDesc(), 1, 0, kQuorvixLcid,
                                 TYPEFLAG_FCANCREATE};
  return desc;
}

TServerRegistration QuorvixRegistration(std::string modulePath) {
  return {CLSID_Quorvix,
          std::string(kQuorvixClassName),
          std::string(kQuorvixProgId),
          std::string(kQuorvixVersion),
          LIBID_Quorvix_events,
          std::string(kQuorvixThreadingModel),
          std::move(modulePath)};
}

}  // namespace quorvix::com
