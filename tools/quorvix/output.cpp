// Results and messages for the terminal or a file.
#include <cstdio>

#include "cli.h"
#include "host/zelConverter.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/sysutils/codepage.h"

namespace quorvix::cli {

std::string fromAnsi(std::string_view text, Encoding enc) {
  return enc == Encoding::Cp1252 ? std::string(text) : AnsiToUtf8(text);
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

void printError(const std::string& ansi) {
  std::string t = AnsiToUtf8(ansi);
  if (t.empty() || t.back() != '\n') t += '\n';
  std::fputs(t.c_str(), stderr);
}

void printAnsi(const std::string& ansi) {
  const std::string t = AnsiToUtf8(ansi);
  std::fwrite(t.data(), 1, t.size(), stdout);
}

void attachProgress(TzelConverter& conv, const Options& o) {
  if (o.quiet) return;
  conv.SetOnProgress([](const std::string& message) {
    std::string line = AnsiToUtf8(message) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  });
}

}  // namespace quorvix::cli
