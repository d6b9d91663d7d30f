#pragma once
// Typed marshalling: turns a C++ callable into a HostFn. Parameters and the
// result convert between slots and C++ by their C++ type (the declaration
// text decides the slot class; the binding's classes are recorded so the
// engine can check them against the imports of a loaded image). A non-const
// reference parameter is a `var` parameter: copied in, written back.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/rtl/sysutils/currency.h"
#include "platform/rtl/sysutils/variant.h"
#include "platform/script/library/registry.h"
#include "platform/script/vm/vm.h"

namespace quorvix::script {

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
template <>
struct SlotConv<double> {
  static constexpr SC sc = SC::F64;
  static double get(const Slot& s) { return s.d; }
  static void put(Slot& s, double v) { s.d = v; }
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
};
template <>
struct SlotConv<std::string> {
  static constexpr SC sc = SC::Str;
  static std::string get(const Slot& s) { return std::string(strView(s.s)); }
  static void put(Slot& s, const std::string& v) { strSet(s, v); }
};
template <>
struct SlotConv<Variant> {
  static constexpr SC sc = SC::Var;
  static Variant get(const Slot& s) { return s.v ? *s.v : Variant(); }
  static void put(Slot& s, Variant v) {
    if (s.v) *s.v = std::move(v);
    else s.v = new Variant(std::move(v));
  }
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

namespace marshal_detail {

template <class T>
struct Holder {
  using V = std::remove_cv_t<std::remove_reference_t<T>>;
  static constexpr bool kOut = std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>>;
  V value;
  Slot* slot;
  explicit Holder(Slot& s) : value(SlotConv<V>::get(s)), slot(&s) {}
  decltype(auto) pass() {
    if constexpr (kOut) return (value);
    else return static_cast<const V&>(value);
  }
  void writeBack() {
    if constexpr (kOut) SlotConv<V>::put(*slot, value);
  }
};

template <class F>
struct Traits : Traits<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct Traits<R (C::*)(A...) const> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class C, class R, class... A>
struct Traits<R (C::*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class R, class... A>
struct Traits<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};

template <class F, class R, class... A, std::size_t... I>
void call(F& f, HostCall& c, std::tuple<A...>*, std::index_sequence<I...>) {
  std::tuple<Holder<A>...> hs{Holder<A>(c.arg(I))...};
  if constexpr (std::is_void_v<R>) {
    f(std::get<I>(hs).pass()...);
  } else {
    R r = f(std::get<I>(hs).pass()...);
    SlotConv<std::remove_cv_t<std::remove_reference_t<R>>>::put(*c.result, std::move(r));
  }
  (std::get<I>(hs).writeBack(), ...);
}

template <class R, class... A>
BindingSignature signatureOf(std::tuple<A...>*) {
  BindingSignature s;
  (s.params.push_back(ImportParam{SlotConv<typename Holder<A>::V>::sc, Holder<A>::kOut, 0}), ...);
  if constexpr (!std::is_void_v<R>) {
    s.hasResult = true;
    s.resultSc = SlotConv<std::remove_cv_t<std::remove_reference_t<R>>>::sc;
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
