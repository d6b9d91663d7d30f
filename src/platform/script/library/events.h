#pragma once
// Script routines as C++ callables: an event of any procedural type a
// plug-in declares ("procedure(Sender: TObject; var Text: string)") is a
// ScriptEvent<void(TObject*, std::string&)>. Calling it runs the script
// routine with the marshalled arguments and writes `var` arguments back;
// an error the handler does not handle leaves the call as the VmError it is
// (a ScriptFailure), so the C++ caller may catch it, and the script running
// sees it as raised by the handler when it passes through.
//
// A handler runs only while its executor is inside a host call on this
// thread (Executor::InHostCall): fired after the run, or once the executor
// is gone, it does nothing.

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/script/library/marshal.h"
#include "platform/script/vm/vm.h"

namespace quorvix::script {

// The script routine a procedural value designates, on one executor.
struct ScriptProc {
  Executor* vm = nullptr;
  const Module* module = nullptr;
  std::uint32_t routine = 0;

  static ScriptProc of(Executor& vm, std::int64_t procValue);
  // The procedural value (routine index + 1) for that executor's script,
  // 0 (nil) when this is nil or belongs to another script.
  std::int64_t valueFor(const Executor& on) const;
  bool isNil() const { return vm == nullptr; }
  // Callable now: its executor is inside a host call and runs its module.
  bool live() const;
};

namespace event_detail {
// The script routine's parameter i: its value type and whether it is var.
struct ParamShape {
  const TypeDesc* value;
  bool byRef;
};
inline ParamShape paramShape(const Module& m, const VmRoutine& r, std::size_t i) {
  const TypeDesc& t = m.types[r.regTypes[r.paramBase() + i]];
  if (t.sc == SC::Ref) return ParamShape{t.elemP, true};
  return ParamShape{&t, false};
}
[[noreturn]] void mismatch();
}  // namespace event_detail

template <class Sig>
class ScriptEvent;

template <class R, class... A>
class ScriptEvent<R(A...)> {
public:
  ScriptEvent() = default;
  explicit ScriptEvent(ScriptProc p) : proc_(p) {}
  // A script's procedural value; a routine whose parameters or result do
  // not fit the event's type is refused here, when it is assigned (an image
  // may carry any routine index).
  ScriptEvent(Executor& vm, std::int64_t procValue) : proc_(ScriptProc::of(vm, procValue)) {
    if (!proc_.isNil()) checkShape(vm.module());
  }

  explicit operator bool() const { return !proc_.isNil(); }
  const ScriptProc& proc() const { return proc_; }

  R operator()(A... args) const {
    if (!proc_.live()) {
      if constexpr (!std::is_void_v<R>) return R{};
      else return;
    }
    return invoke(std::forward_as_tuple(args...), std::index_sequence_for<A...>{});
  }

private:
  static constexpr std::size_t N = sizeof...(A);
  using Res = std::remove_cv_t<std::remove_reference_t<R>>;

  // The routine's parameter count, var-ness and storage classes and its
  // result against the event's type; the parameters' shapes go to `shapes`.
  using Shapes = std::array<event_detail::ParamShape, N + 1>;
  const VmRoutine& checkShape(const Module& m, Shapes& shapes) const {
    if (proc_.routine >= m.routines.size()) event_detail::mismatch();
    const VmRoutine& r = m.routines[proc_.routine];
    if (r.nparams != N || r.hasResult != !std::is_void_v<R>) event_detail::mismatch();
    checkParams(m, r, shapes, std::index_sequence_for<A...>{});
    if constexpr (!std::is_void_v<R>)
      if (m.types[r.regTypes[0]].sc != SlotConv<Res>::sc) event_detail::mismatch();
    return r;
  }
  const VmRoutine& checkShape(const Module& m) const {
    Shapes shapes;
    return checkShape(m, shapes);
  }
  template <std::size_t... I>
  static void checkParams(const Module& m, const VmRoutine& r, Shapes& shapes, std::index_sequence<I...>) {
    (checkParam<I, A>(m, r, shapes[I]), ...);
  }
  template <std::size_t I, class Arg>
  static void checkParam(const Module& m, const VmRoutine& r, event_detail::ParamShape& ps) {
    using K = marshal_detail::ParamKind<Arg>;
    ps = event_detail::paramShape(m, r, I);
    if (ps.byRef != K::kByRef || ps.value->sc != SlotConv<typename K::V>::sc) event_detail::mismatch();
  }

