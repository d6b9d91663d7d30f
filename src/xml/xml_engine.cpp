// libxml2 set-up shared by the module: one-time initialisation, the entity
// loader, error capture, parsing and XPath evaluation (serialisation: xml_serialise.cpp).

#include <libxml/entities.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <map>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/rtl/sysutils/codepage.h"
#include "xml/xml_internal.h"

namespace quorvix::xmlimpl {

namespace {

// Sets libxml2 up, parses text into shared Tree objects and runs XPath queries over them. Parsing
// and querying both go through ensureLibxml first, which puts guardedLoader in front of libxml2's
// own entity loader. Each then holds an ErrorCapture on the stack, so libxml2's messages end up in
// an XmlParseError or an EOleException. parseUtf8 also holds a NoExternalLoads and measures entity
// expansion before it hands a tree out. Query results keep the Tree alive through its shared
// pointer, and the Tree destructor frees the document and the detached nodes.
xmlExternalEntityLoader gDefaultLoader = nullptr;
// Per thread, so a parse running here does not block resource loads on other threads.
thread_local bool tlRefuseAll = false;

// A URL with a scheme other than file: (http:, ftp:, ...) is network.
bool isNetworkUrl(const char* url) {
  // A null url does not count as network. It is then refused only while tlRefuseAll is set.
  if (url == nullptr) return false;
  const char* colon = std::strchr(url, ':');
  if (colon == nullptr || colon == url) return false;
  for (const char* p = url; p < colon; ++p) {
    char c = *p;
    // Characters that cannot occur in a scheme mean the colon belongs to a path: "a/b:c" stops at
    // the slash and counts as local.
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
          c == '-' || c == '.'))
      return false;
  }
  std::size_t len = static_cast<std::size_t>(colon - url);
  if (len == 1) return false;  // a drive letter, not a scheme
  return !(len == 4 && strncasecmp(url, "file", 4) == 0);
}

// Runs for every external resource libxml2 asks for once ensureLibxml has installed it. Returning
// null makes that load fail, and anything else goes on to the saved loader with its arguments
// unchanged.
xmlParserInputPtr guardedLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
  if (tlRefuseAll || isNetworkUrl(url)) {
    // libxml2 reports the resource that could not be loaded itself.
    return nullptr;
  }
  return gDefaultLoader(url, id, ctxt);
}

