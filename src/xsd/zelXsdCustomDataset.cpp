/*
 * Turns an XML Schema into a set of linked client tables: below the start element, repeating
 * elements become tables and simple values become text fields that remember their XPaths.
 * CreateXsdDataSet drives it: it clears the old state, loads the schema with its imports and
 * includes, and hands the root element to GenerateNode, which dispatches on the node kind while
 * descend follows named definitions. The walk keeps its position in shared members (current
 * schema, tables, prefix, pending length) that steps save and restore around nested work. A
 * counting pass mirrors the walk, so that one bound to pass the limit stops early.
 */
#include "xsd/zelXsdCustomDataset.h"

#include <sys/stat.h>

#include <cstring>

#include "errors/zelException.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/paths.h"
#include "platform/rtl/sysutils/codepage.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/numbers.h"
#include "platform/rtl/sysutils/strings.h"
#include "utils/zelUtils.h"
#include "xsd/zelXsdConstants.h"
#include "xsd/zelXsdDiagnostics.h"
#include "xsd/zelXsdMessages.h"

namespace quorvix {

namespace xsdimpl {

std::string IndexedValueList::Value(std::string_view name) const {
  const int i = indexOf(name);
  return i < 0 ? std::string{} : list_.ValueFromIndex(i);
}

// The index maps the lowercased name to its line number, so names match whatever their letter case
// and no scan of the list is needed. Every change to the list has to keep these numbers right.
int IndexedValueList::indexOf(std::string_view name) const {
  auto it = index_.find(AnsiLowerCase(name));
  return it == index_.end() ? -1 : it->second;
}

// An empty value removes the entry, and removing a name that is not there does nothing. Deleting
// shifts the later lines, so the index is rebuilt; replacing a line keeps its position and leaves
// the index as it is.
void IndexedValueList::SetValue(std::string_view name, std::string_view value) {
  const int i = indexOf(name);
  std::string line(name);
  line.push_back(list_.NameValueSeparator());
  line.append(value);
  if (value.empty()) {
    if (i >= 0) {
      list_.Delete(i);
      rebuild();
    }
  } else if (i >= 0) {
    list_.SetStrings(i, line);
  } else {
    index_.emplace(AnsiLowerCase(name), list_.Add(line));
  }
}

void IndexedValueList::Clear() {
  list_.Clear();
  index_.clear();
}

void IndexedValueList::rebuild() {
  index_.clear();
  // try_emplace keeps the entry already there, so of two lines with the same name the first one
  // stays reachable.
  for (int i = 0; i < list_.Count(); ++i) index_.try_emplace(AnsiLowerCase(list_.Names(i)), i);
}

}  // namespace xsdimpl

namespace {

constexpr const char* kFieldLinkKind = "FieldLink";
constexpr const char* kHandleFieldKind = "HandleField";
// Size of a value field whose type has no length facet (it shows as the
// width; the field keeps longer values whole).
constexpr int kDefaultFieldSize = 255;

// The NUL between the parts cannot occur in XML text, so different pairs never give the same key:
// "ab" with "c" and "a" with "bc" stay apart.
std::string definitionKey(std::string_view ns, std::string_view local) {
  std::string key;
  key.reserve(ns.size() + local.size() + 1);
  key.append(ns);
  key.push_back('\0');
  key.append(local);
  return key;
}

// Testing the namespace as well as the name keeps foreign elements that happen to be called
// "import" or "include" from being followed; text and comment nodes fail the type test before
// their other fields are read.
bool isXsdChild(xmlNodePtr node, const char* localName) noexcept {
  return node && node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
         std::string_view(reinterpret_cast<const char*>(node->ns->href)) == kXmlSchemaNamespace &&
         std::strcmp(reinterpret_cast<const char*>(node->name), localName) == 0;
}

}  // namespace

// ---- Construction ------------------------------------------------------------

TzelCustomXsdDataset::TzelCustomXsdDataset(TComponent* owner)
    : TComponent(owner),
      mappingFile_(std::make_unique<TzelMappingFile>()),
      dataSetList_(std::make_unique<TzelXsdDatasetList>()),
      usedNamespaces_(std::make_unique<TStringList>()),
      xmlSchemas_(std::make_unique<TzelXmlSchemaList>()) {}

TzelCustomXsdDataset::~TzelCustomXsdDataset() {
  // Tables go before the schemas they were built from.
  dataSetList_->Clear();
  xmlSchemas_->Clear();
}

// ---- Schema-set queries -------------------------------------------------------

void TzelCustomXsdDataset::LoadSchemaFile(const std::string& aFileName) {
  // A schema is identified by its file name without the folder. This test ends circular imports:
  // when A includes B and B includes A, the second call for A finds it in the list and returns. It
  // also means that a file of the same name in another folder is not loaded.
  const std::string bareName = ExtractFileName(aFileName);
  for (int i = 0; i < xmlSchemas_->Count(); ++i)
    if (xmlSchemas_->Items(i)->XmlSchemaName() == bareName) return;

  const std::string resolved = ExpandAppPath(aFileName);
  // A missing file is passed over without an error. CreateXsdDataSet tests the main file itself;
  // for an imported one, the failure shows later, when a reference to one of its definitions
  // cannot be found.
  if (!FileExists(resolved)) return;

  LoadedSchemaFile file;
  file.path = resolved;
  file.bareName = bareName;
  file.bytes = LoadFileAsString(resolved, true);
  struct stat st {};
  const bool stamped = ::stat(resolved.c_str(), &st) == 0;
  // A file whose stat fails is still loaded but gets no record. The records then number fewer than
  // the schemas, and takeReusableSchemas reuses nothing at the next generation.
  if (stamped) {
    file.dev = static_cast<std::uint64_t>(st.st_dev);
    file.ino = static_cast<std::uint64_t>(st.st_ino);
    file.size = static_cast<std::int64_t>(st.st_size);
    file.mtimeSec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    file.mtimeNsec = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  }
  std::unique_ptr<TzelXmlSchema> schema = stamped ? reusableSchema(file) : nullptr;
  if (!schema) {
    schema = std::make_unique<TzelXmlSchema>();
    schema->LoadSchemaBytes(file.bytes);
    schema->SetXmlSchemaName(bareName);
  }
  TzelXmlSchema* loaded = schema.get();
  // The list owns the schema from here on. It has to be added before its imports are followed,
  // both to stop circular imports and to make the first file loaded the main schema.
  xmlSchemas_->Add(schema.release());
  if (stamped) {
    file.schema = loaded;
    file.loadCount = loaded->LoadCount();
    // Asks to be told when the schema is freed, so that Notification can clear the pointer held in
    // the record.
    loaded->FreeNotification(this);
    loadedSchemaFiles_.push_back(std::move(file));
  }

  // Locations are taken relative to the folder of the document that names them: "types.xsd" named
  // in /a/main.xsd is looked for as /a/types.xsd.
  const std::string folder = ExtractFilePath(resolved);
  xmlNodePtr root = loaded->SchemaElement();
  if (!root) return;
  // Imports are followed before includes, each with its own imports and includes first. This fixes
  // the order of the schema list, which decides which of two equal definitions wins and where
  // borrowed prefixes are looked for.
  for (const char* kind : {"import", "include"}) {
    // Node pointers stay valid: loading other files never reloads this one.
    for (xmlNodePtr child = root->children; child; child = child->next) {
      if (!isXsdChild(child, kind) || !xsddom::HasAttribute(child, "schemaLocation")) continue;
      LoadSchemaFile(folder + xsddom::Attribute(child, "schemaLocation"));
    }
  }
}

// A freed schema's address may be given to a new one. Clearing the pointer keeps
// takeReusableSchemas from taking such a newcomer for the document it recorded.
void TzelCustomXsdDataset::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  for (LoadedSchemaFile& file : loadedSchemaFiles_)
    if (file.schema == component) file.schema = nullptr;
}

