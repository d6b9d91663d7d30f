// The converter and its script files: settings checks, host variables by
// reference, script lookup and images, includes, Progress, failures.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "host/zelConverter.h"
#include "support/scratch.h"

namespace quorvix {
namespace {

using testsupport::exists;
using testsupport::readFile;
using testsupport::scratchDir;
using testsupport::writeFile;


// Gives each test its own converter, with a script folder and a schema folder that exist, so
// Execute passes its settings checks unless a test changes them.
class Converter : public ::testing::Test {
protected:
  Converter() : dir(scratchDir()), scripts(dir + "scripts"), xsd(dir + "xsd") {
    std::filesystem::create_directories(scripts);
    std::filesystem::create_directories(xsd);
    conv.SetPathScript(scripts);
    conv.SetPathXsd(xsd);
  }
  // The name carries its own extension, and may carry a subfolder, whereas Execute takes the name
  // without extension.
  void script(const std::string& name, const std::string& text) { writeFile(scripts + "/" + name, text); }
  // Turns a thrown Exception into its text so that a test can compare it. When f returns normally
  // the result is "(no error)", which a test has to tell apart from a real message. Exceptions of
  // other types pass through.
  std::string message(const std::function<void()>& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "(no error)";
  }
  // Members are initialised in declaration order, and scripts and xsd are built from dir, so dir
  // has to stay first.
  std::string dir, scripts, xsd;
  TzelConverter conv;
};

TEST_F(Converter, ExecuteRunsLoadThenOutputOverTheSameHostVariables) {
  script("load.txt", "begin\n  Output := 'L[' + Input + ']' + PathXsd;\n  Input := 'changed';\nend.");
  script("out.txt", "begin\n  Output := Output + '|O[' + Input + ']';\nend.");
  // Load sees Input = "abc" and writes "L[abc]" plus PathXsd, then sets Input to "changed". The
  // output script appends to that same Output and reads the new Input, hence "|O[changed]".
  EXPECT_EQ(conv.Execute("load", "out", "abc", ""), "L[abc]" + xsd + "|O[changed]");
  EXPECT_EQ(conv.Input(), "changed");
  // Both images were written beside their sources.
  EXPECT_TRUE(exists(scripts + "/load.bin"));
  EXPECT_TRUE(exists(scripts + "/out.bin"));
}

TEST_F(Converter, SettingsAreCheckedInOrderBeforeAnyScript) {
  script("s.txt", "begin Output := 'ran'; end.");
  struct Case {
    std::string pathScript, pathXsd, mapping;
    std::string_view expected;
  };
  // Each of the first three rows makes one more setting valid, so the message tells which check
  // comes first: script folder, then schema folder, then mapping file. In the last row the file
  // exists, but the leading space makes it another path.
  const Case cases[] = {
      {dir + "missing", dir + "missing", dir + "missing.ini", kMsgInvalidScriptFolder},
      {scripts, dir + "missing", dir + "missing.ini", kMsgInvalidSchemaFolder},
      {scripts, xsd, dir + "missing.ini", kMsgMappingNotFound},
      {scripts, xsd, " " + dir + "map.ini", kMsgMappingNotFound},  // checked untrimmed
  };
  // Has to exist before the loop, otherwise the fourth case would fail for a plain missing file
  // and not for the space.
  writeFile(dir + "map.ini", "");
  for (const Case& c : cases) {
    conv.SetPathScript(c.pathScript);
    conv.SetPathXsd(c.pathXsd);
    conv.SetMappingXsdFileName(c.mapping);
    EXPECT_EQ(message([&] { conv.Execute("s", "s", "", ""); }), c.expected) << c.pathScript << c.pathXsd << c.mapping;
    // This converter has not run a script yet, so an empty Output shows that "s" did not run
    // before the check failed.
    EXPECT_EQ(conv.Output(), "");
  }
  // A blank mapping name is not set; an existing one passes; trailing delimiter optional.
  for (const std::string& mapping : {std::string("   "), std::string(), dir + "map.ini"}) {
    // Three mapping names times three spellings of the folder: bare, with a slash and with a
    // backslash. All nine have to reach the script.
    for (const std::string& ps : {scripts, scripts + "/", scripts + "\\"}) {
      conv.SetPathScript(ps);
      conv.SetPathXsd(xsd);
      conv.SetMappingXsdFileName(mapping);
      EXPECT_EQ(conv.Execute("s", "s", "", ""), "ran");
    }
  }
  // PathXsd is checked as stored: a trailing delimiter is fine, a file is not a folder.
  conv.SetPathXsd(xsd + "/");
  EXPECT_EQ(conv.Execute("s", "s", "", ""), "ran");
  // The path exists but is a regular file, so the check has to ask for a folder and not merely for
  // existence.
  conv.SetPathXsd(dir + "map.ini");
  EXPECT_EQ(message([&] { conv.Execute("s", "s", "", ""); }), kMsgInvalidSchemaFolder);
}

// The three calls share one converter, and their order is the test: nothing assigned yet gives "",
// then "first x", then the same "first x" although Input is now "y".
TEST_F(Converter, OutputKeepsThePreviousCallsValueWhenNotAssigned) {
  script("set.txt", "begin Output := 'first ' + Input; end.");
  script("none.txt", "begin end.");
  EXPECT_EQ(conv.Execute("none", "none", "x", ""), "");
  EXPECT_EQ(conv.Execute("set", "none", "x", ""), "first x");
  EXPECT_EQ(conv.Execute("none", "none", "y", ""), "first x");
}

TEST_F(Converter, ScriptLookupSourceImageAndNeither) {
  // Source only: compiled, image written.
  script("a.txt", "begin Output := 'from a source'; end.");
  EXPECT_EQ(conv.Execute("a", "a", "", ""), "from a source");
  // Kept as bytes to compare later, because b.bin will be overwritten from another source.
  const std::string image = readFile(scripts + "/a.bin");
  ASSERT_FALSE(image.empty());
  // Image only: loaded, the compile handler is not needed.
  std::filesystem::rename(scripts + "/a.bin", scripts + "/b.bin");
  // No b.txt exists yet, so the text of a.txt can come only from the renamed image.
  EXPECT_EQ(conv.Execute("b", "b", "", ""), "from a source");
  // Both: the source wins and the image is rewritten from it.
  script("b.txt", "begin Output := 'from b source'; end.");
  EXPECT_EQ(conv.Execute("b", "b", "", ""), "from b source");
  // The image that was moved to b.bin has been replaced; unchanged bytes would mean the old one
  // was still on disk.
  EXPECT_NE(readFile(scripts + "/b.bin"), image);
  // Neither: the name as given, without folder or extension.
  EXPECT_EQ(message([&] { conv.Execute("sub/none", "a", "", ""); }), std::string(kMsgScriptNotFound) + "sub/none");
  // A relative subpath in the name is allowed.
  std::filesystem::create_directories(scripts + "/sub");
  script("sub/c.txt", "begin Output := 'sub'; end.");
  // The folder had to be created first, and the image lands beside its source in that subfolder,
  // not in the script root.
  EXPECT_EQ(conv.Execute("sub/c", "sub/c", "", ""), "sub");
  EXPECT_TRUE(exists(scripts + "/sub/c.bin"));
}

TEST_F(Converter, CompileAndRunFailuresCarryTheEngineTexts) {
  script("bad.txt", "begin\n  Foo;\nend.");
  script("ok.txt", "begin Output := 'ok'; end.");
  std::string m = message([&] { conv.Execute("bad", "ok", "", ""); });
  // The texts are in a single-byte code page: \xE7 and \xE3 are the accented letters of
  // "compilação". The script name is quoted as it was passed.
  const std::string head = "Falha na compila\xE7\xE3o do script \"bad\":\r\n";
  // An ASSERT, because it also proves that the message is at least as long as head, so the size()
  // - 2 below cannot wrap around.
  ASSERT_EQ(m.substr(0, head.size()), head) << m;
  EXPECT_NE(m.find("(2:"), std::string::npos) << m;
  EXPECT_EQ(m.substr(m.size() - 2), "\r\n");
  // A failed compilation leaves no image behind that a later call could load.
  EXPECT_FALSE(exists(scripts + "/bad.bin"));

  // Warnings and hints alone do not fail a compilation.
  script("warn.txt", "var unused: Integer;\nbegin Output := 'w'; end.");
  // The unused variable gives the compiler something to report without making it an error.
  EXPECT_EQ(conv.Execute("warn", "warn", "", ""), "w");

  script("div.txt", "var z: Integer;\nbegin\n  z := 0;\n  Output := IntToStr(1 div z);\nend.");
  m = message([&] { conv.Execute("ok", "div", "", ""); });
  EXPECT_EQ(m, std::string(kMsgRunFailed) + "[Runtime error] (4:3): divide by Zero");
  // "ok" was assigned by the load script; the failing assignment in "div" did not replace it, and
  // the exception did not clear it.
  EXPECT_EQ(conv.Output(), "ok");  // what ran before the failure stays

  script("raise.txt", "begin\n  RaiseException('mine');\nend.");
  m = message([&] { conv.Execute("raise", "ok", "", ""); });
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(m.rfind(std::string(kMsgRunFailed), 0), 0u);
  EXPECT_NE(m.find("mine"), std::string::npos) << m;

  // A damaged image is refused with the engine's text, not run.
  writeFile(scripts + "/broken.bin", "QVX garbage");
  m = message([&] { conv.Execute("broken", "ok", "", ""); });
  EXPECT_FALSE(m.empty());
  EXPECT_EQ(m.find("Erro durante"), std::string::npos) << m;
  // The converter stays usable after failures.
  EXPECT_EQ(conv.Execute("ok", "ok", "", ""), "ok");
}

TEST_F(Converter, ProgressCarriesCityAndMethodFromSourcesAndImages) {
  std::vector<std::string> seen;
  conv.SetOnProgress([&](const std::string& s) { seen.push_back(s); });
  script("p.txt", "begin Progress('ok'); Output := 'done'; end.");
  // The parameters mix line endings and repeat a key in different case. The lookup ignores case
  // and takes the first match, so the city is X and not Z.
  EXPECT_EQ(conv.Execute("p", "p", "", "Metodo=Y\r\ncidade=X\nCidade=Z"), "done");
  // Two entries because "p" runs twice, once as the load script and once as the output script.
  EXPECT_EQ(seen, (std::vector<std::string>{"[X - Y] ok", "[X - Y] ok"}));
  seen.clear();
  EXPECT_EQ(conv.Execute("p", "p", "", ""), "done");
  // Missing parameters give empty texts, but the brackets and the dash remain.
  EXPECT_EQ(seen.front(), "[ - ] ok");
  // Without a handler the call has no effect.
  conv.SetOnProgress(nullptr);
  EXPECT_EQ(conv.Execute("p", "p", "", ""), "done");
  // Its compiled form loads and reports through the same handler.
  conv.SetOnProgress([&](const std::string& s) { seen.push_back(s); });
  seen.clear();
  // With p.bin renamed there is no q.txt, so the next call has to load the image and bind Progress
  // without compiling.
  std::filesystem::rename(scripts + "/p.bin", scripts + "/q.bin");
  EXPECT_EQ(conv.Execute("q", "q", "", "Cidade=C\nMetodo=M"), "done");
  EXPECT_EQ(seen, (std::vector<std::string>{"[C - M] ok", "[C - M] ok"}));
  seen.clear();
  TCompiledScriptBinary image = conv.CompileScript("begin Progress('x'); end.");
  conv.ExecuteCompiled(image, "", "");
  // One entry this time, since ExecuteCompiled runs a single script. The parameters passed are
  // empty, so city and method are blank again.
  EXPECT_EQ(seen, (std::vector<std::string>{"[ - ] x"}));
}

TEST_F(Converter, CompileScriptAndExecuteCompiledNeedNoFolders) {
  // Each of these three values would make Execute fail its checks; the calls below have to work
  // regardless.
  conv.SetPathScript("");
  conv.SetPathXsd("");
  conv.SetMappingXsdFileName(dir + "missing.ini");
  TCompiledScriptBinary image = conv.CompileScript("begin\n  Output := 'got ' + Input + MappingXsdFileName;\nend.");
  ASSERT_FALSE(image.empty());
  // The script can still read MappingXsdFileName although the file does not exist, which shows
  // that the value is passed on unchecked here.
  EXPECT_EQ(conv.ExecuteCompiled(image, "in", "a=b"), "got in" + dir + "missing.ini");
  // The parameter was given as "a" and is found as "A", so names are compared without regard to
  // case.
  EXPECT_EQ(conv.Params().Values("A"), "b");
  // Bytes after the image are ignored (the odd-length packing adds one).
  image.push_back(0);
  EXPECT_EQ(conv.ExecuteCompiled(image, "2", ""), "got 2" + dir + "missing.ini");
  // An image that is not one.
  EXPECT_NE(message([&] { conv.ExecuteCompiled(TCompiledScriptBinary{1, 2, 3}, "", ""); }), "(no error)");
  std::string m = message([&] { conv.CompileScript("begin\n  x := 1;\nend."); });
  // Source compiled from memory has no name, so the colon follows "script " directly, without the
  // quoted name seen for files.
  const std::string head = "Falha na compila\xE7\xE3o do script :\r\n";
  EXPECT_EQ(m.substr(0, head.size()), head) << m;
  EXPECT_GT(m.size(), head.size());
  // Nothing was written anywhere.
  EXPECT_TRUE(std::filesystem::is_empty(scripts));
}

TEST_F(Converter, IncludesResolveAgainstTheScriptFolder) {
  std::filesystem::create_directories(scripts + "/inc");
  // outer.inc lies in inc, but names inner.inc without a folder, and that file is in the script
  // root. The include is found only if nested names are also resolved against the script folder
  // and not against the including file's folder.
  script("inc/outer.inc", "{$I inner.inc}\nprocedure Outer;\nbegin\n  Inner;\n  Output := Output + 'outer';\nend;\n");
  script("inner.inc", "procedure Inner;\nbegin\n  Output := Output + 'inner,';\nend;\n");
  // The backslash has to work as a folder separator. Output is cleared first because main runs
  // twice; without that the second run would append and give "inner,outerinner,outer".
  script("main.txt", "{$I inc\\outer.inc}\nbegin\n  Output := '';\n  Outer;\nend.");
  EXPECT_EQ(conv.Execute("main", "main", "", ""), "inner,outer");
  // CompileScript resolves includes too.
  EXPECT_EQ(conv.ExecuteSource("{$I inner.inc}\nbegin Output := ''; Inner; end.", "", ""), "inner,");
  // A missing include fails with the preprocessor's own message.
  script("miss.txt", "{$I nothere.inc}\nbegin end.");
  std::string m = message([&] { conv.Execute("miss", "miss", "", ""); });
  EXPECT_NE(m.find("nothere.inc"), std::string::npos) << m;
  // The text comes without the compilation prefix, unlike the unknown identifier in bad.txt.
  EXPECT_EQ(m.find("Falha"), std::string::npos) << m;
}

TEST_F(Converter, IncludeHeldByAnotherHolderIsWaitedFor) {
  script("held.inc", "procedure Held;\nbegin\n  Output := 'held';\nend;\n");
  script("h.txt", "{$I held.inc}\nbegin Held; end.");
  // A flock lock belongs to the open file description, so this separate open conflicts with the
  // converter's own even inside one process.
  int fd = ::open((scripts + "/held.inc").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // Taken before the thread starts, so the file is already locked when Execute reaches the
  // include.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  std::atomic<bool> released{false};
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Set before the unlock, so whoever gets the file afterwards finds it true. The other order
    // could fail by chance.
    released = true;
    ::flock(fd, LOCK_UN);
    ::close(fd);
  });
  EXPECT_EQ(conv.Execute("h", "h", "", ""), "held");
  // True only if Execute returned after the holder's 300 ms pause, that is, if it waited and did
  // not fail or read past the lock.
  EXPECT_TRUE(released);
  // The thread uses released and fd by reference, so it has to end before they go out of scope.
  holder.join();
}

TEST_F(Converter, BinaryFiles) {
  // The explicit length 6 keeps the bytes after the embedded NUL. The NUL, \xFF and the line break
  // would show any text conversion on the way to disk or back.
  const std::string bytes("a\0\xFF\r\nb", 6);
  conv.SaveToBinaryFile(bytes, dir + "f.bin");
  EXPECT_EQ(readFile(dir + "f.bin"), bytes);
  EXPECT_EQ(conv.LoadFromBinaryFile(dir + "f.bin"), bytes);
  // Saving over the existing six bytes has to cut the file to zero length, not leave the old
  // content.
  conv.SaveToBinaryFile("", dir + "f.bin");
  EXPECT_TRUE(exists(dir + "f.bin"));
  EXPECT_EQ(readFile(dir + "f.bin"), "");
  EXPECT_EQ(conv.LoadFromBinaryFile(dir + "f.bin"), "");
  EXPECT_EQ(message([&] { conv.LoadFromBinaryFile(dir + "missing"); }).rfind("Cannot open file", 0), 0u);
  EXPECT_EQ(message([&] { conv.SaveToBinaryFile("x", dir + "no/such/dir/f"); }).rfind("Cannot create file", 0), 0u);
}

TEST_F(Converter, ImageWriteFailureFailsTheCall) {
  script("w.txt", "begin Output := 'w'; end.");
  // Compilation succeeds, as the source is there; only writing the image can fail, and that error
  // has to reach the caller.
  std::filesystem::create_directories(scripts + "/w.bin");  // a folder where the image goes
  EXPECT_EQ(message([&] { conv.Execute("w", "w", "", ""); }).rfind("Cannot create file", 0), 0u);
}

}  // namespace
}  // namespace quorvix

