// The document, XPath and validator classes and the free functions of the
// module. The process's current directory is never changed: another thread
// of the host may be resolving names against it at the same time.

#include "xml/zelXMLUtils.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "errors/zelException.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/paths.h"
#include "platform/rtl/classes/stringlist.h"
#include "utils/zelUtils.h"
#include "xml/xml_internal.h"

namespace quorvix {

namespace {

std::string loadErrorMessage(const XmlParseError& error) {
  std::string reason = error.reason;
  if (error.line > 0)
    reason += " (line " + std::to_string(error.line) + ", column " + std::to_string(error.linePos) + ")";
  return "could not load xml " + reason + " [" + error.srcText + "]";
}

// Errors of the document against its own internal DTD, if it has one; a
// document without declarations has nothing to be checked against.
std::vector<XmlValidationError> validateOwnDeclarations(const XmlDocument& document) {
  std::vector<XmlValidationError> out;
  xmlDocPtr doc = document.RawDoc();
  // A document that was never loaded ends here as well, with an empty result rather than an error.
  if (doc == nullptr || doc->intSubset == nullptr) return out;
  xmlimpl::ErrorCapture capture;
  xmlimpl::NoExternalLoads noLoads;
  xmlValidCtxtPtr vctxt = xmlNewValidCtxt();
  if (vctxt == nullptr) throw EOleException("out of memory creating a DTD validation context");
  vctxt->error = nullptr;
  vctxt->warning = nullptr;
  vctxt->userData = nullptr;
  // The return value is not used: the findings are read from capture below, so capture has to be
  // in place before this call.
  xmlValidateDtd(vctxt, doc, doc->intSubset);
  xmlFreeValidCtxt(vctxt);
  // Warnings and items of the generic domain are dropped, so a document that only causes those
  // counts as having no errors.
  for (const auto& item : capture.Items())
    if (item.level >= XML_ERR_ERROR && item.domain != xmlimpl::ErrorCapture::kGenericDomain)
      out.push_back({xmlimpl::toAnsi(item.message), item.line});
  return out;
}

// Relaxed ordering is enough because the number guards no other data. Each check loads it once
// into a local, so the comparison and the message quote the same limit even if another thread
// changes it meanwhile.
std::atomic<int> gMaxValidationAttributes{kDefaultMaxValidationAttributes};

// Decides whether a '<' opens a start tag. "</", "<!" and "<?" fail the test, while every byte
// from 0x80 up passes, so names starting with an accented ANSI letter are counted too.
bool isNameStart(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

struct CrowdedTag {
  std::size_t offset = std::string::npos;  // of the '<'
  std::string name;
  int line = 0;
};

// The first start tag of the text with more than limit attributes, found
// without parsing: every '<' followed by a name opens a tag whose '=' signs
// outside quotes are counted up to its '>'. Markup inside comments, CDATA or
// entity values is counted too, so the scan may refuse, never miss.
CrowdedTag firstCrowdedTag(std::string_view text, int limit) {
  CrowdedTag found;
  int line = 1;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] == '\n') ++line;
    if (text[i] != '<' || i + 1 >= n || !isNameStart(static_cast<unsigned char>(text[i + 1]))) continue;
    const std::size_t start = i;
    // Kept apart from line, which moves on while a tag spreads over several lines; the report
    // names the line of the '<'.
    const int startLine = line;
    int count = 0;
    char quote = 0;
    // Advances the outer loop's own index, so scanning resumes after this tag and the text is
    // passed over once. Line breaks are counted here too, or later tags would be reported too high
    // up.
    for (++i; i < n; ++i) {
      const char c = text[i];
      if (c == '\n') ++line;
      // Inside a value only the same quote character ends it, so in x="a>b='c'" neither the '>'
      // nor the inner '=' has an effect.
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '=') {
        ++count;
      } else if (c == '>' || c == '<') {
        break;
      }
    }
    // The limit itself is still allowed: with limit 2, a tag with two attributes passes and one
    // with three is returned.
    if (count > limit) {
      std::size_t end = start + 1;
      // The name runs to white space, '>' or '/', and at most 200 characters of it are kept for
      // the message. The cast matters because isspace is undefined for negative char values.
      while (end < n && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '>' && text[end] != '/')
        ++end;
      found.offset = start;
      found.name = std::string(text.substr(start + 1, std::min<std::size_t>(end - start - 1, 200)));
      found.line = startLine;
      return found;
    }
    // In "<a x='1' <b>" the inner loop stops on the second '<'. Without the step back, the outer
    // ++i would skip it and the tag b would not be examined.
    if (i < n && text[i] == '<') --i;  // an unclosed tag: the next one starts here
  }
  return found;
}