// Moves the schemas of the last generation out of the list, all of them or none. The records are
// emptied in either case, and schemas left in the list are freed by the reset that follows.
void TzelCustomXsdDataset::takeReusableSchemas() {
  reusableSchemas_.clear();
  std::vector<LoadedSchemaFile> loaded = std::move(loadedSchemaFiles_);
  loadedSchemaFiles_.clear();
  // Only the list the last generation filled, exactly as it left it: the
  // same documents in the same order, none loaded again, renamed or given
  // components by a script since (a fresh document has none of that).
  if (loaded.empty() || static_cast<int>(loaded.size()) != xmlSchemas_->Count()) return;
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    const TzelXmlSchema* schema = xmlSchemas_->Items(static_cast<int>(i));
    if (!schema || schema != loaded[i].schema || schema->LoadCount() != loaded[i].loadCount ||
        schema->XmlSchemaName() != loaded[i].bareName || !schema->NsPrefix().empty() || !schema->Name().empty() ||
        schema->Tag() != 0 || schema->ComponentCount() != 0 || schema->Owner() != nullptr)
      return;
  }
  // ReleaseAll gives up ownership without freeing, so the Clear in ResetGeneration no longer
  // reaches these schemas. Records and items share one order, as the loop above has checked.
  std::vector<TComponent*> items = xmlSchemas_->ReleaseAll();
  for (std::size_t i = 0; i < items.size(); ++i)
    reusableSchemas_.emplace_back(std::move(loaded[i]),
                                  std::unique_ptr<TzelXmlSchema>(static_cast<TzelXmlSchema*>(items[i])));
}

// Path, file identity, size and times are cheap to compare and reject most changed files; the
// bytes come last and settle it. A schema handed out leaves a null in its entry, so it cannot be
// given out twice.
std::unique_ptr<TzelXmlSchema> TzelCustomXsdDataset::reusableSchema(const LoadedSchemaFile& file) {
  for (auto& [was, schema] : reusableSchemas_) {
    if (!schema || was.path != file.path || was.bareName != file.bareName || was.dev != file.dev ||
        was.ino != file.ino || was.size != file.size || was.mtimeSec != file.mtimeSec ||
        was.mtimeNsec != file.mtimeNsec || was.bytes != file.bytes)
      continue;
    std::unique_ptr<TzelXmlSchema> taken = std::move(schema);
    // What a fresh load leaves besides the document.
    taken->SetSelectionNamespaces("xmlns:xsd=\"" + std::string(kXmlSchemaNamespace) + "\"");
    taken->SetSelectedNode(XmlNode());
    taken->SetSelectedNodes(XmlNodeList());
    return taken;
  }
  return nullptr;
}

void TzelCustomXsdDataset::indexSchema(TzelXmlSchema* schema) {
  const std::string ns = schema->TargetNamespace();
  // Inside one schema simple types win over complex types over elements;
  // between schemas the earlier one wins.
  for (auto kind : {TzelXmlSchema::DefinitionKind::SimpleType, TzelXmlSchema::DefinitionKind::ComplexType,
                    TzelXmlSchema::DefinitionKind::Element})
    for (const auto& [local, node] : schema->TopLevelDefinitions(kind))
      definitions_.try_emplace(definitionKey(ns, local), schema, node);
  // The load count is kept with the pointer because a schema loaded again keeps its address while
  // its old nodes are gone.
  indexedSchemas_.emplace_back(schema, schema->LoadCount());
}

// Brings the index up to date with the least work. If the indexed schemas are still the first ones
// of the list and none was loaded again, only the new ones are added: with three indexed and five
// listed, numbers 3 and 4. Any other change, such as a shorter list, rebuilds the index from
// nothing, since its node pointers may be stale.
void TzelCustomXsdDataset::ensureDefinitionIndex() {
  const int count = xmlSchemas_->Count();
  bool current = static_cast<int>(indexedSchemas_.size()) <= count;
  for (std::size_t i = 0; current && i < indexedSchemas_.size(); ++i) {
    TzelXmlSchema* schema = xmlSchemas_->Items(static_cast<int>(i));
    current = indexedSchemas_[i].first == schema && indexedSchemas_[i].second == schema->LoadCount();
  }
  if (!current) {
    definitions_.clear();
    indexedSchemas_.clear();
  }
  for (int i = static_cast<int>(indexedSchemas_.size()); i < count; ++i) indexSchema(xmlSchemas_->Items(i));
}

// Resolves a possibly prefixed name to its top-level definition, or raises. The prefix is read
// with the declarations of the current schema.
xmlNodePtr TzelCustomXsdDataset::FindSchemaDefinition(const std::string& aName) {
  if (xmlSchemas_->Count() == 0) throw EzelXSDException(Format(xsdmsg::kReferenceNotFound, {aName}));
  if (!currentSchema_) currentSchema_ = MainSchema();
  const std::string ns = currentSchema_->NamespaceByPrefix(PrefixOf(aName));
  ensureDefinitionIndex();
  auto it = definitions_.find(definitionKey(ns, LocalNameOf(aName)));
  if (it == definitions_.end()) throw EzelXSDException(Format(xsdmsg::kReferenceNotFound, {aName}));
  // The current schema moves to the document holding the definition, because the prefixes inside
  // it are declared there. Callers that go on in the old context must save currentSchema_ before
  // the call and put it back afterwards.
  currentSchema_ = it->second.first;
  return it->second.second;
}

// Answers two different questions. While a start name is given, only the element of that name
// counts and maxOccurs is not looked at; with an empty name, maxOccurs decides.
bool TzelCustomXsdDataset::IsRepeatingNode(xmlNodePtr aNode, const std::string& aStartNodeName) {
  if (!aStartNodeName.empty()) return NameAttributeOf(aNode) == aStartNodeName;
  if (!xsddom::HasAttribute(aNode, "maxOccurs")) return false;
  const std::string maxOccurs = xsddom::Attribute(aNode, "maxOccurs");
  if (maxOccurs == "unbounded") return true;
  // Text that is no number counts as 1, so "2" repeats while "1", "0" and a malformed value do
  // not.
  return StrToIntDef(maxOccurs, 1) > 1;
}

