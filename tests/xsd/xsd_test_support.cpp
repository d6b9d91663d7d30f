/*
 * Writes a generated table tree as plain text, so that a test can compare a whole generation with
 * one string. The functions walk tables and fields in the order the generator holds them and sort
 * nothing, so a changed order changes the text as well.
 */
#include "xsd_test_support.h"

#include <fstream>
#include <sstream>

namespace quorvix::xsdtest {

std::string dumpTables(TzelCustomXsdDataset& generator) {
  std::string out;
  TzelXsdDatasetList& list = generator.DataSetList();
  for (int i = 0; i < list.Count(); ++i) {
    TZelXSDClientDataSet* table = list.Items(i);
    // A table without a master source, or whose source has no dataset, prints "-" as its master.
    const TDataSet* master = table->MasterSource() ? table->MasterSource()->DataSet() : nullptr;
    out += "table " + table->Name() + " xpath=" + table->XPath() +
           " master=" + (master ? master->Name() : std::string("-")) +
           " index=" + table->IndexFieldNames() + " masterfields=" + table->MasterFields() + "\n";
    for (TField* field : table->Fields()) {
      IzelXSDField* xsd = XsdFieldOf(field);
      out += "  " + field->FieldName() + " " + field->ClassName() + " label=" + field->DisplayLabel() +
             " size=" + std::to_string(field->Size()) + " xpaths=[" + xsd->GetXPathText() + "]";
      // The link part appears on handle fields only; "-" there means a handle with no linked
      // dataset.
      if (auto* handle = dynamic_cast<TZelHandleField*>(field))
        out += " link=" + (handle->DataSetLink() ? handle->DataSetLink()->Name() : std::string("-"));
      out += "\n";
    }
  }
  return out;
}

std::string fieldNames(const TZelXSDClientDataSet& table) {
  std::string out;
  for (TField* field : table.Fields()) {
    if (!out.empty()) out += ",";
    out += field->FieldName();
  }
  return out;
}

std::string tableNames(TzelCustomXsdDataset& generator) {
  std::string out;
  for (int i = 0; i < generator.DataSetList().Count(); ++i) {
    if (!out.empty()) out += ",";
    out += generator.DataSetList().Items(i)->Name();
  }
  return out;
}

}  // namespace quorvix::xsdtest
