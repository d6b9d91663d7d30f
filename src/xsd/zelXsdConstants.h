#pragma once
// Constants of the engine that scripts also see, and the two name tables of
// the schema model.

#include <array>
#include <string_view>

namespace quorvix {

inline constexpr std::string_view DEFAULTXMLHEADER = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
inline constexpr std::string_view MAPPING_COMANDOS = "comandos";
inline constexpr std::string_view C_XMLENVIOSECTION = "XMLENVIO";
inline constexpr std::string_view C_NSPREFIXFIELD = "NsPrefix";
inline constexpr std::string_view C_NAMESPACEFIELD = "Namespace";
inline constexpr std::string_view DEFNSPREFIX = "default";
inline constexpr std::string_view C_SIGNATURE =
    "Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"";
inline constexpr std::string_view NONAMESPACE = "xmlns=\"\"";

inline constexpr std::string_view kXmlSchemaNamespace = "http://www.w3.org/2001/XMLSchema";

namespace xsdnames {

// Structural node names; the walk dispatches on the index.
enum StructuralIndex : int {
  kSimpleType = 0,
  kComplexType = 1,
  kSequence = 2,
  kChoice = 3,
  kAll = 4,
  kElement = 5,
  kAttribute = 6,
};
inline constexpr std::array<std::string_view, 7> kStructuralNames = {
    "simpleType", "complexType", "sequence", "choice", "all", "element", "attribute"};

// The built-in datatypes of XML Schema Part 2, primitive and derived;
// "anyType" and "anySimpleType" are not among them.
inline constexpr std::array<std::string_view, 44> kBuiltInTypeNames = {
    "string", "normalizedString", "token", "base64Binary", "hexBinary",
    "integer", "positiveInteger", "negativeInteger", "nonNegativeInteger", "nonPositiveInteger",
    "long", "unsignedLong", "int", "unsignedInt", "short",
    "unsignedShort", "byte", "unsignedByte", "decimal", "float",
    "double", "boolean", "duration", "dateTime", "date",
    "time", "gYear", "gYearMonth", "gMonth", "gMonthDay",
    "gDay", "Name", "QName", "NCName", "anyURI",
    "language", "ID", "IDREF", "IDREFS", "ENTITY",
    "ENTITIES", "NOTATION", "NMTOKEN", "NMTOKENS"};

// Index in kStructuralNames (case-sensitive), or -1.
int StructuralIndexOf(std::string_view localName) noexcept;
// Whether the name is one of the 44 built-in type names (case-sensitive).
bool IsBuiltInTypeName(std::string_view localName) noexcept;

// Text after the first colon, or the whole name.
std::string_view LocalPart(std::string_view name) noexcept;
// Text before the first colon, or empty.
std::string_view PrefixPart(std::string_view name) noexcept;

}  // namespace xsdnames
}  // namespace quorvix
