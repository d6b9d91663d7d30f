/*
 * Builds data sets from an XML template, lets a script fill their records and turns the records
 * into XML text. SetXMLDicionario loads the template through LoadTemplate, which makes one part
 * per element, hooks the insert and post handlers onto it and links details to masters. Incluir,
 * IncluirPart and SalvarPart then open and store records, while the handlers number new ones and
 * validate them before a post. FieldXml renders a single field; PartXml and ExpandTemplate build
 * on it. The parts sit in list_, which can be null, and handleCounters_ keeps a running number per
 * part.
 */
#include "datasets/zelXMLDataSet.h"

#include <exception>

#include "errors/zelException.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/sysutils/numbers.h"
#include "platform/rtl/sysutils/strings.h"
#include "utils/zelUtils.h"

namespace quorvix {

namespace {

// Element children only: the blanks between a template's elements are text nodes.
std::vector<XmlNode> elementChildren(const XmlNode& node) {
  std::vector<XmlNode> out;
  for (const XmlNode& child : node.ChildNodes())
    if (child.NodeType() == XmlNodeKind::Element) out.push_back(child);
  return out;
}

std::string attributeOr(const XmlNode& node, std::string_view name, std::string fallback = {}) {
  std::optional<std::string> v = node.GetAttribute(name);
  return v ? *v : fallback;
}

// Either state means a record is pending, which Post or Cancel can end.
bool isEditing(const TDataSet* ds) { return ds->State() == dsEdit || ds->State() == dsInsert; }

// Values written into the document must not break it.
void appendEscaped(std::string& out, std::string_view value, bool attribute) {
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        // Only attribute values are delimited by double quotes in FieldXml, so element text keeps
        // the character as it is.
        if (attribute) out += "&quot;";
        else out += c;
        break;
      default: out += c;
    }
  }
}

// Handlers receive the base type; a null or foreign data set raises here instead of being used as
// a part.
TXmlDataSet* asPart(TDataSet* ds) {
  auto* part = dynamic_cast<TXmlDataSet*>(ds);
  if (!part) throw EzelDataSetException("Parte %s n\xE3o encontrada.", {ds ? ds->Name() : std::string()});
  return part;
}

}  // namespace

TXmlDataSet* TXmlDataSetObjectList::Part(int index) const {
  if (index < 0 || index >= PartCount()) return nullptr;
  return parts_[static_cast<std::size_t>(index)].get();
}

void TXmlDataSetObjectList::ClearParts() {
  while (!parts_.empty()) parts_.pop_back();
}

TzelXMLDataSet::TzelXMLDataSet(TComponent* owner)
    : TzelXMLDataSet(owner, std::make_unique<TXmlDataSetObjectList>()) {}

// list_ reads ownList_, not the moved-from argument, so the class has to declare ownList_ before
// list_: members are initialised in declaration order.
TzelXMLDataSet::TzelXMLDataSet(TComponent* owner, std::unique_ptr<TXmlDataSetList> list)
    : TComponent(owner), ownList_(std::move(list)), list_(ownList_.get()) {}

// Parts go while this object is still whole, because their handlers hold its this pointer.
TzelXMLDataSet::~TzelXMLDataSet() {
  if (ownList_) ownList_->ClearParts();
}

TXmlField* TzelXMLDataSet::CreateTemplateField(TXmlDataSet* owner) { return new TXmlField(owner); }

// An absent attribute leaves the field's own default untouched.
void TzelXMLDataSet::ApplyFieldAttributes(const XmlNode& node, TXmlField* field) {
  if (auto v = node.GetAttribute("tpnode")) field->SetTpNode(*v);
  if (auto v = node.GetAttribute("enum")) field->SetEnum(*v);
  if (auto v = node.GetAttribute("dica")) field->SetDica(*v);
  if (auto v = node.GetAttribute("display")) field->SetDisplayLabel(*v);
}

void TzelXMLDataSet::SetXMLDicionario(const std::string& value) {
  xmlDicionario_ = value;
  // An empty path is stored but keeps the parts already loaded. With any other path they are
  // dropped first, so a template that fails to load leaves the list empty.
  if (value.empty()) return;
  if (list_) list_->ClearParts();
  LoadTemplate();
}