std::string TzelCustomXsdDataset::Log() const { return log_; }

void TzelCustomXsdDataset::AddHistoryLine(const std::string& aText) {
  if (!debugMode_) return;
  if (logDepth_ > 0) log_.append(static_cast<std::size_t>(logDepth_), '\t');
  log_ += aText;
  log_ += "\r\n";
}

void TzelCustomXsdDataset::DebugTrace(const std::string& aText) {
  if (debugMode_) XsdDebugOutput(aText);
}

std::string TzelCustomXsdDataset::LocalNameOf(const std::string& aName) const {
  return std::string(xsdnames::LocalPart(aName));
}

std::string TzelCustomXsdDataset::PrefixOf(const std::string& aName) const {
  return std::string(xsdnames::PrefixPart(aName));
}

bool TzelCustomXsdDataset::IsBuiltInType(const std::string& aTypeName) const {
  return xsdnames::IsBuiltInTypeName(xsdnames::LocalPart(aTypeName));
}

// Only structural children count, so an element holding nothing but an annotation is still a leaf
// and gets a field. A null node is a leaf as well.
bool TzelCustomXsdDataset::IsLeafNode(xmlNodePtr aNode) const {
  if (!aNode) return true;
  for (xmlNodePtr child = aNode->children; child; child = child->next)
    if (xsdnames::StructuralIndexOf(xsddom::LocalNameView(child)) >= 0) return false;
  return true;
}

std::string TzelCustomXsdDataset::NameAttributeOf(xmlNodePtr aNode) const {
  return xsddom::Attribute(aNode, "name");
}

std::string TzelCustomXsdDataset::JoinXPath(const std::string& a, const std::string& b) const {
  // An empty side adds no slash: "" and "a" give "a", while "a" and "b" give "a/b".
  if (b.empty()) return a;
  if (a.empty()) return b;
  std::string joined;
  joined.reserve(a.size() + b.size() + 1);
  joined.append(a).push_back('/');
  joined.append(b);
  return joined;
}

// The form of a declaration is that of the document holding it, not of the
// main schema: an unqualified service schema importing qualified types must
// still put the types' local elements in the types' namespace.
bool TzelCustomXsdDataset::IsQualifiedElement(const std::string& aName) {
  TzelXmlSchema* schema = currentSchema_ ? currentSchema_ : MainSchema();
  if (!schema) return false;
  if (schema->ElementFormDefault() == fdtQualified) return true;
  // Top-level elements are qualified in XML Schema whatever elementFormDefault says.
  return schema->TopLevelDefinition(TzelXmlSchema::DefinitionKind::Element, aName) != nullptr;
}

// The order of the tests matters: a top-level declaration is qualified in any case, then the
// declaration's own form attribute decides, and only without one does the default of the current
// schema apply.
bool TzelCustomXsdDataset::IsQualifiedDeclaration(xmlNodePtr aNode) const {
  if (!aNode) return false;
  const xmlNodePtr parent = aNode->parent;
  if (parent && parent->type == XML_ELEMENT_NODE && xsddom::LocalNameView(parent) == "schema") return true;
  if (xsddom::HasAttribute(aNode, "form")) return xsddom::Attribute(aNode, "form") == "qualified";
  TzelXmlSchema* schema = currentSchema_ ? currentSchema_ : MainSchema();
  return schema && schema->ElementFormDefault() == fdtQualified;
}

TzelXmlSchema* TzelCustomXsdDataset::MainSchema() const {
  return xmlSchemas_->Count() > 0 ? xmlSchemas_->Items(0) : nullptr;
}

// ---- Properties ------------------------------------------------------------------

std::string TzelCustomXsdDataset::RootAttributesText() const {
  TStringList list;
  list.SetDelimiter(';');
  for (int i = 0; i < rootAttributes_.Count(); ++i) list.Add(rootAttributes_[i]);
  std::string text = Trim(list.DelimitedText());
  // All double quotes are dropped, both those DelimitedText adds and those within the items: a="1"
  // and b="2" come out as a=1;b=2.
  std::string result;
  result.reserve(text.size());
  for (char c : text)
    if (c != '"') result.push_back(c);
  return result;
}

void TzelCustomXsdDataset::SetXsdFile(const std::string& value) {
  std::string resolved = CheckFile(value);
  if (resolved != xsdFile_) xsdFile_ = std::move(resolved);
}

void TzelCustomXsdDataset::SetMappingFileName(const std::string& value) {
  std::string resolved = CheckFile(value);
  // The comparison uses the resolved name, so setting the same file again does not read it again.
  if (resolved == mappingFileName_) return;
  mappingFileName_ = std::move(resolved);
  mappingFile_->LoadMapping(mappingFileName_);
}

void TzelCustomXsdDataset::SetIgnoredXPaths(const TStrings& value) {
  // Assigning the list to itself would clear it before anything could be copied.
  if (&value == &ignoredXPaths_) return;
  // Sorting is switched off so that the items keep the caller's order; CreateXsdDataSet switches
  // it on again for its lookups.
  ignoredXPaths_.SetSorted(false);
  ignoredXPaths_.Clear();
  for (int i = 0; i < value.Count(); ++i) ignoredXPaths_.Add(value.Strings(i));
}

void TzelCustomXsdDataset::SetRootAttributes(const TStrings& value) {
  if (&value == &rootAttributes_) return;
  rootAttributes_.Clear();
  for (int i = 0; i < value.Count(); ++i) rootAttributes_.Add(value.Strings(i));
}

void TzelCustomXsdDataset::SetUsedNamespaces(TStringList* value) {
  // The object takes ownership of the list passed in. Without this test, reset would free the very
  // list being set.
  if (value == usedNamespaces_.get()) return;
  usedNamespaces_.reset(value ? value : new TStringList());
}

void TzelCustomXsdDataset::SetXmlSchemas(TzelXmlSchemaList* value) {
  if (value == xmlSchemas_.get()) return;
  // Nothing may point into the schemas that go.
  currentSchema_ = nullptr;
  definitions_.clear();
  indexedSchemas_.clear();
  // The new list is owned from here on, and null gives an empty one, so xmlSchemas_ is never null.
  // The file records are dropped as well, because they describe the documents of the old list.
  xmlSchemas_.reset(value ? value : new TzelXmlSchemaList());
  loadedSchemaFiles_.clear();
}

// ---- Operations ---------------------------------------------------------------------

TZelXSDClientDataSet* TzelCustomXsdDataset::GetDataSetByName(const std::string& aName) {
  return dataSetList_->GetDataSetByName(aName);
}

std::string TzelCustomXsdDataset::GetXPathNamespace(const std::string& aXPath) const {
  return xpathNamespaces_.Value(aXPath);
}

