// quorvix: the command-line host. Runs conversions through the converter
// (so Progress messages reach the terminal as they happen), compiles and runs
// scripts, registers the automation library, and offers the XML engine's
// checks to people who write schemas and mapping files.
//
// Exit status: 0 success, 1 a conversion or check failed (message on stderr),
// 2 the command line was wrong.

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/zelException.h"
#include "host/zelConverter.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/paths.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/codepage.h"
#include "xml/zelXMLUtils.h"
#include "xsd/zelPsXsdDataset.h"
#include "xsd/zelXmlSchema.h"
#include "xsd/zelXsdCustomDataset.h"
#include "xsd/zelXsdFields.h"

namespace quorvix::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct UsageError {
  std::string text;
};

// A command failed: its message goes to stderr unchanged, exit status 1.
struct CommandFailed {
  std::string ansiMessage;
};

const char* const kMainHelp =
    "usage: quorvix <command> [options]\n"
    "\n"
    "Conversions:\n"
    "  execute          run a load script and an output script of a script folder over an input\n"
    "  compile          compile a script source into a compiled image\n"
    "  run-compiled     run a compiled image over an input\n"
    "  run              compile and run one script source, print Output\n"
    "Automation library:\n"
    "  register         register the automation server in the registry file\n"
    "  unregister       remove its registration\n"
    "Checks:\n"
    "  validate         validate XML documents against a schema\n"
    "  verify-signature verify the XML signature of documents\n"
    "  tables           show the tables a mapping section or a schema element generates\n"
    "  convert          load TX2 or XML into a mapping section's tables and print the XML\n"
    "\n"
    "Files are read and written as UTF-8 (--encoding cp1252 for legacy files).\n"
    "Progress messages go to stderr; --quiet silences them.\n"
    "Exit status: 0 success, 1 failure (message on stderr), 2 usage error.\n"
    "'quorvix <command> --help' describes a command.\n";

const std::map<std::string, std::string, std::less<>>& commandHelp() {
  static const std::map<std::string, std::string, std::less<>> help = {
      {"execute",
       "usage: quorvix execute --scripts DIR --xsd DIR [--mapping FILE] --load NAME --output NAME\n"
       "                       [--input FILE|-] [--param NAME=VALUE]... [--params-file FILE]\n"
       "                       [-o FILE] [--encoding utf8|cp1252] [--time-limit SECONDS]\n"
       "                       [--memory-limit MIB] [--quiet]\n"
       "Runs the load script NAME and then the output script NAME of the script folder (NAME.txt is\n"
       "compiled and NAME.bin written beside it; failing a source, NAME.bin is loaded) over the input\n"
       "(a file, or - for stdin; empty when not given) and prints Output (to FILE with -o).\n"
       "Parameter lines come from --params-file, then each --param, in that order (Cidade and\n"
       "Metodo name the run in progress messages). Script files in the folder are Windows-1252.\n"
       "--time-limit stops each script that runs longer than SECONDS (default 300; 0: no limit).\n"
       "--memory-limit stops each script that holds more than MIB mebibytes (default 1024; 0: none).\n"},
      {"compile",
       "usage: quorvix compile SCRIPT.txt [-o IMAGE.bin] [--encoding utf8|cp1252]\n"
       "Compiles the script source into a compiled image, written to IMAGE.bin (default: the\n"
       "script's name with extension .bin). Include files resolve against the script's folder.\n"},
      {"run-compiled",
       "usage: quorvix run-compiled IMAGE.bin [--input FILE|-] [--param NAME=VALUE]...\n"
       "                            [--params-file FILE] [-o FILE] [--encoding utf8|cp1252]\n"
       "                            [--time-limit SECONDS] [--memory-limit MIB] [--quiet]\n"
       "Runs a compiled image over the input and prints Output. --time-limit stops the script\n"
       "when it runs longer than SECONDS (0, the default: no limit); --memory-limit when it holds\n"
       "more than MIB mebibytes (default 1024; 0: no limit).\n"},
      {"run",
       "usage: quorvix run SCRIPT.txt [--input FILE|-] [--param NAME=VALUE]... [--params-file FILE]\n"
       "                  [-o FILE] [--encoding utf8|cp1252] [--time-limit SECONDS]\n"
       "                  [--memory-limit MIB] [--quiet]\n"
       "Compiles one script source and runs it at once (nothing is written), printing Output.\n"
       "Include files resolve against the script's folder. --time-limit stops the script when it\n"
       "runs longer than SECONDS (0, the default: no limit); --memory-limit when it holds more\n"
       "than MIB mebibytes (default 1024; 0: no limit).\n"},
      {"register",
       "usage: quorvix register [--registry FILE]\n"
       "Registers the automation library (class, ProgID, threading model, module path) in the\n"
       "registry file: FILE, else $QUORVIX_REGISTRY, else ~/.config/quorvix/registry.ini.\n"
       "The library is found at $QUORVIX_EVENTS_LIBRARY, beside this program, in ../lib, or in\n"
       "the build tree it was built in.\n"},
      {"unregister",
       "usage: quorvix unregister [--registry FILE]\n"
       "Removes the registration that 'register' writes.\n"},
      {"validate",
       "usage: quorvix validate --xsd FILE [--ns URI] [--encoding utf8|cp1252] DOC...\n"
       "Validates each document against the schema FILE (of namespace URI, by default the schema's\n"
       "targetNamespace; the schema's folder holds the schemas it imports). Prints each reason;\n"
       "exit status 1 when a document is invalid.\n"},
      {"verify-signature",
       "usage: quorvix verify-signature [--encoding utf8|cp1252] DOC...\n"
       "Checks the first XML signature of each document with the key it carries. Prints the\n"
       "result for each, with the rule a failing one breaks (a changed digest, a signed element\n"
       "moved or duplicated, more than 16 references...); exit status 1 when one does not verify.\n"},
      {"tables",
       "usage: quorvix tables (--mapping FILE --section NAME | --xsd FILE --element NAME [--start NODE])\n"
       "                     [--history]\n"
       "Generates the table tree of a mapping file's section (or of a schema element) and prints\n"
       "each table with its XPath and master, and each field with its class, label and XPaths\n"
       "(link fields name the table they lead to). --history adds the generation history.\n"},
      {"convert",
       "usage: quorvix convert --mapping FILE --section NAME --from tx2|xml INPUT [-o FILE]\n"
       "                      [--encoding utf8|cp1252]\n"
       "Loads INPUT (TX2 text, or an XML document) into the tables of the mapping section and\n"
       "prints them as XML. --encoding applies to TX2 input and to the output; an XML input\n"
       "carries its own encoding. Each element or attribute of an XML input that the schema\n"
       "does not declare is reported once on stderr (a warning; the exit status is unchanged).\n"},
  };
  return help;
}

