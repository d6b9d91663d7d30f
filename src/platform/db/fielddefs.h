#pragma once
// Field definitions: the structure a client dataset is created from when it
// has no persistent fields, or that it derives from its persistent fields.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/fields.h"
#include "platform/rtl/classes/object.h"

namespace quorvix {

class TFieldDefs;

class TFieldDef : public TPersistent {
  QUORVIX_CLASS(TFieldDef, TPersistent)
public:
  TFieldDef(TFieldDefs* owner, const std::string& name, TFieldType dataType, int size,
            bool required);

  const std::string& Name() const noexcept { return name_; }
  void SetName(const std::string& name);
  std::string DisplayName() const { return name_; }
  TFieldType DataType() const noexcept { return dataType_; }
  void SetDataType(TFieldType type) noexcept { dataType_ = type; }
  int Size() const noexcept { return size_; }
  void SetSize(int size) noexcept { size_ = size; }
  int Precision() const noexcept { return precision_; }
  void SetPrecision(int p) noexcept { precision_ = p; }
  bool Required() const noexcept { return required_; }
  void SetRequired(bool v) noexcept { required_ = v; }
  // 1-based position among the definitions.
  int FieldNo() const;
  int Index() const;
  TFieldDefs* Collection() const noexcept { return owner_; }

  // The class its dataset's GetFieldClass chooses for DataType.
  TFieldClass FieldClass() const;
  // Creates the field of that class with owner, named, sized and typed after
  // this definition and attached to the dataset of the definitions.
  // "Field '%s' is of an unknown type" when no class serves the type.
  TField* CreateField(TComponent* owner);

  void Assign(const TPersistent* source) override;

private:
  friend class TFieldDefs;
  TFieldDefs* owner_;
  int index_ = -1;  // kept by the owner
  std::string name_;
  TFieldType dataType_;
  int size_;
  int precision_ = 0;
  bool required_;
};

class TFieldDefs : public TPersistent {
  QUORVIX_CLASS(TFieldDefs, TPersistent)
public:
  explicit TFieldDefs(TDataSet* dataSet) : dataSet_(dataSet) {}

  TDataSet* DataSet() const noexcept { return dataSet_; }
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  // "List index out of bounds (%d)" outside the range.
  TFieldDef* Items(int index) const;
  TFieldDef* operator[](int index) const { return Items(index); }
  // Adds a definition: "Duplicate field name '%s'" when one has that name,
  // "Field name missing" for an empty name.
  void Add(const std::string& name, TFieldType dataType, int size = 0, bool required = false);
  TFieldDef* AddFieldDef();
  void Clear();
  void Delete(int index);
  // Case-insensitive; -1 when absent.
  int IndexOf(std::string_view name) const;
  // "Field '%s' not found".
  TFieldDef* Find(std::string_view name) const;
  // Kept for Delphi code; the definitions are always current here.
  void Update() {}

  void Assign(const TPersistent* source) override;

private:
  friend class TDataSet;
  friend class TFieldDef;
  // Appends without the checks of Add (names known to be unique).
  TFieldDef* append(const std::string& name, TFieldType dataType, int size, bool required);
  void indexName(TFieldDef* def);
  void unindexName(const TFieldDef* def, std::string_view name);

  TDataSet* dataSet_;
  std::vector<std::unique_ptr<TFieldDef>> items_;
  // Definitions by name (AnsiSameText); with equal names, the first one, as
  // a scan in order would find.
  dbimpl::NameMap<TFieldDef*> byName_;
  bool sharedNames_ = false;  // two definitions have had one name
};

}  // namespace quorvix
