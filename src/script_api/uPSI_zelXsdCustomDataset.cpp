/*
 * Makes the XSD-driven dataset and its converter classes usable from scripts. build() lists the
 * declarations with their C++ callables, table() keeps that list for the life of the process, and
 * Declare and Bind both read it; Bind then adds the constructors the table lacks. Much of the
 * remaining code settles who owns a list or converter that crosses between script and C++. Some
 * setters read the lines of the script's list, while UsedNamespaces and XmlSchemas pass ownership
 * to the dataset, so the script must give its own up.
 */
#include "script_api/uPSI_zelXsdCustomDataset.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/exception.h"
#include "platform/rtl/classes/stringlist.h"
#include "platform/script/library/binder.h"
#include "platform/script/library/object_handles.h"
#include "xsd/zelXsdConverters.h"
#include "xsd/zelXsdCustomDataset.h"

namespace quorvix {

using script::Nullable;
using script::ObjRef;
using SV = std::string_view;

namespace {

script::ObjectHandles& handles() { return script::ObjectHandles::Instance(); }

// TzelConvertFactory built as itself: it converts nothing.
class TzelAbstractConvertFactory : public TzelConvertFactory {
  QUORVIX_CLASS(TzelAbstractConvertFactory, TzelConvertFactory)
public:
  using TzelConvertFactory::TzelConvertFactory;
  // The constructor entry in build() needs a class it can instantiate for TzelConvertFactory
  // itself. Such an object can be created and its properties set, but filling a dataset through it
  // raises this error.
  void PopulaDataSet() override { throw Exception("Abstract Error"); }
};

// A list a script hands to a dataset that takes it over: its own list is
// taken over, another's is copied (two owners would free it twice).
TStringList* handedOver(ObjRef* o) {
  TStringList* l = handles().AsOrNil<TStringList>(o);
  // nil from the script goes on as a null pointer, with no list to take over or copy.
  if (!l) return nullptr;
  if (handles().ScriptOwned(l)) {
    // The script side gives up ownership, and the same object goes to the dataset. The script's
    // variable still refers to it, so both see one list.
    handles().TakeOver(o);
    return l;
  }
  // Held by a unique_ptr so that the copy is freed if Assign throws; release() then passes it to
  // the caller. Later changes to the original do not reach this copy.
  auto copy = std::make_unique<TStringList>();
  copy->Assign(*l);
  return copy.release();
}

// nil assigns no lines.
const TStrings& orEmpty(Nullable<TStringList> l) {
  // Static because a reference to it is returned; a local list would be gone before the caller
  // could read it.
  static const TStringList empty;
  return l ? *l.get() : empty;
}

// Setters that take Nullable with orEmpty leave the list with the script, while those that take an
// ObjRef* need the handle itself, because ownership is recorded there.
script::ImportTable build() {
  script::ImportTable t;
  // The event type is declared under the name that the OnBeforeGenerateNode property below uses.
  // Its second parameter is var, so a handler can give back a changed path index.
  t.type("TzelXsdBeforeGenerateNode", "procedure(aField: TField; var aChosenPath: Integer)");

  using D = TzelCustomXsdDataset;
  auto& c = t.cls<D>("TzelCustomXsdDataset", "TComponent");
  c.method("Procedure CreateXsdDataSet( ElementName : string)",
           [](D& d, SV name) { d.CreateXsdDataSet(std::string(name)); });
  c.property("property Log: string read", [](D& d) { return d.Log(); });
  c.method("Function GetDataSetByName( const aName : string) : TZelXSDClientDataSet",
           [](D& d, SV name) { return d.GetDataSetByName(std::string(name)); });
  c.method("Function GetXPathNamespace( const aXPath : string) : string",
           [](D& d, SV x) { return d.GetXPathNamespace(std::string(x)); });
  c.method("Function GetXPathNodePrefix( const aXPath : string; BlankIfDefault : boolean) : string",
           [](D& d, SV x, bool blank) { return d.GetXPathNodePrefix(std::string(x), blank); });
  c.method("Procedure RelateNodeToNsPrefix( aNodeName, aNsPrefix : string)",
           [](D& d, SV n, SV p) { d.RelateNodeToNsPrefix(std::string(n), std::string(p)); });
  c.method("Procedure RelateXPathToNamespace( const aXPath, aNamespace : string)",
           [](D& d, SV x, SV ns) { d.RelateXPathToNamespace(std::string(x), std::string(ns)); });
  // The script receives the dataset's own list, not a copy. There is no setter, so the list cannot
  // be replaced, though it can be reached.
  c.property("property DataSetList: TzelXsdDatasetList read", [](D& d) { return &d.DataSetList(); });
  // Assigning nil acts like assigning an empty list. IgnoredXPaths below follows the same rule.
  c.property("property RootAttributes: TStringList read write", [](D& d) { return &d.RootAttributes(); },
             [](D& d, Nullable<TStringList> l) { d.SetRootAttributes(orEmpty(l)); });
  c.property("property DebugMode: boolean read write", [](D& d) { return d.DebugMode(); },
             [](D& d, bool v) { d.SetDebugMode(v); });
  c.property("property DataSetsGerados: Boolean read", [](D& d) { return d.DataSetsGerados(); });
  c.property("property DsPrincipal: TZelXSDClientDataSet read", [](D& d) { return d.DsPrincipal(); });
  c.property("property XsdFile: string read write", [](D& d) { return d.XsdFile(); },
             [](D& d, SV v) { d.SetXsdFile(std::string(v)); });
  c.property("property MappingFileName: string read write", [](D& d) { return d.MappingFileName(); },
             [](D& d, SV v) { d.SetMappingFileName(std::string(v)); });
  c.property("property IgnoredXPaths: TStringList read write", [](D& d) { return &d.IgnoredXPaths(); },
             [](D& d, Nullable<TStringList> l) { d.SetIgnoredXPaths(orEmpty(l)); });
  c.property("property StartNode: string read write", [](D& d) { return d.StartNode(); },
             [](D& d, SV v) { d.SetStartNode(std::string(v)); });
  c.property("property XMLHeader: string read write", [](D& d) { return d.XMLHeader(); },
             [](D& d, SV v) { d.SetXMLHeader(std::string(v)); });
  // Event handlers arrive by value and are moved into the dataset; the three event properties work
  // alike.
  c.property("property OnBeforeCreateNewDataSet: TzelXsdDataSetNotifyEvent read write",
             [](D& d) { return d.OnBeforeCreateNewDataSet(); },
             [](D& d, TzelXsdDataSetNotifyEvent e) { d.SetOnBeforeCreateNewDataSet(std::move(e)); });
  c.property("property OnBeforeGenerateNode: TzelXsdBeforeGenerateNode read write",
             [](D& d) { return d.OnBeforeGenerateNode(); },
             [](D& d, TzelXsdBeforeGenerateNode e) { d.SetOnBeforeGenerateNode(std::move(e)); });
  c.property("property OnBeforeReadRecord: TzelXsdDataSetNotifyEvent read write",
             [](D& d) { return d.OnBeforeReadRecord(); },
             [](D& d, TzelXsdDataSetNotifyEvent e) { d.SetOnBeforeReadRecord(std::move(e)); });
  c.property("property RootAttributesText: string read", [](D& d) { return d.RootAttributesText(); });
  c.property("property UseNamespacePrefixes: boolean read write", [](D& d) { return d.UseNamespacePrefixes(); },
             [](D& d, bool v) { d.SetUseNamespacePrefixes(v); });
  c.property("property IgnoreUnknownElements: boolean read write", [](D& d) { return d.IgnoreUnknownElements(); },
             [](D& d, bool v) { d.SetIgnoreUnknownElements(v); });
  // Unlike RootAttributes, this list changes hands: handedOver gives the dataset the script's own
  // list, or a copy when the script does not own it.
  c.property("property UsedNamespaces: TStringList read write", [](D& d) { return d.UsedNamespaces(); },
             [](D& d, ObjRef* l) { d.SetUsedNamespaces(handedOver(l)); });
  c.property("property XmlSchemas: TzelXmlSchemaList read write", [](D& d) { return d.XmlSchemas(); },
             [](D& d, ObjRef* o) {
               // Taken over: a list another dataset owns cannot be shared.
               TzelXmlSchemaList* l = handles().AsOrNil<TzelXmlSchemaList>(o);
               // Three cases pass: nil, the list this dataset already has, and a list the script
               // owns. Any other list is refused, not copied as UsedNamespaces would do.
               if (l && l != d.XmlSchemas() && !handles().ScriptOwned(l))
                 throw Exception("XmlSchemas: the list belongs to another object");
               // The list is set before the script gives it up: if SetXmlSchemas throws, TakeOver
               // is not reached and the script still owns the list.
               d.SetXmlSchemas(l);
               if (l) handles().TakeOver(o);
             });

  using F = TzelConvertFactory;
  auto& f = t.cls<F>("TzelConvertFactory", "TOBJECT");
  // GetActionFactory is static, so the object the script calls it on is ignored. The converter is
  // released from its unique_ptr, and Created hands it to the script as a new object.
  f.method("Function GetActionFactory( aType : TzelFileType; aCustomXsdDataset : TzelCustomXsdDataset) : "
           "TzelConvertFactory",
           [](F&, TzelFileType type, D* ds) {
             return script::Created<F>(F::GetActionFactory(type, ds).release());
           });
  // The stated return type F* makes the script see the declared class, not the helper class that
  // is really built.
  f.constructor("Constructor Create( aCustomXsdDataset : TzelCustomXsdDataset)",
                [](D* ds) -> F* { return new TzelAbstractConvertFactory(ds); });
  // Bound by member pointer, and since PopulaDataSet is virtual, the call runs the version of the
  // object's real class.
  f.method("Procedure PopulaDataSet", &F::PopulaDataSet);
  f.method("Function GeraXMLEnvio : string", &F::GeraXMLEnvio);
  f.property("property FileName: string read write", [](F& x) { return x.FileName(); },
             [](F& x, SV v) { x.SetFileName(std::string(v)); });
  f.property("property FileContent: string read write", [](F& x) { return x.FileContent(); },
             [](F& x, SV v) { x.SetFileContent(std::string(v)); });
  // The two converters add no members of their own. They follow their parent in the table and
  // inherit its methods and properties; their constructors come from Bind.
  t.cls<TZelConvertTx2ToDataSet>("TZelConvertTx2ToDataSet", "TzelConvertFactory");
  t.cls<TZelConvertXMLToDataSet>("TZelConvertXMLToDataSet", "TzelConvertFactory");
  return t;
}

// One shared list for Declare and Bind, built by whichever of them asks first.
const script::ImportTable& table() {
  // Never destroyed: freeing it as the process exits is work for nothing.
  static const script::ImportTable& t = *new script::ImportTable(build());
  return t;
}

}  // namespace

void TPSImport_zelXsdCustomDataset::Declare(script::DeclarationRegistry& d) { table().declare(d); }

// The table goes in first, then the Create routines that build() does not list.
void TPSImport_zelXsdCustomDataset::Bind(script::RoutineRegistry& R) {
  table().bind(R);
  // Inherited constructors, under each class's own name.
  using D = TzelCustomXsdDataset;
  // The owner may be nil, in which case the dataset is built with a null owner.
  script::ClassBinder<D>(R, "TzelCustomXsdDataset").constructor("Create", [](Nullable<TComponent> owner) {
    return new D(owner.get());
  });
  // The converters are created on a dataset, not on an owner component as the dataset itself is.
  script::ClassBinder<TZelConvertTx2ToDataSet>(R, "TZelConvertTx2ToDataSet").constructor("Create", [](D* ds) {
    return new TZelConvertTx2ToDataSet(ds);
  });
  script::ClassBinder<TZelConvertXMLToDataSet>(R, "TZelConvertXMLToDataSet").constructor("Create", [](D* ds) {
    return new TZelConvertXMLToDataSet(ds);
  });
}

}  // namespace quorvix
