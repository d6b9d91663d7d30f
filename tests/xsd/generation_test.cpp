// Generation of the table tree from the fixture schemas.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "errors/zelException.h"
#include "platform/rtl/classes/files.h"
#include "support/scratch.h"
#include "utils/zelUtils.h"
#include "xsd/zelXsdCustomDataset.h"
#include "xsd/zelXsdDiagnostics.h"
#include "xsd_test_support.h"

namespace quorvix {
namespace {

using xsdtest::dumpTables;
using xsdtest::fieldNames;
using xsdtest::fixture;
using xsdtest::tableNames;

// Debug mode and schema file are set before CreateXsdDataSet, because the history and the trace
// are written while the tables are built. An exception from either call leaves through here, and
// the unique_ptr frees the dataset.
std::unique_ptr<TzelCustomXsdDataset> generate(const std::string& file, const std::string& element,
                                               bool debug = false) {
  auto g = std::make_unique<TzelCustomXsdDataset>();
  g->SetDebugMode(debug);
  g->SetXsdFile(fixture(file));
  g->CreateXsdDataSet(element);
  return g;
}

// The state a failed generation must leave behind. The schema and namespace lists are reached
// through pointers here, so they have to exist and be empty, not be null; only the principal table
// becomes null.
void expectResetState(TzelCustomXsdDataset& g) {
  EXPECT_EQ(g.DataSetList().Count(), 0);
  EXPECT_EQ(g.XmlSchemas()->Count(), 0);
  EXPECT_FALSE(g.DataSetsGerados());
  EXPECT_EQ(g.DsPrincipal(), nullptr);
  EXPECT_EQ(g.UsedNamespaces()->Count(), 0);
  EXPECT_EQ(g.XPathNamespaces().Count(), 0);
}

// Default names are "Campo" plus the field's position in its table, counted from 1 and including
// handles and links. In Pedido, HANDLE is 1, Numero gives Campo2, Data gives Campo3, the link Item
// takes place 4 under its own name, and so Obs is Campo5. Attributes follow the child elements, so
// versao comes last as Campo6.
TEST(Generation, RootWithSimpleElementsAndOneRepeatingComplexElement) {
  auto g = generate("basic.xsd", "Pedido");
  EXPECT_TRUE(g->DataSetsGerados());
  EXPECT_EQ(g->DsPrincipal(), g->DataSetList().Items(0));
  EXPECT_EQ(g->StartNode(), "");
  // The detail table holds two handles: its own, and HANDLE_Pedido, which is the index that
  // masterfields=HANDLE joins to. That is why its first value field is already Campo3. Numero and
  // Data are string fields too, although their schema types are xsd:int and xsd:date.
  EXPECT_EQ(dumpTables(*g),
            "table Pedido xpath= master=- index= masterfields=\n"
            "  HANDLE TZelHandleField label=HANDLE size=0 xpaths=[] link=Pedido\n"
            "  Campo2 TZelXSDStringField label=Numero size=255 xpaths=[Pedido/Numero]\n"
            "  Campo3 TZelXSDStringField label=Data size=255 xpaths=[Pedido/Data]\n"
            "  Item TZelFieldLink label=Item size=20 xpaths=[Pedido/Item]\n"
            "  Campo5 TZelXSDStringField label=Obs size=255 xpaths=[Pedido/Obs]\n"
            "  Campo6 TZelXSDStringField label=versao size=255 xpaths=[Pedido/@versao]\n"
            "table Item xpath=Pedido/Item master=Pedido index=HANDLE_Pedido masterfields=HANDLE\n"
            "  HANDLE TZelHandleField label=HANDLE size=0 xpaths=[] link=Item\n"
            "  HANDLE_Pedido TZelHandleField label=HANDLE_Pedido size=0 xpaths=[Pedido/Item] link=Pedido\n"
            "  Campo3 TZelXSDStringField label=Codigo size=10 xpaths=[Pedido/Item/Codigo]\n"
            "  Campo4 TZelXSDStringField label=Valor size=255 xpaths=[Pedido/Item/Valor]\n"
            "  Campo5 TZelXSDStringField label=Id size=255 xpaths=[Pedido/Item/@Id]\n");
  // Every table is open and empty; the link works.
  TZelXSDClientDataSet* item = g->GetDataSetByName("item");
  // The name was given as "item", so the lookup must ignore case to find the table Item. The
  // assertion ends the test here on a null pointer, before the calls below use it.
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->Active());
  EXPECT_TRUE(g->DsPrincipal()->Active());
  // Pedido has no record yet. Adding one to the detail table has to bring the master record into
  // being, so the master then counts 1 and the new row's HANDLE_Pedido holds that record's handle,
  // 1.
  item->Append();
  item->Post();
  EXPECT_EQ(g->DsPrincipal()->RecordCount(), 1);
  EXPECT_EQ(item->FieldByName("HANDLE_Pedido")->AsInteger(), 1);
  // XPath lookup ignores case as well: the upper-case path finds the field created for
  // Pedido/Item/@Id.
  EXPECT_EQ(item->FindFieldByXPath("PEDIDO/ITEM/@ID"), item->FieldByName("Campo5"));
  // The own handle field carries one empty XPath.
  EXPECT_EQ(XsdFieldOf(g->DsPrincipal()->FieldByName("HANDLE"))->GetXPath().Count(), 1);
}

// Pins the history text byte for byte, with its mix of \r\r\n and \r\n line ends and its accented
// letters as single bytes. A tab marks the nesting depth, and the lines of Item stand between its
// link field and the next field of Pedido, which shows that a child table is completed while its
// parent is still being filled.
TEST(Generation, HistoryOfAGeneration) {
  auto g = generate("basic.xsd", "Pedido", true);
  // In the last section a path is listed when its element is finished, so Pedido/Item comes after
  // Codigo and Valor, and Pedido comes last. Attributes such as Pedido/@versao get a field line
  // but no namespace line.
  EXPECT_EQ(g->Log(),
            "HIST\xD3RICO DE GERA\xC7\xC3O DO DATASET:\r\r\n"
            "NOVO DATASET - nome: Pedido, xpath: \r\n"
            "Create Field - nome: HANDLE, tipo: HandleField, xpath: , prefix: \r\n"
            "Create Field - nome: Campo2, tipo: xsd:int, xpath: Pedido/Numero, prefix: \r\n"
            "Create Field - nome: Campo3, tipo: xsd:date, xpath: Pedido/Data, prefix: \r\n"
            "Create Field - nome: Item, tipo: FieldLink, xpath: Pedido/Item, prefix: \r\n"
            "\tNOVO DATASET - nome: Item, xpath: Pedido/Item\r\n"
            "\tCreate Field - nome: HANDLE, tipo: HandleField, xpath: , prefix: \r\n"
            "\tCreate Field - nome: HANDLE_Pedido, tipo: HandleField, xpath: Pedido/Item, prefix: \r\n"
            "\tCreate Field - nome: Campo3, tipo: xsd:string, xpath: Pedido/Item/Codigo, prefix: \r\n"
            "\tCreate Field - nome: Campo4, tipo: xsd:decimal, xpath: Pedido/Item/Valor, prefix: \r\n"
            "\tCreate Field - nome: Campo5, tipo: xsd:ID, xpath: Pedido/Item/@Id, prefix: \r\n"
            "\tFIM DO DATASET Item\r\n"
            "Create Field - nome: Campo5, tipo: xsd:string, xpath: Pedido/Obs, prefix: \r\n"
            "Create Field - nome: Campo6, tipo: xsd:string, xpath: Pedido/@versao, prefix: \r\n"
            "FIM DO DATASET Pedido\r\n"
            "\rNAMESPACES USADOS:\r\r\n"
            "xmlns=\"http://example.org/basic\"\r\n\r\n"
            "\rNAMESPACES DOS NODES:\r\r\n"
            "Pedido/Numero=http://example.org/basic\r\n"
            "Pedido/Data=http://example.org/basic\r\n"
            "Pedido/Item/Codigo=http://example.org/basic\r\n"
            "Pedido/Item/Valor=http://example.org/basic\r\n"
            "Pedido/Item=http://example.org/basic\r\n"
            "Pedido/Obs=http://example.org/basic\r\n"
            "Pedido=http://example.org/basic\r\n\r\n");
}

TEST(Generation, WithoutDebugModeNoHistoryAndNoTrace) {
  std::vector<std::string> traced;
  // The sink is set by a free function and not on the dataset, and the lambda refers to the local
  // vector. It must be taken out again before the vector goes out of scope.
  SetXsdDebugSink([&](std::string_view text) { traced.emplace_back(text); });
  auto g = generate("basic.xsd", "Pedido", false);
  EXPECT_EQ(g->Log(), "");
  EXPECT_TRUE(traced.empty());
  // The same dataset is generated again, so debug mode must take effect on the next generation
  // without a new object.
  g->SetDebugMode(true);
  g->CreateXsdDataSet("Pedido");
  SetXsdDebugSink(nullptr);
  // Guards the indexed reads below, which would otherwise run past the end of a short trace.
  ASSERT_GE(traced.size(), 4u);
  EXPECT_EQ(traced[0], "ElementName: Pedido");
  EXPECT_EQ(traced[1], "ElementName: Numero");
  EXPECT_EQ(traced[2], "TypeName: xsd:int");
  EXPECT_NE(std::find(traced.begin(), traced.end(), "AttributeName: versao"), traced.end());
  // rfind with position 0 can match only at the start, so a result of 0 means the log begins with
  // this heading.
  EXPECT_EQ(g->Log().rfind("HIST\xD3RICO DE GERA\xC7\xC3O DO DATASET:\r\r\n", 0), 0u);
}

// One element of the fixture and whether a table of the same name is expected for it.
struct OccursCase {
  const char* element;
  bool table;
};

TEST(Generation, OnlyMaxOccursAboveOneMakesATable) {
  // One generation serves all the cases, since the elements are children of the same root.
  auto g = generate("maxoccurs.xsd", "Raiz");
  const std::vector<OccursCase> cases = {{"Um", false},  {"Ausente", false}, {"Zero", false},
                                         {"Texto", false}, {"Dois", true},  {"Dez", true},
                                         {"Muitos", true},  {"Simples", true}, {"Global", true}};
  // Failures are reported with the element name and the loop goes on, so one run shows every wrong
  // case. The pointer test is turned into a bool to compare it with the expected flag.
  for (const auto& c : cases)
    EXPECT_EQ(g->GetDataSetByName(c.element) != nullptr, c.table) << c.element;
  // A repeating element of simple type: a table with its value field at its own path.
  TZelXSDClientDataSet* simples = g->GetDataSetByName("Simples");
  // The value field follows the two handles and therefore gets position 3. Its path equals the
  // table's path, because a simple element has no child to hold the value.
  EXPECT_EQ(fieldNames(*simples), "HANDLE,HANDLE_Raiz,Campo3");
  EXPECT_EQ(XsdFieldOf(simples->FieldByName("Campo3"))->GetXPathText(), "Raiz/Simples");
  // A repetition on a reference makes a table as on a local element;
  // link fields count in the default names.
  TZelXSDClientDataSet* raiz = g->DsPrincipal();
  // The four cases without a table account for Campo2 to Campo5, so an element such as Zero still
  // gets a plain field. The five repeating ones appear as link fields under their own names.
  EXPECT_EQ(fieldNames(*raiz), "HANDLE,Campo2,Campo3,Campo4,Campo5,Dois,Dez,Muitos,Simples,Global");
  TZelXSDClientDataSet* global = g->GetDataSetByName("Global");
  // The path follows the place of the reference below Raiz, not the place of the global
  // declaration.
  EXPECT_EQ(global->XPath(), "Raiz/Global");
  EXPECT_EQ(fieldNames(*global), "HANDLE,HANDLE_Raiz,Campo3");
  EXPECT_EQ(XsdFieldOf(global->FieldByName("Campo3"))->GetXPathText(), "Raiz/Global/V");
  EXPECT_EQ(fieldNames(*g->GetDataSetByName("Dois")), "HANDLE,HANDLE_Raiz,Campo3");
}

TEST(Generation, StartNodeBelowTheRoot) {
  auto g = std::make_unique<TzelCustomXsdDataset>();
  std::vector<std::string> traced;
  SetXsdDebugSink([&](std::string_view text) { traced.emplace_back(text); });
  g->SetDebugMode(true);
  g->SetXsdFile(fixture("startnode.xsd"));
  g->SetMappingFileName(fixture("mapping.ini"));
  // The start node must be set before the generation, which walks down from Raiz but builds tables
  // only from Alvo on.
  g->SetStartNode("Alvo");
  g->CreateXsdDataSet("Raiz");
  SetXsdDebugSink(nullptr);
  EXPECT_EQ(tableNames(*g), "Alvo,Linha");
  // Reaching the start element clears the setting. What remains is StartXPath, the path of the
  // parent of the start element, so Raiz/Nivel1/Nivel2 joined with the relative Alvo/Campo gives
  // the absolute path again.
  EXPECT_EQ(g->StartNode(), "");
  EXPECT_EQ(g->StartXPath(), "Raiz/Nivel1/Nivel2");
  // The mapping is asked with the absolute path; table and field paths are relative.
  EXPECT_EQ(dumpTables(*g),
            "table Alvo xpath= master=- index= masterfields=\n"
            "  HANDLE TZelHandleField label=HANDLE size=0 xpaths=[] link=Alvo\n"
            "  CampoMapeado TZelXSDStringField label=Campo size=255 xpaths=[Alvo/Campo]\n"
            "  Linha TZelFieldLink label=Linha size=20 xpaths=[Alvo/Linha]\n"
            "  Campo4 TZelXSDStringField label=Id size=255 xpaths=[Alvo/@Id]\n"
            "table Linha xpath=Alvo/Linha master=Alvo index=HANDLE_Alvo masterfields=HANDLE\n"
            "  HANDLE TZelHandleField label=HANDLE size=0 xpaths=[] link=Linha\n"
            "  HANDLE_Alvo TZelHandleField label=HANDLE_Alvo size=0 xpaths=[Alvo/Linha] link=Alvo\n"
            "  Campo3 TZelXSDStringField label=Valor size=255 xpaths=[Alvo/Linha/Valor]\n");
  // Namespaces are recorded under the relative paths too, so callers look them up with the same
  // paths that the fields carry.
  EXPECT_EQ(g->GetXPathNamespace("Alvo/Linha/Valor"), "http://example.org/start");
  EXPECT_EQ(g->GetXPathNamespace("Alvo"), "http://example.org/start");
  // Nothing after the start element is visited.
  for (const char* after : {"ElementName: Depois", "ElementName: Fim"})
    EXPECT_EQ(std::find(traced.begin(), traced.end(), after), traced.end()) << after;
  // Elements before the start element are visited, since the walk has to pass them to find it, but
  // they leave no field in the tables.
  EXPECT_NE(std::find(traced.begin(), traced.end(), "ElementName: Antes"), traced.end());
}

// A start node that the schema declares but the chosen root does not lead to is no error. The
// generation counts as done with zero tables, and StartNode keeps its value because the element
// was not reached. A name that is not declared at all throws instead, as FileErrors shows.
TEST(Generation, StartNodeDeclaredButNotReachable) {
  auto g = std::make_unique<TzelCustomXsdDataset>();
  g->SetXsdFile(fixture("startnode.xsd"));
  g->SetStartNode("Orfao");
  g->CreateXsdDataSet("Raiz");
  EXPECT_TRUE(g->DataSetsGerados());
  EXPECT_EQ(g->DataSetList().Count(), 0);
  EXPECT_EQ(g->DsPrincipal(), nullptr);
  EXPECT_EQ(g->StartNode(), "Orfao");
}

TEST(Generation, ContentKinds) {
  auto g = std::make_unique<TzelCustomXsdDataset>();
  g->SetDebugMode(true);
  g->SetXsdFile(fixture("content.xsd"));
  // Given in another case than the schema's Ignorado, so the match must ignore case. The whole
  // subtree is dropped, including the table Repete, which the next test finds when nothing is
  // ignored.
  g->IgnoredXPaths().Add("doc/IGNORADO");
  g->IgnoredXPaths().Add("Doc/@Id");  // attributes are never ignored
  g->CreateXsdDataSet("Doc");
  // Both alternatives of the choice; the union as "string"; simple content
  // gives the element's text field beside its attributes; no field for the
  // list or the complex content; leaves without type are fields.
  EXPECT_EQ(tableNames(*g), "Doc");
  EXPECT_EQ(dumpTables(*g),
            "table Doc xpath= master=- index= masterfields=\n"
            "  HANDLE TZelHandleField label=HANDLE size=0 xpaths=[] link=Doc\n"
            "  Campo2 TZelXSDStringField label=Cpf size=255 xpaths=[Doc/Cpf]\n"
            "  Campo3 TZelXSDStringField label=Cnpj size=255 xpaths=[Doc/Cnpj]\n"
            "  Campo4 TZelXSDStringField label=Uniao size=255 xpaths=[Doc/Uniao]\n"
            "  Campo5 TZelXSDStringField label=Valor size=255 xpaths=[Doc/Valor]\n"
            "  Campo6 TZelXSDStringField label=moeda size=255 xpaths=[Doc/Valor/@moeda]\n"
            "  Campo7 TZelXSDStringField label=SemTipo size=255 xpaths=[Doc/SemTipo]\n"
            "  Campo8 TZelXSDStringField label=Anotado size=255 xpaths=[Doc/Anotado]\n"
            "  Campo9 TZelXSDStringField label=Inline size=255 xpaths=[Doc/Inline]\n"
            "  Campo10 TZelXSDStringField label=Id size=255 xpaths=[Doc/@Id]\n");
  // The union's type is logged as plain "string" without a schema prefix, and an element without a
  // type is logged with an empty type. Both still become string fields.
  EXPECT_NE(g->Log().find("Create Field - nome: Campo4, tipo: string, xpath: Doc/Uniao"), std::string::npos);
  EXPECT_NE(g->Log().find("Create Field - nome: Campo7, tipo: , xpath: Doc/SemTipo"), std::string::npos);
  EXPECT_EQ(g->IgnoredXPaths().Sorted(), true);
}

// The counterpart of ContentKinds: the same schema without an ignore list has the table Repete and
// the attribute field below Ignorado, so their absence there comes from the ignore list alone.
TEST(Generation, IgnoredSubtreeIsBackWithoutTheIgnore) {
  auto g = generate("content.xsd", "Doc");
  EXPECT_EQ(tableNames(*g), "Doc,Repete");
  EXPECT_NE(g->DsPrincipal()->FindFieldByXPath("Doc/Ignorado/@attr"), nullptr);
}

TEST(Generation, MappingGivesTwoXPathsOneField) {
  auto g = std::make_unique<TzelCustomXsdDataset>();
  g->SetDebugMode(true);
  g->SetXsdFile(fixture("content.xsd"));
  g->SetMappingFileName(fixture("mapping.ini"));
  g->CreateXsdDataSet("Doc");
  TZelXSDClientDataSet* doc = g->DsPrincipal();
  // Cpf and Cnpj share the field Documento, so the table has one field fewer at that point and the
  // later default names move down by one: Uniao is Campo3 here, where it is Campo4 without the
  // mapping.
  EXPECT_EQ(fieldNames(*doc), "HANDLE,Documento,Campo3,Campo4,Campo5,Campo6,Campo7,Campo8,Campo9,Repete,Campo11,Identificador");
  EXPECT_EQ(XsdFieldOf(doc->FieldByName("Documento"))->GetXPathText(), "Doc/Cpf,Doc/Cnpj");
  // The label stays that of the first path that created the field; adding Doc/Cnpj does not change
  // it. Either path finds the field.
  EXPECT_EQ(doc->FieldByName("Documento")->DisplayLabel(), "Cpf");
  EXPECT_EQ(doc->FindFieldByXPath("Doc/Cnpj"), doc->FieldByName("Documento"));
  // The reused field is written to the history again, with its name.
  EXPECT_NE(g->Log().find("Create Field - nome: Documento, tipo: xsd:string, xpath: Doc/Cpf, prefix: \r\n"
                          "Create Field - nome: Documento, tipo: xsd:string, xpath: Doc/Cnpj, prefix: \r\n"),
            std::string::npos);
}

// Follows one import set through three separate records: the namespace by path, the prefix by
// path, and the prefix written to the history. They can differ for the same element.
TEST(Generation, NamespacesOfAnImportedAndIncludedSet) {
  auto g = std::make_unique<TzelCustomXsdDataset>();
  g->SetDebugMode(true);
  g->SetXsdFile(fixture("imports/main.xsd"));
  g->CreateXsdDataSet("Raiz");
  EXPECT_EQ(fieldNames(*g->DsPrincipal()), "HANDLE,Campo2,Campo3,Campo4,Campo5,Campo6,Campo7");
  EXPECT_EQ(g->GetXPathNamespace("Raiz"), "urn:m");
  // DeA itself is declared in the main schema and so is in urn:m, while its child ValorA comes
  // from a type of the imported document and is in urn:a. The next line also shows that the lookup
  // ignores case.
  EXPECT_EQ(g->GetXPathNamespace("Raiz/DeA"), "urn:m");
  EXPECT_EQ(g->GetXPathNamespace("raiz/dea/valora"), "urn:a");
  EXPECT_EQ(g->GetXPathNamespace("Raiz/DeA/DeC/ValorC"), "urn:c");
  EXPECT_EQ(g->GetXPathNamespace("Raiz/DeB/ViaCc/ValorC"), "urn:c");
  EXPECT_EQ(g->GetXPathNamespace("Raiz/Global"), "urn:a");
  // An unknown path gives an empty string, not an exception.
  EXPECT_EQ(g->GetXPathNamespace("Raiz/Nada"), "");
  EXPECT_EQ(g->GetXPathNodePrefix("Raiz", true), "");
  // The flag decides how the default namespace is shown: true gives an empty prefix, ready to put
  // before a node name, and false gives the marker "default:". For an unknown path even false
  // gives an empty string, so the two situations stay distinct.
  EXPECT_EQ(g->GetXPathNodePrefix("Raiz", false), "default:");
  EXPECT_EQ(g->GetXPathNodePrefix("Raiz/DeA/ValorA", true), "a:");
  EXPECT_EQ(g->GetXPathNodePrefix("Raiz/Nada", false), "");
  // The quotes are part of the stored value, so name and value together already read as an
  // attribute, such as xmlns:a="urn:a".
  EXPECT_EQ(g->UsedNamespaces()->Values("xmlns"), "\"urn:m\"");
  EXPECT_EQ(g->UsedNamespaces()->Values("xmlns:a"), "\"urn:a\"");
  EXPECT_EQ(g->UsedNamespaces()->Values("xmlns:c"), "\"urn:c\"");
  // The prefix of the first named type on the way down.
  EXPECT_NE(g->Log().find("xpath: Raiz/DeA/ValorA, prefix: a\r\n"), std::string::npos);
  EXPECT_NE(g->Log().find("xpath: Raiz/DeB/ViaCc/ValorC, prefix: cc\r\n"), std::string::npos);
  // The history keeps the prefix a from the type of DeA, although ValorC itself is in urn:c. It is
  // not the prefix of the element's own namespace.
  EXPECT_NE(g->Log().find("xpath: Raiz/DeA/DeC/ValorC, prefix: a\r\n"), std::string::npos);
  // NodePrefixes is keyed by the bare element name, not by path.
  EXPECT_EQ(g->NodePrefixes().Values("ValorA"), "a:");
  EXPECT_EQ(g->NodePrefixes().Values("Raiz"), "default:");
  // The simple type of a name wins: the field comes from the restriction.
  EXPECT_NE(g->Log().find("tipo: xsd:int, xpath: Raiz/Dup,"), std::string::npos);
}

TEST(Generation, UnqualifiedFormRecordsTheGlobalsOfEveryDocument) {
  auto g = generate("imports/unqualified.xsd", "Pedido");
  EXPECT_EQ(g->GetXPathNamespace("Pedido"), "urn:u");
  EXPECT_EQ(g->GetXPathNamespace("Pedido/Cabecalho"), "urn:u");
  // A local element of an unqualified schema has no namespace. The result is the same empty string
  // that an unknown path gives, so callers cannot tell the two apart.
  EXPECT_EQ(g->GetXPathNamespace("Pedido/Local"), "");
  // A global declaration is in its own document's namespace.
  EXPECT_EQ(g->GetXPathNamespace("Pedido/Global"), "urn:a");
}

// A root element whose generation must fail, with the exact exception class and message. Accented
// letters in the messages are single bytes.
struct FailureCase {
  const char* element;
  const char* className;
  const char* message;
};

TEST(Generation, FailuresLeaveTheResetState) {
  // Maiuscula shows that type names are case-sensitive, unlike table and path lookup: xsd:String
  // is not xsd:string. Msg occurs below Repetido in this same schema, yet it is refused as a root
  // element.
  const std::vector<FailureCase> cases = {
      {"Maiuscula", "EzelXSDException", "Refer\xEAncia \"xsd:String\" n\xE3o encontrada"},
      {"SemDefinicao", "EzelXSDException", "Refer\xEAncia \"tcNada\" n\xE3o encontrada"},
      {"SemPrefixo", "EzelXSDException", "N\xE3o foi encontrado namespace com o prefixo \"zz\""},
      {"Recursivo", "EzelXSDException", "Defini\xE7\xE3o recursiva \"tcNo\" no Schema XML"},
      {"Nada", "EzelXSDException", "Nome do elemento \"Nada\" n\xE3o encontrado no Schema XML"},
      {"Msg", "EzelXSDException", "Nome do elemento \"Msg\" n\xE3o encontrado no Schema XML"},
  };
  // One dataset runs through all the cases, so each failure must also leave it fit for the next
  // generation, with the schema file still set.
  TzelCustomXsdDataset g;
  g.SetXsdFile(fixture("errors.xsd"));
  for (const auto& c : cases) {
    try {
      g.CreateXsdDataSet(c.element);
      // ADD_FAILURE records the error and lets the loop go on, where FAIL would leave the test at
      // the first case. Catching the base class lets a wrong exception class be reported by name
      // below.
      ADD_FAILURE() << c.element << ": no error";
    } catch (const Exception& e) {
      // Both sides are C strings, so their text has to be compared and not their addresses.
      EXPECT_STREQ(e.ClassName(), c.className) << c.element;
      EXPECT_EQ(e.Message(), c.message) << c.element;
    }
    expectResetState(g);
    g.SetStartNode("");
  }
}

TEST(Generation, FileErrors) {
  TzelCustomXsdDataset g;
  try {
    // With no schema file set, the error comes from the generation itself.
    g.CreateXsdDataSet("X");
    FAIL();
  } catch (const EzelXSDException& e) {
    EXPECT_EQ(e.Message(), "Arquivo XSD n\xE3o configurado.");
  }
  const std::string missing = fixture("nada.xsd");
  try {
    // A file name is checked as soon as it is set, and the message quotes the full path. The
    // mapping file is checked at the same point.
    g.SetXsdFile(missing);
    FAIL();
  } catch (const EzelXSDFileNotFound& e) {
    EXPECT_EQ(e.Message(), "Arquivo n\xE3o encontrado: \"" + missing + "\"");
  }
  EXPECT_THROW(g.SetMappingFileName(missing), EzelXSDFileNotFound);

  const std::filesystem::path dir = testsupport::sharedDir("xsd-file-errors");
  const std::string copy = (dir / "gone.xsd").string();
  // The directory may still hold a copy from an earlier run, and copy_file would report an error
  // on an existing target without this option.
  std::filesystem::copy_file(fixture("basic.xsd"), copy, std::filesystem::copy_options::overwrite_existing);
  g.SetXsdFile(copy);
  // The file passes the check in SetXsdFile and is gone when the generation opens it. This second
  // check has the same exception class but a message without the path.
  std::filesystem::remove(copy);
  try {
    g.CreateXsdDataSet("Pedido");
    FAIL();
  } catch (const EzelXSDFileNotFound& e) {
    EXPECT_EQ(e.Message(), "Arquivo de Schema XML n\xE3o encontrado");
  }

  g.SetXsdFile(fixture("notwellformed.xsd"));
  EXPECT_THROW(g.CreateXsdDataSet("X"), Exception);
  expectResetState(g);

  g.SetXsdFile(fixture("startnode.xsd"));
  g.SetStartNode("Nenhum");
  try {
    g.CreateXsdDataSet("Raiz");
    FAIL();
  } catch (const EzelXSDStartNodeNotFound& e) {
    // The literal is split after \xED because a hex escape takes in every hex digit that follows,
    // and the c of "cio" would be read as one.
    EXPECT_EQ(e.Message(), "N\xF3 de in\xED" "cio \"Nenhum\" n\xE3o encontrado no Schema XML");
  }
}

// Uniqueness is required of field names within a table, not of table names. Both tables are called
// Msg, while the second link field in Repetido becomes Msg_2 and keeps the label Msg.
TEST(Generation, DuplicateFieldNamesInOneTable) {
  auto g = generate("errors.xsd", "Repetido");
  // The second repeating Msg under the same table gets a name of its own.
  EXPECT_EQ(tableNames(*g), "Repetido,Msg,Msg");
  EXPECT_EQ(fieldNames(*g->DsPrincipal()), "HANDLE,Msg,Msg_2");
  EXPECT_EQ(XsdFieldOf(g->DsPrincipal()->FieldByName("Msg_2"))->GetXPathText(), "Repetido/Lista2/Msg");
  EXPECT_EQ(g->DsPrincipal()->FieldByName("Msg_2")->DisplayLabel(), "Msg");
}

TEST(Generation, EventBeforeEachTableIsFinalizedChildrenFirst) {
  TzelCustomXsdDataset g;
  std::vector<std::string> seen;
  // The handler runs while the table is still closed. Linha is reported before Raiz because a
  // parent is finalized only after its child tables are done.
  g.SetOnBeforeCreateNewDataSet([&](TZelXSDClientDataSet* ds) {
    EXPECT_FALSE(ds->Active());
    seen.push_back(ds->Name());
  });
  g.SetXsdFile(fixture("startnode.xsd"));
  g.CreateXsdDataSet("Raiz");
  EXPECT_EQ(seen, (std::vector<std::string>{"Linha", "Raiz"}));

  g.SetOnBeforeCreateNewDataSet([](TZelXSDClientDataSet* ds) {
    // An exception thrown by the handler passes out of CreateXsdDataSet, and everything built so
    // far is discarded, just as for an error in the schema.
    if (ds->Name() == "Linha") throw EzelXSDException("recusado");
  });
  EXPECT_THROW(g.CreateXsdDataSet("Raiz"), EzelXSDException);
  expectResetState(g);
}

TEST(Generation, ASecondGenerationReplacesTheFirstAndSettingsSurvive) {
  TzelCustomXsdDataset g;
  g.SetXsdFile(fixture("basic.xsd"));
  g.RootAttributes().Add("versao=\"2.04\"");
  g.RootAttributes().Add("texto=com blank");
  g.CreateXsdDataSet("Pedido");
  // The pointer is kept to show that a new generation refills the same list object, so a caller
  // holding it does not end up with a freed list.
  TStringList* used = g.UsedNamespaces();
  g.SetXsdFile(fixture("maxoccurs.xsd"));
  g.CreateXsdDataSet("Raiz");
  // Raiz and its five repeating elements make six tables; those of Pedido are gone.
  EXPECT_EQ(g.DataSetList().Count(), 6);
  EXPECT_EQ(g.GetDataSetByName("Pedido"), nullptr);
  EXPECT_EQ(g.DsPrincipal()->Name(), "Raiz");
  EXPECT_EQ(g.UsedNamespaces(), used);
  EXPECT_EQ(g.UsedNamespaces()->Count(), 1);
  // The entries are set before the first generation and survive both. The quotes around 2.04 are
  // dropped in the joined text, and a value with a blank is kept whole.
  EXPECT_EQ(g.RootAttributesText(), "versao=2.04;texto=com blank");
}

TEST(Generation, SwappedListsBelongToTheComponent) {
  TzelCustomXsdDataset g;
  g.SetXsdFile(fixture("basic.xsd"));
  g.CreateXsdDataSet("Pedido");
  // The dataset takes ownership of the list passed in, so nothing is deleted in this test. The new
  // list is in use at once: its count is 0, although a generation had filled the previous one.
  g.SetUsedNamespaces(new TStringList());
  EXPECT_EQ(g.UsedNamespaces()->Count(), 0);
  g.SetXmlSchemas(new TzelXmlSchemaList());
  EXPECT_EQ(g.XmlSchemas()->Count(), 0);
  // Null is accepted, but the getter still returns a list afterwards, so the next generation has
  // one to fill.
  g.SetUsedNamespaces(nullptr);
  ASSERT_NE(g.UsedNamespaces(), nullptr);
  g.CreateXsdDataSet("Pedido");
  EXPECT_EQ(g.XmlSchemas()->Count(), 1);
}

TEST(Generation, WindowsStyleNamesRelativeToTheApplicationFolder) {
  // Relative names are resolved against this folder. It is set by a free function and therefore
  // outlasts the dataset, so it is reset at the end to keep later tests unaffected.
  SetAppFolder(xsdtest::sourceDir() + "/tests/xsd/fixtures");
  {
    TzelCustomXsdDataset g;
    g.SetXsdFile("imports\\main.xsd");
    g.CreateXsdDataSet("Raiz");
    // The count takes in the main schema and the documents it pulls in. The main one is at index
    // 0, and names are stored without their folder.
    EXPECT_EQ(g.XmlSchemas()->Count(), 4);
    EXPECT_EQ(g.XmlSchemas()->Items(0)->XmlSchemaName(), "main.xsd");
    g.SetMappingFileName("mapping.ini");
    EXPECT_FALSE(g.MappingFile().IsEmpty());
    // An include written with a backslash.
    g.SetXsdFile("imports\\windows.xsd");
    g.CreateXsdDataSet("Janela");
    EXPECT_EQ(g.XmlSchemas()->Count(), 2);
    EXPECT_EQ(g.XmlSchemas()->Items(1)->XmlSchemaName(), "d.xsd");
    EXPECT_NE(g.DsPrincipal()->FindFieldByXPath("Janela/ValorD"), nullptr);
  }
  ResetAppFolder();
}

}  // namespace
}  // namespace quorvix

