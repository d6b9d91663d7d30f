#pragma once
// Delphi's Variant: a value that carries its type code and converts between
// kinds with Delphi's rules (string to number through the format settings,
// Null to string is '', Boolean to string "True"/"False"). A conversion that
// cannot be made raises EVariantTypeCastError
// "Could not convert variant of type (%s) into type (%s)".

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/rtl/sysutils/currency.h"
#include "platform/rtl/sysutils/datetime.h"
#include "platform/rtl/sysutils/formatsettings.h"

namespace quorvix {

class TObject;

using TVarType = std::uint16_t;
inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varError = 0x000A;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varUInt64 = 0x0015;
inline constexpr TVarType varString = 0x0100;
// An object reference (TObject*); a code of this system's own.
inline constexpr TVarType varObject = 0x0180;
inline constexpr TVarType varTypeMask = 0x0FFF;

// The first slots of an interface's vtable (the IUnknown layout): all a
// Variant needs to hold a dispatch or unknown reference of its own.
struct UnknownVtableView {
  void* queryInterface;
  std::uint32_t (*addRef)(void* self);
  std::uint32_t (*release)(void* self);
};
inline void InterfaceAddRef(void* p) noexcept {
  if (p) (*static_cast<const UnknownVtableView* const*>(p))->addRef(p);
}
inline void InterfaceRelease(void* p) noexcept {
  if (p) (*static_cast<const UnknownVtableView* const*>(p))->release(p);
}

// Result of VarCompareValue.
enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

class Variant {
public:
  Variant() noexcept = default;  // Unassigned (varEmpty)
  // A dispatch or unknown reference is counted: every copy holds one.
  Variant(const Variant& o) : type_(o.type_), scalar_(o.scalar_), str_(o.str_), wstr_(o.wstr_) {
    if (holdsInterface()) InterfaceAddRef(scalar_.p);
  }
  Variant(Variant&& o) noexcept
      : type_(o.type_), scalar_(o.scalar_), str_(std::move(o.str_)), wstr_(std::move(o.wstr_)) {
    if (holdsInterface()) o.type_ = varEmpty;
  }
  Variant& operator=(const Variant& o) {
    if (this != &o) {
      Variant copy(o);  // taken before the old reference goes (o may live inside it)
      *this = std::move(copy);
    }
    return *this;
  }
  Variant& operator=(Variant&& o) noexcept {
    if (this != &o) {
      void* old = holdsInterface() ? scalar_.p : nullptr;
      type_ = o.type_;
      scalar_ = o.scalar_;
      str_ = std::move(o.str_);
      wstr_ = std::move(o.wstr_);
      if (holdsInterface()) o.type_ = varEmpty;
      InterfaceRelease(old);  // last: its release may run code that reads this Variant
    }
    return *this;
  }
  ~Variant() {
    if (holdsInterface()) InterfaceRelease(scalar_.p);
  }
  Variant(bool v) noexcept : type_(varBoolean), scalar_{.b = v} {}
  Variant(signed char v) noexcept : type_(varShortInt), scalar_{.i = v} {}
  Variant(unsigned char v) noexcept : type_(varByte), scalar_{.i = v} {}
  Variant(short v) noexcept : type_(varSmallint), scalar_{.i = v} {}
  Variant(unsigned short v) noexcept : type_(varWord), scalar_{.i = v} {}
  Variant(int v) noexcept : type_(varInteger), scalar_{.i = v} {}
  Variant(unsigned v) noexcept : type_(varLongWord), scalar_{.i = v} {}
  Variant(long v) noexcept : type_(varInt64), scalar_{.i = v} {}
  Variant(long long v) noexcept : type_(varInt64), scalar_{.i = v} {}
  Variant(unsigned long v) noexcept : type_(varUInt64), scalar_{.i = static_cast<std::int64_t>(v)} {}
  Variant(unsigned long long v) noexcept : type_(varUInt64), scalar_{.i = static_cast<std::int64_t>(v)} {}
  Variant(float v) noexcept : type_(varSingle), scalar_{.d = double{v}} {}
  Variant(double v) noexcept : type_(varDouble), scalar_{.d = v} {}
  Variant(long double v) noexcept : type_(varDouble), scalar_{.d = static_cast<double>(v)} {}
  Variant(Currency v) noexcept : type_(varCurrency), scalar_{.c = v.Raw()} {}
  Variant(char v) : type_(varString), str_(1, v) {}
  Variant(const char* v) : type_(varString), str_(v ? v : "") {}
  Variant(std::string_view v) : type_(varString), str_(v) {}
  Variant(std::string v) noexcept : type_(varString), str_(std::move(v)) {}
  Variant(const std::u16string& v) : type_(varOleStr), wstr_(v) {}
  Variant(std::u16string&& v) noexcept : type_(varOleStr), wstr_(std::move(v)) {}
  Variant(std::u16string_view v) : type_(varOleStr), wstr_(v) {}
  Variant(const char16_t* v) : type_(varOleStr), wstr_(v ? v : u"") {}
  Variant(TObject* obj) noexcept : type_(varObject), scalar_{.p = obj} {}
  // Pointers to classes derived from TObject; any other pointer is refused
  // (it would otherwise silently become a Boolean).
  template <class T>
    requires std::is_base_of_v<TObject, T>
  Variant(T* obj) noexcept : Variant(static_cast<TObject*>(obj)) {}
  template <class T>
    requires(!std::is_base_of_v<TObject, T> && !std::is_same_v<std::remove_cv_t<T>, char> &&
             !std::is_same_v<std::remove_cv_t<T>, char16_t>)
  Variant(T*) = delete;

