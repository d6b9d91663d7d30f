/*
 * Makes the platform's dataset, field, field-definition and data-source classes usable from
 * scripts by pairing Pascal-style member declarations with the C++ callables that carry them out.
 * build() fills one ImportTable, first with enumerations, sets and event signatures, then with the
 * classes through one helper per group. table() keeps that single instance, and both Declare and
 * Bind read it, so the names a script sees and the routines behind them come from the same
 * entries. Bind then adds the Create constructors, which the table does not hold. Sets, nil
 * references, bookmarks and edit-state checks are handled in the member lambdas, between the
 * script and the platform object.
 */
#include "script_api/uPSI_DB.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/clientdataset.h"
#include "platform/db/datasource.h"
#include "platform/db/fielddefs.h"
#include "platform/db/fields.h"
#include "platform/rtl/classes/stringlist.h"
#include "platform/script/library/binder.h"

namespace quorvix {

using script::ConstArgs;
using script::Created;
using script::Nullable;
using script::ObjRef;
using SV = std::string_view;
using Set = std::bitset<256>;

namespace {


// Makes an owning copy for the platform calls that take a std::string, since a string_view does
// not convert to one by itself. Calls that accept the view, such as FieldByName, get it without a
// copy.
std::string str(SV s) { return std::string(s); }

// Posting or updating a record that is not being edited is the script's
// mistake: it is told so instead of nothing happening.
void checkEditing(const TDataSet& d) {
  // Of the states an open dataset can be in, dsEdit, dsInsert and dsSetKey pass; dsBrowse, for
  // one, raises. A closed dataset passes as well, so what happens there is decided by the Post or
  // UpdateRecord that follows.
  TDataSetState st = d.State();
  if (d.Active() && st != dsEdit && st != dsInsert && st != dsSetKey)
    DatabaseError("Dataset not in edit or insert mode", &d);
}

// Enters TField with the members all fields share, then its descendants, each parent before its
// children: TSmallintField names TIntegerField, which names TNumericField, which names TField. A
// descendant that adds nothing of its own, such as TWordField, is entered just for its name, its
// parent and its C++ type. A class added here also needs an ownerConstructor line in Bind.
void fieldClasses(script::ImportTable& t) {
  using F = TField;
  auto& f = t.cls<F>("TField", "TComponent");
  f.method("procedure Clear", [](F& x) { x.Clear(); });
  f.method("procedure FocusControl", [](F& x) { x.FocusControl(); });
  f.method("function IsValidChar(InputChar: Char): Boolean", [](F& x, char c) { return x.IsValidChar(c); });
  f.method("function IsBlob: Boolean", [](F& x) { return x.IsBlob(); });
  // An accessor is given as a plain member pointer where its signature already fits the declared
  // type. A lambda takes its place where something has to be adapted, as with the nil that DataSet
  // accepts below.
  f.property("property AsBoolean: Boolean read write", &F::AsBoolean, &F::SetAsBoolean);
  f.property("property AsCurrency: Currency read write", &F::AsCurrency, &F::SetAsCurrency);
  f.property("property AsDateTime: TDateTime read write", &F::AsDateTime, &F::SetAsDateTime);
  f.property("property AsFloat: Double read write", &F::AsFloat, &F::SetAsFloat);
  f.property("property AsInteger: Longint read write", &F::AsInteger, &F::SetAsInteger);
  f.property("property AsString: string read write", &F::AsString, &F::SetAsString);
  f.property("property AsVariant: Variant read write", &F::AsVariant, &F::SetAsVariant);
  f.property("property AsWideString: WideString read write", &F::AsWideString, &F::SetAsWideString);
  f.property("property Calculated: Boolean read write", &F::Calculated, &F::SetCalculated);
  f.property("property CanModify: Boolean read", &F::CanModify);
  // Nullable lets a script assign nil, which reaches SetDataSet as a null pointer. LookupDataSet
  // further down works the same way.
  f.property("property DataSet: TDataSet read write", [](F& x) { return x.DataSet(); },
             [](F& x, Nullable<TDataSet> d) { x.SetDataSet(d.get()); });
  f.property("property DataSize: Integer read", [](F& x) { return x.DataSize(); });
  f.property("property DataType: TFieldType read", &F::DataType);
  f.property("property DisplayName: string read", &F::DisplayName);
  f.property("property DisplayText: string read", &F::DisplayText);
  f.property("property FieldNo: Integer read", &F::FieldNo);
  f.property("property IsNull: Boolean read", &F::IsNull);
  f.property("property Lookup: Boolean read write", &F::Lookup, &F::SetLookup);
  f.property("property NewValue: Variant read write", &F::NewValue, &F::SetNewValue);
  f.property("property OldValue: Variant read", &F::OldValue);
  f.property("property Size: Integer read write", &F::Size, [](F& x, std::int32_t n) { x.SetSize(n); });
  f.property("property Text: string read write", &F::Text, &F::SetText);
  f.property("property Value: Variant read write", &F::Value, &F::SetValue);
  f.property("property Alignment: TAlignment read write", &F::Alignment, &F::SetAlignment);
  f.property("property DefaultExpression: string read write", &F::DefaultExpression, &F::SetDefaultExpression);
  f.property("property DisplayLabel: string read write", &F::DisplayLabel, &F::SetDisplayLabel);
  f.property("property DisplayWidth: Integer read write", &F::DisplayWidth, &F::SetDisplayWidth);
  f.property("property EditMask: string read write", &F::EditMask, &F::SetEditMask);
  f.property("property FieldKind: TFieldKind read write", &F::FieldKind, &F::SetFieldKind);
  f.property("property FieldName: string read write", &F::FieldName, &F::SetFieldName);
  f.property("property Index: Integer read write", &F::Index, &F::SetIndex);
  f.property("property KeyFields: string read write", &F::KeyFields, &F::SetKeyFields);
  f.property("property LookupDataSet: TDataSet read write", [](F& x) { return x.LookupDataSet(); },
             [](F& x, Nullable<TDataSet> d) { x.SetLookupDataSet(d.get()); });
  f.property("property LookupKeyFields: string read write", &F::LookupKeyFields, &F::SetLookupKeyFields);
  f.property("property LookupResultField: string read write", &F::LookupResultField, &F::SetLookupResultField);
  f.property("property Origin: string read write", &F::Origin, &F::SetOrigin);
  f.property("property ReadOnly: Boolean read write", &F::ReadOnly, &F::SetReadOnly);
  f.property("property Required: Boolean read write", &F::Required, &F::SetRequired);
  f.property("property Visible: Boolean read write", &F::Visible, &F::SetVisible);
  // The event types of these four properties are entered by build(). OnChange and OnValidate share
  // TFieldNotifyEvent, which passes just the field, while the two text events also carry the
  // string.
  f.property("property OnChange: TFieldNotifyEvent read write", &F::OnChange, &F::SetOnChange);
  f.property("property OnGetText: TFieldGetTextEvent read write", &F::OnGetText, &F::SetOnGetText);
  f.property("property OnSetText: TFieldSetTextEvent read write", &F::OnSetText, &F::SetOnSetText);
  f.property("property OnValidate: TFieldNotifyEvent read write", &F::OnValidate, &F::SetOnValidate);

  auto& s = t.cls<TStringField>("TStringField", "TField");
  s.property("property FixedChar: Boolean read write", &TStringField::FixedChar, &TStringField::SetFixedChar);
  t.cls<TWideStringField>("TWideStringField", "TStringField");
  auto& n = t.cls<TNumericField>("TNumericField", "TField");
  n.property("property DisplayFormat: string read write", &TNumericField::DisplayFormat,
             &TNumericField::SetDisplayFormat);
  n.property("property EditFormat: string read write", &TNumericField::EditFormat, &TNumericField::SetEditFormat);
  auto& i = t.cls<TIntegerField>("TIntegerField", "TNumericField");
  // The limits are declared per class and not on TNumericField because their type differs: Longint
  // here, Double on TFloatField.
  i.property("property MinValue: Longint read write", &TIntegerField::MinValue, &TIntegerField::SetMinValue);
  i.property("property MaxValue: Longint read write", &TIntegerField::MaxValue, &TIntegerField::SetMaxValue);
  t.cls<TSmallintField>("TSmallintField", "TIntegerField");
  t.cls<TWordField>("TWordField", "TIntegerField");
  t.cls<TAutoIncField>("TAutoIncField", "TIntegerField");
  auto& l = t.cls<TLargeintField>("TLargeintField", "TNumericField");
  // TField's AsInteger is a Longint, so a value such as 5000000000, beyond its maximum of
  // 2147483647, needs this Int64 property.
  l.property("property AsLargeInt: Int64 read write", &TLargeintField::AsLargeInt, &TLargeintField::SetAsLargeInt);
  auto& fl = t.cls<TFloatField>("TFloatField", "TNumericField");
  // Scripts know this flag as Currency while the C++ getter is IsCurrency. It is a Boolean about
  // the field, not the amount that AsCurrency gives. TBCDField below follows the same naming.
  fl.property("property Currency: Boolean read write", &TFloatField::IsCurrency, &TFloatField::SetCurrency);
  fl.property("property Precision: Integer read write", &TFloatField::Precision, &TFloatField::SetPrecision);
  fl.property("property MinValue: Double read write", &TFloatField::MinValue, &TFloatField::SetMinValue);
  fl.property("property MaxValue: Double read write", &TFloatField::MaxValue, &TFloatField::SetMaxValue);
  t.cls<TCurrencyField>("TCurrencyField", "TFloatField");
  auto& b = t.cls<TBCDField>("TBCDField", "TNumericField");
  b.property("property Currency: Boolean read write", &TBCDField::IsCurrency, &TBCDField::SetCurrency);
  b.property("property Precision: Integer read write", &TBCDField::Precision, &TBCDField::SetPrecision);
  auto& bo = t.cls<TBooleanField>("TBooleanField", "TField");
  bo.property("property DisplayValues: string read write", &TBooleanField::DisplayValues,
              &TBooleanField::SetDisplayValues);
  auto& dt = t.cls<TDateTimeField>("TDateTimeField", "TField");
  dt.property("property DisplayFormat: string read write", &TDateTimeField::DisplayFormat,
              &TDateTimeField::SetDisplayFormat);
  t.cls<TDateField>("TDateField", "TDateTimeField");
  t.cls<TTimeField>("TTimeField", "TDateTimeField");
  t.cls<TBinaryField>("TBinaryField", "TField");
  t.cls<TBytesField>("TBytesField", "TBinaryField");
  t.cls<TVarBytesField>("TVarBytesField", "TBinaryField");
  auto& bl = t.cls<TBlobField>("TBlobField", "TField");
  // There is no separate getter for the blob type: reading BlobType returns the same value as
  // DataType, and just the write goes through SetBlobType.
  bl.property("property BlobType: TFieldType read write", &TBlobField::DataType, &TBlobField::SetBlobType);
  t.cls<TMemoField>("TMemoField", "TBlobField");
  t.cls<TGraphicField>("TGraphicField", "TBlobField");
  t.cls<TGuidField>("TGuidField", "TStringField");
}

// The field list is part of its dataset: a script may not free it.
void fieldList(script::ImportTable& t) {
  using L = TFields;
  auto& f = t.cls<L>("TFields", "TObject", true);
  f.property("property Count: Integer read", [](L& l) { return l.Count(); });
  // Being the default property, it lets a script write DataSet.Fields[0] in place of
  // DataSet.Fields.Fields[0].
  f.property("property Fields[Index: Integer]: TField read; default;",
             [](L& l, std::int32_t i) { return l.Fields(i); });
  f.property("property DataSet: TDataSet read", [](L& l) { return l.DataSet(); });
  f.method("function FieldByName(const FieldName: string): TField", [](L& l, SV n) { return l.FieldByName(n); });
  f.method("function FindField(const FieldName: string): TField", [](L& l, SV n) { return l.FindField(n); });
  f.method("function FieldByNumber(FieldNo: Integer): TField", [](L& l, std::int32_t n) { return l.FieldByNumber(n); });
  // Nullable means that asking for the index of nil is allowed to reach the list. Add and Remove
  // below take a plain pointer instead.
  f.method("function IndexOf(Field: TField): Integer", [](L& l, Nullable<TField> x) { return l.IndexOf(x.get()); });
  f.method("procedure GetFieldNames(List: TStrings)", [](L& l, TStrings* s) { l.GetFieldNames(s); });
  f.method("procedure Add(Field: TField)", [](L& l, TField* x) { l.Add(x); });
  f.method("procedure Remove(Field: TField)", [](L& l, TField* x) { l.Remove(x); });
  f.method("procedure Clear", [](L& l) { l.Clear(); });
  // Shadows TObject.Free / Destroy with the reason; a cast to TObject
  // reaches the handle table, which refuses a host object too.
  f.method("procedure Free", [](L& l) {
    // The list's dataset goes along with the message, so the error is tied to the dataset whose
    // list the script tried to free.
    DatabaseError("The field list belongs to its dataset and cannot be freed", l.DataSet());
  });
  // Destroy needs its own entry because a script can name it directly. With Free alone shadowed,
  // such a call would go to the inherited Destroy and miss this message.
  f.method("procedure Destroy", [](L& l) {
    DatabaseError("The field list belongs to its dataset and cannot be freed", l.DataSet());
  });
}

// Enters a single field definition and the list that holds definitions. The list's Items, Find and
// AddFieldDef hand out TFieldDef pointers, so a script that changes a property of the result
// changes the definition it was given and not a copy.
void fieldDefClasses(script::ImportTable& t) {
  using FD = TFieldDef;
  auto& d = t.cls<FD>("TFieldDef", "TPersistent", true);
  // The field is made by this call, so it is returned wrapped in Created, unlike the accessors
  // here that return plain pointers to objects reached through the list or dataset. The owner may
  // be nil.
  d.method("function CreateField(Owner: TComponent): TField",
           [](FD& x, Nullable<TComponent> o) { return Created<TField>(x.CreateField(o.get())); });
  d.property("property DisplayName: string read", &FD::DisplayName);
  d.property("property FieldNo: Integer read", &FD::FieldNo);
  d.property("property Index: Integer read", &FD::Index);
  d.property("property DataType: TFieldType read write", &FD::DataType, &FD::SetDataType);
  d.property("property Name: string read write", &FD::Name, &FD::SetName);
  d.property("property Precision: Integer read write", &FD::Precision, &FD::SetPrecision);
  d.property("property Required: Boolean read write", &FD::Required, &FD::SetRequired);
  d.property("property Size: Integer read write", &FD::Size, &FD::SetSize);

  using FDs = TFieldDefs;
  auto& s = t.cls<FDs>("TFieldDefs", "TPersistent", true);
  s.method("procedure Add(const Name: string; DataType: TFieldType; Size: Integer; Required: Boolean)",
           [](FDs& x, SV n, TFieldType ty, std::int32_t size, bool req) { x.Add(str(n), ty, size, req); });
  // Hands back the definition so that a script can fill in its name, type and size through the
  // properties above. Add takes all of these at once and returns nothing.
  s.method("function AddFieldDef: TFieldDef", [](FDs& x) { return x.AddFieldDef(); });
  s.method("procedure Clear", [](FDs& x) { x.Clear(); });
  s.method("procedure Delete(Index: Integer)", [](FDs& x, std::int32_t i) { x.Delete(i); });
  s.method("function Find(const Name: string): TFieldDef", [](FDs& x, SV n) { return x.Find(n); });
  s.method("function IndexOf(const Name: string): Integer", [](FDs& x, SV n) { return x.IndexOf(n); });
  s.method("procedure Update", [](FDs& x) { x.Update(); });
  s.property("property Count: Integer read", &FDs::Count);
  s.property("property DataSet: TDataSet read", &FDs::DataSet);
  // As the default property it allows FieldDefs[0] for FieldDefs.Items[0]. It has no setter, so an
  // entry is altered through its own properties and not replaced.
  s.property("property Items[Index: Integer]: TFieldDef read; default;", [](FDs& x, std::int32_t i) {
    return x.Items(i);
  });
}

// Enters the members common to datasets. TPSImport_DBClient names TDataSet as the parent of
// TCustomClientDataSet, so a change here also changes what scripts can do with the client dataset.
void dataSetClass(script::ImportTable& t) {
  using D = TDataSet;
  auto& d = t.cls<D>("TDataSet", "TComponent", true);
  d.method("procedure Open", [](D& x) { x.Open(); });
  d.method("procedure Close", [](D& x) { x.Close(); });
  d.method("procedure First", [](D& x) { x.First(); });
  d.method("procedure Last", [](D& x) { x.Last(); });
  d.method("procedure Next", [](D& x) { x.Next(); });
  d.method("procedure Prior", [](D& x) { x.Prior(); });
  d.method("function MoveBy(Distance: Integer): Integer", [](D& x, std::int32_t n) { return x.MoveBy(n); });
  d.method("procedure Append", [](D& x) { x.Append(); });
  d.method("procedure Insert", [](D& x) { x.Insert(); });
  d.method("procedure Edit", [](D& x) { x.Edit(); });
  d.method("procedure Post", [](D& x) {
    // The check has to come before the call: once Post has run, the dataset may have left its edit
    // state and the test would tell nothing about the script's mistake.
    checkEditing(x);
    x.Post();
  });
  // Cancel and Delete go straight to the dataset without checkEditing, so calling them while just
  // browsing does not raise the edit-mode error from here.
  d.method("procedure Cancel", [](D& x) { x.Cancel(); });
  d.method("procedure Delete", [](D& x) { x.Delete(); });
  // ConstArgs holds the script's open array and values() passes its elements on, so
  // AppendRecord([1, 'abc']) arrives as two values. InsertRecord and SetFields are adapted in the
  // same way.
  d.method("procedure AppendRecord(const Values: array of const)",
           [](D& x, const ConstArgs& v) { x.AppendRecord(v.values()); });
  d.method("procedure InsertRecord(const Values: array of const)",
           [](D& x, const ConstArgs& v) { x.InsertRecord(v.values()); });
  d.method("procedure SetFields(const Values: array of const)",
           [](D& x, const ConstArgs& v) { x.SetFields(v.values()); });
  d.method("procedure ClearFields", [](D& x) { x.ClearFields(); });
  d.method("procedure CheckBrowseMode", [](D& x) { x.CheckBrowseMode(); });
  d.method("procedure UpdateRecord", [](D& x) {
    // UpdateRecord gets the same guard as Post, so in dsBrowse a script is told of the error
    // before the dataset is touched.
    checkEditing(x);
    x.UpdateRecord();
  });
  d.method("procedure Refresh", [](D& x) { x.Refresh(); });
  d.method("function FieldByName(const FieldName: string): TField", [](D& x, SV n) { return x.FieldByName(n); });
  d.method("function FindField(const FieldName: string): TField", [](D& x, SV n) { return x.FindField(n); });
  d.method("procedure GetFieldNames(List: TStrings)", [](D& x, TStrings* l) { x.GetFieldNames(l); });
  d.method("function IsEmpty: Boolean", [](D& x) { return x.IsEmpty(); });
  d.method("function Locate(const KeyFields: string; const KeyValues: Variant; Options: TLocateOptions): Boolean",
           [](D& x, SV k, const Variant& v, const Set& o) {
             // The script's set arrives as 256 element flags and is packed into option bits by
             // ordinal. With [loPartialKey], ordinal 1, the bits are 1 << 1 = 2; with both options
             // they are 1 + 2 = 3; an empty set gives 0.
             return x.Locate(k, v, OptionsFromScriptSet<TLocateOptions>(o));
           });
  d.method("function Lookup(const KeyFields: string; const KeyValues: Variant; const ResultFields: string): Variant",
           [](D& x, SV k, const Variant& v, SV r) { return x.Lookup(k, v, r); });
  d.method("function FindFirst: Boolean", [](D& x) { return x.FindFirst(); });
  d.method("function FindLast: Boolean", [](D& x) { return x.FindLast(); });
  d.method("function FindNext: Boolean", [](D& x) { return x.FindNext(); });
  d.method("function FindPrior: Boolean", [](D& x) { return x.FindPrior(); });
  d.method("function GetBookmark: TBookmark", [](D& x) { return x.GetBookmark(); });
  // A bookmark is an ordinary string to the script, and GotoBookmark is given its own copy of it.
  // BookmarkValid and CompareBookmarks copy theirs likewise.
  d.method("procedure GotoBookmark(Bookmark: TBookmark)", [](D& x, SV b) { x.GotoBookmark(str(b)); });
  // Does nothing on purpose: a bookmark is a string value here, so there is no separate memory to
  // release. The entry keeps scripts working that pair GetBookmark with FreeBookmark, and the
  // bookmark can still be used afterwards.
  d.method("procedure FreeBookmark(Bookmark: TBookmark)", [](D&, SV) {});
  d.method("function BookmarkValid(Bookmark: TBookmark): Boolean",
           [](D& x, SV b) { return x.BookmarkValid(str(b)); });
  d.method("function CompareBookmarks(Bookmark1, Bookmark2: TBookmark): Integer",
           [](D& x, SV a, SV b) { return x.CompareBookmarks(str(a), str(b)); });
  d.method("procedure DisableControls", [](D& x) { x.DisableControls(); });
  d.method("procedure EnableControls", [](D& x) { x.EnableControls(); });
  d.method("function ControlsDisabled: Boolean", [](D& x) { return x.ControlsDisabled(); });
  // A nil data source is accepted and passed on as a null pointer.
  d.method("function IsLinkedTo(DataSource: TDataSource): Boolean",
           [](D& x, Nullable<TDataSource> s) { return x.IsLinkedTo(s.get()); });
  d.method("function IsSequenced: Boolean", [](D& x) { return x.IsSequenced(); });
  d.property("property Active: Boolean read write", &D::Active, &D::SetActive);
  d.property("property Bof: Boolean read", &D::Bof);
  d.property("property Eof: Boolean read", &D::Eof);
  // Uses TBookmarkStr where GetBookmark uses TBookmark. Both are declared as string in build(), so
  // a script can pass a value from one to the other.
  d.property("property Bookmark: TBookmarkStr read write", &D::Bookmark, &D::SetBookmark);
  d.property("property CanModify: Boolean read", [](D& x) { return x.CanModify(); });
  d.method("function UpdateStatus: TUpdateStatus", [](D& x) { return x.UpdateStatus(); });
  d.property("property DataSource: TDataSource read", [](D& x) { return x.GetDataSource(); });
  d.property("property DefaultFields: Boolean read", &D::DefaultFields);
  d.property("property FieldCount: Integer read", &D::FieldCount);
  // The address of the dataset's own definitions is returned, not a copy, so edits made by the
  // script act on the dataset. The pointer must not be used after the dataset is gone. Fields
  // below follows the same rule.
  d.property("property FieldDefs: TFieldDefs read", [](D& x) { return &x.FieldDefs(); });
  d.property("property Fields: TFields read", [](D& x) { return &x.Fields(); });
  // As the default property it makes DataSet['ID'] read through FieldValues and DataSet['ID'] := 5
  // call SetFieldValues with the name ID and the value 5.
  d.property("property FieldValues[FieldName: string]: Variant read write; default;",
             [](D& x, SV n) { return x.FieldValues(n); },
             [](D& x, SV n, const Variant& v) { x.SetFieldValues(n, v); });
  d.property("property Filter: string read write", &D::Filter, &D::SetFilter);
  d.property("property Filtered: Boolean read write", &D::Filtered, &D::SetFiltered);
  // Translated both ways by ordinal. Bits 2 read back as [foNoPartialCompare], and assigning
  // [foCaseInsensitive, foNoPartialCompare] stores 1 + 2 = 3. An assignment replaces the whole
  // set, so options left out are switched off.
  d.property("property FilterOptions: TFilterOptions read write",
             [](D& x) { return OptionsToScriptSet(x.FilterOptions()); },
             [](D& x, const Set& o) { x.SetFilterOptions(OptionsFromScriptSet<TFilterOptions>(o)); });
  d.property("property Found: Boolean read", &D::Found);
  d.property("property Modified: Boolean read", &D::Modified);
  d.property("property RecNo: Integer read write", [](D& x) { return x.RecNo(); },
             [](D& x, std::int32_t n) { x.SetRecNo(n); });
  d.property("property RecordCount: Integer read", [](D& x) { return x.RecordCount(); });
  d.property("property State: TDataSetState read", &D::State);
// Builds the declaration and both accessors from one name: QVX_DS_EVENT(BeforeOpen) declares
// "property BeforeOpen: TDataSetNotifyEvent read write" and binds D::BeforeOpen and
// D::SetBeforeOpen. An event can use it just when its accessors follow that Set pattern and its
// type is TDataSetNotifyEvent. OnFilterRecord has another type and is therefore written out after
// the list.
#define QVX_DS_EVENT(Name) \
  d.property("property " #Name ": TDataSetNotifyEvent read write", &D::Name, &D::Set##Name);
  QVX_DS_EVENT(BeforeOpen)
  QVX_DS_EVENT(AfterOpen)
  QVX_DS_EVENT(BeforeClose)
  QVX_DS_EVENT(AfterClose)
  QVX_DS_EVENT(BeforeInsert)
  QVX_DS_EVENT(AfterInsert)
  QVX_DS_EVENT(BeforeEdit)
  QVX_DS_EVENT(AfterEdit)
  QVX_DS_EVENT(BeforePost)
  QVX_DS_EVENT(AfterPost)
  QVX_DS_EVENT(BeforeCancel)
  QVX_DS_EVENT(AfterCancel)
  QVX_DS_EVENT(BeforeDelete)
  QVX_DS_EVENT(AfterDelete)
  QVX_DS_EVENT(BeforeScroll)
  QVX_DS_EVENT(AfterScroll)
  QVX_DS_EVENT(BeforeRefresh)
  QVX_DS_EVENT(AfterRefresh)
  QVX_DS_EVENT(OnCalcFields)
  QVX_DS_EVENT(OnNewRecord)
#undef QVX_DS_EVENT
  d.property("property OnFilterRecord: TFilterRecordEvent read write", &D::OnFilterRecord, &D::SetOnFilterRecord);
}

// Enters the link between a dataset and whatever follows its changes. State uses the same
// TDataSetState enumeration as the dataset.
void dataSourceClass(script::ImportTable& t) {
  using S = TDataSource;
  auto& s = t.cls<S>("TDataSource", "TComponent");
  s.method("procedure Edit", [](S& x) { x.Edit(); });
  s.property("property State: TDataSetState read", &S::State);
  s.property("property AutoEdit: Boolean read write", &S::AutoEdit, &S::SetAutoEdit);
  // Assigning nil passes a null pointer to SetDataSet, which is how a script detaches the source
  // from its dataset.
  s.property("property DataSet: TDataSet read write", [](S& x) { return x.DataSet(); },
             [](S& x, Nullable<TDataSet> d) { x.SetDataSet(d.get()); });
  s.property("property Enabled: Boolean read write", &S::Enabled, &S::SetEnabled);
  // TNotifyEvent is not entered by build(), so the script must know it from elsewhere.
  // TDataChangeEvent, used by OnDataChange, is entered there because it also carries the field.
  s.property("property OnStateChange: TNotifyEvent read write", &S::OnStateChange, &S::SetOnStateChange);
  s.property("property OnDataChange: TDataChangeEvent read write", &S::OnDataChange, &S::SetOnDataChange);
  s.property("property OnUpdateData: TNotifyEvent read write", &S::OnUpdateData, &S::SetOnUpdateData);
}

// Collects all entries in one table: types first, then the classes through the helpers above. It
// is meant to run once, from table(), and a new helper has to be called here for its classes to
// reach the script.
script::ImportTable build() {
  script::ImportTable t;
  // A name's position is its ordinal: dsInactive is 0, dsBrowse 1, dsEdit 2. State is bound with
  // no translation, so this order must match the C++ enumeration, or a script would compare
  // against the wrong state.
  t.type("TDataSetState",
         "(dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOldValue, "
         "dsCurValue, dsBlockRead, dsInternalCalc, dsOpening)");
  // The order counts here too, since DataType passes these values straight through: ftUnknown is
  // 0, ftString 1, ftSmallint 2, ftInteger 3. A name put in the middle would shift all the names
  // after it.
  t.type("TFieldType",
         "(ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate, "
         "ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, "
         "ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray, ftReference, "
         "ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd)");
  t.type("TFieldKind", "(fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate)");
  t.type("TLocateOption", "(loCaseInsensitive, loPartialKey)");
  t.type("TLocateOptions", "set of TLocateOption");
  t.type("TFilterOption", "(foCaseInsensitive, foNoPartialCompare)");
  t.type("TFilterOptions", "set of TFilterOption");
  // The client dataset's StatusFilter relies on these four ordinals, 0 to 3, when it turns a
  // TUpdateStatusSet into bits. A fifth status would need its mask widened.
  t.type("TUpdateStatus", "(usUnmodified, usModified, usInserted, usDeleted)");
  t.type("TUpdateStatusSet", "set of TUpdateStatus");
  // The six options fit the eight ordinals that OptionsFromScriptSet copies. An element with
  // ordinal 8 or above would be dropped there without an error.
  t.type("TIndexOption",
         "(ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained)");
  t.type("TIndexOptions", "set of TIndexOption");
  // Not used by the classes of this table; the constructor of TClientBlobStream in
  // TPSImport_DBClient takes it. TParamType below likewise serves that unit, for its AllParamTypes
  // constant.
  t.type("TBlobStreamMode", "(bmRead, bmWrite, bmReadWrite)");
  t.type("TParamType", "(ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult)");
  t.type("TParamTypes", "set of TParamType");
  // Bookmarks are opaque strings here.
  t.type("TBookmark", "string");
  t.type("TBookmarkStr", "string");
  // These signatures fix what a script handler must look like. Where a handler has to answer, it
  // does so through a var parameter: Accept decides on the record in a filter event, and Text
  // carries the displayed string back from OnGetText, while OnSetText receives its string as
  // const.
  t.type("TDataSetNotifyEvent", "procedure(DataSet: TDataSet)");
  t.type("TFilterRecordEvent", "procedure(DataSet: TDataSet; var Accept: Boolean)");
  t.type("TFieldNotifyEvent", "procedure(Sender: TField)");
  t.type("TFieldGetTextEvent", "procedure(Sender: TField; var Text: string; DisplayText: Boolean)");
  t.type("TFieldSetTextEvent", "procedure(Sender: TField; const Text: string)");
  t.type("TDataChangeEvent", "procedure(Sender: TObject; Field: TField)");
  // Both names are entered without members, over general platform types. TPSImport_DBClient uses
  // them as parents: EDBClient descends from EDatabaseError, and TCustomRemoteServer from
  // TCustomConnection.
  t.cls<TObject>("EDatabaseError", "TObject", true);
  t.cls<TComponent>("TCustomConnection", "TComponent", true);
  fieldClasses(t);
  fieldList(t);
  fieldDefClasses(t);
  dataSetClass(t);
  dataSourceClass(t);
  return t;
}

// The table is built on the first call, whichever of Declare and Bind makes it, and later calls
// return the same one. Initialising a function-local static happens once even if several threads
// arrive together.
const script::ImportTable& table() {
  // Never destroyed: freeing it as the process exits is work for nothing.
  static const script::ImportTable& t = *new script::ImportTable(build());
  return t;
}

// Binds Create for the script class called name so that it constructs exactly T. The type is fixed
// by the template argument and the name is passed apart from it, so the two must agree: a wrong
// pair would compile and give scripts an object of another class. The owner may be nil.
template <class T>
void ownerConstructor(script::RoutineRegistry& R, std::string_view name) {
  script::ClassBinder<T>(R, name).constructor("Create", [](Nullable<TComponent> owner) {
    return new T(owner.get());
  });
}

}  // namespace

void TPSImport_DB::Declare(script::DeclarationRegistry& d) {
  // Another plugin may have declared OleVariant already, so it is added just when missing. It
  // becomes an alias of Variant; the client dataset's declarations, such as AppendData, use the
  // name without declaring it themselves.
  if (!d.findType("OleVariant")) d.declareType("OleVariant", "Variant");
  table().declare(d);
}

void TPSImport_DB::Bind(script::RoutineRegistry& R) {
  table().bind(R);
  // Inherited constructors build each class as itself.
  ownerConstructor<TField>(R, "TField");
  // The lines from here on mirror the classes entered by fieldClasses. A field class left out
  // would have no constructor bound to its own C++ type.
  ownerConstructor<TStringField>(R, "TStringField");
  ownerConstructor<TWideStringField>(R, "TWideStringField");
  ownerConstructor<TNumericField>(R, "TNumericField");
  ownerConstructor<TIntegerField>(R, "TIntegerField");
  ownerConstructor<TSmallintField>(R, "TSmallintField");
  ownerConstructor<TWordField>(R, "TWordField");
  ownerConstructor<TAutoIncField>(R, "TAutoIncField");
  ownerConstructor<TLargeintField>(R, "TLargeintField");
  ownerConstructor<TFloatField>(R, "TFloatField");
  ownerConstructor<TCurrencyField>(R, "TCurrencyField");
  ownerConstructor<TBCDField>(R, "TBCDField");
  ownerConstructor<TBooleanField>(R, "TBooleanField");
  ownerConstructor<TDateTimeField>(R, "TDateTimeField");
  ownerConstructor<TDateField>(R, "TDateField");
  ownerConstructor<TTimeField>(R, "TTimeField");
  ownerConstructor<TBinaryField>(R, "TBinaryField");
  ownerConstructor<TBytesField>(R, "TBytesField");
  ownerConstructor<TVarBytesField>(R, "TVarBytesField");
  ownerConstructor<TBlobField>(R, "TBlobField");
  ownerConstructor<TMemoField>(R, "TMemoField");
  ownerConstructor<TGraphicField>(R, "TGraphicField");
  ownerConstructor<TGuidField>(R, "TGuidField");
  // TDataSet, TFields, TFieldDef and TFieldDefs get no Create here. A script makes datasets
  // through TClientDataSet, whose constructor TPSImport_DBClient binds, and reaches the field
  // lists and definitions through a dataset.
  ownerConstructor<TDataSource>(R, "TDataSource");
}

}  // namespace quorvix
