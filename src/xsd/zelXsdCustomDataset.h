#pragma once
// TzelCustomXsdDataset: walks an XSD schema from one global element and
// builds the tree of tables (one per repeating element below the start
// element) whose fields remember the XPaths of the declarations they stand
// for. It also holds the settings the readers and the writer consult and the
// namespace records the walk makes.

#include <libxml/tree.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/rtl/classes/object.h"
#include "platform/rtl/classes/stringlist.h"
#include "xsd/zelMappingFile.h"
#include "xsd/zelXmlSchema.h"
#include "xsd/zelXsdClientDataSet.h"

namespace quorvix {

using TzelXsdDataSetNotifyEvent = std::function<void(TZelXSDClientDataSet* aDataSet)>;
using TzelXsdBeforeGenerateNode = std::function<void(TField* aField, int& aChosenPath)>;

namespace xsdimpl {
// A name=value string list with a hash index on the name (letter case
// ignored, as the list compares), for lists updated once per element.
class IndexedValueList {
public:
  TStringList& List() noexcept { return list_; }
  const TStringList& List() const noexcept { return list_; }
  // The value of the first line of that name, or "".
  std::string Value(std::string_view name) const;
  // Sets the first line of that name to name=value (appending one when
  // there is none); an empty value deletes the line.
  void SetValue(std::string_view name, std::string_view value);
  void Clear();

private:
  int indexOf(std::string_view name) const;
  void rebuild();
  TStringList list_;
  std::unordered_map<std::string, int> index_;
};
}  // namespace xsdimpl

class TzelCustomXsdDataset : public TComponent {
  QUORVIX_CLASS(TzelCustomXsdDataset, TComponent)
public:
  explicit TzelCustomXsdDataset(TComponent* owner = nullptr);
  ~TzelCustomXsdDataset() override;

  // ---- Schema-set queries --------------------------------------------------
  // Loads the file and, depth first, its imports and includes into
  // XmlSchemas; a file whose bare name is loaded already, or that does not
  // exist, is passed over.
  virtual void LoadSchemaFile(const std::string& aFileName);
  // The top-level simple type, complex type or element of that (possibly
  // prefixed) name, the prefix read in CurrentSchema; moves CurrentSchema to
  // the schema holding it. EzelXSDException "Referência \"%s\" não encontrada".
  virtual xmlNodePtr FindSchemaDefinition(const std::string& aName);
  virtual bool IsRepeatingNode(xmlNodePtr aNode, const std::string& aStartNodeName);
  virtual std::string Log() const;
  virtual void AddHistoryLine(const std::string& aText);
  virtual void DebugTrace(const std::string& aText);
  virtual std::string LocalNameOf(const std::string& aName) const;
  virtual std::string PrefixOf(const std::string& aName) const;
  virtual bool IsBuiltInType(const std::string& aTypeName) const;
  virtual bool IsLeafNode(xmlNodePtr aNode) const;

  // ---- The walk ---------------------------------------------------------------
  virtual void CreateField(const std::string& aName, const std::string& aKind, const std::string& aXPath);
  virtual void NewDataSet(const std::string& aName, const std::string& aXPath);
  virtual void CloseDataSet(const std::string& aName);
  virtual void ResetGeneration();
  virtual std::string JoinXPath(const std::string& a, const std::string& b) const;
  virtual void GenerateNode(xmlNodePtr aNode, const std::string& aName, const std::string& aXPath);
  virtual std::string NameAttributeOf(xmlNodePtr aNode) const;

