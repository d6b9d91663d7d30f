/*
 * Implements the DOM document object that scripts create by ProgID, and the member rows it adds to
 * those of a plain node. A call arrives through the row table, whose handlers convert the
 * arguments and hand the work to the document's own methods. Loading turns text or file bytes into
 * UTF-8, parses them into the one tree the object holds and records the outcome, which parseError
 * and url read back later. Saving runs the other way, from the tree's UTF-8 text to the declared
 * encoding and then to a file. Paths with a scheme other than file: are refused in both
 * directions.
 */
#include "xml/automation/dom_document.h"

#include <libxml/xmlerror.h>

#include <mutex>

#include "platform/com/builtin_classes.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/sysutils/codepage.h"
#include "platform/rtl/sysutils/textdecoding.h"
#include "xml/automation/dom_document_object.h"
#include "xml/automation/node_raw.h"

namespace quorvix::xml {

using automation::TDomDocument;

void RegisterDomDocumentClasses() {
  static std::once_flag once;
  // The ProgID and class id arrays are parallel, so index i must name the same class in both. Each
  // creation runs the lambda and makes a separate document.
  std::call_once(once, [] {
    for (std::size_t i = 0; i < kDomDocumentProgIds.size(); ++i)
      com::RegisterBuiltinClass(kDomDocumentProgIds[i], kDomDocumentClassIds[i],
                                [] { return (new TDomDocument)->Unknown(); });
  });
}

IDispatch* NewDomDocument() { return new TDomDocument; }

namespace automation {

namespace {

// Properties setProperty takes that change nothing here: nothing is ever
// fetched, and XPath 1.0 is the only selection language.
constexpr std::u16string_view kKeptProperties[] = {
    u"ProhibitDTD",    u"ResolveExternals",  u"AllowDocumentFunction",   u"AllowXsltScript", u"NewParser",
    u"ServerHTTPRequest", u"MaxElementDepth", u"MaxXMLSize", u"UseInlineSchema", u"ForcedResync",
    u"NormalizeAttributeValues", u"MultipleErrorMessages", u"ValidateOnParse"};

bool kept(std::u16string_view name) {
  for (std::u16string_view k : kKeptProperties)
    if (com::SameNameNoCase(k, name)) return true;
  return false;
}

// A URL of another scheme than file: ("C:\..." has a one-letter "scheme").
bool isRemote(std::u16string_view path) {
  std::size_t colon = path.find(u':');
  if (colon == std::u16string_view::npos || colon < 2) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    char16_t c = path[i];
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' ||
          c == u'-' || c == u'.'))
      return false;
  }
  return !com::SameNameNoCase(path.substr(0, colon), u"file");
}

// Answers -1 for a character that is no hex digit, which fileName uses to tell an escape from a
// plain percent sign.
int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The file name of a path or file: URL, as the file functions take it.
std::string fileName(std::u16string_view path) {
  if (path.size() < 5 || !com::SameNameNoCase(path.substr(0, 5), u"file:")) return Utf16ToAnsi(path);
  std::u16string_view rest = path.substr(5);
  if (rest.substr(0, 2) == u"//") rest.remove_prefix(2);
  // file:///C:/x names C:/x.
  if (rest.size() >= 3 && rest[0] == u'/' && rest[2] == u':') rest.remove_prefix(1);
  // Escapes stand for bytes, so they are decoded in UTF-8 and converted to ANSI only at the end.
  // "%C3%A9" must first become two adjacent bytes to be read as one character.
  std::string utf8 = Utf16ToUtf8(rest), decoded;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // Both digits must exist and be hex, otherwise the percent sign is kept as it is: "50%" and
    // "%zz" come through unchanged. "%20" gives 2 * 16 + 0 = 32, a space.
    if (utf8[i] == '%' && i + 2 < utf8.size() && hexValue(utf8[i + 1]) >= 0 && hexValue(utf8[i + 2]) >= 0) {
      decoded += static_cast<char>(hexValue(utf8[i + 1]) * 16 + hexValue(utf8[i + 2]));
      i += 2;
    } else {
      decoded += utf8[i];
    }
  }
  return Utf8ToAnsi(decoded);
}

