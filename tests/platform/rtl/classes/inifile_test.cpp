/*
 * Checks ini reading and writing, first on plain text through TMemIniFile and then on scratch
 * files through TIniFile as well. TMemIniFile holds its changes in memory until UpdateFile, while
 * a TIniFile write is in the file when the call returns and its reads follow what other writers
 * put there. Writes must leave the remaining lines, line breaks and encoding as they were. A write
 * that cannot reach the file raises, but a failed DeleteKey is ignored.
 */
#include "platform/rtl/classes/inifile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/rtl/classes/files.h"
#include "support/scratch.h"

namespace quorvix {
namespace {

using Lines = std::vector<std::string>;

// Three tests take their expected values from this text. It holds a repeated key and a repeated
// section in other case, an unmatched quote, a key without '=', a section with only a comment and
// a header with inner blanks, so changing a line means checking all three.
const char* const kSample =
    "; mapping of the test family\r\n"
    "[Geral]\r\n"
    "  Nome  =  Recife  \r\n"
    "Aspas=\"  com blanks  \"\r\n"
    "Simples='x'\r\n"
    "Meia=\"aberta\r\n"
    "Vazio=\r\n"
    "SemIgual\r\n"
    "nome=segundo\r\n"
    "; comentario=nao e chave\r\n"
    "\r\n"
    "[Vazia]\r\n"
    "; so comentario\r\n"
    "\r\n"
    "[ Tabelas ]\r\n"
    "NFSE=1\r\n"
    "Hex=$1F\r\n"
    "Ruim=12a\r\n"
    "[geral]\r\n"
    "Outra=ignorada\r\n";

// Gives the list as a vector, so that one comparison covers content, order and count.
Lines lines(const TStrings& s) { return s.ToVector(); }

// A literal with embedded NULs, without its terminating one.
template <std::size_t N>
std::string bytesOf(const char (&s)[N]) {
  // N counts the terminating NUL: "ab" has N = 3 and gives 2 bytes. The NULs inside are kept
  // because the length is passed.
  return std::string(s, N - 1);
}

TEST(IniText, ReadsWithProfileFileRules) {
  auto ini = TMemIniFile::FromText(kSample);
  struct Case {
    std::string section, key, def, value;
  } cases[] = {
      {"Geral", "Nome", "d", "Recife"},           // blanks around key and value dropped
      {"GERAL", "nome", "d", "Recife"},           // case ignored, first match
      {"Geral", "Aspas", "d", "  com blanks  "},  // one pair of quotes removed
      {"Geral", "Simples", "d", "x"},
      {"Geral", "Meia", "d", "\"aberta"},  // unmatched quote stays
      {"Geral", "Vazio", "d", ""},
      {"Geral", "SemIgual", "d", "d"},  // a line without '=' has no value
      {"Geral", "Outra", "d", "d"},     // only the first [Geral] counts
      {"Geral", "; comentario", "d", "d"},
      {"Tabelas", "NFSE", "", "1"},
      {"Falta", "x", "", ""},
      {"Geral", "falta", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ini->ReadString(c.section, c.key, c.def), c.value) << c.section << "/" << c.key;
  EXPECT_EQ(ini->ReadInteger("Tabelas", "NFSE", 0), 1);
  // The $ prefix marks a hexadecimal number: 1F is 16 + 15 = 31.
  EXPECT_EQ(ini->ReadInteger("Tabelas", "Hex", 0), 31);
  // "12a" is not read as 12; a value that is not wholly a number gives the default.
  EXPECT_EQ(ini->ReadInteger("Tabelas", "Ruim", -5), -5);
  EXPECT_EQ(ini->ReadInteger("Tabelas", "Falta", 7), 7);
  EXPECT_TRUE(ini->ReadBool("Tabelas", "NFSE", false));
  EXPECT_TRUE(ini->ReadBool("Tabelas", "Falta", true));
  EXPECT_FALSE(ini->ReadBool("Tabelas", "Ruim", false));
}

TEST(IniText, SectionsKeysAndExistence) {
  auto ini = TMemIniFile::FromText(kSample);
  TStringList s;
  // The leftover entry shows that the list is cleared before it is filled.
  s.Add("stale");
  ini->ReadSections(s);
  // Header names lose their inner blanks, and the second [geral] adds no entry because it matches
  // the first.
  EXPECT_EQ(lines(s), (Lines{"Geral", "Vazia", "Tabelas"}));
  ini->ReadSection("geral", s);
  // The second "nome" is dropped as a repeat and comment lines are skipped, but SemIgual is listed
  // although it has no '='.
  EXPECT_EQ(lines(s), (Lines{"Nome", "Aspas", "Simples", "Meia", "Vazio", "SemIgual"}));
  ini->ReadSectionValues("Tabelas", s);
  EXPECT_EQ(lines(s), (Lines{"NFSE=1", "Hex=$1F", "Ruim=12a"}));
  ini->ReadSection("Falta", s);
  EXPECT_EQ(s.Count(), 0);
  struct Case {
    std::string section;
    bool exists;
  } sections[] = {{"Geral", true}, {"TABELAS", true}, {"Vazia", false}, {"Falta", false}};
  // Vazia appears in ReadSections yet does not exist here: a section needs at least one key to
  // count.
  for (const Case& c : sections) EXPECT_EQ(ini->SectionExists(c.section), c.exists) << c.section;
  // A key without '=' exists even though ReadString gives its default, so existence does not
  // promise a value.
  EXPECT_TRUE(ini->ValueExists("Geral", "semigual"));
  EXPECT_TRUE(ini->ValueExists("Geral", "Vazio"));
  EXPECT_FALSE(ini->ValueExists("Geral", "Outra"));
}

TEST(IniText, WritesKeepTheRestOfTheText) {
  auto ini = TMemIniFile::FromText(
      "; topo\r\n[A]\r\nx=1\r\n; fim de A\r\n\r\n[B]\r\ny = 2\r\n");
  ini->WriteString("a", "X", "10");  // replaces, keeping the file's spelling of the key
  ini->WriteString("A", "z", "3");   // new key after the last key of the section
  // The whole line is rewritten as key=value, so the blanks of "y = 2" go, while the file's
  // lower-case y stays.
  ini->WriteString("B", "Y", "20");
  ini->WriteString("Nova", "k", "v");  // new section at the end
  // z lands before the closing comment of A, since it follows the last key and not the last line.
  // The new section is set off by a blank line.
  EXPECT_EQ(ini->Text(),
            "; topo\r\n[A]\r\nx=10\r\nz=3\r\n; fim de A\r\n\r\n[B]\r\ny=20\r\n\r\n[Nova]\r\nk=v\r\n");
  ini->DeleteKey("A", "X");
  // One of the two blank lines around the section goes with it, so that A and Nova end up with a
  // single one between them.
  ini->EraseSection("b");
  EXPECT_EQ(ini->Text(), "; topo\r\n[A]\r\nz=3\r\n; fim de A\r\n\r\n[Nova]\r\nk=v\r\n");
  // Deleting what is not there changes nothing and raises nothing.
  ini->DeleteKey("A", "missing");
  ini->EraseSection("missing");
  EXPECT_EQ(ini->ReadString("Nova", "k", ""), "v");
}

TEST(IniText, KeepsLineBreakStyleAndMissingFinalBreak) {
  auto ini = TMemIniFile::FromText("[A]\nx=1");
  // Replacing the last line adds no final break where the text had none.
  ini->WriteString("A", "x", "2");
  EXPECT_EQ(ini->Text(), "[A]\nx=2");
  // Adding a line first has to end "x=2" with a break, or the two would run together. The break is
  // the text's own \n, and the new line gets one too.
  ini->WriteString("A", "y", "3");
  EXPECT_EQ(ini->Text(), "[A]\nx=2\ny=3\n");
  // Empty text has no break style to follow, so CRLF is used.
  auto empty = TMemIniFile::FromText("");
  empty->WriteString("S", "k", "v");
  EXPECT_EQ(empty->Text(), "[S]\r\nk=v\r\n");
}

TEST(IniText, RefusesEntriesThatWouldNotReadBack) {
  auto ini = TMemIniFile::FromText("");
  struct Case {
    std::string section, key, value;
  } cases[] = {
      {"S", "k", "a\r\nb"}, {"S", "k=x", "v"}, {"S\n", "k", "v"}, {"S]", "k", "v"}, {"S", "", "v"}, {"S", ";k", "v"},
  };
  // Each entry would be read as something else later. Key "k=x" with value "v", for instance,
  // would give the line k=x=v, which names a key k; a break in the value would start a new line,
  // and ";k" would be a comment.
  for (const Case& c : cases) EXPECT_THROW(ini->WriteString(c.section, c.key, c.value), EIniFileException) << c.key;
  // The refusal comes before any change, so not even a section header is left behind.
  EXPECT_EQ(ini->Text(), "");
}

class IniFileTest : public ::testing::Test {
protected:
  testsupport::ScratchDir dir;
};

// Files with the same bytes share their parsed text; each file's reader still
// reads its own file as it is now, also after more files than are kept.
TEST_F(IniFileTest, ReadersOfEqualAndChangedFilesReadTheirOwnFile) {
  const std::string a = dir / "a.ini", b = dir / "b.ini";
  WriteFileBytes(a, "[S]\r\nk=1\r\n");
  WriteFileBytes(b, "[S]\r\nk=1\r\n");
  TIniFile ra(a), rb(b);
  EXPECT_EQ(ra.ReadString("S", "k", ""), "1");
  EXPECT_EQ(rb.ReadString("S", "k", ""), "1");
  // Both files held the same bytes until now. This write must not show through the parsed text
  // that a's reader may share.
  rb.WriteString("S", "k", "2");
  EXPECT_EQ(TIniFile(a).ReadString("S", "k", ""), "1");
  EXPECT_EQ(TIniFile(b).ReadString("S", "k", ""), "2");
  // ra was made before this change and has already read "1", so it has to notice the new content
  // by itself.
  WriteFileBytes(a, "[S]\r\nk=3\r\n");
  EXPECT_EQ(ra.ReadString("S", "k", ""), "3");
  EXPECT_EQ(TIniFile(b).ReadString("S", "k", ""), "2");
  // The first round writes and reads twelve files; the second only reads them again, so each must
  // still give its own number after the others have been through.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 12; ++i) {
      const std::string name = dir / ("f" + std::to_string(i) + ".ini");
      if (round == 0) WriteFileBytes(name, "[S]\nk=" + std::to_string(i) + "\n");
      TIniFile f(name);
      EXPECT_EQ(f.ReadString("S", "k", ""), std::to_string(i)) << name;
      TStringList values;
      f.ReadSectionValues("S", values);
      EXPECT_EQ(lines(values), (Lines{"k=" + std::to_string(i)})) << name;
    }
  }
}

// Section values and existence as both readers give them: the first line of
// each key (case ignored) with its value as ReadString reads it, a key
// without '=' with an empty value; a section of comments or "=value" lines
// holds no key.
TEST_F(IniFileTest, SectionValuesAndExistenceFromFileAndMemory) {
  // The added section holds only a line with an empty key, so it must count as having no keys.
  const std::string text = std::string(kSample) + "[SoValor]\r\n=orfao\r\n";
  const std::string name = dir / "amostra.ini";
  WriteFileBytes(name, text);
  TIniFile file(name);
  auto memory = TMemIniFile::FromText(text);
  // Both readers go through the base class, so one set of checks holds them to the same answers.
  for (const TCustomIniFile* ini : {static_cast<const TCustomIniFile*>(&file),
                                    static_cast<const TCustomIniFile*>(memory.get())}) {
    SCOPED_TRACE(ini->ClassName());
    TStringList s;
    s.Add("stale");
    ini->ReadSectionValues("GERAL", s);
    EXPECT_EQ(lines(s), (Lines{"Nome=Recife", "Aspas=  com blanks  ", "Simples=x", "Meia=\"aberta", "Vazio=",
                               "SemIgual="}));
    for (int i = 0; i < s.Count(); ++i) {
      // Empty values are left out because the two calls differ there: the list shows "SemIgual=",
      // while ReadString would give "?" for it.
      if (s.ValueFromIndex(i) != "") {
        EXPECT_EQ(ini->ReadString("Geral", s.Names(i), "?"), s.ValueFromIndex(i));
      }
    }
    ini->ReadSectionValues("Vazia", s);
    EXPECT_EQ(s.Count(), 0);
    ini->ReadSectionValues("Falta", s);
    EXPECT_EQ(s.Count(), 0);
    const struct {
      const char* section;
      bool exists;
    } sections[] = {{"Geral", true}, {"geral", true}, {" Tabelas ", false}, {"tabelas", true},
                    {"Vazia", false}, {"SoValor", false}, {"Falta", false}, {"", false}};
    // Blanks are dropped from the header in the file but not from the name asked for: "tabelas" is
    // found and " Tabelas " is not.
    for (const auto& c : sections) EXPECT_EQ(ini->SectionExists(c.section), c.exists) << c.section;
  }
}

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndWritesCreateIt) {
  std::string name = dir / "novo.ini";
  TIniFile ini(name);
  EXPECT_EQ(ini.FileName(), name);
  EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "");
  EXPECT_FALSE(ini.SectionExists("S"));
  TStringList s;
  ini.ReadSections(s);
  EXPECT_EQ(s.Count(), 0);
  EXPECT_FALSE(FileExists(name));  // reading creates nothing
  ini.WriteString("S", "k", "v");
  ini.WriteInteger("S", "n", -12);
  ini.WriteBool("S", "b", true);
  // The first write makes the section and the later ones add below it, with CRLF as for empty
  // text. A true boolean is stored as 1.
  EXPECT_EQ(ReadFileBytes(name), "[S]\r\nk=v\r\nn=-12\r\nb=1\r\n");
  EXPECT_EQ(ini.ReadInteger("S", "n", 0), -12);
  // The writes above are already in the file, so this call only has to pass without raising.
  ini.UpdateFile();
  // A missing file is created on writing, but a missing folder is not, so this write must fail.
  TIniFile nowhere(dir / "no/such/folder.ini");
  try {
    nowhere.WriteString("S", "k", "v");
    ADD_FAILURE();
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + (dir / "no/such/folder.ini"));
  }
}