// Turns a declaration into a node prefix by cutting out "xmlns" and the colon: "xmlns:ds" becomes
// "ds" and is returned as "ds:". A plain "xmlns" leaves nothing, which gives an empty text or
// "default:" depending on the flag. A path without a namespace gives an empty text.
std::string TzelCustomXsdDataset::GetXPathNodePrefix(const std::string& aXPath, bool BlankIfDefault) const {
  const std::string uri = GetXPathNamespace(aXPath);
  if (uri.empty()) return {};
  std::string declaration = DeclarationOfNamespace(uri);
  if (auto at = declaration.find("xmlns"); at != std::string::npos) declaration.erase(at, 5);
  if (auto at = declaration.find(':'); at != std::string::npos) declaration.erase(at, 1);
  if (!declaration.empty()) return declaration + ":";
  return BlankIfDefault ? std::string{} : std::string(DEFNSPREFIX) + ":";
}

void TzelCustomXsdDataset::RelateNodeToNsPrefix(const std::string& aNodeName, const std::string& aNsPrefix) {
  if (!currentSchema_ || currentSchema_->TargetNamespace().empty()) return;
  nodePrefixes_.SetValue(aNodeName, (aNsPrefix.empty() ? std::string(DEFNSPREFIX) : aNsPrefix) + ":");
}

void TzelCustomXsdDataset::RelateXPathToNamespace(const std::string& aXPath, const std::string& aNamespace) {
  xpathNamespaces_.SetValue(aXPath, aNamespace);
  // Name and quoted value together form a ready declaration, such as xmlns:ds="urn:x", in the
  // list's text.
  usedNamespaces_->SetValues(DeclarationOfNamespace(aNamespace), "\"" + aNamespace + "\"");
}

std::string TzelCustomXsdDataset::DeclarationOfNamespace(const std::string& aNamespace) const {
  TzelXmlSchema* main = MainSchema();
  if (!main) throw EzelXSDException(Format(xsdmsg::kNoPrefixForNamespace, {aNamespace}));
  for (const auto& row : main->NamespaceTable())
    if (row.Namespace == aNamespace) return row.NsPrefix;
  // A namespace the main schema reaches only through an imported or included
  // document (the signature of most service schemas): borrow that
  // document's named prefix, unless the main schema binds it to another URI.
  for (int i = 1; i < xmlSchemas_->Count(); ++i) {
    for (const auto& row : xmlSchemas_->Items(i)->NamespaceTable()) {
      // Only named prefixes are borrowed; a plain "xmlns" is passed over, because as a default it
      // would also claim unprefixed names.
      if (row.Namespace != aNamespace || row.NsPrefix.rfind("xmlns:", 0) != 0) continue;
      bool boundElsewhere = false;
      for (const auto& mainRow : main->NamespaceTable())
        if (mainRow.NsPrefix == row.NsPrefix) boundElsewhere = true;
      // A prefix borrowed earlier counts as bound too. Once xmlns:n stands for "urn:a" among the
      // used namespaces, it is not lent to "urn:b", and the search goes on with the next row.
      const std::string used = usedNamespaces_->Values(row.NsPrefix);
      if (!used.empty() && used != "\"" + aNamespace + "\"") boundElsewhere = true;
      if (!boundElsewhere) return row.NsPrefix;
    }
  }
  return main->PrefixOfNamespace(aNamespace);  // raises the missing-prefix error
}

void TzelCustomXsdDataset::AddEmptyPath(const TZelXSDClientDataSet* table, int handle, const std::string& path) {
  // Creates the table's and the row's entry on first use. Paths are kept once each, in the order
  // they were first added.
  std::vector<std::string>& paths = emptyPaths_[table][handle];
  for (const std::string& known : paths)
    if (known == path) return;
  paths.push_back(path);
}

// Null means that nothing was recorded for the row. The pointer leads into emptyPaths_, so it must
// not be kept across ResetGeneration.
const std::vector<std::string>* TzelCustomXsdDataset::EmptyPathsOf(const TZelXSDClientDataSet* table,
                                                                   int handle) const {
  auto rows = emptyPaths_.find(table);
  if (rows == emptyPaths_.end()) return nullptr;
  auto paths = rows->second.find(handle);
  return paths == rows->second.end() ? nullptr : &paths->second;
}

// Drops the tables before the schemas they came from, along with the maps keyed by table or node
// addresses, since new objects may get the same addresses. keptItems_ stays, because
// checkKeptItems tests it against the loaded documents, and generatedItems_ stays so that it can
// be read after a failure.
void TzelCustomXsdDataset::ResetGeneration() {
  dataSetList_->Clear();
  fieldNames_.clear();
  currentSchema_ = nullptr;
  definitions_.clear();
  indexedSchemas_.clear();
  expanding_.clear();
  pendingLength_ = 0;
  elementPath_.clear();
  itemsOfDefinition_.clear();
  counting_.clear();
  ignoredPrefixes_.clear();
  emptyPaths_.clear();
  readLayout_.clear();
  xmlSchemas_->Clear();
  loadedSchemaFiles_.clear();
  log_.clear();
  usedNamespaces_->Clear();
  nodePrefixes_.Clear();
  xpathNamespaces_.Clear();
  logDepth_ = 0;
  currentDataSet_ = nullptr;
  parentDataSet_ = nullptr;
  dsPrincipal_ = nullptr;
  dataSetsGerados_ = false;
}

// Builds the tables for one top-level element. They are either complete or absent: any exception
// resets the generation, its log included, and is passed on. The reusable schemas must be taken
// before the reset, which would free them.
void TzelCustomXsdDataset::CreateXsdDataSet(const std::string& ElementName) {
  // The documents of the last generation, taken again for unchanged files;
  // those not taken are freed when the call ends.
  takeReusableSchemas();
  // The destructor runs on return and on an exception alike, so schemas not taken again never
  // outlive the call.
  struct DropReusable {
    TzelCustomXsdDataset* self;
    ~DropReusable() { self->reusableSchemas_.clear(); }
  } dropReusable{this};
  ResetGeneration();
  stopped_ = false;
  // Kept after a failure: it tells how far the walk got.
  generatedItems_ = 0;
  walkedBeforeStart_ = 0;
  try {
    ignoredXPaths_.SetCaseSensitive(false);
    ignoredXPaths_.SetSorted(true);
    for (int i = 0; i < ignoredXPaths_.Count(); ++i) {
      const std::string folded = AnsiLowerCase(ignoredXPaths_[i]);
      // Collects the parent paths of each ignored path: "A/B/C" adds "a" and "a/b".
      // walkIsCountable uses them to tell whether something is ignored somewhere below a path.
      for (auto slash = folded.find('/'); slash != std::string::npos; slash = folded.find('/', slash + 1))
        ignoredPrefixes_.insert(folded.substr(0, slash));
    }

    if (xsdFile_.empty()) throw EzelXSDException(xsdmsg::kXsdFileNotConfigured);
    if (!FileExists(ExpandAppPath(xsdFile_))) throw EzelXSDFileNotFound(xsdmsg::kSchemaFileNotFound);

    LoadSchemaFile(xsdFile_);
    // Without a start node the requested element itself becomes the main table. openRepeating
    // clears startNode_ once that element is reached, so a later call starts from its own element
    // name unless the start node is set again.
    if (startNode_.empty()) startNode_ = ElementName;

    startXPath_.clear();
    dsPrincipal_ = nullptr;
    currentSchema_ = MainSchema();
    currentNsPrefix_.clear();

    // A start node other than the root element is looked for in all loaded schemas first, so a
    // misspelt name fails here and not after a walk that creates nothing.
    if (startNode_ != ElementName) {
      bool declared = false;
      for (int i = 0; !declared && i < xmlSchemas_->Count(); ++i)
        declared = xmlSchemas_->Items(i)->DeclaresElement(startNode_);
      if (!declared) throw EzelXSDStartNodeNotFound(Format(xsdmsg::kStartNodeNotFound, {startNode_}));
    }

    AddHistoryLine(xsdmsg::kHistoryHeading);

    TzelXmlSchema* main = MainSchema();
    xmlNodePtr element =
        main ? main->TopLevelDefinition(TzelXmlSchema::DefinitionKind::Element, ElementName) : nullptr;
    if (!element) throw EzelXSDException(Format(xsdmsg::kElementNameNotFound, {ElementName}));
    GenerateNode(element, std::string{}, std::string{});

    AddHistoryLine(xsdmsg::kHistoryUsedNamespaces);
    AddHistoryLine(usedNamespaces_->Text());
    AddHistoryLine(xsdmsg::kHistoryNodeNamespaces);
    AddHistoryLine(xpathNamespaces_.List().Text());

    dataSetsGerados_ = true;
  } catch (...) {
    // Also repairs the walk's saved state, such as expanding_ and the current schema, which
    // descend does not restore when an exception passes through it.
    ResetGeneration();
    throw;
  }
}

