// GeraXMLEnvio: the generated tables written out as one XML document.
//
// Each written field places its text at its XPath, creating the elements of
// the path that do not exist yet; rows of child tables are told apart by
// their position among their parent row's written rows. The existence of a
// path is answered from an index of element children per parent, local name
// and namespace (filled as the writer appends, and from the tree for a parent
// it meets first), so writing N rows costs linear time; it answers what the
// query of the indexed path with the recorded namespaces would select.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "errors/zelException.h"
#include "platform/rtl/sysutils/codepage.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/strings.h"
#include "xsd/zelXsdConverters.h"
#include "xsd/zelXsdCustomDataset.h"
#include "xsd/zelXsdMessages.h"

namespace quorvix {

namespace xsdimpl {

struct WriterState {
  WriterState() = default;
  WriterState(const WriterState&) = delete;
  WriterState& operator=(const WriterState&) = delete;
  ~WriterState() {
    for (xmlNodePtr node : tagged) node->_private = nullptr;
  }
  TzelXPath* document = nullptr;
  // Element children of a parent by namespace and local name, in document
  // order (a parent has few distinct names: searched in turn); filled from
  // the tree the first time a parent is met, then as the writer appends.
  // The names point into the tree (names of existing nodes) or into paths
  // below, both stable while the call runs.
  // The nodes of one name under one parent; the names of a parent are a
  // chain through `next` (indexes into named). Most names have one node,
  // kept inline: a lot's thousands of elements then cost no allocation each
  // to index and to free.
  struct Named {
    std::string_view uri;
    std::string_view local;
    std::uint32_t next = kNone;
    std::uint32_t count = 0;
    const XmlNode* first = nullptr;    // into handles
    std::vector<const XmlNode*> more;  // nodes after the first
    const XmlNode* at(std::size_t i) const { return i == 0 ? first : more[i - 1]; }
    void add(const XmlNode* node) {
      if (count++ == 0)
        first = node;
      else
        more.push_back(node);
    }
  };
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::deque<Named> named;
  // One handle per element the index holds (a deque: references stay valid
  // as it grows), so that the index and the walk pass plain pointers around
  // instead of copying counted handles.
  std::deque<XmlNode> handles;
  XmlNode root;
  // Per parent met: the first of its names' chain (kNone: none yet).
  std::unordered_map<const void*, std::uint32_t> children;
  // In the writer's own document (which nothing else sees while it runs)
  // a parent holds that index + 1 in its application field instead: a
  // lot's many thousand parents then cost no map entry each. The fields
  // are cleared when the call ends.
  bool tagNodes = false;
  std::vector<xmlNodePtr> tagged;
  // Position of the row being written, per table (counted among the rows of
  // the same parent row that wrote something).
  std::unordered_map<const TZelXSDClientDataSet*, int> positions;
  // Fields written so far (tells whether a row wrote anything).
  std::uint64_t writes = 0;
  // Per names path: each segment's name and the namespace recorded for the
  // path up to it (asked of the generator once per path, not per row).
  // The name an element of a segment is appended with (prefix, if any, and
  // local name), worked out once for the name it was made from: every row
  // appends elements of the same few names.
  struct ElementName {
    std::string source;  // the name (code page) this was made from
    bool ready = false;
    bool valid = false;  // a valid qualified name
    std::string prefix;  // UTF-8
    std::string local;   // UTF-8
    // The local name in the document's dictionary (what creating the
    // element would look up each time).
    xmlDictPtr dict = nullptr;
    const xmlChar* dictLocal = nullptr;
  };
  struct Segment {
    std::string name;
    std::string uri;
    std::string uriUtf8;
    std::string localUtf8;
    ElementName element;
  };
  std::unordered_map<std::string, std::vector<Segment>> paths;
  // The namespace recorded for an element path, and its UTF-8 form, asked
  // once per call (paths share most of their first segments).
  std::unordered_map<std::string, std::pair<std::string, std::string>> namespaces;
  // Per table: its fields with their interface and kind, taken once.
  struct FieldInfo {
    TField* field;
    IzelXSDField* xsd;
    bool handle;
    bool link;
  };
  std::unordered_map<const TZelXSDClientDataSet*, std::vector<FieldInfo>> fields;
  // The field ChooseFieldXPath is asked about by the writer, with its
  // interface (saves the cast per field written).
  const FieldInfo* choosing = nullptr;
  // The indexed path written last, split, with the node each of its
  // segments selected: the next field of the row shares most of it, and a
  // node once selected stays the one its prefix selects (nodes are only
  // appended while the call runs).
  struct Step {
    std::string segment;
    const XmlNode* node;
  };
  std::vector<Step> lastWalk;
  // Bumped whenever a table's position changes; the record path cached
  // per table holds while it stays the same.
  std::uint64_t positionsVersion = 0;
  struct RecordPath {
    std::uint64_t version = ~std::uint64_t{0};
    std::string path;
  };
  std::unordered_map<const TZelXSDClientDataSet*, RecordPath> recordPaths;
  // Per field path string (the fields' own XPath lines, stable while the
  // call runs; checked by value all the same): the field path with the base
  // path taken out, the names path (base path + that) and its segments.
  struct FieldPath {
    std::string base;
    std::string field;
    std::string rest;
    std::vector<Segment>* segments = nullptr;
  };
  std::unordered_map<const std::string*, FieldPath> fieldPaths;
  // Scratch of placeValue, kept so that each call reuses its buffers.
  std::string indexed;
  std::vector<std::string_view> segments;
  std::size_t walkSize = 0;  // entries of lastWalk in use
};

}  // namespace xsdimpl

namespace {

using xsdimpl::WriterState;

const char* uriOf(xmlNodePtr node) {
  return node->ns && node->ns->href ? reinterpret_cast<const char*>(node->ns->href) : "";
}

// The children of parent named (uri, local), taking in the tree's ones the
// first time the parent is met.
WriterState::Named& childrenOf(WriterState& state, const XmlNode& parent, std::string_view uriUtf8,
                               std::string_view localUtf8) {
  xmlNodePtr raw = parent.RawNode();
  bool added = false;
  std::uint32_t tag = WriterState::kNone;
  std::uint32_t* headp = &tag;
  if (state.tagNodes) {
    added = raw->_private == nullptr;
    if (!added) tag = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(raw->_private) - 1);
  } else {
    auto [it, fresh] = state.children.try_emplace(raw, WriterState::kNone);
    added = fresh;
    headp = &it->second;
  }
  std::uint32_t& head = *headp;
  // Names are searched in the order they were first met, as a list would.
  auto find = [&state, &head](std::string_view uri, std::string_view local) -> WriterState::Named& {
    std::uint32_t* link = &head;
    while (*link != WriterState::kNone) {
      WriterState::Named& n = state.named[*link];
      if (n.local == local && n.uri == uri) return n;
      link = &n.next;
    }
    *link = static_cast<std::uint32_t>(state.named.size());
    WriterState::Named& n = state.named.emplace_back();
    n.uri = uri;
    n.local = local;
    return n;
  };
  if (added) {
    XmlNodeList list = parent.ChildNodes();
    for (const XmlNode& child : list) {
      xmlNodePtr c = child.RawNode();
      if (!c || c->type != XML_ELEMENT_NODE) continue;
      WriterState::Named& n = find(uriOf(c), reinterpret_cast<const char*>(c->name));
      state.handles.push_back(child);
      n.add(&state.handles.back());
    }
  }
  WriterState::Named& result = find(uriUtf8, localUtf8);
  if (state.tagNodes && added) {
    // The chain is never empty after the first meeting: 0 stays "not met".
    raw->_private = reinterpret_cast<void*>(static_cast<std::uintptr_t>(tag) + 1);
    state.tagged.push_back(raw);
  }
  return result;
}

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// "R[3]" -> ("R", 3); "R" -> ("R", 0).
std::pair<std::string_view, int> splitIndex(std::string_view segment) {
  if (segment.size() > 2 && segment.back() == ']') {
    std::size_t open = segment.rfind('[');
    if (open != std::string_view::npos && open > 0) {
      int index = 0;
      bool digits = open + 1 < segment.size() - 1;
      for (std::size_t i = open + 1; i + 1 < segment.size(); ++i) {
        if (segment[i] < '0' || segment[i] > '9') {
          digits = false;
          break;
        }
        index = index * 10 + (segment[i] - '0');
        if (index > 100000000) digits = false;
      }
      if (digits) return {segment.substr(0, open), index};
    }
  }
  return {segment, 0};
}

// The name an element is appended with, from nodeName (code page):
// converted, checked and split once per name.
WriterState::ElementName& elementNameOf(WriterState::ElementName& cached, std::string_view nodeName) {
  if (cached.ready && cached.source == nodeName) return cached;
  cached = WriterState::ElementName();
  cached.source = nodeName;
  const std::string qname = AnsiToUtf8(nodeName);
  cached.valid = xmlValidateQName(BAD_CAST qname.c_str(), 0) == 0;
  if (const std::size_t colon = qname.find(':'); colon != std::string::npos) {
    cached.prefix = qname.substr(0, colon);
    cached.local = qname.substr(colon + 1);
  } else {
    cached.local = qname;
  }
  cached.ready = true;
  return cached;
}

// Appends to parent an element of that name in that namespace, using a
// declaration in scope when one binds the prefix to the namespace, else
// declaring it on the element; an element in no namespace under a default
// one undeclares it. This is what creating the element with its own
// declaration and appending it (which drops the redundant one) gives,
// without making and dropping a declaration per element. Null, with nothing
// appended, for a name that is not a valid qualified name or a prefix
// without namespace.
xmlNodePtr appendElement(xmlNodePtr parent, WriterState::ElementName& name, const std::string& uri) {
  if (!parent || parent->type != XML_ELEMENT_NODE || !name.valid) return nullptr;
  if (!name.prefix.empty() && uri.empty()) return nullptr;
  xmlDocPtr doc = parent->doc;
  xmlNodePtr element = nullptr;
  if (doc && doc->dict) {
    // As creating the element by name does, with the name looked up once.
    if (name.dict != doc->dict || !name.dictLocal) {
      name.dictLocal = xmlDictLookup(doc->dict, BAD_CAST name.local.c_str(), -1);
      name.dict = name.dictLocal ? doc->dict : nullptr;
    }
    if (name.dictLocal) element = xmlNewDocNodeEatName(doc, nullptr, const_cast<xmlChar*>(name.dictLocal), nullptr);
  } else {
    element = xmlNewDocNode(doc, nullptr, BAD_CAST name.local.c_str(), nullptr);
  }
  if (!element) return nullptr;
  const xmlChar* prefixName = name.prefix.empty() ? nullptr : BAD_CAST name.prefix.c_str();
  xmlNsPtr outer = xmlSearchNs(doc, parent, prefixName);
  if (!uri.empty()) {
    if (outer && outer->href && std::strcmp(reinterpret_cast<const char*>(outer->href), uri.c_str()) == 0)
      element->ns = outer;
    else if (!(element->ns = xmlNewNs(element, BAD_CAST uri.c_str(), prefixName))) {
      xmlFreeNode(element);
      return nullptr;
    }
  } else if (outer && outer->href && outer->href[0] != 0) {
    xmlNewNs(element, BAD_CAST "", nullptr);
  }
  element->parent = parent;
  element->prev = parent->last;
  if (parent->last)
    parent->last->next = element;
  else
    parent->children = element;
  parent->last = element;
  return element;
}

// Each empty path with the index of the first field at or below it (paths
// no field reaches are left out), in field order.
std::vector<std::pair<std::size_t, std::string>> emptySlots(const std::vector<WriterState::FieldInfo>& fields,
                                                            const std::vector<std::string>& paths) {
  std::vector<std::pair<std::size_t, std::string>> slots;
  for (const std::string& path : paths) {
    const std::string folded = AnsiLowerCase(path);
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (fields[f].handle) continue;
      const TStringList& own = fields[f].xsd->GetXPath();
      bool found = false;
      for (int p = 0; p < own.Count() && !found; ++p) {
        const std::string candidate = AnsiLowerCase(own[p]);
        if (candidate == folded || candidate.rfind(folded + "/", 0) == 0) {
          // Written with the schema's spelling of the names.
          slots.emplace_back(f, own[p].substr(0, path.size()));
          found = true;
        }
      }
      if (found) break;
    }
  }
  std::stable_sort(slots.begin(), slots.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return slots;
}

void elementsOf(xmlNodePtr node, std::vector<xmlNodePtr>& out) {
  out.push_back(node);
  for (xmlNodePtr c = node->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) elementsOf(c, out);
}

// Puts the white space of the document read last between the elements, when
// the written document has exactly its elements (the same names in the same
// order); any other document stays as written.
void applyLayout(xmlNodePtr root, const std::vector<TzelCustomXsdDataset::ElementLayout>& layout) {
  if (layout.empty() || !root) return;
  std::vector<xmlNodePtr> elements;
  elementsOf(root, elements);
  if (elements.size() != layout.size()) return;
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (layout[i].name != reinterpret_cast<const char*>(elements[i]->name)) return;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const std::vector<std::string>& gaps = layout[i].gaps;
    if (gaps.empty()) continue;
    std::vector<xmlNodePtr> children;
    for (xmlNodePtr c = elements[i]->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE) children.push_back(c);
    if (children.size() + 1 != gaps.size()) continue;
    for (std::size_t k = 0; k < children.size(); ++k)
      if (!gaps[k].empty()) xmlAddPrevSibling(children[k], xmlNewDocText(elements[i]->doc, BAD_CAST gaps[k].c_str()));
    if (!gaps.back().empty()) xmlAddChild(elements[i], xmlNewDocText(elements[i]->doc, BAD_CAST gaps.back().c_str()));
  }
}

