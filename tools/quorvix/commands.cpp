// The table of commands and the main help made from it. A new command group
// is a file giving its commands and one line below.
#include "check.h"
#include "cli.h"

namespace quorvix::cli {

const std::vector<Command>& commands() {
  // The table is built on the first call and kept until the program ends. It is not changed
  // afterwards, so references and pointers into it stay valid.
  static const std::vector<Command> table = [] {
    std::vector<Command> all;
    // The order of this list is the order of the groups in the main help. Each entry is a
    // function, called once while the table is built.
    for (std::vector<Command> (*group)() : {
             conversionCommands,
             registrationCommands,
             documentCheckCommands,
             datasetCommands,
             layoutCheckCommands,
             scriptToolCommands,
         }) {
      for (Command& c : group()) all.push_back(std::move(c));
    }
    return all;
  }();
  return table;
}

// The name must match exactly, case included. An unknown name gives null, which the caller has to
// test.
const Command* findCommand(std::string_view name) {
  for (const Command& c : commands())
    if (c.name == name) return &c;
  return nullptr;
}

std::string mainHelp() {
  std::string text = "usage: quorvix <command> [options]\n\n";
  std::string group;
  for (const Command& c : commands()) {
    // A heading is printed whenever the group differs from that of the command before, so a group
    // whose commands were split up would get its heading twice.
    if (c.group != group) {
      group = c.group;
      text += group + ":\n";
    }
    std::string line = "  " + c.name;
    // Summaries start in column 19, with at least one blank after the name. "  execute" has 9
    // characters and is filled up to 19; a name of 17 characters makes 19 already, so its line
    // grows to 20 and its summary moves right.
    line.resize(std::max<std::size_t>(line.size() + 1, 19), ' ');
    text += line + c.summary + "\n";
  }
  text +=
      "\n"
      "Text files (inputs, parameters, scripts and their include files) are read by one rule: a\n"
      "byte-order mark decides; else valid UTF-8 is UTF-8; else text without a UTF-8 sequence is\n"
      "Windows-1252; mixed text reads its UTF-8 sequences as UTF-8 and each other byte as\n"
      "Windows-1252, with a warning naming the first such line. --input-encoding ENC forces one\n"
      "(utf8, cp1252, latin1, utf-16le, utf-16be). A character with no Windows-1252 form is\n"
      "reported once with its line. Results are written as UTF-8 (--output-encoding ENC), an XML\n"
      "document in the encoding its declaration names; XML documents given to validate,\n"
      "verify-signature and convert --from xml are read in the encoding they declare.\n"
      "- is standard input (for -o: standard output), at most once per command.\n"
      "-q, --quiet silences progress; --verbose turns on the diagnostic trace (QUORVIX_DEBUG=1).\n"
      "\n"
      "Exit status, for every command:\n"
      "  0  success\n"
      "  1  the operation failed (message on stderr)\n"
      "  2  usage error\n"
      "  3  a document is invalid or a signature does not verify\n"
      "  4  an input could not be read\n"
      "  5  a schema could not be compiled\n"
      "'quorvix <command> --help' describes a command.\n";
  return text;
}

}  // namespace quorvix::cli
