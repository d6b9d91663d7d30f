#include "platform/db/fielddefs.h"

#include "platform/db/dataset.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/strings.h"

namespace quorvix {

TFieldDef::TFieldDef(TFieldDefs* owner, const std::string& name, TFieldType dataType, int size,
                     bool required)
    : owner_(owner), name_(name), dataType_(dataType), size_(size), required_(required) {}

int TFieldDef::Index() const {
  if (!owner_) return -1;
  for (int i = 0; i < owner_->Count(); ++i)
    if (owner_->Items(i) == this) return i;
  return -1;
}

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
  items_.push_back(std::make_unique<TFieldDef>(this, name, dataType, size, required));
}

TFieldDef* TFieldDefs::AddFieldDef() {
  items_.push_back(std::make_unique<TFieldDef>(this, std::string(), ftUnknown, 0, false));
  return items_.back().get();
}

void TFieldDefs::Clear() { items_.clear(); }

void TFieldDefs::Delete(int index) {
  Items(index);
  items_.erase(items_.begin() + index);
}

int TFieldDefs::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (AnsiSameText(items_[i]->Name(), name)) return static_cast<int>(i);
  return -1;
}

TFieldDef* TFieldDefs::Find(std::string_view name) const {
  int i = IndexOf(name);
  if (i < 0) DatabaseError(Format("Field '%s' not found", {name}), dataSet_);
  return items_[static_cast<std::size_t>(i)].get();
}

void TFieldDefs::Assign(const TPersistent* source) {
  if (auto* d = dynamic_cast<const TFieldDefs*>(source)) {
    if (d == this) return;
    items_.clear();
    for (const auto& item : d->items_) {
      auto copy = std::make_unique<TFieldDef>(this, item->Name(), item->DataType(), item->Size(),
                                              item->Required());
      copy->SetPrecision(item->Precision());
      items_.push_back(std::move(copy));
    }
    return;
  }
  TPersistent::Assign(source);
}

}  // namespace quorvix