// ---- The walk ---------------------------------------------------------------------------

bool TzelCustomXsdDataset::isIgnored(const std::string& path) const {
  if (ignoredXPaths_.Count() == 0) return false;
  int index = 0;
  // Find is a binary search and needs the sorted list; between SetIgnoredXPaths and the next
  // generation the list is unsorted and is scanned instead.
  if (ignoredXPaths_.Sorted()) return ignoredXPaths_.Find(path, index);
  return ignoredXPaths_.IndexOf(path) >= 0;
}

// Walks the definition a reference names, in the context of the document that holds it, and then
// returns to the caller's schema. The name and path passed on are those of the referring node, so
// a type's fields are named after the element using it.
void TzelCustomXsdDataset::descend(const std::string& reference, const std::string& name,
                                   const std::string& xpath) {
  TzelXmlSchema* saved = currentSchema_;
  xmlNodePtr definition = FindSchemaDefinition(reference);
  // Only definitions still open are compared, so a type may be used many times side by side, but
  // one that contains itself, directly or through others, raises instead of recursing without end.
  for (xmlNodePtr active : expanding_)
    if (active == definition) throw EzelXSDException(Format(xsdmsg::kRecursiveDefinition, {reference}));
  // A walk that is bound to pass the bound fails before it creates anything.
  if (maxGeneratedFields_ > 0 && walkIsCountable(xpath) &&
      static_cast<unsigned long long>(generatedItems_) + itemsOf(definition) >
          static_cast<unsigned long long>(maxGeneratedFields_))
    raiseLimit(xsdmsg::kGenerationLimit);
  expanding_.push_back(definition);
  GenerateNode(definition, name, xpath);
  expanding_.pop_back();
  currentSchema_ = saved;
}

void TzelCustomXsdDataset::GenerateNode(xmlNodePtr aNode, const std::string& aName, const std::string& aXPath) {
  // stopped_ is set once the main table is finished; from then on the calls still pending up the
  // tree return without doing anything.
  if (!aNode || stopped_) return;
  switch (xsdnames::StructuralIndexOf(xsddom::LocalNameView(aNode))) {
    case xsdnames::kComplexType: {
      // The name is not handed down through a content model, because elements and attributes
      // inside it bring their own name attribute.
      const std::string noName;
      for (xmlNodePtr child = aNode->children; child; child = child->next) {
        // Simple content is the element's own text: its field takes the element's name.
        if (xsddom::LocalNameView(child) == "simpleContent") simpleContentSteps(child, aName, aXPath);
        else GenerateNode(child, noName, aXPath);
      }
      break;
    }
    case xsdnames::kSequence:
    case xsdnames::kChoice:
    case xsdnames::kAll: {
      const std::string noName;
      for (xmlNodePtr child = aNode->children; child; child = child->next) GenerateNode(child, noName, aXPath);
      break;
    }
    case xsdnames::kSimpleType:
      simpleTypeSteps(aNode, aName, aXPath);
      break;
    case xsdnames::kElement:
      elementSteps(aNode, aXPath);
      break;
    case xsdnames::kAttribute:
      attributeSteps(aNode, aName, aXPath);
      break;
    default:
      break;  // annotations, content extensions, groups, wildcards: nothing
  }
}

namespace {

// The maxLength or length facet of a restriction, or 0.
int lengthFacetOf(xmlNodePtr restriction) {
  for (xmlNodePtr facet = restriction->children; facet; facet = facet->next) {
    const std::string_view local = xsddom::LocalNameView(facet);
    if (local != "maxLength" && local != "length") continue;
    // A facet that is missing its value, is no number or is not positive is passed over, and the
    // next one is tried.
    const int value = StrToIntDef(xsddom::Attribute(facet, "value"), 0);
    if (value > 0) return value;
  }
  return 0;
}

}  // namespace

void TzelCustomXsdDataset::simpleTypeSteps(xmlNodePtr node, const std::string& name, const std::string& xpath) {
  for (xmlNodePtr child = node->children; child; child = child->next) {
    const std::string_view local = xsddom::LocalNameView(child);
    if (local == "restriction" && xsddom::HasAttribute(child, "base")) {
      // The most derived type's facet is the one in force (derivation only narrows).
      const int savedLength = pendingLength_;
      // When a type with maxLength 10 restricts one with maxLength 60, 10 is set here first; the
      // inner call finds it non-zero and leaves it, so the field gets size 10.
      if (pendingLength_ == 0) pendingLength_ = lengthFacetOf(child);
      const std::string base = xsddom::Attribute(child, "base");
      if (IsBuiltInType(base)) CreateField(name, base, xpath);
      else descend(base, name, xpath);
      pendingLength_ = savedLength;
    }
    if (local == "union") {
      // The member types of a union are not followed: one string field holds whatever they allow.
      CreateField(name, "string", xpath);
      break;
    }
  }
}

