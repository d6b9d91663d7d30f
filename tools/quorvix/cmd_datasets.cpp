// The dataset engine's views of a mapping section: tables, convert.
#include <memory>

#include "cli.h"
#include "errors/zelException.h"
#include "platform/rtl/classes/inifile.h"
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
    // A table at the top of the tree has no master. Both the source and its data set can be null,
    // so master is null in either case and the master part of the line is left out.
    const TDataSet* master = table->MasterSource() ? table->MasterSource()->DataSet() : nullptr;
    out += "table " + table->Name() + "  xpath=" + (table->XPath().empty() ? "(root)" : table->XPath());
    if (master) out += "  master=" + master->Name() + " (" + table->MasterFields() + ")";
    out += "\n";
    for (TField* field : table->Fields()) {
      // A field may have no schema side, so the result is tested before its XPaths are asked for.
      IzelXSDField* xsd = XsdFieldOf(field);
      out += "  " + field->FieldName() + "  " + field->ClassName() + "  label=" + field->DisplayLabel();
      if (xsd && !xsd->GetXPathText().empty()) out += "  xpaths=" + xsd->GetXPathText();
      // Only handle fields can lead to another table, and one that is not linked yet has a null
      // DataSetLink. Both cases print the field without a link.
      if (auto* handle = dynamic_cast<TZelHandleField*>(field); handle && handle->DataSetLink())
        out += "  link=" + handle->DataSetLink()->Name();
      out += "\n";
    }
  }
  return out;
}

// A mapping file's section that does not exist is said to be missing (the
// engine would only find no schema configured in it).
void requireSection(const std::string& mapping, const std::string& section) {
  involve(mapping);
  // The bytes are not used. Reading them here raises the file errors first, so a file that cannot
  // be read is not reported as one that lacks the section.
  readBytes(mapping);  // not found / a folder / unreadable
  TMemIniFile ini(ExpandFileName(fileName(mapping)));
  // Section names are compared in the ANSI code page, so the UTF-8 argument is converted first.
  // The message is built in the same code page, hence the byte escapes in it.
  if (!ini.SectionExists(Utf8ToAnsi(section)))
    throw CommandFailed{"Se\xE7\xE3o [" + Utf8ToAnsi(section) + "] n\xE3o encontrada no arquivo de mapeamento " +
                        fileName(mapping)};
}

// The document with one element per line, children indented by two blanks;
// text content stays on its element's line.
std::string indentXml(const std::string& xml) {
  // One pass over the tokens, with depth counting the open elements and last holding the kind of
  // token just copied. For <a><b>x</b><c/></a> it puts <a> at depth 0, <b>x</b> and <c/> on their
  // own lines with two blanks each, and </a> on a line of its own at depth 0.
  std::string out;
  int depth = 0;
  enum class Last { None, Open, Close, Text } last = Last::None;
  auto newline = [&](int level) {
    // The first token gets no break before it, so the result does not begin with an empty line.
    if (!out.empty()) out += '\n';
    out.append(static_cast<std::size_t>(2 * level), ' ');
  };
  for (std::size_t i = 0; i < xml.size();) {
    // Comments and CDATA sections are copied whole, like text, because a < or > inside them is not
    // markup. They stay where they stand and get no line of their own.
    if (xml[i] != '<' || xml.compare(i, 4, "<!--") == 0 || xml.compare(i, 9, "<![CDATA[") == 0) {
      std::size_t end;
      if (xml.compare(i, 4, "<!--") == 0) end = xml.find("-->", i) + 3;
      else if (xml.compare(i, 9, "<![CDATA[") == 0) end = xml.find("]]>", i) + 3;
      else end = xml.find('<', i);
      // When no further < follows, find gives npos, which is larger than the document and is cut
      // back to its end.
      if (end < i || end > xml.size()) end = xml.size();
      out.append(xml, i, end - i);
      last = Last::Text;
      i = end;
      continue;
    }
    std::size_t end = xml.find('>', i);
    // The tag includes its >. If none follows, the rest of the document is taken as the tag, so
    // the loop still ends.
    end = end == std::string::npos ? xml.size() : end + 1;
    const std::string_view tag(xml.data() + i, end - i);
    if (tag.substr(0, 2) == "<?" || tag.substr(0, 2) == "<!") {
      // A declaration such as <?xml ...?> opens no element, so depth stays. Counting it as closed
      // lets a closing tag after it start a new line.
      newline(depth);
      out += tag;
      last = Last::Close;
    } else if (tag.substr(0, 2) == "</") {
      // The depth drops before the break, so a closing tag lines up with its opening tag.
      --depth;
      // A break is made only after a child element has closed. After an opening tag or text the
      // closing tag follows directly, which keeps <b></b> and <b>x</b> on one line and adds no
      // blanks to the content.
      if (last == Last::Close) newline(depth);
      out += tag;
      last = Last::Close;
    } else {
      newline(depth);
      out += tag;
      // A / just before the > marks an element that is already closed, so depth is not raised. The
      // size test keeps the index within the tag.
      if (tag.size() >= 2 && tag[tag.size() - 2] == '/') {
        last = Last::Close;
      } else {
        ++depth;
        last = Last::Open;
      }
    }
    i = end;
  }
  return out;
}

