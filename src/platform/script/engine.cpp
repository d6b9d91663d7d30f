/*
 * Turns source text or a saved image into a runnable CompiledScript and ties its imports to host
 * functions. Compile goes through the front end, code generation, verification, import binding and
 * plug-in variable lookup; LoadImage gets a verified module from readImage and joins that path at
 * the binding step. Both replace compiled_ only once binding has succeeded, so a rejected script
 * or image leaves the previous one in place. Routines added by a compile handler live in a
 * registry of their own, which is searched before the engine's and which LoadImage does not
 * consult.
 */
#include "platform/script/engine.h"

#include <new>
#include <stdexcept>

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

// The element class of a dynamic-array type of the module, if it is one.
bool elemClass(const Module& m, std::uint32_t type, SC* sc) {
  if (type >= m.types.size() || m.types[type].sc != SC::DArr) return false;
  std::uint32_t e = m.types[type].elem;
  if (e >= m.types.size()) return false;
  *sc = m.types[e].sc;
  return true;
}

// Compares element classes only where both sides know one: a binding without element detail, or a
// type that is not a dynamic array, passes.
bool sameElems(const Module& m, std::uint32_t type, const BoundDetail& d) {
  SC sc;
  return !d.elemKnown || !elemClass(m, type, &sc) || sc == d.elemSc;
}

// Matches an import with the signature of its binding: parameter count, classes, by-reference
// flags and result must agree. An entry without a known signature is accepted on its name alone.
bool fits(const Module& m, const ImportDecl& imp, const RoutineEntry& entry) {
  if (!entry.signatureKnown) return true;
  const BindingSignature& s = entry.signature;
  bool ok = s.params.size() == imp.params.size() && s.hasResult == imp.hasResult &&
            (!imp.hasResult || (s.resultSc == imp.resultSc && sameElems(m, imp.resultType, s.resultDetail)));
  for (std::size_t k = 0; ok && k < s.params.size(); ++k) {
    ok = sameClass(s.params[k].sc, imp.params[k]) && s.params[k].byRef == imp.params[k].byRef;
    // A binding reading elements of another class would misread them.
    if (ok && k < s.details.size()) ok = sameElems(m, imp.params[k].type, s.details[k]);
  }
  return ok;
}
}  // namespace

ScriptPosition importUsePosition(const Module& module, std::uint32_t index) {
  // Routines are searched in module order, so the first use is the one with the lowest routine
  // index and then the lowest pc, which need not be the earliest source row.
  for (const VmRoutine& r : module.routines)
    for (std::size_t pc = 0; pc < r.code.size(); ++pc) {
      const Instr& I = r.code[pc];
      // Only CALLH names an import; ARGS words that follow it are skipped by opcode.
      if (I.op != OP_CALLH || static_cast<std::uint32_t>(I.x) != index) continue;
      ScriptPosition p;
      const LineEntry* best = nullptr;
      // The entries must be in rising pc order, since the scan stops at the first one past the
      // call. With entries at 0, 4 and 9, a call at pc 6 takes the position of entry 4.
      for (const LineEntry& l : r.lines) {
        if (l.pc > pc) break;
        best = &l;
      }
      if (best) {
        if (best->module < module.moduleNames.size()) p.module = module.moduleNames[best->module];
        p.row = best->row;
        p.col = best->col;
      }
      return p;
    }
  return {};
}

bool bindImports(Module& module, const std::vector<const RoutineRegistry*>& registries, std::string* error) {
  return bindImports(module, registries, error, nullptr);
}

bool bindImports(Module& module, const std::vector<const RoutineRegistry*>& registries, std::string* error,
                 ScriptPosition* where) {
  // Keeps importFns parallel to imports; after a failure the slots from the failing import onward
  // are still empty.
  module.importFns.assign(module.imports.size(), HostFn{});
  for (std::size_t i = 0; i < module.imports.size(); ++i) {
    const ImportDecl& imp = module.imports[i];
    const RoutineEntry* entry = nullptr;
    // A name found in an earlier registry hides later ones even if its entry then does not fit;
    // there is no second try.
    for (const RoutineRegistry* r : registries)
      if ((entry = r->byName(imp.name)) != nullptr) break;
    bool ok = entry && entry->fn && entry->core == CoreOp::None && fits(module, imp, *entry);
    if (!ok) {
      if (error) *error = errorKindText(ErrorKind::CannotImport, imp.name);
      if (where) *where = importUsePosition(module, static_cast<std::uint32_t>(i));
      return false;
    }
    module.importFns[i] = entry->fn;
  }
  return true;
}

std::vector<VariableBinding> pluginVariables(const Module& module,
                                             const std::vector<const RoutineRegistry*>& registries) {
  std::vector<VariableBinding> out;
  for (const HostVarDecl& h : module.hostVars)
    for (const RoutineRegistry* r : registries)
      if (const VariableBinding* b = r->variableByName(h.name)) {
        out.push_back(*b);
        // The binding takes the module's own spelling of the name, because ScriptExecutor binds by
        // it.
        out.back().name = h.name;
        break;
      }
  return out;
}

bool ScriptEngine::Compile(std::string_view source) {
  // The empty handlers fall through to the shared out-of-memory message below, which is appended
  // to whatever messages_ already holds.
  try {
    return compile(source);
  } catch (std::bad_alloc&) {
  } catch (std::length_error&) {
  } catch (VmError&) {
  }
  // Past the front end and the code generator (which say where): at the main text.
  Diagnostic d;
  d.kind = DiagnosticKind::Error;
  d.module = mainFileName_;
  d.text = errorKindText(ErrorKind::OutOfMemory, "");
  messages_.push_back(std::move(d));
  return false;
}

bool ScriptEngine::compile(std::string_view source) {
  messages_.clear();
  preprocessorError_.clear();
  // Layered over decls_, so the handler's declarations serve this compilation without entering the
  // engine's own registry.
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
  ScriptPosition where;
  if (!bindImports(*cg.module, {routines.get(), routines_.get()}, &err, &where)) {
    Diagnostic d;
    d.module = where.module;
    d.row = where.row;
    d.col = where.col;
    d.text = err;
    messages_.push_back(std::move(d));
    return false;
  }
  compiled_ = std::make_shared<CompiledScript>(cg.module);
  compiled_->SetPluginVariables(pluginVariables(*cg.module, {routines.get(), routines_.get()}));
  // The old program points into the old declarations, so it is released first and compileDecls_ is
  // replaced last.
  program_ = std::move(fr.program);
  compileRoutines_ = std::move(routines);
  compileDecls_ = std::move(decls);
  return true;
}

std::shared_ptr<CompiledScript> ScriptEngine::LoadImage(std::string_view bytes, std::string* error) {
  try {
    return loadImage(bytes, error);
  } catch (std::bad_alloc&) {
  } catch (std::length_error&) {
  }
  if (error) *error = errorKindText(ErrorKind::OutOfMemory, "");
  return nullptr;
}

std::shared_ptr<CompiledScript> ScriptEngine::loadImage(std::string_view bytes, std::string* error) {
  std::string err;
  std::shared_ptr<Module> m = readImage(bytes, &err);
  // Dropping the module here lets a failed read and a failed binding share the error path below.
  if (m && !bindImports(*m, {routines_.get()}, &err)) m.reset();
  if (!m) {
    if (error) *error = err;
    return nullptr;
  }
  compiled_ = std::make_shared<CompiledScript>(m);
  compiled_->SetPluginVariables(pluginVariables(*m, {routines_.get()}));
  return compiled_;
}

}  // namespace quorvix::script