void TzelCustomXsdDataset::simpleContentSteps(xmlNodePtr node, const std::string& name, const std::string& xpath) {
  const std::string noName;
  for (xmlNodePtr child = node->children; child; child = child->next) {
    const std::string_view local = xsddom::LocalNameView(child);
    if ((local != "extension" && local != "restriction") || !xsddom::HasAttribute(child, "base")) continue;
    const std::string base = xsddom::Attribute(child, "base");
    bool complexBase = false;
    if (IsBuiltInType(base)) {
      const int savedLength = pendingLength_;
      if (local == "restriction" && pendingLength_ == 0) pendingLength_ = lengthFacetOf(child);
      CreateField(name, base, xpath);
      pendingLength_ = savedLength;
    } else {
      // A simple type gives the text field; a complex type with simple
      // content gives it and the attributes it declares.
      TzelXmlSchema* saved = currentSchema_;
      // This lookup only tells the kind of the base. The schema is put back at once because
      // descend resolves the same reference again and must start from the same prefixes.
      xmlNodePtr definition = FindSchemaDefinition(base);
      complexBase = xsddom::LocalNameView(definition) == "complexType";
      currentSchema_ = saved;
      descend(base, name, xpath);
    }
    // A restriction of a complex base restates the base's attributes.
    if (local == "restriction" && complexBase) continue;
    for (xmlNodePtr member = child->children; member; member = member->next) GenerateNode(member, noName, xpath);
  }
}

// Opens a table for a repeating element and returns the tables that were current, for
// closeRepeating to put back. For an element that does not repeat it changes nothing. The path is
// taken by reference because the start element empties it for the caller as well.
TzelCustomXsdDataset::Opened TzelCustomXsdDataset::openRepeating(bool repeating, const std::string& name,
                                                                   std::string& xpath) {
  Opened opened;
  opened.repeating = repeating;
  if (!repeating) return opened;
  if (startNode_.empty() || name != startNode_) {
    const std::string path = JoinXPath(xpath, name);
    // The link field belongs to the outer table, so it must be created before NewDataSet makes the
    // new table current. A repeating "item" at "order" gives the outer table a link field with the
    // path "order/item".
    CreateField(name, kFieldLinkKind, path);
    opened.parent = parentDataSet_;
    opened.current = currentDataSet_;
    ++logDepth_;
    NewDataSet(name, path);
  } else {
    // The start element: the main table, and paths restart here.
    NewDataSet(name, std::string{});
    // Nothing is created before the start element, so the first table of the list is the main one.
    dsPrincipal_ = dataSetList_->Items(0);
    parentDataSet_ = dsPrincipal_;
    startNode_.clear();
    // The path above the start element is kept because CreateField puts it back in front when it
    // looks a field up in the mapping file.
    startXPath_ = xpath;
    xpath.clear();
  }
  return opened;
}

// CloseDataSet works on the current table, so the outer tables are restored after it. For the
// start element the saved tables are null, and with no current table CreateField creates nothing
// more.
void TzelCustomXsdDataset::closeRepeating(const Opened& opened, const std::string& name) {
  if (!opened.repeating) return;
  CloseDataSet(name);
  currentDataSet_ = opened.current;
  parentDataSet_ = opened.parent;
  --logDepth_;
}

// Handles the three forms of an element: with a named type, with a reference, or with its content
// written inline. An ignored path is left before anything is created or counted, so its whole
// subtree goes with it.
void TzelCustomXsdDataset::elementSteps(xmlNodePtr node, const std::string& xpathIn) {
  const std::string name = NameAttributeOf(node);
  if (isIgnored(JoinXPath(xpathIn, name))) return;
  DebugTrace(xsdmsg::kTraceElementName + name);
  std::string outerPath = JoinXPath(xpathIn, name);
  // elementPath_ names the current element in the limit messages. The swap parks the outer path in
  // outerPath, and the second swap below brings it back.
  elementPath_.swap(outerPath);
  // Before the start element nothing is created, but the walk still costs.
  if (!currentDataSet_ && maxGeneratedFields_ > 0 && ++walkedBeforeStart_ > maxGeneratedFields_)
    raiseLimit(xsdmsg::kGenerationWalkLimit);

  std::string xpath = xpathIn;
  if (xsddom::HasAttribute(node, "type")) {
    const std::string type = xsddom::Attribute(node, "type");
    DebugTrace(xsdmsg::kTraceTypeName + type);
    const Opened opened = openRepeating(IsRepeatingNode(node, startNode_), name, xpath);
    if (IsBuiltInType(type)) {
      CreateField(name, type, JoinXPath(xpath, name));
    } else {
      const std::string savedPrefix = currentNsPrefix_;
      // The prefix of the outermost prefixed type stays in force for the types nested in it, until
      // this element puts the saved one back.
      if (currentNsPrefix_.empty()) currentNsPrefix_ = PrefixOf(type);
      descend(type, name, JoinXPath(xpath, name));
      currentNsPrefix_ = savedPrefix;
    }
    closeRepeating(opened, name);
  } else if (xsddom::HasAttribute(node, "ref")) {
    const std::string ref = xsddom::Attribute(node, "ref");
    DebugTrace(xsdmsg::kTraceRefName + ref);
    // A repetition written on the reference makes a table, as on a local
    // element (the second ds:Transform would be lost otherwise).
    const std::string refName = LocalNameOf(ref);
    const Opened opened = openRepeating(IsRepeatingNode(node, startNode_), refName, xpath);
    // A reference normally has no name attribute, so name is empty and the path stays as it is;
    // the referenced element adds its own step. With ref="ds:Signature" at "doc", descend gets
    // "doc" and the element continues at "doc/Signature".
    descend(ref, name, JoinXPath(xpath, name));
    closeRepeating(opened, refName);
  } else {
    const Opened opened = openRepeating(IsRepeatingNode(node, startNode_), name, xpath);
    const std::string path = JoinXPath(xpath, name);
    if (IsLeafNode(node)) {
      CreateField(name, std::string{}, path);
    } else {
      // The name goes to the children for an inline simpleType, which has none of its own and
      // needs one for its field.
      for (xmlNodePtr child = node->children; child; child = child->next) GenerateNode(child, name, path);
    }
    closeRepeating(opened, name);
  }
  elementPath_.swap(outerPath);

  // A nameless reference stops here, since the referenced element has already recorded its
  // namespace under its own name.
  if (name.empty() || !dsPrincipal_ || stopped_) return;
  if (IsQualifiedDeclaration(node)) {
    RelateNodeToNsPrefix(name, currentNsPrefix_);
    RelateXPathToNamespace(JoinXPath(xpath, name), currentSchema_ ? currentSchema_->TargetNamespace() : std::string{});
  }
  // The main table becomes active when closeRepeating creates it, so the start element is complete
  // and the rest of the schema is not walked. This comes after the namespace calls so that the
  // start element gets its namespace too.
  if (dsPrincipal_->Active()) stopped_ = true;
}

void TzelCustomXsdDataset::attributeSteps(xmlNodePtr node, const std::string& /*aName*/,
                                          const std::string& xpath) {
  const std::string name = NameAttributeOf(node);
  DebugTrace(xsdmsg::kTraceAttributeName + name);
  // Attributes are marked with "@": "Id" on "doc/item" gives "doc/item/@Id".
  const std::string path = xpath + "/@" + name;
  if (xsddom::HasAttribute(node, "type")) {
    const std::string type = xsddom::Attribute(node, "type");
    DebugTrace(xsdmsg::kTraceTypeName + type);
    if (IsBuiltInType(type)) CreateField(name, type, path);
    else descend(type, name, path);
  } else {
    for (xmlNodePtr child = node->children; child; child = child->next) GenerateNode(child, name, path);
  }
}

