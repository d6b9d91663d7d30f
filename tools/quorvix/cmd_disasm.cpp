// quorvix disasm: the code of a compiled script image as text.
#include "cli.h"
#include "platform/script/image/image.h"
#include "platform/script/vm/disasm.h"

namespace quorvix::cli {
namespace {

int cmdDisasm(const Options& o) {
  const std::string name = onePositional(o, "IMAGE");
  involve(name);
  // The image is read as raw bytes, without the text rule, which would change them.
  const std::string bytes = readBytes(name);
  std::string error;
  // readImage checks the bytes and gives a null module with the reason in error when they do not
  // hold an image. The module is kept here for as long as disassemble works on the reference to
  // it.
  std::shared_ptr<script::Module> module = script::readImage(bytes, &error);
  if (!module) throw CommandFailed{"not a valid compiled script image: " + error + " (" + fileName(name) + ")"};
  // The whole listing is built before it is printed, so a failure while building it leaves no
  // partial output.
  printAnsi(script::disassemble(*module));
  return kExitOk;
}

}  // namespace

std::vector<Command> scriptToolCommands() {
  const std::string group = "Scripts";
  // The three empty lists mean that the command has no options of its own; the image is its one
  // positional argument.
  return {
      {"disasm", group, "print the code of a compiled script image",
       "usage: quorvix disasm IMAGE\n"
       "Reads a compiled script image (a file, or - for stdin), checks it as the engine does before\n"
       "running one, and prints each routine: a header line, its try ranges, then one instruction a\n"
       "line with its position, name and decoded operands (registers rN, constants with their\n"
       "values, jump targets, routine and import names). Exit status 1 when the bytes are not a\n"
       "valid image (the reason is printed), 4 when the file cannot be read.\n",
       {},
       {},
       {},
       cmdDisasm},
  };
}

}  // namespace quorvix::cli
