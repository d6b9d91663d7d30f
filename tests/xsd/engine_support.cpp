/*
 * Turns table rows and XML documents into plain strings that a test can compare with a single
 * equality. One part walks a table's cursor and joins the values of a field, with or without the
 * limit set by the parent row. The other parses a document with libxml2, walks its elements
 * recursively while appending to one output string, and frees the tree at the end.
 */
#include "engine_support.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/rtl/sysutils/codepage.h"

namespace quorvix::xsdtest {

std::string column(TZelXSDClientDataSet& table, const std::string& field) {
  std::string out;
  table.First();
  bool first = true;
  while (!table.Eof()) {
    if (!first) out += "|";
    first = false;
    out += table.FieldByName(field)->AsString();
    table.Next();
  }
  return out;
}

std::string allRows(TZelXSDClientDataSet& table, const std::string& field) {
  TDataSource* master = table.MasterSource();
  // Without a master source the cursor is no longer limited to the children of the current parent
  // row.
  table.SetMasterSource(nullptr);
  std::string out = column(table, field);
  table.SetMasterSource(master);
  return out;
}

namespace {

std::string str(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

bool whiteOnly(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

void canon(xmlNodePtr node, std::string& out, int depth) {
  out += std::string(depth * 2, ' ') + "<{" + (node->ns ? str(node->ns->href) : "") + "}" + str(node->name);
  std::vector<std::string> attrs;
  for (xmlAttrPtr a = node->properties; a; a = a->next) {
    xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
    attrs.push_back("{" + (a->ns ? str(a->ns->href) : std::string()) + "}" + str(a->name) + "=" + str(v));
    xmlFree(v);
  }
  std::sort(attrs.begin(), attrs.end());
  for (const auto& a : attrs) out += " " + a;
  out += ">\n";
  std::string text;
  for (xmlNodePtr c = node->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
      text += str(c->content);
    } else if (c->type == XML_ELEMENT_NODE) {
      // Text gathered so far is written before the child element, so its place among the children
      // counts: <a>x<b/>y</a> gives the lines a, 'x', b, 'y'.
      if (!whiteOnly(text)) out += std::string(depth * 2 + 2, ' ') + "'" + text + "'\n";
      text.clear();
      canon(c, out, depth + 1);
    }
  }
  if (!whiteOnly(text)) out += std::string(depth * 2 + 2, ' ') + "'" + text + "'\n";
}

}  // namespace

std::string canonical(const std::string& ansiXml) {
  const std::string utf8 = AnsiToUtf8(ansiXml);
  // Entity references are replaced by their text, since the walk reads only text, CDATA and
  // element nodes.
  xmlDocPtr doc = xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOENT);
  if (!doc) return "(not well-formed)";
  std::string out;
  if (xmlNodePtr root = xmlDocGetRootElement(doc)) canon(root, out, 0);
  xmlFreeDoc(doc);
  return out;
}

}  // namespace quorvix::xsdtest
