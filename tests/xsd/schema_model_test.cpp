// Loading schema sets and the queries the walk makes of them.

#include <gtest/gtest.h>

#include <libxml/tree.h>

#include "errors/zelException.h"
#include "xsd/zelXsdConstants.h"
#include "xsd/zelXsdCustomDataset.h"
#include "xsd_test_support.h"

namespace quorvix {
namespace {

using xsdtest::fixture;

// A null node becomes "(none)", so a failed lookup shows up as a plain mismatch in EXPECT_EQ
// instead of a read through a null pointer. The cast is needed because libxml2 keeps names as
// unsigned characters.
std::string localName(xmlNodePtr node) { return node ? reinterpret_cast<const char*>(node->name) : "(none)"; }

// Joins the names in list order, each followed by ";", so that one string comparison covers which
// schemas were loaded, in what order, and that none is there twice.
std::string schemaNames(TzelCustomXsdDataset& g) {
  std::string out;
  for (int i = 0; i < g.XmlSchemas()->Count(); ++i) out += g.XmlSchemas()->Items(i)->XmlSchemaName() + ";";
  return out;
}

// Built-in names match by exact letter case ("String" is refused), and the two ur-types anyType
// and anySimpleType do not count as built-in. A name outside the structural table gives -1, so 0
// is a valid index and must not be read as "not found".
TEST(NameTables, HoldTheStructuralAndTheBuiltInNames) {
  EXPECT_EQ(xsdnames::kBuiltInTypeNames.front(), "string");
  for (const char* name : {"string", "normalizedString", "token", "base64Binary", "NMTOKENS", "decimal",
                           "dateTime", "QName", "NOTATION", "unsignedByte", "gMonthDay", "anyURI"})
    EXPECT_TRUE(xsdnames::IsBuiltInTypeName(name)) << name;
  for (const char* name : {"anyType", "anySimpleType", "String", "", "tsTexto"})
    EXPECT_FALSE(xsdnames::IsBuiltInTypeName(name)) << name;
  EXPECT_EQ(xsdnames::StructuralIndexOf("simpleType"), 0);
  EXPECT_EQ(xsdnames::StructuralIndexOf("attribute"), 6);
  EXPECT_EQ(xsdnames::StructuralIndexOf("group"), -1);
}

TEST(SchemaLoading, FollowsImportsThenIncludesDepthFirstOncePerBareName) {
  TzelCustomXsdDataset g;
  g.LoadSchemaFile(fixture("imports/main.xsd"));
  // main imports a (which imports c, which imports a back), skips sub/c.xsd
  // (same bare name) and the missing or location-less imports, then
  // includes b (which includes itself and imports c).
  EXPECT_EQ(schemaNames(g), "main.xsd;a.xsd;c.xsd;b.xsd;");
  // The bare name a.xsd is already in the list from the first load, so asking for it directly adds
  // nothing and the count stays at 4.
  g.LoadSchemaFile(fixture("imports/a.xsd"));
  EXPECT_EQ(g.XmlSchemas()->Count(), 4);
}

TEST(SchemaLoading, AMissingFileIsPassedOverAndABrokenOneRaises) {
  TzelCustomXsdDataset g;
  g.LoadSchemaFile(fixture("no-such.xsd"));
  EXPECT_EQ(g.XmlSchemas()->Count(), 0);
  // The file must parse before it joins the list: after the exception the count is still 0, with
  // no half-loaded entry left behind.
  EXPECT_THROW(g.LoadSchemaFile(fixture("notwellformed.xsd")), Exception);
  EXPECT_EQ(g.XmlSchemas()->Count(), 0);
}

TEST(SchemaModel, NamespaceTableHoldsTheDeclarationsOfTheSchemaElement) {
  TzelCustomXsdDataset g;
  g.LoadSchemaFile(fixture("imports/main.xsd"));
  // Items are indexed in load order, which for this fixture is main 0, a 1, c 2, b 3. A change to
  // the import order would break these indexes here and in the tests below.
  TzelXmlSchema* main = g.XmlSchemas()->Items(0);
  TzelXmlSchema* a = g.XmlSchemas()->Items(1);
  EXPECT_EQ(main->NamespaceByPrefix(""), "urn:m");
  EXPECT_EQ(main->NamespaceByPrefix("a"), "urn:a");
  EXPECT_EQ(main->NamespaceByPrefix("xsd"), std::string(kXmlSchemaNamespace));
  // The two lookups are not mirror images. NamespaceByPrefix takes the bare prefix ("a", or "" for
  // the default), while PrefixOfNamespace returns the whole attribute name: "xmlns:c", or just
  // "xmlns" for the default namespace.
  EXPECT_EQ(main->PrefixOfNamespace("urn:c"), "xmlns:c");
  EXPECT_EQ(main->PrefixOfNamespace("urn:m"), "xmlns");
  // a declares no default namespace: unprefixed names mean its target namespace.
  ASSERT_FALSE(a->NamespaceTable().empty());
  EXPECT_EQ(a->NamespaceTable()[0].NsPrefix, "xmlns");
  EXPECT_EQ(a->NamespaceByPrefix(""), "urn:a");
  EXPECT_EQ(a->TargetNamespace(), "urn:a");
  EXPECT_EQ(main->ElementFormDefault(), fdtQualified);
  // A try block rather than EXPECT_THROW, because the message text matters too; FAIL() is reached
  // only when nothing was thrown. The expected text is in single-byte Latin-1, where \xE3 is one
  // character.
  try {
    main->NamespaceByPrefix("zz");
    FAIL();
  } catch (const EzelXSDException& e) {
    EXPECT_EQ(e.Message(), "N\xE3o foi encontrado namespace com o prefixo \"zz\"");
  }
  try {
    main->PrefixOfNamespace("urn:nada");
    FAIL();
  } catch (const EzelXSDException& e) {
    EXPECT_EQ(e.Message(), "N\xE3o foi encontrado prefixo para o namespace \"urn:nada\"");
  }
}

// The URI has 4 + 300 = 304 characters and is cut to 255. The declaration name
// "xmlns:prefixo_bem_comprido" has 26 and is cut to 20, the "xmlns:" part included, which leaves
// "xmlns:prefixo_bem_co".
TEST(SchemaModel, LongDeclarationsAreCutToTheColumnWidths) {
  TzelXmlSchema schema;
  const std::string longUri = "urn:" + std::string(300, 'x');
  schema.LoadXML("<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:prefixo_bem_comprido=\"" +
                 longUri + "\"/>");
  const auto& rows = schema.NamespaceTable();
  ASSERT_EQ(rows.size(), 3u);  // the default row, xsd, the long one
  EXPECT_EQ(rows[0].NsPrefix, "xmlns");
  EXPECT_EQ(rows[0].Namespace, "");
  EXPECT_EQ(rows[2].NsPrefix, std::string("xmlns:prefixo_bem_comprido").substr(0, 20));
  EXPECT_EQ(rows[2].Namespace.size(), 255u);
  // Neither attribute is present on the schema element: the form then falls back to unqualified,
  // as XML Schema defines, and the target namespace is empty.
  EXPECT_EQ(schema.ElementFormDefault(), fdtUnqualified);
  EXPECT_EQ(schema.TargetNamespace(), "");
}

// FindSchemaDefinition reads the current schema to resolve the prefix and then moves it to the
// schema holding the definition. Every call therefore depends on the one before, which is why the
// current schema is set again between most steps.
TEST(SchemaModel, FindSchemaDefinitionResolvesInTheCurrentSchemasBindings) {
  TzelCustomXsdDataset g;
  g.LoadSchemaFile(fixture("imports/main.xsd"));
  TzelXmlSchema* main = g.XmlSchemas()->Items(0);
  TzelXmlSchema* a = g.XmlSchemas()->Items(1);
  TzelXmlSchema* c = g.XmlSchemas()->Items(2);
  TzelXmlSchema* b = g.XmlSchemas()->Items(3);

  g.SetCurrentSchema(main);
  EXPECT_EQ(localName(g.FindSchemaDefinition("a:tcA")), "complexType");
  EXPECT_EQ(g.CurrentSchema(), a);
  // a has no default namespace declaration: tsA is looked up in urn:a.
  EXPECT_EQ(localName(g.FindSchemaDefinition("tsA")), "simpleType");
  // The included document's prefix works only while it is current.
  g.SetCurrentSchema(main);
  EXPECT_THROW(g.FindSchemaDefinition("cc:tcC"), EzelXSDException);
  g.SetCurrentSchema(b);
  EXPECT_EQ(localName(g.FindSchemaDefinition("cc:tcC")), "complexType");
  EXPECT_EQ(g.CurrentSchema(), c);
  // Unprefixed in main: urn:m, found in the included b.
  g.SetCurrentSchema(main);
  // Only the side effect is of interest here, so the returned node is dropped.
  g.FindSchemaDefinition("tcB");
  EXPECT_EQ(g.CurrentSchema(), b);
  // The simple type wins over the complex type of the same name.
  g.SetCurrentSchema(main);
  EXPECT_EQ(localName(g.FindSchemaDefinition("c:Dup")), "simpleType");
  // Top-level definitions only.
  g.SetCurrentSchema(main);
  try {
    g.FindSchemaDefinition("a:ValorA");
    FAIL();
  } catch (const EzelXSDException& e) {
    EXPECT_EQ(e.Message(), "Refer\xEAncia \"a:ValorA\" n\xE3o encontrada");
  }
}

// With no schema loaded there is no current schema to resolve the prefix in. The lookup must still
// end in the usual "not found" message, quoting the reference as it was given.
TEST(SchemaModel, FindSchemaDefinitionWithoutSchemasRaises) {
  TzelCustomXsdDataset g;
  try {
    g.FindSchemaDefinition("x:tcY");
    FAIL();
  } catch (const EzelXSDException& e) {
    EXPECT_EQ(e.Message(), "Refer\xEAncia \"x:tcY\" n\xE3o encontrada");
  }
}

// No schema is loaded, so prefixes cannot be resolved and any prefix will do. Names split at the
// first colon: "a:b:c" gives prefix "a" and local part "b:c". JoinXPath puts in a slash only when
// both parts are non-empty.
TEST(SchemaModel, BuiltInTypeLooksAtTheLocalPartOnly) {
  TzelCustomXsdDataset g;
  EXPECT_TRUE(g.IsBuiltInType("xsd:string"));
  EXPECT_TRUE(g.IsBuiltInType("qualquer:string"));
  EXPECT_TRUE(g.IsBuiltInType("dateTime"));
  EXPECT_FALSE(g.IsBuiltInType("xsd:String"));
  EXPECT_FALSE(g.IsBuiltInType("xsd:anyType"));
  EXPECT_EQ(g.LocalNameOf("a:b:c"), "b:c");
  EXPECT_EQ(g.PrefixOf("a:b:c"), "a");
  EXPECT_EQ(g.PrefixOf("abc"), "");
  EXPECT_EQ(g.JoinXPath("a", ""), "a");
  EXPECT_EQ(g.JoinXPath("", "b"), "b");
  EXPECT_EQ(g.JoinXPath("a", "b"), "a/b");
}

TEST(SchemaModel, RepeatingNodeAndLeafNode) {
  TzelXmlSchema schema;
  schema.LoadXML(
      "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
      "<xsd:element name=\"E\" maxOccurs=\"unbounded\"><xsd:annotation/></xsd:element>"
      "<xsd:element name=\"F\"><xsd:complexType/></xsd:element>"
      "</xsd:schema>");
  TzelCustomXsdDataset g;
  xmlNodePtr e = schema.TopLevelDefinition(TzelXmlSchema::DefinitionKind::Element, "E");
  xmlNodePtr f = schema.TopLevelDefinition(TzelXmlSchema::DefinitionKind::Element, "F");
  ASSERT_TRUE(e && f);
  // The second argument names the start node. When it is empty, maxOccurs decides, so E repeats
  // and F does not. With "F" the answers swap: E is refused despite "unbounded", and F is accepted
  // without any maxOccurs.
  EXPECT_TRUE(g.IsRepeatingNode(e, ""));
  EXPECT_FALSE(g.IsRepeatingNode(f, ""));
  // Before the start node, only its name counts.
  EXPECT_FALSE(g.IsRepeatingNode(e, "F"));
  EXPECT_TRUE(g.IsRepeatingNode(f, "F"));
  // E has an annotation child and is still a leaf, so having children is not what decides; the
  // complexType inside F is what makes it a branch.
  EXPECT_TRUE(g.IsLeafNode(e));
  EXPECT_FALSE(g.IsLeafNode(f));
  EXPECT_EQ(g.NameAttributeOf(e), "E");
}

// The answer depends on the current schema as well as on the name: "Local" is unqualified while
// the main schema applies and qualified once the imported one is current.
TEST(SchemaModel, QualifiedElementsUnderUnqualifiedFormAreTheMainSchemasGlobals) {
  TzelCustomXsdDataset g;
  g.LoadSchemaFile(fixture("imports/unqualified.xsd"));
  EXPECT_EQ(g.XmlSchemas()->Items(0)->ElementFormDefault(), fdtUnqualified);
  EXPECT_TRUE(g.IsQualifiedElement("Pedido"));
  EXPECT_TRUE(g.IsQualifiedElement("Cabecalho"));
  EXPECT_FALSE(g.IsQualifiedElement("Local"));
  EXPECT_FALSE(g.IsQualifiedElement("Global"));  // global, but of an imported schema
  // Asked while the walk is in the imported, qualified document.
  g.SetCurrentSchema(g.XmlSchemas()->Items(1));
  EXPECT_TRUE(g.IsQualifiedElement("Local"));
}

}  // namespace
}  // namespace quorvix
