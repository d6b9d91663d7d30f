/*
 * Gives scripts the class TzelXSDDataset, backed by ps::TzelPsXSDDataset, through one import table
 * whose entries pair a Pascal declaration with the C++ code that runs it. Declare takes the
 * signatures from that table and Bind takes the routines, so the two stay in step. Bind then adds
 * Create, which the table does not hold.
 */
#include "script_api/uPSI_zelXsdDataset.h"

#include <string>
#include <string_view>

#include "platform/script/library/binder.h"
#include "xsd/zelPsXsdDataset.h"

namespace quorvix {

using script::Nullable;
using SV = std::string_view;

namespace {

script::ImportTable build() {
  script::ImportTable t;
  // Scripts' TzelXSDDataset is the class with LoadFromTx2Content.
  using D = ps::TzelPsXSDDataset;
  auto& c = t.cls<D>("TzelXSDDataset", "TzelCustomXsdDataset");
  // The owner may be nil and then reaches Criar2 as a null pointer. The two texts arrive as views
  // and are copied into strings, so nothing handed on points into the caller's buffer.
  c.constructor(
      "Constructor Criar2( AOwner : TComponent; aMappingFile : string; aConfigSection : string; ACreateDatasets : "
      "Boolean);",
      [](Nullable<TComponent> owner, SV mapping, SV section, bool create) {
        return D::Criar2(owner.get(), std::string(mapping), std::string(section), create);
      });
  c.method("Procedure CreateXSDDataset", [](D& d) { d.CreateXSDDataset(); });
  c.method("Procedure LoadFromTx2( const Tx2FileName : string)", [](D& d, SV f) { d.LoadFromTx2(std::string(f)); });
  c.method("procedure LoadFromTx2Content(const aTx2Content : string)",
           [](D& d, SV text) { d.LoadFromTx2Content(std::string(text)); });
  c.method("Procedure LoadFromXMLFile( const XMLFileName : string)",
           [](D& d, SV f) { d.LoadFromXMLFile(std::string(f)); });
  // The one text here declared as WideString: it stays UTF-16 all the way and is not narrowed to a
  // byte string as the file names are.
  c.method("Procedure LoadFromXMLContent( const XML : WideString)",
           [](D& d, std::u16string_view xml) { d.LoadFromXMLContent(std::u16string(xml)); });
  c.method("Function AsXML : String", [](D& d) { return d.AsXML(); });
  c.method("Function DataSetByName( const DataSetName : string) : TzelXsdClientDatasetHandler",
           [](D& d, SV name) { return d.DataSetByName(std::string(name)); });
  c.property("property XSDElementName: string read write", [](D& d) { return d.XSDElementName(); },
             [](D& d, SV v) { d.SetXSDElementName(std::string(v)); });
  c.property("property XSDStartNode: string read write", [](D& d) { return d.XSDStartNode(); },
             [](D& d, SV v) { d.SetXSDStartNode(std::string(v)); });
  c.property("property FileName: string read write", [](D& d) { return d.FileName(); },
             [](D& d, SV v) { d.SetFileName(std::string(v)); });
  c.property("property FileType: TzelFileType read write", [](D& d) { return d.FileType(); },
             [](D& d, TzelFileType v) { d.SetFileType(v); });
  c.property("property FileContent: string read write", [](D& d) { return d.FileContent(); },
             [](D& d, SV v) { d.SetFileContent(std::string(v)); });
  c.property("property ConfigSection: string read write", [](D& d) { return d.ConfigSection(); },
             [](D& d, SV v) { d.SetConfigSection(std::string(v)); });
  return t;
}

// The first call builds the table, whether it comes from Declare or Bind, and later calls return
// the same object. C++ runs this initialisation once even if two threads arrive together.
const script::ImportTable& table() {
  // Never destroyed: freeing it as the process exits is work for nothing.
  static const script::ImportTable& t = *new script::ImportTable(build());
  return t;
}

}  // namespace

void TPSImport_zelXsdDataset::Declare(script::DeclarationRegistry& d) { table().declare(d); }

void TPSImport_zelXsdDataset::Bind(script::RoutineRegistry& R) {
  table().bind(R);
  // The inherited constructor builds the scripts' class too.
  using D = ps::TzelPsXSDDataset;
  // Takes only an owner, unlike Criar2, so a dataset made this way gets no mapping file or section
  // from its constructor.
  script::ClassBinder<D>(R, "TzelXSDDataset").constructor("Create", [](Nullable<TComponent> owner) {
    return new D(owner.get());
  });
}

}  // namespace quorvix
