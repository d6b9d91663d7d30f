// Conversions: execute, compile, run-compiled, run.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "cli.h"
#include "errors/zelException.h"
#include "host/zelConverter.h"
#include "host/zelConverterUtils.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/paths.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/codepage.h"

namespace quorvix::cli {
namespace {

// A conversion run by `execute` is stopped after this long unless
// --time-limit says otherwise: an unattended server never hangs on a script.
constexpr double kExecuteDefaultTimeLimit = 300;

// A plain decimal number of 0 or more, else a usage error naming the option.
std::optional<double> plainNumber(const Options& o, std::string_view option, const char* unit) {
  // A missing option gives nullopt rather than 0, so a caller can tell an option that was not
  // given from an explicit 0.
  const std::string* v = o.one(option);
  if (!v) return std::nullopt;
  const char* text = v->c_str();
  char* end = nullptr;
  // strtod stops at the first character it cannot use, so in "12s" end points at the s and the
  // value is refused below. A lone "." converts nothing and leaves end on the point, which is
  // refused the same way.
  const double n = std::strtod(text, &end);
  // strtod alone would also take leading blanks, signs, "inf" and "nan". Asking for a digit or a
  // point first shuts these out: ".5" passes, "-5" and " 5" do not. A value too large for a
  // double, such as 1e400, comes back infinite and fails the isfinite test.
  const bool plain = !v->empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.');
  if (!plain || *end != '\0' || !std::isfinite(n))
    throw UsageError{std::string(option) + " takes a number of " + unit + " (0 or more): " + *v};
  return n;
}

// --time-limit SECONDS (0: none); without it, fallback (0: none).
void applyTimeLimit(TzelConverter& conv, const Options& o, double fallback = 0) {
  // An explicit --time-limit 0 is a value like another and wins over the fallback, so execute can
  // be run without its 300 seconds.
  conv.SetTimeLimit(plainNumber(o, "--time-limit", "seconds").value_or(fallback));
}

// --memory-limit MIB (0: none); without it the converter's default (1024).
void applyMemoryLimit(TzelConverter& conv, const Options& o) {
  // The setter is called only when the option was given. An explicit 0 still reaches it, because
  // the test is on the optional and not on the number.
  if (auto mib = plainNumber(o, "--memory-limit", "mebibytes")) conv.SetMemoryLimit(*mib);
}

// Progress, --time-limit and --memory-limit, as every running command takes them.
void applyRunSettings(TzelConverter& conv, const Options& o, double defaultTimeLimit = 0) {
  attachProgress(conv, o);
  applyTimeLimit(conv, o, defaultTimeLimit);
  applyMemoryLimit(conv, o);
}

// The converter of the CLI: include files are read by the one text rule.
class CliConverter : public TzelConverter {
public:
  explicit CliConverter(const TextSettings& text) : text_(text) {}

protected:
  bool DoNeedFile(const std::string& origin, std::string& name, std::string& output) override {
    // The base class finds the file and fills output with its bytes. When it reports failure, that
    // answer is passed on and output is left as the base call left it.
    if (!TzelConverter::DoNeedFile(origin, name, output)) return false;
    // The bytes are replaced by their decoded text before the compiler sees them. The path, turned
    // into UTF-8, is the label that decodeText gets for its messages. It is built after the base
    // call because name is passed by reference and may have changed in it.
    output = decodeText(output, AnsiToUtf8(IncludeTrailingPathDelimiter(PathScript()) + name), text_);
    return true;
  }

private:
  // Held by value, so the converter does not depend on how long the caller's settings live.
  TextSettings text_;
};

// One script of a script folder: NAME.txt (read by the text rule, its image
// written beside it unless noImages) or else NAME.bin.
std::string runFolderScript(CliConverter& conv, const std::string& folder, const std::string& name,
                            const std::string& input, const std::string& params, const TextSettings& text,
                            bool noImages) {
  // The names are joined directly, so folder must already end in a path delimiter; cmdExecute adds
  // it.
  const std::string source = folder + name + ".txt";
  const std::string image = folder + name + ".bin";
  // A source wins over an image whenever it exists. No file times are compared, so an edited
  // NAME.txt takes effect at once, even beside an older NAME.bin.
  if (FileExists(source)) {
    involve(AnsiToUtf8(source));
    const std::string script = readText(AnsiToUtf8(source), text);
    if (!noImages) {
      // This compilation serves the image file alone; the run below starts from the source again.
      const TCompiledScriptBinary compiled = conv.CompileScript(script);
      const std::string bytes(compiled.begin(), compiled.end());
      // The image is written only when it is absent or its bytes differ, so an up-to-date one
      // keeps its file time and needs no write access.
      if (!FileExists(image) || ReadFileBytes(image) != bytes) {
        involve(AnsiToUtf8(image));
        WriteFileBytes(image, bytes);
        // The image is done with, so the source is named again before the script runs. Otherwise a
        // failure of the script would be put down to the image file.
        involve(AnsiToUtf8(source));
      }
    }
    return conv.ExecuteSource(script, input, params);
  }
  // Reached when there is no source. --no-images plays no part here, since the image is only read.
  if (FileExists(image)) {
    involve(AnsiToUtf8(image));
    const std::string bytes = ReadFileBytes(image);
    return conv.ExecuteCompiled(TCompiledScriptBinary(bytes.begin(), bytes.end()), input, params);
  }
  throw Exception(std::string(kMsgScriptNotFound) + name);
}

// True when a script source of the folder reads differently by the text rule
// than as the system's bytes (a UTF-8 source with accents).
bool needsDecoding(const std::string& folder, const std::string& name, const TextSettings& text) {
  const std::string source = folder + name + ".txt";
  // Without a source there is nothing to decode. cmdExecute asks only after it has found both
  // sources.
  if (!FileExists(source)) return false;
  const std::string bytes = ReadFileBytes(source);
  // The decoded text is compared with the raw bytes. An é stored in UTF-8 as C3 A9 decodes to the
  // single byte E9, so the two differ and the answer is true; plain ASCII gives the same bytes and
  // false. Only the script itself is looked at, not its include files.
  return DecodeText(bytes, text.input).ansi != bytes;
}

int cmdExecute(const Options& o) {
  noPositionals(o);
  const TextSettings text = textSettingsOf(o);
  CliConverter conv(text);
  applyRunSettings(conv, o, kExecuteDefaultTimeLimit);
  const std::string scripts = o.required("--scripts"), xsd = o.required("--xsd");
  conv.SetPathScript(fileName(scripts));
  conv.SetPathXsd(fileName(xsd));
  const std::string* mapping = o.one("--mapping");
  if (mapping) conv.SetMappingXsdFileName(fileName(*mapping));
  const std::string load = Utf8ToAnsi(o.required("--load"));
  const std::string output = Utf8ToAnsi(o.required("--output"));
  const bool noImages = o.has("--no-images");
  // Parameters and input are read before the folder is touched, so a failure in either comes
  // before a script has run or an image has been written.
  const std::string params = paramsText(o, text);
  const std::string input = inputText(o, text);
  involve(scripts);
  const std::string folder = IncludeTrailingPathDelimiter(fileName(scripts));
  try {
    // The folder is checked first because a missing one would otherwise show up as a missing
    // script: the FileExists tests below would simply be false.
    if (!DirectoryExists(folder)) throw Exception(std::string(kMsgInvalidScriptFolder));
    // The system's own path when both sources read the same by the text rule as
    // by their bytes; else (a UTF-8 source, an image only, --no-images) here.
    const bool sources = FileExists(folder + load + ".txt") && FileExists(folder + output + ".txt");
    // The tests run from left to right, so the sources are read for the comparison only when both
    // exist and images may be written. One source that needs decoding sends both scripts down the
    // other path.
    if (!noImages && sources && !needsDecoding(folder, load, text) && !needsDecoding(folder, output, text)) {
      involve("");  // which of the two scripts failed, the message says
      writeResult(o, conv.Execute(load, output, input, params), text);
      return kExitOk;
    }
    // On this path Execute is not called, so the schema folder and the mapping file are checked
    // here, with the same message constants that the handler below compares.
    if (!DirectoryExists(fileName(xsd))) throw Exception(std::string(kMsgInvalidSchemaFolder));
    if (mapping && !FileExists(fileName(*mapping))) throw Exception(std::string(kMsgMappingNotFound));
    // The load script's returned text is dropped. What counts is what it leaves in conv, which
    // must therefore be the same object for both scripts.
    runFolderScript(conv, folder, load, input, params, text, noImages);
    // The parameters are taken after the load script has run, so the output script gets any change
    // made to them and not the text of the command line.
    const std::string after = conv.Params().Text();
    // The second script works on conv.Input() as the first one left it, not on the input read
    // above.
    const std::string result = runFolderScript(conv, folder, output, conv.Input(), after, text, noImages);
    writeResult(o, result, text);
    return kExitOk;
  } catch (const Exception& e) {
    // The folder of scripts was named before the try. These two messages concern another path, so
    // that one is named instead. The comparison is by text and works for an exception thrown above
    // as well as for one from Execute. The bare throw keeps the exception's own type.
    if (e.Message() == kMsgInvalidSchemaFolder) involve(xsd);
    if (mapping && e.Message() == kMsgMappingNotFound) involve(*mapping);
    throw;
  }
}

int cmdCompile(const Options& o) {
  const std::string script = onePositional(o, "SCRIPT.txt");
  const TextSettings text = textSettingsOf(o);
  const std::string* out = o.one("-o");
  // Standard input has no file name to derive the image's name from. The test comes before
  // anything is read.
  if (isStdin(script) && !out) throw UsageError{"compile - needs -o (where the image goes)"};
  const std::string name = fileName(script);
  CliConverter conv(text);
  // Include files are looked up in the script's own folder, or in the current one for a source
  // from stdin. This has to be set before CompileScript, which asks for them.
  conv.SetPathScript(isStdin(script) ? std::string("./") : ExtractFilePath(name));
  involve(script);
  // Compilation ends before an output is opened, so a script that does not compile leaves an
  // existing image as it was.
  TCompiledScriptBinary image = conv.CompileScript(readText(script, text));
  const std::string bytes(image.begin(), image.end());
  if (out) {
    writeBytes(o, bytes);
    return kExitOk;
  }
  // Only the extension changes: dir/load.txt gives dir/load.bin, in the script's own folder.
  const std::string target = ChangeFileExt(name, ".bin");
  // From here on a failure concerns the image being written, not the script.
  involve(AnsiToUtf8(target));
  WriteFileBytes(target, bytes);
  return kExitOk;
}

int cmdRunCompiled(const Options& o) {
  const std::string image = onePositional(o, "IMAGE.bin");
  const TextSettings text = textSettingsOf(o);
  CliConverter conv(text);
  // No default is passed, so without --time-limit the run has no limit, unlike execute.
  applyRunSettings(conv, o);
  const std::string params = paramsText(o, text);
  const std::string input = inputText(o, text);
  involve(image);
  // The image is binary and is taken byte for byte. The text settings apply to the parameters, the
  // input and the result.
  const std::string bytes = readBytes(image);
  writeResult(o, conv.ExecuteCompiled(TCompiledScriptBinary(bytes.begin(), bytes.end()), input, params), text);
  return kExitOk;
}

int cmdRun(const Options& o) {
  const std::string script = onePositional(o, "SCRIPT.txt");
  const TextSettings text = textSettingsOf(o);
  CliConverter conv(text);
  applyRunSettings(conv, o);
  // The folder must be set before ExecuteSource, which compiles the script and needs its include
  // files then.
  conv.SetPathScript(isStdin(script) ? std::string("./") : ExtractFilePath(fileName(script)));
  const std::string params = paramsText(o, text);
  const std::string input = inputText(o, text);
  involve(script);
  const std::string source = readText(script, text);
  // The source is compiled and run in one call on the same converter, so no image is left behind.
  writeResult(o, conv.ExecuteSource(source, input, params), text);
  return kExitOk;
}

}  // namespace

std::vector<Command> conversionCommands() {
  // mainHelp starts a new heading when this text changes from one command to the next, so the
  // commands of a group share one string and stay together.
  const std::string group = "Conversions";
  // Built when the table is, not at start-up.
  const std::vector<std::string_view> kRunOptions = {"--input",          "--param",           "--params-file",
                                                     "-o",               "--encoding",        "--input-encoding",
                                                     "--output-encoding", "--time-limit",      "--memory-limit"};
  // After the usage text each entry has three lists: the options that take a value, those among
  // them that may be repeated, and the switches without a value. The function that runs the
  // command comes last. An option added to a handler needs its place in these lists and in the
  // usage text.
  return {
      {"execute", group, "run a load script and an output script of a script folder over an input",
       "usage: quorvix execute --scripts DIR --xsd DIR [--mapping FILE] --load NAME --output NAME\n"
       "                       [--input FILE|-] [--param NAME=VALUE]... [--params-file FILE|-]\n"
       "                       [-o FILE|-] [--input-encoding ENC] [--output-encoding ENC]\n"
       "                       [--no-images] [--time-limit SECONDS] [--memory-limit MIB] [-q]\n"
       "Runs the load script NAME and then the output script NAME of the script folder over the\n"
       "input (a file, or - for stdin; empty when not given) and prints Output (to FILE with -o).\n"
       "A script is NAME.txt, compiled, with its image written beside it as NAME.bin (--no-images:\n"
       "compiled in memory, nothing written, for read-only or shared folders), or failing that\n"
       "NAME.bin. Sources and include files are read by the text rule (see 'quorvix help').\n"
       "Parameter lines come from --params-file; a --param replaces the line of its name (Cidade\n"
       "and Metodo name the run in progress messages).\n"
       "--time-limit stops each script that runs longer than SECONDS (default 300; 0: no limit).\n"
       "--memory-limit stops each script that holds more than MIB mebibytes (default 1024; 0: none).\n",
       {"--scripts", "--xsd", "--mapping", "--load", "--output", "--input", "--param", "--params-file", "-o",
        "--encoding", "--input-encoding", "--output-encoding", "--time-limit", "--memory-limit"},
       {"--param"},
       {"--no-images"},
       cmdExecute},
      {"compile", group, "compile a script source into a compiled image",
       "usage: quorvix compile SCRIPT.txt|- [-o IMAGE.bin|-] [--input-encoding ENC]\n"
       "Compiles the script source into a compiled image, written to IMAGE.bin (default: the\n"
       "script's name with extension .bin; a source from stdin needs -o). The source and its\n"
       "include files (resolved against the script's folder) are read by the text rule.\n",
       {"-o", "--encoding", "--input-encoding"},
       {},
       {},
       cmdCompile},
      {"run-compiled", group, "run a compiled image over an input",
       "usage: quorvix run-compiled IMAGE.bin|- [--input FILE|-] [--param NAME=VALUE]...\n"
       "                            [--params-file FILE|-] [-o FILE|-] [--input-encoding ENC]\n"
       "                            [--output-encoding ENC] [--time-limit SECONDS]\n"
       "                            [--memory-limit MIB] [-q]\n"
       "Runs a compiled image over the input and prints Output. --time-limit stops the script\n"
       "when it runs longer than SECONDS (0, the default: no limit); --memory-limit when it holds\n"
       "more than MIB mebibytes (default 1024; 0: no limit).\n",
       kRunOptions,
       {"--param"},
       {},
       cmdRunCompiled},
      {"run", group, "compile and run one script source, print Output",
       "usage: quorvix run SCRIPT.txt|- [--input FILE|-] [--param NAME=VALUE]...\n"
       "                  [--params-file FILE|-] [-o FILE|-] [--input-encoding ENC]\n"
       "                  [--output-encoding ENC] [--time-limit SECONDS] [--memory-limit MIB] [-q]\n"
       "Compiles one script source and runs it at once (nothing is written), printing Output.\n"
       "Include files resolve against the script's folder; all are read by the text rule. --time-limit stops the script when it\n"
       "runs longer than SECONDS (0, the default: no limit); --memory-limit when it holds more\n"
       "than MIB mebibytes (default 1024; 0: no limit).\n",
       kRunOptions,
       {"--param"},
       {},
       cmdRun},
  };
}

}  // namespace quorvix::cli
