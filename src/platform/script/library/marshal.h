#pragma once
// Typed marshalling: turns a C++ callable into a HostFn. Parameters and the
// result convert between slots and C++ by their C++ type (the declaration
// text decides the slot class; the binding's classes are recorded so the
// engine can check them against the imports of a loaded image, and the
// binding check against the declarations).
//
//   Pascal                      C++ parameter / result
//   Integer, Word, Char, ...    any integral type (Boolean: bool)
//   enumeration                 a C++ enum
//   set of E                    ScriptSet<E>, std::bitset<256>
//   Single / Double, TDateTime  float / double (TDateTime is a Double)
//   Extended                    long double
//   Currency                    Currency
//   string                      std::string, std::string_view (parameters)
//   WideString                  std::u16string, std::u16string_view (parameters)
//   Variant                     Variant
//   array of T (open, dynamic)  std::vector<T>, std::span<const T> (parameters)
//   array of const              ConstArgs, std::span<const FormatArg>
//   class                       ObjRef* (object.h adds TObject descendants)
//   procedural type             ScriptEvent<Sig>, std::function<Sig> (events.h)
//
// A non-const reference parameter is a `var` parameter: copied in, written
// back. An `out` parameter is Out<T>: it starts as the zero value.

#include <bitset>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/sysutils/currency.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/variant.h"
#include "platform/script/library/routine_registry.h"
#include "platform/script/vm/vm.h"

namespace quorvix::script {

// Where a conversion happens: the executor and the slot's static type (the
// parameter's or result's type in the module), for conversions that
// allocate (dynamic arrays) or call back into the script (events).
struct MarshalCtx {
  Executor* vm = nullptr;
  const TypeDesc* type = nullptr;  // null when not known
};

// The conversions of one C++ type: `sc`, then get(slot[, ctx]) and
// put(slot, value[, ctx]); `Storage` when the parameter borrows from a
// holder of another type; `elemSc` for dynamic arrays.
template <class T, class = void>
struct SlotConv;

template <class T>
struct SlotConv<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr SC sc = SC::Int;
  static T get(const Slot& s) { return static_cast<T>(s.i); }
  static void put(Slot& s, T v) { s.i = static_cast<std::int64_t>(v); }
};
template <>
struct SlotConv<bool> {
  static constexpr SC sc = SC::Int;
  static bool get(const Slot& s) { return s.i != 0; }
  static void put(Slot& s, bool v) { s.i = v ? 1 : 0; }
};
// Enumerations are ordinals: the member's ordinal value.
template <class T>
struct SlotConv<T, std::enable_if_t<std::is_enum_v<T>>> {
  static constexpr SC sc = SC::Int;
  static T get(const Slot& s) { return static_cast<T>(s.i); }
  static void put(Slot& s, T v) { s.i = static_cast<std::int64_t>(v); }
};
template <>
struct SlotConv<double> {
  static constexpr SC sc = SC::F64;
  static double get(const Slot& s) { return s.d; }
  static void put(Slot& s, double v) { s.d = v; }
};
template <>
struct SlotConv<float> {
  static constexpr SC sc = SC::F64;
  static float get(const Slot& s) { return static_cast<float>(s.d); }
  static void put(Slot& s, float v) { s.d = v; }
};
template <>
struct SlotConv<long double> {
  static constexpr SC sc = SC::F80;
  static long double get(const Slot& s) { return s.e; }
  static void put(Slot& s, long double v) { s.e = v; }
};
template <>
struct SlotConv<Currency> {
  static constexpr SC sc = SC::Int;
  static Currency get(const Slot& s) { return Currency::FromRaw(s.i); }
  static void put(Slot& s, Currency v) { s.i = v.Raw(); }
};
template <>
struct SlotConv<std::string_view> {
  static constexpr SC sc = SC::Str;
  static std::string_view get(const Slot& s) { return strView(s.s); }
  static void put(Slot& s, std::string_view v) { strSet(s, v); }
};
template <>
struct SlotConv<std::string> {
  static constexpr SC sc = SC::Str;
  static std::string get(const Slot& s) { return std::string(strView(s.s)); }
  static void put(Slot& s, const std::string& v) { strSet(s, v); }
};
template <>
struct SlotConv<std::u16string_view> {
  static constexpr SC sc = SC::WStr;
  static std::u16string_view get(const Slot& s) { return wstrView(s.w); }
  static void put(Slot& s, std::u16string_view v) { wstrMoveIn(s, wstrNew(v)); }
};
template <>
struct SlotConv<std::u16string> {
  static constexpr SC sc = SC::WStr;
  static std::u16string get(const Slot& s) { return std::u16string(wstrView(s.w)); }
  static void put(Slot& s, const std::u16string& v) { wstrMoveIn(s, wstrNew(v)); }
};
template <>
struct SlotConv<Variant> {
  static constexpr SC sc = SC::Var;
  static Variant get(const Slot& s) { return s.v ? *s.v : Variant(); }
  static void put(Slot& s, Variant v) { varStore(s, std::move(v)); }
};

