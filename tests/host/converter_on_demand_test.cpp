// The converter's plug-ins are declared and bound on demand: a script that
// needs none of them makes neither step, and every script compiles to the
// image it compiles to with the plug-ins declared and bound up front.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/zelConverter.h"
#include "platform/rtl/classes/files.h"

namespace quorvix {
namespace {

// The same converter with both steps made as it is built.
class TUpFrontConverter : public TzelConverter {
public:
  TUpFrontConverter() { Complete(); }
  void Complete() {
    ScriptEngine().Declarations().declarePending();
    ScriptEngine().Routines().bindPending();
  }
};

std::string compileOrError(TzelConverter& conv, const std::string& source) {
  try {
    const TCompiledScriptBinary image = conv.CompileScript(source);
    return std::string(image.begin(), image.end());
  } catch (const Exception& e) {
    return "error: " + e.Message();
  }
}

TEST(ConverterOnDemand, AScriptThatNeedsNoPluginMakesNeitherStep) {
  TzelConverter conv;
  EXPECT_EQ(conv.ExecuteSource("begin Output := Input + '!'; end.", "in", ""), "in!");
  EXPECT_TRUE(conv.ScriptEngine().Declarations().hasPendingDeclarations());
  // Params is a plug-in's class: naming it makes the declarations.
  EXPECT_EQ(conv.ExecuteSource("begin Output := Params.Values['Cidade']; end.", "", "Cidade=X"), "X");
  EXPECT_FALSE(conv.ScriptEngine().Declarations().hasPendingDeclarations());
}

TEST(ConverterOnDemand, ScriptsCompileToTheImagesOfPluginsMadeUpFront) {
  std::vector<std::pair<std::string, std::string>> scripts = {
      {"", "begin end."},
      {"", "begin Output := Input; Progress('x'); end."},
      {"", "begin Params.Add('a=b'); Output := Params.Text; end."},
      {"", "begin if Datasets <> nil then Output := VarelNFSeDS.ClassName; end."},
      {"", "var s: TStringList;\nbegin s := TStringList.Create; s.Free; Output := IntToStr(ftString); end."},
      {"", "begin Output := FormatDateTime('yyyy', Now); end."},
      {"", "begin Nowhere; end."},
      {"", "var x: TNoSuchClass;\nbegin end."},
  };
  const char* root = std::getenv("QUORVIX_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  for (const char* folder : {"layouts", "examples"})
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(root) + "/" + folder))
      if (entry.path().extension() == ".txt" && entry.path().parent_path().filename() == "scripts")
        scripts.emplace_back(entry.path().parent_path().string(), ReadFileBytes(entry.path().string()));
  ASSERT_GT(scripts.size(), 20u);
  for (const auto& [folder, source] : scripts) {
    // A converter of each kind per script: each compilation meets the steps pending.
    TzelConverter onDemand;
    TUpFrontConverter upFront;
    onDemand.SetPathScript(folder);
    upFront.SetPathScript(folder);
    EXPECT_EQ(compileOrError(onDemand, source), compileOrError(upFront, source)) << folder << "\n" << source;
  }
}

// Every name the plug-ins' declarations make is one a lookup makes them for.
TEST(ConverterOnDemand, EveryNameThePluginsDeclareMakesTheirDeclarations) {
  TzelConverter pending;
  TUpFrontConverter made;
  script::ScriptEngine core;
  const script::DeclarationRegistry& all = made.ScriptEngine().Declarations();
  const script::DeclarationRegistry& bare = core.Declarations();
  script::DeclarationRegistry& lazy = pending.ScriptEngine().Declarations();
  auto check = [&](const std::string& name, bool inCore) {
    EXPECT_TRUE(inCore || lazy.declaresOnDemand(name)) << name;
  };
  for (const auto& r : all.routines()) {
    const script::ExternalRoutine* own = bare.findRoutine(r->name);
    check(r->name, own && own->declarationText == r->declarationText);
  }
  for (const auto& c : all.classes()) check(c->name, false);
  for (const auto& c : all.constants()) check(c->name, bare.findConstant(c->name) != nullptr);
  for (const auto& v : all.variables()) check(v->name, bare.findVariable(v->name) != nullptr);
  EXPECT_TRUE(lazy.hasPendingDeclarations());
}

}  // namespace
}  // namespace quorvix