// A row inserted and never given a value nor posted is cancelled by the
// first navigation, and the rows of its child tables go with it: a TX2 whose
// main row lacked its post wrote an empty document.
void checkOpenRows(TzelXsdDatasetList& list) {
  for (int i = 0; i < list.Count(); ++i) {
    TZelXSDClientDataSet* table = list.Items(i);
    if (!table || table->State() != dsInsert || table->Modified()) continue;
    for (int j = i + 1; j < list.Count(); ++j) {
      TZelXSDClientDataSet* child = list.Items(j);
      if (child && child->MasterSource() && child->MasterSource()->DataSet() == table)
        throw EzelXSDException(Format(xsdmsg::kRowNotPosted, {table->Name()}));
    }
  }
}

}  // namespace

std::string TzelConvertFactory::GeraXMLEnvio() {
  CheckDataSets(xsdDataset_, std::string());
  TzelCustomXsdDataset& g = *xsdDataset_;
  checkOpenRows(g.DataSetList());
  TzelXPath document;
  const std::string name = g.DsPrincipal() ? g.DsPrincipal()->Name() : std::string();

  // One document has one root: rows beyond the first would have nowhere to go.
  if (g.DsPrincipal() && g.DsPrincipal()->RecordCount() > 1)
    throw EzelXSDException(Format(xsdmsg::kMainTableSeveralRows, {name, g.DsPrincipal()->RecordCount()}));

  std::string prefix, attribute;
  const std::string uri = g.GetXPathNamespace(name);
  if (!g.UseNamespacePrefixes()) {
    attribute = Format(" xmlns=\"%s\"", {uri});
  } else if (!uri.empty()) {
    // The main schema's default namespace stays the default one: its
    // elements come out unprefixed, the other namespaces with their prefixes.
    prefix = g.GetXPathNodePrefix(name, true);
    attribute = Format(" %s=\"%s\"", {g.DeclarationOfNamespace(uri), uri});
  }
  if (Trim(attribute) == "xmlns=\"\"") attribute.clear();
  document.LoadXML(Format("<%s%s%s/>", {prefix, name, attribute}));

  std::string selection;
  if (TStringList* used = g.UsedNamespaces()) {
    for (int i = 0; i < used->Count(); ++i) {
      std::string lineName = used->Names(i);
      if (lineName == "xmlns") lineName = "xmlns:default";
      selection += " " + lineName + "=" + used->ValueFromIndex(i);
    }
  }
  document.SetSelectionNamespaces(Trim(selection));

  document.SelectSingleNode("*");
  XmlNode root = document.SelectedNode();
  TStringList& rootAttributes = g.RootAttributes();
  for (int i = 0; i < rootAttributes.Count(); ++i)
    SetNodeAttribute(document, rootAttributes.Names(i), root,
                     StringReplace(rootAttributes.ValueFromIndex(i), "\"", "", rfReplaceAll));

  WriterState state;
  state.document = &document;
  state.tagNodes = true;
  writer_ = &state;
  try {
    document.SelectSingleNode("*");
    WriteDataSet(g.DsPrincipal(), document);
  } catch (...) {
    writer_ = nullptr;
    throw;
  }
  writer_ = nullptr;
  applyLayout(document.Document().DocumentElement().RawNode(), g.ReadLayout());
  return g.XMLHeader() + document.XmlText();
}

