#pragma once
// XML documents, XPath selection, validation against a folder of XSD schemas
// and the signature check (module zelXMLUtils), over libxml2 and xmlsec.
//
// Texts at this interface are ANSI (Windows-1252) strings. The process's
// current directory is never changed (other threads of the host may be
// using it): schema locations inside a schema resolve against that schema's
// own file, relative folder and file names against the application folder
// (AddSchema tries SchemaFolder first).

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/classes/object.h"
#include "xml/xml_errors.h"
#include "xml/xml_node.h"

namespace quorvix {

class TStrings;

namespace xmlimpl {
struct CompiledSchema;
}

// A document parsed from text; the base of the XPath and validator classes.
class TzelCustomXML : public TComponent {
  QUORVIX_CLASS(TzelCustomXML, TComponent)
public:
  // Creates Document (none is fetched from the network or the file system by
  // anything its text references; see xml/xml_node.h).
  explicit TzelCustomXML(TComponent* owner = nullptr);
  ~TzelCustomXML() override;

  XmlDocument& Document() noexcept { return document_; }
  const XmlDocument& Document() const noexcept { return document_; }

  // The document serialised as text: no declaration is added to a document
  // that had none (a loaded one is kept as written), nothing is reformatted,
  // no line break follows the root; an element without content comes out as
  // <a/>. Empty before a load.
  virtual std::string XmlText();
  // Parses the text (ANSI; its encoding declaration is not consulted).
  // Raises Exception "could not load xml %s [%s]" with libxml2's reason and
  // the source line when it does not parse.
  virtual void LoadXML(const std::string& text);
  // Blank-separated declarations xmlns:p="uri" or xmlns:p='uri' that make
  // the prefixes usable in XPath expressions; EOleException otherwise.
  virtual void SetSelectionNamespaces(const std::string& declarations);

protected:
  // Keeps the given document instead of creating one.
  TzelCustomXML(TComponent* owner, XmlDocument document);

private:
  XmlDocument document_;
};

// A document with XPath selection that remembers its last results.
class TzelXPath : public TzelCustomXML {
  QUORVIX_CLASS(TzelXPath, TzelCustomXML)
public:
  explicit TzelXPath(TComponent* owner = nullptr);

  virtual XmlNode SelectedNode() const;
  virtual XmlNodeList SelectedNodes() const;
  virtual void SetSelectedNode(XmlNode node);
  // The last child of the document node (the root element when it is the
  // last top-level node), or none; not stored.
  virtual XmlNode LastChild();
  virtual void SetSelectedNodes(XmlNodeList nodes);
  // The first node in document order that the expression selects, stored in
  // SelectedNode (none when nothing matches); true when one was found.
  // An expression libxml2 rejects raises EOleException with its message.
  virtual bool SelectSingleNode(const std::string& xpath);
  // All matching nodes in document order, stored in SelectedNodes (an empty
  // list when nothing matches); true when the list is not empty.
  virtual bool SelectNodes(const std::string& xpath);

private:
  XmlNode selectedNode_;
  XmlNodeList selectedNodes_;
};

// One validation error: libxml2's reason text and where it was found.
struct XmlValidationError {
  std::string reason;
  int line = 0;
};

// The schemas a validator validates against: (namespace URI, schema file),
// each parsed when added. Compiled schemas are shared process-wide (see
// ValidationLock).
class XmlSchemaCollection {
public:
  // Parses the schema at once; a missing or invalid schema, or one whose
  // target namespace is not namespaceURI, raises EOleException with the
  // reason. A namespace added again replaces its earlier schema. The file
  // name is an absolute Linux path as on disk (see ResolvePath), the
  // namespace ANSI text.
  void Add(std::string_view namespaceURI, const std::string& absoluteFileName);
  int Length() const noexcept { return static_cast<int>(entries_.size()); }
  // The (namespace, file name as given to Add) pairs in the order added.
  std::vector<std::pair<std::string, std::string>> Entries() const;

  // Validates the document against all schemas at once (one schema importing
  // each added one); every error in document order.
  std::vector<XmlValidationError> Validate(const XmlDocument& document) const;

private:
  struct Entry {
    std::string namespaceURI;
    std::string fileName;
    std::shared_ptr<const xmlimpl::CompiledSchema> schema;
  };
  std::vector<Entry> entries_;
};

// Validates a document against the XSD schemas of a schema folder.
class TzelSchemaValidator : public TzelCustomXML {
  QUORVIX_CLASS(TzelSchemaValidator, TzelCustomXML)
public:
  explicit TzelSchemaValidator(TComponent* owner = nullptr);
  // A validator over an existing document (shared, not copied).
  static TzelSchemaValidator* CreateWithDocument(TComponent* owner, XmlDocument document);

