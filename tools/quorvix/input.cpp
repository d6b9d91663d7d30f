// Files, standard input and parameters as the engine's ANSI text.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>

#include "cli.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/sysutils/codepage.h"

namespace quorvix::cli {

namespace {

// Turns files, standard input and parameters into the ANSI strings the engine reads.
// textSettingsOf picks the encodings first; readText then chains readBytes, which fetches raw
// bytes or throws CommandFailed, and decodeText, which converts them and warns about doubtful or
// lost characters. paramsText and inputText build on that pair. The path stored by involve is
// shared state that printError reads later, so it has to be set before the step that may fail.
TTextEncoding encodingOption(const Options& o, std::string_view name, TTextEncoding fallback) {
  const std::string* e = o.one(name);
  if (!e) return fallback;
  TTextEncoding enc;
  if (!ParseTextEncoding(*e, enc))
    throw UsageError{"unknown encoding " + *e + " (utf8, cp1252, latin1, utf-16le, utf-16be)"};
  return enc;
}

std::string involved;

}  // namespace

void involve(const std::string& path) { involved = path; }
const std::string& involvedPath() { return involved; }

TextSettings textSettingsOf(const Options& o) {
  TextSettings t;
  if (o.one("--input-encoding") && o.one("--encoding")) throw UsageError{"give --input-encoding or --encoding, not both"};
  // The inner call supplies the fallback, so --encoding acts as a second name for
  // --input-encoding, and Detect applies when neither is given.
  t.input = encodingOption(o, "--input-encoding", encodingOption(o, "--encoding", TTextEncoding::Detect));
  t.output = encodingOption(o, "--output-encoding", TTextEncoding::Utf8);
  return t;
}

std::string fileName(const std::string& utf8) { return Utf8ToAnsi(utf8); }

bool isStdin(const std::string& name) { return name == "-"; }

std::string labelOf(const std::string& name) { return isStdin(name) ? "standard input" : name; }

std::string readBytes(const std::string& name) {
  if (isStdin(name))
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  // The CLI's own file errors (Portuguese, like the system's messages).
  const std::string ansi = fileName(name);
  struct stat st {};
  // stat gets the name's own UTF-8 bytes, while the messages and ReadFileBytes use the ANSI form.
  if (::stat(name.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      throw CommandFailed{"Arquivo n\xE3o encontrado: " + ansi, kExitUnreadable};
    throw CommandFailed{"N\xE3o foi poss\xEDvel ler o arquivo " + ansi + ": " + Utf8ToAnsi(std::strerror(errno)),
                        kExitUnreadable};
  }
  if (S_ISDIR(st.st_mode)) throw CommandFailed{ansi + " \xE9 uma pasta, n\xE3o um arquivo", kExitUnreadable};
  try {
    return ReadFileBytes(ansi);
  } catch (const std::exception&) {
    throw CommandFailed{"N\xE3o foi poss\xEDvel ler o arquivo " + ansi + ": " + Utf8ToAnsi(std::strerror(EACCES)),
                        kExitUnreadable};
  }
}

std::string decodeText(const std::string& bytes, const std::string& label, const TextSettings& text) {
  TDecodedText d = DecodeText(bytes, text.input);
  const std::string where = Utf8ToAnsi(label);
  if (d.mixed)
    printWarning(where + ":" + std::to_string(d.strayLine) +
                 ": bytes that are not UTF-8 read as Windows-1252 (the rest of the text is UTF-8)");
  if (d.lostLine != 0) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(d.lostChar));
    printWarning(where + ":" + std::to_string(d.lostLine) + ": character " + code +
                 " has no Windows-1252 form and became '?' (the first such character)");
  }
  // The member needs an explicit move; a plain return would copy it.
  return std::move(d.ansi);
}

std::string readText(const std::string& name, const TextSettings& text) {
  return decodeText(readBytes(name), labelOf(name), text);
}

namespace {

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::string paramsText(const Options& o, const TextSettings& text) {
  std::vector<std::string> lines;
  if (const std::string* f = o.one("--params-file")) {
    const std::string all = readText(*f, text);
    std::string line;
    // Runs one step past the end so that a last line without a break is kept: "a\r\nb" gives a and
    // b, while "a\n" gives only a. Blank lines inside the file stay.
    for (std::size_t i = 0; i <= all.size(); ++i) {
      if (i == all.size() || all[i] == '\n' || all[i] == '\r') {
        if (i < all.size() && all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n') ++i;
        if (i < all.size() || !line.empty()) lines.push_back(line);
        line.clear();
      } else {
        line += all[i];
      }
    }
  }
  for (const std::string& p : o.all("--param")) {
    const std::size_t eq = p.find('=');
    if (eq == std::string::npos) throw UsageError{"--param needs NAME=VALUE: " + p};
    // Command-line text is decoded as UTF-8 whatever --input-encoding says. The label stops before
    // '=', which keeps the value out of the warnings.
    const std::string line = decodeText(p, "--param " + p.substr(0, eq), TextSettings{TTextEncoding::Utf8, text.output});
    const std::string name = lowerAscii(line.substr(0, line.find('=')));
    bool replaced = false;
    // There is no break: each line of that name is replaced in place, ignoring ASCII case, so
    // Mode=a in the file and --param mode=b leave mode=b. Lines without '=' never match.
    for (std::string& l : lines) {
      const std::size_t at = l.find('=');
      if (at != std::string::npos && lowerAscii(l.substr(0, at)) == name) {
        l = line;
        replaced = true;
      }
    }
    if (!replaced) lines.push_back(line);
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

std::string inputText(const Options& o, const TextSettings& text) {
  const std::string* f = o.one("--input");
  // Without --input the text is empty, which is not an error.
  if (!f) return std::string();
  involve(*f);
  return readText(*f, text);
}

}  // namespace quorvix::cli
