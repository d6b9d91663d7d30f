#pragma once
// The script test host: an engine with WriteLn (output kept in memory) and
// the Classes plug-in, plus what a suite asks for in its setup: DateUtils or
// other plug-ins, the host routines Format, CurrToStr and StringReplace, and
// the host variables a converter gives scripts (Input "entrada", Params with
// the lines Cidade=X and Metodo=Y, Output empty before each run).
// A program runs in memory, from its image reloaded in the same engine, or
// from its image loaded in a fresh engine set up the same way.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/classes/stringlist.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/numbers.h"
#include "platform/rtl/sysutils/strings.h"
#include "platform/rtl/sysutils/variant.h"
#include "platform/script/engine.h"
#include "platform/script/imports/classes.h"
#include "platform/script/imports/dateutils.h"
#include "platform/script/library/marshal.h"
#include "platform/script/library/object_handles.h"

namespace quorvix::testsupport {

struct ScriptRun {
  bool compiled = false;
  bool ran = false;
  std::string messages;  // compiler or preprocessor messages, or why the image did not load
  std::string output;    // what WriteLn printed
  std::string error;     // the executor's last error text
};

struct ScriptHostSetup {
  bool dateUtils = false;
  bool hostRoutines = false;   // Format, CurrToStr, StringReplace
  bool hostVariables = false;  // Input, Params, Output
  std::vector<script::ScriptPlugin*> plugins;  // installed after Classes (and DateUtils)

  // What a converter gives its scripts, short of the plug-ins.
  static ScriptHostSetup converterLike() {
    ScriptHostSetup s;
    s.hostRoutines = true;
    s.hostVariables = true;
    return s;
  }
};

class ScriptHost {
public:
  explicit ScriptHost(ScriptHostSetup setup = {}) : setup_(std::move(setup)) { install(engine_); }
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  script::ScriptEngine& engine() { return engine_; }
  const std::string& output() const { return output_; }  // the script's Output after a run

  // Sets up another engine like this host's (WriteLn still writes here).
  void install(script::ScriptEngine& e) {
    auto& R = e.Routines();
    auto& D = e.Declarations();
    R.add(D, "procedure WriteLn(const S: string)", [this](script::HostCall& c) {
      out_ += c.str(0);
      out_ += '\n';
    });
    if (setup_.hostRoutines) {
      R.add(D, "function Format(const Fmt: string; const Args: array of const): string",
            [](script::HostCall& c) { c.setResult(formatArgs(c.str(0), c.arg(1))); });
      script::addNative(R, D, "function CurrToStr(Value: Currency): string", [](Currency v) { return CurrToStr(v); });
      script::addNative(R, D,
                        "function StringReplace(const S, OldPattern, NewPattern: string; ReplaceAll: Boolean): string",
                        [](std::string_view s, std::string_view o, std::string_view n, bool all) {
                          return StringReplace(s, o, n, all ? TReplaceFlags(rfReplaceAll) : TReplaceFlags());
                        });
    }
    std::vector<script::ScriptPlugin*> plugins{&classes_};
    if (setup_.dateUtils) plugins.push_back(&dates_);
    plugins.insert(plugins.end(), setup_.plugins.begin(), setup_.plugins.end());
    script::installPlugins(e, plugins);
    if (setup_.hostVariables) {
      e.SetOnCompile([](script::CompileContext& c) {
        c.AddVariable("Input", "string");
        c.AddVariable("Params", "TStringList");
        c.AddVariable("Output", "string");
      });
    }
  }

  // Compiles and runs in memory; with viaImage, runs the image reloaded from bytes.
  ScriptRun run(const std::string& source, bool viaImage = false) {
    ScriptRun o;
    std::shared_ptr<script::CompiledScript> script = compile(source, o);
    if (!script || !viaImage) return execute(script, o);
    return execute(reload(engine_, script, o), o);
  }

  // Compiles here and runs the image loaded in a fresh engine set up the same way.
  ScriptRun runImage(const std::string& source) {
    ScriptRun o;
    std::shared_ptr<script::CompiledScript> script = compile(source, o);
    if (!script) return o;
    script::ScriptEngine loader;
    install(loader);
    return execute(reload(loader, script, o), o);
  }

private:
  std::shared_ptr<script::CompiledScript> compile(const std::string& source, ScriptRun& o) {
    out_.clear();
    o.compiled = engine_.Compile(source);
    if (!o.compiled) {
      o.messages = engine_.MessagesText() + engine_.PreprocessorError();
      return nullptr;
    }
    return engine_.Compiled();
  }

  static std::shared_ptr<script::CompiledScript> reload(script::ScriptEngine& e,
                                                        const std::shared_ptr<script::CompiledScript>& script,
                                                        ScriptRun& o) {
    std::string err;
    std::shared_ptr<script::CompiledScript> loaded = e.LoadImage(script->ToImage(), &err);
    if (!loaded) {
      o.compiled = false;
      o.messages = "image: " + err;
    }
    return loaded;
  }

  ScriptRun& execute(const std::shared_ptr<script::CompiledScript>& script, ScriptRun& o) {
    if (!script) return o;
    script::ScriptExecutor ex(script);
    if (setup_.hostVariables) bindHostVariables(ex);
    o.ran = ex.Run();
    o.output = out_;
    o.error = ex.LastErrorText();
    return o;
  }

  void bindHostVariables(script::ScriptExecutor& ex) {
    input_ = "entrada";
    output_.clear();
    params_.SetText("Cidade=X\r\nMetodo=Y");
    paramsRef_ = &params_;
    ex.BindString("Input", &input_);
    ex.BindString("Output", &output_);
    ex.bindObject("Params", script::objectField(&paramsRef_));
  }

  // Variant elements of an `array of const` as Format arguments.
  static std::string formatArgs(std::string_view fmt, const script::Slot& arr) {
    std::vector<Variant> vals;
    if (script::ArrRep* a = arr.a) {
      for (std::uint32_t i = 0; i < a->len; ++i) vals.push_back(a->data[i].v ? *a->data[i].v : Variant());
    }
    std::vector<std::string> strs;
    strs.reserve(vals.size());
    std::vector<FormatArg> args;
    for (const Variant& v : vals) {
      switch (v.VarType()) {
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
        case varInt64:
          args.emplace_back(static_cast<long long>(v.AsInt64()));
          break;
        case varSingle: case varDouble: case varDate: args.emplace_back(v.AsDouble()); break;
        case varCurrency: args.emplace_back(v.AsCurrency()); break;
        case varBoolean: args.emplace_back(v.AsBoolean()); break;
        default:
          strs.push_back(v.AsString());
          args.emplace_back(strs.back());
          break;
      }
    }
    return Format(fmt, std::span<const FormatArg>(args));
  }

  ScriptHostSetup setup_;
  script::ScriptEngine engine_;
  script::TPSImport_Classes classes_;
  script::TPSImport_DateUtils dates_;
  std::string out_;
  std::string input_;
  std::string output_;
  TStringList params_;
  TStringList* paramsRef_ = &params_;
};

}  // namespace quorvix::testsupport