void TzelConvertFactory::SetNodeAttribute(TzelXPath& aDocument, const std::string& aName, const XmlNode& aNode,
                                          const std::string& aValue) {
  XmlNode owner = aDocument.SelectedNode().OwnerDocument();
  if (!owner) owner = aDocument.Document().AsNode();
  XmlNode attribute = owner.CreateAttribute(aName);
  attribute.SetValue(aValue);
  aNode.SetAttributeNode(attribute);
}

void TzelConvertFactory::DoBeforeReadRecord(TZelXSDClientDataSet* aDataSet) {
  if (xsdDataset_ && xsdDataset_->OnBeforeReadRecord()) {
    xsdDataset_->OnBeforeReadRecord()(aDataSet);
    return;
  }
  for (const TZelXSDClientDataSet::XsdFieldInfo& info : aDataSet->XsdFields())
    if (!info.handle && !info.link) info.Xsd()->SetGenerateFieldInXML(true);
}

void TzelConvertFactory::ChooseFieldXPath(TField* aField, int& aIndex) {
  IzelXSDField* xsd = writer_ && writer_->choosing && writer_->choosing->field == aField ? writer_->choosing->xsd
                                                                                       : XsdFieldOf(aField);
  const int count = xsd->GetXPath().Count();
  const TzelXsdBeforeGenerateNode* set = xsdDataset_ ? &xsdDataset_->OnBeforeGenerateNode() : nullptr;
  if (!set || !*set) {
    if (count > 1) throw EzelXSDException(Format(xsdmsg::kFieldSeveralXPaths, {aField->FieldName()}));
    return;
  }
  // Held for the call, so that a handler that replaces the event outlives
  // it: by its shared owner when it is the dataset's own, else copied.
  if (const auto& shared = xsdDataset_->SharedBeforeGenerateNode(); shared && shared.get() == set) {
    const std::shared_ptr<const TzelXsdBeforeGenerateNode> handler = shared;
    (*handler)(aField, aIndex);
  } else {
    const TzelXsdBeforeGenerateNode handler = *set;
    handler(aField, aIndex);
  }
  if (aIndex == -1) throw EzelXSDException(Format(xsdmsg::kFieldXPathNotChosen, {aField->FieldName()}));
  if (aIndex < 0 || aIndex > count - 1)
    throw EzelXSDException(Format(xsdmsg::kFieldXPathChosenMissing, {aField->FieldName()}));
}

