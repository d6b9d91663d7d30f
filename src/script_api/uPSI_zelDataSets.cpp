/*
 * Makes the template XML dataset classes usable from scripts. build() pairs the text of each
 * declaration with the C++ lambda that serves it, and table() builds that list once and keeps it.
 * Declare and Bind both work from this one table, so what a script compiles against and what it
 * calls at run time come from the same entries. The constructors are the exception: Bind adds them
 * by hand, because the table has no entry for them. A TzelXMLDataSet created by a script is the ps
 * variant, whose parts sit in a list object that the script can hold and walk.
 */
#include "script_api/uPSI_zelDataSets.h"

#include <memory>
#include <string>
#include <string_view>

#include "platform/script/library/binder.h"
#include "platform/script/library/object_handles.h"
#include "xsd/zelComponentList.h"

namespace quorvix {

using script::Nullable;
using SV = std::string_view;

namespace {

// The parts in the engine's owning component list: an item freed elsewhere
// leaves it, and it frees the rest, the last first.
class TXmlDataSetScriptList : public xsdimpl::ComponentListBase, public TXmlDataSetList {
  QUORVIX_CLASS(TXmlDataSetScriptList, xsdimpl::ComponentListBase)
public:
  int PartCount() const override { return Count(); }
  // Null has two meanings here: the index is outside 0..Count()-1, or the component at that place
  // is not a TXmlDataSet. A loop up to PartCount() must therefore expect null.
  TXmlDataSet* Part(int index) const override {
    return index >= 0 && index < Count() ? dynamic_cast<TXmlDataSet*>(Component(index)) : nullptr;
  }
  // The part belongs to the list from here on, so the caller must not free it.
  void AddPart(TXmlDataSet* part) override { AddComponent(part); }
  void ClearParts() override { Clear(); }
  // Gives the script layer a TObject to hold, since callers know the list by its TXmlDataSetList
  // side. The ListDataSets setter below goes the other way with a dynamic_cast.
  TObject* ListObject() override { return this; }
};

// The types in a declaration text and the parameters of its lambda describe the same call, so
// change them together.
script::ImportTable build() {
  script::ImportTable t;
  t.type("XMLString", "String");

  using F = TXmlField;
  auto& f = t.cls<F>("TXmlField", "TStringField");
  f.method("Function GetEnumText : String", [](F& x) { return x.GetEnumText(); });
  // A string_view does not turn into a std::string implicitly, hence the explicit copy here and in
  // the setters below.
  f.method("Procedure SetEnum( Value : String)", [](F& x, SV v) { x.SetEnum(std::string(v)); });
  f.method("Procedure ValidarConteudo", [](F& x) { x.ValidarConteudo(); });
  f.property("property TpNode: string read write", [](F& x) { return x.GetTpNode(); },
             [](F& x, SV v) { x.SetTpNode(std::string(v)); });
  f.property("property TagXml: string read write", [](F& x) { return x.GetTagXml(); },
             [](F& x, SV v) { x.SetTagXml(std::string(v)); });
  f.property("property GeraTagVazia: boolean read write", [](F& x) { return x.GetGeraTagVazia(); },
             [](F& x, bool v) { x.SetGeraTagVazia(v); });
  f.property("property Dica: string read write", [](F& x) { return x.GetDica(); },
             [](F& x, SV v) { x.SetDica(std::string(v)); });

  using T = TXmlDataSet;
  auto& p = t.cls<T>("TXmlDataSet", "TClientDataSet");
  p.property("property TagXML: string read write", [](T& x) { return x.TagXML(); },
             [](T& x, SV v) { x.SetTagXML(std::string(v)); });
  p.property("property XMLMasterSource: String read write", [](T& x) { return x.XMLMasterSource(); },
             [](T& x, SV v) { x.SetXMLMasterSource(std::string(v)); });
  p.property("property XMLMasterField: String read write", [](T& x) { return x.XMLMasterField(); },
             [](T& x, SV v) { x.SetXMLMasterField(std::string(v)); });
  p.property("property XMLKeyField: String read write", [](T& x) { return x.XMLKeyField(); },
             [](T& x, SV v) { x.SetXMLKeyField(std::string(v)); });
  // Nullable lets a script assign nil, which reaches SetDataSource as a null pointer.
  p.property("property DataSource: TDataSource read write", [](T& x) { return x.DataSource(); },
             [](T& x, Nullable<TDataSource> v) { x.SetDataSource(v.get()); });

  using D = ::quorvix::TzelXMLDataSet;
  // Bound on the base class, so the members work for a plain dataset as well as for the ps variant
  // that scripts create.
  auto& d = t.cls<D>("TzelXMLDataSet", "TComponent");
  d.method("Function FindDataSet( aName : String) : TXmlDataSet", [](D& x, SV n) { return x.FindDataSet(std::string(n)); });
  d.method("Procedure IncluirPart( aPartXml : String)", [](D& x, SV n) { x.IncluirPart(std::string(n)); });
  d.method("Procedure SalvarPart( aPartXml : String)", [](D& x, SV n) { x.SalvarPart(std::string(n)); });
  d.method("Procedure Incluir", [](D& x) { x.Incluir(); });
  d.method("Function Campo( aNome : String) : TXmlField", [](D& x, SV n) { return x.Campo(std::string(n)); });
  d.property("property ListDataSets: TObjectList read write",
             [](D& x) -> TObject* { return x.ListDataSets() ? x.ListDataSets()->ListObject() : nullptr; },
             [](D& x, Nullable<TObject> v) {
               // A cast from TObject sideways to the list interface. It succeeds for
               // TXmlDataSetScriptList, which derives from both, and gives null for an object list
               // that does not implement TXmlDataSetList.
               auto* list = dynamic_cast<TXmlDataSetList*>(v.get());
               // nil passes with list null and is handed on; a non-nil object of the wrong kind
               // stops here, before the dataset's present list is touched.
               if (v.get() && !list) throw script::VmError(script::ErrorKind::CustomError, "Cannot cast an object");
               x.SetListDataSets(list);
             });
  d.property("property XMLDicionario: TFileName read write", [](D& x) { return x.XMLDicionario(); },
             [](D& x, SV v) { x.SetXMLDicionario(std::string(v)); });
  // Beyond the unit's own list: rendering and the document's life, so that a
  // script can fill a template and turn it into XML itself. A nil part or
  // field is the script's fault, reported as such.
  auto need = [](auto* object) {
    // Returns its argument when it is not null, so it can wrap a parameter inside the call.
    if (!object) throw script::VmError(script::ErrorKind::NullPointerException, "");
    return object;
  };
  // The lambdas below that use need capture it by value: they live on in the table after build()
  // has returned, when a reference to the local would dangle.
  d.method("Function ExpandTemplate( const aText : String) : String",
           [](D& x, SV text) { return x.ExpandTemplate(std::string(text)); });
  d.method("Function PartXml( aPart : TXmlDataSet) : String",
           [need](D& x, Nullable<TXmlDataSet> p) { return x.PartXml(need(p.get())); });
  d.method("Function FieldXml( aField : TXmlField) : String",
           [need](D& x, Nullable<TXmlField> f) { return x.FieldXml(need(f.get())); });
  d.method("Function FieldXmlByName( aPart : TXmlDataSet; const aName : String) : String",
           [need](D& x, Nullable<TXmlDataSet> p, SV n) { return x.FieldXmlByName(need(p.get()), std::string(n)); });
  d.method("Function RecordHasContent( aPart : TXmlDataSet) : Boolean",
           [need](D& x, Nullable<TXmlDataSet> p) { return x.RecordHasContent(need(p.get())); });
  d.method("Procedure ClearDataSets", [](D& x) { x.ClearDataSets(); });
  d.property("property MasterDetailLinks: Boolean read write", [](D& x) { return x.MasterDetailLinks(); },
             [](D& x, bool v) { x.SetMasterDetailLinks(v); });
  return t;
}

// Built on the first call, from Declare or Bind, whichever comes first; later calls get the same
// object.
const script::ImportTable& table() {
  // Never destroyed: freeing it as the process exits is work for nothing.
  static const script::ImportTable& t = *new script::ImportTable(build());
  return t;
}

}  // namespace

// The base receives the list as a unique_ptr, so the dataset owns it from construction on.
ps::TzelXMLDataSet::TzelXMLDataSet(TComponent* owner)
    : ::quorvix::TzelXMLDataSet(owner, std::make_unique<TXmlDataSetScriptList>()) {}

void TPSImport_zelDataSets::Declare(script::DeclarationRegistry& d) { table().declare(d); }

void TPSImport_zelDataSets::Bind(script::RoutineRegistry& R) {
  table().bind(R);
  // The inherited constructor builds each class as itself.
  script::ClassBinder<TXmlField>(R, "TXmlField").constructor("Create", [](Nullable<TComponent> owner) {
    return new TXmlField(owner.get());
  });
  script::ClassBinder<TXmlDataSet>(R, "TXmlDataSet").constructor("Create", [](Nullable<TComponent> owner) {
    return new TXmlDataSet(owner.get());
  });
  // The binder is typed on the base class while the lambda builds the ps variant; building the
  // base here would lose the list that scripts can walk.
  script::ClassBinder<::quorvix::TzelXMLDataSet>(R, "TzelXMLDataSet")
      .constructor("Create", [](Nullable<TComponent> owner) { return new ps::TzelXMLDataSet(owner.get()); });
}

}  // namespace quorvix
