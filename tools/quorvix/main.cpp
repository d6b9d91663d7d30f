// quorvix: the command-line host. Runs conversions through the converter
// (so Progress messages reach the terminal as they happen), compiles and runs
// scripts, registers the automation library, and offers the XML engine's
// checks to people who write schemas and mapping files. The commands are in
// the table of commands.cpp; this file dispatches to them.
//
// Exit status (the same for every command): 0 success, 1 the operation
// failed, 2 usage error, 3 a document is invalid or a signature does not
// verify, 4 an input could not be read, 5 a schema could not be compiled.

#include <libxml/parser.h>
#include <libxml/xmlversion.h>
#include <xmlsec/version.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "cli.h"
#include "platform/rtl/exception.h"
#include "quorvix/version.h"

namespace quorvix::cli {
namespace {

// libxml2 as loaded (its version number, e.g. 20914 -> 2.9.14); xmlsec as
// built against: it is loaded only when a signature is checked.
std::string versionText() {
  const int xml = std::atoi(xmlParserVersion);
  return std::string("quorvix ") + QUORVIX_VERSION + "\nlibxml2 " + std::to_string(xml / 10000) + "." +
         std::to_string(xml / 100 % 100) + "." + std::to_string(xml % 100) + "\nxmlsec1 " + XMLSEC_VERSION +
         " (OpenSSL)\n";
}


int runMain(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(mainHelp().c_str(), stderr);
    return kExitUsage;
  }
  const std::string name = args.front();
  if (name == "--help" || name == "-h" || name == "help") {
    if (args.size() > 1) {
      if (const Command* c = findCommand(args[1])) {
        std::fputs(c->help.c_str(), stdout);
        return kExitOk;
      }
      std::fprintf(stderr, "quorvix: unknown command '%s'\n\n%s", args[1].c_str(), mainHelp().c_str());
      return kExitUsage;
    }
    std::fputs(mainHelp().c_str(), stdout);
    return kExitOk;
  }
  if (name == "--version" || name == "version") {
    std::fputs(versionText().c_str(), stdout);
    return kExitOk;
  }
  const Command* command = findCommand(name);
  if (!command) {
    std::fprintf(stderr, "quorvix: unknown command '%s'\n\n%s", name.c_str(), mainHelp().c_str());
    return kExitUsage;
  }
  try {
    Options o = parse({args.begin() + 1, args.end()}, command->valued, command->repeatable, command->flags);
    if (o.help) {
      std::fputs(command->help.c_str(), stdout);
      return kExitOk;
    }
    if (o.verbose) ::setenv("QUORVIX_DEBUG", "1", 1);
    return command->run(o);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "quorvix %s: %s\n\n%s", name.c_str(), e.text.c_str(), command->help.c_str());
    return kExitUsage;
  } catch (const CommandFailed& e) {
    printError(e.ansiMessage);
    return e.status;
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