void TzelConvertFactory::WriteDataSet(TZelXSDClientDataSet* aDataSet, TzelXPath& aDocument) {
  if (!aDataSet) throw EzelXSDException(xsdmsg::kDataSetMustExist);
  // Called on its own (not from GeraXMLEnvio): an index of its own.
  std::unique_ptr<WriterState> own;
  if (!writer_) {
    own = std::make_unique<WriterState>();
    own->document = &aDocument;
    writer_ = own.get();
  }
  struct Reset {
    TzelConvertFactory* self;
    bool active;
    ~Reset() {
      if (active) self->writer_ = nullptr;
    }
  } reset{this, own != nullptr};

  WriterState& state = *writer_;
  auto [cached, fresh] = state.fields.try_emplace(aDataSet);
  if (fresh) {
    for (const TZelXSDClientDataSet::XsdFieldInfo& info : aDataSet->XsdFields())
      cached->second.push_back({info.field, info.Xsd(), info.handle != nullptr, info.link});
  }
  const std::vector<WriterState::FieldInfo>& fields = cached->second;
  TField* handleField = aDataSet->FindField("HANDLE");
  int written = 0;
  aDataSet->First();
  while (!aDataSet->Eof()) {
    int& position = state.positions[aDataSet];
    if (position != written + 1) {
      position = written + 1;
      ++state.positionsVersion;
    }
    const std::uint64_t writesBefore = state.writes;
    DoBeforeReadRecord(aDataSet);
    // Empty elements and attributes the row was read with, each placed
    // before the first field at or below its path.
    std::vector<std::pair<std::size_t, std::string>> empties;
    if (const std::vector<std::string>* paths =
            handleField ? xsdDataset_->EmptyPathsOf(aDataSet, handleField->AsInteger()) : nullptr)
      empties = emptySlots(fields, *paths);
    std::size_t nextEmpty = 0;
    for (std::size_t f = 0; f < fields.size(); ++f) {
      const WriterState::FieldInfo& info = fields[f];
      for (; nextEmpty < empties.size() && empties[nextEmpty].first == f; ++nextEmpty) {
        const std::string& path = empties[nextEmpty].second;
        // A field of that very path that is written carries it itself.
        const TStringList& own = info.xsd->GetXPath();
        const bool sameField = !info.link && own.Count() > 0 && SameText(own[0], path);
        if (sameField && info.xsd->GetGenerateFieldInXML()) continue;
        placeValue(aDataSet->XPath(), path, std::string(), aDocument, aDataSet);
      }
      if (info.handle) continue;
      TStringList& paths = info.xsd->GetXPath();
      if (paths.Count() == 0) throw EzelXSDException(Format(xsdmsg::kFieldXPathEmpty, {info.field->FieldName()}));
      if (info.link) {
        WriteDataSet(childTableOf(paths[paths.Count() - 1]), aDocument);
      } else if (info.xsd->GetGenerateFieldInXML()) {
        int index = 0;
        state.choosing = &info;
        ChooseFieldXPath(info.field, index);
        state.choosing = nullptr;
        WriteFieldValue(aDataSet->XPath(), paths[index], info.field, aDocument, aDataSet);
      }
    }
    // A row that wrote nothing takes no position.
    if (state.writes != writesBefore) ++written;
    aDataSet->Next();
  }
}