// Host objects travel as handles: a parameter borrows the handle, a result
// hands over one reference.
template <>
struct SlotConv<ObjRef*> {
  static constexpr SC sc = SC::Obj;
  static ObjRef* get(const Slot& s) { return s.o; }
  static void put(Slot& s, ObjRef* o) {
    objRelease(s.o);
    s.o = o;
  }
};

// ---- sets ----
// A set of a plug-in enumeration (or of any ordinal up to 255): members by
// ordinal value.
template <class E>
class ScriptSet {
public:
  ScriptSet() = default;
  ScriptSet(std::initializer_list<E> members) {
    for (E m : members) include(m);
  }
  explicit ScriptSet(const std::bitset<256>& bits) : bits_(bits) {}
  bool has(E m) const { return inRange(m) && bits_.test(ord(m)); }
  ScriptSet& include(E m) {
    if (inRange(m)) bits_.set(ord(m));
    return *this;
  }
  ScriptSet& exclude(E m) {
    if (inRange(m)) bits_.reset(ord(m));
    return *this;
  }
  bool empty() const { return bits_.none(); }
  const std::bitset<256>& bits() const { return bits_; }
  friend bool operator==(const ScriptSet& a, const ScriptSet& b) { return a.bits_ == b.bits_; }

private:
  static std::size_t ord(E m) { return static_cast<std::size_t>(m); }
  static bool inRange(E m) {
    auto v = static_cast<std::int64_t>(m);
    return v >= 0 && v < 256;
  }
  std::bitset<256> bits_;
};

namespace marshal_detail {
inline std::bitset<256> setBits(const Slot& s) {
  std::bitset<256> b;
  if (s.set)
    for (std::size_t i = 0; i < 256; ++i)
      if ((s.set->bits[i >> 6] >> (i & 63)) & 1) b.set(i);
  return b;
}
inline void putSetBits(Slot& s, const std::bitset<256>& b) {
  if (b.none()) {
    setRelease(s);
    return;
  }
  SetRep* r = setMutable(s);
  for (std::size_t w = 0; w < 4; ++w) r->bits[w] = 0;
  for (std::size_t i = 0; i < 256; ++i)
    if (b.test(i)) r->bits[i >> 6] |= std::uint64_t{1} << (i & 63);
}
}  // namespace marshal_detail

template <>
struct SlotConv<std::bitset<256>> {
  static constexpr SC sc = SC::Set;
  static std::bitset<256> get(const Slot& s) { return marshal_detail::setBits(s); }
  static void put(Slot& s, const std::bitset<256>& b) { marshal_detail::putSetBits(s, b); }
};
template <class E>
struct SlotConv<ScriptSet<E>> {
  static constexpr SC sc = SC::Set;
  static ScriptSet<E> get(const Slot& s) { return ScriptSet<E>(marshal_detail::setBits(s)); }
  static void put(Slot& s, const ScriptSet<E>& v) { marshal_detail::putSetBits(s, v.bits()); }
};