int cmdTables(const Options& o) {
  noPositionals(o);
  const bool history = o.has("--history");
  const std::string* mapping = o.one("--mapping");
  const std::string* xsd = o.one("--xsd");
  // The two tests are equal when both options are given and when neither is; both cases are usage
  // errors.
  if ((mapping != nullptr) == (xsd != nullptr))
    throw UsageError{"give either --mapping and --section, or --xsd and --element"};
  std::unique_ptr<TzelCustomXsdDataset> generator;
  if (mapping) {
    requireSection(*mapping, o.required("--section"));
    std::unique_ptr<TzelXSDDataset> ds(TzelXSDDataset::Criar2(nullptr, ExpandFileName(fileName(*mapping)),
                                                              Utf8ToAnsi(o.required("--section")), false));
    // The history is recorded while the tables are generated, so the mode must be set before the
    // call that creates them. The same holds in the --xsd branch.
    ds->SetDebugMode(history);
    ds->CreateXSDDataset();
    // The pointer of the derived type was needed for its own creation call. From here both
    // branches are handled through the base class, which owns the tables that are printed.
    generator = std::move(ds);
  } else {
    involve(*xsd);
    // Read only for its errors, as in requireSection: a missing or unreadable schema is reported
    // before the engine opens it.
    readBytes(*xsd);
    generator = std::make_unique<TzelCustomXsdDataset>();
    generator->SetDebugMode(history);
    generator->SetXsdFile(ExpandFileName(fileName(*xsd)));
    // The start node is optional, but it has to be set before CreateXsdDataSet, which does the
    // generating.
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
  const TextSettings text = textSettingsOf(o);
  const std::string from = o.required("--from");
  // Checked before a file is opened, so the else branch further down can take xml for granted.
  if (from != "tx2" && from != "xml") throw UsageError{"--from takes tx2 or xml"};
  const std::string mapping = o.required("--mapping"), section = o.required("--section");
  requireSection(mapping, section);
  std::unique_ptr<ps::TzelPsXSDDataset> ds(
      ps::TzelPsXSDDataset::Criar2(nullptr, ExpandFileName(fileName(mapping)), Utf8ToAnsi(section), true));
  // The mapping is loaded by now, so later errors are tied to the input.
  involve(input);
  const std::string bytes = readBytes(input);
  if (from == "tx2") {
    ds->LoadFromTx2Content(decodeText(bytes, labelOf(input), text));
  } else {
    // The document's own encoding decides, not --input-encoding.
    std::string utf8, error;
    // A document whose bytes cannot be brought to UTF-8 counts as invalid and ends with
    // kExitInvalid, not with the general failure status.
    if (!XmlBytesToUtf8(bytes, utf8, error)) throw CommandFailed{error, kExitInvalid};
    // The text is UTF-8 at this point whatever the file held, so the input encoding is fixed to
    // that and only the output setting is kept from the options. This second step brings it to the
    // ANSI code page that the engine loads.
    const std::string ansi = decodeText(utf8, labelOf(input), TextSettings{TTextEncoding::Utf8, text.output});
    if (ansi.empty()) throw CommandFailed{"O documento est\xE1 vazio", kExitInvalid};
    // Only the mismatch of structure is caught here, to add the expected and the found root. Other
    // exceptions pass through unchanged.
    try {
      ds->LoadFromXMLContent(ansi);
    } catch (const EzelXSDEmptyParent& e) {
      // The message says the structure differs; the second line says how.
      const TZelXSDClientDataSet* main = ds->DsPrincipal();
      // There may be no main table, in which case the expected name is printed empty.
      throw CommandFailed{e.Message() + "\nexpected root \"" + (main ? main->Name() : std::string()) +
                          "\", found \"" + ds->LoadedRootName() + "\""};
    }
    // What the schema does not declare does not come through: say so once per path.
    for (const std::string& path : ds->DroppedPaths()) printWarning("not in the schema, dropped: " + path);
  }
  std::string xml = ds->AsXML();
  if (o.has("--indent")) xml = indentXml(xml);
  // A break is added only when the text does not already end in one; an empty result becomes a
  // single line break.
  if (xml.empty() || xml.back() != '\n') xml += '\n';
  writeResult(o, xml, text);
  return kExitOk;
}

}  // namespace

std::vector<Command> datasetCommands() {
  // This group text is the heading that mainHelp prints, so commands placed under it elsewhere
  // must use the same words and stand next to these in the table.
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
       "usage: quorvix convert --mapping FILE --section NAME --from tx2|xml INPUT|- [-o FILE|-]\n"
       "                      [--indent] [--input-encoding ENC]\n"
       "Loads INPUT (TX2 text, or an XML document) into the tables of the mapping section and\n"
       "prints them as XML, ending with a line break (--indent: one element per line). A TX2\n"
       "input is read by the text rule (see 'quorvix help'; --input-encoding forces one); an XML\n"
       "input in the encoding its declaration names. The output is written in the encoding its\n"
       "declaration names. Each element or attribute of an XML input that the schema does not\n"
       "declare is reported once on stderr (a warning; the exit status is unchanged).\n",
       {"--mapping", "--section", "--from", "-o", "--encoding", "--input-encoding", "--output-encoding"},
       {},
       {"--indent"},
       cmdConvert},
  };
}

}  // namespace quorvix::cli
