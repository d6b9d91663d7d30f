#pragma once
// One line per member: binds the members of a plug-in class, free routines
// and global variables through the typed layer (marshal.h, events.h).
//
//   ClassBinder<TStringList> b(R, "TStringList");
//   b.constructor("Create");
//   b.method("Sort", &TStringList::Sort);
//   b.method("Find", [](TStringList& l, std::string_view s, std::int32_t& i) { ... });
//   b.property("Count", &TStringList::Count);
//   b.property("Sorted", &TStringList::Sorted, &TStringList::SetSorted);
//   b.property("OnChange", &TStringList::OnChange, &TStringList::SetOnChange);  // any procedural type
//
// Methods are member pointers or callables whose first parameter is the
// receiver (T&, T*, or ObjRef* for the raw handle); the receiver is resolved
// from the handle ("Cannot cast an object" when it is not a T). An
// overloaded member needs a cast to the wanted overload.
//
// TObject descendants convert as object_handles.h says (T*, Nullable<T>,
// Created<T>, Adopted<T>); a constructor's result is the script's (Free may
// destroy it).
//
// ImportTable keeps the declaration text and the binding of a member on
// the same line: declare() in ScriptPlugin::Declare, bind() in Bind.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/classes/object.h"
#include "platform/script/compiler/declarations.h"
#include "platform/script/library/binding_check.h"
#include "platform/script/library/events.h"
#include "platform/script/library/marshal.h"
#include "platform/script/library/object_handles.h"
#include "platform/script/library/routine_registry.h"

namespace quorvix::script {

namespace binder_detail {

template <class F>
void bindTyped(RoutineRegistry& reg, std::string_view name, F f) {
  reg.bind(name, nativeFn(f), nativeSignature<F>());
}

template <class T>
T* receiver(ObjRef* o) {
  return ObjectHandles::Instance().As<T>(o);
}

template <class C>
struct MemberOf;
#define QVX_BINDER_MEMBER(QUALS)                       \
  template <class C, class R, class... A>              \
  struct MemberOf<R (C::*)(A...) QUALS> {              \
    using Result = R;                                  \
    using Args = std::tuple<A...>;                     \
  };
QVX_BINDER_MEMBER()
QVX_BINDER_MEMBER(const)
QVX_BINDER_MEMBER(noexcept)
QVX_BINDER_MEMBER(const noexcept)
#undef QVX_BINDER_MEMBER

// A member function pointer as a callable taking the handle first.
template <class T, class M, class R, class... A>
auto fromMember(M pm, std::tuple<A...>*) {
  return [pm](ObjRef* self, A... a) -> R { return (receiver<T>(self)->*pm)(std::forward<A>(a)...); };
}

// A callable whose first parameter is the receiver (T&, const T&, T*).
template <class T, class F, class R, class First, class... A>
auto fromCallable(F f, std::tuple<First, A...>*) {
  using Recv = std::remove_reference_t<First>;
  if constexpr (std::is_same_v<std::remove_cv_t<Recv>, ObjRef*>) {
    return f;
  } else {
    return [f](ObjRef* self, A... a) -> R {
      T* obj = receiver<T>(self);
      if constexpr (std::is_pointer_v<Recv>) return f(obj, std::forward<A>(a)...);
      else return f(*obj, std::forward<A>(a)...);
    };
  }
}

template <class T, class F>
auto withReceiver(F f) {
  if constexpr (std::is_member_function_pointer_v<F>) {
    using MT = MemberOf<F>;
    return fromMember<T, F, typename MT::Result>(f, static_cast<typename MT::Args*>(nullptr));
  } else {
    using FT = marshal_detail::Traits<F>;
    return fromCallable<T, F, typename FT::Result>(f, static_cast<typename FT::Args*>(nullptr));
  }
}

template <class F, class R, class... A>
auto asConstructor(F f, std::tuple<A...>*) {
  return [f](A... a) -> ObjRef* { return ObjectHandles::Instance().ToScript(f(std::forward<A>(a)...), true); };
}

}  // namespace binder_detail

template <class T>
class ClassBinder {
public:
  ClassBinder(RoutineRegistry& reg, std::string_view className) : reg_(reg), cls_(className) {}