// The document's text in the encoding its declaration names.
std::string encodedText(const std::string& utf8) {
  TTextEncoding encoding = TTextEncoding::Utf8;
  std::string declared = XmlDeclaredEncoding(utf8);
  // Without a declared encoding, or with a name ParseTextEncoding does not accept, the UTF-8 bytes
  // are written as they stand.
  if (declared.empty() || !ParseTextEncoding(declared, encoding)) return utf8;
  switch (encoding) {
    case TTextEncoding::Windows1252:
    case TTextEncoding::Latin1: return EncodeAnsiText(Utf8ToAnsi(utf8), encoding);
    // The UTF-16 forms get their byte order mark put in front here, and the last argument selects
    // big-endian order.
    case TTextEncoding::Utf16LE: return std::string(kUtf16LEBom) + StringToUtf16Bytes(Utf8ToUtf16(utf8), false);
    case TTextEncoding::Utf16BE: return std::string(kUtf16BEBom) + StringToUtf16Bytes(Utf8ToUtf16(utf8), true);
    default: return utf8;
  }
}

// The rows take a TDomNode because they share one table type with the node members. The cast is
// valid only while kDocumentRows is used for TDomDocument objects alone, as Members() does.
TDomDocument& document(TDomNode& s) { return static_cast<TDomDocument&>(s); }

// Numbering starts at 101 to stay clear of the node members, which use 1 to 23. Both sets end up
// in one table and Invoke takes the first row with a matching id, so an overlap would hide a
// document member.
enum : DISPID {
  kAsync = 101,
  kValidateOnParse,
  kPreserveWhiteSpace,
  kResolveExternals,
  kReadyState,
  kUrl,
  kLoadXml,
  kLoad,
  kSave,
  kDocumentElement,
  kParseError,
  kSetProperty,
  kGetProperty,
  kCreateElement,
  kCreateTextNode,
  kCreateNode,
};

// One handler serves all four boolean properties: the member pointer is a template argument, so
// each instance is a plain function that fits the table's call field.
template <bool TDomDocument::*Flag>
void flag(TDomNode& s, TCall& c) {
  if (c.IsPut())
    document(s).*Flag = c.Boolean(c.PutValue());
  else
    c.ReturnBoolean(document(s).*Flag);
}

