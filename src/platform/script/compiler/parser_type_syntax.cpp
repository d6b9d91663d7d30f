// Type and routine header syntax, and its resolution into types and
// signatures (shared by scripts and plug-in declaration texts).

#include "platform/script/compiler/parser.h"

namespace quorvix::script {

// Expects the current token to be the routine's name, so the caller has already consumed the
// keyword it passes as kind. Only syntax is stored here; resolveHeader later turns it into a
// Signature.
std::unique_ptr<HeaderSyntax> Parser::parseHeaderSyntax(Tok kind, bool hostDeclaration) {
  auto h = std::make_unique<HeaderSyntax>();
  h->kind = kind;
  h->pos = tok_.pos;
  h->name = expectIdent();
  if (tok_.kind == Tok::Dot) errorHere("Class declarations are not supported: methods cannot be defined in scripts");
  // The list is optional. Without parentheses params stays empty, just as it does for "()".
  if (tok_.kind == Tok::LParen) parseParamList(h->params, hostDeclaration, Tok::RParen);
  if (kind == Tok::KwFunction) {
    if (tok_.kind != Tok::Colon) {
      if (tok_.kind == Tok::Eof) errorHere("Unexpected end of file");
      errorHere("colon (':') expected");
    }
    advance();
    // Parsing the result with paramType set applies the parameter rules to it: array bounds are
    // refused, and a script cannot write an inline enumeration, set or record here.
    h->result = parseTypeSyntax(true, hostDeclaration);
    h->result->openArray = false;  // a result is a dynamic array, never an open one
  }
  return h;
}

// Starts on the opening bracket, and closer names its partner, so one loop serves both round and
// square lists. Groups are appended to out in source order.
void Parser::parseParamList(std::vector<ParamGroupSyntax>& out, bool hostDeclaration, Tok closer) {
  advance();  // ( or [
  if (accept(closer)) return;
  for (;;) {
    ParamGroupSyntax g;
    g.pos = tok_.pos;
    if (accept(Tok::KwConst)) g.mode = ParamMode::Const;
    else if (accept(Tok::KwVar)) g.mode = ParamMode::Var;
    else if (accept(Tok::KwOut)) g.mode = ParamMode::Out;
    // Moves the position past the modifier, so that later messages about the group point at its
    // first name.
    g.pos = tok_.pos;
    for (;;) {
      // Names that share a type stay in one group: "a, b: Integer" gives two names and a single
      // type, which resolveHeader expands into two parameters.
      g.names.push_back(expectIdent());
      if (!accept(Tok::Comma)) break;
    }
    // A group without a colon is untyped and keeps a null type, which resolveHeader maps to
    // Untyped. Only a host declaration may do this, and only with const, var or out.
    if (accept(Tok::Colon)) {
      g.type = parseTypeSyntax(true, hostDeclaration);
    } else if (!hostDeclaration || g.mode == ParamMode::Value) {
      if (tok_.kind == Tok::Eof) errorHere("Unexpected end of file");
      errorHere("colon (':') expected");
    }
    if (tok_.kind == Tok::Eq) errorHere("Default parameter values are not supported");
    out.push_back(std::move(g));
    // A semicolon commits the loop to another group, so a closing bracket straight after it fails
    // in expectIdent.
    if (accept(Tok::Semi)) continue;
    if (closer == Tok::RParen) expect(Tok::RParen, nullptr);
    else expect(Tok::RBracket, nullptr);
    break;
  }
}

// Relies on constant folding in the expression parser: "2 * 8 - 1" arrives as one ConstExpr
// holding 15. Any ordinal constant is accepted by its ordinal value, and the kind test must come
// before the cast.
std::int64_t Parser::parseConstInt() {
  ExprPtr e = parseExpr();
  if (e->kind != ExprKind::Const || !e->type->isOrdinal()) error(e->pos, "Constant expression expected");
  return static_cast<ConstExpr*>(e.get())->value.i;
}

// Works in two stages. The first switch handles names and arrays, which are legal everywhere; the
// second handles structured types, which a script may not write directly in a parameter or result.
// A null program_ means a host declaration text is being parsed.
std::unique_ptr<TypeSyntax> Parser::parseTypeSyntax(bool paramType, bool allowStructured) {
  DepthGuard guard(*this);
  // Types nest far less than expressions; a tight bound keeps their frames cheap.
  struct TypeDepth {
    std::uint32_t& d;
    // Runs on each return path, so the counter measures nesting and not the number of types
    // parsed.
    ~TypeDepth() { --d; }
  } typeDepth{++typeDepth_};
  if (typeDepth_ > kMaxTypeNesting) errorHere("Type definition nested too deeply");
  auto s = std::make_unique<TypeSyntax>();
  s->pos = tok_.pos;
  switch (tok_.kind) {
    case Tok::Ident: {
      std::string_view name = tok_.text;
      // These words reach the parser as plain identifiers, so they must be caught here or they
      // would be taken for type names.
      if (sameName(name, "packed")) errorHere("'packed' is not supported");
      if (sameName(name, "file")) errorHere("File types are not supported");
      if (sameName(name, "object")) errorHere("Object types are not supported: classes come from the host");
      s->k = TypeSyntax::K::Named;
      // The view only borrows the token's text. The node takes its own copy, which the check after
      // advance() uses.
      s->name = std::string(name);
      advance();
      if (tok_.kind == Tok::LBracket && sameName(s->name, "string")) errorHere("'string[N]' is not supported");
      if (tok_.kind == Tok::DotDot) errorHere("Subrange types are not supported");
      return s;
    }
    case Tok::IntLit:
    case Tok::Minus:
    case Tok::StrLit:
      // The outcome is an error either way; the expression is parsed only to see whether ".."
      // follows, which allows a more precise message.
      if (!paramType && program_) {
        parseSimple();
        if (tok_.kind == Tok::DotDot) errorHere("Subrange types are not supported");
      }
      // This call and errorHere must not return: the cases here have no break and would otherwise
      // run into the next one.
      syntaxError();
    case Tok::Caret:
      errorHere("Pointer types are not supported");
    case Tok::KwClass:
      errorHere("Class declarations are not supported: classes come from the host");
    case Tok::KwInterface:
      errorHere("Interface declarations are not supported: interfaces come from the host");
    case Tok::KwArray: {
      advance();
      if (tok_.kind == Tok::LBracket) {
        // A parameter cannot spell out bounds; it has to use a named array type instead.
        if (paramType) errorHere("'OF' expected");
        advance();
        s->k = TypeSyntax::K::StaticArray;
        // Both bounds are inclusive. Their order and the resulting size are checked in
        // resolveType.
        s->low = parseConstInt();
        expect(Tok::DotDot, nullptr);
        s->high = parseConstInt();
        if (tok_.kind == Tok::Comma)
          errorHere("Multi-dimensional arrays are not supported: use array[..] of array[..] of T");
        expect(Tok::RBracket, nullptr);
        expect(Tok::KwOf, nullptr);
        s->elem = parseTypeSyntax(false, allowStructured);
        return s;
      }
      expect(Tok::KwOf, nullptr);
      if (tok_.kind == Tok::KwConst) {
        if (!paramType || program_) errorHere("'array of const' is only available to host routines");
        advance();
        s->k = TypeSyntax::K::ArrayOfConst;
        return s;
      }
      s->k = TypeSyntax::K::DynArray;
      // The same spelling means an open array in a parameter and a dynamic array elsewhere.
      // resolveType honours the flag for host declarations only.
      s->openArray = paramType;
      // In a host parameter the element is parsed as an ordinary type, so in "array of array of
      // Integer" only the outer array is open. In a script paramType is passed on, which keeps
      // inline structured types out of the element as well.
      s->elem = parseTypeSyntax(paramType && !program_ ? false : paramType, allowStructured);
      return s;
    }
    default:
      break;
  }
  // From here on only structured types remain, so a script parameter or result stops at this
  // point.
  if (paramType && program_) {
    if (tok_.kind == Tok::Eof) errorHere("Unexpected end of file");
    errorHere("Identifier expected");
  }
  switch (tok_.kind) {
    case Tok::LParen: {
      advance();
      s->k = TypeSyntax::K::Enum;
      for (;;) {
        s->names.push_back(expectIdent());
        // Members are numbered by position alone: (A, B, C) becomes 0, 1, 2 in resolveType.
        if (tok_.kind == Tok::Eq || tok_.kind == Tok::Assign) errorHere("Enumeration values are not supported");
        if (!accept(Tok::Comma)) break;
      }
      expect(Tok::RParen, nullptr);
      return s;
    }
    case Tok::KwSet: {
      advance();
      expect(Tok::KwOf, nullptr);
      s->k = TypeSyntax::K::Set;
      // Any element type parses here; resolveType narrows it to the kinds a set can hold.
      s->elem = parseTypeSyntax(false, true);
      return s;
    }
    case Tok::KwRecord: {
      advance();
      s->k = TypeSyntax::K::Record;
      while (tok_.kind != Tok::KwEnd) {
        if (tok_.kind == Tok::KwCase) errorHere("Variant records are not supported");
        if (tok_.kind == Tok::KwProcedure || tok_.kind == Tok::KwFunction ||
            tok_.kind == Tok::KwConstructor || tok_.kind == Tok::KwProperty)
          errorHere("Record methods are not supported");
        if (tok_.kind == Tok::KwPrivate || tok_.kind == Tok::KwPublic)
          errorHere("Record visibility sections are not supported");
        std::vector<std::string> names;
        for (;;) {
          names.push_back(expectIdent());
          if (!accept(Tok::Comma)) break;
        }
        expect(Tok::Colon, nullptr);
        auto ft = parseTypeSyntax(false, true);
        // Field types are shared by the names of one group: resolve each alike.
        for (std::size_t i = 0; i < names.size(); ++i) {
          s->names.push_back(names[i]);
          s->fieldTypes.push_back(nullptr);
        }
        // The group's type can have only one owner, so it goes to the last name and the others
        // keep null. "x, y: Integer; s: string" gives the types null, Integer, string.
        s->fieldTypes.back() = std::move(ft);
        // The semicolon before "end" is optional: with it the loop condition stops, without it
        // this break does.
        if (!accept(Tok::Semi)) break;
      }
      expect(Tok::KwEnd, nullptr);
      return s;
    }
    case Tok::KwProcedure:
    case Tok::KwFunction: {
      Tok kind = tok_.kind;
      advance();
      s->k = TypeSyntax::K::Proc;
      s->header = std::make_unique<HeaderSyntax>();
      s->header->kind = kind;
      s->header->pos = s->pos;
      if (tok_.kind == Tok::LParen) parseParamList(s->header->params, !program_, Tok::RParen);
      if (kind == Tok::KwFunction) {
        expect(Tok::Colon, nullptr);
        s->header->result = parseTypeSyntax(true, !program_);
        s->header->result->openArray = false;
      }
      // "of object" makes resolveType build a Method type in place of a Procedural one.
      if (tok_.kind == Tok::KwOf) {
        advance();
        if (!(tok_.kind == Tok::Ident && sameName(tok_.text, "object"))) errorHere("Syntax error");
        if (program_) errorHere("'of object' is not supported in scripts");
        advance();
        s->ofObject = true;
      }
      return s;
    }
    case Tok::Eof:
      errorHere("Unexpected end of file");
    default:
      errorHere("Identifier expected");
  }
}

// Named types and "array of const" return an existing Type; other forms make a new one in table.
// Nested types get an empty name, so two equal anonymous arrays are separate objects that
// isSameType must compare by structure.
const Type* Parser::resolveType(const TypeSyntax& s, TypeTable& table, const std::string& typeName) {
  DepthGuard guard(*this);
  const bool host = program_ == nullptr;
  switch (s.k) {
    case TypeSyntax::K::Named: {
      const Type* t = lookupTypeName(s.name);
      if (!t) error(s.pos, "Unknown type '" + s.name + "'");
      // These types can be found by name but may not be written here, so they are reported exactly
      // like unknown names.
      if (t->kind == TypeKind::ArrayOfConst || t->kind == TypeKind::Untyped ||
          ((t->kind == TypeKind::AnyString) && !host))
        error(s.pos, "Unknown type '" + s.name + "'");
      return t;
    }
    case TypeSyntax::K::Enum: {
      Type* t = table.make(TypeKind::Enum, typeName);
      t->enumNames = s.names;
      const std::size_t n = s.names.size();
      // The size follows the member count: 256 members fit in 1 byte, 257 need 2, and 65537 need
      // 4.
      t->size = n <= 256 ? 1 : (n <= 65536 ? 2 : 4);
      std::unordered_map<std::string_view, bool, NameHash, NameEq> seen;
      for (std::size_t i = 0; i < n; ++i) {
        if (!seen.emplace(s.names[i], true).second) error(s.pos, "Duplicate identifier '" + s.names[i] + "'");
        // Members are only queued with their ordinals here; this method does not declare them
        // itself.
        newEnumMembers.push_back(EnumMember{s.names[i], t, static_cast<std::int64_t>(i), s.pos});
      }
      return t;
    }
    case TypeSyntax::K::Set: {
      const Type* e = resolveType(*s.elem, table, "");
      bool ok = (e->kind == TypeKind::Enum && e->enumNames.size() <= 256) || e->kind == TypeKind::Char ||
                e->kind == TypeKind::Byte || e->kind == TypeKind::Boolean;
      if (!ok) {
        error(s.elem->pos, "'set of " + e->displayName() +
                               "' is not supported: set members must be an enumeration, Char or Byte");
      }
      Type* t = table.make(TypeKind::Set, typeName);
      t->element = e;
      t->low = 0;
      t->high = e->ordHigh();
      // One bit for each value from 0 to high, rounded up to whole bytes: high 7 gives 1 byte, 8
      // gives 2, and 255 gives 32.
      t->size = static_cast<std::uint32_t>((t->high + 8) / 8);
      return t;
    }
    case TypeSyntax::K::StaticArray: {
      if (s.high < s.low) error(s.pos, "Array bounds: high bound below low bound");
      const Type* e = resolveType(*s.elem, table, "");
      // Computed in floating point because the distance between two 64-bit bounds can overflow a
      // signed 64-bit integer. The limits below also guarantee that the byte count fits the 32-bit
      // size field.
      const long double count = static_cast<long double>(s.high) - static_cast<long double>(s.low) + 1;
      // An element of size zero counts as one byte.
      const long double bytes = count * (e->size ? e->size : 1);
      if (count > 16777216.0L || bytes > 268435456.0L) error(s.pos, "Array too large");
      Type* t = table.make(TypeKind::StaticArray, typeName);
      t->element = e;
      t->low = s.low;
      t->high = s.high;
      t->size = static_cast<std::uint32_t>(bytes);
      return t;
    }
    case TypeSyntax::K::DynArray: {
      const Type* e = resolveType(*s.elem, table, "");
      Type* t = table.make(host && s.openArray ? TypeKind::OpenArray : TypeKind::DynArray, typeName);
      t->element = e;
      t->size = 4;
      return t;
    }
    case TypeSyntax::K::ArrayOfConst:
      return builtinTypes().ArrayOfConst;
    case TypeSyntax::K::Record: {
      Type* t = table.make(TypeKind::Record, typeName);
      const Type* groupType = nullptr;
      std::vector<RecordField> fields(s.names.size());
      // Field types are stored on the last name of each group.
      for (std::size_t i = s.names.size(); i-- > 0;) {
        // Walking backwards carries each type from the last name of its group to the names before
        // it: for null, Integer, string the fields become Integer, Integer, string.
        if (s.fieldTypes[i]) groupType = resolveType(*s.fieldTypes[i], table, "");
        fields[i].name = s.names[i];
        fields[i].type = groupType;
      }
      // Summed in 64 bits, since sixteen fields of 268435456 bytes would wrap a 32-bit total to
      // zero. Fields are added without padding.
      std::uint64_t size = 0;
      std::unordered_map<std::string_view, bool, NameHash, NameEq> seen;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!fields[i].type) error(s.pos, "Syntax error");
        if (!seen.emplace(fields[i].name, true).second)
          error(s.pos, "Duplicate identifier '" + fields[i].name + "'");
        size += fields[i].type->size;
      }
      if (size > 268435456U) error(s.pos, "Record too large");
      t->fields = std::move(fields);
      t->size = static_cast<std::uint32_t>(size);
      return t;
    }
    case TypeSyntax::K::Proc: {
      Type* t = table.make(s.ofObject ? TypeKind::Method : TypeKind::Procedural, typeName);
      t->signature = resolveHeader(*s.header, table, host);
      // resolveHeader does not set this flag, so it must be copied after the call.
      t->signature.ofObject = s.ofObject;
      t->size = s.ofObject ? 8 : 4;
      return t;
    }
  }
  return nullptr;
}

// Expands each group into one Param per name, keeping source order. The group's type is resolved
// once and shared by its names.
Signature Parser::resolveHeader(const HeaderSyntax& h, TypeTable& table, bool hostDeclaration) {
  Signature sig;
  for (const auto& g : h.params) {
    const Type* t = g.type ? resolveType(*g.type, table, "") : builtinTypes().Untyped;
    if (!hostDeclaration && t->kind == TypeKind::AnyString) error(g.pos, "Unknown type 'AnyString'");
    for (const auto& n : g.names) {
      // Compares with the parameters of earlier groups too, so "(a: Integer; a: string)" is
      // refused.
      for (const auto& p : sig.params) {
        if (sameName(p.name, n)) error(g.pos, "Duplicate identifier '" + n + "'");
      }
      Param p;
      p.name = n;
      p.mode = g.mode;
      p.type = t;
      sig.params.push_back(std::move(p));
    }
  }
  // A procedure leaves the result unset, and signaturesMatch uses that to tell it from a function.
  if (h.result) sig.result = resolveType(*h.result, table, "");
  return sig;
}

}  // namespace quorvix::script