  // A method of the class (member pointer, or callable taking the receiver first).
  template <class F>
  ClassBinder& method(std::string_view name, F f) {
    binder_detail::bindTyped(reg_, cls_ + "." + std::string(name), binder_detail::withReceiver<T>(f));
    return *this;
  }
  // A class method or anything called without a receiver.
  template <class F>
  ClassBinder& classMethod(std::string_view name, F f) {
    binder_detail::bindTyped(reg_, cls_ + "." + std::string(name), f);
    return *this;
  }
  // A constructor: f makes the object (returns a T* or a descendant); the
  // script owns it. Without f: `new T`.
  template <class F>
  ClassBinder& constructor(std::string_view name, F f) {
    using FT = marshal_detail::Traits<F>;
    binder_detail::bindTyped(
        reg_, cls_ + "." + std::string(name),
        binder_detail::asConstructor<F, typename FT::Result>(f, static_cast<typename FT::Args*>(nullptr)));
    return *this;
  }
  ClassBinder& constructor(std::string_view name = "Create") {
    return constructor(name, [] { return new T; });
  }
  // A property: getter (and setter) as member pointers or callables taking
  // the receiver first; index parameters come between receiver and value.
  template <class G>
  ClassBinder& property(std::string_view name, G get) {
    method(std::string(name) + ":get", get);
    return *this;
  }
  template <class G, class S>
  ClassBinder& property(std::string_view name, G get, S set) {
    method(std::string(name) + ":get", get);
    method(std::string(name) + ":set", set);
    return *this;
  }
  // A property over a data member: read and write.
  template <class V>
  ClassBinder& field(std::string_view name, V T::*member) {
    method(std::string(name) + ":get", [member](T& o) -> V { return o.*member; });
    method(std::string(name) + ":set", [member](T& o, V v) { o.*member = std::move(v); });
    return *this;
  }

private:
  RoutineRegistry& reg_;
  std::string cls_;
};

// A free routine: declares the text and binds it (hosts holding both registries).
template <class F>
const ExternalRoutine* bindRoutine(RoutineRegistry& reg, DeclarationRegistry& decls, std::string_view text, F f) {
  return reg.add(decls, text, nativeFn(f), nativeSignature<F>());
}
// A routine declared elsewhere (a plug-in's Declare step), bound by name.
template <class F>
void bindRoutine(RoutineRegistry& reg, std::string_view name, F f) {
  binder_detail::bindTyped(reg, name, f);
}

// A global object variable over a host field (see objectField).
template <class T>
void bindObjectVariable(RoutineRegistry& reg, std::string_view name, T** field) {
  reg.bindVariable(name, objectField(field));
}

// Declarations and bindings of a plug-in, each member on one line:
//
//   ImportTable t;
//   t.type("TKind", "(kA, kB)");
//   t.routine("function Twice(S: string): string", [](std::string_view s) { ... });
//   auto& c = t.cls<TThing>("TThing", "TObject");
//   c.constructor("constructor Create");
//   c.method("function Add(const S: string): Integer", &TThing::Add);
//   c.property("property Count: Integer read", &TThing::Count);
//   c.property("property Name: string read write", &TThing::Name, &TThing::SetName);
//   t.variable("Application", "TThing", [] { return HostObjectBinding{...}; });
//
// declare(decls) in Declare, bind(routines) in Bind.
class ImportTable {
public:
  template <class T>
  class Class {
  public:
    template <class F>
    Class& method(std::string_view text, F f) {
      add(text, false, [f](ClassBinder<T>& b, const std::string& n) { b.method(n, f); });
      return *this;
    }
    template <class F>
    Class& classMethod(std::string_view text, F f) {
      add(text, false, [f](ClassBinder<T>& b, const std::string& n) { b.classMethod(n, f); });
      return *this;
    }
    template <class F>
    Class& constructor(std::string_view text, F f) {
      add(text, false, [f](ClassBinder<T>& b, const std::string& n) { b.constructor(n, f); });
      return *this;
    }
    Class& constructor(std::string_view text) {
      add(text, false, [](ClassBinder<T>& b, const std::string& n) { b.constructor(n); });
      return *this;
    }
    template <class G>
    Class& property(std::string_view text, G get) {
      add(text, true, [get](ClassBinder<T>& b, const std::string& n) { b.property(n, get); });
      return *this;
    }
    template <class G, class S>
    Class& property(std::string_view text, G get, S set) {
      add(text, true, [get, set](ClassBinder<T>& b, const std::string& n) { b.property(n, get, set); });
      return *this;
    }
    // A member declared without a binding of its own (bound elsewhere).
    Class& declare(std::string_view text) {
      add(text, text.starts_with("property "), nullptr);
      return *this;
    }