TZelXSDClientDataSet* TzelConvertFactory::childTableOf(const std::string& linkPath) const {
  // The table made for that very element: two tables may share a name
  // (the Transform list of each signature of a lot).
  TzelXsdDatasetList& list = xsdDataset_->DataSetList();
  for (int i = 0; i < list.Count(); ++i)
    if (TZelXSDClientDataSet* table = list.Items(i); table && table->XPath() == linkPath) return table;
  std::string last = linkPath;
  if (auto slash = last.rfind('/'); slash != std::string::npos) last = last.substr(slash + 1);
  return xsdDataset_->GetDataSetByName(last);
}

std::string TzelConvertFactory::recordPathOf(TZelXSDClientDataSet* table) const {
  if (writer_) {
    std::string path;
    recordPathInto(table, path);
    return path;
  }
  return recordPathUncached(table);
}

void TzelConvertFactory::recordPathInto(TZelXSDClientDataSet* table, std::string& out) const {
  WriterState::RecordPath& cached = writer_->recordPaths[table];
  if (cached.version != writer_->positionsVersion) {
    cached.path = recordPathUncached(table);
    cached.version = writer_->positionsVersion;
  }
  out.assign(cached.path);
}

std::string TzelConvertFactory::recordPathUncached(TZelXSDClientDataSet* table) const {
  std::string own;
  if (!table->XPath().empty()) {
    int position = 1;
    if (writer_) {
      auto it = writer_->positions.find(table);
      if (it != writer_->positions.end()) position = it->second;
    }
    own = Format("%s[%d]", {table->XPath(), position});
  }
  TDataSource* master = table->MasterSource();
  if (master && master->DataSet()) {
    auto* masterTable = dynamic_cast<TZelXSDClientDataSet*>(master->DataSet());
    if (masterTable) {
      if (!masterTable->XPath().empty()) own = StringReplace(own, masterTable->XPath(), "", rfReplaceAll);
      own = recordPathOf(masterTable) + own;
    }
  }
  return own;
}

