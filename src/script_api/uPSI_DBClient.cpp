#include "script_api/uPSI_DBClient.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  EDBClient(std::string message, std::int32_t errorCode) : message_(std::move(message)), errorCode_(errorCode) {}
  std::int32_t ErrorCode() const noexcept { return errorCode_; }
  const std::string& Message() const noexcept { return message_; }

private:
  std::string message_;
  std::int32_t errorCode_;
};

class EReconcileError : public EDBClient {
  QUORVIX_CLASS(EReconcileError, EDBClient)
public:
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
  TClientBlobStream(TBlobField* field, TBlobStreamMode mode) : field_(field->WeakRef()), mode_(mode) {
    if (mode == bmWrite) {
      field->Clear();
    } else {
      const std::string bytes = field->AsString();
      TMemoryStream::Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
      Seek(0, 0);
    }
  }
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    TField* f = writableField();
    std::int64_t n = TMemoryStream::Write(buffer, count);
    f->SetAsString(Bytes());
    return n;
  }
  void SetSize(std::int64_t size) override {
    TField* f = writableField();
    TMemoryStream::SetSize(size);
    f->SetAsString(Bytes());
  }
  void Truncate() { SetSize(Position()); }

private:
  TField* writableField() const {
    auto* f = static_cast<TField*>(field_.Get());
    if (mode_ == bmRead) DatabaseError("Cannot modify a read-only blob stream", f ? f->DataSet() : nullptr);
    if (!f) DatabaseError("The blob stream's field no longer exists");
    return f;
  }
  TWeakRef field_;
  TBlobStreamMode mode_;
};

[[noreturn]] void notAvailable(const std::string& member) {
  DatabaseError(member + " is not available in the in-memory client dataset");
}

// A binding of the declared shape that raises the member's "not available" error.
template <class Sig>
struct Unavailable;
template <class R, class... A>
struct Unavailable<R(A...)> {
  static auto make(std::string member) {
    return [member](A...) -> R { notAvailable(member); };
  }
};
template <class Sig>
auto na(std::string member) {
  return Unavailable<Sig>::make(std::move(member));
}

std::string str(SV s) { return std::string(s); }

using O = ObjRef*;
using C = TClientDataSet;

void remoteAndAggregates(script::ImportTable& t) {
  t.type("TGetUsernameEvent", "Procedure ( Sender : TObject; var Username : string)");
  auto& rs = t.cls<TObject>("TCustomRemoteServer", "TCustomConnection");
  rs.method("Function GetServer : Variant", na<Variant(O)>("TCustomRemoteServer.GetServer"));
  rs.property("property AppServer : Variant read", na<Variant(O)>("TCustomRemoteServer.AppServer"));
  auto& cb = t.cls<TObject>("TConnectionBroker", "TCustomRemoteServer");
  cb.property("property Connection : TCustomRemoteServer read write", na<O(O)>("TConnectionBroker.Connection"),
              na<void(O, O)>("TConnectionBroker.Connection"));

  t.cls<TObject>("TAggregate", "TCollectionItem");
  t.cls<TObject>("TAggregates", "TCollection");
  t.type("TAggUpdateEvent", "Procedure ( Agg : TAggregate)");
  auto& a = t.cls<TObject>("TAggregate", "TCollectionItem");
  a.constructor("Constructor Create2( Aggregates : TAggregates; ADataSet : TCustomClientDataSet)",
                na<TObject*(O, O)>("TAggregate.Create2"));
  a.method("Function Value : Variant", na<Variant(O)>("TAggregate.Value"));
  const std::string A = "TAggregate.";
  a.property("property AggHandle : Integer read write", na<std::int32_t(O)>(A + "AggHandle"),
     na<void(O, std::int32_t)>(A + "AggHandle"));
  a.property("property InUse : Boolean read write", na<bool(O)>(A + "InUse"), na<void(O, bool)>(A + "InUse"));
  a.property("property DataSet : TCustomClientDataSet read", na<O(O)>(A + "DataSet"));
  a.property("property DataSize : Integer read", na<std::int32_t(O)>(A + "DataSize"));
  a.property("property DataType : TFieldType read", na<TFieldType(O)>(A + "DataType"));
  a.property("property Active : Boolean read write", na<bool(O)>(A + "Active"), na<void(O, bool)>(A + "Active"));
  a.property("property AggregateName : string read write", na<std::string(O)>(A + "AggregateName"),
     na<void(O, SV)>(A + "AggregateName"));
  a.property("property Expression : string read write", na<std::string(O)>(A + "Expression"),
     na<void(O, SV)>(A + "Expression"));
  a.property("property GroupingLevel : Integer read write", na<std::int32_t(O)>(A + "GroupingLevel"),
     na<void(O, std::int32_t)>(A + "GroupingLevel"));
  a.property("property IndexName : string read write", na<std::string(O)>(A + "IndexName"),
     na<void(O, SV)>(A + "IndexName"));
  a.property("property Visible : Boolean read write", na<bool(O)>(A + "Visible"), na<void(O, bool)>(A + "Visible"));
  using AggEvent = std::function<void(TObject*)>;
  a.property("property OnUpdate : TAggUpdateEvent read write", na<AggEvent(O)>(A + "OnUpdate"),
     na<void(O, AggEvent)>(A + "OnUpdate"));

  auto& as = t.cls<TObject>("TAggregates", "TCollection");
  as.constructor("Constructor Create( Owner : TPersistent)", na<TObject*(O)>("TAggregates.Create"));
  as.method("Function Add : TAggregate", na<O(O)>("TAggregates.Add"));
  as.method("Procedure Clear", na<void(O)>("TAggregates.Clear"));
  as.method("Function Find( const DisplayName : string) : TAggregate", na<O(O, SV)>("TAggregates.Find"));
  as.method("Function IndexOf( const DisplayName : string) : Integer",
            na<std::int32_t(O, SV)>("TAggregates.IndexOf"));
  as.property("property Items[Index: Integer] : TAggregate read write; default;",
              na<O(O, std::int32_t)>("TAggregates.Items"), na<void(O, std::int32_t, O)>("TAggregates.Items"));
}

