/*
 * Holds the engine's message texts as compile-time constants, in Portuguese apart from some
 * labels. Texts with %s or %d are patterns: the code that raises them passes them through Format,
 * so the number, type and order of the placeholders must match the arguments given there. Texts
 * without placeholders are raised as they stand or have a value appended. The converters raise
 * most of theirs inside EzelXSDException or a related class.
 */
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
// The split after \xED matters here: the c of "cio" is a hex digit, so an unsplit escape would be
// read as \xEDc, which does not fit in a char.
inline constexpr const char* kStartNodeNotFound =
    "N\xF3" " de in\xED" "cio \"%s\" n\xE3" "o encontrado no Schema XML";
inline constexpr const char* kElementNameNotFound =
    "Nome do elemento \"%s\" n\xE3" "o encontrado no Schema XML";
// Takes the limit first and the element name second; swapping them would put a string where %d
// expects a number.
inline constexpr const char* kGenerationLimit =
    "A gera\xE7\xE3" "o das tabelas passa do limite de %d campos e tabelas no elemento \"%s\"";
// Same argument order as the limit above, but this one counts elements walked before the start
// node, not fields and tables.
inline constexpr const char* kGenerationWalkLimit =
    "A gera\xE7\xE3" "o das tabelas passa do limite de %d elementos percorridos antes do n\xF3"
    " de in\xED" "cio, no elemento \"%s\"";

// Fields, tables, files.
inline constexpr const char* kFileNotFound = "Arquivo n\xE3" "o encontrado: \"%s\"";
inline constexpr const char* kFieldNotFound = "Campo %s n\xE3" "o encontrado";

// Mapping file.
inline constexpr const char* kMappingLoadError = "Erro ao carregar arquivo de Mapping.";

// History entries.
inline constexpr const char* kHistoryHeading = "HIST\xD3" "RICO DE GERA\xC7\xC3" "O DO DATASET:\r";
// Line ends are a bare \r here. The leading \r leaves an empty line when the text before it
// already ends in one.
inline constexpr const char* kHistoryUsedNamespaces = "\rNAMESPACES USADOS:\r";
inline constexpr const char* kHistoryNodeNamespaces = "\rNAMESPACES DOS NODES:\r";
// Joined in the order declared, this and the next three labels read "Create Field - nome: A, tipo:
// B, xpath: C, prefix: D". They hold no placeholders, so each value has to be appended after its
// label.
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

namespace quorvix::xsdmsg {

// Converters.
inline constexpr const char* kNoDataSetList = "Lista de datasets n\xE3" "o est\xE1" " criada ou atribu\xED" "da.";
// The TX2 converter raises this from its constructor, when the tables are not generated or there
// is no main table.
inline constexpr const char* kDataSetsNotGenerated = "Datasets n\xE3" "o foram gerados.";
inline constexpr const char* kNoDataSetsInList = "N\xE3" "o h\xE1" " datasets na lista.";
inline constexpr const char* kDataSetNotInList = "DataSet \"%s\" n\xE3" "o encontrado na lista.";
inline constexpr const char* kFileTypeNotSupported = "Tipo de arquivo n\xE3" "o suportado para convers\xE3" "o.";

// XML reader.
inline constexpr const char* kDataSetNotCreated = "Dataset ainda n\xE3" "o foi criado";
// Raised when no document is loaded or the loaded one has no document element.
inline constexpr const char* kXmlEmpty = "XML est\xE1" " vazio.";
// Raised as EzelXSDEmptyParent when the local name of the XML root differs from the main table's
// name; that comparison respects letter case.
inline constexpr const char* kXmlStructureMismatch =
    "Estrutura do XML n\xE3" "o corresponde \xE0" " estrutura da lista de datasets gerada";

// TX2 reader.
inline constexpr const char* kTx2FileNotFound = "Arquivo %s n\xE3" "o encontrado";
// Means the reader holds no lines at all; a text with lines but no command among them gets
// kTx2NoCommandLine instead.
inline constexpr const char* kTx2NotAssigned = "Arquivo Tx2 n\xE3" "o atribu\xED" "do.";
inline constexpr const char* kMappingNotAssigned = "Arquivo de mapeamento n\xE3" "o atribu\xED" "do.";
// The line number is counted from 1 over the whole TX2 text, including lines passed over before
// the first command.
inline constexpr const char* kTx2InvalidField = "Campo inv\xE1" "lido: %s\rLinha %d";
inline constexpr const char* kTx2NoCommand = "Campo n\xE3" "o pode ser gravado sem atribuir um comando antes.";
// Field name first, table name second; both are strings, so a swap would go unnoticed by the
// compiler.
inline constexpr const char* kTx2FieldNotInDataSet = "Campo \"%s\" n\xE3" "o encontrado no DataSet \"%s\".";
// A prefix, not a pattern: the message of the caught EzelXSDEmptyParent is appended after the line
// break.
inline constexpr const char* kTx2EmptyParent = "Erro ao carregar o arquivo Tx2: \r\n";
inline constexpr const char* kTx2NoCommandLine =
    "Arquivo Tx2 sem nenhuma linha de comando do mapeamento (se\xE7\xE3" "o \"comandos\").";

// XML writer.
inline constexpr const char* kDataSetMustExist = "DataSet deve estar instanciado.";
inline constexpr const char* kFieldXPathEmpty = "XPath para o campo \"%s\" est\xE1" " vazio.";
inline constexpr const char* kFieldSeveralXPaths = "Campo \"%s\" possui mais de um XPath.";
inline constexpr const char* kFieldXPathNotChosen = "XPath n\xE3" "o escolhido para o campo \"%s\".";
inline constexpr const char* kFieldXPathChosenMissing = "XPath escolhido para o campo \"%s\" inexistente.";
inline constexpr const char* kXmlGenerationError = "Erro desconhecido na gera\xE7\xE3" "o do XML";
inline constexpr const char* kRowNotPosted =
    "A linha inclu\xED" "da na tabela \"%s\" n\xE3" "o recebeu valor nem foi gravada (post): seria "
    "descartada com as linhas ligadas a ela.";
// Takes the table name, then its row count.
inline constexpr const char* kMainTableSeveralRows =
    "A tabela principal \"%s\" tem %d linhas: um documento XML tem uma s\xF3" " raiz, gere um por linha.";

// Configured dataset.
inline constexpr const char* kConfigSectionNotSet = "Propriedade ConfigSection n\xE3" "o configurada.";
inline constexpr const char* kTx2FileMissing = "O arquivo TX2 \"%s\" n\xE3" "o foi encontrado.";
inline constexpr const char* kTx2ContentEmpty = "Conte\xFA" "do TX2 n\xE3" "o informado.";
inline constexpr const char* kXmlFileMissing = "O arquivo XML \"%s\" n\xE3" "o foi encontrado.";
inline constexpr const char* kXmlContentEmpty = "XML n\xE3" "o informado.";
inline constexpr const char* kDataSetByNameNotFound = "DataSet %s n\xE3" "o foi encontrado";

}  // namespace quorvix::xsdmsg
