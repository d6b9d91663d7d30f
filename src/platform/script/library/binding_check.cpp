/*
 * Compares every declaration with the binding registered under its name and collects one line of
 * text per mismatch. checkBindings readies the declarations, then walks the registry chain and
 * hands each name to a Checker the first time it is met. The Checker turns a declaration into a
 * WantSig, a list of expected slots plus a result, and check() holds that against the recorded
 * BindingSignature slot by slot. Both sides are reduced to storage classes, so two types that
 * share a class count as equal. Problems go into one shared vector, and a problem with one member
 * does not stop the checks of the next.
 */
#include "platform/script/library/binding_check.h"

#include <cctype>
#include <optional>
#include <unordered_set>

namespace quorvix::script {

// Kinds that map to one class cannot be told apart by the check: a Single parameter bound as a
// Double passes, since both give F64. A kind added to TypeKind falls into Int unless it gets its
// own case here.
SC storageClassOf(const Type& t) {
  switch (t.kind) {
    case TypeKind::Single: case TypeKind::Double: return SC::F64;
    case TypeKind::Extended: return SC::F80;
    case TypeKind::AnsiString: case TypeKind::PChar: case TypeKind::AnyString: return SC::Str;
    case TypeKind::WideString: case TypeKind::UnicodeString: return SC::WStr;
    case TypeKind::Variant: return SC::Var;
    case TypeKind::StaticArray: return SC::SArr;
    case TypeKind::DynArray: case TypeKind::OpenArray: case TypeKind::ArrayOfConst: return SC::DArr;
    case TypeKind::Record: return SC::Rec;
    case TypeKind::Set: return SC::Set;
    case TypeKind::Procedural: case TypeKind::Method: return SC::Proc;
    case TypeKind::Class: case TypeKind::Interface: case TypeKind::Nil: case TypeKind::ClassRef: return SC::Obj;
    default: return SC::Int;  // ordinals and Currency (Untyped never reaches a slot)
  }
}

std::string declaredName(std::string_view text) {
  // The cast matters because std::isalnum is undefined for negative values, which a plain char
  // above 127 can be.
  auto isId = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  static const char* const kKeywords[] = {"class", "function", "procedure", "constructor", "destructor", "property"};
  std::size_t i = 0;
  // Skips leading keywords one word per pass: "class function Foo" reads "class", then "function",
  // and returns "Foo". Text that starts with some other character gives an empty word, which is no
  // keyword, so the loop ends with an empty name.
  for (;;) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t start = i;
    while (i < text.size() && isId(text[i])) ++i;
    std::string_view word = text.substr(start, i - start);
    bool keyword = false;
    for (const char* k : kKeywords)
      if (sameName(word, k)) keyword = true;
    // When the text ends right after a keyword, that keyword itself is returned, which also stops
    // the loop at the end of the text.
    if (!keyword || i >= text.size()) return std::string(word);
  }
}

namespace {

const char* scName(SC sc) {
  switch (sc) {
    case SC::Int: return "ordinal";
    case SC::F64: return "Double";
    case SC::F80: return "Extended";
    case SC::Str: return "string";
    case SC::WStr: return "WideString";
    case SC::Var: return "Variant";
    case SC::Set: return "set";
    case SC::Rec: return "record";
    case SC::SArr: return "static array";
    case SC::DArr: return "dynamic array";
    case SC::Obj: return "object";
    case SC::Proc: return "procedural";
    case SC::Ref: return "reference";
    case SC::Exc: return "exception";
    case SC::HostStr: return "host string";
    case SC::HostObj: return "host object";
  }
  return "?";
}

// One slot as the declaration describes it; the label is worded so that it can be dropped straight
// into a message.
struct Want {
  std::string label;  // "parameter 2 (Index)", "the receiver", "the value"
  SC sc = SC::Int;
  bool byRef = false;
  bool out = false;
  // Empty when the type has no known element type, and check() then skips the element comparison.
  std::optional<SC> elem;
};

// The params are in slot order with the receiver, if there is one, first. The result fields mean
// something only when hasResult is set.
struct WantSig {
  std::vector<Want> params;
  bool hasResult = false;
  SC resultSc = SC::Int;
  std::optional<SC> resultElem;
};

// An array of const holds Variants whatever its element field says. Static arrays give nullopt, so
// their elements are not compared.
std::optional<SC> elemOf(const Type& t) {
  if (t.kind == TypeKind::ArrayOfConst) return SC::Var;
  if ((t.kind == TypeKind::DynArray || t.kind == TypeKind::OpenArray) && t.element) return storageClassOf(*t.element);
  return std::nullopt;
}

class Checker {
public:
  Checker(const RoutineRegistry& r, std::vector<std::string>& out) : reg_(r), out_(out) {}

