/*
 * Makes a set of Delphi-style classes (objects, components, string lists, collections, streams)
 * usable from scripts. Declare hands the texts of the class tables to the declaration registry,
 * and Bind attaches a native function to names such as "TStrings.Count:get", so the strings on
 * both sides have to agree. At run time a bound function turns the script's handle into a native
 * pointer, calls the class library and wraps resulting objects as handles again. The shared
 * ObjectHandles table also records who may free an object. Both entry points go from basic classes
 * to lists to streams under the same two switches.
 */
#include "platform/script/imports/classes.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/classes/collection.h"
#include "platform/rtl/classes/streams.h"
#include "platform/rtl/classes/stringlist.h"
#include "platform/rtl/exception.h"
#include "platform/script/library/events.h"
#include "platform/script/library/object_handles.h"

namespace quorvix::script {

namespace {

// One row of the tables below: parent is a class name, empty at the root. Parents stand before
// their children in each table and across them, and declareClasses and registerTree keep that
// order.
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
      // The prefix alone decides, with its trailing space: "property Count: Integer read" is a
      // property, and a text starting with anything else is taken as a method, constructors
      // included. The registry gets the whole text in both cases.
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

// A property marked only read has just a :get binding in bindStrings or bindCollections, and read
// write needs :set as well, so a change here needs one there. LoadFromStream and SaveToStream are
// not in the TStrings row because they need TStream; Declare adds them when streams are on.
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

// Read and Write take strings where Delphi has untyped buffers; bindStreams measures them by the
// string's length.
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

// Used for the receiver and for arguments that must be present: callers work on the pointer at
// once with no null test. Arguments that may be nil go through AsOrNil, GetOrNil or Nullable
// instead.
template <class T>
T* self(ObjRef* o) {
  return handles().As<T>(o);
}

// For objects a binding has just made with new. The true sets them apart from objects that already
// exist elsewhere, such as a component's owner, which are passed to ToScript without it.
template <class T>
ObjRef* created(T* obj) {
  return handles().ToScript(obj, true);
}

// Keeps the low 32 bits, for script types that are 32 bits wide: 2^32 + 5 becomes 5. Position and
// Size of a stream are bound without it and stay 64-bit.
std::int32_t i32(std::int64_t v) { return static_cast<std::int32_t>(v); }

// A list that owns its objects frees them itself: an object a script stored
// there is the host's from then on, so the script's Free cannot free it twice.
// Any other list still points at it: the end of the run leaves it alive.
void storedObject(TStrings* list, TObject* obj) {
  // Only a TStringList is asked whether it owns its objects, so another kind of TStrings falls
  // through to Keep. Callers store the object first and call this afterwards: if the list throws,
  // ownership is left as it was.
  if (auto* owning = dynamic_cast<TStringList*>(list); owning && owning->OwnsObjects())
    handles().TakeOver(obj);
  else
    handles().Keep(obj);
}

// Moves a component to position index among its owner's components (clamped,
// as Delphi does); the owner's list is rebuilt in the new order.
void setComponentIndex(TComponent* c, std::int32_t index) {
  TComponent* owner = c->Owner();
  if (!owner) return;
  int count = owner->ComponentCount();
  // The owner holds at least c itself, so count - 1 is not below 0, as std::clamp requires. With
  // four components, an index of 9 becomes 3 and -1 becomes 0.
  index = std::clamp(index, 0, count - 1);
  int cur = c->ComponentIndex();
  if (cur == index) return;
  std::vector<TComponent*> order;
  for (int i = 0; i < count; ++i) order.push_back(owner->Components(i));
  // index is the position in the finished list. Moving A in A B C D to 2 first leaves B C D, and
  // inserting at 2 gives B C A D.
  order.erase(order.begin() + cur);
  order.insert(order.begin() + index, c);
  // Works from the copy because both calls change the owner's list. All components are taken out
  // before the first goes back, so the order of insertion alone decides the new positions.
  for (TComponent* x : order) owner->RemoveComponent(x);
  for (TComponent* x : order) owner->InsertComponent(x);
}

// Event properties take and give procedural values; a handler whose
// parameters do not match TNotifyEvent is refused when it is called.
void bindNotifyEvent(RoutineRegistry& R, const std::string& name, const TNotifyEvent& (TStringList::*get)() const,
                     void (TStringList::*set)(TNotifyEvent)) {
  // The member pointer is captured by value, as the bound function outlives this call. The getter
  // returns a copy of the event, not a reference into the list.
  bindNative(R, name + ":get", [get](TStringList* sl) -> TNotifyEvent { return (sl->*get)(); });
  bindNative(R, name + ":set", [set](TStringList* sl, TNotifyEvent e) { (sl->*set)(std::move(e)); });
}

// Names follow the pattern Class.Member, with :get or :set added for a property. These classes are
// bound in each configuration; the list and stream bindings depend on the switches in Bind.
void bindStd(RoutineRegistry& R) {
  bindNative(R, "TObject.Create", []() { return created(new TObject); });
  // Passes the handle itself, not a native pointer, so that the table which tracks ownership takes
  // part; deleting through self would leave it out.
  bindNative(R, "TObject.Free", [](ObjRef* o) { handles().Free(o); });
  // Classes without a constructor of their own are built as themselves.
  bindNative(R, "TPersistent.Create", []() { return created(new TPersistent); });
  bindNative(R, "TPersistent.Assign", [](ObjRef* o, ObjRef* src) {
    // The source goes through AsOrNil where the receiver goes through self, since a script may
    // pass nil here.
    self<TPersistent>(o)->Assign(handles().AsOrNil<TPersistent>(src));
  });

  bindNative(R, "TComponent.Create",
             [](ObjRef* owner) { return created(new TComponent(handles().AsOrNil<TComponent>(owner))); });
  bindNative(R, "TComponent.FindComponent", [](ObjRef* o, std::string_view name) {
    return handles().ToScript(self<TComponent>(o)->FindComponent(name));
  });
  bindNative(R, "TComponent.DestroyComponents", [](ObjRef* o) { self<TComponent>(o)->DestroyComponents(); });
  bindNative(R, "TComponent.Owner:get", [](ObjRef* o) { return handles().ToScript(self<TComponent>(o)->Owner()); });
  bindNative(R, "TComponent.Components:get", [](ObjRef* o, std::int32_t i) {
    return handles().ToScript(self<TComponent>(o)->Components(i));
  });
  bindNative(R, "TComponent.ComponentCount:get",
             [](ObjRef* o) { return i32(self<TComponent>(o)->ComponentCount()); });
  bindNative(R, "TComponent.ComponentIndex:get",
             [](ObjRef* o) { return i32(self<TComponent>(o)->ComponentIndex()); });
  bindNative(R, "TComponent.ComponentIndex:set",
             [](ObjRef* o, std::int32_t i) { setComponentIndex(self<TComponent>(o), i); });
  bindNative(R, "TComponent.Name:get", [](ObjRef* o) { return self<TComponent>(o)->Name(); });
  bindNative(R, "TComponent.Name:set",
             [](ObjRef* o, std::string_view s) { self<TComponent>(o)->SetName(std::string(s)); });
  bindNative(R, "TComponent.Tag:get", [](ObjRef* o) { return i32(self<TComponent>(o)->Tag()); });
  bindNative(R, "TComponent.Tag:set", [](ObjRef* o, std::int32_t t) { self<TComponent>(o)->SetTag(t); });
}

// streams must have the value Declare used, so that LoadFromStream and SaveToStream are declared
// and bound together or not at all.
void bindStrings(RoutineRegistry& R, bool streams) {
  using S = TStrings;
  bindNative(R, "TStrings.Add", [](ObjRef* o, std::string_view s) { return i32(self<S>(o)->Add(std::string(s))); });
  bindNative(R, "TStrings.Append", [](ObjRef* o, std::string_view s) { self<S>(o)->Append(std::string(s)); });
  bindNative(R, "TStrings.AddStrings", [](ObjRef* o, ObjRef* other) {
    S* dst = self<S>(o);
    S* src = self<S>(other);
    if (src == dst) {
      // Taking the copy first means AddStrings does not read from the list it is growing: two
      // lines end as four.
      std::vector<std::string> copy = src->ToVector();  // adding a list to itself doubles it
      dst->AddStrings(copy);
    } else {
      dst->AddStrings(*src);
    }
  });
  bindNative(R, "TStrings.Clear", [](ObjRef* o) { self<S>(o)->Clear(); });
  bindNative(R, "TStrings.Delete", [](ObjRef* o, std::int32_t i) { self<S>(o)->Delete(i); });
  bindNative(R, "TStrings.IndexOf", [](ObjRef* o, std::string_view s) { return i32(self<S>(o)->IndexOf(s)); });
  bindNative(R, "TStrings.Insert",
             [](ObjRef* o, std::int32_t i, std::string_view s) { self<S>(o)->Insert(i, std::string(s)); });
  bindNative(R, "TStrings.BeginUpdate", [](ObjRef* o) { self<S>(o)->BeginUpdate(); });
  bindNative(R, "TStrings.EndUpdate", [](ObjRef* o) { self<S>(o)->EndUpdate(); });
  bindNative(R, "TStrings.Equals", [](ObjRef* o, ObjRef* other) { return self<S>(o)->Equals(*self<S>(other)); });
  bindNative(R, "TStrings.Exchange",
             [](ObjRef* o, std::int32_t a, std::int32_t b) { self<S>(o)->Exchange(a, b); });
  bindNative(R, "TStrings.IndexOfName",
             [](ObjRef* o, std::string_view s) { return i32(self<S>(o)->IndexOfName(s)); });
  bindNative(R, "TStrings.Move", [](ObjRef* o, std::int32_t a, std::int32_t b) { self<S>(o)->Move(a, b); });
  bindNative(R, "TStrings.AddObject", [](S* l, std::string_view s, Nullable<TObject> obj) {
    std::int32_t i = i32(l->AddObject(std::string(s), obj));
    storedObject(l, obj);
    return i;
  });
  // The sought object is taken by GetOrNil, with no class asked for, because any TObject can be
  // stored and an entry may also have no object.
  bindNative(R, "TStrings.IndexOfObject",
             [](ObjRef* o, ObjRef* obj) { return i32(self<S>(o)->IndexOfObject(handles().GetOrNil(obj))); });
  bindNative(R, "TStrings.InsertObject", [](S* l, std::int32_t i, std::string_view s, Nullable<TObject> obj) {
    l->InsertObject(i, std::string(s), obj);
    storedObject(l, obj);
  });
  bindNative(R, "TStrings.SetText", [](ObjRef* o, std::string_view s) { self<S>(o)->SetText(s); });
  bindNative(R, "TStrings.GetText", [](ObjRef* o) { return self<S>(o)->Text(); });
  bindNative(R, "TStrings.LoadFromFile", [](ObjRef* o, std::string_view f) { self<S>(o)->LoadFromFile(std::string(f)); });
  bindNative(R, "TStrings.SaveToFile", [](ObjRef* o, std::string_view f) { self<S>(o)->SaveToFile(std::string(f)); });
  if (streams) {
    bindNative(R, "TStrings.LoadFromStream",
               [](ObjRef* o, ObjRef* st) { LoadStringsFromStream(*self<S>(o), *self<TStream>(st)); });
    bindNative(R, "TStrings.SaveToStream",
               [](ObjRef* o, ObjRef* st) { SaveStringsToStream(*self<S>(o), *self<TStream>(st)); });
  }
  bindNative(R, "TStrings.Count:get", [](ObjRef* o) { return i32(self<S>(o)->Count()); });
  bindNative(R, "TStrings.Text:get", [](ObjRef* o) { return self<S>(o)->Text(); });
  bindNative(R, "TStrings.Text:set", [](ObjRef* o, std::string_view s) { self<S>(o)->SetText(s); });
  bindNative(R, "TStrings.CommaText:get", [](ObjRef* o) { return self<S>(o)->CommaText(); });
  bindNative(R, "TStrings.CommaText:set", [](ObjRef* o, std::string_view s) { self<S>(o)->SetCommaText(s); });
  bindNative(R, "TStrings.Strings:get", [](ObjRef* o, std::int32_t i) { return self<S>(o)->Strings(i); });
  bindNative(R, "TStrings.Strings:set",
             [](ObjRef* o, std::int32_t i, std::string_view s) { self<S>(o)->SetStrings(i, std::string(s)); });
  bindNative(R, "TStrings.Objects:get",
             [](ObjRef* o, std::int32_t i) { return handles().ToScriptStored(self<S>(o)->Objects(i)); });
  bindNative(R, "TStrings.Objects:set", [](S* l, std::int32_t i, Nullable<TObject> obj) {
    l->SetObjects(i, obj);
    storedObject(l, obj);
  });
  bindNative(R, "TStrings.Names:get", [](ObjRef* o, std::int32_t i) { return self<S>(o)->Names(i); });
  bindNative(R, "TStrings.Values:get", [](ObjRef* o, std::string_view n) { return self<S>(o)->Values(n); });
  bindNative(R, "TStrings.Values:set",
             [](ObjRef* o, std::string_view n, std::string_view v) { self<S>(o)->SetValues(n, v); });
  bindNative(R, "TStrings.ValueFromIndex:get",
             [](ObjRef* o, std::int32_t i) { return self<S>(o)->ValueFromIndex(i); });
  bindNative(R, "TStrings.ValueFromIndex:set",
             [](ObjRef* o, std::int32_t i, std::string_view v) { self<S>(o)->SetValueFromIndex(i, v); });
  bindNative(R, "TStrings.Capacity:get", [](ObjRef* o) { return i32(self<S>(o)->Capacity()); });
  bindNative(R, "TStrings.Capacity:set", [](ObjRef* o, std::int32_t n) { self<S>(o)->SetCapacity(n); });
  bindNative(R, "TStrings.Delimiter:get", [](ObjRef* o) { return self<S>(o)->Delimiter(); });
  bindNative(R, "TStrings.Delimiter:set", [](ObjRef* o, char c) { self<S>(o)->SetDelimiter(c); });
  bindNative(R, "TStrings.DelimitedText:get", [](ObjRef* o) { return self<S>(o)->DelimitedText(); });
  bindNative(R, "TStrings.DelimitedText:set",
             [](ObjRef* o, std::string_view s) { self<S>(o)->SetDelimitedText(s); });
  bindNative(R, "TStrings.QuoteChar:get", [](ObjRef* o) { return self<S>(o)->QuoteChar(); });
  bindNative(R, "TStrings.QuoteChar:set", [](ObjRef* o, char c) { self<S>(o)->SetQuoteChar(c); });
  bindNative(R, "TStrings.NameValueSeparator:get", [](ObjRef* o) { return self<S>(o)->NameValueSeparator(); });
  bindNative(R, "TStrings.NameValueSeparator:set", [](ObjRef* o, char c) { self<S>(o)->SetNameValueSeparator(c); });
  bindNative(R, "TStrings.StrictDelimiter:get", [](ObjRef* o) { return self<S>(o)->StrictDelimiter(); });
  bindNative(R, "TStrings.StrictDelimiter:set", [](ObjRef* o, bool b) { self<S>(o)->SetStrictDelimiter(b); });

  using L = TStringList;
  bindNative(R, "TStringList.Create", []() { return created(new TStringList); });
  bindNative(R, "TStringList.Find", [](ObjRef* o, std::string_view s, std::int32_t& index) {
    // Find takes an int by reference while the script variable is a std::int32_t, so a local
    // stands between them. It starts with the script's value and is copied back whether or not the
    // text was found; if Find throws, the variable keeps its old value.
    int i = index;
    bool found = self<L>(o)->Find(s, i);
    index = i;
    return found;
  });
  bindNative(R, "TStringList.Sort", [](ObjRef* o) { self<L>(o)->Sort(); });
  bindNative(R, "TStringList.Duplicates:get", [](ObjRef* o) { return static_cast<std::int32_t>(self<L>(o)->Duplicates()); });
  bindNative(R, "TStringList.Duplicates:set", [](ObjRef* o, std::int32_t d) {
    // Scripts can pass any Integer, so the range is tested before the cast; otherwise a number
    // outside the enumeration would reach SetDuplicates.
    if (d < dupIgnore || d > dupError) throw VmError(ErrorKind::OutOfRange, "");
    self<L>(o)->SetDuplicates(static_cast<TDuplicates>(d));
  });
  bindNative(R, "TStringList.Sorted:get", [](ObjRef* o) { return self<L>(o)->Sorted(); });
  bindNative(R, "TStringList.Sorted:set", [](ObjRef* o, bool b) { self<L>(o)->SetSorted(b); });
  bindNative(R, "TStringList.CaseSensitive:get", [](ObjRef* o) { return self<L>(o)->CaseSensitive(); });
  bindNative(R, "TStringList.CaseSensitive:set", [](ObjRef* o, bool b) { self<L>(o)->SetCaseSensitive(b); });
  bindNotifyEvent(R, "TStringList.OnChange", &L::OnChange, &L::SetOnChange);
  bindNotifyEvent(R, "TStringList.OnChanging", &L::OnChanging, &L::SetOnChanging);
}

void bindCollections(RoutineRegistry& R) {
  using C = TCollection;
  using I = TCollectionItem;
  // Wraps items without created, because they belong to the collection. The bindings below capture
  // item by value because they are called after this function has returned.
  auto item = [](TCollectionItem* i) { return handles().ToScript(i); };
  bindNative(R, "TCollection.Create", []() { return created(new TCollection); });
  bindNative(R, "TCollection.Add", [item](ObjRef* o) { return item(self<C>(o)->Add()); });
  bindNative(R, "TCollection.Clear", [](ObjRef* o) { self<C>(o)->Clear(); });
  bindNative(R, "TCollection.Delete", [](ObjRef* o, std::int32_t i) { self<C>(o)->Delete(i); });
  bindNative(R, "TCollection.Insert", [item](ObjRef* o, std::int32_t i) { return item(self<C>(o)->Insert(i)); });
  bindNative(R, "TCollection.FindItemID",
             [item](ObjRef* o, std::int32_t id) { return item(self<C>(o)->FindItemID(id)); });
  bindNative(R, "TCollection.Count:get", [](ObjRef* o) { return i32(self<C>(o)->Count()); });
  bindNative(R, "TCollection.Items:get", [item](ObjRef* o, std::int32_t i) { return item(self<C>(o)->Items(i)); });
  bindNative(R, "TCollectionItem.Create", []() { return created(new TCollectionItem); });
  bindNative(R, "TCollectionItem.Collection:get", [](ObjRef* o) { return handles().ToScript(self<I>(o)->Collection()); });
  // nil is let through by AsOrNil, which in Delphi means taking the item out of its collection.
  bindNative(R, "TCollectionItem.Collection:set",
             [](ObjRef* o, ObjRef* c) { self<I>(o)->SetCollection(handles().AsOrNil<C>(c)); });
  bindNative(R, "TCollectionItem.Index:get", [](ObjRef* o) { return i32(self<I>(o)->Index()); });
  bindNative(R, "TCollectionItem.Index:set", [](ObjRef* o, std::int32_t i) { self<I>(o)->SetIndex(i); });
  bindNative(R, "TCollectionItem.ID:get", [](ObjRef* o) { return i32(self<I>(o)->ID()); });
}

void bindStreams(RoutineRegistry& R) {
  using St = TStream;
  bindNative(R, "TStream.Read", [](ObjRef* o, std::string& buffer, std::int32_t count) {
    // The buffer is replaced, not filled in place, so the script need not size it first. Its new
    // length is the number of bytes read: if only 4 of 10 come back, it has 4 characters and 4 is
    // returned.
    buffer = self<St>(o)->ReadString(count);
    return i32(static_cast<std::int64_t>(buffer.size()));
  });
  bindNative(R, "TStream.Write", [](ObjRef* o, std::string_view buffer, std::int32_t count) {
    // Never past the end of the script's string.
    std::int64_t n = std::min<std::int64_t>(count, static_cast<std::int64_t>(buffer.size()));
    // With 4 characters and a count of 10, n is 4; a count of 0 or less returns 0 without calling
    // Write.
    return n <= 0 ? 0 : i32(self<St>(o)->Write(buffer.data(), n));
  });
  bindNative(R, "TStream.ReadBuffer", [](ObjRef* o, std::string& buffer, std::int32_t count) {
    // Reads into a local so that a short read throws before the script's buffer is changed. For a
    // count of 0 or less neither test below applies and the buffer stays as it was.
    std::string got = self<St>(o)->ReadString(count);
    if (count > 0 && static_cast<std::int64_t>(got.size()) != count) throw EReadError("Stream read error");
    if (count > 0) buffer = std::move(got);
  });
  bindNative(R, "TStream.WriteBuffer", [](ObjRef* o, std::string_view buffer, std::int32_t count) {
    // Unlike Write, this does not shorten the request: a count past the end of the string throws
    // before a byte is written.
    if (count > static_cast<std::int64_t>(buffer.size())) throw EWriteError("Stream write error");
    self<St>(o)->WriteBuffer(buffer.data(), count);
  });
  bindNative(R, "TStream.Seek", [](ObjRef* o, std::int32_t offset, std::uint16_t origin) {
    // origin takes the numbers of soFromBeginning, soFromCurrent and soFromEnd, 0 to 2. The result
    // is cut to 32 bits; a script that works with larger streams reads Position.
    return i32(self<St>(o)->Seek(offset, origin));
  });
  bindNative(R, "TStream.CopyFrom", [](ObjRef* o, ObjRef* src, std::int64_t count) {
    St* dst = self<St>(o);
    St* from = self<St>(src);
    // Refused before any byte moves: source and target would share one position, so reading and
    // writing would shift each other.
    if (dst == from) throw EStreamError("A stream cannot be copied onto itself");
    return dst->CopyFrom(*from, count);
  });
  bindNative(R, "TStream.Position:get", [](ObjRef* o) { return self<St>(o)->Position(); });
  bindNative(R, "TStream.Position:set", [](ObjRef* o, std::int64_t p) { self<St>(o)->SetPosition(p); });
  bindNative(R, "TStream.Size:get", [](ObjRef* o) { return self<St>(o)->Size(); });
  bindNative(R, "TStream.Size:set", [](ObjRef* o, std::int64_t n) { self<St>(o)->SetSize(n); });

  // A raw descriptor would let a script read or write any file or socket of
  // the server process: scripts open files by name only.
  bindNative(R, "THandleStream.Create", [](std::int32_t) -> ObjRef* {
    // The lambda needs its written return type: a body that only throws would deduce void, and the
    // binding would no longer have the shape of a constructor. The class itself stays because
    // TFileStream derives from it.
    throw EStreamError("Handle streams over raw handles are not available to scripts");
  });
  bindNative(R, "THandleStream.Handle:get", [](ObjRef* o) { return i32(self<THandleStream>(o)->Handle()); });
  bindNative(R, "TFileStream.Create", [](std::string_view fileName, std::uint16_t mode) {
    // If the TFileStream constructor throws, new releases the storage itself and created is not
    // reached, so no handle to a half-built object exists. mode joins an open and a share
    // constant: fmOpenReadWrite with fmShareDenyWrite is 2 + $20 = $22.
    return created(new TFileStream(std::string(fileName), mode));
  });

  bindNative(R, "TCustomMemoryStream.SaveToStream", [](ObjRef* o, ObjRef* st) {
    TCustomMemoryStream* m = self<TCustomMemoryStream>(o);
    St* to = self<St>(st);
    if (to == m) throw EStreamError("A stream cannot be copied onto itself");
    m->SaveToStream(*to);
  });
  bindNative(R, "TCustomMemoryStream.SaveToFile",
             [](ObjRef* o, std::string_view f) { self<TCustomMemoryStream>(o)->SaveToFile(std::string(f)); });
  bindNative(R, "TMemoryStream.Create", []() { return created(new TMemoryStream); });
  bindNative(R, "TMemoryStream.Clear", [](ObjRef* o) { self<TMemoryStream>(o)->Clear(); });
  bindNative(R, "TMemoryStream.LoadFromStream",
             [](ObjRef* o, ObjRef* st) { self<TMemoryStream>(o)->LoadFromStream(*self<St>(st)); });
  bindNative(R, "TMemoryStream.LoadFromFile",
             [](ObjRef* o, std::string_view f) { self<TMemoryStream>(o)->LoadFromFile(std::string(f)); });
  bindNative(R, "TMemoryStream.SetSize", [](ObjRef* o, std::int32_t n) { self<TMemoryStream>(o)->SetSize(n); });
  bindNative(R, "TStringStream.Create", [](std::string_view s) { return created(new TStringStream(s)); });
  bindNative(R, "TStringStream.DataString:get", [](ObjRef* o) { return self<TStringStream>(o)->DataString(); });
}

}  // namespace

// TObject, TPersistent and TComponent are declared in each case; the rest needs enableClasses_,
// and streams() counts only when that is set too.
void TPSImport_Classes::Declare(DeclarationRegistry& d) {
  declareClasses(d, kStdClasses);
  if (!enableClasses_) return;
  // TNotifyEvent and TDuplicates are named by property texts in kListClasses. The order inside
  // TDuplicates sets the numbers that Duplicates:get and Duplicates:set exchange.
  d.declareType("TNotifyEvent", "procedure(Sender: TObject)");
  d.declareType("TDuplicates", "(dupIgnore, dupAccept, dupError)");
  d.declareType("TAlignment", "(taLeftJustify, taRightJustify, taCenter)");
  // Values are given as Pascal source text, where $ marks hexadecimal, so "$40" is 64.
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
    // TStrings is declared a second time to get its ClassInfo back, which relies on the registry
    // answering with the class already there. It must follow declareClasses(d, kListClasses),
    // which gives the class its first declaration and its abstract mark.
    ClassInfo* strings = d.declareClass("TStrings", "TPersistent");
    d.declareMethod(strings, "procedure LoadFromStream(Stream: TStream)");
    d.declareMethod(strings, "procedure SaveToStream(Stream: TStream)");
    declareClasses(d, kStreamClasses);
  }
}

// Mirrors Declare step for step; a class declared under one condition and bound under another
// would leave scripts with members that have no native function.
void TPSImport_Classes::Bind(RoutineRegistry& R) {
  // Tells the handle table each class name with its parent, before the bindings for that group are
  // made. The member texts are not used here.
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