std::string crowdedReason(const std::string& name, int limit) {
  return "the element " + name + " has more than " + std::to_string(limit) +
         " attributes, the most a document to validate may give one element";
}

// The first element of the tree with more than limit attributes, or null.
xmlNodePtr firstCrowdedElement(xmlNodePtr n, int limit) {
  // Walks the siblings in a loop and the children by recursion, testing an element before its
  // content, so the result is the first one in document order.
  for (; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    int count = 0;
    for (xmlAttrPtr a = n->properties; a != nullptr && count <= limit; a = a->next) ++count;
    // libxml2 keeps namespace declarations apart from attributes, so both lists feed one count, as
    // both are '=' signs in the text scan. Counting stops at limit + 1.
    for (xmlNsPtr ns = n->nsDef; ns != nullptr && count <= limit; ns = ns->next) ++count;
    if (count > limit) return n;
    if (xmlNodePtr inner = firstCrowdedElement(n->children, limit)) return inner;
  }
  return nullptr;
}

}  // namespace

int MaxValidationAttributes() noexcept { return gMaxValidationAttributes.load(std::memory_order_relaxed); }

// A negative value is stored as 0, which switches off the check in both LoadXML and Validate, as
// they test for a limit above 0.
void SetMaxValidationAttributes(int value) noexcept {
  gMaxValidationAttributes.store(value < 0 ? 0 : value, std::memory_order_relaxed);
}

// ---- TzelCustomXML -------------------------------------------------------------

TzelCustomXML::TzelCustomXML(TComponent* owner) : TComponent(owner) {}

TzelCustomXML::TzelCustomXML(TComponent* owner, XmlDocument document)
    : TComponent(owner), document_(std::move(document)) {}

TzelCustomXML::~TzelCustomXML() = default;

std::string TzelCustomXML::XmlText() { return document_.Xml(); }

void TzelCustomXML::LoadXML(const std::string& text) {
  if (!document_.LoadXML(text)) throw Exception(loadErrorMessage(document_.ParseError()));
}

void TzelCustomXML::SetSelectionNamespaces(const std::string& declarations) {
  document_.SetSelectionNamespaces(declarations);
}

// ---- TzelXPath -----------------------------------------------------------------

TzelXPath::TzelXPath(TComponent* owner) : TzelCustomXML(owner) {}

XmlNode TzelXPath::SelectedNode() const { return selectedNode_; }
XmlNodeList TzelXPath::SelectedNodes() const { return selectedNodes_; }
void TzelXPath::SetSelectedNode(XmlNode node) { selectedNode_ = std::move(node); }
void TzelXPath::SetSelectedNodes(XmlNodeList nodes) { selectedNodes_ = std::move(nodes); }

XmlNode TzelXPath::LastChild() { return Document().AsNode().LastChild(); }

bool TzelXPath::SelectSingleNode(const std::string& xpath) {
  // The earlier selection is replaced even when nothing matches, but an expression that raises
  // leaves it as it was.
  selectedNode_ = Document().SelectSingleNode(xpath);
  return selectedNode_.Assigned();
}

bool TzelXPath::SelectNodes(const std::string& xpath) {
  selectedNodes_ = Document().SelectNodes(xpath);
  return selectedNodes_.Length() != 0;
}

// ---- TzelSchemaValidator -------------------------------------------------------

TzelSchemaValidator::TzelSchemaValidator(TComponent* owner) : TzelCustomXML(owner) {}

TzelSchemaValidator::TzelSchemaValidator(TComponent* owner, XmlDocument document)
    : TzelCustomXML(owner, std::move(document)) {}

TzelSchemaValidator* TzelSchemaValidator::CreateWithDocument(TComponent* owner, XmlDocument document) {
  return new TzelSchemaValidator(owner, std::move(document));
}