XmlDocument TzelXMLDataSet::OpenTemplate() {
  XmlDocument doc;
  if (!FileExists(xmlDicionario_))
    throw EzelDataSetFileNotFoundException("Arquivo:  %s n\xE3o encontrado.", {xmlDicionario_});
  bool loaded = false;
  try {
    const std::string bytes = ReadFileBytes(xmlDicionario_);
    // UTF-8 as a rule; a file that is not falls back to Windows-1252.
    loaded = doc.LoadXMLUtf8(bytes) || doc.LoadXML(bytes);
  } catch (const std::exception&) {
    loaded = false;
  }
  // Read errors and malformed XML end in this one exception; a missing file has its own type,
  // raised above.
  if (!loaded) throw EzelDataSetLoadTemplateException("Erro no arquivo %s .", {xmlDicionario_});
  return doc;
}

// Each element under the root is a part. Its first child element holds the field declarations, its
// second the master/detail attributes. The template is opened even when there is no list, so a bad
// file still raises.
void TzelXMLDataSet::LoadTemplate() {
  XmlDocument doc = OpenTemplate();
  // After a nil list was assigned there is nowhere to keep parts.
  if (!list_) return;
  // Both live outside the loops: a declaration without nome or tamanho takes the last value read,
  // even from an earlier part.
  int size = 0;
  std::string name;
  for (const XmlNode& partNode : elementChildren(doc.DocumentElement())) {
    // Held here until AddPart takes it, so an exception in a declaration frees the unfinished part
    // and the list never sees it.
    auto part = std::make_unique<TXmlDataSet>(nullptr);
    part->SetName(partNode.NodeName());
    const std::vector<XmlNode> sections = elementChildren(partNode);
    if (!sections.empty()) {
      for (const XmlNode& decl : elementChildren(sections[0])) {
        if (auto v = decl.GetAttribute("nome")) name = *v;
        if (auto v = decl.GetAttribute("tamanho")) size = StrToInt(*v);
        TXmlField* field = CreateTemplateField(part.get());
        field->SetFieldName(name);
        // Part B with field cUF gives the component name BcUF, which is the name Campo searches
        // for.
        field->SetName(part->Name() + name);
        field->SetFieldKind(fkData);
        field->SetSize(size);
        field->SetRequired(attributeOr(decl, "requerido") == "s");
        field->SetGeraTagVazia(attributeOr(decl, "tagvazia") == "s");
        field->SetVisible(attributeOr(decl, "visible") == "s");
        field->SetDataSet(part.get());
        ApplyFieldAttributes(decl, field);
      }
    }
    if (sections.size() > 1 && !sections[1].Attributes().Empty()) {
      part->SetXMLMasterSource(attributeOr(sections[1], "mastersource"));
      part->SetXMLMasterField(attributeOr(sections[1], "masterfield"));
      part->SetXMLKeyField(attributeOr(sections[1], "keyfield"));
    }
    // Needs the fields attached above. The handlers are set afterwards, so creating the data set
    // cannot trigger them.
    part->CreateDataSet();
    part->SetBeforePost([this](TDataSet* ds) { CheckRequiredFields(ds); });
    part->SetBeforeInsert([this](TDataSet* ds) { DiscardEmptyRecord(ds); });
    part->SetAfterInsert([this](TDataSet* ds) { InitNewRecord(ds); });
    list_->AddPart(part.release());
  }
  // Linking waits until every part is in the list, since a master may stand after its detail in
  // the template and FindDataSet raises when it finds none.
  if (masterDetailLinks_) SetMasterDetailLinks(true);
}

void TzelXMLDataSet::SetMasterDetailLinks(bool value) {
  // Remembered so that a template loaded later is linked the same way.
  masterDetailLinks_ = value;
  for (int i = 0; i < PartCount(); ++i) {
    TXmlDataSet* part = Part(i);
    if (!part) continue;
    if (!value) {
      part->SetMasterSource(nullptr);
      part->SetMasterFields("");
      part->SetIndexFieldNames("");
    } else if (!part->XMLMasterSource().empty()) {
      part->SetMasterSource(FindDataSet(part->XMLMasterSource())->DataSource());
      // The index names the part's own column, MasterFields the master's column it is matched
      // with; InitNewRecord copies the value between the same pair.
      part->SetIndexFieldNames(part->XMLKeyField());
      part->SetMasterFields(part->XMLMasterField());
    }
  }
}

// Only the requested name is upper-cased, so "b" finds part B, but a part whose own Name() has
// lower-case letters is not found.
TXmlDataSet* TzelXMLDataSet::FindDataSet(const std::string& aName) {
  const std::string name = UpperCase(aName);
  for (int i = 0; i < PartCount(); ++i)
    if (TXmlDataSet* part = Part(i); part && part->Name() == name) return part;
  throw EzelDataSetException("Parte %s n\xE3o encontrada.", {name});
}

