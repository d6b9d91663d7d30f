// Saving and loading a client dataset as a data packet.
#include "platform/db/datapacket.h"
#include "platform/db/store.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/streams.h"
#include "platform/rtl/sysutils/format.h"

namespace quorvix {

using dbimpl::Cell;
using dbimpl::Row;
using dbimpl::RowPtr;

// ---------------------------------------------------------------- data packets

std::string TClientDataSet::SaveToString(TDataPacketFormat format) { return packet(format, false); }

// Holds only inserted, modified and deleted rows, without parameters, in the encoding that writes
// characters beyond ASCII as references.
std::string TClientDataSet::Delta() { return packet(dfXML, true); }

// Builds the packet behind both saving and Delta(). Live rows come first in natural order, each
// marked with its state, then the deleted rows taken from the change log.
std::string TClientDataSet::packet(TDataPacketFormat format, bool changesOnly) {
  if (!store_) DatabaseError("Missing data provider or data packet", this);
  if (Active()) CheckBrowseMode();
  std::vector<dbimpl::PacketField> fields;
  std::vector<int> slots;
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    const TFieldDef* d = FieldDefs()[i];
    // slots[i] is the store column of fields[i]; a definition without a column is left out of
    // both, so the two stay the same length.
    int slot = store_->columnOf(d->Name());
    if (slot < 0) continue;
    fields.push_back({d->Name(), d->DataType(), d->Size(), d->Precision(), d->Required()});
    slots.push_back(slot);
  }
  std::vector<dbimpl::PacketOutRow> rows;
  const auto st = store_->statuses();
  for (const Row* r : store_->naturalOrder()) {
    auto it = st.find(r);
    switch (it == st.end() ? usUnmodified : it->second) {
      case usInserted: rows.push_back({r, dbimpl::kRowInserted}); break;
      case usModified:
        // The original goes directly before its modified row; LoadFromString rejects the pair in
        // any other arrangement.
        rows.push_back({store_->original(r), dbimpl::kRowOriginal});
        rows.push_back({r, dbimpl::kRowModified});
        break;
      default:
        if (!changesOnly) rows.push_back({r, dbimpl::kRowPlain});
    }
  }
  // Deletions of rows for which insertedBefore() holds are skipped: their insertion and deletion
  // cancel out.
  for (const auto& ch : store_->log)
    if (ch.kind == dbimpl::Store::Change::kDelete && !store_->insertedBefore(ch.row))
      rows.push_back({store_->original(ch.row), dbimpl::kRowDeleted});
  std::vector<dbimpl::PacketParam> params;
  if (!changesOnly)
    for (const OptionalParam& prm : optionalParams_)
      if (prm.inPacket) params.push_back({prm.name, VarToStr(prm.value)});
  return dbimpl::WritePacket(fields, slots, rows, format == dfXMLUTF8, params);
}

// Reads and checks the packet and builds a complete new store before Close(), so an exception from
// those steps leaves the current data, field definitions and parameters as they were.
void TClientDataSet::LoadFromString(std::string_view bytes) {
  dbimpl::Packet p = dbimpl::ReadPacket(bytes);
  dbimpl::NameMap<int> byName;
  for (std::size_t i = 0; i < p.fields.size(); ++i) byName.emplace(p.fields[i].name, static_cast<int>(i));
  // With fields of its own rather than default ones, the dataset needs each of its data fields in
  // the packet; extra packet fields are accepted.
  if (FieldCount() > 0 && !DefaultFields())
    for (const TField* f : Fields())
      if (f->FieldKind() == fkData && byName.find(f->FieldName()) == byName.end())
        DatabaseError(Format("Field '%s' not found", {f->FieldName()}), this);
  auto store = std::make_shared<dbimpl::Store>();
  for (const dbimpl::PacketField& f : p.fields) store->addColumn(f.name);
  store->autoInc.assign(store->columns.size(), 0);
  // Rows of a log come back as its changes.
  using Change = dbimpl::Store::Change;
  for (std::size_t i = 0; i < p.rows.size(); ++i) {
    dbimpl::PacketRow& pr = p.rows[i];
    pr.row->posKey = store->appendKey();
    const int state = pr.state;
    if (state & dbimpl::kRowDeleted) {
      // A deleted row does not go through store->add(), so it takes its serial here. The raw
      // pointer is read before the move and stays valid because the log entry then holds the row.
      pr.row->serial = store->nextSerial++;
      Row* r = pr.row.get();
      store->log.push_back({Change::kDelete, r, std::move(pr.row)});
    } else if (state & dbimpl::kRowOriginal) {
      if (i + 1 >= p.rows.size() || !(p.rows[i + 1].state & dbimpl::kRowModified))
        DatabaseError(Format("Invalid data packet: row %d is an original without its modified row",
                             {static_cast<int>(i + 1)}));
      // The pair uses up two packet rows: with the original at i = 3, its values now are at 4 and
      // the loop goes on at 5. Both get the same position key and serial, which ties the original
      // to its live row.
      dbimpl::PacketRow& now = p.rows[++i];
      now.row->posKey = pr.row->posKey;
      Row* r = store->add(now.row);
      pr.row->serial = r->serial;
      store->log.push_back({Change::kModify, r, std::move(pr.row)});
    } else if (state & dbimpl::kRowModified) {
      DatabaseError(Format("Invalid data packet: row %d is modified without its original row",
                           {static_cast<int>(i + 1)}));
    } else {
      Row* r = store->add(pr.row);
      if (state & dbimpl::kRowInserted) store->log.push_back({Change::kInsert, r, nullptr});
    }
  }
  Close();
  FieldDefs().Clear();
  for (const dbimpl::PacketField& f : p.fields) {
    FieldDefs().Add(f.name, f.type, f.size, f.required);
    FieldDefs()[FieldDefs().Count() - 1]->SetPrecision(f.precision);
  }
  attachStore(std::move(store));
  // The packet's parameters replace the old ones and are marked for inclusion, so the next full
  // save writes them again.
  optionalParams_.clear();
  for (dbimpl::PacketParam& prm : p.params) optionalParams_.push_back({prm.name, Variant(std::move(prm.value)), true});
  if (cloneSource_) cloneSource_->RemoveFreeNotification(this);
  cloneSource_ = nullptr;
  Open();
}

