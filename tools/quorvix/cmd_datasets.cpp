// The dataset engine's views of a mapping section: tables, convert.
#include <memory>

#include "cli.h"
#include "errors/zelException.h"
#include "platform/rtl/classes/paths.h"
#include "platform/rtl/sysutils/codepage.h"
#include "xsd/zelPsXsdDataset.h"
#include "xsd/zelXsdCustomDataset.h"
#include "xsd/zelXsdFields.h"

namespace quorvix::cli {
namespace {

std::string describeTables(TzelCustomXsdDataset& generator) {
  std::string out;
  TzelXsdDatasetList& list = generator.DataSetList();
  for (int i = 0; i < list.Count(); ++i) {
    TZelXSDClientDataSet* table = list.Items(i);
    const TDataSet* master = table->MasterSource() ? table->MasterSource()->DataSet() : nullptr;
    out += "table " + table->Name() + "  xpath=" + (table->XPath().empty() ? "(root)" : table->XPath());
    if (master) out += "  master=" + master->Name() + " (" + table->MasterFields() + ")";
    out += "\n";
    for (TField* field : table->Fields()) {
      IzelXSDField* xsd = XsdFieldOf(field);
      out += "  " + field->FieldName() + "  " + field->ClassName() + "  label=" + field->DisplayLabel();
      if (xsd && !xsd->GetXPathText().empty()) out += "  xpaths=" + xsd->GetXPathText();
      if (auto* handle = dynamic_cast<TZelHandleField*>(field); handle && handle->DataSetLink())
        out += "  link=" + handle->DataSetLink()->Name();
      out += "\n";
    }
  }
  return out;
}

int cmdTables(const Options& o) {
  noPositionals(o);
  const bool history = o.has("--history");
  const std::string* mapping = o.one("--mapping");
  const std::string* xsd = o.one("--xsd");
  if ((mapping != nullptr) == (xsd != nullptr))
    throw UsageError{"give either --mapping and --section, or --xsd and --element"};
  std::unique_ptr<TzelCustomXsdDataset> generator;
  if (mapping) {
    std::unique_ptr<TzelXSDDataset> ds(TzelXSDDataset::Criar2(nullptr, ExpandFileName(fileName(*mapping)),
                                                              Utf8ToAnsi(o.required("--section")), false));
    ds->SetDebugMode(history);
    ds->CreateXSDDataset();
    generator = std::move(ds);
  } else {
    generator = std::make_unique<TzelCustomXsdDataset>();
    generator->SetDebugMode(history);
    generator->SetXsdFile(ExpandFileName(fileName(*xsd)));
    if (const std::string* start = o.one("--start")) generator->SetStartNode(Utf8ToAnsi(*start));
    generator->CreateXsdDataSet(Utf8ToAnsi(o.required("--element")));
  }
  printAnsi(describeTables(*generator));
  if (history) {
    std::string log = generator->Log();
    // The history's own line ends (CR CR LF) are made plain for the terminal.
    std::string plain;
    for (char c : log)
      if (c != '\r') plain += c;
    printAnsi("\n" + plain);
  }
  return kExitOk;
}

int cmdConvert(const Options& o) {
  const std::string input = onePositional(o, "INPUT");
  const Encoding enc = encodingOf(o);
  const std::string from = o.required("--from");
  if (from != "tx2" && from != "xml") throw UsageError{"--from takes tx2 or xml"};
  std::unique_ptr<ps::TzelXSDDataset> ds(ps::TzelXSDDataset::Criar2(
      nullptr, ExpandFileName(fileName(o.required("--mapping"))), Utf8ToAnsi(o.required("--section")), true));
  if (from == "tx2") {
    ds->LoadFromTx2Content(readText(input, enc));
  } else {
    try {
      ds->LoadFromXMLFile(ExpandFileName(fileName(input)));
    } catch (const EzelXSDEmptyParent& e) {
      // The message says the structure differs; the second line says how.
      const TZelXSDClientDataSet* main = ds->DsPrincipal();
      throw CommandFailed{e.Message() + "\nexpected root \"" + (main ? main->Name() : std::string()) +
                          "\", found \"" + ds->LoadedRootName() + "\""};
    }
    // What the schema does not declare does not come through: say so once per path.
    for (const std::string& path : ds->DroppedPaths()) printError("warning: not in the schema, dropped: " + path);
  }
  writeResult(o, ds->AsXML(), enc);
  return kExitOk;
}

}  // namespace

std::vector<Command> datasetCommands() {
  const std::string group = "Checks";
  return {
      {"tables", group, "show the tables a mapping section or a schema element generates",
       "usage: quorvix tables (--mapping FILE --section NAME | --xsd FILE --element NAME [--start NODE])\n"
       "                     [--history]\n"
       "Generates the table tree of a mapping file's section (or of a schema element) and prints\n"
       "each table with its XPath and master, and each field with its class, label and XPaths\n"
       "(link fields name the table they lead to). --history adds the generation history.\n",
       {"--mapping", "--section", "--xsd", "--element", "--start"},
       {},
       {"--history"},
       cmdTables},
      {"convert", group, "load TX2 or XML into a mapping section's tables and print the XML",
       "usage: quorvix convert --mapping FILE --section NAME --from tx2|xml INPUT [-o FILE]\n"
       "                      [--encoding utf8|cp1252]\n"
       "Loads INPUT (TX2 text, or an XML document) into the tables of the mapping section and\n"
       "prints them as XML. --encoding applies to TX2 input and to the output; an XML input\n"
       "carries its own encoding. Each element or attribute of an XML input that the schema\n"
       "does not declare is reported once on stderr (a warning; the exit status is unchanged).\n",
       {"--mapping", "--section", "--from", "-o", "--encoding"},
       {},
       {},
       cmdConvert},
  };
}

}  // namespace quorvix::cli
