// Checks of documents: validate, verify-signature.
#include <cstdio>
#include <memory>
#include <optional>

#include "cli.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/paths.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/codepage.h"
#include "xml/zelXMLUtils.h"
#include "xsd/zelXmlSchema.h"

namespace quorvix::cli {
namespace {

// The worst outcome of a batch: unreadable over invalid over valid.
struct BatchStatus {
  int status = kExitOk;
  // Unreadable replaces whatever is there, invalid replaces only OK. After invalid, unreadable,
  // invalid the status is 3, then 4, and stays 4, so the order of the documents does not matter.
  void note(int s) {
    if (s == kExitUnreadable || (s == kExitInvalid && status == kExitOk)) status = s;
  }
};

// A document's bytes, or the message that it could not be read (printed; the
// batch goes on).
std::optional<std::string> readDocument(const std::string& doc, BatchStatus& batch) {
  try {
    // Named before the read, so that a failure message lacking the file name gets this document's
    // and not that of the file before it.
    involve(doc);
    return readBytes(doc);
  } catch (const CommandFailed& e) {
    printError(e.ansiMessage);
    batch.note(e.status);
    return std::nullopt;
  }
}

void printReason(const std::string& doc, int line, const std::string& ansiReason) {
  std::string text = AnsiToUtf8(ansiReason);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // Breaks inside a reason become blanks to keep one reason on one output line. Those at the end
  // were cut off first, or they would leave trailing blanks.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  if (line > 0) std::printf("  %s:%d: %s\n", doc.c_str(), line, text.c_str());
  else std::printf("  %s: %s\n", doc.c_str(), text.c_str());
}

// Settles the namespace and compiles the schema before the first document is read, so a bad schema
// ends the command with status 5 and no document output. After that a bad document only adds to
// the batch status.
int cmdValidate(const Options& o) {
  if (o.positional.empty()) throw UsageError{"missing DOC"};
  const std::string xsd = o.required("--xsd");
  involve(xsd);
  // The schema's folder names the schema folder; the validator needs it absolute.
  const std::string schema = ExpandFileName(fileName(xsd));
  // Read outside the try block: a schema file that cannot be read keeps the status readBytes gives
  // it, while one that is read but does not compile gives status 5.
  const std::string schemaBytes = readBytes(xsd);
  std::string ns;
  try {
    // Without --ns, the schema's own target namespace.
    if (const std::string* given = o.one("--ns")) {
      ns = Utf8ToAnsi(*given);
    } else {
      TzelXmlSchema parsed;
      parsed.LoadSchemaBytes(schemaBytes);
      ns = parsed.TargetNamespace();
    }
    // Compiled once here (the compiled schema is shared by the validators below).
    TzelSchemaValidator probe(nullptr);
    probe.SetSchemaFolder(ExtractFilePath(schema));
    probe.AddSchema(ns, schema);
  } catch (const Exception& e) {
    throw CommandFailed{e.Message(), kExitSchemaFailed};
  }
  BatchStatus batch;
  for (const std::string& doc : o.positional) {
    const std::optional<std::string> bytes = readDocument(doc, batch);
    if (!bytes) continue;
    const std::string label = labelOf(doc);
    std::vector<XmlValidationError> errors;
    std::string utf8, encodingError;
    XmlDocument document;
    // Decoding, parsing and validating build on each other, so the first to fail supplies the only
    // error and the later ones are skipped. An empty errors list at the end means valid.
    if (!XmlBytesToUtf8(*bytes, utf8, encodingError)) {
      errors.push_back({encodingError, 0});
    } else if (!document.LoadXMLUtf8(utf8)) {
      const XmlParseError& pe = document.ParseError();
      errors.push_back({"not well-formed: " + pe.reason, pe.line});
    } else {
      // Each document gets its own validator, which the unique_ptr frees at the end of this block.
      // The document is declared outside the block and so outlives the validator made on it.
      std::unique_ptr<TzelSchemaValidator> validator(TzelSchemaValidator::CreateWithDocument(nullptr, document));
      validator->SetSchemaFolder(ExtractFilePath(schema));
      validator->AddSchema(ns, schema);
      // Comes after AddSchema, which supplies what is attached, and before Validate.
      validator->AttachSchemas();
      errors = validator->Validate();
    }
    if (errors.empty()) {
      std::printf("%s: valid\n", label.c_str());
      continue;
    }
    batch.note(kExitInvalid);
    std::printf("%s: invalid\n", label.c_str());
    for (const XmlValidationError& e : errors) printReason(label, e.line, e.reason);
  }
  // Results may still sit in the output buffer; they are pushed out before the status is returned.
  std::fflush(stdout);
  return batch.status;
}

int cmdVerifySignature(const Options& o) {
  if (o.positional.empty()) throw UsageError{"missing DOC"};
  BatchStatus batch;
  for (const std::string& doc : o.positional) {
    const std::optional<std::string> bytes = readDocument(doc, batch);
    if (!bytes) continue;
    const std::string label = labelOf(doc);
    // Takes the bytes as read, with no decoding here: a digest is computed over exact content, and
    // the declaration inside the document names its encoding.
    const SignatureVerdict v = VerifySignatureBytes(*bytes);
    if (v.Valid()) {
      std::printf("%s: signature valid\n", label.c_str());
      continue;
    }
    // An absent signature counts the same as a failed one, since Valid() is the only test; the
    // printed reason tells them apart.
    batch.note(kExitInvalid);
    std::printf("%s: signature NOT valid: %s\n", label.c_str(), AnsiToUtf8(v.reason).c_str());
  }
  std::fflush(stdout);
  return batch.status;
}

}  // namespace

std::vector<Command> documentCheckCommands() {
  const std::string group = "Checks";
  // Documents are positionals and appear in none of the option lists. That is why both handlers
  // test for an empty positional list themselves and raise a usage error.
  return {
      {"validate", group, "validate XML documents against a schema",
       "usage: quorvix validate --xsd FILE [--ns URI] DOC...\n"
       "Validates each document (a file, or - for stdin) against the schema FILE (of namespace URI,\n"
       "by default the schema's targetNamespace; the schema's folder holds the schemas it imports).\n"
       "A document is read as bytes in the encoding its own declaration names. Prints DOC: valid or\n"
       "DOC: invalid and each reason as DOC:LINE: reason; every document is checked even when one\n"
       "cannot be read. Exit status 3 when a document is invalid, 4 when one cannot be read,\n"
       "5 when the schema does not compile.\n",
       {"--xsd", "--ns"},
       {},
       {},
       cmdValidate},
      {"verify-signature", group, "verify the XML signature of documents",
       "usage: quorvix verify-signature DOC...\n"
       "Checks the first XML signature of each document (a file, or - for stdin) with the key it\n"
       "carries, over the document's bytes in the encoding its declaration names. Prints the\n"
       "result for each, with the rule a failing one breaks (not well-formed, no signature, a\n"
       "reference that does not resolve, a changed digest, a signature value that does not verify,\n"
       "a signed element moved or duplicated...). Exit status 3 when one does not verify, 4 when\n"
       "one cannot be read.\n",
       {},
       {},
       {},
       cmdVerifySignature},
  };
}

}  // namespace quorvix::cli
