/*
 * Runs one compilation from source text to a program or a list of messages. The registry is
 * resolved first, then a lexer feeds a parser that fills the program and the diagnostics, and the
 * exceptions caught on the way become messages in the result. The registry is checked once more
 * afterwards, since parsing can trigger declarations.
 */
#include "platform/script/compiler/compiler_frontend.h"

#include <new>
#include <optional>
#include <stdexcept>

#include "platform/script/compiler/parser.h"

namespace quorvix::script {

namespace {

// Walks from the given registry up through its parents, so its own errors come first; the count of
// 1000 ends the walk even if the chain loops.
void collectRegistryErrors(const DeclarationRegistry* reg, std::vector<Diagnostic>& out) {
  for (int guard = 0; reg && guard < 1000; reg = reg->parent(), ++guard) {
    for (const auto& e : reg->errors()) out.push_back(e);
  }
}

}  // namespace

CompileResult compileProgram(std::string_view source, const CompilerSettings& settings,
                             DeclarationRegistry& registry, std::string mainModuleName) {
  CompileResult result;
  registry.resolve();
  collectRegistryErrors(&registry, result.diagnostics);
  // With broken declarations nothing is parsed and the result carries no program.
  if (!result.diagnostics.empty()) return result;
  auto program = std::make_unique<Program>();
  program->types = std::make_unique<TypeTable>();
  // Outside the try: a failure reports where the lexer was.
  std::optional<Lexer> lexer;
  // Running out of memory is an error of the compilation, at the token reached.
  auto outOfMemory = [&] {
    Diagnostic d;
    d.kind = DiagnosticKind::Error;
    // A failure before the lexer exists falls back to a default position, and the index is checked
    // because the module name may not be recorded yet.
    const SourcePos at = lexer ? lexer->lastPos() : SourcePos{};
    d.module = at.module < program->modules.size() ? program->modules[at.module] : std::string();
    d.row = at.row;
    d.col = at.col;
    d.text = "Out Of Memory";
    result.diagnostics.push_back(std::move(d));
  };
  try {
    lexer.emplace(source, std::move(mainModuleName), &settings, &program->modules);
    Parser parser(*lexer, settings, registry, *program, result.diagnostics);
    parser.parseProgram();
    // Reached only when parsing did not throw; after an exception the result holds no program.
    result.program = std::move(program);
  } catch (const std::bad_alloc&) {
    outOfMemory();
  } catch (const std::length_error&) {
    outOfMemory();
  } catch (const CompileError& e) {
    Diagnostic d;
    d.kind = DiagnosticKind::Error;
    d.module = e.pos.module < program->modules.size() ? program->modules[e.pos.module] : std::string();
    d.row = e.pos.row;
    d.col = e.pos.col;
    d.text = e.text;
    result.diagnostics.push_back(std::move(d));
  } catch (const PreprocessorError& e) {
    result.preprocessorError = e.text;
  }
  // Declarations made on demand while parsing failed: the compilation fails
  // with their errors alone, as it would have had they been made before.
  std::vector<Diagnostic> late;
  collectRegistryErrors(&registry, late);
  if (!late.empty()) {
    CompileResult failed;
    failed.diagnostics = std::move(late);
    return failed;
  }
  return result;
}

std::vector<Diagnostic> compileToDiagnostics(std::string_view source) {
  DeclarationRegistry registry;
  CompilerSettings settings;
  CompileResult r = compileProgram(source, settings, registry);
  if (!r.preprocessorError.empty()) {
    Diagnostic d;
    d.kind = DiagnosticKind::Error;
    d.text = r.preprocessorError;
    r.diagnostics.push_back(std::move(d));
  }
  // A member of a local is not moved implicitly on return, so the explicit move avoids copying the
  // list.
  return std::move(r.diagnostics);
}

}  // namespace quorvix::script
