#pragma once
// Helpers of the reader, writer and configured-dataset tests.

#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/exception.h"
#include "support/scratch.h"
#include "xsd/zelPsXsdDataset.h"
#include "xsd/zelXsdDataset.h"
#include "xsd_test_support.h"

namespace quorvix::xsdtest {

inline std::string engineFixture(const std::string& name) { return fixture("engine/" + name); }

// A script-facing dataset configured from a section of engine/lote.ini, tables generated.
inline std::unique_ptr<ps::TzelPsXSDDataset> loteDataset(const std::string& section = "Default") {
  return std::unique_ptr<ps::TzelPsXSDDataset>(
      ps::TzelPsXSDDataset::Criar2(nullptr, engineFixture("lote.ini"), section, true));
}

// The message of what fn raises ("" when it raises nothing); the class name
// goes to *className when given.
inline std::string raised(const std::function<void()>& fn, std::string* className = nullptr) {
  try {
    fn();
  } catch (const Exception& e) {
    if (className) *className = e.ClassName();
    return e.Message();
  }
  return "";
}

// Values of one field over a table's visible rows, joined by "|".
std::string column(TZelXSDClientDataSet& table, const std::string& field);
// The same over all rows of the table, whatever its parent row (the link to
// the parent is restored afterwards).
std::string allRows(TZelXSDClientDataSet& table, const std::string& field);
// Canonical text of an XML document: elements with namespace URI and local
// name, attributes sorted (declarations left out), text kept unless it is
// white space only. Two documents with the same infoset give the same text.
std::string canonical(const std::string& ansiXml);

}  // namespace quorvix::xsdtest