  // False when the member cannot be called from compiled code (untyped or unresolved parameters).
  bool addParams(WantSig& w, const std::vector<Param>& params, const std::string& member) {
    for (std::size_t i = 0; i < params.size(); ++i) {
      const Param& p = params[i];
      if (!p.type) {
        out_.push_back(member + ": parameter " + std::to_string(i + 1) + " has an unresolved type");
        return false;
      }
      // Returns without a message, so a member with an untyped parameter is left out of the report
      // altogether.
      if (p.type->kind == TypeKind::Untyped) return false;
      Want x;
      // Numbers the slot, not the declared position: after a receiver the first declared parameter
      // is "parameter 2".
      x.label = "parameter " + std::to_string(w.params.size() + 1) + " (" + p.name + ")";
      x.sc = storageClassOf(*p.type);
      x.byRef = p.byRef();
      x.out = p.mode == ParamMode::Out;
      x.elem = elemOf(*p.type);
      w.params.push_back(std::move(x));
    }
    return true;
  }
  static Want receiver() {
    Want x;
    x.label = "the receiver";
    x.sc = SC::Obj;
    return x;
  }
  // A null type means a procedure and leaves hasResult false.
  static void setResult(WantSig& w, const Type* t) {
    if (!t) return;
    w.hasResult = true;
    w.resultSc = storageClassOf(*t);
    w.resultElem = elemOf(*t);
  }

  void check(const std::string& name, const WantSig& w) {
    const RoutineEntry* e = reg_.byName(name);
    // Either a host function or a core op is enough for a name to count as bound.
    if (!e || (!e->fn && e->core == CoreOp::None)) {
      out_.push_back(name + ": declared but not bound");
      return;
    }
    if (e->core != CoreOp::None) return;  // compiled to instructions
    if (!e->signatureKnown) {
      out_.push_back(name + ": bound without a signature, cannot be checked");
      return;
    }
    const BindingSignature& s = e->signature;
    // The loop below indexes both lists with the same i, so unequal counts must end the check
    // here.
    if (s.params.size() != w.params.size()) {
      out_.push_back(name + ": " + std::to_string(w.params.size()) + " parameters declared (receiver included), " +
                     std::to_string(s.params.size()) + " bound");
      return;
    }
    for (std::size_t i = 0; i < w.params.size(); ++i) {
      const Want& x = w.params[i];
      const ImportParam& b = s.params[i];
      if (b.sc != x.sc)
        out_.push_back(name + ": " + x.label + " is " + scName(x.sc) + " in the declaration, " + scName(b.sc) +
                       " in the binding");
      if (b.byRef != x.byRef)
        out_.push_back(name + ": " + x.label + (x.byRef ? " is var/out in the declaration, a value in the binding"
                                                         : " is a value in the declaration, var in the binding"));
      // The details list may be shorter than the parameter list; a slot without details skips the
      // out and element checks.
      const BoundDetail* d = i < s.details.size() ? &s.details[i] : nullptr;
      // Looked at only when both sides pass by reference, as the byRef message above already
      // covers the other case.
      if (d && x.byRef && b.byRef && d->out != x.out)
        out_.push_back(name + ": " + x.label +
                       (x.out ? " is out in the declaration, var in the binding (use Out<T>)"
                              : " is var in the declaration, out in the binding"));
      if (d && x.elem && d->elemKnown && d->elemSc != *x.elem)
        out_.push_back(name + ": " + x.label + " has " + scName(*x.elem) + " elements in the declaration, " +
                       scName(d->elemSc) + " in the binding");
    }
    if (s.hasResult != w.hasResult) {
      out_.push_back(name + (w.hasResult ? ": a function in the declaration, no result in the binding"
                                         : ": a procedure in the declaration, the binding returns a value"));
      return;
    }
    if (w.hasResult && s.resultSc != w.resultSc)
      out_.push_back(name + ": the result is " + scName(w.resultSc) + " in the declaration, " + scName(s.resultSc) +
                     " in the binding");
    if (w.hasResult && w.resultElem && s.resultDetail.elemKnown && s.resultDetail.elemSc != *w.resultElem)
      out_.push_back(name + ": the result has " + scName(*w.resultElem) + " elements in the declaration, " +
                     scName(s.resultDetail.elemSc) + " in the binding");
  }

  void routine(const ExternalRoutine& r) {
    WantSig w;
    if (!addParams(w, r.signature.params, r.name)) return;
    setResult(w, r.signature.result);
    check(r.name, w);
  }

