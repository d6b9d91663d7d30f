// quorvix check over the shipped layouts (nothing to report) and over a
// folder with one fault of each kind (each reported with its file and line).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "layout_support.h"

namespace quorvix {
namespace {

using namespace layouttest;

// The status is the command's exit code, or -1 when it did not exit normally; the text holds
// standard output and standard error together.
struct CheckRun {
  int status;
  std::string out;
};

// The command in `cwd`, drives under an empty scratch folder.
CheckRun check(const std::string& cwd, const std::string& args) {
  const std::string dir = testsupport::scratchDir();
  fs::create_directories(dir + "drives");
  // The folder change comes first so that relative paths in the arguments resolve against cwd. The
  // drives folder is empty, so no drive letter or share finds a folder there.
  const std::string command = "cd '" + cwd + "' && QUORVIX_DRIVES='" + dir + "drives' '" QUORVIX_CLI_PATH "' check " +
                              args + " > '" + dir + "out.txt' 2>&1";
  // std::system returns a wait status, not the exit code: on Linux an exit code of 3 arrives as
  // 768, and WEXITSTATUS turns it back into 3.
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testsupport::readFile(dir + "out.txt")};
}

TEST(Check, EveryShippedLayoutIsClean) {
  for (const char* family : {"abrasf-2.04", "betha-2.02", "abrasf-1.00", "ginfes-v03", "nacional-dps-1.01", "sp-paulistana-v01"}) {
    SCOPED_TRACE(family);
    const CheckRun r = check(sourceDir().string(), std::string("--scripts layouts/") + family + "/scripts --mapping layouts/" +
                                                  family + "/mapping.ini --xsd tests/corpus/" + family);
    // A clean run must be silent as well as successful, so a stray warning fails the test too.
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
  }
}

TEST(Check, EachKindOfFaultIsReportedOnceWithItsFileAndLine) {
  // Running inside the broken folder keeps the reported names short and relative, such as
  // scripts/caixa.txt; the schema path then climbs two levels to tests/corpus.
  const CheckRun r = check((sourceDir() / "tests/layouts/broken").string(),
                      "--scripts scripts --mapping mapping.ini --xsd ../../corpus/abrasf-2.04");
  EXPECT_EQ(r.status, 3) << r.out;
  // The order of this list is checked. Entries ending in "has no folder " are only the start of
  // their line, so the rest of that line is not compared.
  const std::vector<std::string> expected = {
      "mapping.ini:2: [SemEsquema] has no XsdFile\n",
      "mapping.ini:5: [SemElemento] has no XSDElementName\n",
      "mapping.ini:14: [ConsultarLoteRpsEnvio] CnpjPrestador: ConsultarLoteRpsEnvio/Prestador/Cnpj matches no field "
      "of the tables of ConsultarLoteRpsEnvio\n",
      "mapping.ini:15: [ConsultarLoteRpsEnvio] Protocolo is mapped twice (first on line 13)\n",
      "mapping.ini:18: share \\\\servidor\\nfse has no folder ",
      "mapping.ini:20: [consultarloterps] differs from [ConsultarLoteRps] (line 8) only in letter case\n",
      "scripts/caixa.txt:4: include file 'scripts/Comum.inc' is found only by ignoring letter case\n",
      "scripts/comum.inc:1: UTF-8 text; the engine reads this file as Windows-1252\n",
      "scripts/nao_compila.txt:5: does not compile: Unknown identifier 'Total'\n",
      "scripts/sem_include.txt:4: include file 'scripts/funcoes.inc' not found\n",
      "scripts/unidade.txt:5: drive Q: has no folder ",
  };
  // Each search starts after the previous match, which enforces the order. A line that is not
  // found leaves the position alone, so one miss does not make the later lines fail too.
  std::size_t at = 0;
  for (const std::string& line : expected) {
    const std::size_t found = r.out.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\nin\n" << r.out;
    if (found != std::string::npos) at = found + line.size();
  }
  // Nothing else: one line per fault.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), static_cast<long>(expected.size())) << r.out;
}

TEST(Check, AFolderThatIsNotThereIsAFindingAndNoOptionIsAUsageError) {
  // Exit status 3 means something was found, even when it is the folder itself that is missing; 2
  // is kept for a call without options.
  EXPECT_EQ(check(sourceDir().string(), "--scripts layouts/nao-existe").status, 3);
  EXPECT_EQ(check(sourceDir().string(), "").status, 2);
}

}  // namespace
}  // namespace quorvix