// ---- generic access with or without a context ----
namespace marshal_detail {
template <class V>
auto get(const Slot& s, const MarshalCtx& c) {
  if constexpr (requires { SlotConv<V>::get(std::declval<const Slot&>(), std::declval<const MarshalCtx&>()); })
    return SlotConv<V>::get(s, c);
  else return SlotConv<V>::get(s);
}
template <class V, class X>
void put(Slot& s, X&& v, const MarshalCtx& c) {
  if constexpr (requires { SlotConv<V>::put(std::declval<Slot&>(), std::declval<X&&>(), std::declval<const MarshalCtx&>()); })
    SlotConv<V>::put(s, std::forward<X>(v), c);
  else
    SlotConv<V>::put(s, std::forward<X>(v));
}
template <class V>
constexpr bool kElemKnown = requires { SlotConv<V>::elemSc; };
template <class V>
BoundDetail detailOf(bool out) {
  BoundDetail d;
  if constexpr (kElemKnown<V>) {
    d.elemKnown = true;
    d.elemSc = SlotConv<V>::elemSc;
  }
  d.out = out;
  return d;
}
// The element type of an array slot: from the array itself, else the static type.
inline const TypeDesc& elemType(const Slot& s, const MarshalCtx& c) {
  if (s.a) return *s.a->elem;
  if (c.type && c.type->sc == SC::DArr && c.type->elemP) return *c.type->elemP;
  throw VmError(ErrorKind::InternalError, "array element type unknown");
}
}  // namespace marshal_detail

// ---- open and dynamic arrays ----
template <class T>
struct SlotConv<std::vector<T>> {
  static constexpr SC sc = SC::DArr;
  static constexpr SC elemSc = SlotConv<T>::sc;
  static std::vector<T> get(const Slot& s, const MarshalCtx& c) {
    std::vector<T> out;
    if (ArrRep* a = s.a) {
      MarshalCtx ec{c.vm, a->elem};
      out.reserve(a->len);
      for (std::uint32_t i = 0; i < a->len; ++i) out.push_back(marshal_detail::get<T>(a->data[i], ec));
    }
    return out;
  }
  static void put(Slot& s, const std::vector<T>& v, const MarshalCtx& c) {
    ArrRep* a = nullptr;
    if (!v.empty()) {
      const TypeDesc& et = marshal_detail::elemType(s, c);
      a = arrMake(et, v.size());
      MarshalCtx ec{c.vm, &et};
      try {
        for (std::size_t i = 0; i < v.size(); ++i) marshal_detail::put<T>(a->data[i], v[i], ec);
      } catch (...) {
        arrRelease(a);
        throw;
      }
    }
    arrRelease(s.a);
    s.a = a;
  }
};
// A borrowing view for parameters (std::span<const std::string_view>, ...).
template <class T>
struct SlotConv<std::span<const T>> {
  static constexpr SC sc = SC::DArr;
  static constexpr SC elemSc = SlotConv<T>::sc;
  using Storage = std::vector<T>;
  static Storage get(const Slot& s, const MarshalCtx& c) { return SlotConv<std::vector<T>>::get(s, c); }
};

// ---- array of const ----
// The elements of an `array of const` argument (Variants), and the same as
// Format arguments: ordinals, reals, Currency, Booleans and strings keep
// their kinds, so Format checks them as it checks typed arguments.
class ConstArgs {
public:
  ConstArgs() = default;
  explicit ConstArgs(const ArrRep* a);
  ConstArgs(const ConstArgs& o) : ConstArgs(o.arr_) {}
  ConstArgs& operator=(const ConstArgs&) = delete;
  std::size_t size() const { return values_.size(); }
  const Variant& operator[](std::size_t i) const { return *values_[i]; }
  std::span<const FormatArg> formatArgs() const { return args_; }
  operator std::span<const FormatArg>() const { return args_; }
  // The values as copies (for host calls that take a list of Variants).
  std::vector<Variant> values() const {
    std::vector<Variant> v;
    v.reserve(values_.size());
    for (const Variant* x : values_) v.push_back(*x);
    return v;
  }

private:
  const ArrRep* arr_ = nullptr;
  std::vector<const Variant*> values_;
  std::vector<std::string> strs_;
  std::vector<std::u16string> wstrs_;
  std::vector<FormatArg> args_;
};

