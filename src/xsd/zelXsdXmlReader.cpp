// TZelConvertXMLToDataSet: an XML document into the generated tables.
//
// The walk starts at the document element (the main table's row); an element
// opens a row of a child table where its path is that table's XPath, and
// every text and attribute value goes to the field of the current row whose
// XPath is its path. Paths and XPaths are compared without regard to letter
// case; prefixes and namespace URIs of the input play no part.

#include <string>

#include "errors/zelException.h"
#include "platform/rtl/sysutils/codepage.h"
#include "platform/rtl/sysutils/strings.h"
#include "utils/zelUtils.h"
#include "xsd/zelXmlSchema.h"
#include "xsd/zelXsdConverters.h"
#include "xsd/zelXsdCustomDataset.h"
#include "xsd/zelXsdMessages.h"

namespace quorvix {

namespace {

std::string nodeText(xmlNodePtr node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content ? xsddom::ToAnsi(reinterpret_cast<const char*>(content)) : std::string();
  if (content) xmlFree(content);
  return text;
}

std::string localNameOf(xmlNodePtr node) {
  return node->name ? xsddom::ToAnsi(reinterpret_cast<const char*>(node->name)) : std::string();
}

// Text of an element that holds no element: its text when it has any text or
// character data; false for elements with element children or without text.
bool textOnly(xmlNodePtr node) {
  bool text = false;
  for (xmlNodePtr c = node->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) return false;
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE || c->type == XML_ENTITY_REF_NODE)
      text = true;
  }
  return text;
}

bool isWhite(const xmlChar* text) {
  for (; text && *text; ++text)
    if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return false;
  return true;
}

// The white space between elements, element by element in document order.
void layoutOf(xmlNodePtr node, std::vector<TzelCustomXsdDataset::ElementLayout>& out) {
  const std::size_t at = out.size();
  out.push_back({node->name ? reinterpret_cast<const char*>(node->name) : "", {}});
  std::vector<std::string> gaps(1);
  bool elements = false;
  for (xmlNodePtr c = node->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) {
      elements = true;
      gaps.emplace_back();
      layoutOf(c, out);
    } else if (c->type == XML_TEXT_NODE && isWhite(c->content) && c->content) {
      gaps.back() += reinterpret_cast<const char*>(c->content);
    }
  }
  if (elements) out[at].gaps = std::move(gaps);
}

bool hasElementChild(xmlNodePtr node) {
  for (xmlNodePtr c = node->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return true;
  return false;
}

bool isLinkOrHandle(TField* field) {
  return dynamic_cast<TZelHandleField*>(field) != nullptr || dynamic_cast<TZelFieldLink*>(field) != nullptr;
}

// A document file's bytes as ANSI text: UTF-8 (with or without its
// byte-order mark) is decoded, anything else is taken as ANSI already.
std::string documentText(const std::string& bytes) {
  std::string_view body = StripUtf8Bom(bytes);
  if (body.size() != bytes.size() || xsddom::IsUtf8(body)) return Utf8ToAnsi(body);
  return bytes;
}

}  // namespace

TZelConvertXMLToDataSet::TZelConvertXMLToDataSet(TzelCustomXsdDataset* aCustomXsdDataset)
    : TzelConvertFactory(aCustomXsdDataset), FXml(std::make_unique<TzelXPath>()) {}

TZelConvertXMLToDataSet::~TZelConvertXMLToDataSet() = default;

void TZelConvertXMLToDataSet::SetFileName(const std::string& value) {
  TzelConvertFactory::SetFileName(value);
  if (value.empty()) return;
  // The wide text holds the file's bytes one per unit (taken as ANSI).
  const std::string bytes = Utf16ToAnsi(LoadFileAsWideString(value));
  FXml->LoadXML(documentText(bytes));
}

void TZelConvertXMLToDataSet::SetFileContent(const std::string& value) {
  TzelConvertFactory::SetFileContent(value);
  if (value.empty()) {
    FXml = std::make_unique<TzelXPath>();
    return;
  }
  FXml->LoadXML(value);
}

