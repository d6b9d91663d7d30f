#pragma once
// Texts the engine raises and writes to its generation history. They are part
// of the system's interface, so they are kept byte for byte (Windows-1252);
// escapes are split from the next literal so that a following hex letter is
// never read into the escape.

namespace quorvix::xsdmsg {

// Schema model.
inline constexpr const char* kNoNamespaceForPrefix =
    "N\xE3" "o foi encontrado namespace com o prefixo \"%s\"";
inline constexpr const char* kNoPrefixForNamespace =
    "N\xE3" "o foi encontrado prefixo para o namespace \"%s\"";
inline constexpr const char* kReferenceNotFound =
    "Refer\xEA" "ncia \"%s\" n\xE3" "o encontrada";
inline constexpr const char* kRecursiveDefinition =
    "Defini\xE7\xE3" "o recursiva \"%s\" no Schema XML";

// Generation.
inline constexpr const char* kXsdFileNotConfigured = "Arquivo XSD n\xE3" "o configurado.";
inline constexpr const char* kSchemaFileNotFound = "Arquivo de Schema XML n\xE3" "o encontrado";
inline constexpr const char* kStartNodeNotFound =
    "N\xF3" " de in\xED" "cio \"%s\" n\xE3" "o encontrado no Schema XML";
inline constexpr const char* kElementNameNotFound =
    "Nome do elemento \"%s\" n\xE3" "o encontrado no Schema XML";

// Fields, tables, files.
inline constexpr const char* kFileNotFound = "Arquivo n\xE3" "o encontrado: \"%s\"";
inline constexpr const char* kFieldNotFound = "Campo %s n\xE3" "o encontrado";

// Mapping file.
inline constexpr const char* kMappingLoadError = "Erro ao carregar arquivo de Mapping.";

// History entries.
inline constexpr const char* kHistoryHeading = "HIST\xD3" "RICO DE GERA\xC7\xC3" "O DO DATASET:\r";
inline constexpr const char* kHistoryUsedNamespaces = "\rNAMESPACES USADOS:\r";
inline constexpr const char* kHistoryNodeNamespaces = "\rNAMESPACES DOS NODES:\r";
inline constexpr const char* kHistoryCreateField = "Create Field - nome: ";
inline constexpr const char* kHistoryKind = ", tipo: ";
inline constexpr const char* kHistoryXPath = ", xpath: ";
inline constexpr const char* kHistoryPrefix = ", prefix: ";
inline constexpr const char* kHistoryNewDataSet = "NOVO DATASET - nome: ";
inline constexpr const char* kHistoryEndDataSet = "FIM DO DATASET ";

// Debug trace.
inline constexpr const char* kTraceElementName = "ElementName: ";
inline constexpr const char* kTraceTypeName = "TypeName: ";
inline constexpr const char* kTraceRefName = "RefName: ";
inline constexpr const char* kTraceAttributeName = "AttributeName: ";

}  // namespace quorvix::xsdmsg