TEST_F(IniFileTest, WritesKeepOtherLinesAndReadsSeeOtherWriters) {
  std::string name = dir / "cfg.ini";
  // The literal is split after \xE7 because the following "a" is a hex digit and would be taken
  // into the escape. The byte is not plain ASCII and has to come through the write unchanged.
  WriteFileBytes(name, "; cabe\xE7""alho\r\n[Rede]\r\nDrive = X:\r\n\r\n[Outra]\r\nk=1\r\n");
  TIniFile ini(name);
  EXPECT_EQ(ini.ReadString("rede", "drive", ""), "X:");
  // The new key goes right after Drive, before the blank line that ends the section, and the Drive
  // line keeps its own spacing.
  ini.WriteString("Rede", "Pasta", "\\\\srv\\share");
  EXPECT_EQ(ReadFileBytes(name),
            "; cabe\xE7""alho\r\n[Rede]\r\nDrive = X:\r\nPasta=\\\\srv\\share\r\n\r\n[Outra]\r\nk=1\r\n");
  // Another writer changes the file; the next read sees it.
  WriteFileBytes(name, "[Rede]\r\nDrive=Y:\r\n");
  EXPECT_EQ(ini.ReadString("Rede", "Drive", ""), "Y:");
  TIniFile other(name);
  // This goes through a second object, and the first one must still see it. Erasing the only
  // section leaves an empty file, not a missing one.
  other.EraseSection("Rede");
  EXPECT_EQ(ini.ReadString("Rede", "Drive", "none"), "none");
  EXPECT_EQ(ReadFileBytes(name), "");
}