const TDomNode::Member kDocumentRows[] = {
    {u"async", kAsync, TAccess::ReadWrite, flag<&TDomDocument::async>},
    {u"validateOnParse", kValidateOnParse, TAccess::ReadWrite, flag<&TDomDocument::validateOnParse>},
    {u"preserveWhiteSpace", kPreserveWhiteSpace, TAccess::ReadWrite, flag<&TDomDocument::preserveWhiteSpace>},
    {u"resolveExternals", kResolveExternals, TAccess::ReadWrite, flag<&TDomDocument::resolveExternals>},
    // Loads finish before they return.
    {u"readyState", kReadyState, TAccess::ReadOnly, [](TDomNode&, TCall& c) { c.ReturnInt32(4); }},
    {u"url", kUrl, TAccess::ReadOnly,
     [](TDomNode& s, TCall& c) {
       const std::u16string& url = document(s).LastError().url;
       // Text given to loadXML has no URL, and a failed load keeps its URL only in the error
       // record, so both cases answer null.
       if (url.empty() || document(s).LastError().error.errorCode != 0) return c.ReturnNull();
       c.ReturnString(url);
     }},
    {u"loadXML", kLoadXml, TAccess::Method,
     [](TDomNode& s, TCall& c) {
       c.Expect(1, 1);
       c.ReturnBoolean(document(s).LoadText(c.String(c.Arg(0))));
     }},
    {u"load", kLoad, TAccess::Method,
     [](TDomNode& s, TCall& c) {
       c.Expect(1, 1);
       c.ReturnBoolean(document(s).LoadFile(c.String(c.Arg(0))));
     }},
    {u"save", kSave, TAccess::Method,
     [](TDomNode& s, TCall& c) {
       c.Expect(1, 1);
       document(s).SaveFile(c.String(c.Arg(0)));
     }},
    {u"documentElement", kDocumentElement, TAccess::ReadOnly,
     [](TDomNode& s, TCall& c) { c.ReturnObject(TDomNode::Wrap(document(s).Document().DocumentElement(), document(s))); }},
    {u"parseError", kParseError, TAccess::ReadOnly,
     [](TDomNode& s, TCall& c) { c.ReturnObject(TDomParseError::Create(document(s).LastError())); }},
    {u"setProperty", kSetProperty, TAccess::Method,
     [](TDomNode& s, TCall& c) {
       c.Expect(2, 2);
       document(s).SetProperty(c.String(c.Arg(0)), c.String(c.Arg(1)));
     }},
    {u"getProperty", kGetProperty, TAccess::Method,
     [](TDomNode& s, TCall& c) {
       c.Expect(1, 1);
       c.ReturnString(document(s).Property(c.String(c.Arg(0))));
     }},
    {u"createElement", kCreateElement, TAccess::Method,
     [](TDomNode& s, TCall& c) {
       c.Expect(1, 1);
       XmlNode e = document(s).Document().CreateElement(Utf16ToAnsi(c.String(c.Arg(0))), "");
       c.ReturnObject(TDomNode::Wrap(e, document(s)));
     }},
    {u"createTextNode", kCreateTextNode, TAccess::Method,
     [](TDomNode& s, TCall& c) {
       c.Expect(1, 1);
       c.ReturnObject(TDomNode::Wrap(NewTextNode(s.Node(), c.String(c.Arg(0))), document(s)));
     }},
    {u"createNode", kCreateNode, TAccess::Method,
     [](TDomNode& s, TCall& c) {
       c.Expect(2, 3);
       const std::int32_t type = c.Int32(c.Arg(0));
       const std::string name = Utf16ToAnsi(c.String(c.Arg(1)));
       // The namespace argument is optional. Left out, it becomes an empty URI, the same value
       // createElement passes.
       const std::string uri = c.Missing(2) ? std::string() : Utf16ToAnsi(c.String(c.Arg(2)));
       XmlNode n;
       // The type argument is compared with the XmlNodeKind numbers, the same ones the nodeType
       // property returns. The name is not used for a text node, which starts out empty.
       if (type == static_cast<std::int32_t>(XmlNodeKind::Element))
         n = document(s).Document().CreateElement(name, uri);
       else if (type == static_cast<std::int32_t>(XmlNodeKind::Text))
         n = NewTextNode(s.Node(), u"");
       else
         ThrowDomError(u"createNode makes element and text nodes only.");
       c.ReturnObject(TDomNode::Wrap(n, document(s)));
     }},
};

}  // namespace

// A null owner marks the object as its own owner. Passing itself would make the base constructor
// add a reference that only its own destructor releases, so the document would never be freed.
TDomDocument::TDomDocument() : TDomNode(XmlNode(), nullptr) {}

std::span<const TDomNode::Member> TDomDocument::Members() const noexcept {
  // The joined table is built on the first call and shared by all documents. It has to be static
  // because the returned span, and the row address Invoke passes on, point into it.
  static const std::vector<Member> rows = [] {
    std::vector<Member> all(NodeMembers().begin(), NodeMembers().end());
    all.insert(all.end(), std::begin(kDocumentRows), std::end(kDocumentRows));
    return all;
  }();
  return rows;
}

bool TDomDocument::loadUtf8(std::string_view utf8, std::u16string url) {
  const bool ok = doc_.LoadXMLUtf8(utf8);
  // White space is dropped from the finished tree, so a change of preserveWhiteSpace takes effect
  // at the next load and leaves the current tree alone.
  if (ok && !preserveWhiteSpace) StripWhiteSpaceNodes(doc_.AsNode());
  // The record is replaced on success as well, so an earlier failure does not linger in parseError
  // or url.
  error_ = {doc_.ParseError(), std::move(url)};
  return ok;
}

