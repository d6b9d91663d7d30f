#pragma once
// Where the DOM objects reach the tree below the XML facade.
//
// Texts as UTF-16, exact: names, values and markup are read from the tree's
// UTF-8 (the facade's Windows-1252 strings would turn characters it lacks
// into '?'); a written value that Windows-1252 cannot carry goes into the
// tree as UTF-8 after the facade has checked and done the operation.
// Edits the facade lacks: taking a child out of the tree, dropping white
// space after a load.

#include <string>
#include <string_view>

#include "xml/xml_node.h"

namespace quorvix::xml::automation {

// True when the text survives a trip through Windows-1252 unchanged.
bool FitsAnsi(std::u16string_view text);

std::u16string NodeName(const XmlNode& node);
std::u16string BaseName(const XmlNode& node);
std::u16string Prefix(const XmlNode& node);
std::u16string NamespaceUri(const XmlNode& node);
// Text content (all text below an element or document; the value of others).
std::u16string NodeText(const XmlNode& node);
// The node's markup; an element carries the namespace declarations it needs.
std::u16string NodeXml(const XmlNode& node);

// Value of the attribute written with this name, or false.
bool AttributeValue(const XmlNode& element, std::u16string_view name, std::u16string& value);

XmlNode NewTextNode(const XmlNode& anyNodeOfDocument, std::u16string_view text);
void SetAttribute(const XmlNode& element, std::u16string_view name, std::u16string_view value);
// Replaces the content of an element, or the value of an attribute, text,
// comment or instruction.
void SetText(const XmlNode& node, std::u16string_view text);

// Takes child out of parent's children and returns it; it stays valid (and
// is freed with the tree) and keeps the namespaces it uses declared. Raises
// EOleException when child is not a child of parent.
XmlNode RemoveChild(const XmlNode& parent, const XmlNode& child);

// Drops the text nodes made only of white space below the document (outside
// xml:space="preserve"), as a load that does not preserve white space does.
// Only for a tree nothing has been handed out of yet.
void StripWhiteSpaceNodes(const XmlNode& documentNode);

}  // namespace quorvix::xml::automation
