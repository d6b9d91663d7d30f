#pragma once
// The tables of the generated tree and the lists around them.
//
// TZelXSDClientDataSet numbers its records (HANDLE 1, 2, 3 ... for the life of
// the table) and copies the parent's current HANDLE into a child record; an
// insertion into a child whose parent is empty first creates one empty parent
// record, so a record never hangs without its parent.

#include <memory>
#include <string>
#include <typeinfo>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/clientdataset.h"
#include "platform/db/datasource.h"
#include "platform/rtl/classes/stringlist.h"
#include "xsd/zelComponentList.h"
#include "xsd/zelXsdFields.h"

namespace quorvix {

class TZelXSDClientDataSet : public TClientDataSet {
  QUORVIX_CLASS(TZelXSDClientDataSet, TClientDataSet)
public:
  // A new empty table with its own data source and LastHandle 0.
  explicit TZelXSDClientDataSet(TComponent* owner = nullptr);
  ~TZelXSDClientDataSet() override;

  const std::string& XPath() const noexcept { return xpath_; }
  void SetXPath(const std::string& xpath) { xpath_ = xpath; }
  // Records inserted or appended since creation; never reset.
  int LastHandle() const noexcept { return lastHandle_; }
  TDataSource* DataSource() const noexcept { return dataSource_; }
  // Replaces the reference only; the table's own source stays its own.
  void SetDataSource(TDataSource* source) noexcept { dataSource_ = source; }

  // The first field whose XPath list holds anXPath (letter case ignored), or
  // null. A field without IzelXSDField raises EIntfCastError.
  TField* FindFieldByXPath(std::string_view anXPath) const;

  TFieldClass GetFieldClass(TFieldType fieldType) const override;

  // A field with what the hot paths would otherwise ask dynamic_cast for
  // every record or every field written.
  struct XsdFieldInfo {
    TField* field = nullptr;
    IzelXSDField* xsd = nullptr;         // null: the field has no XSD interface
    TZelHandleField* handle = nullptr;   // a numbering field
    bool link = false;                   // a TZelFieldLink
    const std::type_info* type = nullptr;
    // XsdFieldOf(field): EIntfCastError when the field has none.
    IzelXSDField* Xsd() const;
  };
  // The fields in order with their kinds. Taken again when a field at some
  // position is not the same object of the same class as when taken (the
  // field list has no change notice; the check is a pointer and a type
  // compare per field).
  const std::vector<XsdFieldInfo>& XsdFields() const;

protected:
  void DoBeforeInsert() override;
  void DoOnNewRecord() override;
  void InternalInsert() override;

private:
  std::string xpath_;
  int lastHandle_ = 0;
  std::unique_ptr<TDataSource> ownDataSource_;
  TDataSource* dataSource_ = nullptr;
  mutable std::vector<XsdFieldInfo> xsdFields_;
};

// What FindFieldByXPath answers for every XPath of a table's fields, taken
// once: for readers that look up many paths while the fields stay as they
// are (a change of fields or XPaths afterwards is not seen).
class TzelXPathFieldIndex {
public:
  explicit TzelXPathFieldIndex(const TZelXSDClientDataSet& table);
  // As table.FindFieldByXPath(anXPath) at the time the index was taken.
  TField* Find(std::string_view anXPath) const;

private:
  std::unordered_map<std::string, TField*> fields_;
};

// The tables of one generation, in creation order (main table first); owns them.
class TzelXsdDatasetList : public TzelOwnedComponentList<TZelXSDClientDataSet> {
  QUORVIX_CLASS(TzelXsdDatasetList, ComponentListBase)
public:
  // Empties every open table.
  void CleanDataSetsInList();
  // Cancels / posts every table in edit or insert state.
  void CancelDataSetsInList();
  void PostDataSetsInList();
  // The first table of that name (letter case ignored), or null.
  TZelXSDClientDataSet* GetDataSetByName(std::string_view aDatasetName) const;
};

// A name=value list that can also search by value.
class TzelXsdStringList : public TStringList {
  QUORVIX_CLASS(TzelXsdStringList, TStringList)
public:
  // Index of the first line whose value part equals Value (the list's own
  // comparison); lines without the separator are passed over; -1 when none.
  int IndexOfValue(std::string_view Value) const;
};

// One table as scripts handle it. Holds the table weakly: once the table is
// gone (a new generation), its operations raise instead of touching it.
class TzelXsdClientDatasetHandler : public TObject {
  QUORVIX_CLASS(TzelXsdClientDatasetHandler, TObject)
public:
  explicit TzelXsdClientDatasetHandler(TZelXSDClientDataSet* AXsdClientDataSet);

  const std::string& Name() const noexcept { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  // The table, or null once it has been freed.
  TZelXSDClientDataSet* DataSet() const;
  void SetDataSet(TZelXSDClientDataSet* dataSet);

  // The field names joined by ";".
  std::string GetFieldList() const;
  // The field of that name (letter case ignored); EzelXSDException
  // "Campo %s não encontrado" when there is none.
  TField* Campo(std::string_view ANome) const;
  bool CampoExiste(std::string_view ANome) const;
  void Incluir();   // Append
  void Editar();    // Edit
  void Cancelar();  // Cancel
  void Salvar();    // Post
  void First();
  void Next();
  void Prior();
  void Last();
  TDataSetState State() const;
  bool Eof() const;
  int Count() const;  // RecordCount

private:
  TZelXSDClientDataSet& table() const;

  TWeakRef table_;
  std::string name_;
};

// Handlers of a configured dataset; owns them.
class TzelXsdClientDatasetHandlerList : public TComponent {
  QUORVIX_CLASS(TzelXsdClientDatasetHandlerList, TComponent)
public:
  explicit TzelXsdClientDatasetHandlerList(TComponent* owner = nullptr) : TComponent(owner) {}

  // The first handler whose Name is exactly aName, or null.
  TzelXsdClientDatasetHandler* HandlerByName(std::string_view aName) const;
  // The handler named "hndl" + the table's name, created on first use. A
  // handler whose table has been freed is given this table.
  TzelXsdClientDatasetHandler* Load(TZelXSDClientDataSet* XSDClientDataset);
  void Clear() { handlers_.clear(); }
  int Count() const noexcept { return static_cast<int>(handlers_.size()); }
  // The first handler whose table has that name (letter case ignored), or null.
  TzelXsdClientDatasetHandler* HandlerByDataSet(std::string_view aDataSetName) const;
  // EListError outside 0..Count-1.
  TzelXsdClientDatasetHandler* HandlerByIndex(int index) const;

private:
  std::vector<std::unique_ptr<TzelXsdClientDatasetHandler>> handlers_;
};

// The resolved full name of an existing file ("" for ""); raises
// EzelXSDFileNotFound "Arquivo não encontrado: \"%s\"" with the resolved name.
std::string CheckFile(std::string_view aFileName);

}  // namespace quorvix
