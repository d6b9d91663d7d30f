// The quorvix command-line host, run as a process: the example conversion,
// exit codes, encodings, progress on stderr, images, checks.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

// The -1 cannot be mistaken for an exit code, which lies between 0 and 255.
struct Result {
  int status = -1;
  std::string out, err;
};

using quorvix::testsupport::readFile;
using quorvix::testsupport::writeFile;

// Gives each test a scratch folder and the path of the examples. run() leaves the working
// directory alone, so the tests put dir in front of the files they mean to create or read.
class Cli : public ::testing::Test {
protected:
  Cli() {
    dir = quorvix::testsupport::scratchDir();
    const char* src = std::getenv("QUORVIX_SOURCE_DIR");
    examples = std::string(src ? src : ".") + "/examples/";
  }
  // Runs quorvix with args; stdin from a file when given.
  Result run(const std::vector<std::string>& args, const std::string& stdinFile = "") {
    Result r;
    // Each run truncates and reuses these two files, so a test that needs earlier output keeps the
    // Result.
    const std::string out = dir + "stdout", err = dir + "stderr";
    pid_t pid = ::fork();
    if (pid == 0) {
      // The streams are reopened after the fork, which leaves the test process's own output
      // untouched; the new program inherits the redirected descriptors.
      std::freopen(out.c_str(), "w", stdout);
      std::freopen(err.c_str(), "w", stderr);
      // With /dev/null a command that reads stdin gets end of file at once instead of waiting on
      // the terminal.
      std::freopen(stdinFile.empty() ? "/dev/null" : stdinFile.c_str(), "r", stdin);
      // argv borrows the strings' own storage, which stays alive until exec replaces the process.
      // The null pointer at the end is what execv needs to find the end of the list.
      std::vector<char*> argv{const_cast<char*>(QUORVIX_CLI_PATH)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(QUORVIX_CLI_PATH, argv.data());
      // Reached only when execv fails. _Exit leaves without running the exit handlers the child
      // inherited from the test program, and 127 is a status no test here expects.
      std::_Exit(127);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    // Only a normal exit has a status to extract; a child killed by a signal is reported as -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
  }
  std::string dir, examples;
};

TEST_F(Cli, ExampleConversionProducesTheLotAndItValidates) {
  // execute leaves the compiled image beside the script, as the check for carrega_rps.bin below
  // shows, so it works on a copy and the examples folder stays as it was.
  fs::copy(examples + "scripts", dir + "scripts");
  Result r = run({"execute", "--scripts", dir + "scripts", "--xsd", examples + "schemas", "--load", "carrega_rps",
                  "--output", "gera_lote", "--input", examples + "entrada.tx2", "--param", "Cidade=Cx",
                  "--param", "Metodo=Lote", "-o", dir + "lote.xml"});
  ASSERT_EQ(r.status, 0) << r.err;
  // With -o the document goes to the file and stdout stays empty. Progress goes to stderr, each
  // line prefixed with the Cidade and Metodo parameters.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "[Cx - Lote] 2 RPS lidos\n[Cx - Lote] lote com 2 RPS gerado\n");
  const std::string xml = readFile(dir + "lote.xml");
  // Checks two things at once: accented letters come out as UTF-8, and the ampersand in the name
  // is escaped.
  EXPECT_NE(xml.find("<RazaoSocial>Padaria S\xC3\xA3o Jo\xC3\xA3o &amp; Filhos</RazaoSocial>"), std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<ValorTotal>1384.56</ValorTotal>"), std::string::npos) << xml;
  EXPECT_TRUE(fs::exists(dir + "scripts/carrega_rps.bin"));
  r = run({"validate", "--xsd", examples + "schemas/rps.xsd", "--ns", "http://example.org/quorvix/rps",
           dir + "lote.xml"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // A broken document is reported with its reasons and exit status 1.
  std::string bad = xml;
  // "<Numero>101" is 11 characters, 8 for the tag and 3 for the number. Only the value changes, so
  // the document stays well-formed and fails on the schema alone.
  bad.replace(bad.find("<Numero>101"), 11, "<Numero>abc");
  writeFile(dir + "bad.xml", bad);
  r = run({"validate", "--xsd", examples + "schemas/rps.xsd", "--ns", "http://example.org/quorvix/rps",
           dir + "lote.xml", dir + "bad.xml"});
  // One invalid document sets the status for the batch, yet the valid one still gets its own
  // verdict line.
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("bad.xml: invalid"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("lote.xml: valid"), std::string::npos) << r.out;
  // Without --ns the schema's own target namespace is taken.
  r = run({"validate", "--xsd", examples + "schemas/rps.xsd", dir + "lote.xml", dir + "bad.xml"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.out.find("lote.xml: valid"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("bad.xml: invalid"), std::string::npos) << r.out;
}

// Pins the statuses scripts can rely on: 2 for a command line that is wrong in itself, 4 for a
// file that cannot be found, 0 for help.
TEST_F(Cli, ExitCodesAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Usage errors come before file access: validate without a document gives 2 although x.xsd was
  // never written, while a correct run of missing.txt gives 4.
  const std::vector<Case> cases = {
      {{}, 2},
      {{"bogus"}, 2},
      {{"--help"}, 0},
      {{"execute", "--scripts", dir, "--xsd", dir, "--load", "a"}, 2},  // no --output
      {{"execute", "--frobnicate", "x"}, 2},
      {{"run"}, 2},
      {{"run", dir + "a.txt", dir + "b.txt"}, 2},
      {{"run", dir + "a.txt", "--param", "novalue"}, 2},
      {{"run", dir + "a.txt", "--encoding", "latin9"}, 2},
      {{"run", dir + "missing.txt"}, 4},
      {{"validate", "--xsd", dir + "x.xsd"}, 2},
  };
  // The script has to exist, so that the cases naming a.txt can fail on their options and not on a
  // missing file.
  writeFile(dir + "a.txt", "begin end.");
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(run(c.args).status, c.status) << joined;
  }
  for (const char* cmd : {"execute", "compile", "run-compiled", "run", "register", "unregister", "validate",
                          "verify-signature"}) {
    Result r = run({cmd, "--help"});
    EXPECT_EQ(r.status, 0) << cmd;
    // Searching backward from position 0 succeeds only if the output starts with the usage line.
    EXPECT_EQ(r.out.rfind(std::string("usage: quorvix ") + cmd, 0), 0u) << r.out;
  }
}

TEST_F(Cli, FailureDescriptionGoesToStderrNamingThePath) {
  Result r = run({"execute", "--scripts", dir + "none", "--xsd", dir, "--load", "a", "--output", "b"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quorvix: Diret\xC3\xB3rio dos scripts inv\xC3\xA1lido ou inexistente: " + dir + "none\n");
  EXPECT_EQ(r.out, "");
  // The script is in Windows-1252, with E7 E3 for the two accented letters. The check below
  // expects C3 A7 C3 A3, so messages are converted to UTF-8 on their way to stderr.
  writeFile(dir + "s.txt", "begin\n  RaiseException('falhou a\xE7\xE3o');\nend.");
  r = run({"execute", "--scripts", dir, "--xsd", dir, "--load", "s", "--output", "s", "--quiet"});
  EXPECT_EQ(r.status, 1);
  // Only the start is fixed, as the parser's message follows it. --quiet is given here and does
  // not silence the error.
  EXPECT_EQ(r.err.rfind("quorvix: Erro durante a execu\xC3\xA7\xC3\xA3o do script. Mensagem do parser:\n", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("falhou a\xC3\xA7\xC3\xA3o"), std::string::npos) << r.err;
}

TEST_F(Cli, EncodingsOfInputAndOutput) {
  // The brackets show exactly what the script received: a BOM left in the input would appear
  // between "[" and the text.
  writeFile(dir + "echo.txt", "begin Progress('p'); Output := '[' + Input + ']'; end.");
  // The literal is split after the BOM because "a" is a hexadecimal digit and would otherwise be
  // read as part of the last escape.
  writeFile(dir + "in-utf8.txt", "\xEF\xBB\xBF" "a\xC3\xA7\xC3\xA3o");  // with a BOM
  writeFile(dir + "in-1252.txt", "a\xE7\xE3o");
  Result r = run({"run", dir + "echo.txt", "--input", dir + "in-utf8.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "[a\xC3\xA7\xC3\xA3o]");
  // Neither Cidade nor Metodo was given, so both sides of the dash are empty.
  EXPECT_EQ(r.err, "[ - ] p\n");
  // --encoding applies to the input; stdout is UTF-8 as before. --quiet removes the progress line,
  // which leaves stderr empty.
  r = run({"run", dir + "echo.txt", "--input", dir + "in-1252.txt", "--encoding", "cp1252", "--quiet"});
  EXPECT_EQ(r.out, "[a\xC3\xA7\xC3\xA3o]");
  EXPECT_EQ(r.err, "");
  // stdin, parameters from a file and the command line, output to a file.
  writeFile(dir + "params.txt", "Cidade=Ita\xC3\xBA");
  r = run({"run", dir + "echo.txt", "--input", "-", "--params-file", dir + "params.txt", "--param", "Metodo=M",
           "-o", dir + "out.txt"},
          dir + "in-1252.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  // Cidade comes from the file and Metodo from the command line, so the two sources are merged.
  EXPECT_EQ(r.err, "[Ita\xC3\xBA - M] p\n");
  // No --encoding is given here. The input bytes E7 E3 are not valid UTF-8, since E7 needs
  // continuation bytes after it, and the text still arrives right.
  EXPECT_EQ(readFile(dir + "out.txt"), "[a\xC3\xA7\xC3\xA3o]");  // Windows-1252 bytes read as such
}

TEST_F(Cli, CompileAndRunCompiled) {
  // The include supplies the function the main script calls, so the image run below has to contain
  // it.
  writeFile(dir + "lib.inc", "function Dobro(const S: string): string; begin Result := S + S; end;\n");
  writeFile(dir + "s.txt", "{$I lib.inc}\nbegin Output := Dobro(Input); end.");
  Result r = run({"compile", dir + "s.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Without -o the image takes the script's name with .bin and is put in the same folder.
  ASSERT_TRUE(fs::exists(dir + "s.bin"));
  r = run({"compile", dir + "s.txt", "-o", dir + "other.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The two images are equal byte for byte, so nothing of the output name goes into them.
  EXPECT_EQ(readFile(dir + "s.bin"), readFile(dir + "other.bin"));
  writeFile(dir + "in.txt", "ab");
  r = run({"run-compiled", dir + "other.bin", "--input", dir + "in.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "abab");
  writeFile(dir + "bad.txt", "begin\n  nope;\nend.");
  r = run({"compile", dir + "bad.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("quorvix: Falha na compila\xC3\xA7\xC3\xA3o do script :\n", 0), 0u) << r.err;
  // A failed compilation leaves no image behind that run-compiled could pick up.
  EXPECT_FALSE(fs::exists(dir + "bad.bin"));
  // An image that uses Progress loads and reports its progress.
  writeFile(dir + "p.txt", "begin Progress('x'); end.");
  ASSERT_EQ(run({"compile", dir + "p.txt"}).status, 0);
  r = run({"run-compiled", dir + "p.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("] x"), std::string::npos) << r.err;
}

TEST_F(Cli, VerifySignatureOfCorpusDocuments) {
  const char* corpus = std::getenv("QUORVIX_CORPUS_DIR");
  const char* src = std::getenv("QUORVIX_SOURCE_DIR");
  const std::string signedDir =
      (corpus && *corpus ? std::string(corpus) : std::string(src ? src : ".") + "/tests/corpus") + "/signed/";
  const std::string good = signedDir + "31151210689455000110550010000035301000043728-procNFe.xml";
  const std::string tampered = signedDir + "31151210689455000110550010000035301000043728-procNFe.TAMPERED-vNF.xml";
  // Checked up front so that a missing sample stops the test with a clear reason instead of
  // looking like a failed verification.
  ASSERT_TRUE(fs::exists(good) && fs::exists(tampered)) << "signed samples missing in " << signedDir;
  Result r = run({"verify-signature", good});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The valid document comes first, so the 3 shows that the tampered one decides the status of the
  // batch.
  r = run({"verify-signature", good, tampered});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  // The failing rule is named.
  EXPECT_NE(r.out.find("TAMPERED-vNF.xml: signature NOT valid: the digest of reference"), std::string::npos) << r.out;
}

}  // namespace

namespace {

TEST_F(Cli, TablesAndConvertThroughTheConfiguredDataset) {
  Result r = run({"tables", "--mapping", examples + "mapping.ini", "--section", "Config"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("table LoteRps  xpath=(root)\n"), std::string::npos) << r.out;
  // Rps repeats inside LoteRps, so it is listed as a table of its own, tied to its master by
  // HANDLE.
  EXPECT_NE(r.out.find("table Rps  xpath=LoteRps/Rps  master=LoteRps (HANDLE)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  CnpjTomador  TZelXSDStringField  label=Cnpj  xpaths=LoteRps/Rps/Tomador/Cnpj\n"),
            std::string::npos);
  // The same tree from the schema element, with the generation history.
  Result s = run({"tables", "--xsd", examples + "schemas/rps.xsd", "--element", "LoteRps", "--history"});
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.out.find("table Rps  xpath=LoteRps/Rps"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("FIM DO DATASET LoteRps"), std::string::npos) << s.out;
  EXPECT_EQ(run({"tables", "--xsd", examples + "schemas/rps.xsd"}).status, 2);  // no --element
  // The two sources exclude each other. Neither file exists, and the answer is still 2 rather than
  // 4, so the conflict is found before anything is opened.
  EXPECT_EQ(run({"tables", "--mapping", "m.ini", "--xsd", "x.xsd"}).status, 2);
  EXPECT_EQ(run({"tables", "--mapping", dir + "none.ini", "--section", "Config"}).status, 4);

  // Covers the way from tx2 to XML; the result is validated against the schema and then used as
  // the input for the way back.
  r = run({"convert", "--mapping", examples + "mapping.ini", "--section", "Config", "--from", "tx2",
           examples + "lote.tx2", "-o", dir + "lote.xml"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string xml = readFile(dir + "lote.xml");
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><LoteRps xmlns=\"http://example.org/quorvix/rps\">", 0),
            0u)
      << xml;
  EXPECT_NE(xml.find("<RazaoSocial>A\xC3\xA7ougue Bom Pre\xC3\xA7o</RazaoSocial>"), std::string::npos) << xml;
  r = run({"validate", "--xsd", examples + "schemas/rps.xsd", "--ns", "http://example.org/quorvix/rps",
           dir + "lote.xml"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Back from the XML: the same document.
  r = run({"convert", "--mapping", examples + "mapping.ini", "--section", "Config", "--from", "xml", dir + "lote.xml"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Reading the XML into the dataset and writing it out again must give the same bytes, so any
  // field lost or reformatted on the way shows here.
  EXPECT_EQ(r.out, xml);
  EXPECT_EQ(run({"convert", "--mapping", examples + "mapping.ini", "--section", "Config", "--from", "csv",
                 dir + "lote.xml"})
                .status,
            2);
}

// What an XML input carries beyond the schema is reported once per path; a
// document of another root says which root was expected.
TEST_F(Cli, ConvertFromXmlReportsWhatDoesNotComeThrough) {
  const std::string map = examples + "mapping.ini";
  ASSERT_EQ(run({"convert", "--mapping", map, "--section", "Config", "--from", "tx2", examples + "lote.tx2", "-o",
                 dir + "lote.xml"})
                .status,
            0);
  std::string xml = readFile(dir + "lote.xml");
  std::string extra;
  std::size_t at = 0;
  // Puts an Extra element before each closing Rps tag. The 6 is the length of "</Rps>", so the
  // search goes on behind it, and whatever follows the last one is added when the file is written.
  for (std::size_t next; (next = xml.find("</Rps>", at)) != std::string::npos; at = next + 6)
    extra += xml.substr(at, next - at) + "<Extra a=\"1\">x</Extra></Rps>";
  writeFile(dir + "extra.xml", extra + xml.substr(at));
  Result r = run({"convert", "--mapping", map, "--section", "Config", "--from", "xml", dir + "extra.xml"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The comparison is exact: Extra was added to every Rps, but the shared path LoteRps/Rps/Extra
  // gives a single warning line.
  EXPECT_EQ(r.err, "quorvix: warning: not in the schema, dropped: LoteRps/Rps/Extra\n");
  // Dropping the extra elements must leave everything else as it was, so the output equals the
  // document before they were added.
  EXPECT_EQ(r.out, xml);

  writeFile(dir + "other.xml", "<?xml version=\"1.0\"?><Outro/>");
  r = run({"convert", "--mapping", map, "--section", "Config", "--from", "xml", dir + "other.xml"});
  EXPECT_EQ(r.status, 1);
  // The leading line break requires the message to stand on a line of its own after earlier text.
  EXPECT_NE(r.err.find("\nexpected root \"LoteRps\", found \"Outro\"\n"), std::string::npos) << r.err;
}

TEST_F(Cli, TimeLimitStopsAnEndlessScript) {
  // The loop body is empty, so the script makes no calls at which it could be stopped; the limit
  // has to act on the loop itself.
  writeFile(dir + "spin.txt", "begin\n  while True do ;\nend.");
  ASSERT_EQ(run({"compile", dir + "spin.txt", "-o", dir + "image.bin"}).status, 0);
  // The position (2:3) is the while: second line, third column, after two blanks. All three
  // commands must report it, the one running a compiled image included.
  const std::string stopped = "quorvix: Erro durante a execu\xC3\xA7\xC3\xA3o do script. Mensagem do parser:\n"
                              "[Runtime error] (2:3): Tempo limite de execu\xC3\xA7\xC3\xA3o excedido\n";
  const std::vector<std::vector<std::string>> commands = {
      {"run", dir + "spin.txt"},
      {"run-compiled", dir + "image.bin"},
      {"execute", "--scripts", dir, "--xsd", dir, "--load", "spin", "--output", "spin"},
  };
  // Each command line is taken by value because the loop adds options to it and then edits them.
  for (std::vector<std::string> args : commands) {
    const std::string cmd = args.front();
    Result help = run({cmd, "--help"});
    EXPECT_NE(help.out.find("--time-limit SECONDS"), std::string::npos) << help.out;
    args.insert(args.end(), {"--time-limit", "0.01", "--quiet"});
    Result r = run(args);
    EXPECT_EQ(r.status, 1) << cmd;
    EXPECT_EQ(r.err.rfind(stopped, 0), 0u) << cmd << "\n" << r.err;
    // Not a number of seconds: a usage error naming the option.
    for (const char* bad : {"-1", "abc", "", "2s", "nan", "inf", " 1"}) {
      // The last two arguments are the limit and --quiet, so index -2 from the end is the limit's
      // value. The list holds values a lenient number parser would take: "2s" has a tail, " 1" a
      // leading blank, and nan and inf are not finite.
      args.end()[-2] = bad;
      r = run(args);
      EXPECT_EQ(r.status, 2) << cmd << " " << bad;
      EXPECT_NE(r.err.find("--time-limit takes a number of seconds"), std::string::npos) << r.err;
    }
  }
}

TEST_F(Cli, RegisterAndUnregisterWriteTheRegistryFile) {
  // Nothing here creates the reg folder, so the command has to do it before it can write the file.
  const std::string reg = dir + "reg/registry.ini";
  Result r = run({"register", "--registry", reg});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = readFile(reg);
  // Looks for fragments rather than the whole text: the class key, the threading model, the
  // program name and the library's file name.
  for (const char* needle : {"CLSID\\{F0ACD5F0-98BA-4B91-B542-3224466525E6}\\InprocServer32", "Neutral",
                             "Quorvix_events.Quorvix", "libquorvix_events.so"})
    EXPECT_NE(text.find(needle), std::string::npos) << needle << "\n" << text;
  r = run({"unregister", "--registry", reg, "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The class id must be gone from the registry file after unregister.
  EXPECT_EQ(readFile(reg).find("F0ACD5F0"), std::string::npos);
}

}  // namespace
