#pragma once
// One loaded XSD document (TzelXmlSchema), the ordered set of documents
// reached from a main schema (TzelXmlSchemaList), and the plain node holder
// scripts may keep (TzelXmlNode).
//
// Every load rebuilds the namespace table and an index of the document: its
// top-level simple types, complex types and elements by local name, the names
// of all element declarations, the first targetNamespace and
// elementFormDefault in document order. The queries of the generator read the
// index; nothing is evaluated per schema node.

#include <libxml/tree.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "xml/zelXMLUtils.h"
#include "xsd/zelComponentList.h"

namespace quorvix {

enum TzelXSDFormDefaultType { fdtQualified = 0, fdtUnqualified = 1 };

// Holds one DOM node for scripts; the engine neither creates nor reads it.
class TzelXmlNode : public TObject {
  QUORVIX_CLASS(TzelXmlNode, TObject)
public:
  const XmlNode& Node() const noexcept { return node_; }
  void SetNode(XmlNode node) { node_ = std::move(node); }

private:
  XmlNode node_;
};

class TzelXmlSchema : public TzelXPath {
  QUORVIX_CLASS(TzelXmlSchema, TzelXPath)
public:
  static constexpr std::size_t kNsPrefixWidth = 20;
  static constexpr std::size_t kNamespaceWidth = 255;

  // One namespace binding of the document: NsPrefix is the declaring
  // attribute's name ("xmlns" or "xmlns:p"), Namespace the URI.
  struct NamespaceRow {
    std::string NsPrefix;
    std::string Namespace;
  };

  enum class DefinitionKind { SimpleType = 0, ComplexType = 1, Element = 2 };

  explicit TzelXmlSchema(TComponent* owner = nullptr);

  // Loads the document, then rebuilds the namespace table and the index.
  void LoadXML(const std::string& text) override;
  // The same from the bytes of a schema file (BOM already dropped): UTF-8
  // text is parsed as such, anything else as ANSI text.
  void LoadSchemaBytes(const std::string& bytes);

  // The URI bound to the prefix (empty: the default namespace); raises
  // EzelXSDException "Não foi encontrado namespace com o prefixo \"%s\"".
  virtual std::string NamespaceByPrefix(std::string_view aNsPrefix) const;
  // The declaring attribute name of the first row with that URI; raises
  // EzelXSDException "Não foi encontrado prefixo para o namespace \"%s\"".
  virtual std::string PrefixOfNamespace(std::string_view aNamespace) const;
  virtual TzelXSDFormDefaultType ElementFormDefault() const;
  // The first targetNamespace attribute of the document, or empty.
  virtual std::string TargetNamespace() const;

  const std::string& XmlSchemaName() const noexcept { return xmlSchemaName_; }
  void SetXmlSchemaName(std::string name) { xmlSchemaName_ = std::move(name); }
  const std::string& NsPrefix() const noexcept { return nsPrefix_; }
  void SetNsPrefix(std::string prefix) { nsPrefix_ = std::move(prefix); }

  const std::vector<NamespaceRow>& NamespaceTable() const noexcept { return namespaces_; }

  // ---- The index (libxml2 nodes of this document, valid until the next load) ----
  // The first top-level definition of that kind and name (exact), or null.
  xmlNodePtr TopLevelDefinition(DefinitionKind kind, std::string_view localName) const;
  // Whether any element declaration below the schema element has that name.
  bool DeclaresElement(std::string_view name) const;
  // The schema element (null when the document is no XSD schema).
  xmlNodePtr SchemaElement() const noexcept { return schemaElement_; }
  // The top-level definitions of one kind, by name.
  const std::unordered_map<std::string, xmlNodePtr>& TopLevelDefinitions(DefinitionKind kind) const {
    return topLevel_[static_cast<int>(kind)];
  }
  // Grows with every load (tells holders of node pointers that they are stale).
  unsigned LoadCount() const noexcept { return loadCount_; }
  // Unique among all loads of all schemas of the process (0: never loaded):
  // the same value means the same document, never one loaded again or
  // another one at the same address.
  std::uint64_t LoadSerial() const noexcept { return loadSerial_; }

private:
  void rebuild();

  std::vector<NamespaceRow> namespaces_;
  std::string xmlSchemaName_;
  std::string nsPrefix_;
  std::string targetNamespace_;
  bool qualified_ = false;
  unsigned loadCount_ = 0;
  std::uint64_t loadSerial_ = 0;
  xmlNodePtr schemaElement_ = nullptr;
  std::unordered_map<std::string, xmlNodePtr> topLevel_[3];
  std::unordered_set<std::string> declaredElements_;
};

// Every schema document of one generation, main schema first; owns them.
class TzelXmlSchemaList : public TzelOwnedComponentList<TzelXmlSchema> {
  QUORVIX_CLASS(TzelXmlSchemaList, ComponentListBase)
};

namespace xsddom {

// The local name of an element node as ANSI text ("" for other nodes).
std::string_view LocalNameView(xmlNodePtr node) noexcept;  // UTF-8 bytes as stored
std::string LocalName(xmlNodePtr node);
// Whether the element has an attribute of that name in no namespace.
bool HasAttribute(xmlNodePtr node, const char* name) noexcept;
// Its value as ANSI text ("" when absent).
std::string Attribute(xmlNodePtr node, const char* name);
// ANSI text of UTF-8 bytes taken from the tree.
std::string ToAnsi(std::string_view utf8);
// Whether the bytes are valid UTF-8 throughout.
bool IsUtf8(std::string_view bytes) noexcept;

}  // namespace xsddom

}  // namespace quorvix
