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

namespace quorvix {
class TzelConverter;
}

namespace quorvix::cli {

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

// ---- Options (options.cpp) ----------------------------------------------------

struct Options {
  std::vector<std::string> positional;
  std::map<std::string, std::vector<std::string>, std::less<>> values;
  bool quiet = false;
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

// ---- Text at the edges (input.cpp, output.cpp) ----------------------------------

enum class Encoding { Utf8, Cp1252 };

Encoding encodingOf(const Options& o);
std::string toAnsi(std::string_view bytes, Encoding enc);
std::string fromAnsi(std::string_view text, Encoding enc);

// A file name from the command line (UTF-8) in the system's code page.
std::string fileName(const std::string& utf8);
std::string readStdin();
std::string readText(const std::string& name, Encoding enc);
std::string paramsText(const Options& o, Encoding enc);
std::string inputText(const Options& o, Encoding enc);

void writeResult(const Options& o, const std::string& ansi, Encoding enc);
// Messages for the terminal are UTF-8.
void printError(const std::string& ansi);
void printAnsi(const std::string& ansi);
void attachProgress(TzelConverter& conv, const Options& o);

}  // namespace quorvix::cli
