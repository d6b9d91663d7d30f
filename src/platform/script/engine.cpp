#include "platform/script/engine.h"

#include "platform/script/codegen/codegen.h"
#include "platform/script/image/image.h"
#include "platform/script/library/builtins.h"

namespace quorvix::script {

std::string CompiledScript::ToImage() const { return writeImage(*module_); }

ScriptEngine::ScriptEngine()
    : decls_(std::make_unique<DeclarationRegistry>()), routines_(std::make_unique<RoutineRegistry>()) {
  registerCoreRoutines(*routines_, *decls_);
}

ScriptEngine::~ScriptEngine() = default;

namespace {
bool sameClass(SC bound, const ImportParam& p) { return bound == p.sc; }
}  // namespace

bool bindImports(Module& module, const std::vector<const RoutineRegistry*>& registries, std::string* error) {
  module.importFns.assign(module.imports.size(), HostFn{});
  for (std::size_t i = 0; i < module.imports.size(); ++i) {
    const ImportDecl& imp = module.imports[i];
    const RoutineEntry* entry = nullptr;
    for (const RoutineRegistry* r : registries)
      if ((entry = r->byName(imp.name)) != nullptr) break;
    bool ok = entry && entry->fn && entry->core == CoreOp::None;
    if (ok && entry->signatureKnown) {
      const BindingSignature& s = entry->signature;
      ok = s.params.size() == imp.params.size() && s.hasResult == imp.hasResult &&
           (!imp.hasResult || s.resultSc == imp.resultSc);
      for (std::size_t k = 0; ok && k < s.params.size(); ++k)
        ok = sameClass(s.params[k].sc, imp.params[k]) && s.params[k].byRef == imp.params[k].byRef;
    }
    if (!ok) {
      if (error) *error = errorKindText(ErrorKind::CannotImport, imp.name);
      return false;
    }
    module.importFns[i] = entry->fn;
  }
  return true;
}

bool ScriptEngine::Compile(std::string_view source) {
  messages_.clear();
  preprocessorError_.clear();
  auto decls = std::make_unique<DeclarationRegistry>(decls_.get());
  auto routines = std::make_unique<RoutineRegistry>();
  if (onCompile_) {
    CompileContext ctx(*decls, *routines);
    onCompile_(ctx);
  }
  CompilerSettings settings;
  settings.usePreProcessor = usePreProcessor_;
  settings.defines = defines_;
  settings.includeHandler = onNeedFile_;
  settings.booleanShortCircuit = options_.booleanShortCircuit;
  settings.integerSlashDivides = options_.integerSlashDivides;
  CompileResult fr = compileProgram(source, settings, *decls, mainFileName_);
  messages_ = std::move(fr.diagnostics);
  preprocessorError_ = std::move(fr.preprocessorError);
  if (!fr.success()) return false;
  CodegenResult cg = generateCode(*fr.program, *routines_);
  if (!cg.module) {
    Diagnostic d;
    d.kind = DiagnosticKind::Error;
    d.module = cg.pos.module < fr.program->modules.size() ? fr.program->modules[cg.pos.module] : std::string();
    d.row = cg.pos.row;
    d.col = cg.pos.col;
    d.text = cg.error;
    messages_.push_back(std::move(d));
    return false;
  }
  std::string err;
  // The generated code passes the same verification as a loaded image.
  if (!verifyModule(*cg.module, &err)) {
    Diagnostic d;
    d.text = "Program too large or not supported: " + err;
    messages_.push_back(std::move(d));
    return false;
  }
  if (!bindImports(*cg.module, {routines.get(), routines_.get()}, &err)) {
    Diagnostic d;
    d.text = err;
    messages_.push_back(std::move(d));
    return false;
  }
  compiled_ = std::make_shared<CompiledScript>(cg.module);
  program_ = std::move(fr.program);
  compileRoutines_ = std::move(routines);
  compileDecls_ = std::move(decls);
  return true;
}

std::shared_ptr<CompiledScript> ScriptEngine::LoadImage(std::string_view bytes, std::string* error) {
  std::string err;
  std::shared_ptr<Module> m = readImage(bytes, &err);
  if (m && !bindImports(*m, {routines_.get()}, &err)) m.reset();
  if (!m) {
    if (error) *error = err;
    return nullptr;
  }
  compiled_ = std::make_shared<CompiledScript>(m);
  return compiled_;
}

}  // namespace quorvix::script
