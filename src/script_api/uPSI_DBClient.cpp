/*
 * Gives scripts the in-memory client dataset with its aggregates, its blob stream and the client
 * error classes. build() fills one ImportTable, partly through remoteAndAggregates and
 * clientDataSet, and table() keeps it for both Declare and Bind. Members the dataset can serve
 * itself forward to TClientDataSet; those that need a provider are bound through remote(), whose
 * callables throw EDBClientError. Names such as TDataSet, TIndexOptions, TUpdateStatusSet and
 * TBlobStreamMode come from TPSImport_DB's table, on which these entries build. Bind adds the
 * dataset constructors, which switch change logging on.
 */
#include "script_api/uPSI_DBClient.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/aggregates.h"
#include "platform/db/clientdataset.h"
#include "platform/rtl/classes/stringlist.h"
#include "platform/rtl/classes/streams.h"
#include "platform/script/library/binder.h"
#include "script_api/uPSI_DB.h"

namespace quorvix {

using script::ConstArgs;
using script::Created;
using script::Nullable;
using script::ObjRef;
using SV = std::string_view;
using Set = std::bitset<256>;

namespace {

// The client unit's error classes carry their codes for scripts that build
// them; they are never raised by the dataset.
class EDBClient : public TObject {
  QUORVIX_CLASS(EDBClient, TObject)
public:
  // Takes the message by value and moves it into place, so the copy made from the script's string
  // is not copied again.
  EDBClient(std::string message, std::int32_t errorCode) : message_(std::move(message)), errorCode_(errorCode) {}
  // The code is set once by the constructor; there is no setter, and the script property is
  // declared read.
  std::int32_t ErrorCode() const noexcept { return errorCode_; }
  const std::string& Message() const noexcept { return message_; }

private:
  std::string message_;
  std::int32_t errorCode_;
};

class EReconcileError : public EDBClient {
  QUORVIX_CLASS(EReconcileError, EDBClient)
public:
  // The native error text becomes the message of the base class. Just the context and the previous
  // error code are kept here.
  EReconcileError(std::string nativeError, std::string context, std::int32_t errorCode, std::int32_t previousError)
      : EDBClient(std::move(nativeError), errorCode), context_(std::move(context)), previousError_(previousError) {}
  const std::string& Context() const noexcept { return context_; }
  std::int32_t PreviousError() const noexcept { return previousError_; }

private:
  std::string context_;
  std::int32_t previousError_;
};

// A memory stream over a blob field's bytes: writes go straight into the
// field (so the dataset's edit-mode and read-only checks apply to them).
// The field may be freed before the stream: it is held weakly.
class TClientBlobStream : public TMemoryStream {
  QUORVIX_CLASS(TClientBlobStream, TMemoryStream)
public:
  // The field must not be null, since its weak reference is taken at once. In bmWrite the stream
  // starts empty and the field is cleared right away, before anything is written. In bmRead and
  // bmReadWrite it starts with a copy of the field's bytes.
  TClientBlobStream(TBlobField* field, TBlobStreamMode mode) : field_(field->WeakRef()), mode_(mode) {
    if (mode == bmWrite) {
      field->Clear();
    } else {
      const std::string bytes = field->AsString();
      // The call is qualified to bypass the override below. Plain Write would send the bytes just
      // read back into the field, and in bmRead it would raise as a change to a read-only stream.
      TMemoryStream::Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
      // Loading leaves the position at the end. Without going back to the start, the first read
      // would find no data.
      Seek(0, 0);
    }
  }
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    // Asked for before the buffer changes, so a refused write leaves the stream's bytes and
    // position as they were.
    TField* f = writableField();
    std::int64_t n = TMemoryStream::Write(buffer, count);
    // The field receives the whole content, not just the new part: writing abc and then de sets it
    // first to abc and then to abcde. Many small writes to a large blob therefore cost a full
    // assignment each.
    f->SetAsString(Bytes());
    return n;
  }
  // Follows the same order as Write: check, resize, then store the whole content in the field.
  // Cutting a stream of 5 bytes to 3 leaves the field with those 3 bytes.
  void SetSize(std::int64_t size) override {
    TField* f = writableField();
    TMemoryStream::SetSize(size);
    f->SetAsString(Bytes());
  }
  // Cuts the stream off at the current position. It goes through SetSize, so the mode check and
  // the update of the field apply here too; at position 0 the field ends up with no bytes.
  void Truncate() { SetSize(Position()); }

private:
  // Returns the field for a change, or raises. Write and SetSize use the result without testing
  // it, so both failures must leave by exception. The cast down to TField holds because the
  // reference is set once, from a TBlobField.
  TField* writableField() const {
    auto* f = static_cast<TField*>(field_.Get());
    // The mode is tested before the field's existence, so a read-only stream reports the same
    // error whether or not its field is still there. That is why the dataset passed along may be
    // null.
    if (mode_ == bmRead) DatabaseError("Cannot modify a read-only blob stream", f ? f->DataSet() : nullptr);
    if (!f) DatabaseError("The blob stream's field no longer exists");
    return f;
  }
  TWeakRef field_;
  TBlobStreamMode mode_;
};

// What a member that needs a remote provider raises: nothing serves this
// dataset from elsewhere.
class EDBClientError : public EDatabaseError {
public:
  using EDatabaseError::EDatabaseError;
  // Reports the script-side name and not that of the C++ class. The EDBClient class above is an
  // object that scripts can build; this one is the exception thrown by the bindings, and both
  // appear under one name.
  const char* ClassName() const noexcept override { return "EDBClient"; }
  bool InheritsFrom(std::string_view className) const noexcept override {
    // Answers for its reported name first and leaves the rest to the base class, so it also counts
    // as whatever EDatabaseError counts as. The comparison is case-sensitive.
    return className == "EDBClient" || EDatabaseError::InheritsFrom(className);
  }
};

// Throws with the member's name at the end, as in "Operação não suportada: Execute". The accented
// letters are written as single bytes, E7 and E3, and not as UTF-8. Each escape ends after two
// digits because the character that follows is no hexadecimal digit.
[[noreturn]] void unsupported(const std::string& member) {
  throw EDBClientError("Opera\xE7\xE3o n\xE3o suportada: " + member);
}

// Declared without a body, so just the specialisation for function signatures can be used.
// Anything else given to remote() fails to compile.
template <class Sig>
struct Unsupported;
template <class R, class... A>
struct Unsupported<R(A...)> {
  // The member name is captured by copy, because the callable outlives this call. The arguments
  // are unnamed and ignored. The lambda needs no return statement even when R is not void, since
  // unsupported() never returns, but R must be spelled out or the type would be deduced as void.
  static auto make(std::string member) {
    return [member](A...) -> R { unsupported(member); };
  }
};
// A binding of the declared shape that raises "Operação não suportada".
template <class Sig>
auto remote(std::string member) {
  // The signature lists the receiver first: remote<std::int32_t(O, std::int32_t)> gives a callable
  // that takes the object and one integer and is typed to return an integer. It must agree with
  // the declaration text beside it.
  return Unsupported<Sig>::make(std::move(member));
}

std::string str(SV s) { return std::string(s); }

using O = ObjRef*;
using C = TClientDataSet;

// Enters the remote server classes and then the aggregates. The server classes have no working
// members: they can be named in a script, and the error comes when one of their members is used.
void remoteAndAggregates(script::ImportTable& t) {
  t.type("TGetUsernameEvent", "Procedure ( Sender : TObject; var Username : string)");
  auto& rs = t.cls<TObject>("TCustomRemoteServer", "TCustomConnection");
  // The receiver is taken as a bare ObjRef pointer, since the body raises without looking at the
  // object.
  rs.method("Function GetServer : Variant", remote<Variant(O)>("GetServer"));
  rs.property("property AppServer : Variant read", remote<Variant(O)>("AppServer"));
  auto& cb = t.cls<TObject>("TConnectionBroker", "TCustomRemoteServer");
  // A property that can be written needs two shapes: O(O) returns the value for a receiver, and
  // void(O, O) takes the receiver and the new value. Both report the same member name.
  cb.property("property Connection : TCustomRemoteServer read write", remote<O(O)>("Connection"),
              remote<void(O, O)>("Connection"));

  // These two entries carry just the names. The full ones follow below, because the classes refer
  // to each other: Create2 takes a TAggregates, while the list's Add returns a TAggregate.
  t.cls<TObject>("TAggregate", "TCollectionItem");
  t.cls<TObject>("TAggregates", "TCollection");
  t.type("TAggUpdateEvent", "Procedure ( Agg : TAggregate)");
  using A = TAggregate;
  auto& a = t.cls<A>("TAggregate", "TCollectionItem");
  // Both the list and the dataset may be nil. The form without arguments, TAggregate.Create, is
  // bound separately in Bind.
  a.constructor("Constructor Create2( Aggregates : TAggregates; ADataSet : TCustomClientDataSet)",
                [](Nullable<TAggregates> list, Nullable<C> ds) { return new A(list.get(), ds.get()); });
  a.method("Function Value : Variant", [](A& x) { return x.Value(); });
  a.property("property AggHandle : Integer read write", &A::AggHandle, &A::SetAggHandle);
  a.property("property InUse : Boolean read write", &A::InUse, &A::SetInUse);
  a.property("property DataSet : TCustomClientDataSet read", [](A& x) { return x.DataSet(); });
  a.property("property DataSize : Integer read", [](A& x) { return static_cast<std::int32_t>(x.DataSize()); });
  a.property("property DataType : TFieldType read", [](A& x) { return x.DataType(); });
  a.property("property Active : Boolean read write", &A::Active, &A::SetActive);
  // The setter needs a std::string, so the script's view is copied. Expression and IndexName are
  // handled likewise.
  a.property("property AggregateName : string read write", &A::AggregateName,
             [](A& x, SV v) { x.SetAggregateName(str(v)); });
  a.property("property Expression : string read write", &A::Expression, [](A& x, SV v) { x.SetExpression(str(v)); });
  a.property("property GroupingLevel : Integer read write", &A::GroupingLevel, &A::SetGroupingLevel);
  a.property("property IndexName : string read write", &A::IndexName, [](A& x, SV v) { x.SetIndexName(str(v)); });
  a.property("property Visible : Boolean read write", &A::Visible, &A::SetVisible);
  a.property("property OnUpdate : TAggUpdateEvent read write", &A::OnUpdate, &A::SetOnUpdate);

  using L = TAggregates;
  auto& as = t.cls<L>("TAggregates", "TCollection");
  as.constructor("Constructor Create( Owner : TPersistent)", [](Nullable<TPersistent>) { return new L(nullptr); });
  as.method("Function Add : TAggregate", [](L& l) { return l.Add(); });
  as.method("Procedure Clear", [](L& l) { l.Clear(); });
  as.method("Function Find( const DisplayName : string) : TAggregate", [](L& l, SV n) { return l.Find(n); });
  as.method("Function IndexOf( const DisplayName : string) : Integer",
            [](L& l, SV n) { return static_cast<std::int32_t>(l.IndexOf(n)); });
  as.property("property Items[Index: Integer] : TAggregate read write; default;",
              [](L& l, std::int32_t i) { return l.Items(i); },
              [](L& l, std::int32_t i, A* v) {
                // Assigning to Items[i] copies settings into the aggregate already at that place;
                // the pointer in the list is not replaced. Afterwards the list's object and the
                // assigned one are still separate, so later changes to one do not show in the
                // other. AggHandle, InUse and OnUpdate are not copied.
                A* dst = l.Items(i);
                dst->SetExpression(v->Expression());
                dst->SetAggregateName(v->AggregateName());
                dst->SetActive(v->Active());
                dst->SetGroupingLevel(v->GroupingLevel());
                dst->SetIndexName(v->IndexName());
                dst->SetVisible(v->Visible());
              });
}

// Enters all dataset members on TCustomClientDataSet, so TClientDataSet needs none of its own. A
// declaration and its lambda or remote() shape must be changed together, as the parameters are
// written out in both.
void clientDataSet(script::ImportTable& t) {
  auto& c = t.cls<C>("TCustomClientDataSet", "TDataSet");
  c.method(
      "Procedure AddIndex( const Name, Fields : string; Options : TIndexOptions; const DescFields : string; const "
      "CaseInsFields : string; const GroupingLevel : Integer)",
      [](C& d, SV name, SV fields, const Set& o, SV desc, SV caseIns, std::int32_t grouping) {
        // The option set is packed by ordinal: [ixUnique, ixDescending], ordinals 1 and 2, becomes
        // 2 + 4 = 6. The four strings are copied because AddIndex takes owning strings.
        d.AddIndex(str(name), str(fields), OptionsFromScriptSet<TIndexOptions>(o), str(desc), str(caseIns), grouping);
      });
  c.method("Procedure AppendData( const Data : OleVariant; HitEOF : Boolean)",
           [](C& d, const Variant& data, bool hitEOF) { d.AppendData(data, hitEOF); });
  c.method("Procedure ApplyRange", [](C& d) { d.ApplyRange(); });
  c.method("Function ApplyUpdates( MaxErrors : Integer) : Integer",
           remote<std::int32_t(O, std::int32_t)>("ApplyUpdates"));
  c.method("Procedure CancelRange", [](C& d) { d.CancelRange(); });
  c.method("Procedure CancelUpdates", [](C& d) { d.CancelUpdates(); });
  c.method("Procedure CreateDataSet", [](C& d) { d.CreateDataSet(); });
  c.method("Procedure CloneCursor( Source : TCustomClientDataSet; Reset : Boolean; KeepSettings : Boolean)",
           [](C& d, C* source, bool reset, bool keep) { d.CloneCursor(source, reset, keep); });
  c.method("Function ConstraintsDisabled : Boolean", [](C& d) { return d.ConstraintsDisabled(); });
  c.method("Function DataRequest( Data : OleVariant) : OleVariant",
           remote<Variant(O, const Variant&)>("DataRequest"));
  c.method("Procedure DeleteIndex( const Name : string)", [](C& d, SV name) { d.DeleteIndex(str(name)); });
  c.method("Procedure DisableConstraints", [](C& d) { d.DisableConstraints(); });
  c.method("Procedure EnableConstraints", [](C& d) { d.EnableConstraints(); });
  c.method("Procedure EditKey", [](C& d) { d.EditKey(); });
  c.method("Procedure EditRangeEnd", [](C& d) { d.EditRangeEnd(); });
  c.method("Procedure EditRangeStart", [](C& d) { d.EditRangeStart(); });
  c.method("Procedure EmptyDataSet", [](C& d) { d.EmptyDataSet(); });
  // This and the next four members differ just in the name they report. Each of them raises, so a
  // script should not call them as a harmless refresh.
  c.method("Procedure Execute", remote<void(O)>("Execute"));
  c.method("Procedure FetchBlobs", remote<void(O)>("FetchBlobs"));
  c.method("Procedure FetchDetails", remote<void(O)>("FetchDetails"));
  c.method("Procedure RefreshRecord", remote<void(O)>("RefreshRecord"));
  c.method("Procedure FetchParams", remote<void(O)>("FetchParams"));
  // The open array becomes the list of key values, so FindKey([10, 'A']) searches with two values.
  c.method("Function FindKey( const KeyValues : array of const) : Boolean",
           [](C& d, const ConstArgs& k) { return d.FindKey(k.values()); });
  c.method("Procedure FindNearest( const KeyValues : array of const)",
           [](C& d, const ConstArgs& k) { d.FindNearest(k.values()); });
  // gbFirst, gbMiddle, gbLast are the bits 1, 2, 4 of the script set.
  c.method("Function GetGroupState( Level : Integer) : TGroupPosInds", [](C& d, std::int32_t level) {
    // The returned number becomes a set bit by bit: 5, which is 1 + 4, reads as [gbFirst, gbLast],
    // and 0 as the empty set.
    return Set(d.GetGroupState(level));
  });
  // Whether the dataset has that index (the default order for an empty name).
  c.method("Function GetIndexInfo( IndexName : string) : Boolean", [](C& d, SV name) {
    return name.empty() || d.IndexDefs().Find(name) != nullptr;
  });
  c.method("Procedure GetIndexNames( List : TStrings)", [](C& d, TStrings* l) { d.GetIndexNames(l); });
  c.method("Function GetNextPacket : Integer", remote<std::int32_t(O)>("GetNextPacket"));
  c.method("Function GetOptionalParam( const ParamName : string) : OleVariant",
           [](C& d, SV name) { return d.GetOptionalParam(name); });
  // Clones share bookmarks: the same record of the shared store.
  c.method("Procedure GotoCurrent( DataSet : TCustomClientDataSet)",
           [](C& d, C* other) { d.GotoBookmark(other->GetBookmark()); });
  c.method("Function GotoKey : Boolean", [](C& d) { return d.GotoKey(); });
  c.method("Procedure GotoNearest", [](C& d) { d.GotoNearest(); });
  // Nothing serves this dataset from elsewhere.
  c.property("property HasAppServer : Boolean read", [](C&) { return false; });
  c.method("Procedure LoadFromFile( const FileName : string)", [](C& d, SV f) { d.LoadFromFile(str(f)); });
  // The dataset takes the stream by reference, so the pointer is dereferenced here and must not be
  // null. SaveToStream has the same precondition.
  c.method("Procedure LoadFromStream( Stream : TStream)", [](C& d, TStream* s) { d.LoadFromStream(*s); });
  c.method("Procedure MergeChangeLog", [](C& d) { d.MergeChangeLog(); });
  c.method("Function Reconcile( const Results : OleVariant) : Boolean",
           remote<bool(O, const Variant&)>("Reconcile"));
  c.method("Procedure RevertRecord", [](C& d) { d.RevertRecord(); });
  c.method("Procedure SaveToFile( const FileName : string; Format : TDataPacketFormat)",
           [](C& d, SV f, TDataPacketFormat fmt) { d.SaveToFile(str(f), fmt); });
  c.method("Procedure SaveToStream( Stream : TStream; Format : TDataPacketFormat)",
           [](C& d, TStream* s, TDataPacketFormat fmt) { d.SaveToStream(*s, fmt); });
  // Record buffers of reconcile errors, which only a provider's updates produce.
  c.method("Procedure SetAltRecBuffers( Old, New, Cur : PChar)",
           remote<void(O, SV, SV, SV)>("SetAltRecBuffers"));
  c.method("Procedure SetKey", [](C& d) { d.SetKey(); });
  c.method("Procedure SetOptionalParam( const ParamName : string; const Value : OleVariant; IncludeInDelta : Boolean)",
           [](C& d, SV name, const Variant& value, bool include) { d.SetOptionalParam(str(name), value, include); });
  c.method("Procedure SetProvider( Provider : TComponent)", remote<void(O, O)>("SetProvider"));
  // The two arrays stay separate lists: SetRange([1], [5]) passes one start value and one end
  // value.
  c.method("Procedure SetRange( const StartValues, EndValues : array of const)",
           [](C& d, const ConstArgs& s, const ConstArgs& e) { d.SetRange(s.values(), e.values()); });
  c.method("Procedure SetRangeEnd", [](C& d) { d.SetRangeEnd(); });
  c.method("Procedure SetRangeStart", [](C& d) { d.SetRangeStart(); });
  c.method("Function UndoLastChange( FollowChange : Boolean) : Boolean",
           [](C& d, bool follow) { return d.UndoLastChange(follow); });
  c.property("property ActiveAggs[Index: Integer] : TObject read",
             [](C& d, std::int32_t level) { return static_cast<TObject*>(d.ActiveAggs(level)); });
  c.property("property ChangeCount : Integer read", [](C& d) { return d.ChangeCount(); });
  c.property("property CloneSource : TCustomClientDataSet read", [](C& d) { return d.CloneSource(); });
  c.property("property Data : OleVariant read write", [](C& d) { return d.Data(); },
             [](C& d, const Variant& v) { d.SetData(v); });
  c.property("property XMLData : string read write", [](C& d) { return d.XMLData(); },
             [](C& d, SV v) { d.SetXMLData(v); });
  c.property("property AppServer : Variant read write", remote<Variant(O)>("AppServer"),
             remote<void(O, const Variant&)>("AppServer"));
  c.property("property DataSize : Integer read", [](C& d) { return static_cast<std::int32_t>(d.DataSize()); });
  c.property("property Delta : OleVariant read", [](C& d) { return Variant(d.Delta()); });
  c.property("property GroupingLevel : Integer read", [](C& d) { return static_cast<std::int32_t>(d.GroupingLevel()); });
  c.property("property IndexFieldCount : Integer read", [](C& d) { return d.IndexFieldCount(); });
  // The setter lets a script assign nil, which arrives as a null pointer for that index position.
  c.property("property IndexFields[Index: Integer] : TField read write",
             [](C& d, std::int32_t i) { return d.IndexFields(i); },
             [](C& d, std::int32_t i, Nullable<TField> f) { d.SetIndexFields(i, f.get()); });
  c.property("property KeyExclusive : Boolean read write", [](C& d) { return d.KeyExclusive(); },
             [](C& d, bool v) { d.SetKeyExclusive(v); });
  c.property("property KeyFieldCount : Integer read write", [](C& d) { return d.KeyFieldCount(); },
             [](C& d, std::int32_t n) { d.SetKeyFieldCount(n); });
  c.property("property KeySize : Word read",
             [](C& d) { return static_cast<std::uint16_t>(std::min(d.KeySize(), 0xFFFF)); });
  c.property("property LogChanges : Boolean read write", [](C& d) { return d.LogChanges(); },
             [](C& d, bool v) { d.SetLogChanges(v); });
  c.property("property SavePoint : Integer read write", [](C& d) { return static_cast<std::int32_t>(d.SavePoint()); },
             [](C& d, std::int32_t v) { d.SetSavePoint(v); });
  // Reading turns the filter's bits into set elements. Writing goes back the same way and keeps
  // just the lowest four, one for each TUpdateStatus: [usModified, usDeleted], ordinals 1 and 3,
  // gives 2 + 8 = 10.
  c.property("property StatusFilter : TUpdateStatusSet read write", [](C& d) { return Set(d.StatusFilter()); },
             [](C& d, const Set& v) { d.SetStatusFilter(static_cast<unsigned>(v.to_ulong() & 0xFu)); });
  // The published properties of the in-memory dataset.
  c.property("property IndexFieldNames : string read write", [](C& d) { return d.IndexFieldNames(); },
             [](C& d, SV v) { d.SetIndexFieldNames(str(v)); });
  c.property("property IndexName : string read write", [](C& d) { return d.IndexName(); },
             [](C& d, SV v) { d.SetIndexName(str(v)); });
  c.property("property MasterFields : string read write", [](C& d) { return d.MasterFields(); },
             [](C& d, SV v) { d.SetMasterFields(str(v)); });
  // Assigning nil passes a null pointer on to SetMasterSource, so a script can undo a master link.
  c.property("property MasterSource : TDataSource read write", [](C& d) { return d.MasterSource(); },
             [](C& d, Nullable<TDataSource> s) { d.SetMasterSource(s.get()); });
  c.property("property ReadOnly : Boolean read write", [](C& d) { return d.ReadOnly(); },
             [](C& d, bool v) { d.SetReadOnly(v); });
  // Returns the address of the dataset's own list, so aggregates added by a script belong to that
  // dataset's list. The pointer is good just as long as the dataset lives.
  c.property("property Aggregates : TAggregates read", [](C& d) { return &d.Aggregates(); });
  c.property("property AggregatesActive : Boolean read write", [](C& d) { return d.AggregatesActive(); },
             [](C& d, bool v) { d.SetAggregatesActive(v); });

  // The same C++ type under a second script name, with no members added. What a script sees on
  // TClientDataSet is inherited from the entry above.
  t.cls<C>("TClientDataSet", "TCustomClientDataSet");
  auto& bs = t.cls<TClientBlobStream>("TClientBlobStream", "TMemoryStream");
  // The field is a plain pointer and not Nullable, matching the stream's constructor, which
  // dereferences it at once.
  bs.constructor("Constructor Create( Field : TBlobField; Mode : TBlobStreamMode)",
                 [](TBlobField* f, TBlobStreamMode m) { return new TClientBlobStream(f, m); });
  bs.method("Procedure Truncate", [](TClientBlobStream& s) { s.Truncate(); });
}

// Fills the table in one pass: error classes, bare dataset names, remote classes and aggregates,
// local types, then the dataset itself and two constants.
script::ImportTable build() {
  script::ImportTable t;
  auto& e = t.cls<EDBClient>("EDBClient", "EDatabaseError");
  e.constructor("Constructor Create( Message : string; ErrorCode : Integer)",
                [](SV m, std::int32_t code) { return new EDBClient(str(m), code); });
  e.property("property ErrorCode : Integer read", &EDBClient::ErrorCode);
  auto& r = t.cls<EReconcileError>("EReconcileError", "EDBClient");
  r.constructor("Constructor Create( NativeError, Context : string; ErrorCode, PreviousError : Integer)",
                [](SV native, SV context, std::int32_t code, std::int32_t previous) {
                  return new EReconcileError(str(native), str(context), code, previous);
                });
  r.property("property Context : string read", &EReconcileError::Context);
  r.property("property PreviousError : Integer read", &EReconcileError::PreviousError);
  // Enters the names alone, so that the aggregates below can mention TCustomClientDataSet.
  // clientDataSet() later enters both again with their real parents and the C++ type.
  t.cls<TObject>("TCustomClientDataSet", "TOBJECT");
  t.cls<TObject>("TClientDataSet", "TOBJECT");
  remoteAndAggregates(t);
  t.type("TKeyIndex", "( kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave )");
  // SaveToFile and SaveToStream receive this value with no translation, so dfBinary 0, dfXML 1 and
  // dfXMLUTF8 2 must keep the order of the C++ enumeration.
  t.type("TDataPacketFormat", "( dfBinary, dfXML, dfXMLUTF8 )");
  t.type("TReconcileAction", "( raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh )");
  t.type("TDataSetOption", "( doDisableInserts, doDisableDeletes, doDisableEdits, doNoResetCall )");
  t.type("TDataSetOptions", "set of TDataSetOption");
  t.type("TFetchOption", "( foRecord, foBlobs, foDetails )");
  t.type("TFetchOptions", "set of TFetchOption");
  // The order gives the bits that GetGroupState returns, 1, 2 and 4 for ordinals 0, 1 and 2.
  // Changing it here would make scripts read the wrong group position.
  t.type("TGroupPosInd", "( gbFirst, gbMiddle, gbLast )");
  t.type("TGroupPosInds", "set of TGroupPosInd");
  clientDataSet(t);
  t.constant("AllParamTypes", "[ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult]");
  t.constant("AllRecords", "-1");
  return t;
}

// Built on the first call and shared afterwards by Declare and Bind, so both work through the same
// entries.
const script::ImportTable& table() {
  // Never destroyed: freeing it as the process exits is work for nothing.
  static const script::ImportTable& t = *new script::ImportTable(build());
  return t;
}

}  // namespace