// Parts are tried in list order and the first match wins, so a field name used in two parts gives
// the earlier one.
TXmlField* TzelXMLDataSet::Campo(const std::string& aNome) {
  for (int i = 0; i < PartCount(); ++i) {
    TXmlDataSet* part = Part(i);
    if (!part) continue;
    if (auto* field = dynamic_cast<TXmlField*>(part->FindComponent(part->Name() + aNome))) return field;
  }
  throw EzelDataSetFieldNotFoundException("Campo %s n\xE3o encontrado", {aNome});
}

void TzelXMLDataSet::ClearDataSets() {
  for (int i = 0; i < PartCount(); ++i) {
    TXmlDataSet* part = Part(i);
    if (!part) continue;
    // A pending record is cancelled, not posted, so CheckRequiredFields cannot refuse the
    // clearing.
    if (isEditing(part)) part->Cancel();
    part->EmptyDataSet();
    part->Close();
    part->Open();
    if (part->RecordCount() > 0)
      throw EzelDataSetException("Erro ao Liberar mem\xF3ria para pr\xF3xima NFe em (%s) ", {part->Name()});
  }
}

// Only parts without a master get a record here; a detail gets its records through IncluirPart.
void TzelXMLDataSet::Incluir() {
  try {
    ClearDataSets();
    for (int i = 0; i < PartCount(); ++i)
      if (TXmlDataSet* part = Part(i); part && part->XMLMasterSource().empty()) part->Append();
  } catch (const EzelDataSetException&) {
    // A document that cannot start is left as it is; the script goes on.
  }
}

// A pending record with content is posted first, and if CheckRequiredFields raises, no new record
// is appended. One without content is cancelled.
void TzelXMLDataSet::IncluirPart(const std::string& aPartXml) {
  TXmlDataSet* part = FindDataSet(aPartXml);
  if (isEditing(part)) {
    if (RecordHasContent(part)) part->Post();
    else part->Cancel();
  }
  part->Append();
}

void TzelXMLDataSet::SalvarPart(const std::string& aPartXml) {
  TXmlDataSet* part = FindDataSet(aPartXml);
  if (isEditing(part)) part->Post();
}

void TzelXMLDataSet::CheckRequiredFields(TDataSet* dataSet) {
  for (int i = 0; i < dataSet->FieldCount(); ++i) {
    auto* field = dynamic_cast<TXmlField*>(dataSet->Fields()[i]);
    if (!field) continue;
    // Blanks alone count as empty, so a required field holding only spaces is refused. An optional
    // empty field still goes through ValidarConteudo.
    if (!field->IsNull() && !Trim(field->AsString()).empty()) {
      field->ValidarConteudo();
    } else if (field->Required()) {
      throw EzelDataSetException("O Campo [%s] referente a [%s] deve ser preenchido.\r\nDica: %s",
                                 {field->FieldName(), field->DisplayLabel(), field->Dica()});
    } else {
      field->ValidarConteudo();
    }
  }
}

void TzelXMLDataSet::DiscardEmptyRecord(TDataSet* dataSet) {
  TXmlDataSet* part = asPart(dataSet);
  if (!RecordHasContent(part)) part->Cancel();
}

void TzelXMLDataSet::InitNewRecord(TDataSet* dataSet) {
  TXmlDataSet* part = asPart(dataSet);
  // Every part's template therefore has to declare a field named handle.
  part->FieldByName("handle")->SetAsInteger(NextHandle(part, true));
  if (part->XMLMasterSource().empty()) return;
  TXmlDataSet* master = FindDataSet(part->XMLMasterSource());
  // The value comes from the master's current record, so the master must be on the right one
  // before a detail is appended.
  part->FieldByName(part->XMLKeyField())->SetAsString(master->FieldByName(part->XMLMasterField())->AsString());
}

// Counters are kept as name=value text. Part B starts as "B=0"; the first advancing call stores
// and returns 1, and a call without advance then returns 1 again. A cancelled record does not give
// its number back.
int TzelXMLDataSet::NextHandle(TXmlDataSet* part, bool advance) {
  int index = handleCounters_.IndexOfName(part->Name());
  if (index < 0) index = handleCounters_.Add(part->Name() + "=0");
  int number = StrToInt(handleCounters_.ValueFromIndex(index));
  if (advance) {
    ++number;
    handleCounters_.SetValueFromIndex(index, IntToStr(number));
  }
  return number;
}