// Removes trailing spaces as well as line breaks, and turns a null message into an empty string,
// which the callers test for.
std::string trimBreaks(const char* msg) {
  std::string s = msg ? msg : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

void ensureLibxml() {
  static std::once_flag once;
  // Threads that arrive during the first call wait until it has finished, so none sees the loader
  // half installed.
  std::call_once(once, [] {
    xmlInitParser();
    // The original loader must be saved before the next line replaces it. In the other order
    // guardedLoader would save itself and call itself without end.
    gDefaultLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(guardedLoader);
  });
}

// XML_PARSE_NOENT is left out on purpose for the code below: entity references stay as
// XML_ENTITY_REF_NODE nodes, which ExpansionCounter looks for.
int documentParseOptions() noexcept {
  return XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOWARNING;
}

// Keeps the earlier value instead of assuming false, so that the end of a nested guard does not
// lift the refusal of the outer one.
NoExternalLoads::NoExternalLoads() : previous_(tlRefuseAll) { tlRefuseAll = true; }
NoExternalLoads::~NoExternalLoads() { tlRefuseAll = previous_; }

// Saves both handler pairs before replacing them, so captures can nest. They must end in reverse
// order of creation and on the thread that made them, which holding them as local variables
// ensures. The handlers receive this object's address, hence no copying.
ErrorCapture::ErrorCapture() {
  prevCtx_ = xmlStructuredErrorContext;
  prevFunc_ = xmlStructuredError;
  prevGenericCtx_ = xmlGenericErrorContext;
  prevGenericFunc_ = xmlGenericError;
  xmlSetStructuredErrorFunc(this, &ErrorCapture::onError);
  xmlSetGenericErrorFunc(this, &ErrorCapture::onGenericError);
}

ErrorCapture::~ErrorCapture() {
  xmlSetStructuredErrorFunc(prevCtx_, prevFunc_);
  xmlSetGenericErrorFunc(prevGenericCtx_, prevGenericFunc_);
}

void ErrorCapture::onGenericError(void* self, const char* format, ...) {
  if (self == nullptr || format == nullptr) return;
  auto* capture = static_cast<ErrorCapture*>(self);
  if (capture->items_.size() >= 10000) return;
  // vsnprintf cuts a longer message to 1023 bytes plus the terminator.
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  Item item;
  item.domain = kGenericDomain;
  item.level = XML_ERR_ERROR;
  item.message = trimBreaks(buffer);
  // Messages that consist only of blanks or line breaks are dropped here, whereas onError keeps
  // items with an empty text for their code and position.
  if (!item.message.empty()) capture->items_.push_back(std::move(item));
}

void ErrorCapture::onError(void* self, xmlErrorPtr error) {
  if (self == nullptr || error == nullptr) return;
  auto* capture = static_cast<ErrorCapture*>(self);
  // Bounded: a hostile input must not make us keep millions of messages.
  if (capture->items_.size() >= 10000) return;
  Item item;
  item.domain = error->domain;
  item.code = error->code;
  item.level = error->level;
  item.line = error->line;
  // libxml2's parser reports the column in int2, as xmlError has no field named for it.
  item.column = error->int2;
  item.message = trimBreaks(error->message);
  capture->items_.push_back(std::move(item));
}

// Prefers the first real error with a text. If there were only warnings, the very first item's
// message is used, and the fallback comes last.
std::string ErrorCapture::FirstMessage(std::string_view fallback) const {
  for (const auto& item : items_)
    if (item.level >= XML_ERR_ERROR && !item.message.empty()) return item.message;
  if (!items_.empty() && !items_.front().message.empty()) return items_.front().message;
  return std::string(fallback);
}

std::string ErrorCapture::AllMessages(std::string_view fallback) const {
  std::string out;
  for (const auto& item : items_) {
    if (item.message.empty()) continue;
    if (!out.empty()) out += "; ";
    out += item.message;
  }
  return out.empty() ? std::string(fallback) : out;
}

// Reads every pointer in created, so none of them may have been freed by then. Nodes that now
// belong to another document are left to that document.
Tree::~Tree() {
  // Free the created nodes that never joined a tree; find them all first,
  // because freeing one frees the nodes appended below it.
  // A node may be listed twice (created, then taken out of the tree again).
  std::vector<xmlNodePtr> roots;
  for (xmlNodePtr n : created)
    if (n->parent == nullptr && n->doc == doc) roots.push_back(n);
  // Sorting brings equal pointers together for unique. A node listed twice would otherwise be
  // freed twice.
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  for (xmlNodePtr n : roots) {
    if (n->type == XML_ATTRIBUTE_NODE)
      xmlFreeProp(reinterpret_cast<xmlAttrPtr>(n));
    else
      xmlFreeNode(n);
  }
  // The document goes after the detached nodes, because freeing a node consults its document for
  // the string dictionary. The dropped namespaces go last, since nodes may point to them until
  // then.
  if (doc) xmlFreeDoc(doc);
  if (droppedNs) xmlFreeNsList(droppedNs);
}

std::shared_ptr<Tree> newEmptyTree() {
  ensureLibxml();
  xmlDocPtr d = xmlNewDoc(BAD_CAST "1.0");
  if (d == nullptr) throw EOleException("out of memory creating an XML document");
  return std::make_shared<Tree>(d);
}

namespace {

// The text of line `line` (1-based) of the UTF-8 input, as ANSI, cut to a
// window around the column when the line is long (documents are often one
// line of many kilobytes).
std::string sourceLine(std::string_view utf8, int line, int column) {
  if (line <= 0) return {};
  std::size_t start = 0;
  for (int i = 1; i < line; ++i) {
    std::size_t nl = utf8.find('\n', start);
    if (nl == std::string_view::npos) return {};
    start = nl + 1;
  }
  std::size_t end = utf8.find('\n', start);
  std::string_view text = utf8.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  std::string ansi = Utf8ToAnsi(text);
  constexpr std::size_t kWindow = 120;
  // Lines of up to 240 characters come back whole. With 1000 characters and column 501, col is
  // 500, from is 380 and to is 620, so 240 characters are kept with "..." on both sides. With
  // column 50, from is 0 and only the end gets the dots.
  if (ansi.size() > 2 * kWindow) {
    std::size_t col = column > 0 ? static_cast<std::size_t>(column - 1) : 0;
    if (col > ansi.size()) col = ansi.size();
    std::size_t from = col > kWindow ? col - kWindow : 0;
    std::size_t to = std::min(ansi.size(), from + 2 * kWindow);
    ansi = (from > 0 ? "..." : "") + ansi.substr(from, to - from) + (to < ansi.size() ? "..." : "");
  }
  return ansi;
}

// The declaration at the very start of the text, "" when there is none.
std::string leadingDeclaration(std::string_view utf8) {
  if (utf8.size() < 6 || utf8.substr(0, 5) != "<?xml") return {};
  char c = utf8[5];
  // The blank is required so that a leading "<?xml-stylesheet" instruction is not taken for a
  // declaration.
  if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return {};
  std::size_t end = utf8.find("?>");
  if (end == std::string_view::npos) return {};
  // The blanks between the declaration and the next markup go with it, so
  // that the text comes back as written.
  std::size_t next = end + 2;
  while (next < utf8.size() && (utf8[next] == ' ' || utf8[next] == '\t' || utf8[next] == '\r' || utf8[next] == '\n'))
    ++next;
  return std::string(utf8.substr(0, next));
}

// Entity references stay in the tree as written and are expanded when text
// is read (by us, XPath, validation or canonicalisation), so the expansion
// must be bounded here: libxml2 bounds it only while substituting.
constexpr std::size_t kMaxEntityExpansion = 10u * 1024u * 1024u;

// Computes how many bytes the tree's text would take with its references expanded, without
// expanding them. Take "lol" and entities that each refer ten times to the one below: the sizes
// are 3, 30, 300 and so on. The seventh such level would reach 30,000,000, but its fourth
// reference already passes the limit of 10,485,760 and the walk stops.
struct ExpansionCounter {
  xmlDocPtr doc;
  std::map<xmlEntityPtr, std::size_t> sizes;
  std::size_t total = 0;
  bool exceeded = false;

  std::size_t entitySize(xmlEntityPtr ent, int depth) {
    if (ent == nullptr) return 0;
    // Each finished entity is measured once and its size reused for later references, so the work
    // does not grow with the expansion.
    if (auto it = sizes.find(ent); it != sizes.end()) return it->second;
    // Depth counts entities inside entities, not elements. An entity that refers to itself has no
    // stored size yet and would recurse for ever; this check ends it and rejects the document.
    if (depth > 40) {
      exceeded = true;
      return 0;
    }
    std::size_t size = 0;
    if (ent->children != nullptr)
      size = subtreeSize(ent->children, depth + 1);
    else if (ent->content != nullptr)
      size = static_cast<std::size_t>(xmlStrlen(ent->content));
    sizes[ent] = size;
    return size;
  }

  // Text a list of sibling nodes (and what is below them) expands to.
  std::size_t subtreeSize(xmlNodePtr n, int depth) {
    std::size_t size = 0;
    for (; n != nullptr && !exceeded; n = n->next) {
      switch (n->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
          if (n->content) size += static_cast<std::size_t>(xmlStrlen(n->content));
          break;
        case XML_ENTITY_REF_NODE:
          size += entitySize(xmlGetDocEntity(doc, n->name), depth);
          break;
        case XML_ELEMENT_NODE:
          // Attribute values are node lists too and may hold entity references, so they are
          // measured like content.
          for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next) size += subtreeSize(a->children, depth);
          size += subtreeSize(n->children, depth);
          break;
        // Comments, processing instructions and the DTD add nothing, so an entity that is declared
        // but never referenced costs nothing.
        default: break;
      }
      if (size > kMaxEntityExpansion) exceeded = true;
    }
    return size;
  }
};

bool entityExpansionBounded(xmlDocPtr d) {
  // Without declared entities there is nothing to expand, and the walk over the whole tree is
  // saved.
  if (d->intSubset == nullptr || d->intSubset->entities == nullptr) return true;
  ExpansionCounter counter{d, {}, 0, false};
  counter.subtreeSize(d->children, 0);
  return !counter.exceeded;
}

}  // namespace