inline ConstArgs::ConstArgs(const ArrRep* a) : arr_(a) {
  static const Variant kEmpty;
  std::uint32_t n = a ? a->len : 0;
  values_.reserve(n);
  strs_.reserve(n);
  wstrs_.reserve(n);
  args_.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const Variant& v = a->data[i].v ? *a->data[i].v : kEmpty;
    values_.push_back(&v);
    switch (v.VarType()) {
      case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
        args_.emplace_back(static_cast<int>(v.AsInt64()));
        break;
      case varLongWord: case varInt64: args_.emplace_back(static_cast<long long>(v.AsInt64())); break;
      case varSingle: case varDouble: case varDate: args_.emplace_back(v.AsDouble()); break;
      case varCurrency: args_.emplace_back(v.AsCurrency()); break;
      case varBoolean: args_.emplace_back(v.AsBoolean()); break;
      case varOleStr:
        wstrs_.push_back(v.AsWideString());
        args_.emplace_back(std::u16string_view(wstrs_.back()));
        break;
      case varString:
        strs_.push_back(v.AsString());
        args_.emplace_back(std::string_view(strs_.back()));
        break;
      default: args_.emplace_back(v); break;
    }
  }
}

template <>
struct SlotConv<ConstArgs> {
  static constexpr SC sc = SC::DArr;
  static constexpr SC elemSc = SC::Var;
  static ConstArgs get(const Slot& s) { return ConstArgs(s.a); }
};
template <>
struct SlotConv<std::span<const FormatArg>> {
  static constexpr SC sc = SC::DArr;
  static constexpr SC elemSc = SC::Var;
  using Storage = ConstArgs;
  static ConstArgs get(const Slot& s) { return ConstArgs(s.a); }
};

// ---- out parameters ----
// Marks an `out` parameter: the callee sees the zero value whatever the
// caller's variable held, and what it assigns is written back.
template <class T>
class Out {
public:
  explicit Out(T& v) : v_(&v) {}
  T& operator*() const { return *v_; }
  T* operator->() const { return v_; }
  T& get() const { return *v_; }
  template <class X>
  Out& operator=(X&& x) {
    *v_ = std::forward<X>(x);
    return *this;
  }

private:
  T* v_;
};