  void method(const ClassInfo& cls, const MethodInfo& m, const std::string& importName) {
    WantSig w;
    if (m.kind == MethodKind::Method) w.params.push_back(receiver());
    if (!addParams(w, m.signature.params, importName)) return;
    // A constructor gets no receiver slot and is expected to return the new object, whatever its
    // declared signature gives as result.
    if (m.kind == MethodKind::Constructor) {
      w.hasResult = true;
      w.resultSc = SC::Obj;
    } else {
      setResult(w, m.signature.result);
    }
    (void)cls;
    check(importName, w);
  }

  // Accessors are looked up as "Class.Name:get" and "Class.Name:set". For Items[Index: Integer]:
  // string the getter must take object and ordinal and return a string; the setter must take
  // object, ordinal and string and return nothing.
  void property(const ClassInfo& cls, const PropertyInfo& p) {
    std::string base = cls.name + "." + p.name;
    if (!p.type) {
      out_.push_back(base + ": unresolved type");
      return;
    }
    if (p.canRead) {
      WantSig w;
      w.params.push_back(receiver());
      if (addParams(w, p.indexParams, base + ":get")) {
        setResult(w, p.type);
        check(base + ":get", w);
      }
    }
    if (p.canWrite) {
      WantSig w;
      w.params.push_back(receiver());
      if (addParams(w, p.indexParams, base + ":set")) {
        Want v;
        v.label = "the value";
        v.sc = storageClassOf(*p.type);
        v.elem = elemOf(*p.type);
        w.params.push_back(std::move(v));
        check(base + ":set", w);
      }
    }
  }

  void cls(const ClassInfo& c) {
    for (const auto& m : c.methods) method(c, *m, c.name + "." + m->name + overloadSuffix(*m));
    for (const auto& p : c.properties) property(c, *p);
    // A constructor the class inherits is called under the class's own name
    // (the host builds that class), unless the class is abstract.
    if (c.isAbstract || c.isInterface) return;
    std::unordered_set<std::string> seen;
    for (const auto& m : c.methods) seen.insert(upperName(m->name));
    for (const ClassInfo* a = c.parent; a; a = a->parent)
      for (const auto& m : a->methods) {
        // The insert has to come first: it records ordinary methods too, so a nearer method of any
        // kind hides a constructor of the same name further up.
        if (!seen.insert(upperName(m->name)).second || m->kind != MethodKind::Constructor) continue;
        method(c, *m, c.name + "." + m->name + overloadSuffix(*m));
      }
  }

  void variable(const HostVariable& v) {
    const VariableBinding* b = reg_.variableByName(v.name);
    if (!b) {
      out_.push_back(v.name + ": variable declared but not bound");
      return;
    }
    if (!v.type) return;
    // Wide strings are left out on purpose of this test and so end in the "cannot be bound"
    // message.
    bool isStr = v.type->isString() && !v.type->isWideString();
    bool isObj = v.type->kind == TypeKind::Class;
    if (isStr && !b->str) out_.push_back(v.name + ": a string variable bound as an object");
    if (isObj && (b->str || !b->object.get || !b->object.set))
      out_.push_back(v.name + ": an object variable bound without get and set");
    if (!isStr && !isObj) out_.push_back(v.name + ": variables of type '" + v.typeName + "' cannot be bound");
  }

private:
  const RoutineRegistry& reg_;
  std::vector<std::string>& out_;
};

}  // namespace

std::vector<std::string> checkBindings(DeclarationRegistry& decls, const RoutineRegistry& routines) {
  std::vector<std::string> out;
  // The whole chain is declared before resolve() runs, so that types named in a parent's pending
  // declarations can be found.
  for (DeclarationRegistry* d = &decls; d; d = d->parent()) d->declarePending();
  if (!decls.resolve())
    for (const Diagnostic& d : decls.errors()) out.push_back("declaration: " + d.text);
  Checker ck(routines, out);
  // Names are stored in upper case and the sets outlive each pass of the loop, so a name in a
  // nearer registry hides the same name in its parents.
  std::unordered_set<std::string> routinesSeen, classesSeen, variablesSeen;
  for (const DeclarationRegistry* d = &decls; d; d = d->parent()) {
    // A later declaration of a name wins: walk each registry from its end.
    const auto& rs = d->routines();
    for (auto it = rs.rbegin(); it != rs.rend(); ++it)
      if (routinesSeen.insert(upperName((*it)->name)).second) ck.routine(**it);
    for (const auto& c : d->classes())
      if (classesSeen.insert(upperName(c->name)).second) ck.cls(*c);
    for (const auto& v : d->variables())
      if (variablesSeen.insert(upperName(v->name)).second) ck.variable(*v);
  }
  return out;
}

}  // namespace quorvix::script