  static Variant Null() noexcept;
  static Variant Unassigned() noexcept { return Variant(); }
  static Variant FromDate(TDateTime dt) noexcept;
  // The Variant takes a reference of its own (AddRef); the caller keeps its.
  static Variant FromDispatch(void* dispatch) noexcept;
  static Variant FromUnknown(void* unknown) noexcept;
  static Variant FromError(std::int32_t scode) noexcept;
  static Variant FromObject(TObject* obj) noexcept { return Variant(obj); }

  TVarType VarType() const noexcept { return type_; }
  bool IsEmpty() const noexcept { return type_ == varEmpty; }
  bool IsNull() const noexcept { return type_ == varNull; }

  // Conversions; EVariantTypeCastError when impossible (a value out of the
  // target's range included). Empty converts to 0, '' and False; Null only
  // to '' (AsString).
  std::int32_t AsInteger() const;
  std::int64_t AsInt64() const;
  double AsDouble() const;
  double AsDouble(const TFormatSettings& fs) const;
  Currency AsCurrency() const;
  Currency AsCurrency(const TFormatSettings& fs) const;
  TDateTime AsDateTime() const;
  TDateTime AsDateTime(const TFormatSettings& fs) const;
  bool AsBoolean() const;
  std::string AsString() const;
  std::string AsString(const TFormatSettings& fs) const;
  std::u16string AsWideString() const;
  TObject* AsObject() const;
  // The dispatch or unknown pointer (nullptr for Empty/Null), borrowed:
  // valid while this Variant holds it.
  void* AsInterface() const;
  std::int32_t AsError() const;

  // The value converted to another type code (VarAsType).
  Variant AsType(TVarType type) const;

  // Delphi's variant operators. + concatenates two strings, otherwise adds
  // numerically (a string operand reads as a number); Null in an operation
  // gives Null; integers stay Integer while the result fits, then Int64,
  // then Double; / gives a Double (a Currency when Currency meets Currency
  // or an integer); div and mod are integer (IntDiv, Mod) and raise
  // EDivByZero; / by zero raises EZeroDivide (0/0 EInvalidOp).
  friend Variant operator+(const Variant& a, const Variant& b);
  friend Variant operator-(const Variant& a, const Variant& b);
  friend Variant operator*(const Variant& a, const Variant& b);
  friend Variant operator/(const Variant& a, const Variant& b);
  Variant IntDiv(const Variant& b) const;
  Variant Mod(const Variant& b) const;
  Variant operator-() const;
  // Boolean operands give a Boolean, integers a bitwise result.
  friend Variant operator&(const Variant& a, const Variant& b);
  friend Variant operator|(const Variant& a, const Variant& b);
  friend Variant operator^(const Variant& a, const Variant& b);
  Variant operator!() const;  // "not"
  Variant Shl(const Variant& b) const;
  Variant Shr(const Variant& b) const;

  // Comparisons: two strings compare as text, otherwise numerically (a
  // string that is not a number raises); Null equals only Null and is less
  // than any other value; Empty is 0 or ''.
  friend bool operator==(const Variant& a, const Variant& b);
  friend bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }
  friend bool operator<(const Variant& a, const Variant& b);
  friend bool operator>(const Variant& a, const Variant& b) { return b < a; }
  friend bool operator<=(const Variant& a, const Variant& b) { return !(b < a); }
  friend bool operator>=(const Variant& a, const Variant& b) { return !(a < b); }

private:
  // Scalars share one slot; the two text kinds keep their own strings so
  // that copying a number never touches string storage.
  union Scalar {
    std::int64_t i;  // integer kinds, varError
    double d;        // varSingle, varDouble, varDate
    std::int64_t c;  // varCurrency, raw
    bool b;
    void* p;  // varObject (TObject*), varDispatch, varUnknown
  };
  friend struct VariantAccess;
  bool holdsInterface() const noexcept {
    return (type_ == varDispatch || type_ == varUnknown) && scalar_.p != nullptr;
  }

  TVarType type_ = varEmpty;
  Scalar scalar_{.i = 0};
  std::string str_;      // varString
  std::u16string wstr_;  // varOleStr
};

Variant Null() noexcept;
Variant Unassigned() noexcept;
TVarType VarType(const Variant& v) noexcept;
bool VarIsNull(const Variant& v) noexcept;
bool VarIsEmpty(const Variant& v) noexcept;
// Empty, Null, or a nil object/interface reference.
bool VarIsClear(const Variant& v) noexcept;
bool VarIsOrdinal(const Variant& v) noexcept;
bool VarIsFloat(const Variant& v) noexcept;
bool VarIsNumeric(const Variant& v) noexcept;
bool VarIsStr(const Variant& v) noexcept;
// '' for Null and Empty; otherwise as AsString.
std::string VarToStr(const Variant& v);
// defaultValue for Null; otherwise as VarToStr.
std::string VarToStrDef(const Variant& v, std::string_view defaultValue);
std::u16string VarToWideStr(const Variant& v);
Variant VarAsType(const Variant& v, TVarType type);
bool VarIsType(const Variant& v, TVarType type) noexcept;
TDateTime VarToDateTime(const Variant& v);
Variant VarFromDateTime(TDateTime dt) noexcept;
// Delphi's type names: "Empty", "Null", "Smallint", "Integer", "Single",
// "Double", "Currency", "Date", "OleStr", "Dispatch", "Error", "Boolean",
// "Variant", "Unknown", "ShortInt", "Byte", "Word", "LongWord", "Int64",
// "UInt64", "String", "Object"; unknown codes as "$XXXX".
std::string VarTypeAsText(TVarType type);
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
bool VarSameValue(const Variant& a, const Variant& b);

}  // namespace quorvix