  private:
    friend class ImportTable;
    using BindFn = std::function<void(ClassBinder<T>&, const std::string&)>;
    void add(std::string_view text, bool isProperty, BindFn fn) {
      members_.push_back(Member{std::string(text), isProperty, std::move(fn)});
    }
    struct Member {
      std::string text;
      bool isProperty;
      BindFn bind;
    };
    std::string name_, parent_;
    bool abstract_ = false;
    std::vector<Member> members_;
  };

  void type(std::string_view name, std::string_view definition) {
    decls_.push_back([n = std::string(name), d = std::string(definition)](DeclarationRegistry& r) {
      r.declareType(n, d);
    });
  }
  void constant(std::string_view name, std::string_view value) {
    decls_.push_back([n = std::string(name), v = std::string(value)](DeclarationRegistry& r) {
      r.declareConstant(n, v);
    });
  }
  template <class F>
  void routine(std::string_view text, F f) {
    decls_.push_back([t = std::string(text)](DeclarationRegistry& r) { r.declareRoutine(t); });
    binds_.push_back([t = std::string(text), f](RoutineRegistry& r) { bindRoutine(r, declaredName(t), f); });
  }
  // A global variable: a string, or an object (a HostObjectBinding, or the
  // address of a T* field).
  void variable(std::string_view name, std::string_view typeName, std::string* target) {
    declareVariable(name, typeName);
    binds_.push_back([n = std::string(name), target](RoutineRegistry& r) { r.bindVariable(n, target); });
  }
  void variable(std::string_view name, std::string_view typeName, HostObjectBinding binding) {
    declareVariable(name, typeName);
    binds_.push_back([n = std::string(name), binding](RoutineRegistry& r) { r.bindVariable(n, binding); });
  }
  template <class T>
  void variable(std::string_view name, std::string_view typeName, T** field) {
    variable(name, typeName, objectField(field));
  }
  // A class and its parent's name; registered in the handle table's class
  // tree at bind time.
  template <class T>
  Class<T>& cls(std::string_view name, std::string_view parent, bool isAbstract = false) {
    auto c = std::make_shared<Class<T>>();
    c->name_ = std::string(name);
    c->parent_ = std::string(parent);
    c->abstract_ = isAbstract;
    decls_.push_back([c](DeclarationRegistry& r) {
      ClassInfo* info = r.declareClass(c->name_, c->parent_);
      if (c->abstract_) r.setAbstract(info);
      for (const auto& m : c->members_) {
        if (m.isProperty) r.declarePropertyText(info, m.text);
        else r.declareMethod(info, m.text);
      }
    });
    binds_.push_back([c](RoutineRegistry& r) {
      ObjectHandles::Instance().RegisterClass(c->name_, c->parent_);
      ClassBinder<T> b(r, c->name_);
      for (const auto& m : c->members_)
        // The name is read from the text here, where it is needed (binding may never be).
        if (m.bind) m.bind(b, declaredName(m.text));
    });
    return *c;
  }

  void declare(DeclarationRegistry& decls) const {
    for (const auto& d : decls_) d(decls);
  }
  void bind(RoutineRegistry& routines) const {
    for (const auto& b : binds_) b(routines);
  }

private:
  void declareVariable(std::string_view name, std::string_view typeName) {
    decls_.push_back([n = std::string(name), t = std::string(typeName)](DeclarationRegistry& r) {
      r.declareVariable(n, t);
    });
  }
  std::vector<std::function<void(DeclarationRegistry&)>> decls_;
  std::vector<std::function<void(RoutineRegistry&)>> binds_;
};

}  // namespace quorvix::script
