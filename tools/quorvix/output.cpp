// Results and messages for the terminal or a file.
#include <cstdio>

#include "cli.h"
#include "host/zelConverter.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/sysutils/codepage.h"

namespace quorvix::cli {
namespace {

// The line breaks of a message (CR LF, bare CR, LF) as LF.
std::string plainLines(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // Skips the LF of a CR LF pair so that it counts once: "a\r\nb\rc" becomes three lines.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Takes ANSI text with LF breaks, as plainLines leaves it, and ends it with exactly one LF.
// Standard error keeps messages out of results written to standard output.
void printMessage(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  text = "quorvix: " + AnsiToUtf8(text) + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// A character an XML document's encoding lacks, as a character reference.
std::string encodeXml(std::string_view ansi, TTextEncoding target) {
  if (target != TTextEncoding::Latin1) return EncodeAnsiText(ansi, target);
  std::string out;
  for (char c : ansi) {
    // The cast keeps bytes above 127 from turning negative. In Windows-1252, 0x80 is U+20AC and
    // becomes &#8364;, while 0xE9 stays one byte.
    const char32_t cp = AnsiCharToUnicode(static_cast<unsigned char>(c));
    if (cp <= 0xFF) out += static_cast<char>(cp);
    else out += "&#" + std::to_string(static_cast<unsigned>(cp)) + ";";
  }
  return out;
}

}  // namespace

void writeBytes(const Options& o, const std::string& bytes) {
  if (const std::string* out = o.one("-o"); out && *out != "-") {
    // From here a failure concerns the output file, so its path replaces the input path that
    // printError would add.
    involve(*out);
    WriteFileBytes(fileName(*out), bytes);
    return;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

void writeResult(const Options& o, const std::string& ansi, const TextSettings& text) {
  std::size_t start = ansi.find_first_not_of(" \t\r\n");
  // The npos test has to come first: compare throws when start lies beyond the text, as it would
  // for empty or blank input.
  const bool xml = start != std::string::npos && ansi.compare(start, 5, "<?xml") == 0;
  if (!xml) {
    writeBytes(o, EncodeAnsiText(ansi, text.output));
    return;
  }
  // A document is written as its declaration says, whatever --output-encoding is.
  const std::string declared = XmlDeclaredEncoding(std::string_view(ansi).substr(start));
  TTextEncoding enc = TTextEncoding::Utf8;
  if (!declared.empty() && !ParseTextEncoding(declared, enc)) {
    std::string lower;
    for (char c : declared) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // Plain utf-16 names no byte order, so a byte order mark goes ahead of the little-endian text.
    if (lower == "utf-16") {
      writeBytes(o, std::string(kUtf16LEBom) + EncodeAnsiText(ansi, TTextEncoding::Utf16LE));
      return;
    }
    if (lower != "us-ascii" && lower != "ascii")
      printWarning("the document declares the encoding " + declared + ", which is not written here: UTF-8 written");
    // Resets enc so that the outcome does not depend on what the failed parse left there.
    enc = TTextEncoding::Utf8;
  }
  writeBytes(o, encodeXml(ansi, enc));
}

void printError(const std::string& ansi, bool withPath) {
  std::string text = plainLines(ansi);
  // Converted to ANSI like the message, or the search below could miss a path with accents and add
  // it a second time.
  const std::string path = fileName(involvedPath());
  if (withPath && !path.empty() && text.find(path) == std::string::npos) {
    // One line: "...inexistente: FOLDER"; more lines: the path on a last line of its own.
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.find('\n') == std::string::npos) text += ": " + path;
    else text += "\narquivo: " + path;
  }
  printMessage(text);
}

void printWarning(const std::string& ansi) { printMessage("warning: " + plainLines(ansi)); }

void printAnsi(const std::string& ansi) {
  const std::string t = AnsiToUtf8(ansi);
  std::fwrite(t.data(), 1, t.size(), stdout);
}

void attachProgress(TzelConverter& conv, const Options& o) {
  if (o.quiet) return;
  // The handler captures nothing, so it does not depend on o staying alive. Flushing shows each
  // message while the conversion runs.
  conv.SetOnProgress([](const std::string& message) {
    std::string line = AnsiToUtf8(message) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  });
}

}  // namespace quorvix::cli
