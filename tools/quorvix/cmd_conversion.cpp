// Conversions: execute, compile, run-compiled, run.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "cli.h"
#include "host/zelConverter.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/paths.h"
#include "platform/rtl/sysutils/codepage.h"

namespace quorvix::cli {
namespace {

// A conversion run by `execute` is stopped after this long unless
// --time-limit says otherwise: an unattended server never hangs on a script.
constexpr double kExecuteDefaultTimeLimit = 300;

// A plain decimal number of 0 or more, else a usage error naming the option.
std::optional<double> plainNumber(const Options& o, std::string_view option, const char* unit) {
  const std::string* v = o.one(option);
  if (!v) return std::nullopt;
  const char* text = v->c_str();
  char* end = nullptr;
  const double n = std::strtod(text, &end);
  const bool plain = !v->empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.');
  if (!plain || *end != '\0' || !std::isfinite(n))
    throw UsageError{std::string(option) + " takes a number of " + unit + " (0 or more): " + *v};
  return n;
}

// --time-limit SECONDS (0: none); without it, fallback (0: none).
void applyTimeLimit(TzelConverter& conv, const Options& o, double fallback = 0) {
  conv.SetTimeLimit(plainNumber(o, "--time-limit", "seconds").value_or(fallback));
}

// --memory-limit MIB (0: none); without it the converter's default (1024).
void applyMemoryLimit(TzelConverter& conv, const Options& o) {
  if (auto mib = plainNumber(o, "--memory-limit", "mebibytes")) conv.SetMemoryLimit(*mib);
}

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

const std::vector<std::string_view> kRunOptions = {"--input",    "--param",      "--params-file", "-o",
                                                   "--encoding", "--time-limit", "--memory-limit"};

}  // namespace

std::vector<Command> conversionCommands() {
  const std::string group = "Conversions";
  return {
      {"execute", group, "run a load script and an output script of a script folder over an input",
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
       "--memory-limit stops each script that holds more than MIB mebibytes (default 1024; 0: none).\n",
       {"--scripts", "--xsd", "--mapping", "--load", "--output", "--input", "--param", "--params-file", "-o",
        "--encoding", "--time-limit", "--memory-limit"},
       {"--param"},
       {},
       cmdExecute},
      {"compile", group, "compile a script source into a compiled image",
       "usage: quorvix compile SCRIPT.txt [-o IMAGE.bin] [--encoding utf8|cp1252]\n"
       "Compiles the script source into a compiled image, written to IMAGE.bin (default: the\n"
       "script's name with extension .bin). Include files resolve against the script's folder.\n",
       {"-o", "--encoding"},
       {},
       {},
       cmdCompile},
      {"run-compiled", group, "run a compiled image over an input",
       "usage: quorvix run-compiled IMAGE.bin [--input FILE|-] [--param NAME=VALUE]...\n"
       "                            [--params-file FILE] [-o FILE] [--encoding utf8|cp1252]\n"
       "                            [--time-limit SECONDS] [--memory-limit MIB] [--quiet]\n"
       "Runs a compiled image over the input and prints Output. --time-limit stops the script\n"
       "when it runs longer than SECONDS (0, the default: no limit); --memory-limit when it holds\n"
       "more than MIB mebibytes (default 1024; 0: no limit).\n",
       kRunOptions,
       {"--param"},
       {},
       cmdRunCompiled},
      {"run", group, "compile and run one script source, print Output",
       "usage: quorvix run SCRIPT.txt [--input FILE|-] [--param NAME=VALUE]... [--params-file FILE]\n"
       "                  [-o FILE] [--encoding utf8|cp1252] [--time-limit SECONDS]\n"
       "                  [--memory-limit MIB] [--quiet]\n"
       "Compiles one script source and runs it at once (nothing is written), printing Output.\n"
       "Include files resolve against the script's folder. --time-limit stops the script when it\n"
       "runs longer than SECONDS (0, the default: no limit); --memory-limit when it holds more\n"
       "than MIB mebibytes (default 1024; 0: no limit).\n",
       kRunOptions,
       {"--param"},
       {},
       cmdRun},
  };
}

}  // namespace quorvix::cli