void clientDataSet(script::ImportTable& t) {
  const std::string N = "TCustomClientDataSet.";
  auto& c = t.cls<C>("TCustomClientDataSet", "TDataSet");
  c.method(
      "Procedure AddIndex( const Name, Fields : string; Options : TIndexOptions; const DescFields : string; const "
      "CaseInsFields : string; const GroupingLevel : Integer)",
      [N](C& d, SV name, SV fields, const Set& o, SV desc, SV caseIns, std::int32_t grouping) {
        if (grouping != 0) notAvailable(N + "AddIndex with a grouping level");
        d.AddIndex(str(name), str(fields), OptionsFromScriptSet<TIndexOptions>(o), str(desc), str(caseIns));
      });
  c.method("Procedure AppendData( const Data : OleVariant; HitEOF : Boolean)",
           na<void(O, const Variant&, bool)>(N + "AppendData"));
  c.method("Procedure ApplyRange", [](C& d) { d.ApplyRange(); });
  c.method("Function ApplyUpdates( MaxErrors : Integer) : Integer",
           na<std::int32_t(O, std::int32_t)>(N + "ApplyUpdates"));
  c.method("Procedure CancelRange", [](C& d) { d.CancelRange(); });
  c.method("Procedure CancelUpdates", na<void(O)>(N + "CancelUpdates"));
  c.method("Procedure CreateDataSet", [](C& d) { d.CreateDataSet(); });
  c.method("Procedure CloneCursor( Source : TCustomClientDataSet; Reset : Boolean; KeepSettings : Boolean)",
           [](C& d, C* source, bool reset, bool keep) { d.CloneCursor(source, reset, keep); });
  c.method("Function ConstraintsDisabled : Boolean", na<bool(O)>(N + "ConstraintsDisabled"));
  c.method("Function DataRequest( Data : OleVariant) : OleVariant",
           na<Variant(O, const Variant&)>(N + "DataRequest"));
  c.method("Procedure DeleteIndex( const Name : string)", [](C& d, SV name) { d.DeleteIndex(str(name)); });
  c.method("Procedure DisableConstraints", na<void(O)>(N + "DisableConstraints"));
  c.method("Procedure EnableConstraints", na<void(O)>(N + "EnableConstraints"));
  c.method("Procedure EditKey", [](C& d) { d.EditKey(); });
  c.method("Procedure EditRangeEnd", [](C& d) { d.EditRangeEnd(); });
  c.method("Procedure EditRangeStart", [](C& d) { d.EditRangeStart(); });
  c.method("Procedure EmptyDataSet", [](C& d) { d.EmptyDataSet(); });
  c.method("Procedure Execute", na<void(O)>(N + "Execute"));
  c.method("Procedure FetchBlobs", na<void(O)>(N + "FetchBlobs"));
  c.method("Procedure FetchDetails", na<void(O)>(N + "FetchDetails"));
  c.method("Procedure RefreshRecord", na<void(O)>(N + "RefreshRecord"));
  c.method("Procedure FetchParams", na<void(O)>(N + "FetchParams"));
  c.method("Function FindKey( const KeyValues : array of const) : Boolean",
           [](C& d, const ConstArgs& k) { return d.FindKey(k.values()); });
  c.method("Procedure FindNearest( const KeyValues : array of const)",
           [](C& d, const ConstArgs& k) { d.FindNearest(k.values()); });
  c.method("Function GetGroupState( Level : Integer) : TGroupPosInds",
           na<Set(O, std::int32_t)>(N + "GetGroupState"));
  // Whether the dataset has that index (the default order for an empty name).
  c.method("Function GetIndexInfo( IndexName : string) : Boolean", [](C& d, SV name) {
    return name.empty() || d.IndexDefs().Find(name) != nullptr;
  });
  c.method("Procedure GetIndexNames( List : TStrings)", [](C& d, TStrings* l) { d.GetIndexNames(l); });
  c.method("Function GetNextPacket : Integer", na<std::int32_t(O)>(N + "GetNextPacket"));
  c.method("Function GetOptionalParam( const ParamName : string) : OleVariant",
           na<Variant(O, SV)>(N + "GetOptionalParam"));
  // Clones share bookmarks: the same record of the shared store.
  c.method("Procedure GotoCurrent( DataSet : TCustomClientDataSet)",
           [](C& d, C* other) { d.GotoBookmark(other->GetBookmark()); });
  c.method("Function GotoKey : Boolean", [](C& d) { return d.GotoKey(); });
  c.method("Procedure GotoNearest", [](C& d) { d.GotoNearest(); });
  // Nothing serves this dataset from elsewhere.
  c.property("property HasAppServer : Boolean read", [](C&) { return false; });
  c.method("Procedure LoadFromFile( const FileName : string)", na<void(O, SV)>(N + "LoadFromFile"));
  c.method("Procedure LoadFromStream( Stream : TStream)", na<void(O, O)>(N + "LoadFromStream"));
  c.method("Procedure MergeChangeLog", na<void(O)>(N + "MergeChangeLog"));
  c.method("Function Reconcile( const Results : OleVariant) : Boolean",
           na<bool(O, const Variant&)>(N + "Reconcile"));
  c.method("Procedure RevertRecord", na<void(O)>(N + "RevertRecord"));
  c.method("Procedure SaveToFile( const FileName : string; Format : TDataPacketFormat)",
           na<void(O, SV, std::int32_t)>(N + "SaveToFile"));
  c.method("Procedure SaveToStream( Stream : TStream; Format : TDataPacketFormat)",
           na<void(O, O, std::int32_t)>(N + "SaveToStream"));
  c.method("Procedure SetAltRecBuffers( Old, New, Cur : PChar)",
           na<void(O, SV, SV, SV)>(N + "SetAltRecBuffers"));
  c.method("Procedure SetKey", [](C& d) { d.SetKey(); });
  c.method("Procedure SetOptionalParam( const ParamName : string; const Value : OleVariant; IncludeInDelta : Boolean)",
           na<void(O, SV, const Variant&, bool)>(N + "SetOptionalParam"));
  c.method("Procedure SetProvider( Provider : TComponent)", na<void(O, O)>(N + "SetProvider"));
  c.method("Procedure SetRange( const StartValues, EndValues : array of const)",
           [](C& d, const ConstArgs& s, const ConstArgs& e) { d.SetRange(s.values(), e.values()); });
  c.method("Procedure SetRangeEnd", [](C& d) { d.SetRangeEnd(); });
  c.method("Procedure SetRangeStart", [](C& d) { d.SetRangeStart(); });
  c.method("Function UndoLastChange( FollowChange : Boolean) : Boolean",
           na<bool(O, bool)>(N + "UndoLastChange"));
  c.property("property ActiveAggs[Index: Integer] : TObject read", na<O(O, std::int32_t)>(N + "ActiveAggs"));
  c.property("property ChangeCount : Integer read", [](C& d) { return d.ChangeCount(); });
  c.property("property CloneSource : TCustomClientDataSet read", [](C& d) { return d.CloneSource(); });
  c.property("property Data : OleVariant read write", na<Variant(O)>(N + "Data"),
             na<void(O, const Variant&)>(N + "Data"));
  c.property("property XMLData : string read write", na<std::string(O)>(N + "XMLData"),
             na<void(O, SV)>(N + "XMLData"));
  c.property("property AppServer : Variant read write", na<Variant(O)>(N + "AppServer"),
             na<void(O, const Variant&)>(N + "AppServer"));
  c.property("property DataSize : Integer read", na<std::int32_t(O)>(N + "DataSize"));
  c.property("property Delta : OleVariant read", na<Variant(O)>(N + "Delta"));
  c.property("property GroupingLevel : Integer read", na<std::int32_t(O)>(N + "GroupingLevel"));
  c.property("property IndexFieldCount : Integer read", [](C& d) { return d.IndexFieldCount(); });
  c.property("property IndexFields[Index: Integer] : TField read write",
             [](C& d, std::int32_t i) { return d.IndexFields(i); },
             na<void(O, std::int32_t, O)>(N + "IndexFields"));
  c.property("property KeyExclusive : Boolean read write", [](C& d) { return d.KeyExclusive(); },
             [](C& d, bool v) { d.SetKeyExclusive(v); });
  c.property("property KeyFieldCount : Integer read write", [](C& d) { return d.KeyFieldCount(); },
             [](C& d, std::int32_t n) { d.SetKeyFieldCount(n); });
  c.property("property KeySize : Word read", na<std::uint16_t(O)>(N + "KeySize"));
  c.property("property LogChanges : Boolean read write", [](C& d) { return d.LogChanges(); },
             [N](C& d, bool v) {
               if (v) notAvailable(N + "LogChanges");
               d.SetLogChanges(false);
             });
  c.property("property SavePoint : Integer read write", na<std::int32_t(O)>(N + "SavePoint"),
             na<void(O, std::int32_t)>(N + "SavePoint"));
  c.property("property StatusFilter : TUpdateStatusSet read write", na<Set(O)>(N + "StatusFilter"),
             na<void(O, const Set&)>(N + "StatusFilter"));
  // The published properties of the in-memory dataset.
  c.property("property IndexFieldNames : string read write", [](C& d) { return d.IndexFieldNames(); },
             [](C& d, SV v) { d.SetIndexFieldNames(str(v)); });
  c.property("property IndexName : string read write", [](C& d) { return d.IndexName(); },
             [](C& d, SV v) { d.SetIndexName(str(v)); });
  c.property("property MasterFields : string read write", [](C& d) { return d.MasterFields(); },
             [](C& d, SV v) { d.SetMasterFields(str(v)); });
  c.property("property MasterSource : TDataSource read write", [](C& d) { return d.MasterSource(); },
             [](C& d, Nullable<TDataSource> s) { d.SetMasterSource(s.get()); });
  c.property("property ReadOnly : Boolean read write", [](C& d) { return d.ReadOnly(); },
             [](C& d, bool v) { d.SetReadOnly(v); });

  t.cls<C>("TClientDataSet", "TCustomClientDataSet");
  auto& bs = t.cls<TClientBlobStream>("TClientBlobStream", "TMemoryStream");
  bs.constructor("Constructor Create( Field : TBlobField; Mode : TBlobStreamMode)",
                 [](TBlobField* f, TBlobStreamMode m) { return new TClientBlobStream(f, m); });
  bs.method("Procedure Truncate", [](TClientBlobStream& s) { s.Truncate(); });
}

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
  t.cls<TObject>("TCustomClientDataSet", "TOBJECT");
  t.cls<TObject>("TClientDataSet", "TOBJECT");
  remoteAndAggregates(t);
  t.type("TKeyIndex", "( kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave )");
  t.type("TDataPacketFormat", "( dfBinary, dfXML, dfXMLUTF8 )");
  t.type("TReconcileAction", "( raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh )");
  t.type("TDataSetOption", "( doDisableInserts, doDisableDeletes, doDisableEdits, doNoResetCall )");
  t.type("TDataSetOptions", "set of TDataSetOption");
  t.type("TFetchOption", "( foRecord, foBlobs, foDetails )");
  t.type("TFetchOptions", "set of TFetchOption");
  t.type("TGroupPosInd", "( gbFirst, gbMiddle, gbLast )");
  t.type("TGroupPosInds", "set of TGroupPosInd");
  clientDataSet(t);
  t.constant("AllParamTypes", "[ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult]");
  t.constant("AllRecords", "-1");
  return t;
}

const script::ImportTable& table() {
  static const script::ImportTable t = build();
  return t;
}

}  // namespace

void TPSImport_DBClient::Declare(script::DeclarationRegistry& d) { table().declare(d); }

void TPSImport_DBClient::Bind(script::RoutineRegistry& R) {
  table().bind(R);
  auto make = [](Nullable<TComponent> owner) { return new C(owner.get()); };
  script::ClassBinder<C>(R, "TCustomClientDataSet").constructor("Create", make);
  script::ClassBinder<C>(R, "TClientDataSet").constructor("Create", make);
  script::bindNative(R, "TCustomRemoteServer.Create", na<O(O)>("TCustomRemoteServer.Create"));
  script::bindNative(R, "TConnectionBroker.Create", na<O(O)>("TConnectionBroker.Create"));
  script::bindNative(R, "TAggregate.Create", na<O()>("TAggregate.Create"));
}

}  // namespace quorvix
