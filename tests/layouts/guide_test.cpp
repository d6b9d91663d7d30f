// The commands of docs/layouts.md, taken from its sh blocks and run in order
// from the top folder, so the guide cannot drift from what the tools do.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "layout_support.h"

namespace quorvix {
namespace {

using namespace layouttest;

// The text of every ```sh block, in order.
std::string shellBlocks(const std::string& markdown) {
  std::string script;
  bool in = false;
  for (const std::string& line : lines(markdown)) {
    if (!in && line == "```sh") {
      in = true;
    } else if (in && line == "```") {
      in = false;
    } else if (in) {
      script += line + "\n";
    }
  }
  return script;
}

TEST(Guide, EveryCommandRunsAsWritten) {
  const std::string blocks = shellBlocks(testsupport::readFile((sourceDir() / "docs/layouts.md").string()));
  ASSERT_NE(blocks.find("quorvix check"), std::string::npos);
  const std::string dir = testsupport::scratchDir();
  const std::string cli = fs::path(QUORVIX_CLI_PATH).parent_path().string();
  // Each command is echoed, so a failure shows which one; the first failure stops the run.
  testsupport::writeFile(dir + "guide.sh", "set -eux\nexport TMPDIR='" + dir + "'\n" + blocks);
  fs::create_directories(dir + "drives");
  const std::string command = "cd '" + sourceDir().string() + "' && PATH='" + cli + "':\"$PATH\" QUORVIX_DRIVES='" + dir +
                              "drives' bash '" + dir + "guide.sh' > '" + dir + "out.txt' 2>&1";
  const int raw = std::system(command.c_str());
  const std::string out = testsupport::readFile(dir + "out.txt");
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << out;
  // What the guide says the commands show.
  EXPECT_NE(out.find("consulta.xml: valid"), std::string::npos) << out;
  EXPECT_NE(out.find("lote.xml: valid"), std::string::npos) << out;
  EXPECT_NE(out.find("sincrono.xml: valid"), std::string::npos) << out;
  EXPECT_NE(out.find("NumeroNfse=2026000015"), std::string::npos) << out;
  EXPECT_NE(out.find("[EnviarLoteRpsSincronoEnvio] NumeroLote is mapped twice"), std::string::npos) << out;
  EXPECT_NE(out.find("check found something (exit status 3)"), std::string::npos) << out;
}

}  // namespace
}  // namespace quorvix
