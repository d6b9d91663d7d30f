// Tokens, symbols, program structure, declaration sections and routines.

#include <cmath>

#include "platform/script/compiler/parser.h"

namespace quorvix::script {

namespace {

// Default texts for expect, used when its caller passes a null message.
const char* expectMessage(Tok t) {
  switch (t) {
    case Tok::Semi: return "Semicolon (';') expected";
    case Tok::Colon: return "colon (':') expected";
    case Tok::KwBegin: return "'BEGIN' expected";
    case Tok::KwEnd: return "'END' expected";
    case Tok::KwThen: return "'THEN' expected";
    case Tok::KwDo: return "'DO' expected";
    case Tok::KwTo: return "'TO' expected";
    case Tok::KwOf: return "'OF' expected";
    case Tok::KwUntil: return "'UNTIL' expected";
    case Tok::Dot: return "period ('.') expected";
    case Tok::Eq: return "is ('=') expected";
    case Tok::LParen: return "Opening parenthesis expected";
    case Tok::RParen: return "Closing parenthesis expected";
    case Tok::RBracket: return "Closing square bracket (']') expected";
    case Tok::Assign: return "Assignment expected";
    case Tok::Ident: return "Identifier expected";
    case Tok::DotDot: return "'..' expected";
    default: return "Syntax error";
  }
}

// Compares parameter modes, parameter types and the result, but not parameter names: a forward
// with (A: Integer) is matched by a body with (B: Integer). A procedure never matches a function.
bool sameSignature(const Signature& a, const Signature& b) {
  if (a.params.size() != b.params.size()) return false;
  for (std::size_t i = 0; i < a.params.size(); ++i) {
    if (a.params[i].mode != b.params[i].mode) return false;
    if (!isSameType(a.params[i].type, b.params[i].type)) return false;
  }
  if ((a.result == nullptr) != (b.result == nullptr)) return false;
  return a.result == nullptr || isSameType(a.result, b.result);
}

}  // namespace

// Script mode. The parser keeps references and pointers to all five arguments, so they must
// outlive it.
Parser::Parser(Lexer& lexer, const CompilerSettings& settings, DeclarationRegistry& registry,
               Program& program, std::vector<Diagnostic>& diagnostics)
    : lexer_(lexer), settings_(settings), registry_(registry), program_(&program),
      diagnostics_(&diagnostics) {}

// Declaration mode. The null program_ and diagnostics_ are how other methods recognise this mode,
// and settings_ refers to the parser's own default settings.
Parser::Parser(Lexer& lexer, DeclarationRegistry& registry)
    : lexer_(lexer), settings_(defaultSettings_), registry_(registry), program_(nullptr),
      diagnostics_(nullptr) {}

// Counts one nesting level for as long as the guard lives, so deeply nested source ends in an
// error and not in stack exhaustion. The limit itself is allowed: with a maximum of 100, level 101
// throws.
Parser::DepthGuard::DepthGuard(Parser& parser) : p(parser) {
  if (++p.depth_ > p.settings_.maxNestingDepth) {
    p.errorHere("Nesting too deep (more than " + std::to_string(p.settings_.maxNestingDepth) +
                " levels of expressions or statements)");
  }
}

// Moves to the next token, taking the one peekToken has already read if there is one. Skipping
// that test would lose a token after each peek.
void Parser::advance() {
  if (hasPeek_) {
    std::swap(tok_, peek_);
    hasPeek_ = false;
  } else {
    lexer_.next(tok_);
  }
}

// Reads one token ahead without changing tok_. Repeated calls return the same token until advance
// consumes it.
const Token& Parser::peekToken() {
  if (!hasPeek_) {
    lexer_.next(peek_);
    hasPeek_ = true;
  }
  return peek_;
}

bool Parser::accept(Tok t) {
  if (tok_.kind != t) return false;
  advance();
  return true;
}

void Parser::expect(Tok t, const char* message) {
  if (tok_.kind == t) {
    advance();
    return;
  }
  // Running out of input is reported as such, even where the caller supplied its own message.
  if (tok_.kind == Tok::Eof) errorHere("Unexpected end of file");
  errorHere(message ? message : expectMessage(t));
}

// Each error is thrown, so compilation stops at the first one; warnings and hints are collected by
// warn instead.
void Parser::error(const SourcePos& pos, std::string text) { throw CompileError{pos, std::move(text)}; }

void Parser::syntaxError() {
  if (tok_.kind == Tok::Eof) errorHere("Unexpected end of file");
  errorHere("Syntax error");
}

std::string Parser::expectIdent() {
  if (tok_.kind != Tok::Ident) {
    if (tok_.kind == Tok::Eof) errorHere("Unexpected end of file");
    errorHere("Identifier expected");
  }
  // The text is copied out before advance replaces the token.
  std::string s(tok_.text);
  advance();
  return s;
}

// Does nothing in declaration mode. A position whose module index is outside the program's list
// gets an empty module name.
void Parser::warn(const SourcePos& pos, DiagnosticKind kind, std::string text) {
  if (!diagnostics_ || !program_) return;
  Diagnostic d;
  d.kind = kind;
  d.module = pos.module < program_->modules.size() ? program_->modules[pos.module] : std::string();
  d.row = pos.row;
  d.col = pos.col;
  d.text = std::move(text);
  diagnostics_->push_back(std::move(d));
}

// Symbols live in a deque because adding at its end does not move existing elements. The Symbol
// pointers held by the maps, and the map keys that view each symbol's name, rely on this.
Symbol* Parser::newSymbol(SymKind kind, std::string name, SourcePos pos) {
  Symbol& s = symbols_.emplace_back();
  s.kind = kind;
  s.name = std::move(name);
  s.pos = pos;
  return &s;
}

// Locals are consulted first, so they hide globals of the same name, but only inside a routine. In
// the main block, and in declaration mode, only globals_ is searched.
Symbol* Parser::findScriptSymbol(std::string_view name) const {
  if (program_ && current_ && current_ != program_->main.get()) {
    auto it = locals_.find(name);
    if (it != locals_.end()) return it->second;
  }
  auto it = globals_.find(name);
  return it == globals_.end() ? nullptr : it->second;
}

// The key is a view of sym->name, so that name must not change once declared. On a duplicate the
// first symbol stays in the map and the error points at the second.
void Parser::declareGlobal(Symbol* sym) {
  auto [it, inserted] = globals_.emplace(std::string_view(sym->name), sym);
  if (!inserted) error(sym->pos, "Duplicate identifier '" + sym->name + "'");
}

// Checks for duplicates among locals only: a local may reuse a global's name, but not that of a
// parameter or of the implicit Result.
void Parser::declareLocal(Symbol* sym) {
  auto [it, inserted] = locals_.emplace(std::string_view(sym->name), sym);
  if (!inserted) error(sym->pos, "Duplicate identifier '" + sym->name + "'");
}

// Searches script globals, then the registry, then the built-in types. A script symbol that is not
// a type still ends the search: a constant named like a host type hides that type, and the lookup
// gives null.
const Type* Parser::lookupTypeName(std::string_view name) const {
  if (program_) {
    auto it = globals_.find(name);
    if (it != globals_.end()) return it->second->kind == SymKind::Type ? it->second->type : nullptr;
  }
  if (const Type* t = registry_.findType(name)) return t;
  return findBuiltinType(name);
}

const Type* Parser::setTypeOf(const Type* element) {
  // One set type is kept per element type, so repeated requests return the same pointer and do not
  // fill the type table.
  auto it = setTypes_.find(element);
  if (it != setTypes_.end()) return it->second;
  TypeTable& table = program_ ? *program_->types : registry_.types();
  Type* t = table.make(TypeKind::Set);
  t->element = element;
  t->low = 0;
  // A null element gives the range 0 to -1, which holds no members.
  t->high = element ? element->ordHigh() : -1;
  t->size = 32;
  setTypes_[element] = t;
  return t;
}

// Declares the members collected while resolving a type as global constants, even when the enum
// appears in a routine's var section. Clearing the list keeps the next call from declaring them
// again. In declaration mode the list is left for the caller.
void Parser::addEnumConstants() {
  if (!program_) return;
  for (auto& m : newEnumMembers) {
    Symbol* s = newSymbol(SymKind::Const, m.name, m.pos);
    s->type = m.type;
    s->value.i = m.ordinal;
    declareGlobal(s);
  }
  newEnumMembers.clear();
}

// ------------------------------------------------------------------ program

void Parser::rejectUnsupportedTopLevel() {
  // Gives a specific error for constructs that Pascal knows but scripts may not use. It returns
  // for other tokens, so a caller must follow it with an error of its own.
  switch (tok_.kind) {
    case Tok::KwUses:
      errorHere("'uses' is not supported: scripts cannot use units");
    case Tok::KwUnit:
      errorHere("'unit' is not supported: a script must be a program");
    case Tok::KwInterface:
    case Tok::KwImplementation:
    case Tok::KwInitialization:
    case Tok::KwFinalization:
      errorHere(std::string("'") + tokenSpelling(tok_.kind) +
                "' sections are not supported: a script must be a program");
    case Tok::KwConstructor:
    case Tok::KwDestructor:
    case Tok::KwClass:
      errorHere("Class declarations are not supported: classes come from the host");
    case Tok::LBracket:
      errorHere("Attributes are not supported");
    case Tok::Eof:
      errorHere("Unexpected end of file");
    default:
      break;
  }
}

// The main routine is created before the first token is read, because the section parsers compare
// current_ with it to tell global from local context. Sections may then come in any order and
// repeat until BEGIN.
void Parser::parseProgram() {
  auto main = std::make_unique<Routine>();
  main->name = "";
  program_->main = std::move(main);
  current_ = program_->main.get();
  advance();
  if (tok_.kind == Tok::KwUnit) rejectUnsupportedTopLevel();
  if (accept(Tok::KwProgram)) {
    expectIdent();
    if (tok_.kind == Tok::LParen) errorHere("Program parameters are not supported");
    expect(Tok::Semi, nullptr);
  }
  for (;;) {
    // Inside this switch, continue goes on to the next section, while the break for BEGIN leaves
    // only the switch and reaches the second break, which ends the loop.
    switch (tok_.kind) {
      case Tok::KwConst: parseConstSection(); continue;
      case Tok::KwType: parseTypeSection(); continue;
      case Tok::KwVar: parseVarSection(true); continue;
      case Tok::KwLabel: parseLabelSection(); continue;
      case Tok::KwProcedure:
      case Tok::KwFunction: parseRoutine(); continue;
      case Tok::KwBegin: break;
      default:
        rejectUnsupportedTopLevel();
        errorHere("'BEGIN' expected");
    }
    break;
  }
  const SourcePos mainPos = tok_.pos;
  // All routines stand before the main block, so a forward still pending here can no longer get
  // its body.
  for (Routine* r : forwards_) {
    Symbol* s = findScriptSymbol(r->name);
    if (s && s->forwardPending) error(r->pos, "Unsatisfied Forward " + r->name);
  }
  program_->main->pos = mainPos;
  std::size_t firstLocal = 0;
  program_->main->body = parseCompound();
  if (tok_.kind != Tok::Dot) {
    if (tok_.kind == Tok::Eof) errorHere("Unexpected end of file");
    errorHere("period ('.') expected");
  }
  lexer_.drainAfterEnd();
  // Must run while current_ is still the main routine, whose label names it uses in messages.
  checkLabels();
  finishRoutineHints(*program_->main, firstLocal);
  // Globals never used.
  for (std::size_t i = 0; i < program_->globals.size(); ++i) {
    if (i < globalRefs_.size() && globalRefs_[i] == 0) {
      warn(program_->globals[i].pos, DiagnosticKind::Hint,
           "Variable '" + program_->globals[i].name + "' never used");
    }
  }
  program_->maxDepth = settings_.maxNestingDepth;
}

// Reports on the counters gathered while the body was parsed, so it has to run before they are
// cleared. An unreferenced local gets a hint, one that is referenced but never written gets a
// warning, and so does an unwritten Result. Parameters are not reported.
void Parser::finishRoutineHints(Routine& r, std::size_t firstLocal) {
  for (std::size_t i = firstLocal; i < r.locals.size() && i < localRefs_.size(); ++i) {
    const LocalVar& v = r.locals[i];
    if (v.kind == LocalKind::Local) {
      if (localRefs_[i] == 0) {
        warn(v.pos, DiagnosticKind::Hint, "Variable '" + v.name + "' never used");
      } else if (localWrites_[i] == 0) {
        warn(v.pos, DiagnosticKind::Warning,
             "Variable '" + v.name + "' might not have been initialized");
      }
    } else if (v.kind == LocalKind::Result && localWrites_[i] == 0) {
      warn(r.pos, DiagnosticKind::Warning,
           "Return value of function '" + r.name + "' might be undefined");
    }
  }
}

// Each constant must fold to a single value: N = 2 * 3 declares N as 6 with the type of the
// expression. The name is declared only after its value is parsed, so a constant cannot refer to
// itself.
void Parser::parseConstSection() {
  if (current_ != program_->main.get())
    errorHere("Local constants are not supported: a routine has only var and label sections");
  advance();
  if (tok_.kind != Tok::Ident) errorHere("Identifier expected");
  // The section has no closing token; it ends at the first token that is not an identifier,
  // normally the next section's keyword.
  while (tok_.kind == Tok::Ident) {
    SourcePos pos = tok_.pos;
    std::string name(tok_.text);
    advance();
    if (tok_.kind == Tok::Colon) errorHere("Typed constants are not supported");
    expect(Tok::Eq, nullptr);
    ExprPtr e = parseExpr();
    if (e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral) e = finishBracket(std::move(e), nullptr);
    if (e->kind != ExprKind::Const) error(e->pos, "Constant expression expected");
    Symbol* s = newSymbol(SymKind::Const, name, pos);
    s->type = e->type;
    s->value = static_cast<ConstExpr*>(e.get())->value;
    declareGlobal(s);
    expect(Tok::Semi, nullptr);
  }
}

void Parser::parseTypeSection() {
  if (current_ != program_->main.get())
    errorHere("Local types are not supported: a routine has only var and label sections");
  advance();
  if (tok_.kind != Tok::Ident) errorHere("Identifier expected");
  while (tok_.kind == Tok::Ident) {
    SourcePos pos = tok_.pos;
    std::string name(tok_.text);
    advance();
    expect(Tok::Eq, nullptr);
    auto syn = parseTypeSyntax(false, true);
    // The type is resolved before its own name is declared, so a definition cannot mention itself.
    const Type* t = resolveType(*syn, *program_->types, name);
    // Enum members are declared ahead of the type name, so T = (A, T) fails with a duplicate at
    // the type's name.
    addEnumConstants();
    Symbol* s = newSymbol(SymKind::Type, name, pos);
    s->type = t;
    declareGlobal(s);
    expect(Tok::Semi, nullptr);
  }
}

// Adds variables to the program's globals or to the current routine's locals. A symbol's index is
// its slot in that list, and the reference and write counters are indexed the same way, so each
// new variable must add one entry to all three.
void Parser::parseVarSection(bool global) {
  advance();
  if (tok_.kind != Tok::Ident) {
    // An empty var section directly before a routine is tolerated: the loop below does not run and
    // the routine keyword is left for the caller.
    if (tok_.kind == Tok::KwProcedure || tok_.kind == Tok::KwFunction) {
    } else {
      errorHere("Identifier expected");
    }
  }
  while (tok_.kind == Tok::Ident) {
    // The type follows the names, so for a, b: Integer both names are held back until it is known.
    // They then share one resolved type.
    std::vector<std::pair<std::string, SourcePos>> names;
    for (;;) {
      SourcePos pos = tok_.pos;
      names.emplace_back(expectIdent(), pos);
      if (!accept(Tok::Comma)) break;
    }
    expect(Tok::Colon, nullptr);
    auto syn = parseTypeSyntax(false, true);
    const Type* t = resolveType(*syn, *program_->types, "");
    addEnumConstants();
    if (t->classInfo) useClass(t->classInfo);
    if (tok_.kind == Tok::Eq) errorHere("Initialised variables are not supported");
    if (tok_.kind == Tok::Ident && sameName(tok_.text, "absolute"))
      errorHere("'absolute' variables are not supported");
    for (auto& [name, pos] : names) {
      Symbol* s = newSymbol(SymKind::Var, name, pos);
      s->type = t;
      if (global) {
        s->storage = VarStorage::Global;
        s->index = static_cast<std::uint32_t>(program_->globals.size());
        program_->globals.push_back(GlobalVar{name, t, pos});
        globalRefs_.push_back(0);
        globalWrites_.push_back(0);
        declareGlobal(s);
      } else {
        s->storage = VarStorage::Local;
        // Taken before the push, so it is the new variable's slot. In a function with two
        // parameters, which fill slots 0 and 1, and Result in slot 2, the first declared local
        // gets 3.
        s->index = static_cast<std::uint32_t>(current_->locals.size());
        LocalVar lv;
        lv.name = name;
        lv.type = t;
        lv.kind = LocalKind::Local;
        lv.pos = pos;
        current_->locals.push_back(std::move(lv));
        localRefs_.push_back(0);
        localWrites_.push_back(0);
        declareLocal(s);
      }
    }
    expect(Tok::Semi, nullptr);
  }
}

// A label may be an identifier or an integer. Its index must be the same in current_->labels and
// in labels_, since checkLabels uses one counter for both; hence the two lists grow together.
void Parser::parseLabelSection() {
  advance();
  for (;;) {
    SourcePos pos = tok_.pos;
    std::string name;
    if (tok_.kind == Tok::Ident || tok_.kind == Tok::IntLit) {
      name = std::string(tok_.text);
      advance();
    } else {
      errorHere("Identifier expected");
    }
    Symbol* s = newSymbol(SymKind::Label, name, pos);
    s->index = static_cast<std::uint32_t>(current_->labels.size());
    current_->labels.push_back(name);
    LabelInfo li;
    li.pos = pos;
    labels_.push_back(std::move(li));
    if (current_ == program_->main.get()) declareGlobal(s); else declareLocal(s);
    if (!accept(Tok::Comma)) break;
  }
  expect(Tok::Semi, nullptr);
}

// Runs after the body, because a goto may precede its label. A jump is valid only when both ends
// lie in exactly the same enclosing bodies: with the label in context {3}, a goto in {3} passes,
// while one in {3, 5} or outside all bodies is an invalid jump.
void Parser::checkLabels() {
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    const LabelInfo& li = labels_[i];
    for (const auto& use : li.uses) {
      // Tested per use, so a declared label that is neither placed nor jumped to causes no error.
      if (!li.placed) error(use.pos, "Label '" + current_->labels[i] + "' not set");
      // The goto must sit in the label's loop/try/with body or in a body nested in it.
      bool ok = li.placedContext.size() <= use.context.size();
      for (std::size_t k = 0; ok && k < li.placedContext.size(); ++k) {
        ok = li.placedContext[k] == use.context[k];
      }
      if (ok && li.placedContext.size() != use.context.size()) {
        // Leaving a try/with/loop body with goto skips its bookkeeping: refused.
        ok = false;
      }
      if (!ok) error(use.pos, "Invalid jump");
    }
  }
  labels_.clear();
}