namespace quorvix {
namespace {

TEST_F(Converter, ParamsIsTheConvertersStringListByReference) {
  script("p.txt",
         "var sl: TStringList; i: Integer;\n"
         "begin\n"
         "  Output := Params.Values['cidade'] + '/' + Params.Values['Metodo'] + '/' + IntToStr(Params.Count);\n"
         "  for i := 0 to Params.Count - 1 do Output := Output + '|' + Params.Names[i] + '=' + Params[i];\n"
         "  Params.Values['Extra'] := 'x';\n"
         "  sl := TStringList.Create;\n"
         "  sl.Text := 'a=1'#13#10'b=2';\n"
         "  Output := Output + '|' + sl.Values['b'] + IntToStr(sl.IndexOfName('b'));\n"
         "  sl.Free;\n"
         "end.");
  // The script runs twice. The first run counts 2 and adds Extra; the second overwrites Output and
  // counts 3. Params[i] is the whole line, hence "Cidade=Cidade=SP". The final "21" is the value
  // "2" followed by the index 1.
  EXPECT_EQ(conv.Execute("p", "p", "", "Cidade=SP\nMetodo=Enviar"),
            "SP/Enviar/3|Cidade=Cidade=SP|Metodo=Metodo=Enviar|Extra=Extra=x|21");
  EXPECT_EQ(conv.Params().Values("Extra"), "x");
  // The compiled form binds Params too.
  std::filesystem::rename(scripts + "/p.bin", scripts + "/q.bin");
  // The list is refilled for each call: Extra from the call before is gone and is added again by
  // the first run, giving 2. Metodo is absent, so nothing stands between the slashes.
  EXPECT_EQ(conv.Execute("q", "q", "", "Cidade=RJ"), "RJ//2|Cidade=Cidade=RJ|Extra=Extra=x|21");
  // The converter's own list is the host's: freeing it, directly or through
  // another variable, is refused and the list stays usable.
  script("free.txt", "begin Output := 'before'; Params.Free; Output := 'after'; end.");
  script("alias.txt", "var sl: TStringList; begin sl := Params; sl.Free; end.");
  script("show.txt", "begin Output := Params.Values['Cidade']; end.");
  struct Case {
    const char* name;
    const char* at;
  };
  // The columns point at the statement that frees: Params.Free starts at column 27 of "free",
  // sl.Free at column 42 of "alias".
  for (const Case& c : {Case{"free", "(1:27)"}, Case{"alias", "(1:42)"}}) {
    EXPECT_EQ(message([&] { conv.Execute(c.name, "show", "", "Cidade=BH"); }),
              std::string(kMsgRunFailed) + "[Runtime error] " + c.at +
                  ": Exception: Cannot free an object the script did not create")
        << c.name;
    // The refused Free left the content alone, so the host can still read the city passed to the
    // failed call.
    EXPECT_EQ(conv.Params().Values("Cidade"), "BH");
    EXPECT_EQ(conv.Execute("show", "show", "", "Cidade=BH"), "BH");
  }
}

TEST_F(Converter, AScriptCanReplaceParamsAndFreeingFallsBack) {
  std::vector<std::string> seen;
  conv.SetOnProgress([&](const std::string& s) { seen.push_back(s); });
  script("swap.txt",
         "var sl: TStringList;\n"
         "begin\n"
         "  sl := TStringList.Create;\n"
         "  sl.Add('Cidade=Nova');\n"
         "  Params := sl;\n"
         "  Progress('swapped');\n"
         "end.");
  script("free.txt", "begin Output := Params.Values['Cidade']; Params.Free; end.");
  script("nil.txt", "begin Params := nil; end.");
  script("show.txt", "begin Progress(Params.Text); end.");
  script("none.txt", "begin end.");
  // The first script leaves its own list in Params and does not free it, so the second one reads
  // "Nova" and not the "Velha" passed by the host, and then frees that list.
  EXPECT_EQ(conv.Execute("swap", "free", "", "Cidade=Velha"), "Nova");
  // Progress takes the city from whatever list Params refers to at that moment, not from the
  // host's.
  EXPECT_EQ(seen.back(), "[Nova - ] swapped");
  // The script's list was freed: Params is the converter's own list again.
  EXPECT_EQ(conv.Params().Values("Cidade"), "Velha");
  // Neither script assigns Output, so "Nova" is left over from the previous call. Assigning nil
  // does not leave Params empty: "show" reads the converter's own list with Cidade=Z.
  EXPECT_EQ(conv.Execute("nil", "show", "", "Cidade=Z"), "Nova");
  EXPECT_EQ(seen.back(), "[Z - ] Cidade=Z\r\n");
  // Within one run: the assigned list is the same object the script holds,
  // and freeing it puts Params back on the converter's own list at once.
  script("inrun.txt",
         "var sl: TStringList;\n"
         "begin\n"
         "  sl := TStringList.Create;\n"
         "  sl.Add('Cidade=Temp');\n"
         "  Params := sl;\n"
         "  if (Params = sl) and (Params is TStringList) then Output := Params.Values['Cidade'];\n"
         "  sl.Free;\n"
         "  Output := Output + '/' + Params.Values['Cidade'];\n"
         "end.");
  // "Temp" is read while the script's list is in place, "Own" after it has been freed within the
  // same run.
  EXPECT_EQ(conv.Execute("inrun", "none", "", "Cidade=Own"), "Temp/Own");
}

}  // namespace
}  // namespace quorvix