bool TZelConvertXMLToDataSet::IsTextOnlyNode(const XmlNode& aNode) const {
  XmlNodeList children = aNode.ChildNodes();
  if (children.Length() != 1) return false;
  const XmlNodeKind kind = children.Item(0).NodeType();
  return kind != XmlNodeKind::Element && kind != XmlNodeKind::Attribute;
}

TZelXSDClientDataSet* TZelConvertXMLToDataSet::FindDataSetByName(const std::string& aName) const {
  if (!XsdDataset()) return nullptr;
  TzelXsdDatasetList& list = XsdDataset()->DataSetList();
  for (int i = 0; i < list.Count(); ++i)
    if (TZelXSDClientDataSet* table = list.Items(i); table && table->Name() == aName) return table;
  return nullptr;
}

void TZelConvertXMLToDataSet::buildIndexes() {
  tablesByPath_.clear();
  fieldsByPath_.clear();
  knownPaths_.clear();
  // A path and every element path above it: what a table or field can hold.
  auto known = [this](const std::string& folded) {
    std::string path = folded;
    while (!path.empty() && knownPaths_.insert(path).second) {
      const auto slash = path.rfind('/');
      if (slash == std::string::npos) break;
      path.resize(slash);
    }
  };
  TzelXsdDatasetList& list = XsdDataset()->DataSetList();
  for (int i = 0; i < list.Count(); ++i) {
    TZelXSDClientDataSet* table = list.Items(i);
    if (!table) continue;
    if (!table->XPath().empty()) {
      tablesByPath_.try_emplace(AnsiLowerCase(table->XPath()), table);
      known(AnsiLowerCase(table->XPath()));
    }
    auto& fields = fieldsByPath_[table];
    for (TField* field : table->Fields()) {
      if (isLinkOrHandle(field)) continue;
      const TStringList& paths = XsdFieldOf(field)->GetXPath();
      for (int p = 0; p < paths.Count(); ++p) {
        fields.try_emplace(AnsiLowerCase(paths[p]), field);
        known(AnsiLowerCase(paths[p]));
      }
    }
  }
}

void TZelConvertXMLToDataSet::PopulaDataSet() {
  if (!XsdDataset()) throw EzelXSDException(xsdmsg::kNoDataSetList);
  if (XsdDataset()->DataSetList().Count() == 0 || !XsdDataset()->DsPrincipal())
    throw EzelXSDException(xsdmsg::kDataSetNotCreated);
  // An empty text: nothing loaded (a loaded document always has its root);
  // asked without serialising the document.
  if (!FXml->Document().Loaded() || !FXml->Document().DocumentElement()) throw EzelXSDException(xsdmsg::kXmlEmpty);
  FXml->SelectSingleNode("*");
  XmlNode root = FXml->SelectedNode();
  xmlNodePtr raw = root.RawNode();
  const std::string name = raw ? localNameOf(raw) : std::string();
  droppedPaths_.clear();
  droppedSeen_.clear();
  documentRootName_ = name;
  if (!raw || XsdDataset()->DsPrincipal()->Name() != name)
    throw EzelXSDEmptyParent(xsdmsg::kXmlStructureMismatch);
  buildIndexes();
  FReadDataSet = nullptr;
  std::vector<TzelCustomXsdDataset::ElementLayout> layout;
  layoutOf(raw, layout);
  XsdDataset()->SetReadLayout(std::move(layout));
  readElement(raw, name, true);
}

void TZelConvertXMLToDataSet::dropped(const std::string& path) {
  if (droppedSeen_.insert(AnsiLowerCase(path)).second) droppedPaths_.push_back(path);
}

// An attribute of the root that no field holds (xsi:schemaLocation, say) is
// kept among the root attributes, with the declaration of its prefix, so
// that the writer puts it back.
void TZelConvertXMLToDataSet::keepRootAttribute(xmlAttrPtr attribute, const std::string& value) {
  TStringList& kept = XsdDataset()->RootAttributes();
  std::string name = localNameOf(reinterpret_cast<xmlNodePtr>(attribute));
  if (attribute->ns && attribute->ns->prefix) {
    const std::string prefix = xsddom::ToAnsi(reinterpret_cast<const char*>(attribute->ns->prefix));
    kept.SetValues("xmlns:" + prefix,
                   attribute->ns->href ? xsddom::ToAnsi(reinterpret_cast<const char*>(attribute->ns->href)) : "");
    name = prefix + ":" + name;
  }
  kept.SetValues(name, value);
}