TEST_F(IniFileTest, UnwritableFileRaisesOnWriteButNotOnDelete) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  std::string sub = dir / "ro";
  ASSERT_TRUE(CreateDir(sub));
  std::string name = sub + "/x.ini";
  WriteFileBytes(name, "[S]\r\nk=v\r\n");
  // The file itself stays writable. The write fails because the replacement is first made as a new
  // file beside it.
  ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);  // no new files (temporaries) in the folder
  TIniFile ini(name);
  try {
    ini.WriteString("S", "k", "w");
    ADD_FAILURE();
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + name);
  }
  EXPECT_THROW(ini.EraseSection("S"), EIniFileException);
  // Unlike WriteString and EraseSection, DeleteKey raises nothing here, so a caller has to read
  // the key back to learn whether it is gone.
  ini.DeleteKey("S", "k");  // ignored failure
  ini.UpdateFile();
  EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
  ::chmod(sub.c_str(), 0755);
}

TEST_F(IniFileTest, FilesWithByteOrderMarksKeepTheirEncoding) {
  // One file is UTF-8 with CRLF, the other UTF-16 little-endian with LF. Callers see single-byte
  // text in both cases; the added \xE7 is stored as C3 A7 in the first and as E7 00 in the second,
  // with the mark and the break style kept.
  struct Case {
    std::string bytes, after;
  } cases[] = {
      {"\xEF\xBB\xBF[S]\r\nk=S\xC3\xA3o\r\n", "\xEF\xBB\xBF[S]\r\nk=S\xC3\xA3o\r\nn=\xC3\xA7\r\n"},
      {bytesOf("\xFF\xFE[\0S\0]\0\n\0k\0=\0S\0\xE3\0o\0\n\0"),
       bytesOf("\xFF\xFE[\0S\0]\0\n\0k\0=\0S\0\xE3\0o\0\n\0n\0=\0\xE7\0\n\0")},
  };
  for (const Case& c : cases) {
    std::string name = dir / "bom.ini";
    WriteFileBytes(name, c.bytes);
    TIniFile ini(name);
    EXPECT_EQ(ini.ReadString("S", "k", ""), "S\xE3o");  // São as ANSI text
    ini.WriteString("S", "n", "\xE7");
    EXPECT_EQ(ReadFileBytes(name), c.after);
  }
}

