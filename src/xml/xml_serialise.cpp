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

#include <cstring>

#include "xml/xml_internal.h"

namespace quorvix::xmlimpl {

namespace {

// Whether every node below `node` (attributes included) is one the direct
// writer knows.
bool plainSubtree(xmlNodePtr node) {
  for (xmlNodePtr cur = node; cur;) {
    if (cur->type == XML_ELEMENT_NODE) {
      for (xmlAttrPtr a = cur->properties; a; a = a->next)
        for (xmlNodePtr v = a->children; v; v = v->next)
          if (v->type != XML_TEXT_NODE || v->name == xmlStringTextNoenc) return false;
      if (cur->children) {
        cur = cur->children;
        continue;
      }
    } else if (cur->type != XML_TEXT_NODE || cur->name == xmlStringTextNoenc) {
      return false;
    }
    while (cur != node && !cur->next) cur = cur->parent;
    if (cur == node) break;
    cur = cur->next;
  }
  return true;
}

bool plainDocument(xmlDocPtr doc) {
  if (doc->type != XML_DOCUMENT_NODE) return false;
  for (xmlNodePtr top = doc->children; top; top = top->next)
    if (top->type != XML_ELEMENT_NODE || !plainSubtree(top)) return false;
  return true;
}

void appendRaw(std::string& out, const xmlChar* s) {
  if (s) out.append(reinterpret_cast<const char*>(s));
}

const char* escapeOf(char c) {
  switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '"': return "&quot;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    case '\t': return "&#9;";
    default: return "";
  }
}

// Appends s with each character of `specials` replaced by its escape.
void appendEscaped(std::string& out, const xmlChar* s, const char* specials) {
  if (!s) return;
  for (const char* p = reinterpret_cast<const char*>(s); *p; ++p) {
    const std::size_t run = std::strcspn(p, specials);
    out.append(p, run);
    p += run;
    if (!*p) return;
    out += escapeOf(*p);
  }
}

// Text content: markup and carriage returns are escaped.
void appendText(std::string& out, const xmlChar* s) { appendEscaped(out, s, "<>&\r"); }

// An attribute value: markup, the quote and the white space characters a
// parser would normalise are escaped.
void appendAttributeValue(std::string& out, const xmlChar* s) { appendEscaped(out, s, "<>&\"\n\r\t"); }

// A namespace name in quotes: double quotes unless it holds one; single
// quotes when it holds only double ones; both kinds: double quotes with each
// double quote escaped.
void appendQuoted(std::string& out, const xmlChar* s) {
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

void appendQName(std::string& out, xmlNsPtr ns, const xmlChar* name) {
  if (ns && ns->prefix) {
    appendRaw(out, ns->prefix);
    out += ':';
  }
  appendRaw(out, name);
}

void appendStartTag(std::string& out, xmlNodePtr e) {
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
    for (xmlNodePtr v = a->children; v; v = v->next) appendAttributeValue(out, v->content);
    out += '"';
  }
}

// One top-level element and everything below it, without recursion.
void appendElementTree(std::string& out, xmlNodePtr root) {
  for (xmlNodePtr cur = root; cur;) {
    if (cur->type == XML_ELEMENT_NODE) {
      appendStartTag(out, cur);
      if (cur->children) {
        out += '>';
        cur = cur->children;
        continue;
      }
      out += "/>";
    } else {
      appendText(out, cur->content);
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
  if (!plainDocument(tree.doc)) return serializeTreeWithLibxml(tree);
  std::string out = tree.declaration;
  for (xmlNodePtr top = tree.doc->children; top; top = top->next) {
    appendElementTree(out, top);
    if (top->next) out += '\n';
  }
  return out;
}

}  // namespace quorvix::xmlimpl