void TClientDataSet::SaveToFile(const std::string& fileName, TDataPacketFormat format) {
  WriteFileBytes(fileName, SaveToString(format));
}

void TClientDataSet::LoadFromFile(const std::string& fileName) { LoadFromString(ReadFileBytes(fileName)); }

void TClientDataSet::SaveToStream(TStream& stream, TDataPacketFormat format) {
  stream.WriteString(SaveToString(format));
}

void TClientDataSet::LoadFromStream(TStream& stream) {
  // Reads from the current position to the end. At the end that is 0 bytes, which ReadPacket
  // reports as an empty packet.
  std::int64_t n = stream.Size() - stream.Position();
  LoadFromString(stream.ReadString(n < 0 ? 0 : n));
}

Variant TClientDataSet::Data() {
  if (!store_) return Variant::Null();
  return Variant(SaveToString(dfXML));
}

void TClientDataSet::SetData(const Variant& data) {
  if (data.IsNull() || data.IsEmpty()) {
    Close();
    detachStore();
    return;
  }
  LoadFromString(VarToStr(data));
}

void TClientDataSet::AppendData(const Variant& data, bool /*hitEOF*/) {
  if (data.IsNull() || data.IsEmpty()) return;
  if (!store_) {
    LoadFromString(VarToStr(data));
    return;
  }
  if (Active()) CheckBrowseMode();
  dbimpl::Packet p = dbimpl::ReadPacket(VarToStr(data));
  std::vector<std::size_t> column;
  // column[i] is the store column for packet field i: packet fields (B, A) over store columns (A,
  // B) give {1, 0}. The packet may carry fewer fields than the dataset, but none it lacks.
  for (const dbimpl::PacketField& f : p.fields) {
    const TFieldDef* def = FieldDefs().Find(f.name);
    const int col = store_->columnOf(f.name);
    if (!def || col < 0) DatabaseError(Format("Field '%s' not found", {f.name}), this);
    if (def->DataType() != f.type)
      DatabaseError(Format("Field '%s' is of type %s in the packet and %s in the dataset",
                           {f.name, std::string(FieldTypeName(f.type)), std::string(FieldTypeName(def->DataType()))}),
                    this);
    column.push_back(static_cast<std::size_t>(col));
  }
  std::vector<Row*> added;
  try {
    for (dbimpl::PacketRow& pr : p.rows) {
      // A deleted row adds nothing; an original is followed by its values now.
      if (pr.state & (dbimpl::kRowDeleted | dbimpl::kRowOriginal)) continue;
      RowPtr row(Row::create(static_cast<std::uint32_t>(store_->columns.size())));
      for (std::size_t i = 0; i < column.size(); ++i) (*row)[column[i]] = std::move((*pr.row)[i]);
      if (Active()) checkUniqueKey(*row, nullptr);
      row->posKey = store_->appendKey();
      added.push_back(store_->add(row));
    }
  } catch (...) {
    // Takes back what was added, newest first, so a failing packet adds no rows at all.
    for (auto it = added.rbegin(); it != added.rend(); ++it) store_->remove(*it);
    throw;
  }
  // Generated values go on after the largest one appended.
  for (std::size_t col = 0; col < store_->autoInc.size(); ++col)
    if (store_->autoInc[col] > 0)
      for (const Row* r : added)
        if (!(*r)[col].isNull() && !(*r)[col].isText())
          store_->autoInc[col] = std::max(store_->autoInc[col], (*r)[col].asInt());
  if (Active()) {
    Resync();
    DataEvent(deDataSetChange, 0);
  }
}

// ---------------------------------------------------------------- optional parameters

Variant TClientDataSet::GetOptionalParam(std::string_view name) const {
  for (const OptionalParam& prm : optionalParams_)
    if (AnsiSameText(prm.name, name)) return prm.value;
  return Variant();
}

void TClientDataSet::SetOptionalParam(const std::string& name, const Variant& value, bool includeInPacket) {
  // An existing name keeps its first spelling while value and flag are both replaced. Names are
  // not checked here; one that cannot be an XML attribute name makes a later full save fail if it
  // is included.
  for (OptionalParam& prm : optionalParams_)
    if (AnsiSameText(prm.name, name)) {
      prm.value = value;
      prm.inPacket = includeInPacket;
      return;
    }
  optionalParams_.push_back({name, value, includeInPacket});
}

}  // namespace quorvix
