/*
 * Provides the common ground for the front-end tests. compile fills a fresh registry through
 * declareSampleHost, runs compileProgram against it and returns registry and result together; the
 * remaining helpers turn that result into text or pick a node from it. Tests spell out exact type,
 * class and member names from these declarations, so a change here can alter their expected
 * strings.
 */
#include "test_support.h"

namespace quorvix::script::testing {

void declareSampleHost(DeclarationRegistry& reg) {
  reg.declareRoutine("function IntToStr(I: Int64): string");
  reg.declareRoutine("function StrToInt(S: string): LongInt");
  reg.declareRoutine("function Pos(SubStr, S: AnyString): LongInt");
  reg.declareRoutine("procedure Delete(var S; iFrom, iCount: LongInt)");
  reg.declareRoutine("function Format(const Fmt: string; const Args: array of const): string");
  reg.declareRoutine("function Trim(S: AnyString): AnyString");
  reg.declareRoutine("procedure WriteLn(const S: string)");
  reg.declareRoutine("function Round(E: Extended): LongInt");
  reg.declareRoutine("function Abs(E: Extended): Extended");
  reg.declareRoutine("procedure RaiseException(const Msg: string)");
  reg.declareRoutine("function ExceptionParam: string");
  reg.declareType("TNotifyEvent", "procedure(Sender: TObject) of object");
  ClassInfo* obj = reg.declareClass("TObject", "");
  reg.declareMethod(obj, "constructor Create");
  reg.declareMethod(obj, "procedure Free");
  ClassInfo* persistent = reg.declareClass("TPersistent", "TObject");
  reg.declareMethod(persistent, "procedure Assign(Source: TPersistent)");
  ClassInfo* strings = reg.declareClass("TStrings", "TPersistent");
  // Makes TStrings.Create draw the abstract construction warning; TStringList, declared below it,
  // is constructed without one.
  reg.setAbstract(strings);
  reg.declareMethod(strings, "function Add(const S: string): Integer");
  reg.declareMethod(strings, "procedure Clear");
  reg.declareMethod(strings, "procedure Delete(Index: Integer)");
  reg.declareProperty(strings, "Count", "Integer", PropertyAccess::ReadOnly);
  reg.declareProperty(strings, "Text", "string", PropertyAccess::ReadWrite);
  // For an indexed property the text gives the value type first and the index type second, so
  // Values below maps a string to a string.
  reg.declareProperty(strings, "Strings", "string Integer", PropertyAccess::ReadWrite);
  // Lets sl[0] stand for sl.Strings[0].
  reg.setDefaultProperty(strings, "Strings");
  reg.declareProperty(strings, "Values", "string string", PropertyAccess::ReadWrite);
  reg.declareProperty(strings, "Names", "string Integer", PropertyAccess::ReadOnly);
  ClassInfo* sl = reg.declareClass("TStringList", "TStrings");
  reg.declareMethod(sl, "function Find(const S: string; var Index: Integer): Boolean");
  reg.declareMethod(sl, "procedure Sort");
  reg.declareProperty(sl, "Sorted", "Boolean", PropertyAccess::ReadWrite);
  reg.declareProperty(sl, "OnChange", "TNotifyEvent", PropertyAccess::ReadWrite);
  reg.declareVariable("Output", "string");
  reg.declareVariable("Params", "TStringList");
  reg.declareConstant("fmCreate", "$FFFF");
}

std::unique_ptr<Compiled> compile(std::string_view source, CompilerSettings settings) {
  // The tree points at host declarations, so the registry is kept beside it. Callers must hold the
  // returned object for as long as they use nodes from it.
  auto c = std::make_unique<Compiled>();
  declareSampleHost(c->registry);
  c->result = compileProgram(source, settings, c->registry);
  return c;
}

std::string firstError(const CompileResult& r) {
  // A preprocessor failure takes precedence over diagnostics here, whereas allMessages appends it
  // last.
  if (!r.preprocessorError.empty()) return "PP: " + r.preprocessorError;
  for (const auto& d : r.diagnostics) {
    if (d.kind == DiagnosticKind::Error) return d.longForm();
  }
  return "";
}

std::string allMessages(const CompileResult& r) {
  std::string out;
  for (const auto& d : r.diagnostics) out += d.longForm() + "\n";
  if (!r.preprocessorError.empty()) out += "PP: " + r.preprocessorError + "\n";
  return out;
}

const Expr* lastAssignedValue(const Program& p) {
  if (!p.main || !p.main->body) return nullptr;
  auto* body = static_cast<const CompoundStmt*>(p.main->body.get());
  // Searches backwards through the top-level statements only; an assignment nested in an if or try
  // is not found, and null is returned when there is none.
  for (auto it = body->body.rbegin(); it != body->body.rend(); ++it) {
    if ((*it)->kind == StmtKind::Assign) return static_cast<const AssignStmt*>(it->get())->value.get();
  }
  return nullptr;
}

}  // namespace quorvix::script::testing