  template <class Tup, std::size_t... I>
  R invoke(Tup&& tup, std::index_sequence<I...>) const {
    Executor& vm = *proc_.vm;
    const Module& m = vm.module();
    Shapes shapes;
    const VmRoutine& r = checkShape(m, shapes);
    // Value slots, the references var parameters receive, and their types.
    struct Frame {
      std::array<Slot, N + 1> vals;
      std::array<Slot, N + 1> refs;
      std::array<Slot*, N + 1> argv;
      std::array<const TypeDesc*, N + 1> types{};
      Slot res;
      const TypeDesc* resType = nullptr;
      Frame() {
        std::memset(static_cast<void*>(vals.data()), 0, sizeof(Slot) * vals.size());
        std::memset(static_cast<void*>(refs.data()), 0, sizeof(Slot) * refs.size());
        std::memset(static_cast<void*>(&res), 0, sizeof res);
      }
      ~Frame() {
        for (std::size_t i = 0; i < N; ++i)
          if (types[i] && isManaged(types[i]->sc)) slotRelease(vals[i], *types[i]);
        if (resType) slotRelease(res, *resType);
      }
    } f;
    (prepare<I, A>(f, shapes[I], std::get<I>(tup)), ...);
    if constexpr (!std::is_void_v<R>) {
      const TypeDesc& rt = m.types[r.regTypes[0]];
      slotInit(f.res, rt);
      f.resType = &rt;
    }
    vm.callRoutine(proc_.routine, f.argv.data(), N, std::is_void_v<R> ? nullptr : &f.res);
    (writeBack<I, A>(f, std::get<I>(tup)), ...);
    if constexpr (!std::is_void_v<R>) return marshal_detail::get<Res>(f.res, MarshalCtx{&vm, f.resType});
  }

  template <std::size_t I, class Arg, class F, class X>
  void prepare(F& f, const event_detail::ParamShape& ps, X& x) const {
    using K = marshal_detail::ParamKind<Arg>;
    slotInit(f.vals[I], *ps.value);
    f.types[I] = ps.value;
    marshal_detail::put<typename K::V>(f.vals[I], x, MarshalCtx{proc_.vm, ps.value});
    // A raw handle is the caller's: the slot takes a reference of its own.
    if constexpr (std::is_same_v<typename K::V, ObjRef*>)
      if (f.vals[I].o) ++f.vals[I].o->rc;
    if (K::kByRef) {
      f.refs[I].r.ptr = &f.vals[I];
      f.argv[I] = &f.refs[I];
    } else {
      f.argv[I] = &f.vals[I];
    }
  }

  template <std::size_t I, class Arg, class F, class X>
  void writeBack(F& f, X& x) const {
    using K = marshal_detail::ParamKind<Arg>;
    if constexpr (K::kByRef) x = marshal_detail::get<typename K::V>(f.vals[I], MarshalCtx{proc_.vm, f.types[I]});
  }

  ScriptProc proc_;
};

// Procedural parameters, results and property values.
template <class Sig>
struct SlotConv<ScriptEvent<Sig>> {
  static constexpr SC sc = SC::Proc;
  static ScriptEvent<Sig> get(const Slot& s, const MarshalCtx& c) { return ScriptEvent<Sig>(*c.vm, s.i); }
  static void put(Slot& s, const ScriptEvent<Sig>& e, const MarshalCtx& c) { s.i = e.proc().valueFor(*c.vm); }
};
// A host event field (std::function): set from a script it holds a
// ScriptEvent, which reads back as the same procedural value; a handler
// the host set reads as nil.
template <class Sig>
struct SlotConv<std::function<Sig>> {
  static constexpr SC sc = SC::Proc;
  static std::function<Sig> get(const Slot& s, const MarshalCtx& c) {
    if (s.i <= 0) return {};
    return ScriptEvent<Sig>(*c.vm, s.i);
  }
  static void put(Slot& s, const std::function<Sig>& fn, const MarshalCtx& c) {
    const auto* e = fn.template target<ScriptEvent<Sig>>();
    s.i = e ? e->proc().valueFor(*c.vm) : 0;
  }
};

}  // namespace quorvix::script
