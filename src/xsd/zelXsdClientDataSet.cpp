/*
 * Implements tables whose fields carry XPaths and handle links, plus the lists and handlers that
 * drive them. Inserting into a detail table first gives an empty master a record; the new record
 * then takes the next Handle and copies the Handles of the tables it links to. XPath searches go
 * through a cached field list or a prebuilt index. Handlers hold their table by weak reference and
 * check it on each operation, so a handler may outlive its table.
 */
#include "xsd/zelXsdClientDataSet.h"

#include "errors/zelException.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/strings.h"
#include "utils/zelUtils.h"
#include "xsd/zelXsdMessages.h"

namespace quorvix {

// ---- TZelXSDClientDataSet ----------------------------------------------------

TZelXSDClientDataSet::TZelXSDClientDataSet(TComponent* owner)
    : TClientDataSet(owner), ownDataSource_(std::make_unique<TDataSource>()) {
  ownDataSource_->SetDataSet(this);
  dataSource_ = ownDataSource_.get();
}

TZelXSDClientDataSet::~TZelXSDClientDataSet() {
  // Unlink the own source while the table is still whole.
  ownDataSource_->SetDataSet(nullptr);
  ownDataSource_.reset();
}

// Several field types share one class: a memo and a fixed-width string both get
// TZelXSDStringField. Types not listed keep the class chosen by the base.
TFieldClass TZelXSDClientDataSet::GetFieldClass(TFieldType fieldType) const {
  switch (fieldType) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
    case ftFixedChar:
    case ftWideString:
      return TFieldClass::Of<TZelXSDStringField>();
    case ftSmallint:
    case ftInteger:
    case ftWord:
      return TFieldClass::Of<TZelXSDIntegerField>();
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      return TFieldClass::Of<TZelXSDCurrencyField>();
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
      return TFieldClass::Of<TZelXSDDateTimeField>();
    default:
      return TClientDataSet::GetFieldClass(fieldType);
  }
}

void TZelXSDClientDataSet::DoBeforeInsert() {
  TClientDataSet::DoBeforeInsert();
  TDataSource* master = MasterSource();
  // A table without a master has nothing to prepare.
  if (!master || !master->DataSet()) return;
  auto* parent = dynamic_cast<TZelXSDClientDataSet*>(master->DataSet());
  if (!parent) throw EInvalidCast("Invalid class typecast");
  // A child record needs a parent record to hang from.
  if (parent->RecordCount() == 0 && parent->State() == dsBrowse) {
    // Insert runs DoBeforeInsert on the parent as well, so a chain of empty masters is filled from
    // the top down. Post brings the parent back to browse state before the child's insert goes on.
    parent->Insert();
    parent->Post();
  }
}

void TZelXSDClientDataSet::InternalInsert() {
  TClientDataSet::InternalInsert();
  // Counts inserts, not posts, so a cancelled record leaves a gap in the numbers. DoOnNewRecord
  // writes this value and relies on the step having run for the same record.
  ++lastHandle_;
}

void TZelXSDClientDataSet::DoOnNewRecord() {
  TClientDataSet::DoOnNewRecord();
  // FieldByName raises for an unknown name, so each table of this class needs a Handle field
  // before records are added.
  FieldByName("Handle")->SetAsInteger(lastHandle_);
  for (const XsdFieldInfo& info : XsdFields()) {
    TZelHandleField* handle = info.handle;
    // Plain fields, unlinked handles and links back to this table are passed over; the last would
    // only copy the record's own number.
    if (!handle || !handle->DataSetLink() || handle->DataSetLink() == this) continue;
    const std::int32_t value = handle->DataSetLink()->FieldByName("Handle")->AsInteger();
    // Takes the Handle of the linked table's current record: if that is 3, this field becomes 3.
    // Zero means there is no such record yet, and the field stays as it was.
    if (value > 0) handle->SetAsInteger(value);
  }
}

TField* TZelXSDClientDataSet::FindFieldByXPath(std::string_view anXPath) const {
  // The first match in field order wins. A field that is no XSD field raises if the search reaches
  // it.
  for (const XsdFieldInfo& info : XsdFields())
    if (info.Xsd()->GetXPath().IndexOf(anXPath) >= 0) return info.field;
  return nullptr;
}

IzelXSDField* TZelXSDClientDataSet::XsdFieldInfo::Xsd() const {
  if (!xsd) return XsdFieldOf(field);  // raises as the cast does
  return xsd;
}