void TzelSchemaValidator::LoadXML(const std::string& text) {
  GetAppFolder();  // a vanished application folder is reported before anything else
  if (const int limit = MaxValidationAttributes(); limit > 0) {
    const CrowdedTag tag = firstCrowdedTag(text, limit);
    if (tag.offset != std::string::npos) {
      XmlParseError error;
      error.reason = crowdedReason(tag.name, limit);
      error.line = tag.line;
      const std::size_t newline = text.rfind('\n', tag.offset);  // text[offset] is the '<'
      // Columns count from 1. With the last line break at index 9 and the '<' at 12, the column is
      // 12 - 10 + 1 = 3; on the first line, offset 0 gives column 1.
      error.linePos = static_cast<int>(tag.offset - (newline == std::string::npos ? 0 : newline + 1)) + 1;
      error.srcText = text.substr(tag.offset, 120) + "...";
      // Raised before the base load, so the document held so far stays in place.
      throw Exception(loadErrorMessage(error));
    }
  }
  TzelCustomXML::LoadXML(text);
}

std::string TzelSchemaValidator::SchemaFolder() const { return schemaFolder_; }

// Records the state of the cache at this moment: after a call on an empty cache, a schema added
// later is ignored by Validate until this is called again.
void TzelSchemaValidator::AttachSchemas() { schemasAttached_ = schemaCache_.Length() >= 1; }

void TzelSchemaValidator::SetSchemaFolder(const std::string& folder) {
  // A relative name is taken from the application folder, for the test as
  // for the stored value.
  std::string candidate = folder;
  if (!folder.empty() && !HasDrivePart(folder)) candidate = GetAppFolder() + folder;
  // The message quotes the folder as the caller gave it, not the expanded candidate. \xB4 is the
  // acute accent as a single Windows-1252 byte.
  if (folder.empty() || !DirectoryExists(candidate))
    throw EzelException("Invalid Schema Folder " + folder + ". Directory doesn\xB4t exist.");
  GetAppFolder();  // a vanished application folder is reported, as by every folder operation here
  // The trailing delimiter lets AddSchema append a file name directly.
  schemaFolder_ = IncludeTrailingPathDelimiter(ExpandFileName(candidate));
}

std::vector<XmlValidationError> TzelSchemaValidator::Validate() {
  GetAppFolder();
  if (!Document().Loaded()) return {{"The document has no document element to validate.", 0}};
  // Repeated here because a document handed to CreateWithDocument, or loaded through Document(),
  // has not passed the text scan of LoadXML.
  if (const int limit = MaxValidationAttributes(); limit > 0) {
    if (xmlNodePtr crowded = firstCrowdedElement(Document().RawDoc()->children, limit))
      return {{crowdedReason(xmlimpl::toAnsi(crowded->name), limit), static_cast<int>(xmlGetLineNo(crowded))}};
  }
  if (!schemasAttached_ || schemaCache_.Length() == 0) return validateOwnDeclarations(Document());
  return schemaCache_.Validate(Document());
}

void TzelSchemaValidator::AddSchema(const std::string& namespaceURI, const std::string& fileName) {
  std::string name = fileName;
  if (!HasDrivePart(fileName)) {
    // Only the schema folder is probed. The application folder is the fallback without a test, so
    // a file missing from both is reported by Add under the application folder's path.
    if (!schemaFolder_.empty() && FileExists(schemaFolder_ + fileName))
      name = schemaFolder_ + fileName;
    else
      name = GetAppFolder() + fileName;
  }
  schemaCache_.Add(namespaceURI, ResolvePath(ExpandFileName(name)));
}

std::string TzelSchemaValidator::ErrorsText() {
  AttachSchemas();
  std::string out;
  for (const auto& error : Validate()) out += error.reason;
  return out;
}

void TzelSchemaValidator::GetErrors(TStrings* list) {
  AttachSchemas();
  auto errors = Validate();
  // Tested only after validating, so exceptions from Validate reach the caller even without a
  // list.
  if (list == nullptr) return;
  for (const auto& error : errors) list->Add(error.reason);
}

// ---- Free functions --------------------------------------------------------------

bool IsValidXML(const std::string& text) {
  // Uses a plain document, so the attribute limit of the validator does not apply here.
  XmlDocument document;
  return document.LoadXML(text);
}

std::string ValidarEsquemaXML(const std::string& aXML, const std::string& aURI, const std::string& aFileNameXSD) {
  TzelSchemaValidator validator(nullptr);
  // Has to precede AddSchema, which looks in this folder first. Schema problems are therefore
  // raised before aXML is even parsed.
  validator.SetSchemaFolder(ExtractFilePath(aFileNameXSD));
  validator.AddSchema(aURI, aFileNameXSD);
  validator.LoadXML(aXML);
  TStringList errors;
  validator.GetErrors(&errors);
  std::string out;
  for (int i = 0; i < errors.Count(); ++i) out += errors.Strings(i) + "\r\n";
  return out;
}

}  // namespace quorvix