// Adds one XPath to the current table, on a new field or on one already mapped to the same name.
// aKind picks the class: the two internal kinds give link and handle fields, anything else a text
// field. Without a current table, that is outside the start element, nothing happens.
void TzelCustomXsdDataset::CreateField(const std::string& aName, const std::string& aKind,
                                       const std::string& aXPath) {
  TZelXSDClientDataSet* table = currentDataSet_;
  if (!table) return;
  countGenerated();
  // The number counts all fields of the table, handles and links included: in a main table HANDLE
  // comes first, so the first unmapped value field is "Campo2".
  const std::string defaultName = "Campo" + IntToStr(table->Fields().Count() + 1);

  std::string mapped;
  if (!aXPath.empty() && !mappingFile_->IsEmpty() && dsPrincipal_)
    mapped = mappingFile_->FindFieldNameByXpath(dsPrincipal_->Name(), JoinXPath(startXPath_, aXPath));

  TableFieldNames& names = fieldNames_[table];
  TField* field = nullptr;
  // When the mapping gives several XPaths the same name, they share one field of this table, which
  // then collects all of the paths.
  if (!mapped.empty())
    if (auto it = names.exact.find(mapped); it != names.exact.end()) field = it->second;

  if (!field) {
    // The table frees the fields of its field list; they are not made
    // components of it, which would cost a scan of all its components per
    // field added and removed.
    std::unique_ptr<TField> created;
    std::string fieldName;
    if (aKind == kFieldLinkKind) {
      created = std::make_unique<TZelFieldLink>();
      fieldName = aName;
    } else if (aKind == kHandleFieldKind) {
      auto handle = std::make_unique<TZelHandleField>();
      // An empty path marks the table's own HANDLE; with a path, the field is the handle of the
      // parent. parentDataSet_ must therefore still be the outer table when this runs.
      handle->SetDataSetLink(aXPath.empty() ? table : parentDataSet_);
      created = std::move(handle);
      fieldName = aName;
    } else {
      auto text = std::make_unique<TZelXSDStringField>();
      text->SetSize(pendingLength_ > 0 ? pendingLength_ : kDefaultFieldSize);
      text->SetDisplayWidth(20);
      created = std::move(text);
      fieldName = mapped.empty() ? defaultName : mapped;
    }
    // Two fields of one name (two repeating elements of that name under one
    // table, say) would make the table refuse the second: it gets a
    // numbered name of its own.
    if (names.folded.count(AnsiLowerCase(fieldName))) {
      const std::string base = fieldName;
      // Numbers are tried from 2 until one is free: a second "item" becomes "item_2", a third
      // "item_3". The test ignores letter case, so "Item" after "item" is numbered as well.
      for (int n = 2; names.folded.count(AnsiLowerCase(fieldName)); ++n) fieldName = base + "_" + IntToStr(n);
    }
    created->SetName(fieldName);
    created->SetFieldName(fieldName);
    created->SetFieldKind(fkData);
    created->SetDisplayLabel(aName);
    created->SetDataSet(table);
    names.folded.insert(AnsiLowerCase(fieldName));
    names.exact.emplace(fieldName, created.get());
    field = created.release();
  }

  XsdFieldOf(field)->GetXPath().Add(aXPath);
  AddHistoryLine(xsdmsg::kHistoryCreateField + field->FieldName() + xsdmsg::kHistoryKind + aKind +
                 xsdmsg::kHistoryXPath + aXPath + xsdmsg::kHistoryPrefix + currentNsPrefix_);
}

// Creates a table, makes it current and, below the main table, ties it to its parent. A table
// "item" under "order" gets HANDLE for its own rows and HANDLE_order for the parent's row; as a
// detail table it then shows the rows whose HANDLE_order equals the HANDLE of the current order.
void TzelCustomXsdDataset::NewDataSet(const std::string& aName, const std::string& aXPath) {
  countGenerated();
  auto table = std::make_unique<TZelXSDClientDataSet>();
  table->SetName(aName);
  table->SetXPath(aXPath);
  TZelXSDClientDataSet* added = table.get();
  dataSetList_->Add(table.release());
  currentDataSet_ = added;
  AddHistoryLine(xsdmsg::kHistoryNewDataSet + aName + xsdmsg::kHistoryXPath + aXPath);
  CreateField("HANDLE", kHandleFieldKind, std::string{});
  if (!aXPath.empty() && parentDataSet_) {
    const std::string parentHandle = "HANDLE_" + parentDataSet_->Name();
    CreateField(parentHandle, kHandleFieldKind, aXPath);
    added->SetMasterSource(parentDataSet_->DataSource());
    added->SetIndexFieldNames(parentHandle);
    added->SetMasterFields("HANDLE");
    // Moves on last, because the handle field and the master link above still need the outer table
    // as parent.
    parentDataSet_ = added;
  }
}

void TzelCustomXsdDataset::CloseDataSet(const std::string& aName) {
  AddHistoryLine(xsdmsg::kHistoryEndDataSet + aName);
  // The handler runs while the field list can still be changed; CreateDataSet then builds the
  // table from the fields it finds.
  if (onBeforeCreateNewDataSet_) onBeforeCreateNewDataSet_(currentDataSet_);
  if (currentDataSet_) currentDataSet_->CreateDataSet();
}

// ---- The bound of a generation ----------------------------------------------------

void TzelCustomXsdDataset::countGenerated() {
  // A bound of zero or less means no bound. With a bound of 100, the hundredth item still passes
  // and the next one raises, before it is created.
  if (maxGeneratedFields_ > 0 && generatedItems_ >= maxGeneratedFields_) raiseLimit(xsdmsg::kGenerationLimit);
  ++generatedItems_;
}

void TzelCustomXsdDataset::raiseLimit(const char* message) const {
  throw EzelXSDGenerationLimit(Format(message, {maxGeneratedFields_, elementPath_}));
}

bool TzelCustomXsdDataset::walkIsCountable(const std::string& xpath) {
  // Inside the start element every declaration not ignored is walked and
  // creates the same, wherever its definition is used.
  if (!dsPrincipal_ || !currentDataSet_ || !startNode_.empty() || stopped_) return false;
  // An ignored path below this one would make the walk create less than the count says. With
  // "a/b/c" ignored, a definition used at "a/b" is not checked ahead, while one at "a/x" is.
  return ignoredPrefixes_.empty() || ignoredPrefixes_.count(AnsiLowerCase(xpath)) == 0;
}

namespace {

// Counts saturate: a few kilobytes of schema can describe more than 2^64.
constexpr unsigned long long kCountCap = 1ull << 62;

void addCapped(unsigned long long& total, unsigned long long n) noexcept {
  // The comparison subtracts instead of adding, so it cannot overflow; total never exceeds the
  // cap, so the difference never wraps.
  total = n >= kCountCap - total ? kCountCap : total + n;
}

}  // namespace