const std::vector<TZelXSDClientDataSet::XsdFieldInfo>& TZelXSDClientDataSet::XsdFields() const {
  const TFields& fields = Fields();
  // The cached list is valid only while it has the same fields in the same order.
  bool same = xsdFields_.size() == static_cast<std::size_t>(fields.Count());
  if (same) {
    auto info = xsdFields_.begin();
    for (TField* field : fields) {
      // The class is compared as well as the address, because a new field of another class can be
      // allocated where a deleted one was, and the stored cast results would then be wrong.
      if (info->field != field || *info->type != typeid(*field)) {
        same = false;
        break;
      }
      ++info;
    }
  }
  if (!same) {
    // Refilling invalidates references into the earlier list, so callers must not add or remove
    // fields while iterating over it.
    xsdFields_.clear();
    xsdFields_.reserve(static_cast<std::size_t>(fields.Count()));
    for (TField* field : fields) {
      XsdFieldInfo info;
      info.field = field;
      info.xsd = dynamic_cast<IzelXSDField*>(field);
      info.handle = dynamic_cast<TZelHandleField*>(field);
      info.link = dynamic_cast<TZelFieldLink*>(field) != nullptr;
      info.type = &typeid(*field);
      xsdFields_.push_back(info);
    }
  }
  return xsdFields_;
}

// ---- TzelXPathFieldIndex ------------------------------------------------------

TzelXPathFieldIndex::TzelXPathFieldIndex(const TZelXSDClientDataSet& table) {
  // A snapshot of the paths at this moment: the index does not own the fields and must be built
  // again once fields or their paths change. A field that is no XSD field raises.
  for (TField* field : table.Fields()) {
    const TStringList& paths = XsdFieldOf(field)->GetXPath();
    // The first field in field order holding a path answers for it.
    for (int i = 0; i < paths.Count(); ++i) fields_.try_emplace(AnsiLowerCase(paths[i]), field);
  }
}

TField* TzelXPathFieldIndex::Find(std::string_view anXPath) const {
  // Lower-cased like the stored keys, which makes the search ignore case.
  auto it = fields_.find(AnsiLowerCase(anXPath));
  return it == fields_.end() ? nullptr : it->second;
}

// ---- TzelXsdDatasetList --------------------------------------------------------

void TzelXsdDatasetList::CleanDataSetsInList() {
  for (int i = 0; i < Count(); ++i)
    if (TZelXSDClientDataSet* ds = Items(i); ds && ds->Active()) ds->EmptyDataSet();
}

void TzelXsdDatasetList::CancelDataSetsInList() {
  for (int i = 0; i < Count(); ++i)
    if (TZelXSDClientDataSet* ds = Items(i); ds && (ds->State() == dsEdit || ds->State() == dsInsert))
      ds->Cancel();
}

void TzelXsdDatasetList::PostDataSetsInList() {
  // Tables are posted in list order; if one raises, those after it stay unposted.
  for (int i = 0; i < Count(); ++i)
    if (TZelXSDClientDataSet* ds = Items(i); ds && (ds->State() == dsEdit || ds->State() == dsInsert))
      ds->Post();
}

TZelXSDClientDataSet* TzelXsdDatasetList::GetDataSetByName(std::string_view aDatasetName) const {
  for (int i = 0; i < Count(); ++i)
    if (TZelXSDClientDataSet* ds = Items(i); ds && AnsiSameText(ds->Name(), aDatasetName)) return ds;
  return nullptr;
}

// ---- TzelXsdStringList -----------------------------------------------------------

int TzelXsdStringList::IndexOfValue(std::string_view Value) const {
  // The value starts after the first separator, so with '=' the line a=b=c has the value b=c.
  // Lines without a separator are skipped and do not match even an empty value.
  const char sep = NameValueSeparator();
  for (int i = 0; i < Count(); ++i) {
    const std::string& line = (*this)[i];
    const auto at = line.find(sep);
    if (at == std::string::npos) continue;
    if (CompareStrings(std::string_view(line).substr(at + 1), Value) == 0) return i;
  }
  return -1;
}

// ---- Handlers ---------------------------------------------------------------------

TzelXsdClientDatasetHandler::TzelXsdClientDatasetHandler(TZelXSDClientDataSet* AXsdClientDataSet) {
  SetDataSet(AXsdClientDataSet);
}

TZelXSDClientDataSet* TzelXsdClientDatasetHandler::DataSet() const {
  // The weak reference gives null once the table is destroyed. The downcast holds because
  // SetDataSet accepts only this type.
  return static_cast<TZelXSDClientDataSet*>(table_.Get());
}

