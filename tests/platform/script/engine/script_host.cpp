/*
 * Compiles a script source, runs it in a new executor and returns compile messages, printed text
 * and error in one record. The constructor registers the routines scripts may call and a compile
 * callback that declares the host variables. A run then compiles, optionally swaps the script for
 * one reloaded from its image bytes, binds those variables to members of the host and executes.
 * The print buffer and the variables' storage are members shared by successive runs, so they are
 * set again on the way to each execution.
 */
#include "script_host.h"

#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/numbers.h"
#include "platform/rtl/sysutils/strings.h"
#include "platform/rtl/sysutils/variant.h"
#include "platform/script/library/object_handles.h"
#include "platform/script/library/marshal.h"

namespace quorvix::script::testing {

namespace {

// Variant elements of an `array of const` as Format arguments.
std::string formatArgs(std::string_view fmt, const Slot& arr) {
  std::vector<Variant> vals;
  std::vector<std::string> strs;
  if (ArrRep* a = arr.a) {
    // An element without a Variant still takes its place as an empty one, so later arguments keep
    // their positions.
    for (std::uint32_t i = 0; i < a->len; ++i) vals.push_back(a->data[i].v ? *a->data[i].v : Variant());
  }
  // Each value adds at most one string, so this room keeps strs from reallocating and strs.back()
  // stays valid for an argument that refers to it.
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

}  // namespace

ScriptHost::ScriptHost() {
  auto& R = engine_.Routines();
  auto& D = engine_.Declarations();
  R.add(D, "procedure WriteLn(const S: string)", [this](HostCall& c) {
    out_ += c.str(0);
    out_ += '\n';
  });
  R.add(D, "function Format(const Fmt: string; const Args: array of const): string",
        [](HostCall& c) { c.setResult(formatArgs(c.str(0), c.arg(1))); });
  addNative(R, D, "function CurrToStr(Value: Currency): string", [](Currency v) { return CurrToStr(v); });
  addNative(R, D, "function StringReplace(const S, OldPattern, NewPattern: string; ReplaceAll: Boolean): string",
            [](std::string_view s, std::string_view o, std::string_view n, bool all) {
              return StringReplace(s, o, n, all ? TReplaceFlags(rfReplaceAll) : TReplaceFlags());
            });
  installPlugins(engine_, {&classes_});
  // Names and types here must agree with what bindHostVariables binds before the run.
  engine_.SetOnCompile([](CompileContext& c) {
    c.AddVariable("Input", "string");
    c.AddVariable("Params", "TStringList");
    c.AddVariable("Output", "string");
  });
}

void ScriptHost::bindHostVariables(ScriptExecutor& ex) {
  input_ = "entrada";
  output_.clear();
  params_.SetText("Cidade=X\r\nMetodo=Y");
  paramsRef_ = &params_;
  ex.BindString("Input", &input_);
  ex.BindString("Output", &output_);
  ex.bindObject("Params", objectField(&paramsRef_));
}

RunOutcome ScriptHost::run(const std::string& source, bool viaImage) {
  RunOutcome o;
  out_.clear();
  if (!engine_.Compile(source)) {
    o.compileMessages = engine_.PreprocessorError().empty() ? engine_.MessagesText() : engine_.PreprocessorError();
    return o;
  }
  o.compiled = true;
  std::shared_ptr<CompiledScript> script = engine_.Compiled();
  if (viaImage) {
    std::string bytes = script->ToImage();
    std::string err;
    script = engine_.LoadImage(bytes, &err);
    if (!script) {
      // A failed reload counts as not compiled; the prefix tells it apart from a source error.
      o.compiled = false;
      o.compileMessages = "image: " + err;
      return o;
    }
  }
  ScriptExecutor ex(script);
  bindHostVariables(ex);
  o.ran = ex.Run();
  // This is the WriteLn text in out_; the script variable Output lives in output_.
  o.output = out_;
  o.errorText = ex.LastErrorText();
  o.error = ex.lastError();
  return o;
}

}  // namespace quorvix::script::testing