// The counting below mirrors the walk step for step: one item per
// CreateField and NewDataSet call it would make. What it cannot resolve
// counts nothing (the walk raises the error itself), so the count never
// exceeds what the walk creates.
void TzelCustomXsdDataset::checkKeptItems() {
  const int count = xmlSchemas_->Count();
  // Counts are kept between generations as long as the same loaded documents stand in the same
  // order. Any difference drops them all, because a changed document can alter what a reference
  // resolves to, and node addresses may be used again.
  bool same = static_cast<int>(keptItemsSchemas_.size()) == count;
  for (int i = 0; same && i < count; ++i) {
    const TzelXmlSchema* schema = xmlSchemas_->Items(i);
    same = schema && schema->LoadSerial() == keptItemsSchemas_[static_cast<std::size_t>(i)];
  }
  if (same) return;
  keptItems_.clear();
  keptItemsSchemas_.clear();
  for (int i = 0; i < count; ++i) {
    const TzelXmlSchema* schema = xmlSchemas_->Items(i);
    keptItemsSchemas_.push_back(schema ? schema->LoadSerial() : 0);
  }
}

unsigned long long TzelCustomXsdDataset::itemsOf(xmlNodePtr definition) {
  if (!definition) return 0;
  checkKeptItems();
  if (auto it = keptItems_.find(definition); it != keptItems_.end()) return it->second;
  if (auto it = itemsOfDefinition_.find(definition); it != itemsOfDefinition_.end()) {
    // A count from this map may already be short because of a recursion, so using it marks the
    // counts built on it as short as well.
    ++countCuts_;
    return it->second;
  }
  for (xmlNodePtr active : counting_) {
    if (active == definition) {
      ++countCuts_;
      return 0;  // recursive: the walk reports it
    }
  }
  counting_.push_back(definition);
  const unsigned long long cutsBefore = countCuts_;
  const unsigned long long n = itemsBelow(definition);
  counting_.pop_back();
  // If no cut happened below, the count holds in any context and may outlive the generation.
  // Otherwise it depends on where the counting began: when A holds B and B holds A, B counted from
  // within A misses A's items. Such a count goes to the map that ResetGeneration clears.
  if (countCuts_ == cutsBefore)
    keptItems_.emplace(definition, n);
  else
    itemsOfDefinition_.emplace(definition, n);
  return n;
}

unsigned long long TzelCustomXsdDataset::itemsOfReference(const std::string& reference) {
  TzelXmlSchema* saved = currentSchema_;
  unsigned long long n = 0;
  try {
    // The lookup switches to the definition's document, and itemsOf relies on that for the
    // references inside it. The old schema is put back after the count, also when the lookup
    // fails.
    n = itemsOf(FindSchemaDefinition(reference));
  } catch (const EzelXSDException&) {
    n = 0;
  }
  currentSchema_ = saved;
  return n;
}

unsigned long long TzelCustomXsdDataset::itemsOfElement(xmlNodePtr node) {
  // The empty start name makes maxOccurs decide, which fits because counting runs only after the
  // start element was reached. A repeating element of a built-in type gives 4 + 1 = 5 items.
  unsigned long long n = IsRepeatingNode(node, std::string{}) ? 4 : 0;  // link, table, two handles
  if (xsddom::HasAttribute(node, "type")) {
    const std::string type = xsddom::Attribute(node, "type");
    addCapped(n, IsBuiltInType(type) ? 1 : itemsOfReference(type));
  } else if (xsddom::HasAttribute(node, "ref")) {
    addCapped(n, itemsOfReference(xsddom::Attribute(node, "ref")));
  } else if (IsLeafNode(node)) {
    addCapped(n, 1);
  } else {
    for (xmlNodePtr child = node->children; child; child = child->next) addCapped(n, itemsBelow(child));
  }
  return n;
}

// Dispatches on the same node kinds as GenerateNode; a change to what the walk creates must be
// made here too. Uses of one definition add up, but its own count is normally worked out once:
// with ten types, each holding two elements of the next and the last a single field, 512 fields
// are counted by visiting ten definitions.
unsigned long long TzelCustomXsdDataset::itemsBelow(xmlNodePtr node) {
  unsigned long long n = 0;
  if (!node) return n;
  switch (xsdnames::StructuralIndexOf(xsddom::LocalNameView(node))) {
    case xsdnames::kComplexType:
    case xsdnames::kSequence:
    case xsdnames::kChoice:
    case xsdnames::kAll:
      for (xmlNodePtr child = node->children; child; child = child->next) {
        if (xsddom::LocalNameView(child) != "simpleContent") {
          addCapped(n, itemsBelow(child));
          continue;
        }
        if (xsddom::LocalNameView(node) != "complexType") continue;  // walked only under a complex type
        for (xmlNodePtr step = child->children; step; step = step->next) {
          const std::string_view local = xsddom::LocalNameView(step);
          if ((local != "extension" && local != "restriction") || !xsddom::HasAttribute(step, "base")) continue;
          const std::string base = xsddom::Attribute(step, "base");
          bool complexBase = false;
          if (IsBuiltInType(base)) {
            addCapped(n, 1);
          } else {
            TzelXmlSchema* saved = currentSchema_;
            try {
              // Only the kind of the base is wanted here. An unknown base leaves complexBase false
              // and counts nothing below, since the walk raises the error when it gets there.
              complexBase = xsddom::LocalNameView(FindSchemaDefinition(base)) == "complexType";
            } catch (const EzelXSDException&) {
            }
            currentSchema_ = saved;
            addCapped(n, itemsOfReference(base));
          }
          if (local == "restriction" && complexBase) continue;
          for (xmlNodePtr member = step->children; member; member = member->next) addCapped(n, itemsBelow(member));
        }
      }
      break;
    case xsdnames::kSimpleType:
      for (xmlNodePtr child = node->children; child; child = child->next) {
        const std::string_view local = xsddom::LocalNameView(child);
        if (local == "restriction" && xsddom::HasAttribute(child, "base")) {
          const std::string base = xsddom::Attribute(child, "base");
          addCapped(n, IsBuiltInType(base) ? 1 : itemsOfReference(base));
        }
        if (local == "union") {
          // One field for the whole union, and the loop ends there, just as in simpleTypeSteps.
          addCapped(n, 1);
          break;
        }
      }
      break;
    case xsdnames::kElement:
      n = itemsOfElement(node);
      break;
    case xsdnames::kAttribute:
      if (xsddom::HasAttribute(node, "type")) {
        const std::string type = xsddom::Attribute(node, "type");
        n = IsBuiltInType(type) ? 1 : itemsOfReference(type);
      } else {
        for (xmlNodePtr child = node->children; child; child = child->next) addCapped(n, itemsBelow(child));
      }
      break;
    default:
      break;
  }
  return n;
}

}  // namespace quorvix