  // ---- Properties ---------------------------------------------------------------
  virtual std::string RootAttributesText() const;
  virtual std::string XsdFile() const { return xsdFile_; }
  // CheckFile on the value; stored when the resolved name differs.
  virtual void SetXsdFile(const std::string& value);
  virtual std::string MappingFileName() const { return mappingFileName_; }
  // CheckFile on the value; when the resolved name differs it is stored and
  // the mapping reloads from it.
  virtual void SetMappingFileName(const std::string& value);
  virtual TStringList& IgnoredXPaths() { return ignoredXPaths_; }
  virtual void SetIgnoredXPaths(const TStrings& value);
  virtual void SetStartNode(const std::string& value) { startNode_ = value; }
  virtual std::string StartNode() const { return startNode_; }
  virtual std::string XMLHeader() const { return xmlHeader_; }
  virtual void SetXMLHeader(const std::string& value) { xmlHeader_ = value; }
  virtual TStringList& RootAttributes() { return rootAttributes_; }
  virtual void SetRootAttributes(const TStrings& value);
  virtual bool UseNamespacePrefixes() const { return useNamespacePrefixes_; }
  virtual void SetUseNamespacePrefixes(bool value) { useNamespacePrefixes_ = value; }
  virtual bool IgnoreUnknownElements() const { return ignoreUnknownElements_; }
  virtual void SetIgnoreUnknownElements(bool value) { ignoreUnknownElements_ = value; }
  virtual const TzelXsdDataSetNotifyEvent& OnBeforeCreateNewDataSet() const { return onBeforeCreateNewDataSet_; }
  virtual void SetOnBeforeCreateNewDataSet(TzelXsdDataSetNotifyEvent e) { onBeforeCreateNewDataSet_ = std::move(e); }
  virtual const TzelXsdBeforeGenerateNode& OnBeforeGenerateNode() const {
    static const TzelXsdBeforeGenerateNode none;
    return onBeforeGenerateNode_ ? *onBeforeGenerateNode_ : none;
  }
  virtual void SetOnBeforeGenerateNode(TzelXsdBeforeGenerateNode e) {
    onBeforeGenerateNode_ = std::make_shared<const TzelXsdBeforeGenerateNode>(std::move(e));
  }
  // The handler OnBeforeGenerateNode returns, shared: the writer keeps it
  // alive through a call that replaces it without copying the function.
  const std::shared_ptr<const TzelXsdBeforeGenerateNode>& SharedBeforeGenerateNode() const {
    return onBeforeGenerateNode_;
  }
  virtual const TzelXsdDataSetNotifyEvent& OnBeforeReadRecord() const { return onBeforeReadRecord_; }
  virtual void SetOnBeforeReadRecord(TzelXsdDataSetNotifyEvent e) { onBeforeReadRecord_ = std::move(e); }
  virtual TzelXsdDatasetList& DataSetList() { return *dataSetList_; }
  // Asked of CurrentSchema (the document being walked; the main schema when
  // none): under qualified form every element, otherwise its global elements.
  virtual bool IsQualifiedElement(const std::string& aName);
  // What the walk records: a global declaration is qualified; a local one
  // follows its "form" attribute, else the element form default of
  // CurrentSchema, the document that holds it.
  bool IsQualifiedDeclaration(xmlNodePtr aNode) const;
  virtual TStringList* UsedNamespaces() { return usedNamespaces_.get(); }
  // Takes the list over (the one held before is freed); null gives an empty list.
  virtual void SetUsedNamespaces(TStringList* value);
  virtual TzelXmlSchemaList* XmlSchemas() { return xmlSchemas_.get(); }
  // Takes the list over (the one held before is freed); null gives an empty list.
  virtual void SetXmlSchemas(TzelXmlSchemaList* value);
  virtual bool DataSetsGerados() const { return dataSetsGerados_; }
  virtual TZelXSDClientDataSet* DsPrincipal() const { return dsPrincipal_; }

  // ---- Operations -----------------------------------------------------------------
  // Generates the tables from the global element ElementName of the main
  // schema. Any failure leaves the reset state and is passed on.
  virtual void CreateXsdDataSet(const std::string& ElementName);
  // The first table of that name (letter case ignored), or null.
  virtual TZelXSDClientDataSet* GetDataSetByName(const std::string& aName);
  // The namespace recorded for the element path, or "".
  virtual std::string GetXPathNamespace(const std::string& aXPath) const;
  // The prefix with which the element at aXPath is written: the main
  // schema's declared prefix of its namespace and ":", "" (BlankIfDefault)
  // or "default:" for the default namespace, "" without namespace.
  virtual std::string GetXPathNodePrefix(const std::string& aXPath, bool BlankIfDefault) const;
  // The attribute that declares aNamespace for the writer: the main schema's
  // declaration; failing that, a named prefix that another loaded schema
  // declares for it (in XmlSchemas order) and that the main schema does not
  // bind otherwise. EzelXSDException "Não foi encontrado prefixo para o
  // namespace \"%s\"" when there is neither.
  virtual std::string DeclarationOfNamespace(const std::string& aNamespace) const;
  virtual void RelateNodeToNsPrefix(const std::string& aNodeName, const std::string& aNsPrefix);
  virtual void RelateXPathToNamespace(const std::string& aXPath, const std::string& aNamespace);