#include "platform/script/library/marshal.h"

namespace quorvix {
namespace {

TEST_F(Converter, DatasetsKeepTheirRowsFromOneCallToTheNext) {
  const char* src = std::getenv("QUORVIX_SOURCE_DIR");
  const std::string examples = std::string(src ? src : ".") + "/examples/";
  script("none.txt", "begin end.");
  script("out.txt",
         "begin\n  if Datasets <> VarelNFSeDS then Output := Datasets.AsXML else Output := 'same';\nend.");
  script("nil.txt", "begin if Assigned(Datasets) then Output := 'set' else Output := 'nil'; end.");
  script("load.txt", "begin\n  Datasets.ConfigSection := 'Config';\n  Datasets.MappingFileName := '" + examples +
                     "mapping.ini';\n"
                     "  Datasets.LoadFromTx2Content(Input);\nend.");
  // Kept to check later that the calls did not swap the object, and to put it back after
  // SetDatasets(nullptr).
  ps::TzelPsXSDDataset* own = conv.Datasets();
  ASSERT_NE(own, nullptr);
  conv.Execute("load", "none", testsupport::readFile(examples + "lote.tx2"), "");
  // Nothing is loaded in this call, so the rows in the document come from the call before.
  const std::string xml = conv.Execute("none", "out", "", "");
  EXPECT_NE(xml.find("<Numero>101</Numero>"), std::string::npos) << xml;
  EXPECT_EQ(conv.Datasets(), own);
  // The setter replaces the reference only.
  conv.SetDatasets(nullptr);
  EXPECT_EQ(conv.Execute("nil", "nil", "", ""), "nil");
  // The object is still there to be put back, because setting nullptr dropped the reference
  // without destroying the dataset.
  conv.SetDatasets(own);
  EXPECT_EQ(conv.Execute("nil", "nil", "", ""), "set");
}

}  // namespace
}  // namespace quorvix