void TzelXsdClientDatasetHandler::SetDataSet(TZelXSDClientDataSet* dataSet) {
  table_ = dataSet ? dataSet->WeakRef() : TWeakRef{};
}

TZelXSDClientDataSet& TzelXsdClientDatasetHandler::table() const {
  TZelXSDClientDataSet* ds = DataSet();
  // The operations below all go through here, so a handler without a table raises instead of
  // following a null pointer.
  if (!ds) throw EzelXSDException("DataSet deve estar instanciado.");
  return *ds;
}

std::string TzelXsdClientDatasetHandler::GetFieldList() const {
  std::string list;
  for (TField* field : table().Fields()) {
    if (!list.empty()) list.push_back(';');
    list += field->FieldName();
  }
  return list;
}

TField* TzelXsdClientDatasetHandler::Campo(std::string_view ANome) const {
  // An unknown name raises here, while CampoExiste reports it as false.
  TField* field = table().FindField(ANome);
  if (!field) throw EzelXSDException(Format(xsdmsg::kFieldNotFound, {ANome}));
  return field;
}

bool TzelXsdClientDatasetHandler::CampoExiste(std::string_view ANome) const {
  return table().FindField(ANome) != nullptr;
}

void TzelXsdClientDatasetHandler::Incluir() { table().Append(); }
void TzelXsdClientDatasetHandler::Editar() { table().Edit(); }
void TzelXsdClientDatasetHandler::Cancelar() { table().Cancel(); }
void TzelXsdClientDatasetHandler::Salvar() { table().Post(); }
void TzelXsdClientDatasetHandler::First() { table().First(); }
void TzelXsdClientDatasetHandler::Next() { table().Next(); }
void TzelXsdClientDatasetHandler::Prior() { table().Prior(); }
void TzelXsdClientDatasetHandler::Last() { table().Last(); }
TDataSetState TzelXsdClientDatasetHandler::State() const { return table().State(); }
bool TzelXsdClientDatasetHandler::Eof() const { return table().Eof(); }
int TzelXsdClientDatasetHandler::Count() const { return table().RecordCount(); }

TzelXsdClientDatasetHandler* TzelXsdClientDatasetHandlerList::HandlerByName(std::string_view aName) const {
  // Names are compared exactly, unlike in HandlerByDataSet, which ignores case.
  for (const auto& handler : handlers_)
    if (handler->Name() == aName) return handler.get();
  return nullptr;
}

TzelXsdClientDatasetHandler* TzelXsdClientDatasetHandlerList::Load(TZelXSDClientDataSet* XSDClientDataset) {
  const std::string name = "hndl" + (XSDClientDataset ? XSDClientDataset->Name() : std::string{});
  if (TzelXsdClientDatasetHandler* handler = HandlerByName(name)) {
    // Only a handler that lost its table is bound to the new one. While its table lives it is
    // returned unchanged, even if another table of the same name was passed.
    if (!handler->DataSet()) handler->SetDataSet(XSDClientDataset);
    return handler;
  }
  auto handler = std::make_unique<TzelXsdClientDatasetHandler>(XSDClientDataset);
  handler->SetName(name);
  handlers_.push_back(std::move(handler));
  // The list owns the handler; the pointer stays good when the vector grows, since only the
  // unique_ptr moves.
  return handlers_.back().get();
}

TzelXsdClientDatasetHandler* TzelXsdClientDatasetHandlerList::HandlerByDataSet(
    std::string_view aDataSetName) const {
  // Handlers whose table is gone are skipped.
  for (const auto& handler : handlers_)
    if (TZelXSDClientDataSet* ds = handler->DataSet(); ds && AnsiSameText(ds->Name(), aDataSetName))
      return handler.get();
  return nullptr;
}

TzelXsdClientDatasetHandler* TzelXsdClientDatasetHandlerList::HandlerByIndex(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return handlers_[static_cast<std::size_t>(index)].get();
}

// ---- CheckFile ----------------------------------------------------------------------

std::string CheckFile(std::string_view aFileName) {
  // An empty name means no file was given and is not an error; callers get an empty path back.
  if (aFileName.empty()) return {};
  std::string resolved = FindInAppFolder(aFileName);
  if (!FileExists(resolved)) throw EzelXSDFileNotFound(Format(xsdmsg::kFileNotFound, {resolved}));
  return resolved;
}

}  // namespace quorvix