std::shared_ptr<Tree> parseUtf8(std::string_view utf8, XmlParseError& error) {
  ensureLibxml();
  error = XmlParseError{};
  // Drops the byte order mark from the local view, so the kept declaration and the quoted source
  // line start after it.
  if (utf8.size() >= 3 && utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  // The parser takes the length as an int, so a larger size must be turned away before the cast
  // below.
  if (utf8.size() > static_cast<std::size_t>(INT32_MAX)) {
    error.errorCode = XML_ERR_INTERNAL_ERROR;
    error.reason = "document too large";
    return nullptr;
  }
  ErrorCapture capture;
  NoExternalLoads noLoads;
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) throw EOleException("out of memory creating an XML parser");
  xmlDocPtr d = xmlCtxtReadMemory(ctxt, utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                                  documentParseOptions());
  // Namespace faults, such as an undeclared prefix, clear only nsWellFormed and still yield a
  // document. That is why d may need freeing on the failure path.
  bool ok = d != nullptr && ctxt->wellFormed && ctxt->nsWellFormed;
  if (ok && xmlDocGetRootElement(d) == nullptr) ok = false;
  if (!ok) {
    const xmlError* last = &ctxt->lastError;
    const ErrorCapture::Item* first = nullptr;
    for (const auto& item : capture.Items())
      if (item.level >= XML_ERR_ERROR) {
        // The first error is reported because later ones are often consequences of it; the
        // context's lastError holds the latest and serves only as a substitute.
        first = &item;
        break;
      }
    if (first != nullptr) {
      error.errorCode = first->code;
      error.reason = Utf8ToAnsi(first->message);
      error.line = first->line;
      error.linePos = first->column;
    } else if (last->code != 0) {
      error.errorCode = last->code;
      error.reason = Utf8ToAnsi(trimBreaks(last->message));
      error.line = last->line;
      error.linePos = last->int2;
    } else {
      error.errorCode = XML_ERR_DOCUMENT_EMPTY;
      error.reason = "Document is empty";
      error.line = 1;
      error.linePos = 1;
    }
    if (error.reason.empty()) error.reason = "the text is not well-formed XML";
    error.srcText = sourceLine(utf8, error.line, error.linePos);
    if (d) xmlFreeDoc(d);
    // The context is freed only after lastError has been read, because that error's message
    // belongs to it.
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  xmlFreeParserCtxt(ctxt);
  // Must run before the tree is handed out, since readers of its text expand the references.
  if (!entityExpansionBounded(d)) {
    xmlFreeDoc(d);
    error.errorCode = XML_ERR_ENTITY_LOOP;
    error.reason = "entity references expand to more than " + std::to_string(kMaxEntityExpansion) + " bytes";
    error.line = 1;
    error.linePos = 1;
    error.srcText = sourceLine(utf8, 1, 1);
    return nullptr;
  }
  auto tree = std::make_shared<Tree>(d);
  tree->declaration = leadingDeclaration(utf8);
  return tree;
}

std::vector<std::pair<std::string, std::string>> parseSelectionNamespaces(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  // Throws every time, so the code after a failed check may rely on that check, for instance when
  // it indexes text[i].
  auto fail = [&]() -> void {
    throw EOleException("SelectionNamespaces property value is invalid: " + std::string(text));
  };
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (true) {
    while (i < n && isBlank(text[i])) ++i;
    if (i >= n) break;
    if (text.substr(i, 5) != "xmlns") fail();
    i += 5;
    std::string prefix;
    bool isDefault = true;
    if (i < n && text[i] == ':') {
      isDefault = false;
      ++i;
      std::size_t s = i;
      while (i < n && text[i] != '=' && !isBlank(text[i]) && text[i] != '\'' && text[i] != '"') ++i;
      prefix = std::string(text.substr(s, i - s));
      if (prefix.empty() || prefix.find(':') != std::string::npos) fail();
    }
    while (i < n && isBlank(text[i])) ++i;
    if (i >= n || text[i] != '=') fail();
    ++i;
    while (i < n && isBlank(text[i])) ++i;
    if (i >= n || (text[i] != '"' && text[i] != '\'')) fail();
    char quote = text[i++];
    // Only the same quote character closes the value, so the other kind may appear inside the URI.
    // The URI is taken verbatim.
    std::size_t close = text.find(quote, i);
    if (close == std::string_view::npos) fail();
    std::string uri(text.substr(i, close - i));
    i = close + 1;
    // Declarations need a blank between them: "xmlns:a='u'xmlns:b='v'" is refused.
    if (i < n && !isBlank(text[i])) fail();
    // XPath 1.0 has no default namespace: a default declaration is accepted
    // and has no effect.
    if (!isDefault) {
      // A repeated prefix keeps its place and takes the last URI: "xmlns:a='u1' xmlns:a='u2'"
      // gives the single pair a, u2.
      auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == prefix; });
      if (it != out.end())
        it->second = uri;
      else
        out.emplace_back(std::move(prefix), std::move(uri));
    }
  }
  return out;
}