namespace quorvix {
namespace {

// Members only the engine's class and date imports offer, with Params.
const char* kImportScript =
    "var sl: TStringList; ss: TStringStream; i: Integer;\n"
    "begin\n"
    "  sl := TStringList.Create;\n"
    "  try\n"
    "    sl.CommaText := Params.Values['Lista'];\n"
    "    sl.Sort;\n"
    "    Output := sl.CommaText;\n"
    "    sl.Sorted := True;\n"
    "    if sl.Find('b c', i) then Output := Output + '|' + IntToStr(i);\n"
    "    ss := TStringStream.Create('x=1'#13#10'y=2');\n"
    "    try\n"
    "      Params.LoadFromStream(ss);\n"
    "    finally\n"
    "      ss.Free;\n"
    "    end;\n"
    "    Output := Output + '|' + Params.Values['y'] + '|' + Input + '|' +\n"
    "      FormatDateTime('yyyy-mm-dd', EncodeDate(2024, 2, 29));\n"
    "  finally\n"
    "    sl.Free;\n"
    "  end;\n"
    "end.";

TEST_F(Converter, ScriptsUseTheEngineClassAndDateImports) {
  // Sorting z, "b c", a gives a, "b c", z, with quotes kept because of the space; Find puts "b c"
  // at index 1. Next come y from the stream, Input, and the leap day.
  EXPECT_EQ(conv.ExecuteSource(kImportScript, "in", "Lista=z,\"b c\",a"), "a,\"b c\",z|1|2|in|2024-02-29");
  // Params is the converter's list, reloaded by the script.
  EXPECT_EQ(conv.Params().Text(), "x=1\r\ny=2\r\n");
}

TEST_F(Converter, AnImageCompiledWithThePlugInsRunsInAnotherConverter) {
  const TCompiledScriptBinary image = conv.CompileScript(kImportScript);
  TzelConverter other;
  // This list has no "b c", so the index part is missing and "1,2" is followed directly by the 2
  // read from y.
  EXPECT_EQ(other.ExecuteCompiled(image, "img", "Lista=2,1"), "1,2|2|img|2024-02-29");
  // The image was compiled in conv, yet its Params refers to the converter that runs it.
  EXPECT_EQ(other.Params().Values("x"), "1");
  // And again in the converter that compiled it.
  EXPECT_EQ(conv.ExecuteCompiled(image, "again", "Lista=q"), "q|2|again|2024-02-29");
}

}  // namespace
}  // namespace quorvix
