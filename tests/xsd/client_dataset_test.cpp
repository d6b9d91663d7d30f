// XSD fields, the numbering tables and the lists and handlers around them.

#include <gtest/gtest.h>

#include <memory>

#include "errors/zelException.h"
#include "platform/rtl/classes/files.h"
#include "utils/zelUtils.h"
#include "xsd/zelXsdClientDataSet.h"
#include "xsd_test_support.h"

namespace quorvix {
namespace {

// Builds tables in code and checks how TZelXSDClientDataSet numbers and links its records, then
// how the lists and handlers around it behave. The helper creates a field, names it and attaches
// it to its table; the tests do this before CreateDataSet when they need records. Tree uses it to
// join a detail D to a master M through HANDLE_M. On Append, a handle field linked to its own
// table takes a new number, while one linked to another table takes that table's current HANDLE.
// Handlers are looked up by table name and pass operations on to the table bound to them.
template <class F>
F* addField(TZelXSDClientDataSet& table, const std::string& name) {
  auto* field = new F(&table);
  field->SetName(name);
  field->SetFieldName(name);
  field->SetDataSet(&table);
  return field;
}

// A master table M and a detail table D linked as the generator links them.
struct Tree {
  // Both tables are registered here, and Tree deletes neither of them itself.
  TzelXsdDatasetList list;
  TZelXSDClientDataSet* master = new TZelXSDClientDataSet();
  TZelXSDClientDataSet* detail = new TZelXSDClientDataSet();
  Tree() {
    list.Add(master);
    list.Add(detail);
    master->SetName("M");
    detail->SetName("D");
    addField<TZelHandleField>(*master, "HANDLE")->SetDataSetLink(master);
    addField<TZelXSDStringField>(*master, "Campo2")->GetXPath().Add("M/Valor");
    addField<TZelHandleField>(*detail, "HANDLE")->SetDataSetLink(detail);
    // The link to master makes this field copy the parent's number, whereas HANDLE above is linked
    // to its own table and receives a fresh one.
    addField<TZelHandleField>(*detail, "HANDLE_M")->SetDataSetLink(master);
    addField<TZelXSDStringField>(*detail, "Campo3")->GetXPath().Add("M/D/Valor");
    // Together with the index and master fields set next, this limits the detail to rows whose
    // HANDLE_M equals the master's current HANDLE. Moving the master therefore changes the
    // detail's RecordCount.
    detail->SetMasterSource(master->DataSource());
    detail->SetIndexFieldNames("HANDLE_M");
    detail->SetMasterFields("HANDLE");
    detail->CreateDataSet();
    master->CreateDataSet();
  }
};

TEST(XsdFields, DefaultsOfTheFieldClasses) {
  TZelXSDClientDataSet table;
  TZelXSDStringField text(&table);
  TZelFieldLink link(&table);
  TZelHandleField handle(&table);
  TZelXSDCurrencyField money(&table);
  TZelXSDDateTimeField date(&table);
  EXPECT_TRUE(text.GenerateFieldInXML());
  EXPECT_TRUE(money.GetGenerateFieldInXML());
  EXPECT_TRUE(date.GetGenerateFieldInXML());
  // Link and handle fields stay out of the XML by default, unlike the three value fields above.
  EXPECT_FALSE(link.GenerateFieldInXML());
  EXPECT_FALSE(handle.GenerateFieldInXML());
  EXPECT_EQ(handle.DataSetLink(), nullptr);
  EXPECT_EQ(text.XPath().Count(), 0);
  EXPECT_FALSE(text.GeraTagVazia());
  EXPECT_EQ(text.GetEnumText(), "");

  TStringList paths;
  paths.Add("a/b");
  paths.Add("c/d");
  text.SetXPath(paths);
  // Emptying the source list shows whether the field kept its own paths or merely a reference.
  paths.Clear();
  EXPECT_EQ(text.XPath().Count(), 2);  // a copy
  EXPECT_EQ(text.XPathText(), "a/b,c/d");
}

TEST(XsdFields, ExtractXpathText) {
  TStringList list;
  EXPECT_EQ(ExtractXpathText(list), "");
  list.Add("a b/c");
  // The delimited form wraps this entry in quotes and doubles the inner ones. All of them are then
  // removed, so quotes that belong to a path do not survive.
  list.Add("say \"x\"");
  list.Add("d");
  // Quoted where the delimited form needs it, then every quote removed.
  EXPECT_EQ(ExtractXpathText(list), "a b/c,say x,d");
}

TEST(XsdFields, InterfaceOfAFieldWithoutItRaises) {
  TZelXSDClientDataSet table;
  TStringField plain(&table);
  EXPECT_THROW(XsdFieldOf(&plain), EIntfCastError);
  // Null passes through as null; only an existing field without the interface raises.
  EXPECT_EQ(XsdFieldOf(nullptr), nullptr);
}

TEST(XsdClientDataSet, NumbersRecordsForTheLifeOfTheTable) {
  Tree t;
  for (int i = 0; i < 3; ++i) {
    t.master->Append();
    t.master->Post();
  }
  EXPECT_EQ(t.master->FieldByName("HANDLE")->AsInteger(), 3);
  t.master->First();
  EXPECT_EQ(t.master->FieldByName("HANDLE")->AsInteger(), 1);
  // Emptying the table removes the rows but does not restart the numbering, so the next record
  // gets 4, not 1.
  t.master->EmptyDataSet();
  t.master->Append();
  EXPECT_EQ(t.master->FieldByName("HANDLE")->AsInteger(), 4);
  t.master->Cancel();
  // The cancelled record had already taken number 4, and cancelling does not give it back.
  EXPECT_EQ(t.master->LastHandle(), 4);
}

TEST(XsdClientDataSet, AChildOfAnEmptyParentCreatesTheParentRecordFirst) {
  Tree t;
  // The master has no row to link to, so this call appends and posts one there before numbering
  // the child. The master ends in browse state with HANDLE 1.
  t.detail->Append();
  EXPECT_EQ(t.master->RecordCount(), 1);
  EXPECT_EQ(t.master->State(), dsBrowse);
  EXPECT_EQ(t.master->FieldByName("HANDLE")->AsInteger(), 1);
  EXPECT_EQ(t.detail->FieldByName("HANDLE")->AsInteger(), 1);
  EXPECT_EQ(t.detail->FieldByName("HANDLE_M")->AsInteger(), 1);
  t.detail->Post();

  // A second parent row: its children follow it.
  t.master->Append();
  t.master->Post();
  t.detail->Append();
  t.detail->Post();
  t.detail->Append();
  t.detail->Post();
  // Three detail rows are stored by now, but the master stands on HANDLE 2, so only the two with
  // HANDLE_M 2 are counted. After First, the single row with HANDLE_M 1 remains.
  EXPECT_EQ(t.detail->RecordCount(), 2);
  EXPECT_EQ(t.detail->FieldByName("HANDLE_M")->AsInteger(), 2);
  t.master->First();
  EXPECT_EQ(t.detail->RecordCount(), 1);
}

TEST(XsdClientDataSet, AHandleFieldLinkedToATableWithoutCurrentHandleKeepsItsValue) {
  Tree t;
  TZelXSDClientDataSet other;
  other.SetName("O");
  addField<TZelHandleField>(other, "HANDLE")->SetDataSetLink(&other);
  other.CreateDataSet();  // empty: no current HANDLE
  TZelXSDClientDataSet table;
  table.SetName("T");
  addField<TZelHandleField>(table, "HANDLE")->SetDataSetLink(&table);
  TZelHandleField* linked = addField<TZelHandleField>(table, "HANDLE_O");
  linked->SetDataSetLink(&other);
  table.CreateDataSet();
  table.Append();
  // With no current number to copy, the linked field stays null and the append still succeeds. The
  // table's own HANDLE is numbered as usual.
  EXPECT_TRUE(linked->IsNull());
  EXPECT_EQ(table.FieldByName("HANDLE")->AsInteger(), 1);
}

TEST(XsdClientDataSet, InsertionErrors) {
  {
    // No field named Handle.
    TZelXSDClientDataSet table;
    addField<TZelXSDStringField>(table, "Campo1");
    table.CreateDataSet();
    EXPECT_THROW(table.Append(), EDatabaseError);
  }
  {
    // The master is no XSD table.
    TClientDataSet plain;
    // The master has a HANDLE field of its own, so the exception raised below comes from the class
    // of the table and not from a missing field.
    auto* id = new TIntegerField(&plain);
    id->SetFieldName("HANDLE");
    id->SetDataSet(&plain);
    plain.CreateDataSet();
    TDataSource source;
    source.SetDataSet(&plain);
    TZelXSDClientDataSet table;
    addField<TZelHandleField>(table, "HANDLE")->SetDataSetLink(&table);
    table.SetMasterSource(&source);
    table.CreateDataSet();
    EXPECT_THROW(table.Append(), EInvalidCast);
    // The failed append must not leave a half-made row behind.
    EXPECT_EQ(table.RecordCount(), 0);
    table.SetMasterSource(nullptr);
  }
}

TEST(XsdClientDataSet, FindFieldByXPathIgnoresLetterCase) {
  Tree t;
  EXPECT_EQ(t.master->FindFieldByXPath("m/valor"), t.master->FieldByName("Campo2"));
  // An unknown path gives null, so callers have to check the result before using it.
  EXPECT_EQ(t.master->FindFieldByXPath("M/Outro"), nullptr);
}

TEST(XsdClientDataSet, FindFieldByXPathOverAFieldWithoutInterfaceRaises) {
  TZelXSDClientDataSet table;
  auto* plain = new TStringField(&table);
  plain->SetFieldName("Plain");
  plain->SetDataSet(&table);
  // The lookup asks each field it visits for its paths, so a field without the interface raises
  // instead of being skipped.
  EXPECT_THROW(table.FindFieldByXPath("x"), EIntfCastError);
}

// The kinds taken once per field list follow fields removed and added
// after they were first asked for (the field list tells no one).
TEST(XsdClientDataSet, FieldKindsFollowAChangedFieldList) {
  TZelXSDClientDataSet table;
  TField* text = addField<TZelXSDStringField>(table, "Texto");
  addField<TZelFieldLink>(table, "Filho");
  ASSERT_EQ(table.XsdFields().size(), 2u);
  // Entries follow the order of the field list, so index 1 is the link field added second.
  EXPECT_TRUE(table.XsdFields()[1].link);
  EXPECT_EQ(table.XsdFields()[0].Xsd(), XsdFieldOf(text));

  // One field goes and another comes, so the count is two again. A stale list of kinds could not
  // be noticed by its size, which is why the entries themselves are compared.
  delete table.FieldByName("Filho");
  auto* handle = addField<TZelHandleField>(table, "HANDLE");
  handle->SetDataSetLink(&table);
  ASSERT_EQ(table.XsdFields().size(), 2u);
  EXPECT_FALSE(table.XsdFields()[1].link);
  EXPECT_EQ(table.XsdFields()[1].handle, handle);

  // Detaches the field before deleting it, a second way of leaving the list. HANDLE moves to index
  // 0 and the plain field added below lands at index 1.
  table.FieldByName("Texto")->SetDataSet(nullptr);
  delete text;
  auto* plain = new TStringField(&table);
  plain->SetFieldName("Plain");
  plain->SetDataSet(&table);
  ASSERT_EQ(table.XsdFields().size(), 2u);
  // Collecting the kinds tolerates a field without the interface and records null; the exception
  // comes only when Xsd() is asked for it.
  EXPECT_EQ(table.XsdFields()[1].xsd, nullptr);
  EXPECT_THROW(table.XsdFields()[1].Xsd(), EIntfCastError);
  EXPECT_THROW(table.FindFieldByXPath("x"), EIntfCastError);
}

TEST(XsdClientDataSet, ChoosesXsdFieldClassesForFieldDefinitions) {
  TZelXSDClientDataSet table;
  EXPECT_EQ(table.GetFieldClass(ftString), TFieldClass::Of<TZelXSDStringField>());
  EXPECT_EQ(table.GetFieldClass(ftWideString), TFieldClass::Of<TZelXSDStringField>());
  EXPECT_EQ(table.GetFieldClass(ftWord), TFieldClass::Of<TZelXSDIntegerField>());
  EXPECT_EQ(table.GetFieldClass(ftBCD), TFieldClass::Of<TZelXSDCurrencyField>());
  EXPECT_EQ(table.GetFieldClass(ftTimeStamp), TFieldClass::Of<TZelXSDDateTimeField>());
  // A type without an XSD class of its own gets whatever the base table would choose.
  EXPECT_EQ(table.GetFieldClass(ftBoolean), TClientDataSet().GetFieldClass(ftBoolean));
}

TEST(XsdDatasetList, ListOperations) {
  Tree t;
  EXPECT_EQ(t.list.GetDataSetByName("d"), t.detail);
  EXPECT_EQ(t.list.GetDataSetByName("X"), nullptr);
  t.master->Append();
  t.master->Post();
  t.detail->Append();
  t.detail->FieldByName("Campo3")->SetAsString("x");
  // The master is now in edit state while the detail still holds an unposted insert, so one call
  // has to settle both.
  t.master->Edit();
  t.list.PostDataSetsInList();
  EXPECT_EQ(t.master->State(), dsBrowse);
  EXPECT_EQ(t.detail->State(), dsBrowse);
  EXPECT_EQ(t.detail->RecordCount(), 1);
  t.detail->Edit();
  t.list.CancelDataSetsInList();
  EXPECT_EQ(t.detail->State(), dsBrowse);
  t.list.CleanDataSetsInList();
  EXPECT_EQ(t.master->RecordCount(), 0);
  // The link to an emptied master could hide detail rows from RecordCount, so the detail is
  // checked through StoreRecordCount.
  EXPECT_EQ(t.detail->StoreRecordCount(), 0);
}

TEST(XsdDatasetList, ATableFreedElsewhereLeavesTheList) {
  TzelXsdDatasetList list;
  auto* a = new TZelXSDClientDataSet();
  list.Add(a);
  list.Add(new TZelXSDClientDataSet());
  // Deleting the table takes its entry out of the list. The second table moves from index 1 to 0,
  // which makes Items(1) out of range.
  delete a;
  EXPECT_EQ(list.Count(), 1);
  EXPECT_THROW(list.Items(1), EListError);
}

TEST(XsdStringList, IndexOfValue) {
  TzelXsdStringList list;
  list.Add("semvalor");
  list.Add("a=Um");
  list.Add("b=dois");
  // Only the text after the equals sign is compared, ignoring case, but the index counts every
  // entry. "semvalor" occupies index 0, so "b=dois" is found at 2.
  EXPECT_EQ(list.IndexOfValue("DOIS"), 2);
  EXPECT_EQ(list.IndexOfValue("um"), 1);
  // An entry without an equals sign has no value, so even its full text does not match.
  EXPECT_EQ(list.IndexOfValue("semvalor"), -1);
  EXPECT_EQ(list.IndexOfValue("tres"), -1);
}

TEST(XsdHandlers, OneHandlerPerTableName) {
  Tree t;
  TzelXsdClientDatasetHandlerList handlers;
  TzelXsdClientDatasetHandler* h = handlers.Load(t.master);
  EXPECT_EQ(h->Name(), "hndlM");
  EXPECT_EQ(handlers.Load(t.master), h);
  TZelXSDClientDataSet sameName;
  sameName.SetName("M");
  // Name decides, not identity: a second table called M gets the existing handler, which stays
  // bound to the first table while that one lives.
  EXPECT_EQ(handlers.Load(&sameName), h);
  EXPECT_EQ(h->DataSet(), t.master);
  EXPECT_EQ(handlers.HandlerByName("hndlM"), h);
  // Lookup by handler name is case-sensitive, whereas lookup by table name, just below, is not.
  EXPECT_EQ(handlers.HandlerByName("hndlm"), nullptr);
  EXPECT_EQ(handlers.HandlerByDataSet("m"), h);
  EXPECT_EQ(handlers.Count(), 1);
  EXPECT_EQ(handlers.HandlerByIndex(0), h);
  EXPECT_THROW(handlers.HandlerByIndex(1), EListError);
  handlers.Clear();
  EXPECT_EQ(handlers.Count(), 0);
}

TEST(XsdHandlers, OperationsReachTheTable) {
  Tree t;
  TzelXsdClientDatasetHandlerList handlers;
  TzelXsdClientDatasetHandler* h = handlers.Load(t.master);
  EXPECT_EQ(h->GetFieldList(), "HANDLE;Campo2");
  EXPECT_TRUE(h->CampoExiste("campo2"));
  EXPECT_FALSE(h->CampoExiste("Campo9"));
  h->Incluir();
  EXPECT_EQ(h->State(), dsInsert);
  h->Campo("CAMPO2")->SetAsString("x");
  h->Salvar();
  // This second insert is cancelled, so Count sees only the record saved before it.
  h->Incluir();
  h->Cancelar();
  EXPECT_EQ(h->Count(), 1);
  h->First();
  EXPECT_FALSE(h->Eof());
  h->Next();
  // With a single record, one Next is enough to reach the end. Editar still works there because
  // the cursor stays on the last record.
  EXPECT_TRUE(h->Eof());
  h->Editar();
  EXPECT_EQ(h->State(), dsEdit);
  h->Cancelar();
  try {
    h->Campo("Nada");
    // Leaves the test at once if no exception came; the catch block then never runs.
    FAIL();
  } catch (const EzelXSDException& e) {
    EXPECT_EQ(e.Message(), "Campo Nada n\xE3o encontrado");
  }
}

TEST(XsdHandlers, AHandlerOutlivingItsTableRaisesAndIsRebound) {
  TzelXsdClientDatasetHandlerList handlers;
  auto table = std::make_unique<TZelXSDClientDataSet>();
  table->SetName("T");
  TzelXsdClientDatasetHandler* h = handlers.Load(table.get());
  // Destroys the table while the handler lives on in the list. The handler must then report null
  // and raise on use instead of reaching into freed memory.
  table.reset();
  EXPECT_EQ(h->DataSet(), nullptr);
  EXPECT_THROW(h->Count(), EzelXSDException);
  TZelXSDClientDataSet again;
  again.SetName("T");
  // The name T still finds the old handler. Since its table is gone, it is bound to the new one,
  // so pointers to the handler held by callers stay usable.
  EXPECT_EQ(handlers.Load(&again), h);
  EXPECT_EQ(h->DataSet(), &again);
}

TEST(CheckFile, ResolvesExistingFilesAndRaisesForMissingOnes) {
  // An empty path is returned as it is and does not count as a missing file.
  EXPECT_EQ(CheckFile(""), "");
  const std::string existing = xsdtest::fixture("basic.xsd");
  EXPECT_EQ(CheckFile(existing), existing);
  const std::string missing = xsdtest::fixture("nada.xsd");
  try {
    CheckFile(missing);
    FAIL();
  } catch (const EzelXSDFileNotFound& e) {
    // The message quotes the path exactly as it was passed in.
    EXPECT_EQ(e.Message(), "Arquivo n\xE3o encontrado: \"" + missing + "\"");
  }
}

}  // namespace
}  // namespace quorvix
