// The template dataset: loading a template, documents, records, numbering,
// master/detail and rendering.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "datasets/zelXMLDataSet.h"
#include "errors/zelException.h"
#include "template_support.h"

namespace quorvix {
namespace {

// Part A (top level), part B (detail of A through handle_a), part c (lower
// case: no call finds it). Valor_1 has no tamanho (takes Numero's 15), B's
// handle neither (takes A's last, 40, across parts). The file is UTF-8.
const char* const kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<documento>
  <A>
    <campos>
      <c nome="handle" tamanho="10"/>
      <c nome="Numero" tamanho="15" requerido="s" visible="s" tpnode="elemento" dica="o lote" display="N)"
                              "\xC3\xBA"
                              R"(mero"/>
      <c nome="Valor_1" visible="s" tpnode="elemento"/>
      <c nome="Uf" tamanho="2" visible="s" enum="SP,RJ" dica="sigla"/>
      <c nome="Obs" tamanho="40" visible="s" tagvazia="s" requerido="n"/>
    </campos>
    <ligacao/>
  </A>
  <B>
    <campos>
      <c nome="handle"/>
      <c nome="handle_a" tamanho="10"/>
      <c nome="Item" visible="s" tpnode="elemento"/>
      <c nome="Oculto" visible="n"/>
    </campos>
    <ligacao mastersource="a" masterfield="handle" keyfield="handle_a"/>
  </B>
  <c>
    <campos><c nome="handle"/></campos>
    <ligacao/>
  </c>
</documento>
)";

// Checks the template dataset from loading to XML output; expected texts are Windows-1252 although
// the template is UTF-8. Loading gives open, empty parts. Incluir then empties them and opens a
// record in A, IncluirPart opens one in a named part, SalvarPart posts it, and PartXml, FieldXml
// and ExpandTemplate render current values. Tests on kTemplate use a fresh Loaded, so numbering
// starts at 1. It sets the links before loading, and its pointers to A and B hold for that load
// only.
struct Loaded {
  TzelXMLDataSet ds;
  TXmlDataSet* a = nullptr;
  TXmlDataSet* b = nullptr;
  explicit Loaded(bool links = false) {
    ds.SetMasterDetailLinks(links);
    ds.SetXMLDicionario(testing::writeScratch("lote.xml", kTemplate));
    a = ds.FindDataSet("A");
    b = ds.FindDataSet("B");
  }
  void set(const std::string& field, const std::string& value) { ds.Campo(field)->SetAsString(value); }
};

// The message of the exception fn raises, checked against the expected class.
template <class E>
std::string messageOf(const std::function<void()>& fn) {
  // E is caught first, and a class derived from it also matches. Another exception comes back
  // behind a prefix and a silent fn as "no exception", so both fail the caller's comparison with a
  // readable text.
  try {
    fn();
  } catch (const E& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return std::string("other exception: ") + e.what();
  }
  return "no exception";
}

TEST(XmlDataSetTemplate, BuildsPartsAndFieldsFromTheDeclarations) {
  Loaded t;
  ASSERT_EQ(t.ds.PartCount(), 3);
  EXPECT_EQ(t.ds.Part(0)->Name(), "A");
  EXPECT_EQ(t.ds.Part(2)->Name(), "c");
  EXPECT_TRUE(t.a->Active());
  EXPECT_EQ(t.a->RecordCount(), 0);

  struct Case {
    const char* field;
    int size;
    bool required, visible, emptyTag;
    const char* tpNode;
    const char* label;
    const char* hint;
    const char* allowed;
  };
  // What absent attributes give: no tamanho repeats the size declared before (Valor_1 15 from
  // Numero, Item and Oculto 10 from handle_a), no display makes the field name the label, and no
  // visible or requerido means false. The enum SP,RJ comes back one value to a line, each ended by
  // CR LF, and the UTF-8 accent in Numero's label arrives as the single byte FA.
  const Case cases[] = {
      {"handle", 10, false, false, false, "", "handle", "", ""},
      {"Numero", 15, true, true, false, "elemento", "N\xFAmero", "o lote", ""},
      {"Valor_1", 15, false, true, false, "elemento", "Valor_1", "", ""},
      {"Uf", 2, false, true, false, "", "Uf", "sigla", "SP\r\nRJ\r\n"},
      {"Obs", 40, false, true, true, "", "Obs", "", ""},
      {"Item", 10, false, true, false, "elemento", "Item", "", ""},
      {"Oculto", 10, false, false, false, "", "Oculto", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    TXmlField* f = t.ds.Campo(c.field);
    EXPECT_EQ(f->Size(), c.size);
    EXPECT_EQ(f->Required(), c.required);
    EXPECT_EQ(f->Visible(), c.visible);
    EXPECT_EQ(f->GeraTagVazia(), c.emptyTag);
    EXPECT_EQ(f->TpNode(), c.tpNode);
    EXPECT_EQ(f->DisplayLabel(), c.label);
    EXPECT_EQ(f->Dica(), c.hint);
    EXPECT_EQ(f->GetEnumText(), c.allowed);
  }
  // B's handle takes the size of the declaration before it, in part A.
  EXPECT_EQ(t.b->FieldByName("handle")->Size(), 40);
  EXPECT_EQ(t.b->FieldByName("handle")->Name(), "Bhandle");
  EXPECT_EQ(t.a->XMLMasterSource(), "");
  EXPECT_EQ(t.b->XMLMasterSource(), "a");
  EXPECT_EQ(t.b->XMLMasterField(), "handle");
  EXPECT_EQ(t.b->XMLKeyField(), "handle_a");
}

// One dataset takes all three failures in turn, so a failed load must leave it able to try the
// next file. A size that is not a number surfaces as EConvertError with just the bad text, not as
// a template error naming the path.
TEST(XmlDataSetTemplate, FileErrors) {
  const std::string missing = (testsupport::sharedDir("datasets") / "nao_existe.xml").string();
  const std::string broken = testing::writeScratch("quebrado.xml", "<documento><A></documento>");
  const std::string badSize =
      testing::writeScratch("tamanho.xml", "<d><A><campos><c nome=\"handle\" tamanho=\"dez\"/></campos><l/></A></d>");
  TzelXMLDataSet ds;
  EXPECT_EQ(messageOf<EzelDataSetFileNotFoundException>([&] { ds.SetXMLDicionario(missing); }),
            "Arquivo:  " + missing + " n\xE3o encontrado.");
  EXPECT_EQ(messageOf<EzelDataSetLoadTemplateException>([&] { ds.SetXMLDicionario(broken); }),
            "Erro no arquivo " + broken + " .");
  EXPECT_EQ(messageOf<EConvertError>([&] { ds.SetXMLDicionario(badSize); }), "'dez' is not a valid integer value");
}

TEST(XmlDataSetTemplate, LoadingAgainReplacesTheParts) {
  Loaded t;
  t.ds.SetXMLDicionario(testing::writeScratch("so_x.xml", "<d><X><campos><c nome=\"handle\"/></campos><l/></X></d>"));
  ASSERT_EQ(t.ds.PartCount(), 1);
  EXPECT_EQ(t.ds.Part(0)->Name(), "X");
  t.ds.SetXMLDicionario("");  // an empty name keeps the parts
  EXPECT_EQ(t.ds.PartCount(), 1);
}

// FindDataSet upper-cases the name it is given and compares it exactly with the part names: a
// becomes A and matches, while c becomes C and misses the part named c. The message shows the
// upper-cased name, so zz is reported as ZZ.
TEST(XmlDataSetLookup, FindDataSetAndCampo) {
  Loaded t;
  EXPECT_EQ(t.ds.FindDataSet("a"), t.a);
  struct Case {
    const char* name;
    const char* message;
  };
  for (const Case& c : {Case{"c", "Parte C n\xE3o encontrada."}, Case{"C", "Parte C n\xE3o encontrada."},
                        Case{"zz", "Parte ZZ n\xE3o encontrada."}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(messageOf<EzelDataSetException>([&] { t.ds.FindDataSet(c.name); }), c.message);
  }
  EXPECT_EQ(t.ds.Campo("numero"), t.a->FieldByName("Numero"));
  EXPECT_EQ(t.ds.Campo("ITEM"), t.b->FieldByName("Item"));
  // The first part in order wins for a name both have.
  EXPECT_EQ(t.ds.Campo("handle"), t.a->FieldByName("handle"));
  EXPECT_EQ(messageOf<EzelDataSetFieldNotFoundException>([&] { t.ds.Campo("Nada"); }),
            "Campo Nada n\xE3o encontrado");
}

// Follows two documents through numbering. Handles are counted per part and outlive the document:
// A gets 1 and then 2, B gets 1 and 2 in the first and 3 in the second. The master/detail links
// are off here, so handle_a is filled by IncluirPart itself from the current handle of A.
TEST(XmlDataSetDocument, IncluirNumbersRecordsAndDetailsTakeTheMasterKey) {
  Loaded t;
  t.ds.Incluir();
  EXPECT_EQ(t.a->State(), dsInsert);
  EXPECT_EQ(t.a->FieldByName("handle")->AsString(), "1");
  EXPECT_EQ(t.b->State(), dsBrowse);
  EXPECT_EQ(t.b->RecordCount(), 0);

  t.set("Numero", "7");
  t.ds.IncluirPart("b");
  EXPECT_EQ(t.b->State(), dsInsert);
  EXPECT_EQ(t.b->FieldByName("handle_a")->AsString(), "1");
  t.set("Item", "primeiro");
  t.ds.IncluirPart("B");  // posts the first, opens a second
  EXPECT_EQ(t.b->RecordCount(), 1);
  EXPECT_EQ(t.b->FieldByName("handle")->AsString(), "2");
  t.set("Item", "segundo");
  t.ds.SalvarPart("B");
  t.ds.SalvarPart("A");
  EXPECT_EQ(t.b->RecordCount(), 2);
  EXPECT_EQ(t.a->RecordCount(), 1);

  // The next document empties every part; numbers go on.
  t.ds.Incluir();
  EXPECT_EQ(t.a->RecordCount(), 0);
  EXPECT_EQ(t.b->RecordCount(), 0);
  EXPECT_EQ(t.a->FieldByName("handle")->AsString(), "2");
  t.ds.IncluirPart("B");
  EXPECT_EQ(t.b->FieldByName("handle")->AsString(), "3");
  EXPECT_EQ(t.b->FieldByName("handle_a")->AsString(), "2");
  // A stands at 2 after two Incluir calls and B at 3 after three IncluirPart calls. c has also
  // reached 2, though the test adds nothing to it by name.
  EXPECT_EQ(t.ds.HandleCounters().Text(), "A=2\r\nc=2\r\nB=3\r\n");
  EXPECT_EQ(t.ds.NextHandle(t.b, false), 3);
}

TEST(XmlDataSetDocument, IncluirPartDropsARecordWithoutContent) {
  struct Case {
    const char* what;
    std::function<void(Loaded&)> fill;
    int records;
  };
  // The first IncluirPart already fills handle and handle_a, so the record holds values even when
  // the case fills nothing; it takes a filled visible field to keep it. Oculto is declared hidden
  // and handle_a declares no visible at all, so neither counts.
  const Case cases[] = {
      {"nothing filled", [](Loaded&) {}, 0},
      {"only a hidden field", [](Loaded& t) { t.set("Oculto", "x"); }, 0},
      {"only the key field", [](Loaded& t) { t.b->FieldByName("handle_a")->SetAsString("9"); }, 0},
      {"a visible field", [](Loaded& t) { t.set("Item", "x"); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded t;
    t.ds.Incluir();
    t.ds.IncluirPart("B");
    c.fill(t);
    // This second call settles the open record: it posts it, giving a count of 1, or drops it,
    // giving 0. The record it then opens is not in the count.
    t.ds.IncluirPart("B");
    EXPECT_EQ(t.b->RecordCount(), c.records);
  }
}

TEST(XmlDataSetDocument, PostingChecksRequiredAndAllowedValues) {
  const std::string required = "O Campo [Numero] referente a [N\xFAmero] deve ser preenchido.\r\nDica: o lote";
  struct Case {
    const char* numero;
    const char* uf;
    const char* message;  // "" when the post succeeds
  };
  // Null, empty and blank text fail the required check with the same message. rj passes against
  // SP,RJ, so allowed values match in either letter case, and a null Uf passes because the field
  // is not required. The message literal is split after \xFA because the d that follows is a hex
  // digit and would join the escape.
  const Case cases[] = {
      {nullptr, "SP", required.c_str()},
      {"", "SP", required.c_str()},
      {"   ", "SP", required.c_str()},
      {"7", "MG", "Conte\xFA" "do MG \xE9 inv\xE1lido para o campo Uf [Uf].\r\nDica: sigla"},
      {"7", "rj", ""},
      {"7", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.numero ? c.numero : "(null)");
    Loaded t;
    t.ds.Incluir();
    if (c.numero) t.set("Numero", c.numero);
    if (c.uf) t.set("Uf", c.uf);
    if (*c.message) {
      EXPECT_EQ(messageOf<EzelDataSetException>([&] { t.ds.SalvarPart("A"); }), c.message);
      EXPECT_EQ(t.a->State(), dsInsert);  // the record stays open
    } else {
      t.ds.SalvarPart("A");
      EXPECT_EQ(t.a->RecordCount(), 1);
    }
  }
}

TEST(XmlDataSetDocument, ClearDataSetsRefusesAPartThatKeepsRecords) {
  Loaded t;
  // A part that fills itself again on opening cannot be emptied.
  TXmlDataSet* c = t.ds.Part(2);
  // c has been open since loading, so the handler first runs when ClearDataSets opens it again;
  // the record it appends is what makes the check fail.
  c->SetAfterOpen([](TDataSet* ds) { ds->AppendRecord({}); });
  EXPECT_EQ(messageOf<EzelDataSetException>([&] { t.ds.ClearDataSets(); }),
            "Erro ao Liberar mem\xF3ria para pr\xF3xima NFe em (c) ");
  // Incluir ends silently: A (before c) was emptied, no record was opened.
  t.ds.Incluir();
  EXPECT_EQ(t.a->State(), dsBrowse);
}

// Enters two masters with the links off: handle 1 with details a1 and a2, handle 2 with b1, tied
// by the handle_a each detail took. Links on narrow B to the details of the current A record, 2
// and then 1; links off show all 3 again.
TEST(XmlDataSetDocument, MasterDetailLinks) {
  Loaded t;
  t.ds.Incluir();
  t.set("Numero", "1");
  for (const char* item : {"a1", "a2"}) {
    t.ds.IncluirPart("B");
    t.set("Item", item);
  }
  t.ds.SalvarPart("B");
  t.ds.IncluirPart("A");
  t.set("Numero", "2");
  t.ds.IncluirPart("B");
  t.set("Item", "b1");
  t.ds.SalvarPart("B");
  t.ds.SalvarPart("A");

  t.ds.SetMasterDetailLinks(true);
  EXPECT_EQ(t.b->MasterSource(), t.a->DataSource());
  EXPECT_EQ(t.b->IndexFieldNames(), "handle_a");
  t.a->First();
  EXPECT_EQ(t.b->RecordCount(), 2);
  // B holds two records here but the marker renders just the current one, a1; moving A puts B on
  // the first of its new details.
  EXPECT_EQ(t.ds.ExpandTemplate("@B(Item)"), "<Item>a1</Item>");
  t.a->Next();
  EXPECT_EQ(t.b->RecordCount(), 1);
  EXPECT_EQ(t.ds.ExpandTemplate("@B(Item)"), "<Item>b1</Item>");
  t.ds.SetMasterDetailLinks(false);
  EXPECT_EQ(t.b->MasterSource(), nullptr);
  EXPECT_EQ(t.b->IndexFieldNames(), "");
  EXPECT_EQ(t.b->RecordCount(), 3);

  // Switched on before loading, the parts come linked.
  Loaded linked(true);
  EXPECT_TRUE(linked.ds.MasterDetailLinks());
  EXPECT_EQ(linked.b->MasterSource(), linked.a->DataSource());
}

// One field per case, on a table of its own.
struct OneField {
  TXmlDataSet table;
  TXmlField* field = new TXmlField(&table);
  OneField(const std::string& name, const std::string& tpNode, bool visible, bool emptyTag) {
    field->SetFieldName(name);
    field->SetSize(0);
    field->SetTpNode(tpNode);
    field->SetVisible(visible);
    field->SetGeraTagVazia(emptyTag);
    field->SetDataSet(&table);
    // The field has to be attached before the table is created, since the table takes its columns
    // from the fields it has; Append then opens the record that SetAsString writes to.
    table.CreateDataSet();
    table.Append();
  }
};

TEST(XmlDataSetRendering, FieldXml) {
  struct Case {
    const char* name;
    const char* tpNode;
    bool visible, emptyTag;
    const char* value;  // nullptr: null
    const char* xml;
  };
  // The tag is the field name up to the underscore, so Valor_1 gives Valor and _x an empty name.
  // Hidden fields and the text null in any letter case yield nothing even with emptyTag; an empty
  // or null value needs emptyTag to appear. Accented letters lose their accents, less-than signs
  // and ampersands are escaped in both forms, and double quotes only in attributes.
  const Case cases[] = {
      {"Valor_1", "elemento", true, false, "12,50", "<Valor>12,50</Valor>"},
      {"Valor_1", "", true, false, "12,50", "Valor=\"12,50\""},
      {"Valor_1", "Elemento", true, false, "12,50", "Valor=\"12,50\""},  // exact comparison
      {"Valor", "elemento", true, false, "null", ""},
      {"Valor", "elemento", true, true, "NuLL", ""},
      {"Valor", "elemento", false, true, "1", ""},
      {"Valor", "elemento", true, false, "", ""},
      {"Valor", "elemento", true, false, nullptr, ""},
      {"Valor", "elemento", true, true, "", "<Valor></Valor>"},
      {"Valor", "", true, true, nullptr, "Valor=\"\""},
      {"_x", "", true, false, "1", "=\"1\""},
      {"Cidade", "elemento", true, false, "S\xE3o Jos\xE9", "<Cidade>Sao Jose</Cidade>"},
      {"Razao", "elemento", true, false, "A<B & \"C\"", "<Razao>A&lt;B &amp; \"C\"</Razao>"},
      {"Razao", "", true, false, "A<B & \"C\"", "Razao=\"A&lt;B &amp; &quot;C&quot;\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + (c.value ? c.value : "(null)"));
    OneField t(c.name, c.tpNode, c.visible, c.emptyTag);
    if (c.value) t.field->SetAsString(c.value);
    TzelXMLDataSet ds;
    EXPECT_EQ(ds.FieldXml(t.field), c.xml);
  }
}

TEST(XmlDataSetRendering, PartXmlAndFieldsXml) {
  Loaded t;
  t.ds.Incluir();
  // Obs is declared with tagvazia but does not show up either: a part without visible content
  // gives nothing at all, while one filled field is enough to bring the empty Obs out below.
  EXPECT_EQ(t.ds.PartXml(t.a), "");  // only the hidden handle holds a value
  t.set("Numero", "7");
  t.set("Uf", "SP");
  EXPECT_EQ(t.ds.PartXml(t.a), "<Numero>7</Numero>Uf=\"SP\"Obs=\"\"");
  t.a->SetTagXML("Lote");
  EXPECT_EQ(t.ds.PartXml(t.a), "<Lote><Numero>7</Numero>Uf=\"SP\"Obs=\"\"</Lote>");

  // FieldsXml follows the order of this list, not that of the declarations, and leaves out the
  // Lote tag that PartXml adds.
  TStringList names;
  names.Add("Uf");
  names.Add("Numero");
  EXPECT_EQ(t.ds.FieldsXml(t.a, names), "Uf=\"SP\"<Numero>7</Numero>");
  EXPECT_EQ(t.ds.FieldXmlByName(t.a, "numero"), "<Numero>7</Numero>");
  names.Add("Item");  // a field of B, not of A
  EXPECT_EQ(messageOf<EzelDataSetFieldNotFoundException>([&] { t.ds.FieldsXml(t.a, names); }),
            "Campo Item n\xE3o encontrado");
}

TEST(XmlDataSetRendering, ExpandTemplate) {
  Loaded t;
  t.ds.Incluir();
  t.set("Numero", "7");
  t.set("Uf", "SP");
  t.a->SetTagXML("Lote");
  struct Case {
    const char* text;
    const char* xml;
  };
  const Case cases[] = {
      {"<x>@A(Numero)</x>", "<x><Numero>7</Numero></x>"},
      {"<r @A(Uf) id=\"1\"/>", "<r Uf=\"SP\" id=\"1\"/>"},
      {"@a(Uf)", "Uf=\"SP\""},  // the part letter is upper-cased by FindDataSet
      {"<d>@A(*)</d>", "<d><Lote><Numero>7</Numero>Uf=\"SP\"Obs=\"\"</Lote></d>"},
      {"<x>@A(Valor_1)</x>", "<x></x>"},  // empty: no tag
      {"a)b(c", "a)bc"},                   // outside a marker ")" is text, "(" is dropped
      {"sem marcas", "sem marcas"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(t.ds.ExpandTemplate(c.text), c.xml);
  }
  EXPECT_EQ(messageOf<EzelDataSetFieldNotFoundException>([&] { t.ds.ExpandTemplate("<x>@A(Nada)</x>"); }),
            "Campo Nada n\xE3o encontrado");
  EXPECT_EQ(messageOf<EzelDataSetException>([&] { t.ds.ExpandTemplate("<x>@Z(*)</x>"); }),
            "Parte Z n\xE3o encontrada.");
}

TEST(XmlDataSetTable, OwnDataSourceAndReferenceOnlyAssignment) {
  TDataSource other;
  {
    TXmlDataSet table;
    TDataSource* own = table.DataSource();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->DataSet(), &table);
    table.SetDataSource(&other);
    EXPECT_EQ(table.DataSource(), &other);
    EXPECT_EQ(other.DataSet(), nullptr);  // the reference only
  }
  EXPECT_EQ(other.DataSet(), nullptr);  // left alone by the table's destruction
}

TEST(XmlDataSetList, ANilListLeavesNoParts) {
  Loaded t;
  // Kept so the list can be put back; SetListDataSets(nullptr) does not destroy it, as the lookup
  // of the same part A at the end shows.
  TXmlDataSetList* own = t.ds.ListDataSets();
  t.ds.SetListDataSets(nullptr);
  EXPECT_EQ(t.ds.PartCount(), 0);
  EXPECT_EQ(messageOf<EzelDataSetException>([&] { t.ds.FindDataSet("A"); }), "Parte A n\xE3o encontrada.");
  t.ds.SetListDataSets(own);
  EXPECT_EQ(t.ds.FindDataSet("A"), t.a);
}

}  // namespace
}  // namespace quorvix
