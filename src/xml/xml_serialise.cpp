// Serialisation of a whole tree as UTF-8, without reformatting.
//
// Documents made of elements, attributes, namespace declarations and text
// (what the XSD writer and most loaded documents hold) are written by a
// direct walk of the tree into one string, byte for byte what libxml2's saver
// writes for them (the escapes of text and of attribute values, the quoting
// of namespace names, the short form of an empty element, a line feed after
// each top-level node); a tree with any other kind of node (a comment, a
// processing instruction, CDATA, an entity reference, a document type...)
// goes through libxml2's saver itself.

#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "xml/xml_internal.h"

namespace quorvix::xmlimpl {

namespace {

// The text being written, in a buffer of its own grown ahead of need
// (appending to a string piece by piece costs a check and a call a piece).
class Out {
public:
  explicit Out(std::size_t expected) : capacity_(std::max<std::size_t>(expected, 4096)) {
    begin_ = static_cast<char*>(std::malloc(capacity_));
    if (begin_ == nullptr) throw std::bad_alloc();
  }
  ~Out() { std::free(begin_); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  void append(const char* s, std::size_t n) {
    if (capacity_ - used_ < n) grow(n);
    std::memcpy(begin_ + used_, s, n);
    used_ += n;
  }
  Out& operator+=(std::string_view s) {
    append(s.data(), s.size());
    return *this;
  }
  Out& operator+=(char c) {
    if (capacity_ == used_) grow(1);
    begin_[used_++] = c;
    return *this;
  }
  std::size_t size() const noexcept { return used_; }
  std::string text() const { return std::string(begin_, used_); }

private:
  void grow(std::size_t n) {
    const std::size_t capacity = std::max(2 * capacity_, used_ + n);
    char* grown = static_cast<char*>(std::realloc(begin_, capacity));
    if (grown == nullptr) throw std::bad_alloc();
    begin_ = grown;
    capacity_ = capacity;
  }
  char* begin_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

void appendRaw(Out& out, const xmlChar* s) {
  if (s) out += std::string_view(reinterpret_cast<const char*>(s));
}

constexpr std::string_view kEscapes[] = {"", "&lt;", "&gt;", "&amp;", "&quot;", "&#10;", "&#13;", "&#9;"};

constexpr unsigned char escapeIndex(char c) {
  switch (c) {
    case '<': return 1;
    case '>': return 2;
    case '&': return 3;
    case '"': return 4;
    case '\n': return 5;
    case '\r': return 6;
    case '\t': return 7;
    default: return 0;
  }
}

// For each byte: 0 when written as it is, else its escape's index in kEscapes.
struct EscapeTable {
  unsigned char of[256] = {};
  explicit constexpr EscapeTable(const char* specials) {
    for (const char* p = specials; *p; ++p) of[static_cast<unsigned char>(*p)] = escapeIndex(*p);
  }
};

// Text content: markup and carriage returns are escaped.
constexpr EscapeTable kText("<>&\r");
// An attribute value: markup, the quote and the white space characters a
// parser would normalise are escaped.
constexpr EscapeTable kAttributeValue("<>&\"\n\r\t");

void appendEscaped(Out& out, const xmlChar* s, const EscapeTable& table) {
  if (!s) return;
  const unsigned char* const of = table.of;
  const std::size_t n = std::strlen(reinterpret_cast<const char*>(s));
  std::size_t run = 0;
  std::size_t i = 0;
  while (true) {
    // Most values have nothing to escape: eight bytes a test.
    while (i + 8 <= n && (of[s[i]] | of[s[i + 1]] | of[s[i + 2]] | of[s[i + 3]] | of[s[i + 4]] | of[s[i + 5]] |
                          of[s[i + 6]] | of[s[i + 7]]) == 0)
      i += 8;
    while (i < n && of[s[i]] == 0) ++i;
    if (i == n) break;
    out.append(reinterpret_cast<const char*>(s) + run, i - run);
    out += kEscapes[of[s[i]]];
    run = ++i;
  }
  out.append(reinterpret_cast<const char*>(s) + run, n - run);
}

// A namespace name in quotes: double quotes unless it holds one; single
// quotes when it holds only double ones; both kinds: double quotes with each
// double quote escaped.
void appendQuoted(Out& out, const xmlChar* s) {
  const char* p = s ? reinterpret_cast<const char*>(s) : "";
  const bool dq = std::strchr(p, '"') != nullptr;
  if (!dq) {
    out += '"';
    out += p;
    out += '"';
  } else if (!std::strchr(p, '\'')) {
    out += '\'';
    out += p;
    out += '\'';
  } else {
    out += '"';
    for (; *p; ++p) {
      if (*p == '"')
        out += "&quot;";
      else
        out += *p;
    }
    out += '"';
  }
}

void appendQName(Out& out, xmlNsPtr ns, const xmlChar* name) {
  if (ns && ns->prefix) {
    appendRaw(out, ns->prefix);
    out += ':';
  }
  appendRaw(out, name);
}

// Text nodes written as they are (xmlStringTextNoenc) are left to the saver.
bool plainText(xmlNodePtr n) { return n->type == XML_TEXT_NODE && n->name != xmlStringTextNoenc; }

// False, with part of the tag written, when an attribute value holds a node
// other than plain text.
bool appendStartTag(Out& out, xmlNodePtr e) {
  out += '<';
  appendQName(out, e->ns, e->name);
  for (xmlNsPtr ns = e->nsDef; ns; ns = ns->next) {
    if (ns->type != XML_NAMESPACE_DECL || !ns->href) continue;
    if (ns->prefix && std::strcmp(reinterpret_cast<const char*>(ns->prefix), "xml") == 0) continue;
    out += " xmlns";
    if (ns->prefix) {
      out += ':';
      appendRaw(out, ns->prefix);
    }
    out += '=';
    appendQuoted(out, ns->href);
  }
  for (xmlAttrPtr a = e->properties; a; a = a->next) {
    out += ' ';
    appendQName(out, a->ns, a->name);
    out += "=\"";
    for (xmlNodePtr v = a->children; v; v = v->next) {
      if (!plainText(v)) return false;
      appendEscaped(out, v->content, kAttributeValue);
    }
    out += '"';
  }
  return true;
}

// One top-level element and everything below it, without recursion. False,
// with part of it written, at the first node the direct writer does not know
// (the caller then leaves the whole tree to the saver): checking while
// writing saves a walk of its own over every tree that has none.
bool appendElementTree(Out& out, xmlNodePtr root) {
  for (xmlNodePtr cur = root; cur;) {
    if (cur->type == XML_ELEMENT_NODE) {
      if (!appendStartTag(out, cur)) return false;
      if (cur->children) {
        out += '>';
        cur = cur->children;
        continue;
      }
      out += "/>";
    } else if (plainText(cur)) {
      appendEscaped(out, cur->content, kText);
    } else {
      return false;
    }
    // Close the elements this node ends, then go on with the next sibling.
    while (cur != root && !cur->next) {
      cur = cur->parent;
      out += "</";
      appendQName(out, cur->ns, cur->name);
      out += '>';
    }
    if (cur == root) break;
    cur = cur->next;
  }
  return true;
}

}  // namespace

std::string savedByLibxml(xmlNodePtr node) {
  const bool document = node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
  xmlBufferPtr buffer = xmlBufferCreate();
  if (buffer == nullptr)
    throw EOleException(document ? "out of memory serialising an XML document" : "out of memory serialising a node");
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
  if (save == nullptr) {
    xmlBufferFree(buffer);
    throw EOleException(document ? "could not serialise the XML document" : "could not serialise the node");
  }
  if (document)
    xmlSaveDoc(save, reinterpret_cast<xmlDocPtr>(node));
  else
    xmlSaveTree(save, node);
  xmlSaveClose(save);
  std::string out(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                  static_cast<std::size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return out;
}

std::string serializeTreeWithLibxml(const Tree& tree) {
  if (tree.doc == nullptr || tree.doc->children == nullptr) return {};
  std::string body = savedByLibxml(reinterpret_cast<xmlNodePtr>(tree.doc));
  if (!body.empty() && body.back() == '\n') body.pop_back();
  return tree.declaration + body;
}

std::string serializeTree(const Tree& tree) {
  if (tree.doc == nullptr || tree.doc->children == nullptr) return {};
  if (tree.doc->type != XML_DOCUMENT_NODE) return serializeTreeWithLibxml(tree);
  // Starts with room for a text of the size written last (the converter
  // writes documents of much the same size again and again).
  static thread_local std::size_t lastSize = 0;
  Out out(lastSize + lastSize / 8);
  out += tree.declaration;
  for (xmlNodePtr top = tree.doc->children; top; top = top->next) {
    if (top->type != XML_ELEMENT_NODE || !appendElementTree(out, top)) return serializeTreeWithLibxml(tree);
    if (top->next) out += '\n';
  }
  lastSize = out.size();
  return out.text();
}

}  // namespace quorvix::xmlimpl