namespace quorvix {
namespace {

TEST(Generation, ANamespaceTheMainSchemaDoesNotDeclareBorrowsAnIncludedDocumentsPrefix) {
  auto g = std::make_unique<TzelCustomXsdDataset>();
  g->SetXsdFile(xsdtest::fixture("imports/borrowed.xsd"));
  g->CreateXsdDataSet("Raiz");
  EXPECT_EQ(g->GetXPathNamespace("Raiz/ViaCc/ValorC"), "urn:c");
  EXPECT_EQ(g->UsedNamespaces()->Values("xmlns:cc"), "\"urn:c\"");
  EXPECT_EQ(g->GetXPathNodePrefix("Raiz/ViaCc/ValorC", true), "cc:");
  // The result is the attribute name that declares the namespace: plain xmlns for the default one,
  // where a prefixed one would have its prefix after a colon.
  EXPECT_EQ(g->DeclarationOfNamespace("urn:m"), "xmlns");

  // cc is bound to another namespace in the main schema: the next document
  // that names urn:c (a.xsd, as c) lends its prefix.
  g->SetXsdFile(xsdtest::fixture("imports/borrowed_conflict.xsd"));
  // The dataset is the one used above, so cc from the first generation must not carry over into
  // this one.
  g->CreateXsdDataSet("Raiz");
  EXPECT_EQ(g->GetXPathNodePrefix("Raiz/ViaCc/ValorC", true), "c:");
  try {
    // Unlike GetXPathNamespace, which returns an empty string for an unknown path, this lookup
    // throws when no prefix is known.
    g->DeclarationOfNamespace("urn:nenhum");
    FAIL();
  } catch (const EzelXSDException& e) {
    EXPECT_EQ(e.Message(), "N\xE3o foi encontrado prefixo para o namespace \"urn:nenhum\"");
  }
}

}  // namespace
}  // namespace quorvix