void TzelConvertFactory::WriteFieldValue(const std::string& aBasePath, const std::string& aFieldPath,
                                         TField* aField, TzelXPath& aDocument, TZelXSDClientDataSet* aDataSet) {
  placeValue(aBasePath, aFieldPath, aField->AsString(), aDocument, aDataSet);
}

void TzelConvertFactory::placeValue(const std::string& aBasePath, const std::string& aFieldPath,
                                    const std::string& value, TzelXPath& aDocument, TZelXSDClientDataSet* aDataSet) {
  TzelCustomXsdDataset& g = *xsdDataset_;
  std::unique_ptr<WriterState> own;
  if (!writer_) {
    own = std::make_unique<WriterState>();
    own->document = &aDocument;
  }
  WriterState& state = own ? *own : *writer_;

  WriterState::FieldPath& fieldPath = state.fieldPaths[&aFieldPath];
  if (!fieldPath.segments || fieldPath.base != aBasePath || fieldPath.field != aFieldPath) {
    fieldPath.base = aBasePath;
    fieldPath.field = aFieldPath;
    fieldPath.rest = aBasePath.empty() ? aFieldPath : StringReplace(aFieldPath, aBasePath, "", rfReplaceAll);
    const std::string namesPath = aBasePath.empty() ? aFieldPath : aBasePath + fieldPath.rest;
    auto [known, fresh] = state.paths.try_emplace(namesPath);
    std::vector<WriterState::Segment>& segments = known->second;
    if (fresh) {
      std::string names;
      for (std::string& name : splitPath(namesPath)) {
        if (!names.empty()) names += '/';
        names += name;
        WriterState::Segment segment;
        if (name.empty() || name[0] != '@') {
          auto [ns, added] = state.namespaces.try_emplace(names);
          if (added) {
            try {
              ns->second.first = g.GetXPathNamespace(names);
              ns->second.second = AnsiToUtf8(ns->second.first);
            } catch (...) {
              state.namespaces.erase(ns);
              throw;
            }
          }
          segment.uri = ns->second.first;
          segment.uriUtf8 = ns->second.second;
          segment.localUtf8 = AnsiToUtf8(name);
        }
        segment.name = std::move(name);
        segments.push_back(std::move(segment));
      }
    }
    fieldPath.segments = &segments;
  }
  std::string& indexedPath = state.indexed;
  if (aBasePath.empty()) {
    indexedPath = aFieldPath;
  } else {
    if (own)
      indexedPath = recordPathUncached(aDataSet);
    else
      recordPathInto(aDataSet, indexedPath);
    indexedPath += fieldPath.rest;
  }
  std::vector<std::string_view>& s = state.segments;
  s.clear();
  for (std::size_t start = 0;;) {
    const std::size_t slash = indexedPath.find('/', start);
    s.emplace_back(std::string_view(indexedPath).substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::vector<WriterState::Segment>& n = *fieldPath.segments;
  if (s.size() != n.size()) throw EzelXSDException(xsdmsg::kXmlGenerationError);

  if (XmlNode root = aDocument.Document().DocumentElement(); root.RawNode() != state.root.RawNode() || !root)
    state.root = std::move(root);
  const XmlNode& root = state.root;
  if (!root) throw EzelXSDException(xsdmsg::kXmlGenerationError);
  const XmlNode* current = nullptr;  // the node the query up to the previous segment selects
  // The element segments this path shares with the one walked last (the
  // attribute segment, always the last one, is never reused).
  // Entries past walkSize are kept only for their buffers.
  std::vector<WriterState::Step>& walk = state.lastWalk;
  std::size_t& walkSize = state.walkSize;
  std::size_t shared = 0;
  while (shared < walkSize && shared < s.size() && walk[shared].segment == s[shared] &&
         (n[shared].name.empty() || n[shared].name[0] != '@'))
    ++shared;
  walkSize = shared;
  if (shared > 0) current = walk[shared - 1].node;
  auto step = [&walk, &walkSize, &s](std::size_t i, const XmlNode* node) {
    if (walkSize < walk.size()) {
      walk[walkSize].segment.assign(s[i]);
      walk[walkSize].node = node;
    } else {
      walk.push_back(WriterState::Step{std::string(s[i]), node});
    }
    ++walkSize;
  };
  for (std::size_t i = shared; i < s.size(); ++i) {
    WriterState::Segment& seg = n[i];
    const bool last = i + 1 == s.size();
    if (!seg.name.empty() && seg.name[0] == '@') {
      if (i == 0 || !last) throw EzelXSDException(xsdmsg::kXmlGenerationError);
      const std::string attrName = seg.name.substr(1);
      if (!current->AttributeByLocalName(attrName)) SetNodeAttribute(aDocument, attrName, *current, value);
      if (!current->AttributeByLocalName(attrName)) throw EzelXSDException(xsdmsg::kXmlGenerationError);
      break;
    }
    const auto [segment, position] = splitIndex(s[i]);
    if (i == 0) {
      // The document element, when it has this name.
      xmlNodePtr r = root.RawNode();
      if (seg.localUtf8 != reinterpret_cast<const char*>(r->name) || seg.uriUtf8 != uriOf(r) || position > 1)
        throw EzelXSDException(xsdmsg::kXmlGenerationError);
      current = &root;
      step(i, current);
      continue;
    }
    WriterState::Named& found = childrenOf(state, *current, seg.uriUtf8, seg.localUtf8);
    const std::size_t wanted = position > 0 ? static_cast<std::size_t>(position) : 1;
    if (found.count >= wanted) {
      current = found.at(wanted - 1);
      step(i, current);
      continue;
    }
    std::string_view nodeName = segment;
    std::string prefixed;
    if (g.UseNamespacePrefixes()) {
      std::string names;
      for (std::size_t k = 0; k <= i; ++k) names += (k ? "/" : "") + n[k].name;
      prefixed = g.GetXPathNodePrefix(names, true);
      prefixed += segment;
      nodeName = prefixed;
      // A named prefix is declared on the root before the element joins the
      // tree, so that the element needs no declaration of its own; the
      // default namespace (and no namespace) the element declares itself
      // where the root's differs.
      const std::string declaration = seg.uri.empty() ? std::string() : g.DeclarationOfNamespace(seg.uri);
      if (declaration.rfind("xmlns:", 0) == 0) SetNodeAttribute(aDocument, declaration, root, seg.uri);
    }
    XmlNode element;
    if (xmlNodePtr added = appendElement(current->RawNode(), elementNameOf(seg.element, nodeName), seg.uriUtf8)) {
      element = current->LastChild();
      if (element.RawNode() != added) throw EzelXSDException(xsdmsg::kXmlGenerationError);
      if (last) element.SetTypedValue(value);
    } else {
      // A name the document refuses: the document's own checks give the error.
      element = current->CreateElement(nodeName, seg.uri);
      if (last) element.SetTypedValue(value);
      current->AppendChild(element);
    }
    state.handles.push_back(std::move(element));
    found.add(&state.handles.back());
    // The query asks for this position: a row element landing elsewhere
    // would be written under the wrong row.
    if (found.count != wanted) throw EzelXSDException(xsdmsg::kXmlGenerationError);
    current = found.at(wanted - 1);
    step(i, current);
  }
  ++state.writes;
}

}  // namespace quorvix