void TZelConvertXMLToDataSet::ReadNode(const XmlNode& aNode, const std::string& aPath) {
  xmlNodePtr raw = aNode.RawNode();
  if (!raw || raw->type != XML_ELEMENT_NODE) return;
  if (fieldsByPath_.empty() && XsdDataset()) buildIndexes();
  readElement(raw, aPath, false);
}

bool TZelConvertXMLToDataSet::hasField(const std::string& path) const {
  if (!FReadDataSet) return false;
  auto table = fieldsByPath_.find(FReadDataSet);
  return table != fieldsByPath_.end() && table->second.count(AnsiLowerCase(path)) != 0;
}

void TZelConvertXMLToDataSet::markEmpty(const std::string& path) {
  if (!FReadDataSet) return;
  TField* handle = FReadDataSet->FindField("HANDLE");
  if (handle) XsdDataset()->AddEmptyPath(FReadDataSet, handle->AsInteger(), path);
}

bool TZelConvertXMLToDataSet::storeValue(const std::string& path, const std::string& value) {
  if (!FReadDataSet) return false;
  auto table = fieldsByPath_.find(FReadDataSet);
  if (table == fieldsByPath_.end()) return false;
  auto field = table->second.find(AnsiLowerCase(path));
  if (field == table->second.end()) return false;
  field->second->SetAsString(value);
  return true;
}

void TZelConvertXMLToDataSet::readElement(xmlNodePtr node, const std::string& path, bool isRoot) {
  TZelXSDClientDataSet* table = nullptr;
  if (isRoot) {
    table = XsdDataset()->DsPrincipal();
  } else if (auto it = tablesByPath_.find(AnsiLowerCase(path)); it != tablesByPath_.end()) {
    table = it->second;
  }
  TZelXSDClientDataSet* saved = FReadDataSet;
  if (table) {
    FReadDataSet = table;
    table->Append();
  }
  for (xmlAttrPtr a = node->properties; a; a = a->next) {
    const std::string name = a->name ? xsddom::ToAnsi(reinterpret_cast<const char*>(a->name)) : std::string();
    const std::string attributePath = path.empty() ? "@" + name : path + "/@" + name;
    const std::string value = a->children ? nodeText(reinterpret_cast<xmlNodePtr>(a)) : std::string();
    if (value.empty()) {  // an empty value leaves the field unset; the attribute is remembered
      if (!a->ns && hasField(attributePath)) markEmpty(attributePath);
      continue;
    }
    // A namespaced attribute is never the schema's (its fields are matched
    // by local name): at the root it is kept, elsewhere reported.
    if (!a->ns && storeValue(attributePath, value)) continue;
    if (isRoot) keepRootAttribute(a, value);
    else dropped(a->ns && a->ns->prefix ? path + "/@" + xsddom::ToAnsi(reinterpret_cast<const char*>(a->ns->prefix)) +
                                              ":" + name
                                        : attributePath);
  }
  if (textOnly(node)) {
    if (!storeValue(path, nodeText(node)) && !table) dropped(path);
  } else if (!hasElementChild(node)) {
    markEmpty(path);  // present without content: no value, but not to be lost
  } else {
    for (xmlNodePtr c = node->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      const std::string childPath = path.empty() ? localNameOf(c) : path + "/" + localNameOf(c);
      // Nothing at or below this path has a table or field: passed over whole.
      if (!knownPaths_.count(AnsiLowerCase(childPath))) {
        dropped(childPath);
        continue;
      }
      readElement(c, childPath, false);
    }
  }
  if (table) {
    table->Post();
    FReadDataSet = saved;
  }
}

}  // namespace quorvix
