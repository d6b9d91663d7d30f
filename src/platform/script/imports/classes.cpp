#include "platform/script/imports/classes.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/classes/collection.h"
#include "platform/rtl/classes/streams.h"
#include "platform/rtl/classes/stringlist.h"
#include "platform/rtl/exception.h"
#include "platform/script/imports/objects.h"

namespace quorvix::script {

namespace {

struct ClassDecl {
  const char* name;
  const char* parent;
  bool isAbstract;
  std::vector<const char*> members;  // methods and "property ..." texts
};

void declareClasses(DeclarationRegistry& d, const std::vector<ClassDecl>& classes) {
  for (const ClassDecl& c : classes) {
    ClassInfo* cls = d.declareClass(c.name, c.parent);
    if (c.isAbstract) d.setAbstract(cls);
    for (const char* m : c.members) {
      if (std::string_view(m).starts_with("property ")) d.declarePropertyText(cls, m);
      else d.declareMethod(cls, m);
    }
  }
}

// ---- declarations ----

const std::vector<ClassDecl> kStdClasses = {
    {"TObject", "", false, {"constructor Create", "procedure Free"}},
    {"TPersistent", "TObject", false, {"procedure Assign(Source: TPersistent)"}},
    {"TComponent",
     "TPersistent",
     false,
     {"constructor Create(AOwner: TComponent)", "function FindComponent(AName: string): TComponent",
      "procedure DestroyComponents", "property Owner: TComponent read",
      "property Components[Index: Integer]: TComponent read", "property ComponentCount: Integer read",
      "property ComponentIndex: Integer read write", "property Name: string read write",
      "property Tag: LongInt read write"}},
};

const std::vector<ClassDecl> kListClasses = {
    {"TStrings",
     "TPersistent",
     true,
     {"function Add(S: string): Integer", "procedure Append(S: string)", "procedure AddStrings(Strings: TStrings)",
      "procedure Clear", "procedure Delete(Index: Integer)", "function IndexOf(const S: string): Integer",
      "procedure Insert(Index: Integer; S: string)", "procedure BeginUpdate", "procedure EndUpdate",
      "function Equals(Strings: TStrings): Boolean", "procedure Exchange(Index1, Index2: Integer)",
      "function IndexOfName(Name: string): Integer", "procedure Move(CurIndex, NewIndex: Integer)",
      "function AddObject(S: string; AObject: TObject): Integer", "function IndexOfObject(AObject: TObject): Integer",
      "procedure InsertObject(Index: Integer; S: string; AObject: TObject)", "procedure SetText(Text: PChar)",
      "function GetText: PChar", "procedure LoadFromFile(FileName: string)", "procedure SaveToFile(FileName: string)",
      "property Count: Integer read", "property Text: string read write", "property CommaText: string read write",
      "property Strings[Index: Integer]: string read write; default;",
      "property Objects[Index: Integer]: TObject read write", "property Names[Index: Integer]: string read",
      "property Values[Name: string]: string read write",
      "property ValueFromIndex[Index: Integer]: string read write", "property Capacity: Integer read write",
      "property Delimiter: Char read write", "property DelimitedText: string read write",
      "property QuoteChar: Char read write", "property NameValueSeparator: Char read write",
      "property StrictDelimiter: Boolean read write"}},
    {"TStringList",
     "TStrings",
     false,
     {"constructor Create", "function Find(S: string; var Index: Integer): Boolean", "procedure Sort",
      "property Duplicates: TDuplicates read write", "property Sorted: Boolean read write",
      "property CaseSensitive: Boolean read write", "property OnChange: TNotifyEvent read write",
      "property OnChanging: TNotifyEvent read write"}},
    // Base classes other plug-ins derive their collections from.
    {"TCollection",
     "TPersistent",
     false,
     {"function Add: TCollectionItem", "procedure Clear", "procedure Delete(Index: Integer)",
      "function Insert(Index: Integer): TCollectionItem", "function FindItemID(ID: Integer): TCollectionItem",
      "property Count: Integer read", "property Items[Index: Integer]: TCollectionItem read"}},
    {"TCollectionItem",
     "TPersistent",
     false,
     {"property Collection: TCollection read write", "property Index: Integer read write",
      "property ID: Integer read"}},
};

const std::vector<ClassDecl> kStreamClasses = {
    {"TStream",
     "TObject",
     true,
     {"function Read(var Buffer: string; Count: LongInt): LongInt",
      "function Write(const Buffer: string; Count: LongInt): LongInt",
      "procedure ReadBuffer(var Buffer: string; Count: LongInt)",
      "procedure WriteBuffer(const Buffer: string; Count: LongInt)",
      "function Seek(Offset: LongInt; Origin: Word): LongInt", "function CopyFrom(Source: TStream; Count: Int64): Int64",
      "property Position: Int64 read write", "property Size: Int64 read write"}},
    {"THandleStream", "TStream", false, {"constructor Create(AHandle: Integer)", "property Handle: Integer read"}},
    {"TFileStream", "THandleStream", false, {"constructor Create(FileName: string; Mode: Word)"}},
    {"TCustomMemoryStream",
     "TStream",
     true,
     {"procedure SaveToStream(Stream: TStream)", "procedure SaveToFile(FileName: string)"}},
    {"TMemoryStream",
     "TCustomMemoryStream",
     false,
     {"constructor Create", "procedure Clear", "procedure LoadFromStream(Stream: TStream)",
      "procedure LoadFromFile(FileName: string)", "procedure SetSize(NewSize: LongInt)"}},
    {"TStringStream", "TStream", false, {"constructor Create(AString: string)", "property DataString: string read"}},
};

// ---- binding helpers ----

ObjectHandles& handles() { return ObjectHandles::Instance(); }

template <class T>
T* self(ObjRef* o) {
  return handles().As<T>(o);
}

template <class T>
ObjRef* created(T* obj) {
  return handles().ToScript(obj, true);
}

std::int32_t i32(std::int64_t v) { return static_cast<std::int32_t>(v); }

// A list that owns its objects frees them itself: an object a script stored
// there is the host's from then on, so the script's Free cannot free it twice.
void storedObject(TStrings* list, TObject* obj) {
  if (auto* owning = dynamic_cast<TStringList*>(list); owning && owning->OwnsObjects()) handles().TakeOver(obj);
}

// Moves a component to position index among its owner's components (clamped,
// as Delphi does); the owner's list is rebuilt in the new order.
void setComponentIndex(TComponent* c, std::int32_t index) {
  TComponent* owner = c->Owner();
  if (!owner) return;
  int count = owner->ComponentCount();
  index = std::clamp(index, 0, count - 1);
  int cur = c->ComponentIndex();
  if (cur == index) return;
  std::vector<TComponent*> order;
  for (int i = 0; i < count; ++i) order.push_back(owner->Components(i));
  order.erase(order.begin() + cur);
  order.insert(order.begin() + index, c);
  for (TComponent* x : order) owner->RemoveComponent(x);
  for (TComponent* x : order) owner->InsertComponent(x);
}

// Event properties take and give procedural values (routine index + 1).
void bindNotifyEvent(RoutineRegistry& R, const std::string& name, const TNotifyEvent& (TStringList::*get)() const,
                     void (TStringList::*set)(TNotifyEvent)) {
  BindingSignature getSig;
  getSig.params.push_back(ImportParam{SC::Obj, false, 0});
  getSig.hasResult = true;
  getSig.resultSc = SC::Proc;
  R.bind(
      name + ":get",
      [get](HostCall& c) {
        RunScope scope(&c.vm);
        TStringList* sl = self<TStringList>(c.arg(0).o);
        c.result->i = notifyEventValue((sl->*get)(), c.vm);
      },
      getSig);
  BindingSignature setSig;
  setSig.params.push_back(ImportParam{SC::Obj, false, 0});
  setSig.params.push_back(ImportParam{SC::Proc, false, 0});
  R.bind(
      name + ":set",
      [set](HostCall& c) {
        RunScope scope(&c.vm);
        TStringList* sl = self<TStringList>(c.arg(0).o);
        (sl->*set)(makeNotifyEvent(c.vm, c.arg(1).i));
      },
      setSig);
}

void bindStd(RoutineRegistry& R) {
  bindMember(R, "TObject.Create", []() { return created(new TObject); });
  bindMember(R, "TObject.Free", [](ObjRef* o) { handles().Free(o); });
  // Classes without a constructor of their own are built as themselves.
  bindMember(R, "TPersistent.Create", []() { return created(new TPersistent); });
  bindMember(R, "TPersistent.Assign", [](ObjRef* o, ObjRef* src) {
    self<TPersistent>(o)->Assign(handles().AsOrNil<TPersistent>(src));
  });

  bindMember(R, "TComponent.Create",
             [](ObjRef* owner) { return created(new TComponent(handles().AsOrNil<TComponent>(owner))); });
  bindMember(R, "TComponent.FindComponent", [](ObjRef* o, std::string_view name) {
    return handles().ToScript(self<TComponent>(o)->FindComponent(name));
  });
  bindMember(R, "TComponent.DestroyComponents", [](ObjRef* o) { self<TComponent>(o)->DestroyComponents(); });
  bindMember(R, "TComponent.Owner:get", [](ObjRef* o) { return handles().ToScript(self<TComponent>(o)->Owner()); });
  bindMember(R, "TComponent.Components:get", [](ObjRef* o, std::int32_t i) {
    return handles().ToScript(self<TComponent>(o)->Components(i));
  });
  bindMember(R, "TComponent.ComponentCount:get",
             [](ObjRef* o) { return i32(self<TComponent>(o)->ComponentCount()); });
  bindMember(R, "TComponent.ComponentIndex:get",
             [](ObjRef* o) { return i32(self<TComponent>(o)->ComponentIndex()); });
  bindMember(R, "TComponent.ComponentIndex:set",
             [](ObjRef* o, std::int32_t i) { setComponentIndex(self<TComponent>(o), i); });
  bindMember(R, "TComponent.Name:get", [](ObjRef* o) { return self<TComponent>(o)->Name(); });
  bindMember(R, "TComponent.Name:set",
             [](ObjRef* o, std::string_view s) { self<TComponent>(o)->SetName(std::string(s)); });
  bindMember(R, "TComponent.Tag:get", [](ObjRef* o) { return i32(self<TComponent>(o)->Tag()); });
  bindMember(R, "TComponent.Tag:set", [](ObjRef* o, std::int32_t t) { self<TComponent>(o)->SetTag(t); });
}

void bindStrings(RoutineRegistry& R, bool streams) {
  using S = TStrings;
  bindMember(R, "TStrings.Add", [](ObjRef* o, std::string_view s) { return i32(self<S>(o)->Add(std::string(s))); });
  bindMember(R, "TStrings.Append", [](ObjRef* o, std::string_view s) { self<S>(o)->Append(std::string(s)); });
  bindMember(R, "TStrings.AddStrings", [](ObjRef* o, ObjRef* other) {
    S* dst = self<S>(o);
    S* src = self<S>(other);
    if (src == dst) {
      std::vector<std::string> copy = src->ToVector();  // adding a list to itself doubles it
      dst->AddStrings(copy);
    } else {
      dst->AddStrings(*src);
    }
  });
  bindMember(R, "TStrings.Clear", [](ObjRef* o) { self<S>(o)->Clear(); });
  bindMember(R, "TStrings.Delete", [](ObjRef* o, std::int32_t i) { self<S>(o)->Delete(i); });
  bindMember(R, "TStrings.IndexOf", [](ObjRef* o, std::string_view s) { return i32(self<S>(o)->IndexOf(s)); });
  bindMember(R, "TStrings.Insert",
             [](ObjRef* o, std::int32_t i, std::string_view s) { self<S>(o)->Insert(i, std::string(s)); });
  bindMember(R, "TStrings.BeginUpdate", [](ObjRef* o) { self<S>(o)->BeginUpdate(); });
  bindMember(R, "TStrings.EndUpdate", [](ObjRef* o) { self<S>(o)->EndUpdate(); });
  bindMember(R, "TStrings.Equals", [](ObjRef* o, ObjRef* other) { return self<S>(o)->Equals(*self<S>(other)); });
  bindMember(R, "TStrings.Exchange",
             [](ObjRef* o, std::int32_t a, std::int32_t b) { self<S>(o)->Exchange(a, b); });
  bindMember(R, "TStrings.IndexOfName",
             [](ObjRef* o, std::string_view s) { return i32(self<S>(o)->IndexOfName(s)); });
  bindMember(R, "TStrings.Move", [](ObjRef* o, std::int32_t a, std::int32_t b) { self<S>(o)->Move(a, b); });
  bindMember(R, "TStrings.AddObject", [](S* l, std::string_view s, Nullable<TObject> obj) {
    std::int32_t i = i32(l->AddObject(std::string(s), obj));
    storedObject(l, obj);
    return i;
  });
  bindMember(R, "TStrings.IndexOfObject",
             [](ObjRef* o, ObjRef* obj) { return i32(self<S>(o)->IndexOfObject(handles().GetOrNil(obj))); });
  bindMember(R, "TStrings.InsertObject", [](S* l, std::int32_t i, std::string_view s, Nullable<TObject> obj) {
    l->InsertObject(i, std::string(s), obj);
    storedObject(l, obj);
  });
  bindMember(R, "TStrings.SetText", [](ObjRef* o, std::string_view s) { self<S>(o)->SetText(s); });
  bindMember(R, "TStrings.GetText", [](ObjRef* o) { return self<S>(o)->Text(); });
  bindMember(R, "TStrings.LoadFromFile", [](ObjRef* o, std::string_view f) { self<S>(o)->LoadFromFile(std::string(f)); });
  bindMember(R, "TStrings.SaveToFile", [](ObjRef* o, std::string_view f) { self<S>(o)->SaveToFile(std::string(f)); });
  if (streams) {
    bindMember(R, "TStrings.LoadFromStream",
               [](ObjRef* o, ObjRef* st) { LoadStringsFromStream(*self<S>(o), *self<TStream>(st)); });
    bindMember(R, "TStrings.SaveToStream",
               [](ObjRef* o, ObjRef* st) { SaveStringsToStream(*self<S>(o), *self<TStream>(st)); });
  }
  bindMember(R, "TStrings.Count:get", [](ObjRef* o) { return i32(self<S>(o)->Count()); });
  bindMember(R, "TStrings.Text:get", [](ObjRef* o) { return self<S>(o)->Text(); });
  bindMember(R, "TStrings.Text:set", [](ObjRef* o, std::string_view s) { self<S>(o)->SetText(s); });
  bindMember(R, "TStrings.CommaText:get", [](ObjRef* o) { return self<S>(o)->CommaText(); });
  bindMember(R, "TStrings.CommaText:set", [](ObjRef* o, std::string_view s) { self<S>(o)->SetCommaText(s); });
  bindMember(R, "TStrings.Strings:get", [](ObjRef* o, std::int32_t i) { return self<S>(o)->Strings(i); });
  bindMember(R, "TStrings.Strings:set",
             [](ObjRef* o, std::int32_t i, std::string_view s) { self<S>(o)->SetStrings(i, std::string(s)); });
  bindMember(R, "TStrings.Objects:get",
             [](ObjRef* o, std::int32_t i) { return handles().ToScriptStored(self<S>(o)->Objects(i)); });
  bindMember(R, "TStrings.Objects:set", [](S* l, std::int32_t i, Nullable<TObject> obj) {
    l->SetObjects(i, obj);
    storedObject(l, obj);
  });
  bindMember(R, "TStrings.Names:get", [](ObjRef* o, std::int32_t i) { return self<S>(o)->Names(i); });
  bindMember(R, "TStrings.Values:get", [](ObjRef* o, std::string_view n) { return self<S>(o)->Values(n); });
  bindMember(R, "TStrings.Values:set",
             [](ObjRef* o, std::string_view n, std::string_view v) { self<S>(o)->SetValues(n, v); });
  bindMember(R, "TStrings.ValueFromIndex:get",
             [](ObjRef* o, std::int32_t i) { return self<S>(o)->ValueFromIndex(i); });
  bindMember(R, "TStrings.ValueFromIndex:set",
             [](ObjRef* o, std::int32_t i, std::string_view v) { self<S>(o)->SetValueFromIndex(i, v); });
  bindMember(R, "TStrings.Capacity:get", [](ObjRef* o) { return i32(self<S>(o)->Capacity()); });
  bindMember(R, "TStrings.Capacity:set", [](ObjRef* o, std::int32_t n) { self<S>(o)->SetCapacity(n); });
  bindMember(R, "TStrings.Delimiter:get", [](ObjRef* o) { return self<S>(o)->Delimiter(); });
  bindMember(R, "TStrings.Delimiter:set", [](ObjRef* o, char c) { self<S>(o)->SetDelimiter(c); });
  bindMember(R, "TStrings.DelimitedText:get", [](ObjRef* o) { return self<S>(o)->DelimitedText(); });
  bindMember(R, "TStrings.DelimitedText:set",
             [](ObjRef* o, std::string_view s) { self<S>(o)->SetDelimitedText(s); });
  bindMember(R, "TStrings.QuoteChar:get", [](ObjRef* o) { return self<S>(o)->QuoteChar(); });
  bindMember(R, "TStrings.QuoteChar:set", [](ObjRef* o, char c) { self<S>(o)->SetQuoteChar(c); });
  bindMember(R, "TStrings.NameValueSeparator:get", [](ObjRef* o) { return self<S>(o)->NameValueSeparator(); });
  bindMember(R, "TStrings.NameValueSeparator:set", [](ObjRef* o, char c) { self<S>(o)->SetNameValueSeparator(c); });
  bindMember(R, "TStrings.StrictDelimiter:get", [](ObjRef* o) { return self<S>(o)->StrictDelimiter(); });
  bindMember(R, "TStrings.StrictDelimiter:set", [](ObjRef* o, bool b) { self<S>(o)->SetStrictDelimiter(b); });

  using L = TStringList;
  bindMember(R, "TStringList.Create", []() { return created(new TStringList); });
  bindMember(R, "TStringList.Find", [](ObjRef* o, std::string_view s, std::int32_t& index) {
    int i = index;
    bool found = self<L>(o)->Find(s, i);
    index = i;
    return found;
  });
  bindMember(R, "TStringList.Sort", [](ObjRef* o) { self<L>(o)->Sort(); });
  bindMember(R, "TStringList.Duplicates:get", [](ObjRef* o) { return static_cast<std::int32_t>(self<L>(o)->Duplicates()); });
  bindMember(R, "TStringList.Duplicates:set", [](ObjRef* o, std::int32_t d) {
    if (d < dupIgnore || d > dupError) throw VmError(ErrorKind::OutOfRange, "");
    self<L>(o)->SetDuplicates(static_cast<TDuplicates>(d));
  });
  bindMember(R, "TStringList.Sorted:get", [](ObjRef* o) { return self<L>(o)->Sorted(); });
  bindMember(R, "TStringList.Sorted:set", [](ObjRef* o, bool b) { self<L>(o)->SetSorted(b); });
  bindMember(R, "TStringList.CaseSensitive:get", [](ObjRef* o) { return self<L>(o)->CaseSensitive(); });
  bindMember(R, "TStringList.CaseSensitive:set", [](ObjRef* o, bool b) { self<L>(o)->SetCaseSensitive(b); });
  bindNotifyEvent(R, "TStringList.OnChange", &L::OnChange, &L::SetOnChange);
  bindNotifyEvent(R, "TStringList.OnChanging", &L::OnChanging, &L::SetOnChanging);
}

void bindCollections(RoutineRegistry& R) {
  using C = TCollection;
  using I = TCollectionItem;
  auto item = [](TCollectionItem* i) { return handles().ToScript(i); };
  bindMember(R, "TCollection.Create", []() { return created(new TCollection); });
  bindMember(R, "TCollection.Add", [item](ObjRef* o) { return item(self<C>(o)->Add()); });
  bindMember(R, "TCollection.Clear", [](ObjRef* o) { self<C>(o)->Clear(); });
  bindMember(R, "TCollection.Delete", [](ObjRef* o, std::int32_t i) { self<C>(o)->Delete(i); });
  bindMember(R, "TCollection.Insert", [item](ObjRef* o, std::int32_t i) { return item(self<C>(o)->Insert(i)); });
  bindMember(R, "TCollection.FindItemID",
             [item](ObjRef* o, std::int32_t id) { return item(self<C>(o)->FindItemID(id)); });
  bindMember(R, "TCollection.Count:get", [](ObjRef* o) { return i32(self<C>(o)->Count()); });
  bindMember(R, "TCollection.Items:get", [item](ObjRef* o, std::int32_t i) { return item(self<C>(o)->Items(i)); });
  bindMember(R, "TCollectionItem.Create", []() { return created(new TCollectionItem); });
  bindMember(R, "TCollectionItem.Collection:get", [](ObjRef* o) { return handles().ToScript(self<I>(o)->Collection()); });
  bindMember(R, "TCollectionItem.Collection:set",
             [](ObjRef* o, ObjRef* c) { self<I>(o)->SetCollection(handles().AsOrNil<C>(c)); });
  bindMember(R, "TCollectionItem.Index:get", [](ObjRef* o) { return i32(self<I>(o)->Index()); });
  bindMember(R, "TCollectionItem.Index:set", [](ObjRef* o, std::int32_t i) { self<I>(o)->SetIndex(i); });
  bindMember(R, "TCollectionItem.ID:get", [](ObjRef* o) { return i32(self<I>(o)->ID()); });
}

void bindStreams(RoutineRegistry& R) {
  using St = TStream;
  bindMember(R, "TStream.Read", [](ObjRef* o, std::string& buffer, std::int32_t count) {
    buffer = self<St>(o)->ReadString(count);
    return i32(static_cast<std::int64_t>(buffer.size()));
  });
  bindMember(R, "TStream.Write", [](ObjRef* o, std::string_view buffer, std::int32_t count) {
    // Never past the end of the script's string.
    std::int64_t n = std::min<std::int64_t>(count, static_cast<std::int64_t>(buffer.size()));
    return n <= 0 ? 0 : i32(self<St>(o)->Write(buffer.data(), n));
  });
  bindMember(R, "TStream.ReadBuffer", [](ObjRef* o, std::string& buffer, std::int32_t count) {
    std::string got = self<St>(o)->ReadString(count);
    if (count > 0 && static_cast<std::int64_t>(got.size()) != count) throw EReadError("Stream read error");
    if (count > 0) buffer = std::move(got);
  });
  bindMember(R, "TStream.WriteBuffer", [](ObjRef* o, std::string_view buffer, std::int32_t count) {
    if (count > static_cast<std::int64_t>(buffer.size())) throw EWriteError("Stream write error");
    self<St>(o)->WriteBuffer(buffer.data(), count);
  });
  bindMember(R, "TStream.Seek", [](ObjRef* o, std::int32_t offset, std::uint16_t origin) {
    return i32(self<St>(o)->Seek(offset, origin));
  });
  bindMember(R, "TStream.CopyFrom", [](ObjRef* o, ObjRef* src, std::int64_t count) {
    St* dst = self<St>(o);
    St* from = self<St>(src);
    if (dst == from) throw EStreamError("A stream cannot be copied onto itself");
    return dst->CopyFrom(*from, count);
  });
  bindMember(R, "TStream.Position:get", [](ObjRef* o) { return self<St>(o)->Position(); });
  bindMember(R, "TStream.Position:set", [](ObjRef* o, std::int64_t p) { self<St>(o)->SetPosition(p); });
  bindMember(R, "TStream.Size:get", [](ObjRef* o) { return self<St>(o)->Size(); });
  bindMember(R, "TStream.Size:set", [](ObjRef* o, std::int64_t n) { self<St>(o)->SetSize(n); });

  // A raw descriptor would let a script read or write any file or socket of
  // the server process: scripts open files by name only.
  bindMember(R, "THandleStream.Create", [](std::int32_t) -> ObjRef* {
    throw EStreamError("Handle streams over raw handles are not available to scripts");
  });
  bindMember(R, "THandleStream.Handle:get", [](ObjRef* o) { return i32(self<THandleStream>(o)->Handle()); });
  bindMember(R, "TFileStream.Create", [](std::string_view fileName, std::uint16_t mode) {
    return created(new TFileStream(std::string(fileName), mode));
  });

  bindMember(R, "TCustomMemoryStream.SaveToStream", [](ObjRef* o, ObjRef* st) {
    TCustomMemoryStream* m = self<TCustomMemoryStream>(o);
    St* to = self<St>(st);
    if (to == m) throw EStreamError("A stream cannot be copied onto itself");
    m->SaveToStream(*to);
  });
  bindMember(R, "TCustomMemoryStream.SaveToFile",
             [](ObjRef* o, std::string_view f) { self<TCustomMemoryStream>(o)->SaveToFile(std::string(f)); });
  bindMember(R, "TMemoryStream.Create", []() { return created(new TMemoryStream); });
  bindMember(R, "TMemoryStream.Clear", [](ObjRef* o) { self<TMemoryStream>(o)->Clear(); });
  bindMember(R, "TMemoryStream.LoadFromStream",
             [](ObjRef* o, ObjRef* st) { self<TMemoryStream>(o)->LoadFromStream(*self<St>(st)); });
  bindMember(R, "TMemoryStream.LoadFromFile",
             [](ObjRef* o, std::string_view f) { self<TMemoryStream>(o)->LoadFromFile(std::string(f)); });
  bindMember(R, "TMemoryStream.SetSize", [](ObjRef* o, std::int32_t n) { self<TMemoryStream>(o)->SetSize(n); });
  bindMember(R, "TStringStream.Create", [](std::string_view s) { return created(new TStringStream(s)); });
  bindMember(R, "TStringStream.DataString:get", [](ObjRef* o) { return self<TStringStream>(o)->DataString(); });
}

}  // namespace

void TPSImport_Classes::Declare(DeclarationRegistry& d) {
  declareClasses(d, kStdClasses);
  if (!enableClasses_) return;
  d.declareType("TNotifyEvent", "procedure(Sender: TObject)");
  d.declareType("TDuplicates", "(dupIgnore, dupAccept, dupError)");
  d.declareType("TAlignment", "(taLeftJustify, taRightJustify, taCenter)");
  const char* constants[][2] = {
      {"soFromBeginning", "0"},    {"soFromCurrent", "1"},      {"soFromEnd", "2"},
      {"fmCreate", "$FFFF"},       {"fmOpenRead", "0"},         {"fmOpenWrite", "1"},
      {"fmOpenReadWrite", "2"},    {"fmShareCompat", "0"},      {"fmShareExclusive", "$10"},
      {"fmShareDenyWrite", "$20"}, {"fmShareDenyRead", "$30"},  {"fmShareDenyNone", "$40"},
      {"SecsPerDay", "86400"},     {"MSecPerDay", "86400000"}, {"DateDelta", "693594"},
  };
  for (const auto& c : constants) d.declareConstant(c[0], c[1]);
  declareClasses(d, kListClasses);
  if (streams()) {
    ClassInfo* strings = d.declareClass("TStrings", "TPersistent");
    d.declareMethod(strings, "procedure LoadFromStream(Stream: TStream)");
    d.declareMethod(strings, "procedure SaveToStream(Stream: TStream)");
    declareClasses(d, kStreamClasses);
  }
}

void TPSImport_Classes::Bind(RoutineRegistry& R) {
  auto registerTree = [](const std::vector<ClassDecl>& classes) {
    for (const ClassDecl& c : classes) ObjectHandles::Instance().RegisterClass(c.name, c.parent);
  };
  registerTree(kStdClasses);
  bindStd(R);
  if (!enableClasses_) return;
  registerTree(kListClasses);
  bindStrings(R, streams());
  bindCollections(R);
  if (!streams()) return;
  registerTree(kStreamClasses);
  bindStreams(R);
}

}  // namespace quorvix::script