  // Empty elements and attributes a document carried in a row, by table and
  // row HANDLE: an empty text is no value, so no field can hold them; the
  // writer puts them back where they stood. Cleared with the tables.
  void AddEmptyPath(const TZelXSDClientDataSet* table, int handle, const std::string& path);
  // The paths recorded for that row, in document order, or null.
  const std::vector<std::string>* EmptyPathsOf(const TZelXSDClientDataSet* table, int handle) const;

  // The white space between the elements of the document read last, per
  // element in document order: its local name (UTF-8) and, for an element
  // with element children, the white space before each child and after the
  // last. The writer lays out a document with the very same elements alike,
  // so that a signed document comes back byte for byte.
  struct ElementLayout {
    std::string name;
    std::vector<std::string> gaps;
  };
  void SetReadLayout(std::vector<ElementLayout> layout) { readLayout_ = std::move(layout); }
  const std::vector<ElementLayout>& ReadLayout() const noexcept { return readLayout_; }

  // Bound of one generation: fields created, further XPaths a reused field
  // takes, and tables, counted together (a schema of a few kilobytes can
  // describe billions). Elements walked before the start element count
  // against it too. 0 removes the bound. Passing it raises
  // EzelXSDGenerationLimit naming the element.
  static constexpr int kDefaultMaxGeneratedFields = 1000000;
  int MaxGeneratedFields() const noexcept { return maxGeneratedFields_; }
  void SetMaxGeneratedFields(int value) noexcept { maxGeneratedFields_ = value < 0 ? 0 : value; }
  // What the last generation counted against the bound (also when it failed).
  long long GeneratedItems() const noexcept { return generatedItems_; }

  bool DebugMode() const noexcept { return debugMode_; }
  void SetDebugMode(bool value) noexcept { debugMode_ = value; }
  TzelXmlSchema* CurrentSchema() const noexcept { return currentSchema_; }
  void SetCurrentSchema(TzelXmlSchema* schema) noexcept { currentSchema_ = schema; }
  // The main schema (XmlSchemas item 0), or null.
  TzelXmlSchema* MainSchema() const;
  TzelMappingFile& MappingFile() noexcept { return *mappingFile_; }
  const TStringList& XPathNamespaces() const noexcept { return xpathNamespaces_.List(); }
  const TStringList& NodePrefixes() const noexcept { return nodePrefixes_.List(); }
  const std::string& StartXPath() const noexcept { return startXPath_; }

protected:
  // Forgets a loaded schema file whose document is freed.
  void Notification(TComponent* component, TOperation operation) override;

  // State of the walk.
  std::unique_ptr<TzelMappingFile> mappingFile_;
  int logDepth_ = 0;
  TZelXSDClientDataSet* currentDataSet_ = nullptr;
  TZelXSDClientDataSet* parentDataSet_ = nullptr;
  std::string startXPath_;
  std::string currentNsPrefix_;
  bool stopped_ = false;
  xsdimpl::IndexedValueList xpathNamespaces_;
  xsdimpl::IndexedValueList nodePrefixes_;
  TzelXmlSchema* currentSchema_ = nullptr;

private:
  struct Opened {
    bool repeating = false;
    TZelXSDClientDataSet* current = nullptr;
    TZelXSDClientDataSet* parent = nullptr;
  };
  void elementSteps(xmlNodePtr node, const std::string& xpath);
  void attributeSteps(xmlNodePtr node, const std::string& name, const std::string& xpath);
  void simpleTypeSteps(xmlNodePtr node, const std::string& name, const std::string& xpath);
  void simpleContentSteps(xmlNodePtr node, const std::string& name, const std::string& xpath);
  Opened openRepeating(bool repeating, const std::string& name, std::string& xpath);
  void closeRepeating(const Opened& opened, const std::string& name);
  // Resolves the name and walks its definition, CurrentSchema kept.
  void descend(const std::string& reference, const std::string& name, const std::string& xpath);
  bool isIgnored(const std::string& path) const;
  // Counts one field or table; raises when the bound is passed.
  void countGenerated();
  [[noreturn]] void raiseLimit(const char* message) const;
  // What walking the definition will create, counted without creating it
  // (memoised per definition); valid inside the start element where no
  // ignored path lies below xpath.
  unsigned long long itemsOf(xmlNodePtr definition);
  unsigned long long itemsBelow(xmlNodePtr node);
  unsigned long long itemsOfElement(xmlNodePtr node);
  unsigned long long itemsOfReference(const std::string& reference);
  bool walkIsCountable(const std::string& xpath);
  void ensureDefinitionIndex();
  void indexSchema(TzelXmlSchema* schema);

