/*
 * Gives scripts the ini-file class TzelIniFile. Declare tells the compiler about the class, its
 * methods and one property; Bind then ties each of those names to a small lambda that forwards to
 * the C++ object. The two halves are separate lists joined by the name alone, so a member added to
 * one has to be added to the other.
 */
#include "script_api/uPSI_zelIniFiles.h"

#include <string_view>

#include "platform/rtl/classes/stringlist.h"
#include "platform/script/library/object_handles.h"
#include "platform/script/library/object_handles.h"
#include "utils/zelIniFiles.h"

namespace quorvix {

using script::bindNative;
using script::Created;

namespace {
// Method declarations as the script compiler reads them. FileName is missing here because Declare
// adds it separately as a property.
const char* const kMembers[] = {
    "Constructor Create( const aIniFileName : string)",
    "Function ReadString( const Section, Ident, Default : string) : string",
    "Function SectionExists( const Section : string) : Boolean",
    "Procedure WriteString( const Section, Ident, Value : String)",
    "Procedure ReadSection( const Section : string; Strings : TStrings)",
    "Procedure ReadSections( Strings : TStrings)",
    "Procedure ReadSectionValues( const Section : string; Strings : TStrings)",
    "Procedure EraseSection( const Section : string)",
    "Procedure DeleteKey( const Section, Ident : String)",
    "Procedure UpdateFile",
    "Function ValueExists( const Section, Ident : string) : Boolean",
};
}  // namespace

// The class is declared first, since its methods and property attach to the ClassInfo it returns.
void TPSImport_zelIniFiles::Declare(script::DeclarationRegistry& d) {
  script::ClassInfo* cls = d.declareClass("TzelIniFile", "TOBJECT");
  for (const char* m : kMembers) d.declareMethod(cls, m);
  d.declareProperty(cls, "FileName", "string", script::PropertyAccess::ReadOnly);
}

// Names take the form Class.Member, with ":get" added for reading a property. FileName is declared
// read-only and so has no ":set".
void TPSImport_zelIniFiles::Bind(script::RoutineRegistry& R) {
  using SV = std::string_view;
  using T = TzelIniFile;
  script::ObjectHandles::Instance().RegisterClass("TzelIniFile", "TObject");
  // The constructor lambda has no instance parameter; the method lambdas after it take the object
  // first.
  bindNative(R, "TzelIniFile.Create", [](SV name) { return Created<T>(new T(name)); });
  // The arguments follow the order of the declaration: Section, Ident and Default arrive as s, k
  // and def.
  bindNative(R, "TzelIniFile.ReadString", [](T* i, SV s, SV k, SV def) { return i->ReadString(s, k, def); });
  bindNative(R, "TzelIniFile.SectionExists", [](T* i, SV s) { return i->SectionExists(s); });
  bindNative(R, "TzelIniFile.WriteString", [](T* i, SV s, SV k, SV v) { i->WriteString(s, k, v); });
  bindNative(R, "TzelIniFile.ReadSection", [](T* i, SV s, TStrings* l) { i->ReadSection(s, *l); });
  bindNative(R, "TzelIniFile.ReadSections", [](T* i, TStrings* l) { i->ReadSections(*l); });
  bindNative(R, "TzelIniFile.ReadSectionValues", [](T* i, SV s, TStrings* l) { i->ReadSectionValues(s, *l); });
  bindNative(R, "TzelIniFile.EraseSection", [](T* i, SV s) { i->EraseSection(s); });
  bindNative(R, "TzelIniFile.DeleteKey", [](T* i, SV s, SV k) { i->DeleteKey(s, k); });
  bindNative(R, "TzelIniFile.UpdateFile", [](T* i) { i->UpdateFile(); });
  bindNative(R, "TzelIniFile.ValueExists", [](T* i, SV s, SV k) { return i->ValueExists(s, k); });
  bindNative(R, "TzelIniFile.FileName:get", [](T* i) { return i->FileName(); });
}

}  // namespace quorvix