namespace marshal_detail {

template <class T>
struct IsOut : std::false_type {};
template <class T>
struct IsOut<Out<T>> : std::true_type {};

template <class T>
struct ParamKind {
  using V = std::remove_cv_t<std::remove_reference_t<T>>;
  static constexpr bool kOut = false;
  static constexpr bool kByRef = std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>>;
};
template <class T>
struct ParamKind<Out<T>> {
  using V = T;
  static constexpr bool kOut = true;
  static constexpr bool kByRef = true;
};

template <class V>
struct StorageOf {
  using type = V;
};
template <class V>
  requires requires { typename SlotConv<V>::Storage; }
struct StorageOf<V> {
  using type = typename SlotConv<V>::Storage;
};

inline MarshalCtx paramCtx(const HostCall& c, std::size_t i) {
  const auto& types = c.vm.module().types;
  std::uint32_t t = c.decl.params[i].type;
  return MarshalCtx{&c.vm, t < types.size() ? &types[t] : nullptr};
}
inline MarshalCtx resultCtx(const HostCall& c) {
  const auto& types = c.vm.module().types;
  std::uint32_t t = c.decl.resultType;
  return MarshalCtx{&c.vm, c.decl.hasResult && t < types.size() ? &types[t] : nullptr};
}

template <class T>
struct Holder {
  using K = ParamKind<T>;
  using V = typename K::V;
  using S = typename StorageOf<V>::type;
  S value;
  Slot* slot;
  MarshalCtx ctx;
  Holder(const HostCall& c, std::size_t i)
      : value(K::kOut ? S() : marshal_detail::get<V>(c.arg(i), paramCtx(c, i))), slot(&c.arg(i)), ctx(paramCtx(c, i)) {}
  decltype(auto) pass() {
    if constexpr (K::kOut) return Out<V>(value);
    else if constexpr (K::kByRef) return (value);
    else return static_cast<const S&>(value);
  }
  void writeBack() {
    if constexpr (K::kByRef) marshal_detail::put<V>(*slot, value, ctx);
  }
};

template <class F>
struct Traits : Traits<decltype(&F::operator())> {};
#define QVX_MARSHAL_TRAITS(QUALS)                \
  template <class C, class R, class... A>         \
  struct Traits<R (C::*)(A...) QUALS> {           \
    using Result = R;                             \
    using Args = std::tuple<A...>;                \
  };
QVX_MARSHAL_TRAITS()
QVX_MARSHAL_TRAITS(const)
QVX_MARSHAL_TRAITS(noexcept)
QVX_MARSHAL_TRAITS(const noexcept)
#undef QVX_MARSHAL_TRAITS
template <class R, class... A>
struct Traits<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class R, class... A>
struct Traits<R (*)(A...) noexcept> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class R, class... A>
struct Traits<R(A...)> : Traits<R (*)(A...)> {};

template <class R>
using ResultV = std::remove_cv_t<std::remove_reference_t<R>>;

template <class F, class R, class... A, std::size_t... I>
void call(F& f, HostCall& c, std::tuple<A...>*, std::index_sequence<I...>) {
  std::tuple<Holder<A>...> hs{Holder<A>(c, I)...};
  if constexpr (std::is_void_v<R>) {
    f(std::get<I>(hs).pass()...);
  } else {
    decltype(auto) r = f(std::get<I>(hs).pass()...);
    marshal_detail::put<ResultV<R>>(*c.result, r, resultCtx(c));
  }
  (std::get<I>(hs).writeBack(), ...);
}

template <class R, class... A>
BindingSignature signatureOf(std::tuple<A...>*) {
  BindingSignature s;
  (s.params.push_back(ImportParam{SlotConv<typename ParamKind<A>::V>::sc, ParamKind<A>::kByRef, 0}), ...);
  (s.details.push_back(detailOf<typename ParamKind<A>::V>(ParamKind<A>::kOut)), ...);
  if constexpr (!std::is_void_v<R>) {
    s.hasResult = true;
    s.resultSc = SlotConv<ResultV<R>>::sc;
    s.resultDetail = detailOf<ResultV<R>>(false);
  }
  return s;
}

}  // namespace marshal_detail

template <class F>
HostFn nativeFn(F f) {
  using T = marshal_detail::Traits<F>;
  using Args = typename T::Args;
  return [f](HostCall& c) mutable {
    marshal_detail::call<F, typename T::Result>(f, c, static_cast<Args*>(nullptr),
                                                std::make_index_sequence<std::tuple_size_v<Args>>{});
  };
}

template <class F>
BindingSignature nativeSignature() {
  using T = marshal_detail::Traits<F>;
  return marshal_detail::signatureOf<typename T::Result>(static_cast<typename T::Args*>(nullptr));
}

// Declares `text` and binds it to a C++ callable through the typed layer.
template <class F>
const ExternalRoutine* addNative(RoutineRegistry& reg, DeclarationRegistry& decls, std::string_view text, F f) {
  return reg.add(decls, text, nativeFn(f), nativeSignature<F>());
}

// Binds a declared member (or any declared name) to a C++ callable.
template <class F>
void bindNative(RoutineRegistry& reg, std::string_view name, F f) {
  reg.bind(name, nativeFn(f), nativeSignature<F>());
}

}  // namespace quorvix::script