  std::string xsdFile_;
  std::string mappingFileName_;
  TStringList ignoredXPaths_;
  std::string startNode_;
  std::string xmlHeader_;
  TStringList rootAttributes_;
  bool useNamespacePrefixes_ = false;
  bool ignoreUnknownElements_ = false;
  TzelXsdDataSetNotifyEvent onBeforeCreateNewDataSet_;
  std::shared_ptr<const TzelXsdBeforeGenerateNode> onBeforeGenerateNode_;
  TzelXsdDataSetNotifyEvent onBeforeReadRecord_;
  std::unique_ptr<TzelXsdDatasetList> dataSetList_;
  std::unique_ptr<TStringList> usedNamespaces_;
  std::unique_ptr<TzelXmlSchemaList> xmlSchemas_;
  bool dataSetsGerados_ = false;
  TZelXSDClientDataSet* dsPrincipal_ = nullptr;
  bool debugMode_ = false;
  std::string log_;

  // (target namespace '\0' local name) -> first definition in search order.
  std::unordered_map<std::string, std::pair<TzelXmlSchema*, xmlNodePtr>> definitions_;
  // A schema file loaded by the last generation, as it was read: the next
  // CreateXsdDataSet takes the loaded document again when the file still
  // has that identity, size, time stamp and bytes and the document was not
  // touched since (see takeReusableSchemas).
  struct LoadedSchemaFile {
    TzelXmlSchema* schema = nullptr;  // null once freed
    unsigned loadCount = 0;
    std::string path;
    std::string bareName;
    std::uint64_t dev = 0, ino = 0;
    std::int64_t size = 0, mtimeSec = 0, mtimeNsec = 0;
    std::string bytes;
  };
  void takeReusableSchemas();
  std::unique_ptr<TzelXmlSchema> reusableSchema(const LoadedSchemaFile& file);
  std::vector<LoadedSchemaFile> loadedSchemaFiles_;
  // While CreateXsdDataSet runs: the previous generation's documents.
  std::vector<std::pair<LoadedSchemaFile, std::unique_ptr<TzelXmlSchema>>> reusableSchemas_;
  std::vector<std::pair<TzelXmlSchema*, unsigned>> indexedSchemas_;
  // Field names of each table of the generation: folded (to keep them
  // unique) and exact (to find a field to reuse).
  struct TableFieldNames {
    std::unordered_set<std::string> folded;
    std::unordered_map<std::string, TField*> exact;
  };
  std::unordered_map<const TZelXSDClientDataSet*, TableFieldNames> fieldNames_;
  // Definitions being walked (a definition inside itself never ends).
  std::vector<xmlNodePtr> expanding_;
  std::unordered_map<const TZelXSDClientDataSet*, std::unordered_map<int, std::vector<std::string>>> emptyPaths_;
  std::vector<ElementLayout> readLayout_;
  // The length facet in force for the field the walk is about to create (0: none).
  int pendingLength_ = 0;
  int maxGeneratedFields_ = kDefaultMaxGeneratedFields;
  long long generatedItems_ = 0;
  long long walkedBeforeStart_ = 0;
  // Path of the element being walked, for the bound's message.
  std::string elementPath_;
  // Counts that a recursion cut short (they depend on where the counting
  // started), for this generation.
  std::unordered_map<xmlNodePtr, unsigned long long> itemsOfDefinition_;
  // Counts that nothing cut short depend only on the schema documents: kept
  // across generations while XmlSchemas holds the very same loads (by load
  // serial, in order), dropped as soon as it does not.
  void checkKeptItems();
  std::unordered_map<xmlNodePtr, unsigned long long> keptItems_;
  std::vector<std::uint64_t> keptItemsSchemas_;
  // Bumped by every cut (and every use of a count that was cut short).
  unsigned long long countCuts_ = 0;
  std::vector<xmlNodePtr> counting_;
  // Folded proper prefixes of the ignored paths, built once per generation.
  std::unordered_set<std::string> ignoredPrefixes_;
};

}  // namespace quorvix
