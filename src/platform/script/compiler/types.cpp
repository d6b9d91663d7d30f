/*
 * Supplies the queries on types and classes and the storage behind them. TypeTable creates types
 * at fixed addresses, and the built-in set fills one such table along with an index of upper-cased
 * names, through which findBuiltinType() looks names up. Class lookups climb the parent chain and
 * scan each class from its last declaration back, so a later declaration wins over an earlier one.
 * sameParameterList() decides which overloads hide one another, both for findOverloads() and for
 * overloadSuffix().
 */
#include "platform/script/compiler/types.h"

#include <limits>

namespace quorvix::script {

// Folds only a to z, whatever the locale; other bytes pass unchanged. "LongInt" becomes "LONGINT".
std::string upperName(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool Type::isSigned() const {
  switch (kind) {
    case TypeKind::ShortInt:
    case TypeKind::SmallInt:
    case TypeKind::Integer:
    case TypeKind::Int64: return true;
    default: return false;
  }
}

int Type::bitWidth() const {
  switch (kind) {
    case TypeKind::Byte:
    case TypeKind::ShortInt: return 8;
    case TypeKind::Word:
    case TypeKind::SmallInt: return 16;
    case TypeKind::Cardinal:
    case TypeKind::Integer: return 32;
    case TypeKind::Int64: return 64;
    // Kinds that are not integers fall back on their storage size: WordBool, 2 bytes, gives 16.
    default: return static_cast<int>(size * 8);
  }
}

std::int64_t Type::ordLow() const {
  switch (kind) {
    case TypeKind::ShortInt: return -128;
    case TypeKind::SmallInt: return -32768;
    case TypeKind::Integer: return std::numeric_limits<std::int32_t>::min();
    case TypeKind::Int64: return std::numeric_limits<std::int64_t>::min();
    // Unsigned integers, chars, booleans and enumerations start at 0. Kinds that are not ordinal
    // get 0 as well.
    default: return 0;
  }
}

std::int64_t Type::ordHigh() const {
  switch (kind) {
    case TypeKind::Byte: return 255;
    case TypeKind::ShortInt: return 127;
    case TypeKind::Word: return 65535;
    case TypeKind::SmallInt: return 32767;
    case TypeKind::Cardinal: return 4294967295LL;
    case TypeKind::Integer: return std::numeric_limits<std::int32_t>::max();
    case TypeKind::Int64: return std::numeric_limits<std::int64_t>::max();
    case TypeKind::Char: return 255;
    case TypeKind::WideChar: return 65535;
    case TypeKind::Boolean: return 1;
    // Three names give 2. An enumeration without names gives -1, which with a low of 0 is an empty
    // range.
    case TypeKind::Enum: return static_cast<std::int64_t>(enumNames.size()) - 1;
    // Paired with the 0 from ordLow(), this makes the range of a non-ordinal kind empty.
    default: return -1;
  }
}

std::string Type::displayName() const {
  if (!name.empty()) return name;
  // Anonymous element chains are short (type syntax nesting is bounded), but a
  // name is all a message needs.
  auto elementName = [this]() {
    if (!element) return std::string("?");
    if (!element->name.empty()) return element->name;
    return element->element ? std::string("...") : element->displayName();
  };
  switch (kind) {
    case TypeKind::StaticArray:
      return "array[" + std::to_string(low) + ".." + std::to_string(high) + "] of " + elementName();
    case TypeKind::DynArray:
    case TypeKind::OpenArray:
      return "array of " + elementName();
    case TypeKind::ArrayOfConst: return "array of const";
    case TypeKind::Set: return "set of " + elementName();
    case TypeKind::Record: return "record";
    case TypeKind::Enum: return "enumeration";
    case TypeKind::Procedural:
    case TypeKind::Method: return signature.result ? "function" : "procedure";
    case TypeKind::Nil: return "nil";
    default: return "?";
  }
}

const MethodInfo* ClassInfo::findMethod(std::string_view n) const {
  // The guard ends the walk after 1000 classes, so a parent chain that loops still terminates. The
  // other chain walks do the same.
  int guard = 0;
  for (const ClassInfo* c = this; c && guard < 1000; c = c->parent, ++guard) {
    for (auto it = c->methods.rbegin(); it != c->methods.rend(); ++it) {
      if (sameName((*it)->name, n)) return it->get();
    }
  }
  return nullptr;
}

// The walk stops at the first class that yields a match, so overloads of the same name further up
// the chain are not merged in. With F(Integer), F(string), F(Integer) declared in that order, the
// backward scan takes the third and second, drops the first as hidden, and the result is the
// second, then the third.
std::vector<const MethodInfo*> ClassInfo::findOverloads(std::string_view n) const {
  std::vector<const MethodInfo*> out;
  int guard = 0;
  for (const ClassInfo* c = this; c && guard < 1000 && out.empty(); c = c->parent, ++guard) {
    for (auto it = c->methods.rbegin(); it != c->methods.rend(); ++it) {
      if (!sameName((*it)->name, n)) continue;
      bool hidden = false;
      for (const MethodInfo* later : out) hidden = hidden || sameParameterList(later->signature, (*it)->signature);
      if (!hidden) out.push_back(it->get());
    }
  }
  // Matches were gathered last to first; reading them backwards restores declaration order.
  return {out.rbegin(), out.rend()};
}

// Var and out also count as one here, and parameter names and the result type play no part. Types
// are compared through isSameType().
bool sameParameterList(const Signature& a, const Signature& b) {
  if (a.params.size() != b.params.size()) return false;
  for (std::size_t i = 0; i < a.params.size(); ++i) {
    const Param& p = a.params[i];
    const Param& q = b.params[i];
    if (p.byRef() != q.byRef() || !isSameType(p.type, q.type)) return false;
  }
  return true;
}

// Declarations before m never matter. For F(Integer) followed by F(string), the first gets
// "(Integer)" and the second an empty suffix. If F(Integer) is then declared again, both Integer
// versions get an empty suffix and F(string) gets "(string)".
std::string overloadSuffix(const MethodInfo& m) {
  if (!m.owner) return {};
  // The declaration that wins for this parameter list, and whether another
  // list of the name comes after it.
  const MethodInfo* winner = &m;
  bool seen = false, laterList = false;
  for (const auto& other : m.owner->methods) {
    if (other.get() == &m) {
      seen = true;
      continue;
    }
    if (!seen || !sameName(other->name, m.name)) continue;
    if (sameParameterList(other->signature, m.signature)) {
      winner = other.get();
      // The redeclaration takes over as the last place of this list, so only other lists that
      // follow it still count.
      laterList = false;
    } else {
      laterList = true;
    }
  }
  if (!laterList) return {};
  std::string s = "(";
  // Spelling the winner's parameters rather than those of m gives a hidden declaration the same
  // suffix as the one hiding it, even where one says var and the other out.
  for (std::size_t i = 0; i < winner->signature.params.size(); ++i) {
    const Param& p = winner->signature.params[i];
    if (i) s += ", ";
    if (p.mode == ParamMode::Var) s += "var ";
    if (p.mode == ParamMode::Out) s += "out ";
    s += p.type ? p.type->displayName() : std::string("?");
  }
  return s + ")";
}

const PropertyInfo* ClassInfo::findProperty(std::string_view n) const {
  int guard = 0;
  for (const ClassInfo* c = this; c && guard < 1000; c = c->parent, ++guard) {
    for (auto it = c->properties.rbegin(); it != c->properties.rend(); ++it) {
      if (sameName((*it)->name, n)) return it->get();
    }
  }
  return nullptr;
}

// A default property declared in a class takes precedence over an inherited one; nullptr means the
// chain has none.
const PropertyInfo* ClassInfo::findDefaultProperty() const {
  int guard = 0;
  for (const ClassInfo* c = this; c && guard < 1000; c = c->parent, ++guard) {
    if (c->defaultProperty) return c->defaultProperty;
  }
  return nullptr;
}

bool ClassInfo::inheritsFrom(const ClassInfo* other) const {
  int guard = 0;
  for (const ClassInfo* c = this; c && guard < 1000; c = c->parent, ++guard) {
    // Classes are compared by address, not by name. A null other matches nothing and gives false.
    if (c == other) return true;
  }
  return false;
}

// The id equals the position, so at(id) returns the same type. Growing the deque moves no element,
// so pointers returned earlier stay valid while the table lives. The caller fills in size, element
// and the rest.
Type* TypeTable::make(TypeKind kind, std::string name) {
  Type& t = types_.emplace_back();
  t.kind = kind;
  t.name = std::move(name);
  t.id = static_cast<std::uint32_t>(types_.size() - 1);
  return &t;
}

namespace {

struct BuiltinSet {
  TypeTable table;
  BuiltinTypes types{};
  std::unordered_map<std::string, const Type*> names;

  // Creates the type and also makes it findable by name; a type made directly through table.make()
  // stays out of the index.
  Type* add(TypeKind kind, const char* name, std::uint32_t size) {
    Type* t = table.make(kind, name);
    t->size = size;
    names[upperName(name)] = t;
    return t;
  }
  // Adds a second key for an existing object, so comparison by identity treats both names as one
  // type.
  void alias(const char* name, const Type* t) { names[upperName(name)] = t; }

  BuiltinSet() {
    auto& b = types;
    b.Byte = add(TypeKind::Byte, "Byte", 1);
    b.ShortInt = add(TypeKind::ShortInt, "ShortInt", 1);
    b.Word = add(TypeKind::Word, "Word", 2);
    b.SmallInt = add(TypeKind::SmallInt, "SmallInt", 2);
    b.Cardinal = add(TypeKind::Cardinal, "Cardinal", 4);
    alias("LongWord", b.Cardinal);
    b.Integer = add(TypeKind::Integer, "Integer", 4);
    alias("LongInt", b.Integer);
    b.Int64 = add(TypeKind::Int64, "Int64", 8);
    b.Char = add(TypeKind::Char, "Char", 1);
    alias("AnsiChar", b.Char);
    b.WideChar = add(TypeKind::WideChar, "WideChar", 2);
    // The four boolean types share kind and member names and differ in name and, except for
    // Boolean and ByteBool, in size.
    auto boolean = [&](const char* name, std::uint32_t size) {
      Type* t = add(TypeKind::Boolean, name, size);
      t->enumNames = {"False", "True"};
      return t;
    };
    b.Boolean = boolean("Boolean", 1);
    b.ByteBool = boolean("ByteBool", 1);
    b.WordBool = boolean("WordBool", 2);
    b.LongBool = boolean("LongBool", 4);
    b.Single = add(TypeKind::Single, "Single", 4);
    b.Double = add(TypeKind::Double, "Double", 8);
    // Messages about a TDateTime value therefore say "Double", the name stored in the shared
    // object.
    b.TDateTime = b.Double;
    alias("TDateTime", b.Double);
    b.Extended = add(TypeKind::Extended, "Extended", 10);
    b.Currency = add(TypeKind::Currency, "Currency", 8);
    b.AnsiString = add(TypeKind::AnsiString, "string", 4);
    alias("AnsiString", b.AnsiString);
    alias("NativeString", b.AnsiString);
    b.WideString = add(TypeKind::WideString, "WideString", 4);
    b.UnicodeString = add(TypeKind::UnicodeString, "UnicodeString", 4);
    b.PChar = add(TypeKind::PChar, "PChar", 4);
    b.Variant = add(TypeKind::Variant, "Variant", 16);
    // Held through a non-const pointer because the element is set after creation; Variant must
    // already exist at this point.
    Type* va = add(TypeKind::DynArray, "TVariantArray", 4);
    va->element = b.Variant;
    b.TVariantArray = va;
    // Not entered in the name index, so looking up "nil" yields nullptr. The same goes for the two
    // unnamed types below.
    b.Nil = table.make(TypeKind::Nil, "nil");
    b.AnyString = add(TypeKind::AnyString, "AnyString", 4);
    b.Untyped = table.make(TypeKind::Untyped, "");
    b.ArrayOfConst = table.make(TypeKind::ArrayOfConst, "");
    // Only the pointer in b is const, not the object in the table, so writing through the cast is
    // well defined.
    const_cast<Type*>(b.ArrayOfConst)->size = 4;
  }
};

// Built on the first call, once even if several threads arrive together, and only read afterwards.
const BuiltinSet& builtinSet() {
  static const BuiltinSet set;
  return set;
}

}  // namespace

const BuiltinTypes& builtinTypes() { return builtinSet().types; }

const Type* findBuiltinType(std::string_view name) {
  const auto& names = builtinSet().names;
  auto it = names.find(upperName(name));
  return it == names.end() ? nullptr : it->second;
}

}  // namespace quorvix::script
