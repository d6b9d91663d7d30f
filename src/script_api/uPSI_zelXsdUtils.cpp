/*
 * Gives scripts the XSD classes: fields, client datasets and their handlers, mapping files, XML
 * nodes, schemas and the lists that hold them. Declare fills two import tables, head_ and body_,
 * and declares them around a set of hand-written declarations that the second table builds on.
 * Bind then walks the same two tables and adds the routines for what was declared by hand, along
 * with inherited constructors. Declare has to run first, because Bind relies on the tables and on
 * the list of classes declared ahead that it leaves in the plug-in. Much of the remaining code
 * settles who owns an object once it passes between a script and the engine.
 */
#include "script_api/uPSI_zelXsdUtils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/script/library/binder.h"
#include "platform/script/library/object_handles.h"
#include "xml/zelXMLUtils.h"
#include "xsd/zelMappingFile.h"
#include "xsd/zelXmlSchema.h"
#include "xsd/zelXsdClientDataSet.h"
#include "xsd/zelXsdConstants.h"
#include "xsd/zelXsdFields.h"
#include "xsd/zelXsdUtils.h"

namespace quorvix {

using script::ImportTable;
using script::Nullable;
using script::ObjRef;
using SV = std::string_view;

namespace {

script::ObjectHandles& handles() { return script::ObjectHandles::Instance(); }

// A Pascal string literal of an ANSI text.
std::string quoted(SV text) {
  std::string out = "'";
  // A quote inside the text is doubled, as Pascal requires: it's becomes 'it''s', and an empty
  // text becomes ''. A single one would end the literal early and leave the rest to be read as
  // code.
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// An IXMLDOMNode value: one node held for a script, owned by the object that
// handed it out (freed with it), so scripts never free it themselves.
class TzelScriptXmlNode : public TComponent {
  QUORVIX_CLASS(TzelScriptXmlNode, TComponent)
public:
  // The constructor hands the new object to its owner, so whoever creates one must pass an owner
  // that lives as long as scripts may use the value.
  TzelScriptXmlNode(TComponent* owner, XmlNode node) : TComponent(owner), node_(std::move(node)) {}
  const XmlNode& Node() const noexcept { return node_; }

private:
  XmlNode node_;
};

// TzelXmlNode as scripts create it: a component beside it owns the node
// values its Node property hands out.
class TzelScriptXmlNodeHolder : public TzelXmlNode {
  QUORVIX_CLASS(TzelScriptXmlNodeHolder, TzelXmlNode)
public:
  // TzelXmlNode is declared to scripts as a plain TObject and cannot own components, hence this
  // member. It is destroyed before the base part of the object, so the values handed out go before
  // the node they were read from. TzelXPath needs no such member, being a component itself.
  TComponent& Values() noexcept { return values_; }

private:
  TComponent values_;
};

// When the handle yields no node value the result is a default XmlNode, so the setter of
// TzelXmlNode.Node always has something to store.
XmlNode nodeOf(ObjRef* o) {
  TzelScriptXmlNode* n = handles().AsOrNil<TzelScriptXmlNode>(o);
  return n ? n->Node() : XmlNode();
}

// An unassigned node becomes nil, which a script can test for. Otherwise each call makes a new
// object, so reading the same property twice gives two values that hold the same node, both freed
// with the owner.
TzelScriptXmlNode* nodeValue(TComponent& owner, const XmlNode& node) {
  return node.Assigned() ? new TzelScriptXmlNode(&owner, node) : nullptr;
}

// A list property that copies the lines given (the dataset keeps its own list).
TStringList* listOrEmpty(Nullable<TStringList> l, TStringList& scratch) {
  // Nil from a script counts as an empty list, so the setters can dereference the result without a
  // check. The pointer may be to scratch, so the caller must keep scratch alive until the setter
  // has copied the lines.
  if (l) return l.get();
  scratch.Clear();
  return &scratch;
}

// XPath, GenerateFieldInXML and XPathText of each XSD field class.
template <class F>
void xsdFieldMembers(ImportTable::Class<F>& c) {
  // The getter returns the address of the list behind GetXPath, not a copy, so lines a script adds
  // to it change that list directly. Only an assignment of a whole list goes through SetXPath.
  c.property("property XPath: TStringList read write", [](F& f) { return &f.GetXPath(); },
             [](F& f, Nullable<TStringList> v) {
               TStringList empty;
               f.SetXPath(*listOrEmpty(v, empty));
             });
  c.property("property GenerateFieldInXML: boolean read write", [](F& f) { return f.GetGenerateFieldInXML(); },
             [](F& f, bool v) { f.SetGenerateFieldInXML(v); });
  c.property("property XPathText: string read", [](F& f) { return f.GetXPathText(); });
}


// Holds only constants and enumerated types. None of them names a class, so this table can be
// declared before any class exists.
void buildHead(ImportTable& t) {
  t.constant("DEFAULTXMLHEADER", quoted(DEFAULTXMLHEADER));
  t.constant("MAPPING_COMANDOS", quoted(MAPPING_COMANDOS));
  t.constant("C_XMLENVIOSECTION", quoted(C_XMLENVIOSECTION));
  t.constant("C_NSPREFIXFIELD", quoted(C_NSPREFIXFIELD));
  t.constant("C_NAMESPACEFIELD", quoted(C_NAMESPACEFIELD));
  t.constant("DEFNSPREFIX", quoted(DEFNSPREFIX));
  t.constant("C_SIGNATURE", quoted(C_SIGNATURE));
  t.constant("NONAMESPACE", quoted(NONAMESPACE));
  // The order of the names sets the ordinals scripts see: ftTx2 is 0, ftRec 1, ftXml 2 and
  // ftDatabase 3. Moving a name changes the numbers after it.
  t.type("TzelFileType", "( ftTx2, ftRec, ftXml, ftDatabase )");
  t.type("TzelXSDFormDefaultType", "( fdtQualified, fdtUnqualified )");
}

// Entries run from parent to child, such as TZelXSDStringField before TZelFieldLink, so each
// parent from this table is already there when a descendant names it.
void buildBody(ImportTable& t, bool haveDataSetState) {
  // Names TZelXSDClientDataSet well before its entry in this table, which is why Declare declares
  // that class by hand first.
  t.type("TzelXsdDataSetNotifyEvent", "Procedure ( aDataSet : TZelXSDClientDataSet)");

  t.cls<TZelXSDCustomField>("TZelXSDCustomField", "TXMLField");
  // The string, integer, currency and date-time fields have different parents in scripts, with no
  // common one that carries the XPath members, so the template adds them to each class.
  // TZelFieldLink and TZelHandleField inherit them and need no call of their own.
  auto& str = t.cls<TZelXSDStringField>("TZelXSDStringField", "TZelXSDCustomField");
  xsdFieldMembers(str);
  auto& integer = t.cls<TZelXSDIntegerField>("TZelXSDIntegerField", "TIntegerField");
  xsdFieldMembers(integer);
  auto& currency = t.cls<TZelXSDCurrencyField>("TZelXSDCurrencyField", "TCurrencyField");
  xsdFieldMembers(currency);
  auto& dateTime = t.cls<TZelXSDDateTimeField>("TZelXSDDateTimeField", "TDateTimeField");
  xsdFieldMembers(dateTime);
  t.cls<TZelFieldLink>("TZelFieldLink", "TZelXSDStringField");
  auto& handle = t.cls<TZelHandleField>("TZelHandleField", "TZelXSDIntegerField");
  handle.property("property DataSetLink: TZelXSDClientDataSet read write", &TZelHandleField::DataSetLink,
                  [](TZelHandleField& f, Nullable<TZelXSDClientDataSet> ds) {
                    // The field keeps the table: it outlives the run that set it.
                    if (ds) script::ObjectHandles::Instance().Keep(ds.get());
                    // Nil skips Keep but is still passed on, as a null pointer, so a script can
                    // assign nil to the link.
                    f.SetDataSetLink(ds.get());
                  });

  using DS = TZelXSDClientDataSet;
  auto& ds = t.cls<DS>("TZelXSDClientDataSet", "TClientDataSet");
  ds.method("Function FindFieldByXPath( const anXPath : string) : TField",
            [](DS& d, SV x) { return d.FindFieldByXPath(x); });
  ds.property("property XPath: string read write", [](DS& d) { return d.XPath(); },
              [](DS& d, SV v) { d.SetXPath(std::string(v)); });
  // Scripts see a 32-bit Integer, so the handle is cast to that width here, as the counts and
  // indexes are further down.
  ds.property("property LastHandle: integer read", [](DS& d) { return static_cast<std::int32_t>(d.LastHandle()); });
  ds.property("property DataSource: TDataSource read write", [](DS& d) { return d.DataSource(); },
              [](DS& d, Nullable<TDataSource> s) {
                // Kept for the same reason as the table in DataSetLink: the dataset holds on to
                // the source after the assignment.
                if (s) script::ObjectHandles::Instance().Keep(s.get());
                d.SetDataSource(s.get());
              });

  using H = TzelXsdClientDatasetHandler;
  auto& h = t.cls<H>("TzelXsdClientDatasetHandler", "TObject");
  h.property("property Name: string read write", [](H& x) { return x.Name(); },
             [](H& x, SV v) { x.SetName(std::string(v)); });
  h.method("Function GetFieldList : string", &H::GetFieldList);
  h.constructor("Constructor Create( const AXsdClientDataSet : TZelXSDClientDataSet)",
                [](Nullable<DS> d) { return new H(d.get()); });
  h.method("Function Campo( const ANome : string) : TZelXSDCustomField", [](H& x, SV n) { return x.Campo(n); });
  h.method("Function CampoExiste( const ANome : string) : Boolean", [](H& x, SV n) { return x.CampoExiste(n); });
  h.method("Procedure Incluir", &H::Incluir);
  h.method("Procedure Editar", &H::Editar);
  h.method("Procedure Cancelar", &H::Cancelar);
  h.method("Procedure Salvar", &H::Salvar);
  h.method("Procedure First", &H::First);
  h.method("Procedure Next", &H::Next);
  h.method("Procedure Prior", &H::Prior);
  h.method("Procedure Last", &H::Last);
  // The signature names TDataSetState, which this plug-in does not declare. When the type was not
  // found at the start of Declare, the method is left out, as its result type would be unknown.
  if (haveDataSetState) h.method("Function State : TDataSetState", &H::State);
  h.method("Function Eof : boolean", &H::Eof);
  h.method("Function Count : Integer", [](H& x) { return static_cast<std::int32_t>(x.Count()); });

  using HL = TzelXsdClientDatasetHandlerList;
  auto& hl = t.cls<HL>("TzelXsdClientDatasetHandlerList", "TComponent");
  hl.method("Procedure Clear", &HL::Clear);
  hl.method("Function Load( const XSDClientDataset : TZelXSDClientDataSet) : TzelXsdClientDatasetHandler",
            [](HL& l, DS* d) { return l.Load(d); });
  hl.method("Function Count : Integer", [](HL& l) { return static_cast<std::int32_t>(l.Count()); });
  hl.property("property HandlerByDataSet[Index: string]: TzelXsdClientDatasetHandler read",
              [](HL& l, SV n) { return l.HandlerByDataSet(n); });
  hl.property("property HandlerByName[Index: string]: TzelXsdClientDatasetHandler read",
              [](HL& l, SV n) { return l.HandlerByName(n); });
  hl.property("property HandlerByIndex[Index: Integer]: TzelXsdClientDatasetHandler read",
              [](HL& l, std::int32_t i) { return l.HandlerByIndex(i); });

  auto& sl = t.cls<TzelXsdStringList>("TzelXsdStringList", "TStringList");
  sl.method("Function IndexOfValue( const Value : string) : Integer",
            [](TzelXsdStringList& l, SV v) { return static_cast<std::int32_t>(l.IndexOfValue(v)); });

  using M = TzelMappingFile;
  auto& m = t.cls<M>("TzelMappingFile", "TObject");
  m.constructor("Constructor Create", [] { return new M; });
  m.method("Procedure LoadMapping( FileName : string)", [](M& x, SV f) { x.LoadMapping(std::string(f)); });
  m.method("Function FindFieldNameByXpath( const DatasetName : string; const Xpath : string) : string",
           [](M& x, SV d, SV p) { return x.FindFieldNameByXpath(d, p); });
  m.method("Function IsEmpty : boolean", [](M& x) { return x.IsEmpty(); });
  // The script's own list is passed by reference, so it must be a real list. Nil has no meaning
  // here, unlike in the XPath setters.
  m.method("Procedure ReadSectionValues( const Section : string; Strings : TStringList)",
           [](M& x, SV s, TStringList* l) { x.ReadSectionValues(s, *l); });

  auto& node = t.cls<TzelXmlNode>("TzelXmlNode", "TObject");
  node.property(
      "property Node: IXMLDOMNode read write",
      [](TzelXmlNode& n) -> TObject* {
        // Only a node built by a script's Create is a holder with a place to own the value. Any
        // other TzelXmlNode reads as nil here, though the setter below works for both kinds.
        auto* held = dynamic_cast<TzelScriptXmlNodeHolder*>(&n);
        return held ? nodeValue(held->Values(), n.Node()) : nullptr;
      },
      [](TzelXmlNode& n, ObjRef* v) { n.SetNode(nodeOf(v)); });

  using DL = TzelXsdDatasetList;
  auto& dl = t.cls<DL>("TzelXsdDatasetList", "TComponentList");
  dl.method("Procedure CleanDataSetsInList", &DL::CleanDataSetsInList);
  dl.method("Procedure CancelDataSetsInList", &DL::CancelDataSetsInList);
  dl.method("Procedure PostDataSetsInList", &DL::PostDataSetsInList);
  // The list owns its items, so the dataset comes in as Adopted and not as a plain pointer: from
  // then on the list frees it. The Items setter and the schema list below follow the same rule.
  dl.method("Function Add( aXSDClientDataSet : TZelXSDClientDataSet) : Integer",
            [](DL& l, script::Adopted<DS> d) { return static_cast<std::int32_t>(l.Add(d.get())); });
  dl.method("Function GetDataSetByName( const aDatasetName : string) : TZelXSDClientDataSet",
            [](DL& l, SV n) { return l.GetDataSetByName(n); });
  dl.property("property Items[Index: Integer]: TZelXSDClientDataSet read write",
              [](DL& l, std::int32_t i) { return l.Items(i); },
              [](DL& l, std::int32_t i, script::Adopted<DS> d) { l.SetItems(i, d.get()); });

  using XS = TzelXmlSchema;
  // Its parent TzelXPath has no entry in this table. It comes from declareEngineTypes, which must
  // therefore run before the table is declared.
  auto& xs = t.cls<XS>("TzelXmlSchema", "TzelXPath");
  xs.property("property XmlSchemaName: string read write", [](XS& x) { return x.XmlSchemaName(); },
              [](XS& x, SV v) { x.SetXmlSchemaName(std::string(v)); });
  xs.property("property NsPrefix: string read write", [](XS& x) { return x.NsPrefix(); },
              [](XS& x, SV v) { x.SetNsPrefix(std::string(v)); });
  xs.method("Function NamespaceByPrefix( aNsPrefix : string) : string",
            [](XS& x, SV p) { return x.NamespaceByPrefix(p); });
  xs.method("Function PrefixOfNamespace( aNamespace : string) : string",
            [](XS& x, SV n) { return x.PrefixOfNamespace(n); });
  xs.method("Function ElementFormDefault : TzelXSDFormDefaultType", [](XS& x) { return x.ElementFormDefault(); });
  xs.method("Function TargetNamespace : string", [](XS& x) { return x.TargetNamespace(); });

  using SL = TzelXmlSchemaList;
  auto& xl = t.cls<SL>("TzelXmlSchemaList", "TComponentList");
  xl.method("Function Add( aSchemaXml : TzelXmlSchema) : Integer",
            [](SL& l, script::Adopted<XS> s) { return static_cast<std::int32_t>(l.Add(s.get())); });
  xl.property("property Items[Index: Integer]: TzelXmlSchema read write",
              [](SL& l, std::int32_t i) { return l.Items(i); },
              [](SL& l, std::int32_t i, script::Adopted<XS> s) { l.SetItems(i, s.get()); });

  t.routine("Function ExtractXpathText( aXpathSl : TStringList) : string",
            [](TStringList* l) { return ExtractXpathText(*l); });
  t.routine("Function CheckFile( aFileName : string) : string", [](SV f) { return CheckFile(f); });
}

// The engine's own types that the XSD classes name: the owning object lists
// and the XPath document (with an opaque DOM node).
void declareEngineTypes(script::DeclarationRegistry& d) {
  d.declareType("TFileName", "string");
  // Declared without methods, so a script can hold a node and pass it from one property to another
  // but cannot call anything on it.
  d.declareInterface("IXMLDOMNode", "IUnknown", "{2933BF80-7B36-11D2-B20E-00C04F983E60}");
  using script::ClassInfo;
  ClassInfo* objectList = d.declareClass("TObjectList", "TObject");
  // Built by the engine only: scripts reach these lists through their owners.
  d.setAbstract(objectList);
  for (const char* m : {"function Add(AObject: TObject): Integer", "procedure Delete(Index: Integer)",
                        "function IndexOf(AObject: TObject): Integer", "procedure Clear",
                        "property Count: Integer read", "property Items[Index: Integer]: TObject read write",
                        "property OwnsObjects: Boolean read"}) {
    // The prefix decides which parser gets the text: "property Count: Integer read" goes to
    // declarePropertyText, "procedure Clear" to declareMethod. The test is case-sensitive and
    // includes the space, so new entries must start with a lower-case "property ".
    if (std::string_view(m).starts_with("property ")) d.declarePropertyText(objectList, m);
    else d.declareMethod(objectList, m);
  }
  ClassInfo* componentList = d.declareClass("TComponentList", "TObjectList");
  d.setAbstract(componentList);
  // Declares Items again with a narrower type, so a script reading from a TComponentList gets a
  // TComponent without a cast.
  d.declarePropertyText(componentList, "property Items[Index: Integer]: TComponent read write");
  ClassInfo* xpath = d.declareClass("TzelXPath", "TComponent");
  for (const char* m : {"constructor Create(AOwner: TComponent)", "procedure LoadXML(const aXML: string)",
                        "function SelectSingleNode(const aXPath: string): Boolean",
                        "function SelectNodes(const aXPath: string): Boolean",
                        "property SelectedNode: IXMLDOMNode read"}) {
    if (std::string_view(m).starts_with("property ")) d.declarePropertyText(xpath, m);
    else d.declareMethod(xpath, m);
  }
}

void bindEngineTypes(script::RoutineRegistry& R) {
  // These classes are in neither import table, so their parents are registered by hand, from the
  // root down: TComponentList leads to TObjectList and that to TObject.
  handles().RegisterClass("TObjectList", "TObject");
  handles().RegisterClass("TComponentList", "TObjectList");
  handles().RegisterClass("TzelXPath", "TComponent");
  using L = xsdimpl::ComponentListBase;
  script::ClassBinder<L> ol(R, "TObjectList");
  // The declaration accepts a TObject, but the binding takes a TComponent, so items have to be
  // components. Both script list classes run on the same C++ base, which stores nothing else.
  ol.method("Add", [](L& l, script::Adopted<TComponent> c) { return static_cast<std::int32_t>(l.AddComponent(c)); });
  ol.method("Delete", [](L& l, std::int32_t i) { l.Delete(i); });
  ol.method("IndexOf", [](L& l, Nullable<TObject> o) { return static_cast<std::int32_t>(l.IndexOf(o.get())); });
  ol.method("Clear", [](L& l) { l.Clear(); });
  ol.property("Count", [](L& l) { return static_cast<std::int32_t>(l.Count()); });
  ol.property("Items", [](L& l, std::int32_t i) -> TObject* { return l.Component(i); },
              [](L& l, std::int32_t i, script::Adopted<TComponent> c) { l.SetComponent(i, c); });
  // Lists of the engine always own their items.
  ol.property("OwnsObjects", [](L&) { return true; });
  script::ClassBinder<L>(R, "TComponentList")
      .property("Items", [](L& l, std::int32_t i) { return l.Component(i); },
                [](L& l, std::int32_t i, script::Adopted<TComponent> c) { l.SetComponent(i, c); });
  script::ClassBinder<TzelXPath> xp(R, "TzelXPath");
  xp.constructor("Create", [](Nullable<TComponent> owner) { return new TzelXPath(owner); });
  xp.method("LoadXML", [](TzelXPath& x, SV text) { x.LoadXML(std::string(text)); });
  xp.method("SelectSingleNode", [](TzelXPath& x, SV p) { return x.SelectSingleNode(std::string(p)); });
  xp.method("SelectNodes", [](TzelXPath& x, SV p) { return x.SelectNodes(std::string(p)); });
  // Each value belongs to the document that handed it out.
  xp.property("SelectedNode", [](TzelXPath& x) -> TObject* { return nodeValue(x, x.SelectedNode()); });
}

// Classes without a constructor of their own are built under their own
// name by the constructor they inherit.
template <class T>
void ownerConstructor(script::RoutineRegistry& R, SV name) {
  // Works for a class whose C++ constructor takes just an owner. A nil owner arrives as a null
  // pointer, and then no component will free the object.
  script::ClassBinder<T>(R, name).constructor("Create", [](Nullable<TComponent> owner) { return new T(owner.get()); });
}

// Each class is bound under its own name so that Create builds that very class. A constructor
// bound only for the parent would make an object of the parent's type.
void bindInheritedConstructors(script::RoutineRegistry& R) {
  ownerConstructor<TZelXSDCustomField>(R, "TZelXSDCustomField");
  ownerConstructor<TZelXSDStringField>(R, "TZelXSDStringField");
  ownerConstructor<TZelXSDIntegerField>(R, "TZelXSDIntegerField");
  ownerConstructor<TZelXSDCurrencyField>(R, "TZelXSDCurrencyField");
  ownerConstructor<TZelXSDDateTimeField>(R, "TZelXSDDateTimeField");
  ownerConstructor<TZelFieldLink>(R, "TZelFieldLink");
  ownerConstructor<TZelHandleField>(R, "TZelHandleField");
  ownerConstructor<TZelXSDClientDataSet>(R, "TZelXSDClientDataSet");
  ownerConstructor<TzelXsdClientDatasetHandlerList>(R, "TzelXsdClientDatasetHandlerList");
  ownerConstructor<TzelXmlSchema>(R, "TzelXmlSchema");
  // This class and the three after it have constructors without an owner, so ownerConstructor does
  // not fit them.
  script::ClassBinder<TzelXsdStringList>(R, "TzelXsdStringList").constructor("Create", [] {
    return new TzelXsdStringList;
  });
  // Builds the holder and not a bare TzelXmlNode, because the getter of Node returns nil for
  // anything else.
  script::ClassBinder<TzelXmlNode>(R, "TzelXmlNode").constructor("Create", [] {
    return new TzelScriptXmlNodeHolder;
  });
  script::ClassBinder<TzelXsdDatasetList>(R, "TzelXsdDatasetList").constructor("Create", [] {
    return new TzelXsdDatasetList;
  });
  script::ClassBinder<TzelXmlSchemaList>(R, "TzelXmlSchemaList").constructor("Create", [] {
    return new TzelXmlSchemaList;
  });
}

}  // namespace

void TPSImport_zelXsdUtils::declareStandIn(script::DeclarationRegistry& d, std::string_view name,
                                           std::string_view parent) {
  if (d.findClass(name)) return;
  // Until the database plug-ins are installed: no members, never built.
  d.setAbstract(d.declareClass(name, parent));
  // Bind reads this list to register the same parent links with the object handles.
  aheadClasses_.emplace_back(name, parent);
}

void TPSImport_zelXsdUtils::Declare(script::DeclarationRegistry& d) {
  // Looked up before buildBody runs, since the answer decides whether the handler class gets its
  // State method.
  haveDataSetState_ = d.findType("TDataSetState") != nullptr;
  aheadClasses_.clear();
  // Stand-ins for the database plug-ins' classes while those are not installed.
  declareStandIn(d, "TField", "TComponent");
  // Parents come before children, here and below: TField must exist before the four field classes
  // name it, and TDataSet before TClientDataSet.
  declareStandIn(d, "TStringField", "TField");
  declareStandIn(d, "TIntegerField", "TField");
  declareStandIn(d, "TCurrencyField", "TField");
  declareStandIn(d, "TDateTimeField", "TField");
  declareStandIn(d, "TDataSet", "TComponent");
  declareStandIn(d, "TClientDataSet", "TDataSet");
  declareStandIn(d, "TDataSource", "TComponent");
  // Declared ahead: the template-dataset plug-in adds its members later.
  if (!d.findClass("TXMLField")) {
    d.declareClass("TXMLField", "TStringField");
    aheadClasses_.emplace_back("TXMLField", "TStringField");
  }

  // Both tables start empty on each run, otherwise a second Declare would add every entry again.
  head_ = script::ImportTable{};
  body_ = script::ImportTable{};
  buildHead(head_);
  buildBody(body_, haveDataSetState_);
  head_.declare(d);
  // Marked abstract, so scripts can name these exception classes but not create them.
  for (const char* e : {"EzelXSDException", "EzelXSDEmptyParent", "EzelXSDTx2EmptyParent", "EzelXSDFileNotFound",
                        "EzelXSDStartNodeNotFound"})
    d.setAbstract(d.declareClass(e, "TOBJECT"));
  // Bind attaches the routines by text, such as "IzelXSDField.GetXPath", so a method renamed here
  // must be renamed there too.
  script::ClassInfo* intf =
      d.declareInterface("IzelXSDField", "IUNKNOWN", "{18DEB6E2-4F00-43A5-A1FB-06FAC6F50C84}");
  for (const char* m : {"Function GetXPath : TStringList", "Procedure SetXPath( const Value : TStringList)",
                        "Function GetGenerateFieldInXML : boolean",
                        "Procedure SetGenerateFieldInXML( const Value : boolean)", "Function GetXPathText : string"})
    d.declareMethod(intf, m);
  // A forward declaration with a provisional parent. The entry in body_ names the real one,
  // TClientDataSet, and adds the members.
  d.declareClass("TZelXSDClientDataSet", "TOBJECT");
  // Has to come before body_, whose classes descend from TComponentList and TzelXPath and use
  // IXMLDOMNode.
  declareEngineTypes(d);
  body_.declare(d);
}

void TPSImport_zelXsdUtils::Bind(script::RoutineRegistry& R) {
  head_.bind(R);
  // `is` and `as` walk through the classes declared ahead too.
  for (const auto& [name, parent] : aheadClasses_) handles().RegisterClass(name, parent);
  bindEngineTypes(R);
  // The template-dataset plug-in may already have bound this constructor. The check keeps that
  // binding and fills the gap only when there is none.
  if (!R.byName("TXMLField.Create")) ownerConstructor<TXmlField>(R, "TXMLField");

  // The field interface, over any field that has it.
  auto field = [](ObjRef* o) { return XsdFieldOf(handles().As<TField>(o)); };
  // As with the XPath property of the field classes, the script gets the address of the field's
  // list, so its changes act on the field.
  script::bindNative(R, "IzelXSDField.GetXPath", [field](ObjRef* o) { return &field(o)->GetXPath(); });
  script::bindNative(R, "IzelXSDField.SetXPath", [field](ObjRef* o, Nullable<TStringList> v) {
    // Stands in for nil and lives until SetXPath returns, which is long enough because the field
    // copies the lines.
    TStringList empty;
    field(o)->SetXPath(*listOrEmpty(v, empty));
  });
  script::bindNative(R, "IzelXSDField.GetGenerateFieldInXML",
                     [field](ObjRef* o) { return field(o)->GetGenerateFieldInXML(); });
  script::bindNative(R, "IzelXSDField.SetGenerateFieldInXML",
                     [field](ObjRef* o, bool v) { field(o)->SetGenerateFieldInXML(v); });
  script::bindNative(R, "IzelXSDField.GetXPathText", [field](ObjRef* o) { return field(o)->GetXPathText(); });
  body_.bind(R);
  // Adds the Create constructors that the tables leave out, under class names that body_ has just
  // bound.
  bindInheritedConstructors(R);
}

}  // namespace quorvix
