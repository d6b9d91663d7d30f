// Statements.

#include "platform/script/compiler/parser.h"

namespace quorvix::script {

namespace {

template <class T>
std::unique_ptr<T> stmt(SourcePos pos) {
  auto s = std::make_unique<T>();
  s->pos = pos;
  return s;
}

// Keeps the goto context stack in step with loop/try/with bodies.
struct ContextScope {
  std::vector<std::uint32_t>& stack;
  // The destructor pops the id also when an error leaves the body by an exception, so pushes and
  // pops stay paired.
  ContextScope(std::vector<std::uint32_t>& s, std::uint32_t id) : stack(s) { stack.push_back(id); }
  ~ContextScope() { stack.pop_back(); }
};

}  // namespace

// Adds an unnamed local to the current routine and returns its slot. localRefs_ and localWrites_
// run parallel to the locals, so the three pushes belong together; starting both counts at 1 makes
// the temp count as used and written.
std::uint32_t Parser::newTemp(const Type* type, SourcePos pos) {
  LocalVar lv;
  lv.name = "";
  lv.type = type;
  lv.kind = LocalKind::Temp;
  lv.pos = pos;
  current_->locals.push_back(std::move(lv));
  localRefs_.push_back(1);
  localWrites_.push_back(1);
  return static_cast<std::uint32_t>(current_->locals.size() - 1);
}

StmtPtr Parser::parseCompound() {
  // Statements nest by recursion, through this method and parseStatement, and each level holds a
  // guard until it returns.
  DepthGuard guard(*this);
  auto c = stmt<CompoundStmt>(tok_.pos);
  expect(Tok::KwBegin, nullptr);
  parseStatementList(c->body, Tok::KwEnd);
  expect(Tok::KwEnd, nullptr);
  return c;
}

void Parser::parseStatementList(std::vector<StmtPtr>& out, Tok end1, Tok end2, Tok end3) {
  for (;;) {
    // Stops at an end token without consuming it, so the caller can see which one ended the list.
    // This test covers a semicolon before the end, as in `a; end`, and the one after the statement
    // covers `a end`.
    if (tok_.kind == end1 || tok_.kind == end2 || tok_.kind == end3) return;
    out.push_back(parseStatement());
    if (tok_.kind == Tok::Semi) {
      advance();
      continue;
    }
    if (tok_.kind == end1 || tok_.kind == end2 || tok_.kind == end3) return;
    if (tok_.kind == Tok::Eof) errorHere("Unexpected end of file");
    errorHere("Semicolon (';') expected");
  }
}

StmtPtr Parser::parseStatement() {
  DepthGuard guard(*this);
  const SourcePos pos = tok_.pos;
  // label: statement
  if ((tok_.kind == Tok::Ident || tok_.kind == Tok::IntLit) && peekToken().kind == Tok::Colon) {
    Symbol* s = nullptr;
    {
      // Only the scope of the routine being parsed is searched, globals_ for the main block and
      // locals_ elsewhere, so a routine cannot place a label that belongs to the main block.
      SymbolMap& scope = current_ == program_->main.get() ? globals_ : locals_;
      auto it = scope.find(tok_.text);
      if (it != scope.end()) s = it->second;
    }
    // If the name is not a declared label, nothing has been consumed yet and the statement is
    // parsed in the ordinary way.
    if (s && s->kind == SymKind::Label && s->index < labels_.size()) {
      advance();
      advance();
      LabelInfo& li = labels_[s->index];
      if (li.placed) error(pos, "Duplicate identifier '" + s->name + "'");
      li.placed = true;
      // Records the bodies that enclose the label; parseGoto records the same for each jump to it.
      li.placedContext = context_;
      auto l = stmt<LabeledStmt>(pos);
      l->label = s->index;
      // A label may stand right before a token that separates statements or closes a block, and
      // then it marks an empty statement.
      if (tok_.kind == Tok::Semi || tok_.kind == Tok::KwEnd || tok_.kind == Tok::KwUntil ||
          tok_.kind == Tok::KwExcept || tok_.kind == Tok::KwFinally)
        l->stmt = stmt<EmptyStmt>(tok_.pos);
      else
        l->stmt = parseStatement();
      return l;
    }
  }
  switch (tok_.kind) {
    case Tok::KwBegin: return parseCompound();
    case Tok::KwIf: return parseIf();
    case Tok::KwCase: return parseCase();
    case Tok::KwFor: return parseFor();
    case Tok::KwWhile: return parseWhile();
    case Tok::KwRepeat: return parseRepeat();
    case Tok::KwWith: return parseWith();
    case Tok::KwTry: return parseTry();
    case Tok::KwExit: return parseExit();
    case Tok::KwGoto: return parseGoto();
    // The token is left in place, because the statement list or block around this statement
    // consumes it.
    case Tok::Semi:
    case Tok::KwEnd:
    case Tok::KwUntil:
    case Tok::KwExcept:
    case Tok::KwFinally:
      return stmt<EmptyStmt>(pos);
    // Reached after `if a then b; else c`: the semicolon has ended the if, so the else starts a
    // new statement.
    case Tok::KwElse:
      errorHere("';' not allowed before 'ELSE'");
    case Tok::KwInherited:
      errorHere("'inherited' is not supported");
    default:
      return parseSimpleStatement();
  }
}

// Handles Break, Continue, assignments and calls. The left side is parsed as an expression first,
// and the token after it decides whether it is a target or a statement of its own.
StmtPtr Parser::parseSimpleStatement() {
  const SourcePos pos = tok_.pos;
  if (tok_.kind == Tok::Ident) {
    const std::string_view name = tok_.text;
    Symbol* s = findScriptSymbol(name);
    // Break, Continue and the unsupported words arrive as plain identifiers, so a script symbol or
    // a member of an open with target of the same name takes precedence over them.
    bool shadowed = s != nullptr;
    for (const auto& w : withs_) {
      if (w.type->kind == TypeKind::Record) {
        for (const auto& f : w.type->fields) shadowed = shadowed || sameName(f.name, name);
      } else if (w.type->classInfo) {
        shadowed = shadowed || w.type->classInfo->findMethod(name) || w.type->classInfo->findProperty(name);
      }
    }
    if (!shadowed) {
      if (sameName(name, "Break") || sameName(name, "Continue")) {
        bool isBreak = sameName(name, "Break");
        if (loopDepth_ == 0) errorHere("Not in a loop");
        advance();
        if (isBreak) return stmt<BreakStmt>(pos);
        return stmt<ContinueStmt>(pos);
      }
      if (!registry_.findRoutine(name) && !registry_.findVariable(name)) {
        if (sameName(name, "raise")) errorHere("'raise' is not supported: use RaiseException");
        if (sameName(name, "on") && peekToken().kind == Tok::Ident)
          errorHere("'on E: T do' handlers are not supported: an except block catches every error");
        if (sameName(name, "asm")) errorHere("'asm' is not supported");
      }
    }
    // The lookahead separates an assignment to the routine's name from an ordinary call of it.
    if (s && s->kind == SymKind::Routine && peekToken().kind == Tok::Assign) {
      errorHere("Assigning to the function name is not supported: use Result");
    }
  }
  ExprPtr target = parseExpr();
  if (tok_.kind == Tok::Assign) {
    advance();
    if (target->kind == ExprKind::SetLiteral || target->kind == ExprKind::ArrayLiteral || !target->type)
      error(target->pos, "Variable Expected");
    // By now v[i] on the left has become the call VarArrayGet(v, i), which has no storage to
    // assign to. Its two arguments are moved into a call of the setter.
    if (target->kind == ExprKind::Call && static_cast<CallExpr*>(target.get())->external &&
        sameName(static_cast<CallExpr*>(target.get())->external->name, "VarArrayGet")) {
      // v[i] := x  ->  VarArraySet(x, i, v)
      const ExternalRoutine* set = registry_.findRoutine("VarArraySet");
      // The rewrite reads parameters 0 to 2, so a routine with another count is refused.
      if (!set || set->signature.params.size() != 3) error(target->pos, "Variable Expected");
      auto* get = static_cast<CallExpr*>(target.get());
      ExprPtr value = parseExpr();
      auto call = std::make_unique<CallExpr>();
      call->pos = target->pos;
      call->external = set;
      call->args.push_back(makeArgument(std::move(value), set->signature.params[0]));
      call->args.push_back(makeArgument(std::move(get->args[1].expr), set->signature.params[1]));
      call->args.push_back(makeArgument(std::move(get->args[0].expr), set->signature.params[2]));
      useExternal(set);
      auto s = stmt<ExprStmt>(pos);
      s->expr = std::move(call);
      return s;
    }
    // Properties and late bound members have rules of their own, so they are tested before
    // isLvalue is asked.
    if (target->kind == ExprKind::Property) {
      if (!static_cast<PropertyExpr*>(target.get())->property->canWrite) error(target->pos, "Read-only property");
    } else if (target->kind == ExprKind::LateBound) {
      if (static_cast<LateBoundExpr*>(target.get())->call) error(target->pos, "Variable Expected");
    } else if (!isLvalue(target.get(), false)) {
      // A routine call on the left, such as F(1) := x, gets the same message as the bare name
      // above.
      if (target->kind == ExprKind::Call && static_cast<CallExpr*>(target.get())->routine)
        error(target->pos, "Assigning to the function name is not supported: use Result");
      error(target->pos, "Variable Expected");
    }
    markWritten(target.get());
    ExprPtr value;
    const Type* tt = target->type;
    if ((tt->kind == TypeKind::Procedural || tt->kind == TypeKind::Method) && tok_.kind == Tok::Ident) {
      // `obj.OnEvent := Handler;` without @
      Symbol* s = findScriptSymbol(tok_.text);
      const Token& nx = peekToken();
      // A routine name is taken as its address here. With a parenthesis or a dot after it, as in
      // Handler(1), it is left to parseExpr.
      if (s && s->kind == SymKind::Routine && nx.kind != Tok::LParen && nx.kind != Tok::Dot) {
        auto pa = std::make_unique<ProcAddrExpr>();
        pa->pos = tok_.pos;
        pa->routine = s->routine;
        // The new type carries the routine's signature, so coerce below gets a typed value to
        // bring to the target's type.
        Type* t = program_->types->make(TypeKind::Procedural);
        t->signature = s->routine->signature;
        pa->type = t;
        advance();
        value = std::move(pa);
      }
    }
    if (!value) value = parseExpr();
    if (!value->type) error(value->pos, "Type mismatch");
    auto a = stmt<AssignStmt>(pos);
    a->value = coerce(std::move(value), tt);
    a->target = std::move(target);
    return a;
  }
  // A procedural value alone as a statement calls it (no arguments).
  if (target->type && (target->type->kind == TypeKind::Procedural || target->type->kind == TypeKind::Method) &&
      target->type->signature.params.empty() && target->kind != ExprKind::ProcAddr) {
    // The position and result type are copied before target moves into procValue. An address
    // alone, a ProcAddr node, does not come here and ends in an error below.
    auto call = std::make_unique<CallExpr>();
    call->pos = target->pos;
    call->type = target->type->signature.result;
    call->procValue = std::move(target);
    auto s = stmt<ExprStmt>(pos);
    s->expr = std::move(call);
    return s;
  }
  // These kinds can have an effect as a statement; others, such as `a + b`, fall through to the
  // errors.
  switch (target->kind) {
    case ExprKind::Call:
    case ExprKind::MethodCall:
    case ExprKind::Intrinsic:
    case ExprKind::LateBound: {
      auto s = stmt<ExprStmt>(pos);
      s->expr = std::move(target);
      return s;
    }
    default:
      break;
  }
  if (tok_.kind == Tok::Eq) errorHere("Assignment expected");
  if (tok_.kind == Tok::Eof) errorHere("Unexpected end of file");
  // When the statement simply ends after the expression, the error points at its start, otherwise
  // at the unexpected token.
  if (tok_.kind == Tok::Semi || tok_.kind == Tok::KwEnd || tok_.kind == Tok::KwElse) error(pos, "Assignment expected");
  errorHere("Syntax error");
}

// `else if` continues the loop: an arm of a long chain is no deeper than the
// first (a then branch still nests).
StmtPtr Parser::parseIf() {
  auto head = stmt<IfStmt>(tok_.pos);
  // head owns the whole chain and s points at its last arm; each further arm hangs in the elseStmt
  // of the one before it.
  IfStmt* s = head.get();
  for (;;) {
    // Skips the `if` of the first arm and, on later rounds, the one after `else`.
    advance();
    ExprPtr c = parseExpr();
    // Integers are not taken as truth values: a condition is Boolean, or a Variant that coerce
    // converts.
    if (!c->type || !(c->type->kind == TypeKind::Boolean || c->type->kind == TypeKind::Variant)) error(c->pos, "Type mismatch");
    s->cond = coerce(std::move(c), builtinTypes().Boolean);
    expect(Tok::KwThen, nullptr);
    // `if a then else b` has an empty then branch, which must be caught here because
    // parseStatement rejects a leading else.
    if (tok_.kind == Tok::KwElse) s->thenStmt = stmt<EmptyStmt>(tok_.pos);
    else s->thenStmt = parseStatement();
    // An else belongs to the nearest if, since an if nested in the then branch takes it before
    // control returns here.
    if (!accept(Tok::KwElse)) break;
    if (tok_.kind == Tok::Semi || tok_.kind == Tok::KwEnd) {
      s->elseStmt = stmt<EmptyStmt>(tok_.pos);
      break;
    }
    if (tok_.kind != Tok::KwIf) {
      s->elseStmt = parseStatement();
      break;
    }
    auto next = stmt<IfStmt>(tok_.pos);
    // Taken before the move, which leaves next null.
    IfStmt* n = next.get();
    s->elseStmt = std::move(next);
    s = n;
  }
  return head;
}

StmtPtr Parser::parseCase() {
  const auto& b = builtinTypes();
  auto s = stmt<CaseStmt>(tok_.pos);
  advance();
  ExprPtr sel = parseExpr();
  if (sel->kind == ExprKind::SetLiteral || sel->kind == ExprKind::ArrayLiteral || !sel->type) error(sel->pos, "Type mismatch");
  const Type* st = sel->type;
  const Type* ct = st;
  // Selector and labels are compared in one common type. A Byte selector compares as Integer, so a
  // label of 300 stays 300 and does not wrap to 44; Cardinal compares as Int64, because Integer
  // cannot hold its upper half.
  if (st->isInteger()) ct = st->kind == TypeKind::Int64 || st->kind == TypeKind::Cardinal ? b.Int64 : b.Integer;
  else if (st->kind == TypeKind::PChar) ct = b.AnsiString;
  else if (st->isReal()) ct = st->kind == TypeKind::Currency ? st : b.Extended;
  else if (!(st->isOrdinal() || st->isString() || st->kind == TypeKind::Variant)) error(sel->pos, "Type mismatch");
  s->compareType = ct;
  s->selector = coerce(std::move(sel), ct);
  s->tempSlot = newTemp(ct, s->pos);
  expect(Tok::KwOf, nullptr);
  // Checks one label against the comparison type and converts it. Enum and Boolean labels pass for
  // each other here. For Variant and real selectors there is no test of the label's kind, which
  // leaves it to coerce.
  auto label = [&](ExprPtr e) {
    if (e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral || !e->type) error(e->pos, "Type mismatch");
    const Type* lt = e->type;
    bool ok;
    if (ct->isInteger()) ok = lt->isInteger() || lt->kind == TypeKind::Variant;
    else if (ct->isChar()) ok = lt->isChar() || lt->kind == TypeKind::Variant;
    else if (ct->isString()) ok = lt->isStringLike() || lt->kind == TypeKind::Variant;
    else if (ct->kind == TypeKind::Enum || ct->kind == TypeKind::Boolean) ok = lt->kind == TypeKind::Enum || lt->kind == TypeKind::Boolean;
    else ok = true;
    if (!ok) error(e->pos, "Type mismatch");
    return coerce(std::move(e), ct);
  };
  while (tok_.kind != Tok::KwEnd && tok_.kind != Tok::KwElse) {
    if (tok_.kind == Tok::Eof) errorHere("Unexpected end of file");
    CaseBranch br;
    br.pos = tok_.pos;
    for (;;) {
      CaseLabel cl;
      cl.low = label(parseExpr());
      // For a single label high stays unset, which tells it from a range.
      if (accept(Tok::DotDot)) cl.high = label(parseExpr());
      br.labels.push_back(std::move(cl));
      if (!accept(Tok::Comma)) break;
    }
    expect(Tok::Colon, nullptr);
    // An empty branch before else has to be caught here, because parseStatement reports an else as
    // an error.
    if (tok_.kind == Tok::Semi || tok_.kind == Tok::KwEnd || tok_.kind == Tok::KwElse) br.body = stmt<EmptyStmt>(tok_.pos);
    else br.body = parseStatement();
    s->branches.push_back(std::move(br));
    // The semicolon after the last branch may be left out before else or end.
    if (!accept(Tok::Semi)) {
      if (tok_.kind != Tok::KwEnd && tok_.kind != Tok::KwElse) {
        if (tok_.kind == Tok::Eof) errorHere("Unexpected end of file");
        errorHere("Semicolon (';') expected");
      }
    }
  }
  if (accept(Tok::KwElse)) {
    // The else part is a list of statements up to end, with no begin of its own, so it is wrapped
    // in a compound statement.
    auto c = stmt<CompoundStmt>(tok_.pos);
    parseStatementList(c->body, Tok::KwEnd);
    s->elseStmt = std::move(c);
  }
  expect(Tok::KwEnd, nullptr);
  return s;
}

StmtPtr Parser::parseFor() {
  auto s = stmt<ForStmt>(tok_.pos);
  advance();
  const SourcePos vpos = tok_.pos;
  if (tok_.kind != Tok::Ident) errorHere("Identifier expected");
  ExprPtr v = parseIdentifier();
  // The control variable must be a plain variable; a field, an array element or a property is
  // another kind of node.
  if (v->kind != ExprKind::Var) error(vpos, "Variable Expected");
  const Type* vt = v->type;
  if (!(vt->isInteger() || vt->kind == TypeKind::Enum || vt->kind == TypeKind::Boolean || vt->kind == TypeKind::Variant))
    error(vpos, "Type mismatch");
  // The loop itself assigns the variable, so it counts as written even if the body never touches
  // it.
  markWritten(v.get());
  if (tok_.kind != Tok::Assign) {
    if (tok_.kind == Tok::Eof) errorHere("Unexpected end of file");
    errorHere("Assignment expected");
  }
  advance();
  ExprPtr start = parseExpr();
  if (!start->type) error(start->pos, "Type mismatch");
  // Start and bound are both converted to the variable's type, so the loop works in a single type.
  s->start = coerce(std::move(start), vt);
  if (accept(Tok::KwDownto)) s->downto = true;
  else expect(Tok::KwTo, nullptr);
  ExprPtr bound = parseExpr();
  if (!bound->type) error(bound->pos, "Type mismatch");
  s->bound = coerce(std::move(bound), vt);
  expect(Tok::KwDo, nullptr);
  s->var = std::move(v);
  // Raised only around the body, which is where Break and Continue are accepted. The inner block
  // closes the goto context before the count is lowered.
  ++loopDepth_;
  {
    ContextScope cs(context_, nextContextId_++);
    s->body = parseStatement();
  }
  --loopDepth_;
  return s;
}

StmtPtr Parser::parseWhile() {
  auto s = stmt<WhileStmt>(tok_.pos);
  advance();
  ExprPtr c = parseExpr();
  if (!c->type || !(c->type->kind == TypeKind::Boolean || c->type->kind == TypeKind::Variant)) error(c->pos, "Type mismatch");
  s->cond = coerce(std::move(c), builtinTypes().Boolean);
  expect(Tok::KwDo, nullptr);
  ++loopDepth_;
  {
    // Every body gets a new id, so two loops that follow each other are different contexts even at
    // the same depth.
    ContextScope cs(context_, nextContextId_++);
    s->body = parseStatement();
  }
  --loopDepth_;
  return s;
}

StmtPtr Parser::parseRepeat() {
  auto s = stmt<RepeatStmt>(tok_.pos);
  advance();
  ++loopDepth_;
  {
    ContextScope cs(context_, nextContextId_++);
    // The list stops at until, so the body needs no begin and end, and its context is closed
    // before the condition is parsed.
    parseStatementList(s->body, Tok::KwUntil);
  }
  --loopDepth_;
  expect(Tok::KwUntil, nullptr);
  ExprPtr c = parseExpr();
  if (!c->type || !(c->type->kind == TypeKind::Boolean || c->type->kind == TypeKind::Variant)) error(c->pos, "Type mismatch");
  s->cond = coerce(std::move(c), builtinTypes().Boolean);
  return s;
}

StmtPtr Parser::parseWith() {
  auto s = stmt<WithStmt>(tok_.pos);
  advance();
  // Each target opens its scope as soon as it is parsed, so in `with a, b do` the name b can be a
  // member of a. The saved size closes all of them again, however many there were.
  const std::size_t savedWiths = withs_.size();
  for (;;) {
    ExprPtr e = parseExpr();
    const Type* t = e->type;
    if (!t || e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral ||
        !(t->kind == TypeKind::Record || t->kind == TypeKind::Class || t->kind == TypeKind::Interface))
      error(e->pos, "Class type expected");
    WithTarget wt;
    // A record with storage of its own is used by reference, so that changes to its fields in the
    // body reach the original. It is counted as written for the same reason.
    wt.isRecordRef = t->kind == TypeKind::Record && isLvalue(e.get(), true);
    if (wt.isRecordRef) markWritten(e.get());
    wt.slot = newTemp(t, e->pos);
    wt.expr = std::move(e);
    withs_.push_back(WithScope{t, wt.slot});
    s->targets.push_back(std::move(wt));
    if (!accept(Tok::Comma)) break;
  }
  expect(Tok::KwDo, nullptr);
  {
    ContextScope cs(context_, nextContextId_++);
    s->body = parseStatement();
  }
  withs_.resize(savedWiths);
  return s;
}

StmtPtr Parser::parseTry() {
  auto s = stmt<TryStmt>(tok_.pos);
  advance();
  {
    ContextScope cs(context_, nextContextId_++);
    // end is a stop token as well, so a try without either part reaches the specific message
    // below.
    parseStatementList(s->body, Tok::KwExcept, Tok::KwFinally, Tok::KwEnd);
  }
  // Parses one part in a context of its own, apart from the try body. Each part also stops at the
  // keyword of the other, which lets both follow one try in either order.
  auto part = [&](bool except) {
    ContextScope cs(context_, nextContextId_++);
    if (except) {
      s->hasExcept = true;
      // Only `on` followed by another identifier is refused, so a script variable of that name
      // still works, as in `on := 1`.
      if (tok_.kind == Tok::Ident && sameName(tok_.text, "on") && peekToken().kind == Tok::Ident)
        errorHere("'on E: T do' handlers are not supported: an except block catches every error");
      parseStatementList(s->exceptBody, Tok::KwEnd, Tok::KwFinally);
    } else {
      s->hasFinally = true;
      parseStatementList(s->finallyBody, Tok::KwEnd, Tok::KwExcept);
    }
  };
  if (accept(Tok::KwExcept)) {
    // The two parts are stored in separate lists, so their written order has to be kept here.
    s->exceptFirst = true;
    part(true);
    if (accept(Tok::KwFinally)) part(false);
  } else if (accept(Tok::KwFinally)) {
    s->exceptFirst = false;
    part(false);
    if (accept(Tok::KwExcept)) part(true);
  } else {
    if (tok_.kind == Tok::Eof) errorHere("Unexpected end of file");
    errorHere("'EXCEPT' or 'FINALLY' expected");
  }
  expect(Tok::KwEnd, nullptr);
  return s;
}

StmtPtr Parser::parseExit() {
  auto s = stmt<ExitStmt>(tok_.pos);
  advance();
  // Without a parenthesis exit carries no value and is accepted in any routine. `Exit()` is an
  // error and not a plain exit.
  if (tok_.kind == Tok::LParen) {
    const SourcePos p = tok_.pos;
    if (!current_->signature.result) error(p, "Exit with a value is only allowed in a function");
    advance();
    if (tok_.kind == Tok::RParen) {
      error(tok_.pos, "Invalid number of parameters");
    }
    ExprPtr v = parseExpr();
    if (!v->type) error(v->pos, "Type mismatch");
    s->value = coerce(std::move(v), current_->signature.result);
    expect(Tok::RParen, nullptr);
    // Exit with a value sets the result, so it counts as a write to its slot. The sign is tested
    // before the cast, which would turn a negative slot into a huge index.
    if (current_->resultSlot >= 0 && static_cast<std::size_t>(current_->resultSlot) < localWrites_.size())
      ++localWrites_[static_cast<std::size_t>(current_->resultSlot)];
  }
  return s;
}

StmtPtr Parser::parseGoto() {
  auto s = stmt<GotoStmt>(tok_.pos);
  advance();
  const SourcePos p = tok_.pos;
  std::string name;
  if (tok_.kind == Tok::Ident || tok_.kind == Tok::IntLit) {
    // Copied because advance replaces the token while the name is still needed for the lookup and
    // the message.
    name = std::string(tok_.text);
    advance();
  } else {
    errorHere("Identifier expected");
  }
  Symbol* sym = findScriptSymbol(name);
  // Labels of the main block are not visible inside routines.
  if (!sym || sym->kind != SymKind::Label || sym->index >= labels_.size() ||
      (current_ != program_->main.get() && locals_.find(std::string_view(name)) == locals_.end()))
    error(p, "Unknown identifier '" + name + "'");
  s->label = sym->index;
  LabelInfo::Use use;
  use.context = context_;
  use.pos = p;
  // A goto may come before its label, so nothing is compared with the label's placement here; the
  // jump is recorded with its position and enclosing bodies.
  labels_[sym->index].uses.push_back(std::move(use));
  return s;
}

}  // namespace quorvix::script
