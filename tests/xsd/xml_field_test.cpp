// The template members of the XSD string field.

#include <gtest/gtest.h>

#include "errors/zelException.h"
#include "xsd/zelXsdClientDataSet.h"

namespace quorvix {
namespace {

// Builds a one-field table with an appended row that is still being edited, so that a test can set
// a value, give the field a list of allowed values and check one against the other. The field is
// named and sized before it is attached to the table, and attached before CreateDataSet builds the
// table from it.
struct OneField {
  TClientDataSet table;
  TZelXSDStringField* field = new TZelXSDStringField();
  OneField() {
    field->SetFieldName("Uf");
    field->SetDisplayLabel("Estado");
    field->SetSize(20);
    field->SetDataSet(&table);
    table.CreateDataSet();
    table.Append();
  }
  void set(const std::string& v) { field->SetAsString(v); }
};

TEST(XmlField, SetEnumAppendsTheValuesAsTheyAre) {
  OneField t;
  t.field->SetEnum("SP,RJ,MG");
  EXPECT_EQ(t.field->GetEnumText(), "SP\r\nRJ\r\nMG\r\n");
  t.field->SetEnum("PR");
  EXPECT_EQ(t.field->AllowedValues().Count(), 4);
  // The text is split at the comma alone, so the blank stays in the value: A becomes item 4 and B
  // with its leading blank item 5.
  t.field->SetEnum("A, B");
  EXPECT_EQ(t.field->AllowedValues()[5], " B");
}

TEST(XmlField, ValidarConteudo) {
  OneField t;
  t.field->SetDica("use a sigla");
  t.field->ValidarConteudo();  // no list: anything goes
  t.field->SetEnum("SP, RJ");
  t.set("sp");
  t.field->ValidarConteudo();  // letter case ignored
  t.set("");
  t.field->ValidarConteudo();  // empty always passes
  t.set("RJ");                 // listed only as " RJ"
  try {
    t.field->ValidarConteudo();
    FAIL();
  } catch (const EzelDataSetException& e) {
    EXPECT_EQ(e.Message(), "Conte\xFA" "do RJ \xE9 inv\xE1lido para o campo Uf [Estado].\r\nDica: use a sigla");
  }
}

TEST(XmlField, AnEmptyEnumAdmitsOnlyEmptyValues) {
  OneField t;
  t.field->SetEnum("");
  // An empty text still adds one item, the empty string. The list therefore counts as present and
  // x is refused.
  ASSERT_EQ(t.field->AllowedValues().Count(), 1);
  EXPECT_EQ(t.field->AllowedValues()[0], "");
  t.set("x");
  EXPECT_THROW(t.field->ValidarConteudo(), EzelDataSetException);
}

}  // namespace
}  // namespace quorvix
