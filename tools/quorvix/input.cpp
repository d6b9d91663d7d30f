// Files, standard input and parameters as the engine's ANSI text.
#include <cctype>
#include <iostream>
#include <iterator>

#include "cli.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/sysutils/codepage.h"

namespace quorvix::cli {

Encoding encodingOf(const Options& o) {
  const std::string* e = o.one("--encoding");
  if (!e) return Encoding::Utf8;
  std::string v;
  for (char c : *e) v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (v == "utf8" || v == "utf-8") return Encoding::Utf8;
  if (v == "cp1252" || v == "windows-1252" || v == "ansi") return Encoding::Cp1252;
  throw UsageError{"unknown encoding " + *e + " (utf8 or cp1252)"};
}

std::string toAnsi(std::string_view bytes, Encoding enc) {
  if (enc == Encoding::Cp1252) return std::string(bytes);
  return Utf8ToAnsi(StripUtf8Bom(bytes));
}

std::string fileName(const std::string& utf8) { return Utf8ToAnsi(utf8); }

std::string readStdin() {
  return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& name, Encoding enc) {
  if (name == "-") return toAnsi(readStdin(), enc);
  return toAnsi(ReadFileBytes(fileName(name)), enc);
}

std::string paramsText(const Options& o, Encoding enc) {
  std::string text;
  if (const std::string* f = o.one("--params-file")) {
    text = readText(*f, enc);
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += "\r\n";
  }
  for (const std::string& p : o.all("--param")) {
    if (p.find('=') == std::string::npos) throw UsageError{"--param needs NAME=VALUE: " + p};
    text += Utf8ToAnsi(p) + "\r\n";
  }
  return text;
}

std::string inputText(const Options& o, Encoding enc) {
  const std::string* f = o.one("--input");
  return f ? readText(*f, enc) : std::string();
}

}  // namespace quorvix::cli
