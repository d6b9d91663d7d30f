// quorvix check: what a layout folder would fail on, found before a conversion
// runs: scripts that do not compile, include files and schemas not found,
// mapping sections that name no schema or element, mapped XPaths no table
// field has, names mapped twice, and what breaks when a folder written on
// Windows moves here (drive and share paths, names found only by the
// case-insensitive fallback, UTF-8 text where Windows-1252 is read).
#include "check.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "errors/zelException.h"
#include "host/zelConverter.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/paths.h"
#include "platform/rtl/classes/regex.h"
#include "platform/rtl/sysutils/codepage.h"
#include "xsd/zelXsdCustomDataset.h"
#include "xsd/zelXsdFields.h"

namespace quorvix::cli {
namespace {

namespace fs = std::filesystem;

// Same number as kExitInvalid in cli.h, so scripts that call the tool see 3 for a bad document and
// for a bad layout alike.
constexpr int kExitFindings = 3;

// Splits at CR LF, bare CR or bare LF and keeps blank lines, so index + 1 is the line number the
// findings print. "a\r\n\r\nb" gives "a", "" and "b"; a break at the very end adds no empty line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
    // CR LF counts as one break. Without this step each Windows line would be followed by an empty
    // one and the line numbers would double.
    if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes from 0x80 up have where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  // Text of blanks only must end here, since b would be npos and substr would throw.
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' || dir.back() == '\\' ? dir + name : dir + "/" + name;
}

// A name as the Linux file system sees it without the case-insensitive
// fallback: drive and share names under the drives root, '\' as '/'.
std::string exactPath(const std::string& name) {
  // "c:\in\a.xsd" becomes DrivesRoot() + "/C//in/a.xsd" (the doubled slash means nothing to Linux)
  // and "\\srv\data\a.xsd" becomes DrivesRoot() + "/UNC/srv/data/a.xsd". Other names only have
  // their backslashes turned.
  std::string p = name;
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':')
    p = DrivesRoot() + "/" + static_cast<char>(std::toupper(static_cast<unsigned char>(p[0]))) + "/" + p.substr(2);
  else if (p.rfind("\\\\", 0) == 0 || p.rfind("//", 0) == 0)
    p = DrivesRoot() + "/UNC/" + p.substr(2);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// One well-formed UTF-8 sequence of two or more bytes starts at i.
bool utf8SequenceAt(const std::string& s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte tells how many bytes must follow. Plain ASCII, continuation bytes, C0, C1 and F5
  // upwards give 0 and start no sequence. Windows-1252 "été" is E9 74 E9: E9 asks for two
  // continuation bytes, 74 is none, so it is not taken for UTF-8.
  const std::size_t follow = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
  if (follow == 0 || i + follow >= s.size()) return false;
  for (std::size_t k = 1; k <= follow; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
  return true;
}

class Checker {
public:
  Checker(std::string scriptDir, std::string mapping, std::string xsdDir)
      : scriptDir_(std::move(scriptDir)), mapping_(std::move(mapping)), xsdDir_(std::move(xsdDir)) {}

  std::vector<LayoutFinding> run() {
    if (!DirectoryExists(scriptDir_)) add(scriptDir_, 0, "script folder not found");
    else checkScripts();
    // An empty name means that no mapping file was given, which is no finding.
    if (!mapping_.empty()) {
      if (!FileExists(mapping_)) add(mapping_, 0, "mapping file not found");
      else checkMapping();
    }
    // The text is the last sort key so that equal findings end up side by side; std::unique
    // removes neighbours only.
    std::sort(found_.begin(), found_.end(), [](const LayoutFinding& a, const LayoutFinding& b) {
      return a.file != b.file ? a.file < b.file : a.line != b.line ? a.line < b.line : a.text < b.text;
    });
    // Two message sections over one field section find its faults once.
    found_.erase(std::unique(found_.begin(), found_.end(),
                             [](const LayoutFinding& a, const LayoutFinding& b) {
                               return a.file == b.file && a.line == b.line && a.text == b.text;
                             }),
                 found_.end());
    return found_;
  }

private:
  void add(const std::string& file, int line, std::string text) { found_.push_back({file, line, std::move(text)}); }

  // ---- text of any file the engine reads ---------------------------------
  void checkText(const std::string& file, const std::vector<std::string>& lines, bool literalsOnly) {
    static const TRegularExpression drive(R"((^|[^A-Za-z0-9_])([A-Za-z]):[\\/])");
    // Only a pair of backslashes starts a share, so the "//" of a URL is not taken for one. Groups
    // 1 and 2 are the server and the share.
    static const TRegularExpression share(R"(\\\\([^\\/'"\s]+)[\\/]([^\\/'"\s]+))");
    for (std::size_t n = 0; n < lines.size(); ++n) {
      const std::string& line = lines[n];
      // One finding a line is enough, hence the break after the first sequence.
      for (std::size_t i = 0; i < line.size(); ++i)
        if (static_cast<unsigned char>(line[i]) >= 0x80 && utf8SequenceAt(line, i)) {
          add(file, static_cast<int>(n + 1), "UTF-8 text; the engine reads this file as Windows-1252");
          break;
        }
      // Paths are looked for in string literals of scripts and in mapping values.
      std::string scanned;
      // Everything outside quotes turns into blanks, and so do the quotes: a drive letter opening
      // a literal then follows a blank, which the drive pattern accepts. A doubled quote inside a
      // literal switches the state off and on again, so the text after it still counts as literal.
      // The state starts anew on each line.
      if (literalsOnly) {
        bool in = false;
        for (char c : line) {
          if (c == '\'') in = !in, scanned += ' ';
          else scanned += in ? c : ' ';
        }
      } else {
        scanned = line;
      }
      TRegexMatch m;
      if (drive.Match(scanned, m)) {
        const std::string letter = m.Text(2);
        // Drive folders are looked up under an upper-case letter, as in exactPath; the message
        // keeps the letter as it was written.
        const std::string root = DrivesRoot() + "/" + static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
        if (!DirectoryExists(root))
          add(file, static_cast<int>(n + 1), "drive " + letter + ": has no folder " + root + " (QUORVIX_DRIVES)");
      }
      if (share.Match(scanned, m)) {
        const std::string root = DrivesRoot() + "/UNC/" + m.Text(1) + "/" + m.Text(2);
        if (!DirectoryExists(root))
          add(file, static_cast<int>(n + 1), "share \\\\" + m.Text(1) + "\\" + m.Text(2) + " has no folder " + root +
                                                 " (QUORVIX_DRIVES)");
      }
    }
  }

  // A file named in `file` at `line`: missing, or found only by ignoring case.
  bool checkNamed(const std::string& file, int line, const std::string& what, const std::string& path) {
    // The exact name is tried before FileExists, whose fallback ignores case; asked the other way
    // round, a name with wrong letter case would go unnoticed. A folder of that name does not
    // count as the file. A name found by the fallback still returns true, so the caller goes on to
    // use the file.
    if (fs::exists(exactPath(path)) && !fs::is_directory(exactPath(path))) return true;
    if (FileExists(path)) {
      add(file, line, what + " '" + path + "' is found only by ignoring letter case");
      return true;
    }
    add(file, line, what + " '" + path + "' not found");
    return false;
  }

  // ---- scripts --------------------------------------------------------------
  void checkScripts() {
    static const TRegularExpression include(R"(\{\$(?:I|INCLUDE)\s+([^}\s]+)\s*\})", TRegexOptions{true});
    std::vector<std::string> names;
    // Reads the folder itself and not its subfolders. Files ending in .inc have their text and
    // includes checked here, but are compiled only as part of the scripts that include them.
    for (const auto& entry : fs::directory_iterator(exactPath(scriptDir_))) {
      const std::string ext = lower(entry.path().extension().string());
      if (entry.is_regular_file() && (ext == ".txt" || ext == ".inc")) names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order; sorting sends the scripts through the one converter
    // below in the same order each time.
    std::sort(names.begin(), names.end());
    std::set<std::string> missingIncludeIn;
    for (const std::string& name : names) {
      const std::string file = joinPath(scriptDir_, name);
      const std::vector<std::string> lines = linesOf(ReadFileBytes(file));
      checkText(file, lines, true);
      for (std::size_t n = 0; n < lines.size(); ++n) {
        TRegexMatch m;
        const std::string& line = lines[n];
        // One line can hold several include directives, so each search starts where the last match
        // ended.
        for (std::size_t from = 0; include.Match(line, m, from); from = m.Position() + m.Length()) {
          std::string inc = m.Text(1);
          // The pattern's name group keeps the quotes, so 'a.inc' is cut to a.inc before the
          // folder is put in front.
          if (inc.size() >= 2 && inc.front() == '\'' && inc.back() == '\'') inc = inc.substr(1, inc.size() - 2);
          if (!checkNamed(file, static_cast<int>(n + 1), "include file", joinPath(scriptDir_, inc)))
            missingIncludeIn.insert(name);
        }
      }
    }
    // Compiled in the converter's environment, includes from the folder; a
    // script whose include is missing was reported above already.
    TzelConverter conv;
    conv.SetPathScript(scriptDir_);
    static const TRegularExpression message(R"(\[Error\] ([^(\s]*)\((\d+):(\d+)\): (.*))");
    for (const std::string& name : names) {
      if (lower(fs::path(name).extension().string()) != ".txt" || missingIncludeIn.count(name)) continue;
      const std::string file = joinPath(scriptDir_, name);
      try {
        conv.CompileScript(ReadFileBytes(file));
      } catch (const Exception& e) {
        bool any = false;
        for (const std::string& l : linesOf(e.Message())) {
          TRegexMatch m;
          if (!message.Match(l, m)) continue;
          const std::string module = m.Text(1);
          // An error inside an include is filed under the include, with the compiled script named
          // in the text. Two scripts failing on the same include line therefore give two findings,
          // which the removal of duplicates in run() keeps apart.
          const std::string where = module.empty() ? file : joinPath(scriptDir_, module);
          add(where, std::stoi(m.Text(2)), "does not compile: " + m.Text(4) + (module.empty() ? "" : " (in " + name + ")"));
          any = true;
        }
        if (!any) add(file, 0, "does not compile: " + e.Message());
      }
    }
  }

  // ---- mapping file ---------------------------------------------------------
  struct Entry {
    std::string key, value;
    int line;
  };
  struct Section {
    std::string name;
    int line;
    std::vector<Entry> entries;
    // Keys match in any letter case and the first of several equal keys wins. The pointer leads
    // into entries and holds only while that vector is unchanged.
    const Entry* find(const std::string& key) const {
      for (const Entry& e : entries)
        if (lower(e.key) == lower(key)) return &e;
      return nullptr;
    }
  };

  // Parses the file into sections first, then looks for clashing section names, then for repeated
  // keys, and last checks the sections that describe a message. The later passes need the complete
  // list, because a message's field section may stand anywhere in the file.
  void checkMapping() {
    const std::vector<std::string> lines = linesOf(ReadFileBytes(mapping_));
    checkText(mapping_, lines, false);
    std::vector<Section> sections;
    for (std::size_t n = 0; n < lines.size(); ++n) {
      const std::string line = trim(lines[n]);
      if (line.empty() || line[0] == ';') continue;
      if (line.front() == '[' && line.back() == ']') {
        sections.push_back({line.substr(1, line.size() - 2), static_cast<int>(n + 1), {}});
        continue;
      }
      // Only the first "=" divides key and value, so a value may contain more of them. Lines
      // without "=" and entries before the first section header are passed over.
      const auto eq = line.find('=');
      if (eq == std::string::npos || sections.empty()) continue;
      sections.back().entries.push_back({trim(line.substr(0, eq)), trim(line.substr(eq + 1)), static_cast<int>(n + 1)});
    }
    // Ini readers find a section whatever its letter case, the mapping table
    // only as written: two names that differ in case are read as one or two.
    std::map<std::string, const Section*> names;
    for (const Section& s : sections) {
      // emplace leaves the first section of a name in place, so later ones are reported against
      // its line. The map points into sections, which must not grow from here on.
      auto [at, fresh] = names.emplace(lower(s.name), &s);
      if (!fresh)
        add(mapping_, s.line, "[" + s.name + "] differs from [" + at->second->name + "] (line " +
                                  std::to_string(at->second->line) + ") only in letter case");
    }
    for (const Section& s : sections) {
      // Made anew for each section: the same key in two sections is no repeat. A third occurrence
      // is again reported against the first line, not the second.
      std::map<std::string, int> seen;
      for (const Entry& e : s.entries) {
        auto [at, fresh] = seen.emplace(lower(e.key), e.line);
        if (!fresh)
          add(mapping_, e.line, "[" + s.name + "] " + e.key + " is mapped twice (first on line " + std::to_string(at->second) + ")");
      }
    }
    const std::string xsdDir = xsdDir_.empty() ? ExtractFilePath(mapping_) : xsdDir_;
    for (const Section& s : sections) {
      const Entry* xsd = s.find("XsdFile");
      const Entry* element = s.find("XSDElementName");
      // A section with neither key does not describe a message, so nothing is required of it; one
      // of the two keys is enough to make the other one due.
      if (!xsd && !element) continue;
      // Both keys are looked at before giving up, so a missing schema and a missing element name
      // are reported in one run.
      bool ok = true;
      if (!xsd || xsd->value.empty()) {
        // An empty entry is reported on its own line, an absent one on the line of the section
        // header.
        add(mapping_, xsd ? xsd->line : s.line, "[" + s.name + "] has no XsdFile");
        ok = false;
      } else if (!checkNamed(mapping_, xsd->line, "[" + s.name + "] XsdFile", HasDrivePart(xsd->value) ? xsd->value : joinPath(xsdDir, xsd->value))) {
        ok = false;
      }
      if (!element || element->value.empty()) {
        add(mapping_, element ? element->line : s.line, "[" + s.name + "] has no XSDElementName");
        ok = false;
      }
      // ok still being true also means that xsd and element are not null, which the dereferences
      // here rely on.
      if (ok) checkTables(s, sections, HasDrivePart(xsd->value) ? xsd->value : joinPath(xsdDir, xsd->value), *element);
    }
  }

  // The tables of a message, generated as the converter would, and the XPaths
  // of its field section held against their fields.
  void checkTables(const Section& config, const std::vector<Section>& sections, const std::string& xsd,
                   const Entry& element) {
    // A new generator for each message section, so no tables or settings carry over from the one
    // before. The settings go in before CreateXsdDataSet builds the tables.
    TzelCustomXsdDataset generator;
    try {
      generator.SetMappingFileName(ExpandFileName(mapping_));
      TStringList ignored;
      ignored.SetDelimiter(';');
      ignored.SetQuoteChar('"');
      if (const Entry* e = config.find("IgnoredXPaths")) ignored.SetDelimitedText(e->value);
      generator.SetIgnoredXPaths(ignored);
      if (const Entry* e = config.find("XSDStartNode")) generator.SetStartNode(e->value);
      generator.SetXsdFile(ExpandFileName(xsd));
      generator.CreateXsdDataSet(element.value);
    } catch (const Exception& e) {
      // A failure in any of the steps above, loading the schema included, is placed on the
      // XSDElementName line, and the XPaths are then not compared.
      add(mapping_, element.line, "[" + config.name + "] XSDElementName " + element.value + ": " + e.Message());
      return;
    }
    if (!generator.DsPrincipal()) return;
    // Pools the XPaths of all fields in all tables, as a field can have several: a mapped XPath is
    // accepted whichever table holds it.
    std::set<std::string> paths;
    TzelXsdDatasetList& list = generator.DataSetList();
    for (int i = 0; i < list.Count(); ++i)
      for (TField* field : list.Items(i)->Fields())
        if (IzelXSDField* x = XsdFieldOf(field))
          for (int k = 0; k < x->GetXPath().Count(); ++k) paths.insert(x->GetXPath().Strings(k));
    const std::string main = generator.DsPrincipal()->Name();
    for (const Section& s : sections) {
      // The field section bears the name of the principal table in exactly the same letter case,
      // unlike the keys, which ignore case.
      if (s.name != main) continue;
      for (const Entry& e : s.entries) {
        std::size_t pos = 0;
        // A value is a list divided by commas. For "a/b,c" (5 characters) pos goes 0, 4, 6 and the
        // loop ends past the size. An empty value takes one turn, yields an empty XPath and
        // reports nothing.
        while (pos <= e.value.size()) {
          std::size_t comma = e.value.find(',', pos);
          if (comma == std::string::npos) comma = e.value.size();
          const std::string xpath = trim(e.value.substr(pos, comma - pos));
          if (!xpath.empty() && !paths.count(xpath))
            add(mapping_, e.line, "[" + s.name + "] " + e.key + ": " + xpath + " matches no field of the tables of " +
                                      element.value);
          pos = comma + 1;
        }
      }
    }
  }

  std::string scriptDir_, mapping_, xsdDir_;
  // In the order of discovery until run() sorts it.
  std::vector<LayoutFinding> found_;
};

int cmdCheck(const Options& o) {
  noPositionals(o);
  const std::string scripts = fileName(o.required("--scripts"));
  // one() is tested for null here: both options may be left out, and checkLayout then gets an
  // empty name.
  const std::string* mapping = o.one("--mapping");
  const std::string* xsd = o.one("--xsd");
  const std::vector<LayoutFinding> found =
      checkLayout(scripts, mapping ? fileName(*mapping) : "", xsd ? fileName(*xsd) : "");
  std::string out;
  // A finding about a whole file prints as FILE:0:, so each line keeps the same FILE:LINE: shape.
  for (const LayoutFinding& f : found) out += f.file + ":" + std::to_string(f.line) + ": " + f.text + "\n";
  printAnsi(out);
  return found.empty() ? kExitOk : kExitFindings;
}

}  // namespace

std::vector<LayoutFinding> checkLayout(const std::string& scriptDir, const std::string& mappingFile,
                                       const std::string& xsdDir) {
  // The Checker lives for this call only, so two calls share no findings.
  return Checker(scriptDir, mappingFile, xsdDir).run();
}

std::vector<Command> layoutCheckCommands() {
  // The three lists after the help text are the valued, repeatable and flag options, in the order
  // of Command's members. The options cmdCheck asks for stand in the first.
  return {
      {"check", "Layouts", "check a layout folder (scripts, mapping file, schemas) before it runs",
       "usage: quorvix check --scripts DIR [--mapping FILE] [--xsd DIR]\n"
       "  Reads the folder as the converter would and prints one line per finding,\n"
       "  FILE:LINE: what is wrong. Scripts (.txt) are compiled with their includes;\n"
       "  the mapping file's sections that name XsdFile or XSDElementName have their\n"
       "  tables generated (XsdFile relative to --xsd, else to the mapping file's\n"
       "  folder) and the XPaths of the field section are held against them.\n"
       "  Also reported: names mapped twice in a section, drive letters and shares\n"
       "  with no folder under $QUORVIX_DRIVES, names found only by ignoring letter\n"
       "  case, and UTF-8 text in files read as Windows-1252.\n"
       "  Exit status: 0 nothing found, 3 findings, 2 usage error.\n",
       {"--scripts", "--mapping", "--xsd"},
       {},
       {},
       cmdCheck},
  };
}

}  // namespace quorvix::cli