  // The base load; the current directory is not touched. Checks first that
  // the application folder exists (EzelDirNotFoundException otherwise).
  void LoadXML(const std::string& text) override;
  virtual std::string SchemaFolder() const;
  // Uses SchemaCache for the next Validate when it holds a schema, no schema
  // at all otherwise.
  virtual void AttachSchemas();
  // Raises EzelException "Invalid Schema Folder %s. Directory doesn´t exist."
  // when the folder does not exist (a relative name is taken from the
  // application folder); otherwise stores its absolute path, with a trailing
  // delimiter. SchemaFolder keeps its value on failure.
  virtual void SetSchemaFolder(const std::string& folder);
  // Every error of the document against the attached schemas, in order;
  // without attached schemas only an internal DTD of the document counts.
  virtual std::vector<XmlValidationError> Validate();
  // Adds a schema under its namespace and parses it at once. A relative file
  // name is taken from SchemaFolder when the file is there, else from the
  // application folder. A missing or invalid schema, or one whose target
  // namespace differs, raises EOleException with libxml2's message.
  virtual void AddSchema(const std::string& namespaceURI, const std::string& fileName);
  // AttachSchemas, Validate, and the reasons joined with no separator.
  virtual std::string ErrorsText();
  // AttachSchemas, Validate, and each reason added to list as one line (list
  // may be null: then it only validates).
  virtual void GetErrors(TStrings* list);

  const XmlSchemaCollection& SchemaCache() const noexcept { return schemaCache_; }

private:
  TzelSchemaValidator(TComponent* owner, XmlDocument document);

  XmlSchemaCollection schemaCache_;
  std::string schemaFolder_;
  bool schemasAttached_ = false;
};

// Attributes (namespace declarations included) one element may carry in a
// document given to the validator; 0 removes the bound. The parser and the
// validator take time quadratic in them, so more are refused before either
// runs: LoadXML raises "could not load xml ..." naming the element, Validate
// of a document loaded elsewhere reports it as the only error.
constexpr int kDefaultMaxValidationAttributes = 1000;
int MaxValidationAttributes() noexcept;
void SetMaxValidationAttributes(int value) noexcept;

// True when the text (ANSI) is well-formed XML.
bool IsValidXML(const std::string& text);

// Validates aXML against the schema file aFileNameXSD of namespace aURI; the
// folder part of aFileNameXSD is the schema folder. Returns each reason
// followed by CR LF, or the empty string when the document is valid. Text
// that does not parse raises "could not load xml %s [%s]"; a file name
// without folder part raises the invalid schema folder error.
std::string ValidarEsquemaXML(const std::string& aXML, const std::string& aURI,
                              const std::string& aFileNameXSD);

// The rule a signature check failed; None when the signature verified.
enum class SignatureRule {
  None,
  NotXml,               // the text does not parse
  NoSignature,          // no ds:Signature element
  SignatureContent,     // ds:Signature holds something besides SignedInfo,
                        // SignatureValue, KeyInfo with certificate data and
                        // referenced Objects (or those are malformed)
  TooManyReferences,    // more than kMaxSignatureReferences references
  ReferenceForm,        // a URI other than "" or "#identifier"
  Transform,            // a transform other than enveloped and canonicalisation
  IdentifierNamespace,  // the identifier is carried by a namespaced attribute
  IdentifierMissing,    // no element carries the identifier
  IdentifierNotUnique,  // more than one element carries the identifier
  ReferencePlacement,   // the signed element is neither the signature's
                        // parent nor a child of that parent
  SameNameSibling,      // a sibling of the signed element has its name
  Digest,               // the signed content was changed
  SignatureValue,       // SignedInfo does not verify with the KeyInfo key
  Unverifiable,         // the cryptographic check could not be carried out
};

// Accepted references per signature (the documents carry one).
constexpr int kMaxSignatureReferences = 16;

struct SignatureVerdict {
  SignatureRule rule = SignatureRule::NotXml;
  std::string reason;  // ANSI; which rule failed and where; empty when valid
  bool Valid() const noexcept { return rule == SignatureRule::None; }
};

// Checks the first ds:Signature of the document (in document order) with the
// key its own KeyInfo carries. The certificate is not checked against any
// authority: this proves integrity with the embedded key only. Only the
// enveloped shapes are accepted: the signed element is the signature's parent
// or one of that parent's children (or an Object of the signature), named by
// an Id/ID/id attribute in no namespace that exactly one element carries, with
// no sibling of the same qualified name. Every failure is a verdict; only a
// failure to initialise the libraries raises.
SignatureVerdict VerifySignature(const std::string& aXML);
// The same over a document's bytes, decoded as its byte-order mark or its
// encoding declaration says (any encoding libxml2 reads): a document whose
// characters the ANSI text cannot carry is checked as signed.
SignatureVerdict VerifySignatureBytes(std::string_view bytes);

// VerifySignature(aXML).Valid().
bool IsValidSignature(const std::string& aXML);

// The process-wide lock of the compiled-schema cache, created on first use.
// Validations themselves run in parallel.
std::mutex& ValidationLock();

}  // namespace quorvix
