#pragma once
// Small builders shared by the dataset tests.

#include <memory>
#include <string>
#include <vector>

#include "platform/db/clientdataset.h"

namespace quorvix::dbtest {

// A dataset with fields defined by definitions: ID integer, NAME string(10),
// VALUE float.
inline std::unique_ptr<TClientDataSet> makePeople(const std::string& name = "cds") {
  auto ds = std::make_unique<TClientDataSet>();
  ds->SetName(name);
  ds->FieldDefs().Add("ID", ftInteger);
  ds->FieldDefs().Add("NAME", ftString, 10);
  ds->FieldDefs().Add("VALUE", ftFloat);
  ds->CreateDataSet();
  return ds;
}

inline void addPerson(TClientDataSet& ds, int id, const std::string& name, double value = 0) {
  ds.Append();
  ds.FieldByName("ID")->SetAsInteger(id);
  ds.FieldByName("NAME")->SetAsString(name);
  ds.FieldByName("VALUE")->SetAsFloat(value);
  ds.Post();
}

// The values of one field over the visible records, first to last; the
// cursor ends after the last record.
inline std::vector<std::string> column(TDataSet& ds, const std::string& field) {
  std::vector<std::string> out;
  ds.First();
  while (!ds.Eof()) {
    out.push_back(ds.FieldByName(field)->AsString());
    ds.Next();
  }
  return out;
}

}  // namespace quorvix::dbtest