// ---- Options ----------------------------------------------------------------

struct Options {
  std::vector<std::string> positional;
  std::map<std::string, std::vector<std::string>, std::less<>> values;
  bool quiet = false;
  bool help = false;

  const std::string* one(std::string_view name) const {
    auto it = values.find(name);
    return it == values.end() || it->second.empty() ? nullptr : &it->second.back();
  }
  std::string required(std::string_view name) const {
    if (const std::string* v = one(name)) return *v;
    throw UsageError{"missing " + std::string(name)};
  }
  const std::vector<std::string>& all(std::string_view name) const {
    static const std::vector<std::string> none;
    auto it = values.find(name);
    return it == values.end() ? none : it->second;
  }
};

// Options taking a value, per command; the rest are flags or positionals.
Options parse(const std::vector<std::string>& args, const std::vector<std::string_view>& valued,
              const std::vector<std::string_view>& repeatable, const std::vector<std::string_view>& flags) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
      continue;
    }
    if (a == "--quiet" || a == "-q") {
      o.quiet = true;
      continue;
    }
    bool isFlag = false;
    for (std::string_view f : flags) isFlag = isFlag || f == a;
    if (isFlag) {
      o.values[a].push_back("1");
      continue;
    }
    if (a == "--") {
      for (++i; i < args.size(); ++i) o.positional.push_back(args[i]);
      break;
    }
    if (a.size() > 1 && a[0] == '-' && a != "-") {
      std::string name = a, value;
      bool inlineValue = false;
      if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
        inlineValue = true;
      }
      bool known = false, isRepeatable = false;
      for (std::string_view v : valued) known = known || v == name;
      for (std::string_view v : repeatable) isRepeatable = isRepeatable || v == name;
      if (!known) throw UsageError{"unknown option " + name};
      if (!inlineValue) {
        if (i + 1 >= args.size()) throw UsageError{name + " needs a value"};
        value = args[++i];
      }
      auto& slot = o.values[name];
      if (!slot.empty() && !isRepeatable) throw UsageError{name + " given twice"};
      slot.push_back(value);
      continue;
    }
    o.positional.push_back(a);
  }
  return o;
}