TEST_F(IniFileTest, MemIniFileWritesOnUpdateFile) {
  std::string name = dir / "mem.ini";
  WriteFileBytes(name, "[A]\r\nx=1\r\n");
  TMemIniFile mem(name);
  mem.WriteString("A", "y", "2");
  // The change is still only in memory at this point.
  EXPECT_EQ(ReadFileBytes(name), "[A]\r\nx=1\r\n");
  mem.UpdateFile();
  EXPECT_EQ(ReadFileBytes(name), "[A]\r\nx=1\r\ny=2\r\n");
  // An object made from text has no file to write to, so UpdateFile raises instead of dropping the
  // changes silently.
  auto text = TMemIniFile::FromText("[A]");
  EXPECT_THROW(text->UpdateFile(), EIniFileException);
}

// A file that exists but cannot be read (here: held by another writer past
// the lock timeout) reads as empty, and no write may replace what it holds.
TEST_F(IniFileTest, UnreadableFileIsNeverOverwritten) {
  std::string name = dir / "held.ini";
  const std::string original = "[S]\r\nk=v\r\n";
  WriteFileBytes(name, original);
  // This fixture does not reset the timeout, so the test keeps the old value and puts it back
  // itself.
  std::chrono::milliseconds saved = FileLockTimeout();
  SetFileLockTimeout(std::chrono::milliseconds(20));
  // A separate open gives the lock its own file description, so the readers below conflict with it
  // although they run in the same process.
  int fd = ::open(name.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  {
    TIniFile ini(name);
    EXPECT_EQ(ini.ReadString("S", "k", "none"), "none");
    // The file read as empty, so writing that state back would leave only the new key and lose
    // k=v.
    EXPECT_THROW(ini.WriteString("S", "n", "w"), EIniFileException);
    EXPECT_THROW(ini.EraseSection("S"), EIniFileException);
    ini.DeleteKey("S", "k");  // a failed delete is ignored, and deletes nothing
    TMemIniFile mem(name);
    // The change in memory succeeds; the failure only shows when UpdateFile tries to store it.
    mem.WriteString("S", "n", "w");
    try {
      mem.UpdateFile();
      ADD_FAILURE();
    } catch (const EIniFileException& e) {
      EXPECT_EQ(e.Message(), "Unable to write to " + name);
    }
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  SetFileLockTimeout(saved);
  // Compared after the lock is released, since reading the file before that would run into the
  // timeout.
  EXPECT_EQ(ReadFileBytes(name), original);
}

}  // namespace
}  // namespace quorvix
