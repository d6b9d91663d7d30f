// Casts, calls and their arguments, overloads, members, postfix selectors and
// late-bound members.

#include "platform/script/compiler/parser_expr_support.h"

namespace quorvix::script {

using namespace expr_support;

// Parses the operand of a type cast, with tok_ on the opening parenthesis, and returns it
// converted to target. The operand must have a type; a bracket literal first gets one from
// finishBracket. A cast to the operand's own type adds no node: the operand itself comes back with
// its own position.
ExprPtr Parser::parseCast(const Type* target, SourcePos pos) {
  advance();  // (
  ExprPtr e = parseExpr();
  expect(Tok::RParen, nullptr);
  if (e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral) e = finishBracket(std::move(e), nullptr);
  if (!e->type) error(e->pos, "Type mismatch");
  if (e->type == target) return e;
  const Type* S = e->type;
  // Not allowed even explicitly: Integer(3.7), Integer('A'), Char(65).
  if (target->isInteger() && (S->isReal() || S->isChar())) error(pos, "Type mismatch");
  if (target->isChar() && S->isInteger()) error(pos, "Type mismatch");
  // The explicit flag admits the conversions that need a written cast. The integer, real and char
  // pairs refused above are tested first, so they never get this far.
  if (!tryCoerce(e, target, true)) error(pos, "Type mismatch");
  if (target->classInfo) useClass(target->classInfo);
  // The result of a conversion need not be a Convert node, so the kind is checked before the
  // static_cast.
  if (e->kind == ExprKind::Convert) static_cast<ConvertExpr*>(e.get())->explicitCast = true;
  e->pos = pos;
  return e;
}

// Builds a call to a script routine, or to an external one when r is null, so at least one of the
// two must be set. Without an opening parenthesis the argument list counts as empty, which
// parseArguments accepts only for a routine with no parameters.
ExprPtr Parser::parseCallTo(const Routine* r, const ExternalRoutine* ext, SourcePos pos) {
  const Signature& sig = r ? r->signature : ext->signature;
  auto call = node<CallExpr>(pos, sig.result);
  call->routine = r;
  call->external = ext;
  parseArguments(sig, call->args, pos, tok_.kind == Tok::LParen, Tok::RParen);
  // An AnyString result takes the type of the argument given for the first AnyString parameter, so
  // passing a WideString yields a WideString call. A PChar argument gives AnsiString, and so does
  // a signature without such a parameter. This has to follow parseArguments, because makeArgument
  // may already have turned a character into a string.
  if (sig.result && sig.result->kind == TypeKind::AnyString) {
    const Type* rt = builtinTypes().AnsiString;
    for (std::size_t i = 0; i < sig.params.size() && i < call->args.size(); ++i) {
      if (sig.params[i].type->kind == TypeKind::AnyString && call->args[i].expr->type) {
        const Type* at = call->args[i].expr->type;
        if (at->isString()) rt = at->kind == TypeKind::PChar ? builtinTypes().AnsiString : at;
        break;
      }
    }
    call->type = rt;
  }
  if (ext) {
    useExternal(ext);
  }
  return call;
}

// Checks one parsed expression against its parameter and wraps it for the call. By-reference
// parameters take the caller's own storage, so no conversion is tried for them: a converted copy
// would not be the caller's variable. By-value parameters may be converted.
Argument Parser::makeArgument(ExprPtr e, const Param& p) {
  const auto& b = builtinTypes();
  Argument a;
  if (p.byRef()) {
    if (e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral) error(e->pos, "Variable Expected");
    if (!e->type) error(e->pos, "Type mismatch");
    requireLvalue(e.get(), true);
    // An untyped parameter accepts an lvalue of whatever type. A typed one needs the same type,
    // except that AnyString takes each of the string types.
    if (p.type->kind != TypeKind::Untyped) {
      bool ok = isSameType(e->type, p.type) ||
                (p.type->kind == TypeKind::AnyString && e->type->isString());
      if (!ok) error(e->pos, "Type mismatch");
    }
    // Passing by reference counts as a write, since the callee may assign through it.
    markWritten(e.get());
    a.expr = std::move(e);
    a.byRef = true;
    return a;
  }
  // These parameter kinds have no single target type, so they are settled here. The others, and
  // open arrays that do not match directly, go on to the plain coercion at the end.
  switch (p.type->kind) {
    case TypeKind::Untyped:
      if (e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral) e = finishBracket(std::move(e), nullptr);
      if (!e->type || e->type->kind == TypeKind::ClassRef) error(e->pos, "Type mismatch");
      a.expr = std::move(e);
      return a;
    case TypeKind::AnyString:
      if (!e->type) error(e->pos, "Type mismatch");
      // A character becomes a string of its own width, so a wide one is not narrowed. A Variant
      // becomes an AnsiString, and a string keeps its type, which parseCallTo reads to choose the
      // result type.
      if (e->type->isChar()) {
        const Type* target = isWide(e->type) ? b.WideString : b.AnsiString;  // before e is moved from
        e = coerce(std::move(e), target);
      }
      else if (e->type->kind == TypeKind::Variant) e = coerce(std::move(e), b.AnsiString);
      else if (!e->type->isString()) error(e->pos, "Type mismatch");
      a.expr = std::move(e);
      return a;
    // Only a bracket literal fits here; an array variable is refused. The error call below does
    // not return, so control cannot run on into the OpenArray case.
    case TypeKind::ArrayOfConst:
      if (e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral) {
        a.expr = finishBracket(std::move(e), p.type);
        return a;
      }
      error(e->pos, "Type mismatch");
    case TypeKind::OpenArray:
      if (e->kind != ExprKind::SetLiteral && e->kind != ExprKind::ArrayLiteral && e->type && e->type->isArray() &&
          isSameType(e->type->element, p.type->element)) {
        a.expr = std::move(e);  // static or dynamic array of the element type, passed as is
        return a;
      }
      break;
    default: break;
  }
  a.expr = coerce(std::move(e), p.type);
  return a;
}

// Parses an argument list against sig and appends one checked argument per parameter to out. It
// starts on the opening bracket and ends past closer, which is a square bracket for indexed
// properties. There are no default values, so the count must match exactly, and out must come in
// empty because its size is compared with the parameter count at the end.
void Parser::parseArguments(const Signature& sig, std::vector<Argument>& out, SourcePos pos, bool parenthesised,
                            Tok closer) {
  if (!parenthesised) {
    if (!sig.params.empty()) error(pos, "Invalid number of parameters");
    return;
  }
  advance();  // ( or [
  if (tok_.kind == closer) {
    if (!sig.params.empty()) error(pos, "Invalid number of parameters");
    advance();
    return;
  }
  for (std::size_t i = 0;; ++i) {
    // Tested before the argument is parsed, so for f(1, 2, 3) with two parameters the error points
    // at the 3.
    if (i >= sig.params.size()) error(tok_.pos, "Invalid number of parameters");
    ExprPtr e;
    const Param& p = sig.params[i];
    // A routine name given for a procedural parameter is its address.
    if ((p.type->kind == TypeKind::Procedural || p.type->kind == TypeKind::Method) && tok_.kind == Tok::Ident &&
        program_) {
      Symbol* s = findScriptSymbol(tok_.text);
      const Token& nx = peekToken();
      // The name stands for an address only when it is the whole argument. In P(F) the next token
      // is the closer and F's address is passed; in P(F(1)) it is a parenthesis, so parseExpr
      // handles the call.
      if (s && s->kind == SymKind::Routine && (nx.kind == Tok::Comma || nx.kind == closer)) {
        auto pa = node<ProcAddrExpr>(tok_.pos, nullptr);
        pa->routine = s->routine;
        // The address gets a procedural type of its own carrying the routine's signature, which
        // gives makeArgument something to check against the parameter.
        Type* t = program_->types->make(TypeKind::Procedural);
        t->signature = s->routine->signature;
        pa->type = t;
        advance();
        e = std::move(pa);
      }
    }
    if (!e) e = parseExpr();
    out.push_back(makeArgument(std::move(e), p));
    if (accept(Tok::Comma)) continue;
    if (tok_.kind != closer) {
      if (tok_.kind == Tok::Eof) errorHere("Unexpected end of file");
      errorHere(closer == Tok::RParen ? "Closing parenthesis expected" : "Closing square bracket (']') expected");
    }
    advance();
    break;
  }
  if (out.size() != sig.params.size()) error(pos, "Invalid number of parameters");
}

// How well an argument fits a parameter: 0 exactly, 1 through a conversion,
// -1 not at all.
int Parser::argumentFit(ExprPtr& ep, const Param& p) {
  const Expr* e = ep.get();
  const TypeKind k = p.type ? p.type->kind : TypeKind::Untyped;
  // A bracket literal has no type yet, so only the parameter's kind is judged and its elements are
  // not looked at. A bad element comes to light in makeArgument, after the overload has been
  // chosen.
  if (e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral)
    return !p.byRef() && (k == TypeKind::ArrayOfConst || k == TypeKind::OpenArray || k == TypeKind::Set) ? 1 : -1;
  if (!e->type) return -1;
  // By reference, only an identical type is exact. Untyped and AnyString parameters count as a
  // looser fit, so an overload naming the variable's precise type wins over them.
  if (p.byRef()) {
    if (!isLvalue(e, true)) return -1;
    if (k == TypeKind::Untyped) return 1;
    if (isSameType(e->type, p.type)) return 0;
    return k == TypeKind::AnyString && e->type->isString() ? 1 : -1;
  }
  if (k == TypeKind::Untyped) return e->type->kind == TypeKind::ClassRef ? -1 : 1;
  if (isSameType(e->type, p.type)) return 0;
  if (k == TypeKind::AnyString) {
    if (e->type->isString()) return 0;
    return e->type->isChar() || e->type->kind == TypeKind::Variant ? 1 : -1;
  }
  if (k == TypeKind::ArrayOfConst) return -1;
  if (k == TypeKind::OpenArray && e->type->isArray() && isSameType(e->type->element, p.type->element)) return 0;
  // Object handles and integers do not mix: those casts are refused anyway.
  ConvKind kind = ConvKind::ClassUpcast;
  // Only asks, leaving the expression as it is for the next overload. Since kind stays untouched
  // when no conversion is needed, it starts at a value that the test below accepts.
  if (!wouldCoerce(ep, p.type, &kind)) return -1;
  return kind == ConvKind::ClassToInt || kind == ConvKind::IntToClass ? -1 : 1;
}

// Parses the arguments once, then takes the one overload they fit best:
// every argument exact beats any conversion; a tie or no fit is an error.
const MethodInfo* Parser::resolveOverload(const std::vector<const MethodInfo*>& overloads, const std::string& name,
                                          SourcePos pos, std::vector<Argument>& args) {
  // The arguments are parsed before an overload is known, so no parameter guides the parsing. They
  // stay plain expressions until the choice is made.
  std::vector<ExprPtr> exprs;
  // A missing list and an empty pair of parentheses both leave exprs empty; in the second case the
  // condition itself consumes the closing parenthesis.
  if (accept(Tok::LParen) && !accept(Tok::RParen)) {
    for (;;) {
      exprs.push_back(parseExpr());
      if (accept(Tok::Comma)) continue;
      if (tok_.kind == Tok::Eof) errorHere("Unexpected end of file");
      if (tok_.kind != Tok::RParen) errorHere("Closing parenthesis expected");
      advance();
      break;
    }
  }
  const MethodInfo* best = nullptr;
  // Real fits are 0 or 1, so starting at 2 lets the first overload that fits at all become the
  // best.
  int bestFit = 2;
  bool tie = false;
  for (const MethodInfo* m : overloads) {
    const auto& params = m->signature.params;
    if (params.size() != exprs.size()) continue;
    int fit = 0;
    for (std::size_t i = 0; i < exprs.size() && fit >= 0; ++i) {
      int f = argumentFit(exprs[i], params[i]);
      // An overload is as good as its worst argument: fits of 0, 1 and 0 give 1, and a single -1
      // rules it out and ends the loop.
      fit = f < 0 ? -1 : std::max(fit, f);
    }
    if (fit < 0 || fit > bestFit) continue;
    // A strictly better fit clears an earlier tie. With fits 1, 1 and 0 the second overload sets
    // tie, then the third resets it and becomes best; with 0, 1 and 1 the later two are skipped
    // above and no tie arises.
    tie = fit == bestFit;
    if (fit < bestFit) best = m;
    bestFit = fit;
  }
  if (!best) error(pos, "There is no overloaded version of '" + name + "' that can be called with these arguments");
  if (tie) error(pos, "Ambiguous overloaded call to '" + name + "'");
  // Conversions and by-reference marking happen only now, for the chosen overload alone.
  for (std::size_t i = 0; i < exprs.size(); ++i) args.push_back(makeArgument(std::move(exprs[i]), best->signature.params[i]));
  return best;
}

// Resolves the name after a dot against cls, looking for a method before a property. After a class
// reference, object is null and onClassRef is set; then ordinary methods and properties are
// refused, as both need an instance.
ExprPtr Parser::parseMember(ExprPtr object, const ClassInfo* cls, SourcePos /*pos*/, bool onClassRef) {
  const SourcePos npos = tok_.pos;
  std::string name = expectIdent();
  if (const MethodInfo* m = cls->findMethod(name)) {
    std::vector<Argument> chosenArgs;
    const std::vector<const MethodInfo*> overloads = cls->findOverloads(name);
    const bool overloaded = overloads.size() > 1;
    // Choosing an overload consumes the argument list, so the finished arguments are moved into
    // the call below instead of being parsed a second time.
    if (overloaded) m = resolveOverload(overloads, name, npos, chosenArgs);
    if (onClassRef && m->kind == MethodKind::Method)
      error(npos, "Method '" + name + "' needs an object");
    auto call = node<MethodCallExpr>(npos, m->signature.result);
    call->method = m;
    call->classInfo = cls;
    useMethod(m);
    useClass(cls);
    if (m->kind == MethodKind::Constructor) {
      // Through a class reference a constructor yields that class; on an existing object it keeps
      // the object's static type. That type has to be read here, before object is moved into the
      // call.
      call->type = onClassRef ? cls->type : object->type;
      if (onClassRef && cls->isAbstract) warn(npos, DiagnosticKind::Warning, "Abstract Class Construction");
    }
    call->object = onClassRef ? nullptr : std::move(object);
    if (overloaded) call->args = std::move(chosenArgs);
    else parseArguments(m->signature, call->args, npos, tok_.kind == Tok::LParen, Tok::RParen);
    return call;
  }
  if (const PropertyInfo* p = cls->findProperty(name)) {
    if (onClassRef) error(npos, "Property '" + name + "' needs an object");
    auto pe = node<PropertyExpr>(npos, p->type);
    pe->property = p;
    pe->object = std::move(object);
    useProperty(p);
    if (!p->indexParams.empty()) {
      if (tok_.kind != Tok::LBracket) errorHere("Opening square bracket ('[') expected");
      // Wrapping the index parameters in a signature lets parseArguments check indexes by the same
      // rules as call arguments.
      Signature s;
      s.params = p->indexParams;
      parseArguments(s, pe->indexArgs, npos, true, Tok::RBracket);
    }
    // A write-only property is valid only directly before an assignment: Obj.P := 1 passes, while
    // x := Obj.P and Obj.P.Q := 1 are errors.
    if (!p->canRead && tok_.kind != Tok::Assign) error(npos, "Write-only property");
    return pe;
  }
  error(npos, "Unknown identifier '" + name + "'");
}

// Applies selectors from left to right, each wrapping the expression so far: in r.list[2] the
// field access becomes the array operand of the index node. The loop ends at the first token that
// does not continue the chain.
ExprPtr Parser::parsePostfix(ExprPtr e) {
  const auto& b = builtinTypes();
  // Each postfix step deepens the tree: count it like an operator chain.
  std::uint32_t chain = 0;
  // Takes back exactly the depth this chain added, on normal return and when an error is thrown
  // alike.
  struct ChainRelease {
    std::uint32_t& depth;
    std::uint32_t& chain;
    ~ChainRelease() { depth -= chain; }
  } release{depth_, chain};
  for (;;) {
    if (tok_.kind == Tok::Dot || tok_.kind == Tok::LBracket || tok_.kind == Tok::LParen) {
      ++chain;
      if (++depth_ > settings_.maxNestingDepth) errorHere("Nesting too deep");
    }
    const SourcePos pos = tok_.pos;
    if (tok_.kind == Tok::Dot) {
      advance();
      const Type* t = e->type;
      if (!t) error(pos, "Type mismatch");
      if (t->kind == TypeKind::Record) {
        const SourcePos npos = tok_.pos;
        std::string name = expectIdent();
        std::size_t f = 0;
        for (; f < t->fields.size(); ++f) {
          if (sameName(t->fields[f].name, name)) break;
        }
        // The search stopped at the end, so no field matched. Otherwise f is the field's position
        // in the record type, which is what the node stores.
        if (f == t->fields.size()) error(npos, "Unknown identifier '" + name + "'");
        auto fe = node<FieldExpr>(npos, t->fields[f].type);
        fe->record = std::move(e);
        fe->fieldIndex = static_cast<std::uint32_t>(f);
        e = std::move(fe);
        continue;
      }
      if ((t->kind == TypeKind::Class || t->kind == TypeKind::Interface) && t->classInfo) {
        e = parseMember(std::move(e), t->classInfo, pos, false);
        continue;
      }
      if (t->kind == TypeKind::ClassRef && t->classInfo) {
        e = parseMember(nullptr, t->classInfo, pos, true);
        continue;
      }
      if (t->kind == TypeKind::Variant) {
        e = parseLateBound(std::move(e));
        continue;
      }
      error(pos, "Record or object expected");
    }
    if (tok_.kind == Tok::LBracket) {
      const Type* t = e->type;
      // After a set literal or an expression without a type, a bracket is not a selector and is
      // left for the caller.
      if (!t || e->kind == ExprKind::SetLiteral) break;
      if ((t->kind == TypeKind::Class || t->kind == TypeKind::Interface) && t->classInfo) {
        const PropertyInfo* p = t->classInfo->findDefaultProperty();
        if (!p) error(pos, "Class has no default property");
        useProperty(p);
        auto pe = node<PropertyExpr>(pos, p->type);
        pe->property = p;
        pe->object = std::move(e);
        Signature s;
        s.params = p->indexParams;
        parseArguments(s, pe->indexArgs, pos, true, Tok::RBracket);
        if (!p->canRead && tok_.kind != Tok::Assign) error(pos, "Write-only property");
        e = std::move(pe);
        continue;
      }
      if (t->isString()) {
        advance();
        ExprPtr idx = parseExpr();
        if (!idx->type || !(idx->type->isInteger() || idx->type->kind == TypeKind::Variant)) error(idx->pos, "Type mismatch");
        idx = coerce(std::move(idx), b.Integer);
        expect(Tok::RBracket, nullptr);
        auto si = node<StringIndexExpr>(pos, isWide(t) ? b.WideChar : b.Char);
        si->string = std::move(e);
        si->index = std::move(idx);
        e = std::move(si);
        continue;
      }
      if (t->isArray()) {
        advance();
        // a[1, 2] builds the same tree as a[1][2]. For an array of integer arrays, the first index
        // gives a node of the inner array type and the second an Integer; a third finds no array
        // left and is an error.
        for (;;) {
          const Type* at = e->type;
          if (!at->isArray()) error(tok_.pos, "Array type expected");
          ExprPtr idx = parseExpr();
          if (!idx->type || !(idx->type->isInteger() || idx->type->kind == TypeKind::Variant)) error(idx->pos, "Type mismatch");
          // An Int64 index keeps its width; others, Variants included, are brought to Integer.
          if (idx->type->kind != TypeKind::Int64) idx = coerce(std::move(idx), b.Integer);
          // Constant indexes are checked against the declared range now: for array[1..10], a[11]
          // is refused at compile time. Other indexes cannot be judged here.
          if (at->kind == TypeKind::StaticArray && isConst(idx)) {
            std::int64_t v = cval(idx).i;
            if (v < at->low || v > at->high) error(idx->pos, "Out of range");
          }
          auto ie = node<IndexExpr>(pos, at->element);
          ie->array = std::move(e);
          ie->index = std::move(idx);
          e = std::move(ie);
          if (accept(Tok::Comma)) continue;
          expect(Tok::RBracket, nullptr);
          break;
        }
        continue;
      }
      if (t->kind == TypeKind::Variant) {
        // v[i] reads through the engine's VarArrayGet(var S: Variant; I): Variant;
        // an assignment to it becomes VarArraySet (see parseSimpleStatement).
        const ExternalRoutine* get = registry_.findRoutine("VarArrayGet");
        // The routine's shape is verified because its two arguments are built by hand below,
        // without the count check of parseArguments.
        if (!program_ || !get || get->signature.params.size() != 2 || !get->signature.result)
          error(pos, "Indexing a Variant is not supported");
        advance();
        ExprPtr idx = parseExpr();
        expect(Tok::RBracket, nullptr);
        auto call = node<CallExpr>(pos, get->signature.result);
        call->external = get;
        call->args.push_back(makeArgument(std::move(e), get->signature.params[0]));
        call->args.push_back(makeArgument(std::move(idx), get->signature.params[1]));
        useExternal(get);
        e = std::move(call);
        continue;
      }
      error(pos, "Array type expected");
    }
    // Calls through a procedural value. A ProcAddr node is excluded, as it denotes the routine's
    // address and not a value to call.
    if (tok_.kind == Tok::LParen && e->type &&
        (e->type->kind == TypeKind::Procedural || e->type->kind == TypeKind::Method) &&
        e->kind != ExprKind::ProcAddr) {
      const Signature& sig = e->type->signature;
      auto call = node<CallExpr>(pos, sig.result);
      call->procValue = std::move(e);
      parseArguments(sig, call->args, pos, true, Tok::RParen);
      e = std::move(call);
      continue;
    }
    if (tok_.kind == Tok::Caret) errorHere("Pointer types are not supported");
    break;
  }
  return e;
}

// Builds an access to a member whose name cannot be checked here, because a Variant's contents are
// known only at run time. Arguments and result are therefore all Variants.
ExprPtr Parser::parseLateBound(ExprPtr object) {
  const auto& b = builtinTypes();
  const SourcePos npos = tok_.pos;
  auto lb = node<LateBoundExpr>(npos, b.Variant);
  lb->name = expectIdent();
  lb->object = std::move(object);
  if (tok_.kind == Tok::LParen || tok_.kind == Tok::LBracket) {
    const Tok close = tok_.kind == Tok::LParen ? Tok::RParen : Tok::RBracket;
    // Records whether parentheses or square brackets were used. Empty parentheses are allowed, but
    // empty brackets are not.
    lb->call = close == Tok::RParen;
    advance();
    if (!lb->call && tok_.kind == close) error(npos, "Invalid number of parameters");
    if (tok_.kind != close) {
      for (;;) {
        ExprPtr a = parseExpr();
        if (a->kind == ExprKind::SetLiteral || a->kind == ExprKind::ArrayLiteral) a = finishBracket(std::move(a), b.Variant);
        if (!a->type) error(a->pos, "Type mismatch");
        lb->args.push_back(coerce(std::move(a), b.Variant));
        if (!accept(Tok::Comma)) break;
      }
    }
    expect(close, nullptr);
  }
  // The VM's bound (kMaxLateArgs, 64) less one for a write's value.
  if (lb->args.size() > 63) error(npos, "Too many parameters");
  return lb;
}

}  // namespace quorvix::script