// Handles a forward declaration, the body that completes one, or a complete routine. The signature
// is resolved first, since it decides whether a body matches its forward; the body is then parsed
// with the routine as current_.
void Parser::parseRoutine() {
  const Tok kind = tok_.kind;
  const SourcePos pos = tok_.pos;
  advance();
  auto header = parseHeaderSyntax(kind, false);
  Signature sig = resolveHeader(*header, *program_->types, false);
  expect(Tok::Semi, nullptr);
  bool isForward = false;
  bool exported = false;
  // The forward and export directives may come in either order, each with its own semicolon.
  for (;;) {
    if (tok_.kind == Tok::KwForward) {
      advance();
      expect(Tok::Semi, nullptr);
      isForward = true;
      continue;
    }
    if (tok_.kind == Tok::KwExport) {
      advance();
      expect(Tok::Semi, nullptr);
      exported = true;
      continue;
    }
    if (tok_.kind == Tok::KwExternal) errorHere("External routines are not supported");
    if (tok_.kind == Tok::Ident && (sameName(tok_.text, "overload") || sameName(tok_.text, "stdcall") ||
                                    sameName(tok_.text, "cdecl") || sameName(tok_.text, "register") ||
                                    sameName(tok_.text, "inline"))) {
      errorHere("Directive '" + std::string(tok_.text) + "' is not supported");
    }
    break;
  }
  Routine* routine = nullptr;
  Symbol* existing = nullptr;
  {
    auto it = globals_.find(std::string_view(header->name));
    if (it != globals_.end()) existing = it->second;
  }
  if (existing) {
    // Only a body may complete a pending forward; a second forward or a second body is a
    // duplicate. The existing Routine object is reused, so calls already compiled against the
    // forward point at the finished routine.
    if (existing->kind == SymKind::Routine && existing->forwardPending && !isForward) {
      if (!sameSignature(existing->routine->signature, sig)) error(header->pos, "Forward Parameter Mismatch");
      routine = existing->routine;
      existing->forwardPending = false;
    } else {
      error(header->pos, "Duplicate identifier '" + header->name + "'");
    }
  } else {
    auto r = std::make_unique<Routine>();
    r->name = header->name;
    // sig is emptied here, so the code below reads routine->signature.
    r->signature = std::move(sig);
    r->index = static_cast<std::uint32_t>(program_->routines.size());
    r->pos = pos;
    routine = r.get();
    program_->routines.push_back(std::move(r));
    Symbol* s = newSymbol(SymKind::Routine, header->name, header->pos);
    s->routine = routine;
    s->forwardPending = isForward;
    // Declared before the body is parsed, which lets the routine call itself.
    declareGlobal(s);
    if (isForward) forwards_.push_back(routine);
  }
  // Writing export on either the forward or the body is enough.
  routine->exported = routine->exported || exported;
  if (isForward) return;

  // Body.
  Routine* saved = current_;
  current_ = routine;
  locals_.clear();
  localRefs_.clear();
  localWrites_.clear();
  routine->locals.clear();
  std::vector<LabelInfo> savedLabels;
  // Sets the main program's labels aside so that this routine's start at index 0, in step with its
  // own label list. They are swapped back once the body is checked.
  savedLabels.swap(labels_);
  std::size_t pi = 0;
  for (const auto& group : header->params) {
    for (const auto& pname : group.names) {
      // Header groups are flattened to match the signature: (A, B: Integer; C: Char) gives
      // positions 0, 1 and 2. Names come from this header but types and modes from the signature,
      // which after a forward is the forward's; sameSignature has made sure that the counts agree.
      const Param& p = routine->signature.params[pi++];
      LocalVar lv;
      lv.name = pname;
      lv.type = p.type;
      lv.kind = LocalKind::Param;
      lv.mode = p.mode;
      lv.pos = group.pos;
      Symbol* s = newSymbol(SymKind::Var, pname, group.pos);
      s->type = p.type;
      s->storage = VarStorage::Local;
      s->index = static_cast<std::uint32_t>(routine->locals.size());
      routine->locals.push_back(std::move(lv));
      localRefs_.push_back(0);
      localWrites_.push_back(0);
      declareLocal(s);
    }
  }
  // A function's result is an ordinary local in the slot after the parameters, so the body can
  // assign to it by name. A parameter called Result is therefore a duplicate.
  if (routine->signature.result) {
    LocalVar lv;
    lv.name = "Result";
    lv.type = routine->signature.result;
    lv.kind = LocalKind::Result;
    lv.pos = pos;
    Symbol* s = newSymbol(SymKind::Var, "Result", pos);
    s->type = lv.type;
    s->storage = VarStorage::Local;
    s->index = static_cast<std::uint32_t>(routine->locals.size());
    routine->resultSlot = static_cast<std::int32_t>(s->index);
    routine->locals.push_back(std::move(lv));
    localRefs_.push_back(0);
    localWrites_.push_back(0);
    declareLocal(s);
  }
  for (;;) {
    switch (tok_.kind) {
      case Tok::KwVar: parseVarSection(false); continue;
      case Tok::KwLabel: parseLabelSection(); continue;
      case Tok::KwConst:
        errorHere("Local constants are not supported: a routine has only var and label sections");
      case Tok::KwType:
        errorHere("Local types are not supported: a routine has only var and label sections");
      case Tok::KwProcedure:
      case Tok::KwFunction:
        errorHere("Nested routines are not supported");
      case Tok::KwBegin: break;
      case Tok::Eof: errorHere("Unexpected end of file");
      default: errorHere("'BEGIN' expected");
    }
    break;
  }
  routine->body = parseCompound();
  expect(Tok::Semi, nullptr);
  // Both checks need this routine's labels, counters and current_, so they come before the outer
  // state is restored.
  checkLabels();
  finishRoutineHints(*routine, 0);
  labels_.swap(savedLabels);
  locals_.clear();
  localRefs_.clear();
  localWrites_.clear();
  current_ = saved;
  // Main block temps are counted in the main routine; restore its counters.
  localRefs_.assign(current_->locals.size(), 1);
  // Filling the counters with 1 marks the main routine's existing locals as used and written, so
  // finishRoutineHints reports nothing about them.
  localWrites_.assign(current_->locals.size(), 1);
}

}  // namespace quorvix::script
