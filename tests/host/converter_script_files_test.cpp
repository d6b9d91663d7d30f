// Script files across calls: compiled sources reused while their texts and
// includes are unchanged, images written only when their bytes differ, and
// the network-share wait before a script's list file access.
#include <filesystem>

#include <gtest/gtest.h>

#include "host/zelConverter.h"
#include "platform/rtl/classes/files.h"
#include "utils/zelUtils.h"
#include "support/scratch.h"

namespace quorvix {
namespace {

using testsupport::readFile;
using testsupport::scratchDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

class ScriptCache : public ::testing::Test {
protected:
  ScriptCache() : dir(scratchDir()), scripts(dir + "scripts/") {
    fs::create_directories(scripts);
    fs::create_directories(dir + "xsd");
    conv.SetPathScript(scripts);
    conv.SetPathXsd(dir + "xsd");
  }
  // Back-dates a file so that a rewrite shows in its time stamp.
  void age(const std::string& path) { fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1)); }
  std::string run(const std::string& name) { return conv.Execute(name, name, "", ""); }
  std::string dir, scripts;
  TzelConverter conv;
};

TEST_F(ScriptCache, UnchangedSourceIsNotCompiledOrWrittenAgain) {
  TzelConverterUtils utils;
  script::ScriptEngine& engine = conv.ScriptEngine();
  writeFile(scripts + "a.txt", "begin Output := 'one'; end.");
  auto first = utils.LoadScript(engine, scripts, "a");
  age(scripts + "a.bin");
  const auto imageTime = fs::last_write_time(scripts + "a.bin");
  EXPECT_EQ(utils.LoadScript(engine, scripts, "a"), first);
  EXPECT_EQ(fs::last_write_time(scripts + "a.bin"), imageTime);

  // An edit that keeps the size and the time stamp is still seen.
  const auto sourceTime = fs::last_write_time(scripts + "a.txt");
  writeFile(scripts + "a.txt", "begin Output := 'two'; end.");
  fs::last_write_time(scripts + "a.txt", sourceTime);
  auto second = utils.LoadScript(engine, scripts, "a");
  EXPECT_NE(second, first);
  EXPECT_NE(fs::last_write_time(scripts + "a.bin"), imageTime);
  EXPECT_EQ(readFile(scripts + "a.bin"), second->ToImage());
}

TEST_F(ScriptCache, ImagesAreRewrittenOnlyWhenTheirBytesDiffer) {
  writeFile(scripts + "a.txt", "begin Output := 'a'; end.");
  EXPECT_EQ(run("a"), "a");
  const std::string image = readFile(scripts + "a.bin");
  struct Case {
    const char* what;
    std::function<void()> change;
    bool rewritten;
  } cases[] = {
      {"nothing changed", [] {}, false},
      {"image deleted", [&] { fs::remove(scripts + "a.bin"); }, true},
      {"image damaged", [&] { writeFile(scripts + "a.bin", "damaged"); }, true},
      {"image touched, same bytes", [&] { writeFile(scripts + "a.bin", image); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    if (fs::exists(scripts + "a.bin")) age(scripts + "a.bin");
    const auto before = fs::exists(scripts + "a.bin") ? fs::last_write_time(scripts + "a.bin") : fs::file_time_type{};
    EXPECT_EQ(run("a"), "a");
    EXPECT_EQ(readFile(scripts + "a.bin"), image);
    EXPECT_EQ(fs::last_write_time(scripts + "a.bin") != before, c.rewritten);
  }
}

TEST_F(ScriptCache, IncludesAreCheckedToo) {
  writeFile(scripts + "inner.inc", "procedure Say; begin Output := 'inner 1'; end;\n");
  writeFile(scripts + "outer.inc", "{$I inner.inc}\n");
  writeFile(scripts + "m.txt", "{$I outer.inc}\nbegin Say; end.");
  EXPECT_EQ(run("m"), "inner 1");
  // A nested include's edit is seen.
  writeFile(scripts + "inner.inc", "procedure Say; begin Output := 'inner 2'; end;\n");
  EXPECT_EQ(run("m"), "inner 2");
  // A removed include fails as a first compile would.
  fs::remove(scripts + "inner.inc");
  EXPECT_THROW(run("m"), Exception);
  writeFile(scripts + "inner.inc", "procedure Say; begin Output := 'back'; end;\n");
  EXPECT_EQ(run("m"), "back");
}

TEST_F(ScriptCache, ImagesAreLoadedAgainOnlyWhenTheirBytesDiffer) {
  TzelConverterUtils utils;
  script::ScriptEngine& engine = conv.ScriptEngine();
  writeFile(scripts + "a.txt", "begin Output := 'one'; end.");
  const std::string one = utils.LoadScript(engine, scripts, "a")->ToImage();
  writeFile(scripts + "a.txt", "begin Output := 'two'; end.");
  const std::string two = utils.LoadScript(engine, scripts, "a")->ToImage();
  ASSERT_EQ(one.size(), two.size());
  fs::remove(scripts + "a.txt");

  writeFile(scripts + "a.bin", one);
  const auto loaded = utils.LoadScript(engine, scripts, "a");
  EXPECT_EQ(utils.LoadScript(engine, scripts, "a"), loaded);
  EXPECT_EQ(run("a"), "one");
  // Other bytes of the same size and time stamp are loaded, not the kept script.
  const auto stamp = fs::last_write_time(scripts + "a.bin");
  writeFile(scripts + "a.bin", two);
  fs::last_write_time(scripts + "a.bin", stamp);
  EXPECT_NE(utils.LoadScript(engine, scripts, "a"), loaded);
  EXPECT_EQ(run("a"), "two");
  // A damaged image fails every time; the good one comes back afterwards.
  writeFile(scripts + "a.bin", "damaged");
  EXPECT_THROW(run("a"), Exception);
  EXPECT_THROW(run("a"), Exception);
  writeFile(scripts + "a.bin", one);
  EXPECT_EQ(run("a"), "one");
}

TEST_F(ScriptCache, AFailedCompileIsNotKept) {
  writeFile(scripts + "a.txt", "begin Output := 'good'; end.");
  EXPECT_EQ(run("a"), "good");
  writeFile(scripts + "a.txt", "begin Output := ; end.");
  EXPECT_THROW(run("a"), Exception);
  EXPECT_THROW(run("a"), Exception);
  writeFile(scripts + "a.txt", "begin Output := 'good'; end.");
  EXPECT_EQ(run("a"), "good");
}

}  // namespace
}  // namespace quorvix