bool TzelXMLDataSet::RecordHasContent(TXmlDataSet* part) {
  const std::string masterField = part->XMLMasterField();
  for (int i = 0; i < part->FieldCount(); ++i) {
    TField* field = part->Fields()[i];
    // InitNewRecord fills handle in every new record, so counting it would make each one look
    // filled.
    if (!field->IsNull() && !field->AsString().empty() && field->Visible() && field->FieldName() != "handle" &&
        field->FieldName() != masterField)
      return true;
  }
  return false;
}

std::string TzelXMLDataSet::FieldXml(TXmlField* field) {
  const std::string value = field->AsString();
  // The text NULL, in any letter case, suppresses the field even when GeraTagVazia is set.
  if (UpperCase(value) == "NULL" || !field->Visible()) return {};
  const std::string& name = field->FieldName();
  // Everything from the first underscore on is dropped: CNPJ_dest is written as CNPJ. Without an
  // underscore, find gives npos and the whole name is kept.
  const std::string tag = name.substr(0, name.find('_'));
  if (!field->GeraTagVazia() && value.empty()) return {};
  const std::string text = RemoveAccents(value);
  std::string out;
  // Five is the punctuation of an opening and a closing tag; escaping can still make the string
  // grow beyond this.
  out.reserve(text.size() + 2 * tag.size() + 5);
  if (field->TpNode() == "elemento") {
    out.append("<").append(tag).append(">");
    appendEscaped(out, text, false);
    out.append("</").append(tag).append(">");
  } else {
    out.append(tag).append("=\"");
    appendEscaped(out, text, true);
    out.append("\"");
  }
  return out;
}

// Raises for an unknown name or a field of another type, so callers can use the result without a
// null test.
TXmlField* TzelXMLDataSet::fieldOf(TXmlDataSet* part, const std::string& name) const {
  if (auto* field = dynamic_cast<TXmlField*>(part->FindField(name))) return field;
  throw EzelDataSetFieldNotFoundException("Campo %s n\xE3o encontrado", {name});
}

std::string TzelXMLDataSet::FieldXmlByName(TXmlDataSet* part, const std::string& name) {
  return FieldXml(fieldOf(part, name));
}

std::string TzelXMLDataSet::FieldsXml(TXmlDataSet* part, const TStrings& names) {
  std::string out;
  for (int i = 0; i < names.Count(); ++i) out += FieldXmlByName(part, names.Strings(i));
  return out;
}

std::string TzelXMLDataSet::PartXml(TXmlDataSet* part) {
  bool any = false;
  for (int i = 0; i < part->FieldCount() && !any; ++i) {
    TField* field = part->Fields()[i];
    any = field->Visible() && !field->AsString().empty();
  }
  // With no visible value the whole part is left out, including the empty tags that GeraTagVazia
  // would otherwise produce.
  if (!any) return {};
  std::string out;
  for (int i = 0; i < part->FieldCount(); ++i)
    if (auto* field = dynamic_cast<TXmlField*>(part->Fields()[i])) out += FieldXml(field);
  const std::string tag = part->TagXML();
  if (tag.empty()) return out;
  return "<" + tag + ">" + out + "</" + tag + ">";
}

// Copies text and replaces markers. In x@B(cUF)y the x is copied, the @ sets partName to B, and
// the buffer collects BcUF until the closing parenthesis, which appends that field's XML; then y
// is copied.
std::string TzelXMLDataSet::ExpandTemplate(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  bool inMarker = false;
  std::string partName;
  std::string buffer;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '@') {
      // A part name in a marker is the single character after the @.
      partName = i + 1 < text.size() ? std::string(1, text[i + 1]) : std::string();
      inMarker = true;
    }
    if (c == ')' && inMarker) {
      // The buffer starts with the part's letter, so the field name begins at index 1. A star in
      // its place renders the whole part.
      const std::string name = buffer.size() > 1 ? buffer.substr(1, 100) : std::string();
      TXmlDataSet* part = FindDataSet(partName);
      result += name == "*" ? PartXml(part) : FieldXml(fieldOf(part, name));
      buffer.clear();
      inMarker = false;
      continue;
    }
    if (inMarker && c != '@' && c != '(') buffer += c;
    if (!inMarker && c != '(' && c != '@') result += c;
  }
  return result;
}

}  // namespace quorvix