// For failures that occur before there is any text to parse. The record is filled from the
// arguments, with no source text and zero positions, instead of from the parser.
void TDomDocument::failLoad(int code, std::string reason, std::u16string url) {
  doc_.LoadXMLUtf8("");  // a failed load leaves the document empty
  error_ = {XmlParseError{code, std::move(reason), {}, 0, 0}, std::move(url)};
}

bool TDomDocument::LoadText(std::u16string_view text) { return loadUtf8(Utf16ToUtf8(text), {}); }

bool TDomDocument::LoadFile(std::u16string_view path) {
  // A copy is made because the error record outlives the caller's view. Each way out of the
  // function moves it once.
  std::u16string url(path);
  if (isRemote(path)) {
    failLoad(XML_IO_NETWORK_ATTEMPT, "Network access is not allowed: " + Utf16ToAnsi(path), std::move(url));
    return false;
  }
  std::string bytes;
  // A read failure becomes a false result with its message in LastError(), so the script sees load
  // return false instead of a dispatch error.
  try {
    bytes = ReadFileBytes(fileName(path));
  } catch (const Exception& e) {
    failLoad(XML_IO_LOAD_ERROR, e.Message(), std::move(url));
    return false;
  }
  std::string utf8, why;
  if (!XmlBytesToUtf8(bytes, utf8, why)) {
    failLoad(XML_ERR_UNSUPPORTED_ENCODING, why, std::move(url));
    return false;
  }
  return loadUtf8(utf8, std::move(url));
}

void TDomDocument::SaveFile(std::u16string_view path) const {
  // Saving has no result to report through, so a refused path is raised as an error, whereas
  // LoadFile returns false for the same path.
  if (isRemote(path)) ThrowDomError(u"Network access is not allowed: " + std::u16string(path));
  WriteFileBytes(fileName(path), encodedText(doc_.XmlUtf8()));
}

void TDomDocument::SetProperty(std::u16string_view name, std::u16string_view value) {
  // The namespaces go straight to the XML document, which applies them to selections, and are not
  // kept in properties_. Property() reads them back from there too.
  if (com::SameNameNoCase(name, u"SelectionNamespaces")) {
    doc_.SetSelectionNamespaces(Utf16ToAnsi(value));
    return;
  }
  // Names and values are checked before anything is stored, so a refused call leaves the earlier
  // setting in place.
  if (com::SameNameNoCase(name, u"SelectionLanguage")) {
    if (!com::SameNameNoCase(value, u"XPath") && !com::SameNameNoCase(value, u"XSLPattern"))
      ThrowDomError(u"'" + std::u16string(value) + u"' is not a selection language (XPath or XSLPattern).");
  } else if (!kept(name)) {
    ThrowDomError(u"'" + std::u16string(name) + u"' is not a property of the document.");
  }
  // Names match without regard to case, so setting "newparser" after "NewParser" overwrites that
  // entry instead of adding a second one.
  for (auto& [key, v] : properties_) {
    if (com::SameNameNoCase(key, name)) {
      v = value;
      return;
    }
  }
  properties_.emplace_back(name, value);
}

std::u16string TDomDocument::Property(std::u16string_view name) const {
  if (com::SameNameNoCase(name, u"SelectionNamespaces")) return AnsiToUtf16(doc_.SelectionNamespaces());
  const bool language = com::SameNameNoCase(name, u"SelectionLanguage");
  if (!language && !kept(name)) ThrowDomError(u"'" + std::u16string(name) + u"' is not a property of the document.");
  for (const auto& [key, v] : properties_)
    if (com::SameNameNoCase(key, name)) return v;
  // A known property that was never set reads as "XPath" for the selection language and as an
  // empty string for the others.
  return language ? u"XPath" : u"";
}

}  // namespace automation

}  // namespace quorvix::xml