// ---- Text at the edges --------------------------------------------------------

enum class Encoding { Utf8, Cp1252 };

Encoding encodingOf(const Options& o) {
  const std::string* e = o.one("--encoding");
  if (!e) return Encoding::Utf8;
  std::string v;
  for (char c : *e) v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (v == "utf8" || v == "utf-8") return Encoding::Utf8;
  if (v == "cp1252" || v == "windows-1252" || v == "ansi") return Encoding::Cp1252;
  throw UsageError{"unknown encoding " + *e + " (utf8 or cp1252)"};
}

std::string toAnsi(std::string_view bytes, Encoding enc) {
  if (enc == Encoding::Cp1252) return std::string(bytes);
  return Utf8ToAnsi(StripUtf8Bom(bytes));
}

std::string fromAnsi(std::string_view text, Encoding enc) {
  return enc == Encoding::Cp1252 ? std::string(text) : AnsiToUtf8(text);
}

// A file name from the command line (UTF-8) in the system's code page.
std::string fileName(const std::string& utf8) { return Utf8ToAnsi(utf8); }

std::string readStdin() {
  return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& name, Encoding enc) {
  if (name == "-") return toAnsi(readStdin(), enc);
  return toAnsi(ReadFileBytes(fileName(name)), enc);
}

void writeResult(const Options& o, const std::string& ansi, Encoding enc) {
  const std::string bytes = fromAnsi(ansi, enc);
  if (const std::string* out = o.one("-o"); out && *out != "-") {
    WriteFileBytes(fileName(*out), bytes);
    return;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

// Messages for the terminal are UTF-8.
void printError(const std::string& ansi) {
  std::string t = AnsiToUtf8(ansi);
  if (t.empty() || t.back() != '\n') t += '\n';
  std::fputs(t.c_str(), stderr);
}

std::string paramsText(const Options& o, Encoding enc) {
  std::string text;
  if (const std::string* f = o.one("--params-file")) {
    text = readText(*f, enc);
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += "\r\n";
  }
  for (const std::string& p : o.all("--param")) {
    if (p.find('=') == std::string::npos) throw UsageError{"--param needs NAME=VALUE: " + p};
    text += Utf8ToAnsi(p) + "\r\n";
  }
  return text;
}

std::string inputText(const Options& o, Encoding enc) {
  const std::string* f = o.one("--input");
  return f ? readText(*f, enc) : std::string();
}

void attachProgress(TzelConverter& conv, const Options& o) {
  if (o.quiet) return;
  conv.SetOnProgress([](const std::string& message) {
    std::string line = AnsiToUtf8(message) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  });
}

// A conversion run by `execute` is stopped after this long unless
// --time-limit says otherwise: an unattended server never hangs on a script.
constexpr double kExecuteDefaultTimeLimit = 300;

// --time-limit SECONDS: a plain decimal number, 0 for none; without it,
// fallback (0: none).
void applyTimeLimit(TzelConverter& conv, const Options& o, double fallback = 0) {
  const std::string* v = o.one("--time-limit");
  if (!v) {
    conv.SetTimeLimit(fallback);
    return;
  }
  const char* text = v->c_str();
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  const bool plain = !v->empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.');
  if (!plain || *end != '\0' || !std::isfinite(seconds))
    throw UsageError{"--time-limit takes a number of seconds (0 or more): " + *v};
  conv.SetTimeLimit(seconds);
}

// --memory-limit MIB: a plain decimal number, 0 for none; without it the
// converter's default (1024).
void applyMemoryLimit(TzelConverter& conv, const Options& o) {
  const std::string* v = o.one("--memory-limit");
  if (!v) return;
  const char* text = v->c_str();
  char* end = nullptr;
  const double mib = std::strtod(text, &end);
  const bool plain = !v->empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.');
  if (!plain || *end != '\0' || !std::isfinite(mib))
    throw UsageError{"--memory-limit takes a number of mebibytes (0 or more): " + *v};
  conv.SetMemoryLimit(mib);
}

void noPositionals(const Options& o) {
  if (!o.positional.empty()) throw UsageError{"unexpected argument " + o.positional.front()};
}

std::string onePositional(const Options& o, const char* what) {
  if (o.positional.empty()) throw UsageError{std::string("missing ") + what};
  if (o.positional.size() > 1) throw UsageError{"unexpected argument " + o.positional[1]};
  return o.positional.front();
}

// ---- Commands -----------------------------------------------------------------

const std::vector<std::string_view> kRunOptions = {"--input",    "--param",      "--params-file", "-o",
                                                   "--encoding", "--time-limit", "--memory-limit"};

int cmdExecute(const Options& o) {
  noPositionals(o);
  const Encoding enc = encodingOf(o);
  TzelConverter conv;
  attachProgress(conv, o);
  applyTimeLimit(conv, o, kExecuteDefaultTimeLimit);
  applyMemoryLimit(conv, o);
  conv.SetPathScript(fileName(o.required("--scripts")));
  conv.SetPathXsd(fileName(o.required("--xsd")));
  if (const std::string* m = o.one("--mapping")) conv.SetMappingXsdFileName(fileName(*m));
  const std::string load = Utf8ToAnsi(o.required("--load"));
  const std::string output = Utf8ToAnsi(o.required("--output"));
  const std::string params = paramsText(o, enc);
  const std::string input = inputText(o, enc);
  writeResult(o, conv.Execute(load, output, input, params), enc);
  return kExitOk;
}

int cmdCompile(const Options& o) {
  const std::string script = onePositional(o, "SCRIPT.txt");
  const Encoding enc = encodingOf(o);
  const std::string name = fileName(script);
  TzelConverter conv;
  conv.SetPathScript(ExtractFilePath(name));
  TCompiledScriptBinary image = conv.CompileScript(readText(script, enc));
  const std::string* out = o.one("-o");
  const std::string target = out ? fileName(*out) : ChangeFileExt(name, ".bin");
  WriteFileBytes(target, std::string(image.begin(), image.end()));
  return kExitOk;
}

int cmdRunCompiled(const Options& o) {
  const std::string image = onePositional(o, "IMAGE.bin");
  const Encoding enc = encodingOf(o);
  TzelConverter conv;
  attachProgress(conv, o);
  applyTimeLimit(conv, o);
  applyMemoryLimit(conv, o);
  const std::string bytes = ReadFileBytes(fileName(image));
  const std::string params = paramsText(o, enc);
  const std::string input = inputText(o, enc);
  writeResult(o, conv.ExecuteCompiled(TCompiledScriptBinary(bytes.begin(), bytes.end()), input, params), enc);
  return kExitOk;
}

int cmdRun(const Options& o) {
  const std::string script = onePositional(o, "SCRIPT.txt");
  const Encoding enc = encodingOf(o);
  TzelConverter conv;
  attachProgress(conv, o);
  applyTimeLimit(conv, o);
  applyMemoryLimit(conv, o);
  conv.SetPathScript(ExtractFilePath(fileName(script)));
  const std::string source = readText(script, enc);
  const std::string params = paramsText(o, enc);
  const std::string input = inputText(o, enc);
  writeResult(o, conv.ExecuteSource(source, input, params), enc);
  return kExitOk;
}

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

// The automation library, for register and unregister.
std::string findEventsLibrary() {
  const char* env = std::getenv("QUORVIX_EVENTS_LIBRARY");
  if (env && *env) return env;
  std::string self;
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) self.assign(buf, static_cast<std::size_t>(n));
  std::string dir = self.substr(0, self.rfind('/') + 1);
  for (const std::string& candidate :
       {dir + "libquorvix_events.so", dir + "../lib/libquorvix_events.so", dir + "../lib64/libquorvix_events.so"}) {
    if (::access(candidate.c_str(), R_OK) == 0) return candidate;
  }
#ifdef QUORVIX_EVENTS_BUILD_PATH
  if (::access(QUORVIX_EVENTS_BUILD_PATH, R_OK) == 0) return QUORVIX_EVENTS_BUILD_PATH;
#endif
  throw CommandFailed{"The automation library libquorvix_events.so was not found (set QUORVIX_EVENTS_LIBRARY)."};
}

int cmdRegister(const Options& o, bool reg) {
  noPositionals(o);
  if (const std::string* r = o.one("--registry")) ::setenv("QUORVIX_REGISTRY", r->c_str(), 1);
  const std::string lib = findEventsLibrary();
  void* h = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) throw CommandFailed{std::string("Cannot load ") + lib + ": " + ::dlerror()};
  using EntryFn = std::int32_t (*)();
  auto fn = reinterpret_cast<EntryFn>(::dlsym(h, reg ? "DllRegisterServer" : "DllUnregisterServer"));
  if (!fn) throw CommandFailed{lib + " does not export the registration entry points"};
  std::int32_t hr = fn();
  if (hr < 0) {
    char text[64];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    throw CommandFailed{std::string(reg ? "Registration" : "Unregistration") + " failed with " + text};
  }
  if (!o.quiet) std::fprintf(stderr, "%s %s\n", reg ? "registered" : "unregistered", lib.c_str());
  return kExitOk;
}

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

