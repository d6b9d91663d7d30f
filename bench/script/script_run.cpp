// script_run [--dump | --image OUT] FILE: compiles FILE with the engine (WriteLn
// prints a line to stdout) and runs it; with --image, writes the compiled
// image to OUT instead; with --dump, prints the bytecode. Exit status 1 on a compile error, 2 on a run-time error.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/script/engine.h"

using namespace quorvix::script;

int main(int argc, char** argv) {
  std::string imageOut;
  bool dump = false;
  if (argc == 3 && std::string(argv[1]) == "--dump") {
    dump = true;
    ++argv;
    --argc;
  }
  if (argc == 4 && std::string(argv[1]) == "--image") {
    imageOut = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc != 2) {
    std::cerr << "usage: script_run [--image OUT] FILE\n";
    return 64;
  }
  std::ifstream f(argv[1], std::ios::binary);
  if (!f) {
    std::cerr << "cannot open " << argv[1] << "\n";
    return 66;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  ScriptEngine engine;
  engine.Routines().add(engine.Declarations(), "procedure WriteLn(const S: string)", [](HostCall& c) {
    std::string_view s = c.str(0);
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fputc('\n', stdout);
  });
  if (!engine.Compile(ss.str())) {
    std::cerr << engine.PreprocessorError() << engine.MessagesText();
    return 1;
  }
  if (dump) {
    std::cout << disassemble(engine.Compiled()->module());
    return 0;
  }
  if (!imageOut.empty()) {
    std::ofstream(imageOut, std::ios::binary) << engine.Compiled()->ToImage();
    return 0;
  }
  ScriptExecutor ex(engine.Compiled());
  if (!ex.Run()) {
    std::cerr << ex.LastErrorText() << "\n";
    return 2;
  }
  return 0;
}
