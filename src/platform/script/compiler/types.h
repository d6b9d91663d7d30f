#pragma once
// Type system of the script language. Types are owned by a TypeTable and never
// move, so the rest of the compiler (and the code generator) holds plain
// `const Type*` pointers and compares types by identity.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/script/vm/names.h"

namespace quorvix::script {

enum class TypeKind : std::uint8_t {
  // Integers (ordinal).
  Byte,      // 0..255
  ShortInt,  // -128..127
  Word,      // 0..65535
  SmallInt,  // -32768..32767
  Cardinal,  // 0..2^32-1 (LongWord is the same type)
  Integer,   // -2^31..2^31-1 (LongInt is the same type)
  Int64,
  // Other ordinals.
  Char,      // one Windows-1252 byte (AnsiChar is the same type)
  WideChar,  // one UTF-16 unit
  Boolean,   // Boolean, ByteBool, WordBool, LongBool (size tells which)
  Enum,      // user or plug-in enumeration
  // Reals.
  Single,
  Double,    // TDateTime is an alias of Double
  Extended,  // long double
  Currency,  // Int64 scaled by 10 000
  // Strings.
  AnsiString,     // `string`: 8-bit, reference counted, 1-based
  WideString,     // UTF-16
  UnicodeString,  // UTF-16 (distinct name, same representation as WideString)
  PChar,          // host APIs only; `string` converts to it
  Variant,
  // Structured.
  StaticArray,   // element, low..high
  DynArray,      // element; reference semantics
  OpenArray,     // `array of T` parameter of a host routine
  ArrayOfConst,  // `array of const` parameter (host routines such as Format)
  Record,
  Set,           // element: enumeration, Char or Byte
  Procedural,    // procedure/function type without `of object`
  Method,        // `of object` type (plug-in event types)
  Class,         // host class declared by a plug-in
  Interface,     // host interface declared by a plug-in (GUID)
  // Compiler-only types.
  Nil,        // type of the literal nil
  AnyString,  // pseudo type of built-in parameters taking any string or Char
  Untyped,    // untyped `var`/`const` parameter of a built-in
  ClassRef,   // a class name used as an expression (constructor, class method)
};

struct Type;
struct ClassInfo;

enum class ParamMode : std::uint8_t { Value, Const, Var, Out };

struct Param {
  std::string name;
  ParamMode mode = ParamMode::Value;
  const Type* type = nullptr;  // kind Untyped for an untyped parameter
  bool byRef() const { return mode == ParamMode::Var || mode == ParamMode::Out; }
};

struct Signature {
  std::vector<Param> params;
  const Type* result = nullptr;  // nullptr: a procedure
  bool ofObject = false;         // method pointer type (`of object`)
  bool isFunction() const { return result != nullptr; }
};

struct RecordField {
  std::string name;
  const Type* type = nullptr;
};

struct Type {
  TypeKind kind = TypeKind::Integer;
  std::string name;           // declared name (original spelling); empty if anonymous
  std::uint32_t id = 0;       // index in its TypeTable (unique within one table)
  std::uint32_t size = 0;     // bytes, as SizeOf reports it

  // Enum (and Boolean: False, True): member names in ordinal order.
  std::vector<std::string> enumNames;
  // StaticArray, DynArray, OpenArray: element type. Set: member type.
  const Type* element = nullptr;
  // StaticArray: index bounds. Set: ordinal range of the member type.
  std::int64_t low = 0;
  std::int64_t high = -1;
  // Record.
  std::vector<RecordField> fields;
  // Procedural, Method.
  Signature signature;
  // Class, Interface, ClassRef (the class referred to).
  const ClassInfo* classInfo = nullptr;
  // Aliases (`type TName = Integer;`, LongInt, TDateTime) are not types of
  // their own: the alias name maps to the very same Type object.

