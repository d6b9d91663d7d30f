// Checks of documents: validate, verify-signature.
#include <cstdio>

#include "cli.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/paths.h"
#include "platform/rtl/sysutils/codepage.h"
#include "xml/zelXMLUtils.h"
#include "xsd/zelXmlSchema.h"

namespace quorvix::cli {
namespace {

int cmdValidate(const Options& o) {
  if (o.positional.empty()) throw UsageError{"missing DOC"};
  const Encoding enc = encodingOf(o);
  const std::string xsd = fileName(o.required("--xsd"));
  // The schema's folder names the schema folder; the validator needs it absolute.
  const std::string schema = ExpandFileName(xsd);
  // Without --ns, the schema's own target namespace.
  std::string ns;
  if (const std::string* given = o.one("--ns")) {
    ns = Utf8ToAnsi(*given);
  } else {
    TzelXmlSchema parsed;
    parsed.LoadSchemaBytes(ReadFileBytes(schema));
    ns = parsed.TargetNamespace();
  }
  bool allValid = true;
  for (const std::string& doc : o.positional) {
    std::string reasons = ValidarEsquemaXML(readText(doc, enc), ns, schema);
    if (reasons.empty()) {
      std::printf("%s: valid\n", doc.c_str());
      continue;
    }
    allValid = false;
    std::printf("%s: invalid\n", doc.c_str());
    std::string text = AnsiToUtf8(reasons);
    std::string line;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
        if (!line.empty()) std::printf("  %s\n", line.c_str());
        line.clear();
      } else {
        line += text[i];
      }
    }
  }
  return allValid ? kExitOk : kExitFailed;
}

int cmdVerifySignature(const Options& o) {
  if (o.positional.empty()) throw UsageError{"missing DOC"};
  const Encoding enc = encodingOf(o);
  bool allValid = true;
  for (const std::string& doc : o.positional) {
    const SignatureVerdict v = VerifySignature(readText(doc, enc));
    allValid = allValid && v.Valid();
    if (v.Valid()) std::printf("%s: signature valid\n", doc.c_str());
    else std::printf("%s: signature NOT valid: %s\n", doc.c_str(), AnsiToUtf8(v.reason).c_str());
  }
  return allValid ? kExitOk : kExitFailed;
}

}  // namespace

std::vector<Command> documentCheckCommands() {
  const std::string group = "Checks";
  return {
      {"validate", group, "validate XML documents against a schema",
       "usage: quorvix validate --xsd FILE [--ns URI] [--encoding utf8|cp1252] DOC...\n"
       "Validates each document against the schema FILE (of namespace URI, by default the schema's\n"
       "targetNamespace; the schema's folder holds the schemas it imports). Prints each reason;\n"
       "exit status 1 when a document is invalid.\n",
       {"--xsd", "--ns", "--encoding"},
       {},
       {},
       cmdValidate},
      {"verify-signature", group, "verify the XML signature of documents",
       "usage: quorvix verify-signature [--encoding utf8|cp1252] DOC...\n"
       "Checks the first XML signature of each document with the key it carries. Prints the\n"
       "result for each, with the rule a failing one breaks (a changed digest, a signed element\n"
       "moved or duplicated, more than 16 references...); exit status 1 when one does not verify.\n",
       {"--encoding"},
       {},
       {},
       cmdVerifySignature},
  };
}

}  // namespace quorvix::cli