void printAnsi(const std::string& ansi) {
  const std::string t = AnsiToUtf8(ansi);
  std::fwrite(t.data(), 1, t.size(), stdout);
}

int cmdTables(const Options& o) {
  noPositionals(o);
  const bool history = o.values.count("--history") > 0;
  const std::string* mapping = o.one("--mapping");
  const std::string* xsd = o.one("--xsd");
  if ((mapping != nullptr) == (xsd != nullptr)) throw UsageError{"give either --mapping and --section, or --xsd and --element"};
  std::unique_ptr<TzelCustomXsdDataset> generator;
  if (mapping) {
    std::unique_ptr<TzelXSDDataset> ds(
        TzelXSDDataset::Criar2(nullptr, ExpandFileName(fileName(*mapping)), Utf8ToAnsi(o.required("--section")), false));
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

struct Command {
  std::vector<std::string_view> valued;
  std::vector<std::string_view> repeatable;
  std::vector<std::string_view> flags;
  std::function<int(const Options&)> run;
};

const std::map<std::string, Command, std::less<>>& commands() {
  static const std::map<std::string, Command, std::less<>> table = {
      {"execute",
       {{"--scripts", "--xsd", "--mapping", "--load", "--output", "--input", "--param", "--params-file", "-o",
         "--encoding", "--time-limit", "--memory-limit"},
        {"--param"},
        {},
        cmdExecute}},
      {"compile", {{"-o", "--encoding"}, {}, {}, cmdCompile}},
      {"run-compiled", {kRunOptions, {"--param"}, {}, cmdRunCompiled}},
      {"run", {kRunOptions, {"--param"}, {}, cmdRun}},
      {"register", {{"--registry"}, {}, {}, [](const Options& o) { return cmdRegister(o, true); }}},
      {"unregister", {{"--registry"}, {}, {}, [](const Options& o) { return cmdRegister(o, false); }}},
      {"validate", {{"--xsd", "--ns", "--encoding"}, {}, {}, cmdValidate}},
      {"verify-signature", {{"--encoding"}, {}, {}, cmdVerifySignature}},
      {"tables", {{"--mapping", "--section", "--xsd", "--element", "--start"}, {}, {"--history"}, cmdTables}},
      {"convert", {{"--mapping", "--section", "--from", "-o", "--encoding"}, {}, {}, cmdConvert}},
  };
  return table;
}

int runMain(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kMainHelp, stderr);
    return kExitUsage;
  }
  const std::string name = args.front();
  if (name == "--help" || name == "-h" || name == "help") {
    if (args.size() > 1 && commandHelp().count(args[1])) {
      std::fputs(commandHelp().at(args[1]).c_str(), stdout);
      return kExitOk;
    }
    std::fputs(kMainHelp, stdout);
    return kExitOk;
  }
  auto it = commands().find(name);
  if (it == commands().end()) {
    std::fprintf(stderr, "quorvix: unknown command '%s'\n\n%s", name.c_str(), kMainHelp);
    return kExitUsage;
  }
  const std::string& help = commandHelp().at(name);
  try {
    Options o = parse({args.begin() + 1, args.end()}, it->second.valued, it->second.repeatable, it->second.flags);
    if (o.help) {
      std::fputs(help.c_str(), stdout);
      return kExitOk;
    }
    return it->second.run(o);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "quorvix %s: %s\n\n%s", name.c_str(), e.text.c_str(), help.c_str());
    return kExitUsage;
  } catch (const CommandFailed& e) {
    printError(e.ansiMessage);
    return kExitFailed;
  } catch (const Exception& e) {
    printError(e.Message());
    return kExitFailed;
  } catch (const std::exception& e) {
    printError(e.what());
    return kExitFailed;
  }
}

}  // namespace
}  // namespace quorvix::cli

int main(int argc, char** argv) { return quorvix::cli::runMain(argc, argv); }