void TPSImport_DBClient::Declare(script::DeclarationRegistry& d) { table().declare(d); }

void TPSImport_DBClient::Bind(script::RoutineRegistry& R) {
  table().bind(R);
  // A dataset a script makes logs its changes from the start.
  auto make = [](Nullable<TComponent> owner) {
    // Scripts may pass nil as the owner. The lambda captures nothing, so one copy of it can serve
    // both class names below.
    auto* d = new C(owner.get());
    d->SetLogChanges(true);
    return d;
  };
  script::ClassBinder<C>(R, "TCustomClientDataSet").constructor("Create", make);
  // Both script names stand for the same C++ class, so each gets the same constructor. Binding
  // just one would leave the other without the logging set up above.
  script::ClassBinder<C>(R, "TClientDataSet").constructor("Create", make);
  // Creating either remote class raises at once and names the constructor in the message, so a
  // script never holds an object of these classes made this way.
  script::bindNative(R, "TCustomRemoteServer.Create", remote<O(O)>("TCustomRemoteServer.Create"));
  script::bindNative(R, "TConnectionBroker.Create", remote<O(O)>("TConnectionBroker.Create"));
  // The form without arguments: the aggregate starts with neither a list nor a dataset given to
  // it, where Create2 passes both. The new object is returned wrapped in Created.
  script::bindNative(R, "TAggregate.Create", []() { return Created<TAggregate>(new TAggregate()); });
}

}  // namespace quorvix