  bool isInteger() const { return kind <= TypeKind::Int64; }
  bool isOrdinal() const { return kind <= TypeKind::Enum; }
  bool isReal() const { return kind >= TypeKind::Single && kind <= TypeKind::Currency; }
  bool isFloat() const { return kind >= TypeKind::Single && kind <= TypeKind::Extended; }
  bool isNumeric() const { return isInteger() || isReal(); }
  bool isChar() const { return kind == TypeKind::Char || kind == TypeKind::WideChar; }
  bool isString() const { return kind >= TypeKind::AnsiString && kind <= TypeKind::PChar; }
  bool isWideString() const { return kind == TypeKind::WideString || kind == TypeKind::UnicodeString; }
  bool isStringLike() const { return isString() || isChar(); }
  bool isArray() const {
    return kind == TypeKind::StaticArray || kind == TypeKind::DynArray || kind == TypeKind::OpenArray;
  }
  bool isSigned() const;
  // Ordinal range (integers, chars, booleans, enums).
  std::int64_t ordLow() const;
  std::int64_t ordHigh() const;
  // Bit width of an integer type (8, 16, 32, 64).
  int bitWidth() const;
  // Name for messages: the declared name, or a description such as "array of Integer".
  std::string displayName() const;
};

enum class MethodKind : std::uint8_t { Method, Constructor, ClassMethod };

struct MethodInfo {
  std::string name;
  MethodKind kind = MethodKind::Method;
  Signature signature;
  const ClassInfo* owner = nullptr;
  std::uint32_t index = 0;         // position among the owner's methods
  std::uint64_t bindingId = 0;     // opaque; set by the embedder
  std::string declarationText;     // the text it was declared with
};

struct PropertyInfo {
  std::string name;
  const Type* type = nullptr;
  std::vector<Param> indexParams;  // indexed property: its index parameters
  bool canRead = true;
  bool canWrite = true;
  const ClassInfo* owner = nullptr;
  std::uint32_t index = 0;         // position among the owner's properties
  std::uint64_t getterBindingId = 0;
  std::uint64_t setterBindingId = 0;
};

struct ClassInfo {
  std::string name;
  const Type* type = nullptr;      // the Class / Interface type
  const ClassInfo* parent = nullptr;
  bool isInterface = false;
  bool isAbstract = false;         // constructing it gives a warning
  std::string guid;                // interfaces: "{...}"
  std::uint32_t index = 0;         // position in the registry's class list
  std::uint64_t bindingId = 0;     // opaque; set by the embedder
  std::vector<std::unique_ptr<MethodInfo>> methods;
  std::vector<std::unique_ptr<PropertyInfo>> properties;
  const PropertyInfo* defaultProperty = nullptr;  // own default property, if any

  // Lookups walk the parent chain, nearest class first (case-insensitive).
  const MethodInfo* findMethod(std::string_view name) const;
  // Every callable method of the name in the nearest class declaring it: one
  // per parameter list (a later declaration with the same list hides the
  // earlier one), in declaration order.
  std::vector<const MethodInfo*> findOverloads(std::string_view name) const;
  const PropertyInfo* findProperty(std::string_view name) const;
  const PropertyInfo* findDefaultProperty() const;
  bool inheritsFrom(const ClassInfo* other) const;  // true for itself too
};

// ASCII case folding for identifiers (sameName compares them: vm/names.h).
std::string upperName(std::string_view s);

// The built-in types: one immutable process-wide set, so that every table and
// every compilation sees the same objects.
struct BuiltinTypes {
  const Type* Byte; const Type* ShortInt; const Type* Word; const Type* SmallInt;
  const Type* Cardinal; const Type* Integer; const Type* Int64;
  const Type* Char; const Type* WideChar;
  const Type* Boolean; const Type* ByteBool; const Type* WordBool; const Type* LongBool;
  const Type* Single; const Type* Double; const Type* Extended; const Type* Currency;
  const Type* AnsiString; const Type* WideString; const Type* UnicodeString; const Type* PChar;
  const Type* Variant; const Type* TVariantArray; const Type* Nil;
  const Type* AnyString; const Type* Untyped; const Type* ArrayOfConst;
  const Type* TDateTime;  // alias of Double
};
const BuiltinTypes& builtinTypes();
// Named built-in types ("Integer", "LongInt", "string", "TDateTime", ...),
// case-insensitive; nullptr if none.
const Type* findBuiltinType(std::string_view name);

// Owns the types of one registry or one compiled program.
class TypeTable {
public:
  TypeTable() = default;
  TypeTable(const TypeTable&) = delete;
  TypeTable& operator=(const TypeTable&) = delete;

  Type* make(TypeKind kind, std::string name = {});
  std::size_t size() const { return types_.size(); }
  const Type* at(std::size_t i) const { return &types_[i]; }

private:
  std::deque<Type> types_;
};

// Implicit assignment compatibility (assignment, value and const arguments).
bool isAssignable(const Type* target, const Type* source);
// Same type for var/out arguments (aliases are the same type).
bool isSameType(const Type* a, const Type* b);

// Same parameter types and var/out-ness (value and const count as one).
bool sameParameterList(const Signature& a, const Signature& b);
// What a method's import name carries after "Class.Name": empty for the last
// declaration of the name in its class (and any one it hides), else the
// parameter list, "(TObject)" or "(var String, Integer)", so each overload
// is bound and loaded back under a name of its own.
std::string overloadSuffix(const MethodInfo& m);

}  // namespace quorvix::script
