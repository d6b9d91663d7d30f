// The command line as a user meets it: text read by one rule whatever its
// encoding, results in the encoding they need, exit statuses, standard input,
// parameters, and messages that say what and where.
#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "platform/rtl/sysutils/codepage.h"

namespace quorvix::e2e {
namespace {

namespace fs = std::filesystem;

// Drives the command line through its arguments and checks stdout, stderr and exit status
// together. Before each test SetUp writes small scripts and data files under dir, where run
// resolves the relative names in the arguments. The first test walks a table of single commands;
// later ones cover the help text and jobs of several steps, such as running an image after its
// sources are gone or comparing two encodings of one input. Text output is expected in UTF-8
// unless a row asks for cp1252 or the XML declares another encoding.
class CliBehaviour : public CliTest {
protected:
  void SetUp() override {
    // The brackets tell an empty input, printed as [], from no output at all. Progress writes to
    // stderr, so a row that expects a silent stderr has to pass -q.
    writeFile(dir + "echo.txt", "begin Progress('p'); Output := '[' + Input + ']'; end.");
    writeFile(dir + "in-1252.txt", "a\xE7\xE3o");
    writeFile(dir + "in-utf8.txt", "a\xC3\xA7\xC3\xA3o");
    writeFile(dir + "in-bom.txt", "\xEF\xBB\xBF" "a\xC3\xA7\xC3\xA3o");
    // The explicit length of 10 is needed because the text holds zero bytes, at which a plain C
    // string would end: 2 for the byte order mark and 2 for each of 4 characters. The literal is
    // split before the a, a hex digit that would otherwise join the escape.
    writeFile(dir + "in-utf16.txt", std::string("\xFF\xFE" "a\0\xE7\0\xE3\0o\0", 10));
    writeFile(dir + "in-mixed.txt", "x\na\xC3\xA7\xE3o");
    writeFile(dir + "in-cjk.txt", "l1\n\xE4\xB8\xAD");
    writeFile(dir + "ola-1252.txt", "begin Output := 'Ol\xE1'; end.");
    writeFile(dir + "ola-utf8.txt", "begin Output := 'Ol\xC3\xA1'; end.");
    writeFile(dir + "inc/lib.inc", "function Acento: string; begin Result := '\xE7'; end;\n");
    writeFile(dir + "inc/lib8.inc", "function Acento8: string; begin Result := '\xC3\xA3'; end;\n");
    writeFile(dir + "inc/main.txt", "{$I lib.inc}\n{$I lib8.inc}\nbegin Output := Acento + Acento8; end.");
    // Byte 80 is the euro sign in Windows-1252 and does not exist in ISO-8859-1, so the output
    // holds it as the numeric character reference 8364, while E1 stays one byte.
    writeFile(dir + "xml-latin1.txt",
              "begin Output := '<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>Ol\xE1 \x80</a>'; end.");
    writeFile(dir + "xml-utf8.txt", "begin Output := '<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>Ol\xE1</a>'; end.");
    // Both values show up in the progress prefix: with --param Cidade=C the row expects [C - B],
    // Cidade overridden and Metodo kept from the file.
    writeFile(dir + "params.txt", "Cidade=A\r\nMetodo=B\r\n");
    writeFile(dir + "fail.txt", "begin\n  RaiseException('falhou');\nend.");
    writeFile(dir + "bad.txt", "begin\n  nope;\nend.");
    writeFile(dir + "junk.bin", "not an image");
    writeFile(dir + "trace.txt", "begin OutputDebugString('rastro'); end.");
    writeFile(dir + "broken.xml", "<a><b></a>");
    // Well-formed but with a root the schema rejects, so validation ends with status 3; broken.xml
    // already fails at parsing.
    writeFile(dir + "other.xml", "<?xml version=\"1.0\"?><Outro/>");
  }
};

// stdout exactly ("*": anything; "~text": holds text); stderr holds errHas ("" = stderr empty).
struct Case {
  const char* what;
  std::vector<std::string> args;
  std::string stdinFile;
  // A ~ or * loosens only this check; status is still compared exactly. errHas is a substring, so
  // stderr may hold more around it.
  std::string out;
  std::string errHas;
  int status;
};

TEST_F(CliBehaviour, CommandsAsATable) {
  const std::string acao = "[a\xC3\xA7\xC3\xA3o]";
  // A warning comes through even with -q, as the mixed and U+4E2D rows show. Forcing cp1252 on
  // UTF-8 input reads each byte as a character: C3 A7 becomes two, written back as C3 83 C2 A7. In
  // the batch row none.xml cannot be read and broken.xml is invalid; both are reported and the
  // status is 4, not 3.
  const std::vector<Case> cases = {
      // One reading rule for every text input.
      {"Windows-1252 input", {"run", "echo.txt", "--input", "in-1252.txt", "-q"}, "", acao, "", 0},
      {"UTF-8 input", {"run", "echo.txt", "--input", "in-utf8.txt", "-q"}, "", acao, "", 0},
      {"UTF-8 with BOM", {"run", "echo.txt", "--input", "in-bom.txt", "-q"}, "", acao, "", 0},
      {"UTF-16 with BOM", {"run", "echo.txt", "--input", "in-utf16.txt", "-q"}, "", acao, "", 0},
      {"mixed: stray bytes as Windows-1252, warned with the line",
       {"run", "echo.txt", "--input", "in-mixed.txt", "-q"}, "", "[x\na\xC3\xA7\xC3\xA3o]",
       "quorvix: warning: in-mixed.txt:2: bytes that are not UTF-8", 0},
      {"a character outside Windows-1252 is reported once",
       {"run", "echo.txt", "--input", "in-cjk.txt", "-q"}, "", "[l1\n?]",
       "quorvix: warning: in-cjk.txt:2: character U+4E2D has no Windows-1252 form", 0},
      {"--input-encoding forces", {"run", "echo.txt", "--input", "in-utf8.txt", "--input-encoding", "cp1252", "-q"},
       "", "[a\xC3\x83\xC2\xA7\xC3\x83\xC2\xA3o]", "", 0},
      {"unknown encoding", {"run", "echo.txt", "--input-encoding", "latin9"}, "", "", "unknown encoding latin9", 2},
      {"Windows-1252 script", {"run", "ola-1252.txt"}, "", "Ol\xC3\xA1", "", 0},
      {"UTF-8 script", {"run", "ola-utf8.txt"}, "", "Ol\xC3\xA1", "", 0},
      {"include files of either encoding", {"run", "inc/main.txt"}, "", "\xC3\xA7\xC3\xA3", "", 0},
      // Output encodings: text as asked, XML as it declares.
      {"--output-encoding cp1252", {"run", "ola-utf8.txt", "--output-encoding", "cp1252"}, "", "Ol\xE1", "", 0},
      {"XML written as declared", {"run", "xml-latin1.txt"}, "", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>Ol\xE1 &#8364;</a>", "", 0},
      {"XML declaring UTF-8 stays UTF-8", {"run", "xml-utf8.txt", "--output-encoding", "cp1252"}, "",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>Ol\xC3\xA1</a>", "", 0},
      // Parameters and standard input.
      {"--param overrides --params-file", {"run", "echo.txt", "--params-file", "params.txt", "--param", "Cidade=C"},
       "", "[]", "[C - B] p\n", 0},
      {"- is standard input", {"run", "echo.txt", "--input", "-", "-q"}, "in-1252.txt", acao, "", 0},
      {"- twice", {"run", "echo.txt", "--input", "-", "--params-file", "-"}, "", "", "standard input", 2},
      {"compile - needs -o", {"compile", "-"}, "ola-1252.txt", "", "compile - needs -o", 2},
      {"-q silences progress", {"run", "echo.txt", "-q"}, "", "[]", "", 0},
      {"--verbose turns on the trace", {"run", "trace.txt", "--verbose"}, "", "", "rastro\n", 0},
      {"no trace without it", {"run", "trace.txt"}, "", "", "", 0},
      // Usage.
      {"help of a command", {"help", "run"}, "", "*", "", 0},
      {"help UNKNOWN", {"help", "frobnicate"}, "", "", "unknown command 'frobnicate'", 2},
      // Exit statuses and the CLI's own file errors.
      {"input not found", {"run", "echo.txt", "--input", "none.txt"}, "", "",
       "quorvix: Arquivo n\xC3\xA3o encontrado: none.txt\n", 4},
      {"input is a folder", {"run", "echo.txt", "--input", "inc"}, "", "",
       "quorvix: inc \xC3\xA9 uma pasta, n\xC3\xA3o um arquivo\n", 4},
      {"script not found", {"run", "none.txt"}, "", "", "quorvix: Arquivo n\xC3\xA3o encontrado: none.txt\n", 4},
      // Messages: prefix, line breaks, the path involved.
      {"a run-time error names the script",
       {"run", "fail.txt"}, "", "",
       "quorvix: Erro durante a execu\xC3\xA7\xC3\xA3o do script. Mensagem do parser:\n[Runtime error] (2:3): Exception: falhou\n"
       "arquivo: fail.txt\n", 1},
      {"a compile error names the script", {"compile", "bad.txt"}, "", "", "\narquivo: bad.txt\n", 1},
      {"an image error names the image", {"run-compiled", "junk.bin"}, "", "", ": junk.bin\n", 1},
      {"the script folder is named",
       {"execute", "--scripts", "none", "--xsd", ".", "--load", "a", "--output", "b"}, "", "",
       "quorvix: Diret\xC3\xB3rio dos scripts inv\xC3\xA1lido ou inexistente: none\n", 1},
      {"the schema folder is named",
       {"execute", "--scripts", ".", "--xsd", "nowhere", "--load", "echo", "--output", "echo"}, "", "",
       "quorvix: Diret\xC3\xB3rio dos schemas XML inv\xC3\xA1lido ou inexistente: nowhere\n", 1},
      {"tables: a missing mapping section",
       {"tables", "--mapping", examples + "mapping.ini", "--section", "Nada"}, "", "",
       "Se\xC3\xA7\xC3\xA3o [Nada] n\xC3\xA3o encontrada no arquivo de mapeamento", 1},
      {"convert: a missing mapping section",
       {"convert", "--mapping", examples + "mapping.ini", "--section", "Nada", "--from", "tx2", examples + "lote.tx2"},
       "", "", "Se\xC3\xA7\xC3\xA3o [Nada] n\xC3\xA3o encontrada no arquivo de mapeamento", 1},
      {"validate: every document of a batch, each reason with file and line",
       {"validate", "--xsd", examples + "schemas/rps.xsd", "none.xml", "broken.xml"}, "",
       "~broken.xml: invalid\n  broken.xml:1: not well-formed: ", "quorvix: Arquivo n\xC3\xA3o encontrado: none.xml\n", 4},
      {"validate: an invalid document", {"validate", "--xsd", examples + "schemas/rps.xsd", "other.xml"}, "",
       "~other.xml: invalid\n  other.xml:1: ", "", 3},
      {"validate: a schema that does not compile", {"validate", "--xsd", "broken.xml", "other.xml"}, "", "", "broken.xml",
       5},
      {"validate: schema not found", {"validate", "--xsd", "none.xsd", "in-1252.txt"}, "", "",
       "quorvix: Arquivo n\xC3\xA3o encontrado: none.xsd\n", 4},
  };
  for (const Case& c : cases) {
    const CliResult r = run(c.args, c.stdinFile.empty() ? "" : dir + c.stdinFile);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
    if (c.out.rfind("~", 0) == 0) {
      EXPECT_NE(r.out.find(c.out.substr(1)), std::string::npos) << c.what << "\n" << r.out;
    } else if (c.out != "*") {
      EXPECT_EQ(r.out, c.out) << c.what;
    }
    // An empty errHas demands silence, so a stray warning fails a row even when its output is
    // right.
    if (c.errHas.empty()) {
      EXPECT_EQ(r.err, "") << c.what;
    } else {
      EXPECT_NE(r.err.find(c.errHas), std::string::npos) << c.what << "\n" << r.err;
    }
  }
}

TEST_F(CliBehaviour, HelpListsTheExitStatuses) {
  const CliResult r = run({"--help"});
  ASSERT_EQ(r.status, 0);
  // The line for status 1 has no closing line break, so more text may follow it; the other five
  // must end where they do here.
  for (const char* line : {"  0  success\n", "  1  the operation failed", "  2  usage error\n",
                           "  3  a document is invalid or a signature does not verify\n",
                           "  4  an input could not be read\n", "  5  a schema could not be compiled\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

// A script folder in Windows-1252 and one in UTF-8 convert alike; images are
// written beside the sources unless --no-images.
TEST_F(CliBehaviour, ScriptFoldersOfEitherEncoding) {
  struct Folder {
    const char* name;
    std::string accent;  // "ção" in the folder's encoding
  };
  for (const Folder& f : {Folder{"f1252", "\xE7\xE3o"}, Folder{"futf8", "\xC3\xA7\xC3\xA3o"}}) {
    const std::string d = dir + f.name + "/";
    // The accent reaches the output by three routes: from this include through parameter X, from
    // the input file, and from the literal in gera. The expected text shows them in that order.
    writeFile(d + "comum.inc", "function Sufixo: string; begin Result := '" + f.accent + "'; end;\n");
    writeFile(d + "carrega.txt", "{$I comum.inc}\nbegin Params.Values['X'] := 'a' + Sufixo; end.");
    writeFile(d + "gera.txt", "begin Output := Params.Values['X'] + ' ' + Input + ' ' + '" + f.accent + "'; end.");
    // false has to run first: gera.bin stays on disk once written, so the reverse order would find
    // it after the --no-images pass. The last pass also leaves the images that the run without
    // sources needs.
    for (bool images : {false, true}) {
      std::vector<std::string> args = {"execute", "--scripts", d, "--xsd", d, "--load", "carrega", "--output",
                                       "gera", "--input", "in-1252.txt"};
      if (!images) args.push_back("--no-images");
      const CliResult r = run(args);
      EXPECT_EQ(r.status, 0) << f.name << r.err;
      EXPECT_EQ(r.out, "a\xC3\xA7\xC3\xA3o a\xC3\xA7\xC3\xA3o \xC3\xA7\xC3\xA3o") << f.name << images;
      EXPECT_EQ(fs::exists(d + "gera.bin"), images) << f.name;
    }
    // The image keeps the accents: run without the sources.
    fs::remove(d + "carrega.txt");
    fs::remove(d + "gera.txt");
    // No --input here, so the text between the two separators is empty: hence the double space in
    // the expected output.
    const CliResult r = run({"execute", "--scripts", d, "--xsd", d, "--load", "carrega", "--output", "gera"});
    EXPECT_EQ(r.status, 0) << f.name << r.err;
    EXPECT_EQ(r.out, "a\xC3\xA7\xC3\xA3o  \xC3\xA7\xC3\xA3o") << f.name;
  }
  // compile then run-compiled: the same text as run.
  ASSERT_EQ(run({"compile", "ola-1252.txt", "-o", "ola.bin"}).status, 0);
  EXPECT_EQ(run({"run-compiled", "ola.bin"}).out, "Ol\xC3\xA1");
}

// A Windows-1252 TX2 converts with every accent by default; the output ends
// with a line break; --indent puts one element on a line.
TEST_F(CliBehaviour, ConvertAWindows1252Tx2) {
  // Makes the Windows-1252 twin of the UTF-8 sample. The comparison of whole outputs further down
  // relies on the sample using only characters that have a Windows-1252 form.
  writeFile(dir + "lote-1252.tx2", Utf8ToAnsi(readFile(examples + "lote.tx2")));
  const std::vector<std::string> base = {"convert", "--mapping", examples + "mapping.ini", "--section", "Config",
                                         "--from", "tx2"};
  std::vector<std::string> args = base;
  args.push_back("lote-1252.tx2");
  CliResult r = run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  // Unlike the mixed file in the table, a file wholly in Windows-1252 is read without a warning.
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("<RazaoSocial>A\xC3\xA7ougue Bom Pre\xC3\xA7o</RazaoSocial>"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.back(), '\n');
  std::vector<std::string> utf8 = base;
  utf8.push_back(examples + "lote.tx2");
  EXPECT_EQ(run(utf8).out, r.out);
  args.push_back("--indent");
  const CliResult indented = run(args);
  ASSERT_EQ(indented.status, 0) << indented.err;
  // Two spaces per level: Rps sits one level below the root and Numero two.
  EXPECT_NE(indented.out.find("\n  <Rps>\n    <Numero>"), std::string::npos) << indented.out;
}

}  // namespace
}  // namespace quorvix::e2e