namespace {

// Rank of a namespace node among those in scope at its element: the
// element's own declarations in written order, then each ancestor's, the
// implicit xml namespace last.
int namespaceRank(const NsNode& ns) {
  // Larger than any rank the count below can realistically reach, which puts xml at the end.
  if (ns.prefix == "xml") return 1 << 30;
  int rank = 0;
  for (xmlNodePtr e = ns.parent; e != nullptr && e->type == XML_ELEMENT_NODE; e = e->parent) {
    // The count runs on across ancestors. If an element declares a and b and its parent declares
    // c, the ranks are 0, 1 and 2. A prefix declared on both gets the rank of the nearer
    // declaration.
    for (xmlNsPtr d = e->nsDef; d != nullptr; d = d->next, ++rank) {
      std::string p = d->prefix ? reinterpret_cast<const char*>(d->prefix) : "";
      if (p == ns.prefix) return rank;
    }
  }
  return rank;
}

}  // namespace

std::vector<XmlNode> evaluateXPath(const std::shared_ptr<Tree>& tree, xmlNodePtr context,
                                   std::string_view xpathAnsi) {
  ensureLibxml();
  std::string expr = toUtf8(xpathAnsi);
  ErrorCapture capture;
  xmlXPathContextPtr xctx = xmlXPathNewContext(tree->doc);
  if (xctx == nullptr) throw EOleException("out of memory creating an XPath context");
  for (const auto& [prefix, uri] : tree->selectionNs)
    xmlXPathRegisterNs(xctx, BAD_CAST prefix.c_str(), BAD_CAST uri.c_str());
  // Without a context node the query starts at the document node, so a relative path such as "a"
  // looks for the root element.
  xctx->node = context ? context : reinterpret_cast<xmlNodePtr>(tree->doc);
  xmlXPathCompExprPtr comp = xmlXPathCtxtCompile(xctx, BAD_CAST expr.c_str());
  if (comp == nullptr) {
    xmlXPathFreeContext(xctx);
    throw EOleException(Utf8ToAnsi(capture.FirstMessage("Invalid expression")) + ": " +
                        std::string(xpathAnsi));
  }
  xmlXPathObjectPtr result = xmlXPathCompiledEval(comp, xctx);
  xmlXPathFreeCompExpr(comp);
  if (result == nullptr) {
    xmlXPathFreeContext(xctx);
    throw EOleException(Utf8ToAnsi(capture.FirstMessage("XPath evaluation failed")) + ": " +
                        std::string(xpathAnsi));
  }
  // An expression such as "count(//a)" compiles and evaluates, but gives a number and is refused
  // here.
  if (result->type != XPATH_NODESET) {
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(xctx);
    throw EOleException("Expression does not return a DOM node: " + std::string(xpathAnsi));
  }
  std::vector<XmlNode> out;
  xmlNodeSetPtr set = result->nodesetval;
  if (set != nullptr && set->nodeNr > 0) {
    // The sort gives document order; the loop below depends on it to meet the namespace nodes of
    // one element side by side.
    xmlXPathNodeSetSort(set);
    out.reserve(static_cast<std::size_t>(set->nodeNr));
    // Namespace nodes of one element come out of libxml2 in no useful order;
    // put each run of them in declaration order.
    std::vector<const NsNode*> run;
    auto flushRun = [&]() {
      std::stable_sort(run.begin(), run.end(), [](const NsNode* a, const NsNode* b) {
        return namespaceRank(*a) < namespaceRank(*b);
      });
      for (const NsNode* ns : run) out.push_back(Tree::wrapNs(tree, ns));
      run.clear();
    };
    for (int i = 0; i < set->nodeNr; ++i) {
      xmlNodePtr n = set->nodeTab[i];
      if (n->type == XML_NAMESPACE_DECL) {
        // Namespace entries in a node set are really xmlNs structures, so the type must be checked
        // before other node fields are read.
        auto* ns = reinterpret_cast<xmlNsPtr>(n);
        NsNode copy;
        copy.prefix = ns->prefix ? reinterpret_cast<const char*>(ns->prefix) : "";
        copy.href = ns->href ? reinterpret_cast<const char*>(ns->href) : "";
        // In an XPath result libxml2 uses the next field of a namespace node for the element it
        // was found on, not for a list.
        copy.parent = reinterpret_cast<xmlNodePtr>(ns->next);
        if (!run.empty() && run.front()->parent != copy.parent) flushRun();
        tree->nsNodes.push_back(std::move(copy));
        // Taking the address works because nsNodes is a deque, whose push_back leaves existing
        // elements where they are. The copies stay until the tree is destroyed, so every such
        // query adds to them.
        run.push_back(&tree->nsNodes.back());
      } else {
        // Pending namespace nodes must go out before this node, or they would appear after nodes
        // that follow them.
        if (!run.empty()) flushRun();
        out.push_back(Tree::wrap(tree, n));
      }
    }
    if (!run.empty()) flushRun();
  }
  // Frees the result's own namespace nodes, which is why they were copied. Ordinary nodes belong
  // to the document and remain.
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(xctx);
  return out;
}

std::string toAnsi(const xmlChar* s) {
  return s ? Utf8ToAnsi(reinterpret_cast<const char*>(s)) : std::string();
}
std::string toAnsi(std::string_view utf8) { return Utf8ToAnsi(utf8); }
std::string toUtf8(std::string_view ansi) { return AnsiToUtf8(ansi); }

}  // namespace quorvix::xmlimpl
