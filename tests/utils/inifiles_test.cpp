// The ini wrapper scripts use.

#include <gtest/gtest.h>

#include "support/scratch.h"
#include "utils/zelIniFiles.h"

#include "platform/rtl/classes/stringlist.h"

namespace quorvix {
namespace {

using namespace quorvix::testsupport;

// Gives each test its own file with an empty section and a filled one. The value of Diretorio
// contains backslashes, which have to come back unchanged.
class TzelIniFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    file_ = scratchDir() + "cfg.ini";
    writeFile(file_, "[Vazia]\r\n[Rede]\r\nDiretorio=\\\\srv\\dados\r\nUnidade=Z\r\n");
  }
  std::string file_;
};

// Section and key names match without regard to case, and a missing section or key yields the
// caller's default. SectionExists is false for a section without keys, although ReadSections still
// lists it.
TEST_F(TzelIniFileTest, Reads) {
  TzelIniFile ini(file_);
  EXPECT_EQ(ini.FileName(), file_);
  EXPECT_EQ(ini.ReadString("rede", "UNIDADE", "x"), "Z");
  EXPECT_EQ(ini.ReadString("Rede", "Falta", "padrao"), "padrao");
  EXPECT_EQ(ini.ReadString("Rede", "Falta", ""), "");
  EXPECT_EQ(ini.ReadString("Nenhuma", "Unidade", "d"), "d");
  EXPECT_TRUE(ini.SectionExists("REDE"));
  EXPECT_FALSE(ini.SectionExists("Vazia"));  // no key lines
  EXPECT_FALSE(ini.SectionExists("Nenhuma"));
  EXPECT_TRUE(ini.ValueExists("Rede", "diretorio"));
  EXPECT_FALSE(ini.ValueExists("Rede", "Senha"));

  TStringList list;
  // The old item shows that ReadSection empties the list before filling it. The two reads after it
  // reuse the list and rely on the same behaviour.
  list.Add("old");
  ini.ReadSection("Rede", list);
  EXPECT_EQ(list.Text(), "Diretorio\r\nUnidade\r\n");
  ini.ReadSectionValues("Rede", list);
  EXPECT_EQ(list.Text(), "Diretorio=\\\\srv\\dados\r\nUnidade=Z\r\n");
  ini.ReadSections(list);
  EXPECT_EQ(list.Text(), "Vazia\r\nRede\r\n");
}

// Each check opens a new wrapper on the same path, so it sees what is in the file and not what the
// first wrapper holds in memory. The deletions are checked without a call to UpdateFile.
TEST_F(TzelIniFileTest, WritesReachTheFileAtOnce) {
  TzelIniFile ini(file_);
  ini.WriteString("Nova", "Chave", "valor");
  ini.UpdateFile();
  EXPECT_EQ(TzelIniFile(file_).ReadString("Nova", "Chave", ""), "valor");
  ini.DeleteKey("Rede", "Unidade");
  EXPECT_FALSE(TzelIniFile(file_).ValueExists("Rede", "Unidade"));
  ini.EraseSection("Rede");
  EXPECT_FALSE(TzelIniFile(file_).SectionExists("Rede"));
  // Nova was written before Rede was erased, so this shows that erasing one section keeps the
  // others.
  EXPECT_NE(readFile(file_).find("Chave=valor"), std::string::npos);
}

// Opening a path that does not exist is no error, and reads then give defaults or an empty list.
// When the folder is missing as well, WriteString raises, but DeleteKey and UpdateFile pass
// quietly.
TEST_F(TzelIniFileTest, MissingFileReadsEmptyAndUnwritableFileRaisesOnWrite) {
  const std::string missing = file_ + ".missing";
  TzelIniFile ini(missing);
  EXPECT_EQ(ini.ReadString("a", "b", "def"), "def");
  TStringList list;
  ini.ReadSections(list);
  EXPECT_EQ(list.Count(), 0);
  TzelIniFile bad("/nonexistent-folder/x.ini");
  EXPECT_THROW(bad.WriteString("a", "b", "c"), Exception);
  EXPECT_NO_THROW(bad.DeleteKey("a", "b"));
  EXPECT_NO_THROW(bad.UpdateFile());
}

}  // namespace
}  // namespace quorvix
