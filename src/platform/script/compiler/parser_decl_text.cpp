// Declaration-text mode: the routine, type, property, class and constant texts
// that plug-ins declare their members with.

#include "platform/script/compiler/parser.h"

namespace quorvix::script {

// Like the other entry points that take a whole declaration text, it calls advance() first to load
// the first token and ends with expectEnd(). The parsing sits in parseDeclHeaderBody so that
// parseDeclClass can reuse it for methods followed by more members.
std::unique_ptr<HeaderSyntax> Parser::parseDeclHeader() {
  advance();
  auto h = parseDeclHeaderBody();
  expectEnd();
  return h;
}

// Takes semicolons and directives in any order and number, and stops at the first other token. In
// a class body that token starts the next member or is the closing `end`.
void Parser::skipHostDirectives() {
  // Directives of the host's own declarations carry no meaning for scripts.
  for (;;) {
    if (tok_.kind == Tok::Semi) {
      advance();
      continue;
    }
    if (tok_.kind == Tok::KwVirtual || tok_.kind == Tok::KwOverride) {
      advance();
      continue;
    }
    if (tok_.kind == Tok::Ident &&
        (sameName(tok_.text, "overload") || sameName(tok_.text, "abstract") || sameName(tok_.text, "stdcall") ||
         sameName(tok_.text, "register") || sameName(tok_.text, "cdecl") || sameName(tok_.text, "dynamic") ||
         sameName(tok_.text, "reintroduce"))) {
      advance();
      continue;
    }
    break;
  }
}

std::unique_ptr<HeaderSyntax> Parser::parseDeclHeaderBody() {
  bool classMethod = false;
  if (tok_.kind == Tok::KwClass) {
    classMethod = true;
    advance();
  }
  Tok kind = tok_.kind;
  if (kind != Tok::KwProcedure && kind != Tok::KwFunction && kind != Tok::KwConstructor) {
    // The destructor case must come before the general message, otherwise the user would not be
    // pointed to Free.
    if (kind == Tok::KwDestructor) errorHere("Destructors are not declared: use Free");
    errorHere("'PROCEDURE' or 'FUNCTION' expected");
  }
  advance();
  auto h = parseHeaderSyntax(kind, true);
  h->classMethod = classMethod;
  skipHostDirectives();
  return h;
}

std::unique_ptr<TypeSyntax> Parser::parseDeclTypeDefinition() {
  advance();
  auto s = parseTypeSyntax(false, true);
  expectEnd();
  return s;
}

// The name goes out through the reference, while the result holds the definition to the right of
// `=`. A leading `type` keyword is optional.
std::unique_ptr<TypeSyntax> Parser::parseDeclNamedType(std::string& name) {
  advance();
  if (tok_.kind == Tok::KwType) advance();
  name = expectIdent();
  expect(Tok::Eq, nullptr);
  auto s = parseTypeSyntax(false, true);
  expectEnd();
  return s;
}

std::unique_ptr<PropertySyntax> Parser::parseDeclProperty() {
  advance();
  auto p = parseDeclPropertyBody();
  expectEnd();
  return p;
}

// Stops after the property without requiring the end of the text, so it serves both a lone
// property and one inside a class body.
std::unique_ptr<PropertySyntax> Parser::parseDeclPropertyBody() {
  auto p = std::make_unique<PropertySyntax>();
  expect(Tok::KwProperty, "'PROPERTY' expected");
  p->pos = tok_.pos;
  p->name = expectIdent();
  if (tok_.kind == Tok::LBracket) parseParamList(p->index, true, Tok::RBracket);
  expect(Tok::Colon, nullptr);
  p->type = parseTypeSyntax(true, true);
  // Clauses and semicolons are taken in a loop, so `; default;` after the accessors still belongs
  // to this property.
  for (;;) {
    if (tok_.kind == Tok::Ident && sameName(tok_.text, "read")) {
      p->canRead = true;
      advance();
      // The accessor name is optional and is dropped when present. In `read write` the second word
      // must stay unread here, or the write clause would be swallowed as a name and canWrite would
      // stay false.
      if (tok_.kind == Tok::Ident && !sameName(tok_.text, "write") && !sameName(tok_.text, "default")) advance();
      continue;
    }
    if (tok_.kind == Tok::Ident && sameName(tok_.text, "write")) {
      p->canWrite = true;
      advance();
      if (tok_.kind == Tok::Ident && !sameName(tok_.text, "default")) advance();
      continue;
    }
    if (tok_.kind == Tok::Ident && sameName(tok_.text, "default")) {
      p->isDefault = true;
      advance();
      continue;
    }
    if (tok_.kind == Tok::Semi) {
      advance();
      continue;
    }
    break;
  }
  // A property that names neither clause counts as readable and writable.
  if (!p->canRead && !p->canWrite) {
    p->canRead = true;
    p->canWrite = true;
  }
  return p;
}

std::unique_ptr<ClassSyntax> Parser::parseDeclClass() {
  advance();
  auto c = std::make_unique<ClassSyntax>();
  if (tok_.kind == Tok::KwType) advance();
  c->name = expectIdent();
  expect(Tok::Eq, nullptr);
  if (tok_.kind == Tok::KwInterface) c->isInterface = true;
  else if (tok_.kind != Tok::KwClass) errorHere("'CLASS' or 'INTERFACE' expected");
  advance();
  if (accept(Tok::LParen)) {
    c->parent = expectIdent();
    expect(Tok::RParen, nullptr);
  }
  // Only an interface may carry a bracketed string. In a class the `[` reaches the member loop and
  // fails there with "'END' expected".
  if (c->isInterface && accept(Tok::LBracket)) {
    if (tok_.kind != Tok::StrLit) errorHere("String expected");
    c->guid = tok_.str;
    advance();
    expect(Tok::RBracket, nullptr);
  }
  // Each case either consumes at least one token or raises an error, which keeps the loop from
  // spinning. `continue` here goes on with the while loop, not the switch.
  while (tok_.kind != Tok::KwEnd) {
    switch (tok_.kind) {
      case Tok::KwPrivate:
      case Tok::KwProtected:
      case Tok::KwPublic:
      case Tok::KwPublished:
      case Tok::Semi:
        advance();
        continue;
      case Tok::KwProperty:
        c->properties.push_back(parseDeclPropertyBody());
        continue;
      case Tok::KwDestructor:
        // Scripts free objects with Free; a destructor line is skipped.
        advance();
        // The header is parsed as a procedure only to move past its name and parameters; the
        // result is discarded.
        parseHeaderSyntax(Tok::KwProcedure, true);
        skipHostDirectives();
        continue;
      case Tok::KwClass:
      case Tok::KwProcedure:
      case Tok::KwFunction:
      case Tok::KwConstructor:
        c->methods.push_back(parseDeclHeaderBody());
        continue;
      case Tok::Eof:
        errorHere("Unexpected end of file");
      default:
        errorHere("'END' expected");
    }
  }
  advance();
  expectEnd();
  return c;
}

// The type is assigned only after all checks have passed, so a failed parse leaves the caller's
// variable as it was.
ConstValue Parser::parseDeclConstant(const Type*& type) {
  advance();
  ExprPtr e = parseExpr();
  // parseExpr returns a bracket list unfolded. finishBracket without a target turns `[1, 3]` into
  // a constant set; a list that does not fold is rejected by the next check, which also makes the
  // cast to ConstExpr below valid.
  if (e->kind == ExprKind::SetLiteral || e->kind == ExprKind::ArrayLiteral) e = finishBracket(std::move(e), nullptr);
  if (e->kind != ExprKind::Const) error(e->pos, "Constant expression expected");
  expectEnd();
  type = e->type;
  return static_cast<ConstExpr*>(e.get())->value;
}

// Accepts any number of trailing semicolons, including none, but nothing else before the end of
// the text.
void Parser::expectEnd() {
  while (accept(Tok::Semi)) {
  }
  if (tok_.kind != Tok::Eof) syntaxError();
}

}  // namespace quorvix::script