namespace quorvix {
namespace {

// The converter installs the network-share wait, so a script's list load
// reads the share settings first (here: a drive given with its colon).
TEST(ConverterNetworkWait, ListFileAccessReadsTheShareSettingsFirst) {
  const std::string dir = testsupport::scratchDir();
  std::filesystem::create_directories(dir + "scripts");
  testsupport::writeFile(dir + "nfeconfig.ini", "[REDE]\r\nDIRETORIO=\\\\srv\\dados\r\nUNIDADE=Z:\r\n");
  testsupport::writeFile(dir + "list.txt", "a\r\n");
  const std::string saved = AppFolder();
  SetAppFolder(dir);
  TzelConverter conv;
  conv.SetPathScript(dir + "scripts");
  conv.SetPathXsd(dir);
  std::string message;
  try {
    conv.ExecuteSource("var l: TzelStringList;\nbegin\n  l := TzelStringList.Create;\n  try\n    l.LoadFromFile('" +
                           dir + "list.txt');\n  finally\n    l.Free;\n  end;\nend.",
                       "", "");
  } catch (const Exception& e) {
    message = e.Message();
  }
  SetAppFolder(saved);
  EXPECT_NE(message.find("Informe somente uma letra para mapear a unidade."), std::string::npos) << message;
}

}  // namespace
}  // namespace quorvix

namespace quorvix {
namespace {

// Confined, a script's file operations stay inside the converter's folders
// and the ones added; not confined (the default), they reach anywhere.
TEST(ConverterFileConfinement, ScriptFileAccessStaysInsideTheAllowedFolders) {
  const std::string dir = testsupport::scratchDir();
  for (const char* sub : {"scripts", "xsd", "extra", "outside"}) std::filesystem::create_directories(dir + sub);
  auto writer = [&](const std::string& file) {
    return "var l: TStringList;\nbegin\n  l := TStringList.Create;\n  try\n    l.Text := 'x';\n    l.SaveToFile('" + file +
           "');\n  finally\n    l.Free;\n  end;\n  Output := 'saved';\nend.";
  };
  auto attempt = [&](TzelConverter& conv, const std::string& file) {
    try {
      return conv.ExecuteSource(writer(file), "", "");
    } catch (const Exception& e) {
      return e.Message();
    }
  };
  // The working and application folders are allowed too: here the script
  // folder (the tests' own ones hold every scratch folder).
  struct Restore {
    std::string cwd = GetCurrentDir(), app = AppFolder();
    ~Restore() {
      SetCurrentDir(cwd);
      SetAppFolder(app);
    }
  } restore;
  ASSERT_TRUE(SetCurrentDir(dir + "scripts"));
  SetAppFolder(dir + "scripts");
  TzelConverter conv;
  conv.SetPathScript(dir + "scripts");
  conv.SetPathXsd(dir + "xsd");
  EXPECT_EQ(attempt(conv, dir + "outside/free.txt"), "saved");

  conv.SetConfineFileAccess(true);
  conv.AllowedFolders().push_back(dir + "extra");
  struct Case {
    std::string file;
    bool allowed;
  } cases[] = {{dir + "scripts/a.txt", true},       {dir + "xsd/a.txt", true},
               {dir + "extra/a.txt", true},         {dir + "outside/a.txt", false},
               {dir + "scripts/../outside/b.txt", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string result = attempt(conv, c.file);
    if (c.allowed) {
      EXPECT_EQ(result, "saved");
    } else {
      EXPECT_NE(result.find("Permission denied"), std::string::npos) << result;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "outside/a.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir + "outside/b.txt"));
  // The confinement ends with the run: the host itself is not confined.
  testsupport::writeFile(dir + "outside/host.txt", "host");
  EXPECT_EQ(ReadFileBytes(dir + "outside/host.txt"), "host");
}

}  // namespace
}  // namespace quorvix