namespace quorvix {
namespace {

// Whichever encoding the file uses, names end up with one byte per accented letter. The path below
// holds \xE7\xE3, which would be four bytes in UTF-8, so a name left unconverted would not be
// found.
TEST(Generation, SchemaFilesInUtf8OrAnsiGiveAnsiNames) {
  for (const char* file : {"accents_utf8.xsd", "accents_ansi.xsd"}) {
    auto g = std::make_unique<TzelCustomXsdDataset>();
    g->SetXsdFile(xsdtest::fixture(file));
    g->CreateXsdDataSet("Cadastro");
    TField* field = g->DsPrincipal()->FindFieldByXPath("Cadastro/Inscri\xE7\xE3o");
    ASSERT_NE(field, nullptr) << file;
    EXPECT_EQ(field->DisplayLabel(), "Inscri\xE7\xE3o") << file;
  }
}

TEST(Generation, TablesOfOneNameAreFoundFirstCreatedFirst) {
  TzelCustomXsdDataset g;
  g.SetXsdFile(xsdtest::fixture("errors.xsd"));
  g.CreateXsdDataSet("Repetido");
  ASSERT_EQ(g.DataSetList().Count(), 3);
  // With two tables named Msg, the lookup by name returns the one created first, at index 1 after
  // Repetido. The second is reached by index and told apart by its XPath.
  EXPECT_EQ(g.GetDataSetByName("msg"), g.DataSetList().Items(1));
  EXPECT_EQ(g.DataSetList().Items(2)->XPath(), "Repetido/Lista2/Msg");
}

TEST(SchemaList, OwnsItsSchemasAndForgetsOneFreedElsewhere) {
  TzelXmlSchemaList list;
  auto* a = new TzelXmlSchema();
  auto* b = new TzelXmlSchema();
  EXPECT_EQ(list.Add(a), 0);
  EXPECT_EQ(list.Add(b), 1);
  // Deleting a schema directly removes its entry from the list, so b moves from index 1 to index 0
  // and the list does not free a second time what is already gone.
  delete a;
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0), b);
  // Replacing an entry frees the schema that was there, so b must not be used after this line. The
  // list now owns the new one, and Clear frees it.
  list.SetItems(0, new TzelXmlSchema());  // frees b
  EXPECT_EQ(list.Count(), 1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// A second generation of one dataset takes the documents of unchanged files
// again; what it builds must be what a first generation builds.
std::string schemaTexts(TzelCustomXsdDataset& g) {
  // Names and texts are joined in list order, so comparing two results checks the number, order,
  // names and contents of the schemas at once.
  std::string out;
  for (int i = 0; i < g.XmlSchemas()->Count(); ++i)
    out += g.XmlSchemas()->Items(i)->XmlSchemaName() + ":" + g.XmlSchemas()->Items(i)->XmlText() + "\n";
  return out;
}

TEST(Regeneration, AgainOverUnchangedFilesGivesWhatAFirstGenerationGives) {
  auto fresh = generate("imports/main.xsd", "Raiz", true);
  // fresh is generated once and g twice. Debug mode is on for both so that the logs can be
  // compared too: a second generation must start the log anew, not append to it.
  auto g = generate("imports/main.xsd", "Raiz", true);
  g->CreateXsdDataSet("Raiz");
  EXPECT_EQ(dumpTables(*g), dumpTables(*fresh));
  EXPECT_EQ(schemaTexts(*g), schemaTexts(*fresh));
  EXPECT_EQ(g->Log(), fresh->Log());
  EXPECT_EQ(g->GetXPathNamespace("Raiz/DeB/ViaCc/ValorC"), "urn:c");
  // Left as a fresh load leaves them.
  for (int i = 0; i < g->XmlSchemas()->Count(); ++i) {
    TzelXmlSchema* schema = g->XmlSchemas()->Items(i);
    EXPECT_EQ(schema->Document().SelectionNamespaces(),
              fresh->XmlSchemas()->Items(i)->Document().SelectionNamespaces());
    // A node selected while generating must not remain selected, or a reused document would differ
    // from a newly loaded one.
    EXPECT_FALSE(schema->SelectedNode().Assigned());
  }
}

TEST(Regeneration, SeesAFileEditedWithItsSizeAndTimeStampKept) {
  const std::string path = testsupport::scratchDir() + "basic.xsd";
  std::string text = ReadFileBytes(fixture("basic.xsd"));
  WriteFileBytes(path, text);
  // The times are read before the edit so that they can be put back after it.
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  auto g = std::make_unique<TzelCustomXsdDataset>();
  g->SetXsdFile(path);
  g->CreateXsdDataSet("Pedido");
  EXPECT_NE(dumpTables(*g).find("Numero"), std::string::npos);

  const std::size_t at = text.find("name=\"Numero\"");
  ASSERT_NE(at, std::string::npos);
  // The replacement has the same 13 characters as the text it replaces, so the file size does not
  // change.
  text.replace(at, 13, "name=\"Numerx\"");
  WriteFileBytes(path, text);
  // utimensat expects the access time first and the modification time second. With these and the
  // size restored, a check on size and modification time alone would take the old document again
  // and Numerx would not appear.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  g->CreateXsdDataSet("Pedido");
  // A new dataset has no earlier document to reuse, so its tables are the reference for the edited
  // file.
  auto edited = std::make_unique<TzelCustomXsdDataset>();
  edited->SetXsdFile(path);
  edited->CreateXsdDataSet("Pedido");
  EXPECT_NE(dumpTables(*g).find("Numerx"), std::string::npos);
  EXPECT_EQ(dumpTables(*g), dumpTables(*edited));
}

// Documents a script touched between generations are not taken again.
TEST(Regeneration, LoadsAgainADocumentAScriptChanged) {
  // Lambdas without captures convert to a plain function pointer, so each case can carry its own
  // change to the schema.
  struct Case {
    const char* what;
    void (*touch)(TzelXmlSchema&);
  };
  const Case cases[] = {
      {"loaded other text", [](TzelXmlSchema& s) { s.LoadXML("<outro/>"); }},
      {"selection namespaces", [](TzelXmlSchema& s) { s.SetSelectionNamespaces("xmlns:q=\"urn:q\""); }},
      {"selected node", [](TzelXmlSchema& s) { s.SelectSingleNode("/*"); }},
      {"renamed", [](TzelXmlSchema& s) { s.SetXmlSchemaName("outro.xsd"); }},
      {"prefix", [](TzelXmlSchema& s) { s.SetNsPrefix("p"); }},
  };
  auto fresh = generate("basic.xsd", "Pedido");
  for (const Case& c : cases) {
    // Each case starts from a new dataset, so only one change is in effect at a time and a failure
    // points to it.
    auto g = generate("basic.xsd", "Pedido");
    c.touch(*g->XmlSchemas()->Items(0));
    g->CreateXsdDataSet("Pedido");
    EXPECT_EQ(dumpTables(*g), dumpTables(*fresh)) << c.what;
    EXPECT_EQ(schemaTexts(*g), schemaTexts(*fresh)) << c.what;
    TzelXmlSchema* schema = g->XmlSchemas()->Items(0);
    EXPECT_EQ(schema->Document().SelectionNamespaces(), fresh->XmlSchemas()->Items(0)->Document().SelectionNamespaces())
        << c.what;
    EXPECT_FALSE(schema->SelectedNode().Assigned()) << c.what;
    // The prefix set by a case must be gone as well, which shows that the changed schema's state
    // was not carried into the new generation.
    EXPECT_EQ(schema->NsPrefix(), "") << c.what;
  }
  // A list handed over by a script is loaded afresh too.
  auto g = generate("basic.xsd", "Pedido");
  // The new list is empty, so there is no earlier document in it to reuse and the result must
  // still equal that of a first generation.
  g->SetXmlSchemas(new TzelXmlSchemaList());
  g->CreateXsdDataSet("Pedido");
  EXPECT_EQ(dumpTables(*g), dumpTables(*fresh));
}

}  // namespace
}  // namespace quorvix
