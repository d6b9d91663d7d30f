// The table of commands and the main help made from it. A new command group
// is a file giving its commands and one line below.
#include "check.h"
#include "cli.h"

namespace quorvix::cli {

const std::vector<Command>& commands() {
  static const std::vector<Command> table = [] {
    std::vector<Command> all;
    for (std::vector<Command> (*group)() : {
             conversionCommands,
             registrationCommands,
             documentCheckCommands,
             datasetCommands,
             layoutCheckCommands,
         }) {
      for (Command& c : group()) all.push_back(std::move(c));
    }
    return all;
  }();
  return table;
}

const Command* findCommand(std::string_view name) {
  for (const Command& c : commands())
    if (c.name == name) return &c;
  return nullptr;
}

std::string mainHelp() {
  std::string text = "usage: quorvix <command> [options]\n\n";
  std::string group;
  for (const Command& c : commands()) {
    if (c.group != group) {
      group = c.group;
      text += group + ":\n";
    }
    std::string line = "  " + c.name;
    line.resize(std::max<std::size_t>(line.size() + 1, 19), ' ');
    text += line + c.summary + "\n";
  }
  text +=
      "\n"
      "Files are read and written as UTF-8 (--encoding cp1252 for legacy files).\n"
      "Progress messages go to stderr; --quiet silences them.\n"
      "Exit status: 0 success, 1 failure (message on stderr), 2 usage error.\n"
      "'quorvix <command> --help' describes a command.\n";
  return text;
}

}  // namespace quorvix::cli
