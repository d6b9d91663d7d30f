#pragma once
// quorvix: the command-line host. Shared pieces of the commands: the exit
// statuses, the options a command takes, reading files and printing results.
// Each command group lives in its own file and joins the table in
// commands.cpp with one line.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/sysutils/textdecoding.h"

namespace quorvix {
class TzelConverter;
}

namespace quorvix::cli {

// Exit statuses, the same for every command.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;        // the operation failed
constexpr int kExitUsage = 2;         // the command line was wrong
constexpr int kExitInvalid = 3;       // a document is invalid or a signature does not verify
constexpr int kExitUnreadable = 4;    // an input could not be read
constexpr int kExitSchemaFailed = 5;  // a schema could not be compiled

struct UsageError {
  std::string text;
};

// A command failed: its message (ANSI) goes to stderr, exit status as given.
struct CommandFailed {
  std::string ansiMessage;
  int status = kExitFailed;
};

// The file or folder the command works on now: a failure message that does
// not name it is followed by it.
void involve(const std::string& path);
const std::string& involvedPath();

// ---- Options (options.cpp) ----------------------------------------------------

struct Options {
  std::vector<std::string> positional;
  std::map<std::string, std::vector<std::string>, std::less<>> values;
  bool quiet = false;    // -q, --quiet: no progress
  bool verbose = false;  // --verbose: the diagnostic trace
  bool help = false;

  const std::string* one(std::string_view name) const;
  std::string required(std::string_view name) const;
  const std::vector<std::string>& all(std::string_view name) const;
  bool has(std::string_view name) const { return values.count(name) > 0; }
};

// Options taking a value, per command; the rest are flags or positionals.
Options parse(const std::vector<std::string>& args, const std::vector<std::string_view>& valued,
              const std::vector<std::string_view>& repeatable, const std::vector<std::string_view>& flags);

void noPositionals(const Options& o);
std::string onePositional(const Options& o, const char* what);

// ---- The command table (commands.cpp) -------------------------------------------

struct Command {
  std::string name;
  std::string group;    // heading of the main help
  std::string summary;  // one line in the main help
  std::string help;     // 'quorvix <command> --help'
  std::vector<std::string_view> valued;
  std::vector<std::string_view> repeatable;
  std::vector<std::string_view> flags;
  std::function<int(const Options&)> run;
};

// Every command, in the order the main help lists them.
const std::vector<Command>& commands();
const Command* findCommand(std::string_view name);
std::string mainHelp();

// Each command file gives its commands.
std::vector<Command> conversionCommands();    // cmd_conversion.cpp
std::vector<Command> registrationCommands();  // cmd_registration.cpp
std::vector<Command> documentCheckCommands(); // cmd_checks.cpp
std::vector<Command> datasetCommands();       // cmd_datasets.cpp
std::vector<Command> scriptToolCommands();    // cmd_disasm.cpp

// ---- Text at the edges (input.cpp, output.cpp) ----------------------------------

// How text files are read and results written: --input-encoding (or the
// older --encoding) forces the reading, else the one rule of DecodeText;
// --output-encoding (UTF-8 by default) writes results that are not XML.
struct TextSettings {
  TTextEncoding input = TTextEncoding::Detect;
  TTextEncoding output = TTextEncoding::Utf8;
};
TextSettings textSettingsOf(const Options& o);

// A file name from the command line (UTF-8) in the system's code page.
std::string fileName(const std::string& utf8);
// "-" is standard input, taken once per command; a second "-" is a usage error.
bool isStdin(const std::string& name);
// Every byte of a file (or of stdin for "-"); CommandFailed with status 4 and
// a message telling not found / is a folder / cannot be read.
std::string readBytes(const std::string& name);
// Bytes decoded by the settings into ANSI; a stray byte or a character lost
// to '?' is warned about once, naming label and line.
std::string decodeText(const std::string& bytes, const std::string& label, const TextSettings& text);
std::string readText(const std::string& name, const TextSettings& text);
// The label of a file in messages ("standard input" for "-").
std::string labelOf(const std::string& name);
// --params-file lines, each --param replacing the line of its name.
std::string paramsText(const Options& o, const TextSettings& text);
std::string inputText(const Options& o, const TextSettings& text);

// Writes a result to -o FILE (or stdout for none or "-"): an XML document in
// the encoding its declaration names (UTF-8 when none), other text in the
// output encoding.
void writeResult(const Options& o, const std::string& ansi, const TextSettings& text);
void writeBytes(const Options& o, const std::string& bytes);
// A message of the system as a user reads it: "quorvix: " first, its line
// breaks (CR LF, bare CR) as new lines, the involved path appended when the
// message does not name it; UTF-8.
void printError(const std::string& ansi, bool withPath = true);
void printWarning(const std::string& ansi);
void printAnsi(const std::string& ansi);
void attachProgress(TzelConverter& conv, const Options& o);

}  // namespace quorvix::cli
