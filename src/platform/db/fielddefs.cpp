/*
 * Keeps an ordered list of column definitions with an index by name, and turns a definition into a
 * live field. The list owns its definitions and numbers them, so a lookup by name yields a
 * position without a scan. Code that changes a name or removes a definition has to keep the index
 * in step, which is why renaming and deletion pass through unindexName. Field creation asks the
 * dataset behind the list for a class, then configures the new object from the definition.
 */
#include "platform/db/fielddefs.h"

#include "platform/db/dataset.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/strings.h"

namespace quorvix {

TFieldDef::TFieldDef(TFieldDefs* owner, const std::string& name, TFieldType dataType, int size,
                     bool required)
    : owner_(owner), name_(name), dataType_(dataType), size_(size), required_(required) {}

int TFieldDef::Index() const { return owner_ ? index_ : -1; }

void TFieldDef::SetName(const std::string& name) {
  if (name == name_) return;
  std::string old = std::move(name_);
  name_ = name;
  // The old name is passed separately because name_ already holds the new one. No duplicate check
  // is made here, so two definitions can come to share a name.
  if (owner_ && index_ >= 0) {
    owner_->unindexName(this, old);
    owner_->indexName(this);
  }
}

// A definition outside any list has index -1 and so gets number 0; index 2 gives 3.
int TFieldDef::FieldNo() const { return Index() + 1; }

TFieldClass TFieldDef::FieldClass() const {
  TDataSet* ds = owner_ ? owner_->DataSet() : nullptr;
  if (ds) return ds->GetFieldClass(dataType_);
  return {};
}

TField* TFieldDef::CreateField(TComponent* owner) {
  TFieldClass cls = FieldClass();
  TDataSet* ds = owner_ ? owner_->DataSet() : nullptr;
  if (!cls) DatabaseError(Format("Field '%s' is of an unknown type", {name_}), ds);
  TField* field = cls.Create(owner);
  try {
    // A text or byte definition of size 0 keeps the default its field class set, such as 20 in
    // TStringField, while BCD types take 0 literally.
    switch (dataType_) {
      case ftString: case ftFixedChar: case ftWideString: case ftGuid: case ftBytes:
      case ftVarBytes:
        if (size_ > 0) field->SetSize(size_);
        break;
      case ftBCD: case ftFMTBcd:
        field->SetSize(size_);
        break;
      default:
        break;
    }
    field->SetFieldName(name_);
    if (field->DataType() != dataType_) field->SetDataType(dataType_);
    field->SetRequired(required_);
    // Attached last, because SetDataSet checks the field's name for duplicates and so needs it
    // set.
    if (ds) field->SetDataSet(ds);
  } catch (...) {
    delete field;
    throw;
  }
  return field;
}

void TFieldDef::Assign(const TPersistent* source) {
  if (auto* d = dynamic_cast<const TFieldDef*>(source)) {
    name_ = d->name_;
    dataType_ = d->dataType_;
    size_ = d->size_;
    precision_ = d->precision_;
    required_ = d->required_;
    return;
  }
  TPersistent::Assign(source);
}

TFieldDef* TFieldDefs::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return items_[static_cast<std::size_t>(index)].get();
}

void TFieldDefs::Add(const std::string& name, TFieldType dataType, int size, bool required) {
  if (name.empty()) DatabaseError("Field name missing", dataSet_);
  if (IndexOf(name) >= 0) DatabaseError(Format("Duplicate field name '%s'", {name}), dataSet_);
  append(name, dataType, size, required);
}

TFieldDef* TFieldDefs::AddFieldDef() { return append(std::string(), ftUnknown, 0, false); }

TFieldDef* TFieldDefs::append(const std::string& name, TFieldType dataType, int size, bool required) {
  items_.push_back(std::make_unique<TFieldDef>(this, name, dataType, size, required));
  TFieldDef* def = items_.back().get();
  // Must precede indexName, which compares positions.
  def->index_ = static_cast<int>(items_.size()) - 1;
  indexName(def);
  return def;
}

void TFieldDefs::indexName(TFieldDef* def) {
  auto [it, inserted] = byName_.try_emplace(def->Name(), def);
  if (inserted || it->second == def) return;
  sharedNames_ = true;
  // Of two equal names the lower position wins: a definition at 1 renamed like the one at 3 takes
  // over the entry.
  if (def->index_ < it->second->index_) it->second = def;
}

void TFieldDefs::unindexName(const TFieldDef* def, std::string_view name) {
  auto it = byName_.find(name);
  if (it == byName_.end() || it->second != def) return;
  byName_.erase(it);
  // Lists that never had a shared name skip the scan; the flag stays set until Clear.
  if (!sharedNames_) return;
  // Another definition may carry the name as well: the first one takes it.
  for (const auto& item : items_)
    if (item.get() != def && AnsiSameText(item->Name(), name)) {
      byName_.try_emplace(item->Name(), item.get());
      return;
    }
}

void TFieldDefs::Clear() {
  items_.clear();
  byName_.clear();
  sharedNames_ = false;
}

void TFieldDefs::Delete(int index) {
  // Called for its range check, which throws before anything is changed.
  Items(index);
  // Keeps the definition alive after the erase, since its name is still needed to clean the index.
  std::unique_ptr<TFieldDef> gone = std::move(items_[static_cast<std::size_t>(index)]);
  items_.erase(items_.begin() + index);
  for (std::size_t i = static_cast<std::size_t>(index); i < items_.size(); ++i) items_[i]->index_ = static_cast<int>(i);
  gone->index_ = -1;
  unindexName(gone.get(), gone->Name());
}

int TFieldDefs::IndexOf(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? -1 : it->second->index_;
}

TFieldDef* TFieldDefs::Find(std::string_view name) const {
  int i = IndexOf(name);
  if (i < 0) DatabaseError(Format("Field '%s' not found", {name}), dataSet_);
  return items_[static_cast<std::size_t>(i)].get();
}

void TFieldDefs::Assign(const TPersistent* source) {
  if (auto* d = dynamic_cast<const TFieldDefs*>(source)) {
    // Without this test, Clear would empty the source before it is copied.
    if (d == this) return;
    Clear();
    for (const auto& item : d->items_)
      append(item->Name(), item->DataType(), item->Size(), item->Required())->SetPrecision(item->Precision());
    return;
  }
  TPersistent::Assign(source);
}

}  // namespace quorvix
