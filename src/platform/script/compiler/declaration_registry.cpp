// Declarations by text: parsed at once, names resolved at once when possible
// and otherwise after every declaration was made (resolve()). On-demand
// declarations are first only noted by name, in a stand-in registry.

#include <mutex>
#include <unordered_set>

#include "platform/script/compiler/parser.h"

namespace quorvix::script {

// State of the on-demand steps, created with the first one. A step waits here until a lookup needs
// one of its names or another declaration is made; then the waiting steps run together and this
// state is emptied.
struct DeclarationRegistry::OnDemand {
  // Recursive: the steps look names up in the registry they declare into.
  std::recursive_mutex mutex;
  // Kept in the order they were given, since a later declaration of a name replaces an earlier one
  // in the name maps.
  std::vector<std::function<void(DeclarationRegistry&)>> steps;
  // The stand-in the steps declared into, and the names noted beside its
  // own (aliases not resolved yet, enumeration members, names a step gave).
  std::unique_ptr<DeclarationRegistry> notes;
  // Keys are upper-case, like those of the name maps.
  std::unordered_set<std::string> extra;
  bool everything = false;  // a text whose name could not be told: any name may be one
  // Set while the steps declare into the real registry. Lookups and declarations made by the steps
  // then go straight through instead of starting the run again.
  bool running = false;

  // Expects the key already in upper case and the mutex held. True means only that the steps have
  // to run: with `everything` set, the name may still turn out to be unknown.
  bool defines(const std::string& key) const {
    if (everything || extra.count(key)) return true;
    if (!notes) return false;
    const DeclarationRegistry& n = *notes;
    return n.typeNames_.count(key) || n.routineNames_.count(key) || n.classNames_.count(key) ||
           n.constantNames_.count(key) || n.variableNames_.count(key);
  }
};

// A parsed declaration whose names still have to be resolved. The syntax is owned here; the raw
// pointers lead to objects the registry owns and has already handed out, which apply() fills in
// later. `kind` tells which of them are set.
struct DeclarationSyntax {
  enum class Kind : std::uint8_t { Routine, Alias, TypeDef, Method, Property, Variable, ClassParent };
  Kind kind = Kind::Routine;
  std::string text;  // for messages
  // The name being declared for Alias and TypeDef, but the parent's name for ClassParent. The
  // other kinds leave it empty.
  std::string name;
  std::unique_ptr<HeaderSyntax> header;
  std::unique_ptr<TypeSyntax> type;
  std::unique_ptr<PropertySyntax> property;
  ExternalRoutine* routine = nullptr;
  MethodInfo* method = nullptr;
  PropertyInfo* prop = nullptr;
  HostVariable* variable = nullptr;
  ClassInfo* cls = nullptr;
  // The type already entered under the name; apply() fills it in place.
  Type* target = nullptr;
  // Set by apply(), or by declareClass() for a parent that was replaced. Such entries stay in the
  // pending list until resolve() erases them.
  bool done = false;
};

// Turns stored syntax into types and signatures. The lexer gets an empty text because nothing is
// parsed here; the parser needs one to exist. The member order matters: the lexer takes the
// address of `modules`, and the parser takes the lexer.
struct RegistryResolver {
  DeclarationRegistry& reg;
  std::vector<std::string> modules;
  Lexer lexer;
  Parser parser;

  explicit RegistryResolver(DeclarationRegistry& r)
      : reg(r), lexer(std::string_view(), "declaration", nullptr, &modules), parser(lexer, r) {}

  // Applies one pending declaration; throws CompileError when a name is unknown.
  void apply(DeclarationSyntax& d) {
    // Members are registered only after resolveType() has returned, so an attempt that threw could
    // leave some behind, and they would be entered with the next type.
    parser.newEnumMembers.clear();
    switch (d.kind) {
      case DeclarationSyntax::Kind::Routine:
        d.routine->signature = parser.resolveHeader(*d.header, reg.types(), true);
        break;
      case DeclarationSyntax::Kind::Method: {
        Signature sig = parser.resolveHeader(*d.header, reg.types(), true);
        d.method->signature = std::move(sig);
        break;
      }
      // The name is entered with the very type resolveType() returns, without a placeholder. Until
      // this succeeds, lookups of the alias fail, which is why chained aliases can take several
      // passes in resolve().
      case DeclarationSyntax::Kind::Alias: {
        const Type* t = parser.resolveType(*d.type, reg.types(), d.name);
        reg.typeNames_[upperName(d.name)] = t;
        break;
      }
      // declareType() has already published `target`, and other declarations may hold its address.
      // So the resolved contents are copied into it instead of changing the map entry.
      case DeclarationSyntax::Kind::TypeDef: {
        const Type* fresh = parser.resolveType(*d.type, reg.types(), d.name);
        // The copy overwrites the whole object, so the id is saved first and put back; otherwise
        // the type would change identity once resolved.
        const std::uint32_t id = d.target->id;
        *d.target = *fresh;
        d.target->id = id;
        d.target->name = d.name;
        registerEnumMembers(fresh, d.target);
        break;
      }
      // Type and index parameters are worked out in locals first, so a name that is unknown
      // halfway leaves the property as it was.
      case DeclarationSyntax::Kind::Property: {
        PropertySyntax& p = *d.property;
        const Type* t = parser.resolveType(*p.type, reg.types(), "");
        std::vector<Param> index;
        for (const auto& g : p.index) {
          const Type* it = g.type ? parser.resolveType(*g.type, reg.types(), "") : builtinTypes().Untyped;
          // One group can hold several names of one type: names X and Y with type Integer become
          // two parameters.
          for (const auto& n : g.names) {
            Param prm;
            prm.name = n;
            prm.mode = g.mode;
            prm.type = it;
            index.push_back(std::move(prm));
          }
        }
        d.prop->type = t;
        d.prop->indexParams = std::move(index);
        break;
      }
      case DeclarationSyntax::Kind::Variable:
        d.variable->type = parser.resolveType(*d.type, reg.types(), "");
        break;
      case DeclarationSyntax::Kind::ClassParent: {
        const ClassInfo* parent = reg.findClass(d.name);
        // The wording matters: isUnknownName() recognises this prefix, and only then does the
        // declaration stay pending until the parent is declared.
        if (!parent) throw CompileError{SourcePos{0, 1, 1}, "Unknown type '" + d.name + "'"};
        if (parent->isInterface != d.cls->isInterface)
          throw CompileError{SourcePos{0, 1, 1}, "Class type expected"};
        // If A already has parent B, giving B the parent A is refused here. Without this check,
        // walking up the parents would not end.
        if (parent->inheritsFrom(d.cls)) throw CompileError{SourcePos{0, 1, 1}, "Circular class hierarchy"};
        d.cls->parent = parent;
        break;
      }
    }
    // Reached only when nothing was thrown, so a failed attempt can be repeated.
    d.done = true;
  }

  // Enters the enumeration members collected by the last resolveType() as constants, so that
  // findConstant() finds them by name.
  void registerEnumMembers(const Type* from, const Type* to) {
    for (auto& m : parser.newEnumMembers) {
      auto c = std::make_unique<ExternalConstant>();
      c->name = m.name;
      // Members of the declared type itself must refer to the published type, not to the temporary
      // it was copied from. Members of an enumeration nested in the definition keep their own
      // type.
      c->type = m.type == from ? to : m.type;
      c->value.i = m.ordinal;
      // The index is the position in constants_, so it has to be taken before the push.
      c->index = static_cast<std::uint32_t>(reg.constants_.size());
      reg.constantNames_[upperName(m.name)] = c.get();
      reg.constants_.push_back(std::move(c));
    }
    parser.newEnumMembers.clear();
  }
};

namespace {

// Row and column come from the error and count within the parsed text. A message reads like:
// Unknown type 'TFoo' in declaration "procedure P(A: TFoo)".
Diagnostic declarationError(const CompileError& e, std::string_view text) {
  Diagnostic d;
  d.kind = DiagnosticKind::Error;
  d.module = "declaration";
  d.row = e.pos.row;
  d.col = e.pos.col;
  d.text = e.text + " in declaration \"" + std::string(text) + "\"";
  return d;
}

// Tells errors that a later declaration may cure from final ones, by the beginning of the message
// alone. Changing that wording in the resolver would make forward references fail at once.
bool isUnknownName(const CompileError& e) { return e.text.rfind("Unknown type '", 0) == 0; }

}  // namespace

// The parent is kept as a plain pointer and is asked by lookups and by resolve(), so it must
// outlive this registry.
DeclarationRegistry::DeclarationRegistry(DeclarationRegistry* parent)
    : parent_(parent), types_(std::make_unique<TypeTable>()) {}

namespace {

// Tokens of a declaration text, enough to tell the names it declares:
// identifiers, and every other character alone; blanks, comments and
// string literals are skipped (a literal reads as "'").
struct TextScan {
  // The tokens are views into this text, so it must outlive them.
  std::string_view s;
  std::size_t i = 0;

  static bool identStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
  static bool identPart(char c) { return identStart(c) || (c >= '0' && c <= '9'); }

  // Returns an empty view only at the end of the text, so callers can use emptiness as the end
  // mark. "class procedure Foo;" gives "class", "procedure", "Foo" and ";".
  std::string_view next() {
    for (;;) {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
      if (i >= s.size()) return {};
      if (s[i] == '{') {
        std::size_t e = s.find('}', i);
        // An unclosed comment swallows the rest of the text, and the scan ends there.
        i = e == std::string_view::npos ? s.size() : e + 1;
      } else if (s.compare(i, 2, "(*") == 0) {
        std::size_t e = s.find("*)", i + 2);
        i = e == std::string_view::npos ? s.size() : e + 2;
      } else if (s.compare(i, 2, "//") == 0) {
        std::size_t e = s.find('\n', i);
        i = e == std::string_view::npos ? s.size() : e + 1;
      } else {
        break;
      }
    }
    const std::size_t start = i;
    if (identStart(s[i])) {
      while (i < s.size() && identPart(s[i])) ++i;
      return s.substr(start, i - start);
    }
    // Words inside a literal must not be taken for declared names, so only the opening quote is
    // returned. A doubled quote inside a literal simply starts a second one.
    if (s[i] == '\'') {
      ++i;
      while (i < s.size() && s[i] != '\'') ++i;
      if (i < s.size()) ++i;
      return s.substr(start, 1);
    }
    ++i;
    return s.substr(start, 1);
  }
};

// The first character is enough: next() returns either a whole identifier or a single other
// character.
bool isIdent(std::string_view t) { return !t.empty() && TextScan::identStart(t[0]); }

}  // namespace

void DeclarationRegistry::declareOnDemand(std::function<void(DeclarationRegistry&)> declare) {
  if (notesFor_) return declare(*this);  // a step a step makes: noted with it
  if (!onDemand_) onDemand_ = std::make_unique<OnDemand>();
  std::lock_guard<std::recursive_mutex> lock(onDemand_->mutex);
  // Called from a step that is running for real, so its declarations belong in the registry now.
  if (onDemand_->running) return declare(*this);
  if (!onDemand_->notes) {
    onDemand_->notes = std::make_unique<DeclarationRegistry>();
    onDemand_->notes->notesFor_ = this;
  }
  // Noted before it is stored, since the next line moves the function away.
  declare(*onDemand_->notes);
  onDemand_->steps.push_back(std::move(declare));
  // Release pairs with the acquire loads in the lookups, so a thread that reads true without the
  // lock also sees onDemand_.
  onDemandPending_.store(true, std::memory_order_release);
}

// With the names given, the step is not called until it is needed. A name it declares but does not
// list cannot start the run by itself.
void DeclarationRegistry::declareOnDemand(std::initializer_list<std::string_view> names,
                                          std::function<void(DeclarationRegistry&)> declare) {
  // Inside a step being noted, only the names are recorded, with the real registry. The step
  // itself is not kept, because the outer step passes it again when it runs for real.
  if (notesFor_) {
    for (std::string_view n : names) notesFor_->onDemand_->extra.insert(upperName(n));
    return;
  }
  if (!onDemand_) onDemand_ = std::make_unique<OnDemand>();
  std::lock_guard<std::recursive_mutex> lock(onDemand_->mutex);
  if (onDemand_->running) return declare(*this);
  for (std::string_view n : names) onDemand_->extra.insert(upperName(n));
  onDemand_->steps.push_back(std::move(declare));
  onDemandPending_.store(true, std::memory_order_release);
}

// Runs the steps but leaves unresolved names pending for resolve().
void DeclarationRegistry::declarePending() { completeOnDemand(); }

// Asks without running anything and without looking into the parent registry.
bool DeclarationRegistry::declaresOnDemand(std::string_view name) const {
  if (!onDemandPending_.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::recursive_mutex> lock(onDemand_->mutex);
  // Tested again under the lock: another thread may have finished the run while this one waited.
  return onDemandPending_.load(std::memory_order_relaxed) && onDemand_->defines(upperName(name));
}

// Declaring methods call this first, so steps given earlier are declared before the new
// declaration and the order of the calls decides which of two equal names wins. During a run it
// does nothing, which lets the steps use those same methods.
void DeclarationRegistry::completeOnDemand() const {
  if (!onDemandPending_.load(std::memory_order_acquire)) return;
  std::lock_guard<std::recursive_mutex> lock(onDemand_->mutex);
  if (onDemandPending_.load(std::memory_order_relaxed) && !onDemand_->running)
    const_cast<DeclarationRegistry*>(this)->runOnDemand(false);
}

// With the lock held. A lookup resolves at once what the steps declared, as
// a compilation would have before its first lookup.
void DeclarationRegistry::runOnDemand(bool resolveAfter) {
  OnDemand& od = *onDemand_;
  // Clears the state on every way out, also when a step throws. The pending flag falls last, after
  // the steps and resolve(), so until then other threads take the lock and wait instead of reading
  // half-filled maps.
  struct Done {
    DeclarationRegistry& reg;
    ~Done() {
      OnDemand& o = *reg.onDemand_;
      o.running = false;
      o.notes.reset();
      o.extra.clear();
      o.everything = false;
      reg.onDemandPending_.store(false, std::memory_order_release);
    }
  } done{*this};
  // Must come before the first step: the mutex is recursive, so a lookup made by a step would
  // otherwise get in and start another run.
  od.running = true;
  std::vector<std::function<void(DeclarationRegistry&)>> steps = std::move(od.steps);
  od.steps.clear();
  // Each step now gets the real registry, and the objects it receives are the lasting ones.
  for (auto& step : steps) step(*this);
  if (resolveAfter) resolve();
}

// Finds the routine's name without parsing the header: the word after "procedure" or "function",
// past a leading "class".
ExternalRoutine* DeclarationRegistry::noteRoutine(std::string_view text) {
  TextScan scan{text};
  std::string_view t = scan.next();
  if (sameName(t, "class")) t = scan.next();
  std::string_view name = scan.next();
  if (!isIdent(t) || !isIdent(name)) {
    // No name could be read, so from now on a lookup of any name starts the run, where the text is
    // parsed properly.
    notesFor_->onDemand_->everything = true;
    return nullptr;
  }
  auto r = std::make_unique<ExternalRoutine>();
  r->name = std::string(name);
  r->registry = this;
  ExternalRoutine* out = r.get();
  routineNames_[upperName(name)] = out;
  routines_.push_back(std::move(r));
  return out;
}

const Type* DeclarationRegistry::noteType(std::string_view name, std::string_view definition) {
  const std::string key = upperName(name);
  TextScan scan{definition};
  std::string_view first = scan.next();
  // A definition of one single word is an alias; "set of TFoo" has more words and goes on below.
  if (isIdent(first) && scan.next().empty()) {
    // An alias: known at once when its target is, as when declared for real.
    if (findType(first) || findBuiltinType(first)) {
      // The kind is only a placeholder, since a noted type serves to make its name known.
      const Type* t = types_->make(TypeKind::Integer, std::string(name));
      typeNames_[key] = t;
      return t;
    }
    // Gives null like the real declaration, where an alias of a type not declared yet has no type
    // to return either. The name still counts as noted, so looking it up starts the run.
    notesFor_->onDemand_->extra.insert(key);
    return nullptr;
  }
  // Enumeration members, wherever the definition has one: every name in
  // parentheses (past a procedural type's own parameter list).
  const bool procedural = sameName(first, "procedure") || sameName(first, "function");
  // "(Red, Green)" notes RED and GREEN at depth 1. In "procedure(A: Integer)" depth 1 is the
  // parameter list, so A is left out. A name noted needlessly costs no more than an earlier run.
  int depth = 0;
  for (TextScan all{definition}; ;) {
    std::string_view t = all.next();
    if (t.empty()) break;
    if (t == "(") ++depth;
    else if (t == ")") --depth;
    else if (isIdent(t) && depth > (procedural ? 1 : 0)) notesFor_->onDemand_->extra.insert(upperName(t));
  }
  Type* t = types_->make(TypeKind::Integer, std::string(name));
  typeNames_[key] = t;
  return t;
}

// Reads the beginning of a class text: "TFoo = class(TBar)" gives the name TFoo and the parent
// TBar. Members are not noted, as they are reached through their class.
ClassInfo* DeclarationRegistry::noteClassText(std::string_view text) {
  TextScan scan{text};
  std::string_view name = scan.next();
  std::string_view eq = scan.next();
  std::string_view kind = scan.next();
  std::string parent;
  TextScan rest = scan;
  if (rest.next() == "(") {
    std::string_view p = rest.next();
    if (isIdent(p)) parent = std::string(p);
  }
  // Any other beginning, such as a leading "type", is not understood here, so every name is
  // treated as possibly declared.
  if (!isIdent(name) || eq != "=" || !(sameName(kind, "class") || sameName(kind, "interface"))) {
    notesFor_->onDemand_->everything = true;
    return nullptr;
  }
  if (sameName(kind, "interface")) return declareInterface(name, parent, "");
  return declareClass(name, parent);
}

// The shared search behind the find methods. `names` selects the map, and `below` is the matching
// find method, used to go on in the parent registry.
template <class Map, class Result>
Result DeclarationRegistry::lookup(std::string_view name, Map DeclarationRegistry::*names,
                                   Result (DeclarationRegistry::*below)(std::string_view) const) const {
  const std::string key = upperName(name);
  if (notesFor_) {
    // A stand-in: its own notes, then what the registry has so far, declaring nothing.
    if (auto it = (this->*names).find(key); it != (this->*names).end()) return it->second;
    // Reads the maps directly: the real registry's own find methods could start its run while a
    // step is still being noted.
    const DeclarationRegistry& real = *notesFor_;
    if (auto it = (real.*names).find(key); it != (real.*names).end()) return it->second;
    return real.parent_ ? (real.parent_->*below)(name) : nullptr;
  }
  // Declared outside the branch so that the lock also covers the search below, while another
  // thread may be filling the maps.
  std::unique_lock<std::recursive_mutex> lock;
  if (onDemandPending_.load(std::memory_order_acquire)) {
    lock = std::unique_lock<std::recursive_mutex>(onDemand_->mutex);
    // Only a noted name starts the run; others are searched for without that cost. The flag is
    // tested again because another thread may have completed the run during the wait.
    if (onDemandPending_.load(std::memory_order_relaxed) && !onDemand_->running && onDemand_->defines(key))
      const_cast<DeclarationRegistry*>(this)->runOnDemand(true);
  }
  if (auto it = (this->*names).find(key); it != (this->*names).end()) return it->second;
  // This call's hold on the lock is released before the parent, which has its own lock, is asked.
  if (lock.owns_lock()) lock.unlock();
  return parent_ ? (parent_->*below)(name) : nullptr;
}

// Defined here because the unique_ptr members need the complete OnDemand and DeclarationSyntax
// types to delete them.
DeclarationRegistry::~DeclarationRegistry() = default;

// Parses `text` with `fn(parser)`; a syntax error is recorded and gives false.
template <class Fn>
static bool parseDeclaration(DeclarationRegistry& reg, std::string_view text, std::vector<Diagnostic>& errors, Fn fn) {
  std::vector<std::string> modules;
  try {
    Lexer lexer(text, "declaration", nullptr, &modules);
    Parser parser(lexer, reg);
    // `fn` stores its syntax tree in a variable of the caller, which is to be used only when true
    // is returned.
    fn(parser);
    return true;
  } catch (const CompileError& e) {
    errors.push_back(declarationError(e, text));
  } catch (const PreprocessorError& e) {
    // This exception's text is all that is taken over; kind, row and column keep the defaults of
    // Diagnostic.
    Diagnostic d;
    d.module = "declaration";
    d.text = e.text;
    errors.push_back(std::move(d));
  }
  return false;
}

// Tries to resolve a new declaration now (true when it was); keeps it pending
// when a name is not declared yet. Other errors are final.
static bool applyOrDefer(DeclarationRegistry& reg, std::unique_ptr<DeclarationSyntax> d,
                         std::vector<std::unique_ptr<DeclarationSyntax>>& pending, std::size_t& pendingCount,
                         std::vector<Diagnostic>& errors) {
  // Returns false both for a deferred declaration and for a final error. After a final error the
  // syntax is dropped and not tried again, while the declared object stays in the registry.
  RegistryResolver r(reg);
  try {
    r.apply(*d);
    return true;
  } catch (const CompileError& e) {
    if (!isUnknownName(e)) {
      errors.push_back(declarationError(e, d->text));
      return false;
    }
  }
  pending.push_back(std::move(d));
  // The count must equal the number of entries not yet done, since resolve() uses it to decide
  // whether work is left.
  ++pendingCount;
  return false;
}

// The returned routine is usable as a handle at once, but its signature may be filled in only by a
// later resolve(). Null means that the text itself was rejected.
ExternalRoutine* DeclarationRegistry::declareRoutine(std::string_view text, std::uint64_t bindingId) {
  if (notesFor_) return noteRoutine(text);
  completeOnDemand();
  // Makes the next resolve() rebuild the error list instead of returning the previous outcome.
  dirty_ = true;
  std::unique_ptr<HeaderSyntax> header;
  if (!parseDeclaration(*this, text, syntaxErrors_, [&](Parser& p) { header = p.parseDeclHeader(); })) {
    // errors_ is the list for the outside: the lasting errors in syntaxErrors_, to which resolve()
    // adds the names still unknown.
    errors_ = syntaxErrors_;
    return nullptr;
  }
  // Constructors and class methods need a class, so they are accepted by declareMethod() only.
  if (header->kind == Tok::KwConstructor || header->classMethod) {
    CompileError e{header->pos, "'PROCEDURE' or 'FUNCTION' expected"};
    syntaxErrors_.push_back(declarationError(e, text));
    errors_ = syntaxErrors_;
    return nullptr;
  }
  auto r = std::make_unique<ExternalRoutine>();
  r->name = header->name;
  r->bindingId = bindingId;
  r->declarationText = std::string(text);
  r->index = static_cast<std::uint32_t>(routines_.size());
  r->registry = this;
  ExternalRoutine* out = r.get();
  // A second routine of the same name takes over the map entry; the first stays in routines_ and
  // keeps its index.
  routineNames_[upperName(r->name)] = out;
  routines_.push_back(std::move(r));
  auto d = std::make_unique<DeclarationSyntax>();
  d->kind = DeclarationSyntax::Kind::Routine;
  d->text = std::string(text);
  d->header = std::move(header);
  d->routine = out;
  applyOrDefer(*this, std::move(d), pendingSyntax_, pending_, syntaxErrors_);
  errors_ = syntaxErrors_;
  return out;
}

const Type* DeclarationRegistry::declareType(std::string_view name, std::string_view definition) {
  if (notesFor_) return noteType(name, definition);
  completeOnDemand();
  dirty_ = true;
  std::unique_ptr<TypeSyntax> syn;
  // For messages only. The definition is parsed alone, so error columns count from its start.
  std::string text = std::string(name) + " = " + std::string(definition);
  if (!parseDeclaration(*this, definition, syntaxErrors_, [&](Parser& p) { syn = p.parseDeclTypeDefinition(); })) {
    errors_ = syntaxErrors_;
    return nullptr;
  }
  auto d = std::make_unique<DeclarationSyntax>();
  d->text = text;
  d->name = std::string(name);
  const Type* result = nullptr;
  if (syn->k == TypeSyntax::K::Named) {
    d->kind = DeclarationSyntax::Kind::Alias;
    d->type = std::move(syn);
    // Null when the target is not declared yet; the alias can be found after resolve() has met the
    // target.
    if (applyOrDefer(*this, std::move(d), pendingSyntax_, pending_, syntaxErrors_)) result = findType(name);
  } else {
    // Indexed by the syntax kind, so the order must follow the enumerators of TypeSyntax::K.
    static constexpr TypeKind kinds[] = {TypeKind::Integer, TypeKind::Enum, TypeKind::Set, TypeKind::StaticArray,
                                         TypeKind::OpenArray, TypeKind::ArrayOfConst, TypeKind::Record,
                                         TypeKind::Procedural};
    Type* t = types_->make(kinds[static_cast<int>(syn->k)], std::string(name));
    if (syn->k == TypeSyntax::K::Proc && syn->ofObject) t->kind = TypeKind::Method;
    // Published before it is resolved, so that other declarations can refer to the type while
    // parts of its definition are still unknown.
    typeNames_[upperName(name)] = t;
    d->kind = DeclarationSyntax::Kind::TypeDef;
    d->type = std::move(syn);
    d->target = t;
    result = t;
    applyOrDefer(*this, std::move(d), pendingSyntax_, pending_, syntaxErrors_);
  }
  errors_ = syntaxErrors_;
  return result;
}

// Takes name and definition in one text. "TColor = (Red, Green)" is split at the first '=' into
// TColor and "(Red, Green)".
const Type* DeclarationRegistry::declareType(std::string_view text) {
  if (notesFor_) {
    TextScan scan{text};
    std::string_view name = scan.next();
    if (sameName(name, "type")) name = scan.next();
    const std::size_t eq = text.find('=');
    if (!isIdent(name) || eq == std::string_view::npos) {
      notesFor_->onDemand_->everything = true;
      return nullptr;
    }
    return noteType(name, text.substr(eq + 1));
  }
  completeOnDemand();
  dirty_ = true;
  std::string name;
  std::unique_ptr<TypeSyntax> syn;
  if (!parseDeclaration(*this, text, syntaxErrors_, [&](Parser& p) { syn = p.parseDeclNamedType(name); })) {
    errors_ = syntaxErrors_;
    return nullptr;
  }
  // Re-parse through the two-argument form: the definition is the text after '='.
  std::size_t eq = text.find('=');
  return declareType(name, text.substr(eq + 1));
}

ExternalConstant* DeclarationRegistry::declareConstant(std::string_view name, std::string_view valueText) {
  if (notesFor_) return declareConstant(name, nullptr, ConstValue{});
  completeOnDemand();
  dirty_ = true;
  const Type* type = nullptr;
  ConstValue value;
  if (!parseDeclaration(*this, valueText, syntaxErrors_, [&](Parser& p) { value = p.parseDeclConstant(type); })) {
    errors_ = syntaxErrors_;
    return nullptr;
  }
  return declareConstant(name, type, std::move(value));
}

ExternalConstant* DeclarationRegistry::declareConstant(std::string_view name, const Type* type, ConstValue value) {
  completeOnDemand();
  dirty_ = true;
  auto c = std::make_unique<ExternalConstant>();
  c->name = std::string(name);
  c->type = type;
  c->value = std::move(value);
  c->index = static_cast<std::uint32_t>(constants_.size());
  ExternalConstant* out = c.get();
  constantNames_[upperName(name)] = out;
  constants_.push_back(std::move(c));
  return out;
}

ClassInfo* DeclarationRegistry::declareClass(std::string_view name, std::string_view parentName) {
  completeOnDemand();
  dirty_ = true;
  const std::string key = upperName(name);
  ClassInfo* cls = nullptr;
  auto it = classNames_.find(key);
  // Declaring a class again reuses its object, so pointers handed out earlier stay valid and its
  // members are kept.
  if (it != classNames_.end()) {
    cls = it->second;
  } else {
    auto c = std::make_unique<ClassInfo>();
    c->name = std::string(name);
    c->index = static_cast<std::uint32_t>(classes_.size());
    Type* t = types_->make(TypeKind::Class, c->name);
    // Type and class refer to each other, and both maps get the name, so findType() and
    // findClass() lead to the same class.
    t->classInfo = c.get();
    t->size = 4;
    c->type = t;
    cls = c.get();
    classNames_[key] = cls;
    typeNames_[key] = t;
    classes_.push_back(std::move(c));
  }
  // The newest declaration decides the parent: declaring the class again without one removes it.
  cls->parent = nullptr;
  if (notesFor_) return cls;
  // A newer parent declaration replaces a pending one.
  for (auto& p : pendingSyntax_) {
    if (!p->done && p->kind == DeclarationSyntax::Kind::ClassParent && p->cls == cls) {
      p->done = true;
      --pending_;
    }
  }
  if (!parentName.empty()) {
    auto d = std::make_unique<DeclarationSyntax>();
    d->kind = DeclarationSyntax::Kind::ClassParent;
    d->text = "class " + std::string(name) + "(" + std::string(parentName) + ")";
    d->name = std::string(parentName);
    d->cls = cls;
    std::vector<Diagnostic> ignored;
    RegistryResolver r(*this);
    try {
      // A parent that is already known is set right here. An unknown one is kept for resolve(),
      // and any other error leaves the class without a parent.
      r.apply(*d);
    } catch (const CompileError& e) {
      if (isUnknownName(e)) {
        pendingSyntax_.push_back(std::move(d));
        ++pending_;
      } else {
        syntaxErrors_.push_back(declarationError(e, d->text));
        errors_ = syntaxErrors_;
      }
    }
  }
  return cls;
}

ClassInfo* DeclarationRegistry::declareInterface(std::string_view name, std::string_view parentName,
                                                 std::string_view guid) {
  completeOnDemand();
  dirty_ = true;
  const std::string key = upperName(name);
  auto it = classNames_.find(key);
  // The entry is made here rather than in declareClass(), which would give a new name the type
  // kind Class instead of Interface.
  if (it == classNames_.end()) {
    auto c = std::make_unique<ClassInfo>();
    c->name = std::string(name);
    c->isInterface = true;
    c->index = static_cast<std::uint32_t>(classes_.size());
    Type* t = types_->make(TypeKind::Interface, c->name);
    t->classInfo = c.get();
    t->size = 4;
    c->type = t;
    classNames_[key] = c.get();
    typeNames_[key] = t;
    classes_.push_back(std::move(c));
  }
  ClassInfo* cls = classNames_[key];
  cls->isInterface = true;
  cls->guid = std::string(guid);
  // IUnknown is the root of interfaces; it needs no declaration of its own.
  if (sameName(parentName, "IUnknown") && !findClass("IUnknown")) {
    // Declared before the parent is set below, so that it is found at once. The nested call passes
    // no parent name, which ends the recursion after one level.
    if (!sameName(name, "IUnknown")) declareInterface("IUnknown", "", "{00000000-0000-0000-C000-000000000046}");
  }
  // Finds the entry made above, so all it does is settle the parent.
  declareClass(name, parentName);
  return cls;
}

void DeclarationRegistry::setAbstract(ClassInfo* cls, bool isAbstract) {
  completeOnDemand();
  dirty_ = true;
  if (cls) cls->isAbstract = isAbstract;
}

MethodInfo* DeclarationRegistry::declareMethod(ClassInfo* cls, std::string_view text, std::uint64_t bindingId) {
  completeOnDemand();
  dirty_ = true;
  // Accepting a null class lets a caller pass on the result of a class declaration that failed.
  if (!cls || notesFor_) return nullptr;  // members declare no names of their own
  std::unique_ptr<HeaderSyntax> header;
  if (!parseDeclaration(*this, text, syntaxErrors_, [&](Parser& p) { header = p.parseDeclHeader(); })) {
    errors_ = syntaxErrors_;
    return nullptr;
  }
  return addMethod(cls, std::move(header), std::string(text), bindingId);
}

// Takes a parsed header, so that single methods and the members of a whole class text share one
// path. Methods are appended without looking for the same name, and the pointer is returned even
// if the signature is still pending.
MethodInfo* DeclarationRegistry::addMethod(ClassInfo* cls, std::unique_ptr<HeaderSyntax> header, std::string text,
                                           std::uint64_t bindingId) {
  dirty_ = true;
  auto m = std::make_unique<MethodInfo>();
  m->name = header->name;
  m->kind = header->kind == Tok::KwConstructor ? MethodKind::Constructor
                                               : (header->classMethod ? MethodKind::ClassMethod : MethodKind::Method);
  m->owner = cls;
  m->index = static_cast<std::uint32_t>(cls->methods.size());
  m->bindingId = bindingId;
  m->declarationText = text;
  MethodInfo* out = m.get();
  cls->methods.push_back(std::move(m));
  auto d = std::make_unique<DeclarationSyntax>();
  d->kind = DeclarationSyntax::Kind::Method;
  d->text = std::move(text);
  d->header = std::move(header);
  d->method = out;
  applyOrDefer(*this, std::move(d), pendingSyntax_, pending_, syntaxErrors_);
  errors_ = syntaxErrors_;
  return out;
}

// The first word of `typeNames` is the property's type, and each further word is the type of one
// index. "string Integer Integer" gives a string property with the parameters Index0 and Index1,
// both Integer.
PropertyInfo* DeclarationRegistry::declareProperty(ClassInfo* cls, std::string_view name, std::string_view typeNames,
                                                   PropertyAccess access, std::uint64_t getterBindingId,
                                                   std::uint64_t setterBindingId) {
  completeOnDemand();
  dirty_ = true;
  if (!cls || notesFor_) return nullptr;
  auto syn = std::make_unique<PropertySyntax>();
  syn->name = std::string(name);
  syn->pos = SourcePos{0, 1, 1};
  std::vector<std::string> words;
  {
    std::size_t i = 0;
    while (i < typeNames.size()) {
      while (i < typeNames.size() && (typeNames[i] == ' ' || typeNames[i] == '\t')) ++i;
      std::size_t j = i;
      while (j < typeNames.size() && typeNames[j] != ' ' && typeNames[j] != '\t') ++j;
      if (j > i) words.emplace_back(typeNames.substr(i, j - i));
      i = j;
    }
  }
  const std::string text = "property " + std::string(name) + ": " + std::string(typeNames);
  // A blank text has no type word, and words[0] below needs one.
  if (words.empty()) {
    CompileError e{SourcePos{0, 1, 1}, "Identifier expected"};
    syntaxErrors_.push_back(declarationError(e, text));
    errors_ = syntaxErrors_;
    return nullptr;
  }
  syn->type = std::make_unique<TypeSyntax>();
  syn->type->name = words[0];
  syn->type->pos = SourcePos{0, 1, 1};
  for (std::size_t k = 1; k < words.size(); ++k) {
    ParamGroupSyntax g;
    g.names.push_back("Index" + std::to_string(k - 1));
    g.type = std::make_unique<TypeSyntax>();
    g.type->name = words[k];
    g.type->pos = SourcePos{0, 1, 1};
    syn->index.push_back(std::move(g));
  }
  syn->canRead = access != PropertyAccess::WriteOnly;
  syn->canWrite = access != PropertyAccess::ReadOnly;
  PropertyInfo* out = addProperty(cls, std::move(syn), text);
  // addProperty() knows no binding ids, so they are filled in afterwards.
  out->getterBindingId = getterBindingId;
  out->setterBindingId = setterBindingId;
  return out;
}

PropertyInfo* DeclarationRegistry::declarePropertyText(ClassInfo* cls, std::string_view text) {
  completeOnDemand();
  dirty_ = true;
  if (!cls || notesFor_) return nullptr;
  std::unique_ptr<PropertySyntax> syn;
  if (!parseDeclaration(*this, text, syntaxErrors_, [&](Parser& p) { syn = p.parseDeclProperty(); })) {
    errors_ = syntaxErrors_;
    return nullptr;
  }
  return addProperty(cls, std::move(syn), std::string(text));
}

PropertyInfo* DeclarationRegistry::addProperty(ClassInfo* cls, std::unique_ptr<PropertySyntax> syn, std::string text) {
  dirty_ = true;
  auto p = std::make_unique<PropertyInfo>();
  p->name = syn->name;
  p->canRead = syn->canRead;
  p->canWrite = syn->canWrite;
  p->owner = cls;
  p->index = static_cast<std::uint32_t>(cls->properties.size());
  PropertyInfo* out = p.get();
  // Read before the syntax is moved into the pending declaration below.
  const bool isDefault = syn->isDefault;
  cls->properties.push_back(std::move(p));
  // The property declared default last wins.
  if (isDefault) cls->defaultProperty = out;
  auto d = std::make_unique<DeclarationSyntax>();
  d->kind = DeclarationSyntax::Kind::Property;
  d->text = std::move(text);
  d->property = std::move(syn);
  d->prop = out;
  applyOrDefer(*this, std::move(d), pendingSyntax_, pending_, syntaxErrors_);
  errors_ = syntaxErrors_;
  return out;
}

ClassInfo* DeclarationRegistry::declareClassText(std::string_view text) {
  if (notesFor_) return noteClassText(text);
  completeOnDemand();
  dirty_ = true;
  std::unique_ptr<ClassSyntax> syn;
  if (!parseDeclaration(*this, text, syntaxErrors_, [&](Parser& p) { syn = p.parseDeclClass(); })) {
    errors_ = syntaxErrors_;
    return nullptr;
  }
  // The class must exist first, because the members are attached to it. If it was declared before,
  // they are added to those it already has.
  ClassInfo* cls = syn->isInterface ? declareInterface(syn->name, syn->parent, syn->guid)
                                    : declareClass(syn->name, syn->parent);
  for (auto& h : syn->methods) {
    // Built before the header is moved away. Errors in a member are then reported under a short
    // name such as "TFoo.Bar", not with the whole class text.
    std::string memberText = syn->name + "." + h->name;
    addMethod(cls, std::move(h), std::move(memberText), 0);
  }
  for (auto& p : syn->properties) {
    std::string memberText = syn->name + "." + p->name;
    addProperty(cls, std::move(p), std::move(memberText));
  }
  errors_ = syntaxErrors_;
  return cls;
}

void DeclarationRegistry::setDefaultProperty(ClassInfo* cls, std::string_view propertyName) {
  completeOnDemand();
  dirty_ = true;
  if (!cls || notesFor_) return;
  // Searched from the end, so that of several properties with one name the latest is taken.
  for (auto it = cls->properties.rbegin(); it != cls->properties.rend(); ++it) {
    if (sameName((*it)->name, propertyName)) {
      cls->defaultProperty = it->get();
      return;
    }
  }
  CompileError e{SourcePos{0, 1, 1}, "Unknown identifier '" + std::string(propertyName) + "'"};
  // Goes into the lasting errors: the name is not looked for again when such a property is
  // declared later.
  syntaxErrors_.push_back(declarationError(e, "default property of " + cls->name));
  errors_ = syntaxErrors_;
}

HostVariable* DeclarationRegistry::declareVariable(std::string_view name, std::string_view typeName,
                                                   std::uint64_t bindingId) {
  completeOnDemand();
  dirty_ = true;
  if (notesFor_) {
    auto v = std::make_unique<HostVariable>();
    v->name = std::string(name);
    v->typeName = std::string(typeName);
    HostVariable* out = v.get();
    variableNames_[upperName(name)] = out;
    variables_.push_back(std::move(v));
    return out;
  }
  std::unique_ptr<TypeSyntax> syn;
  const std::string text = "var " + std::string(name) + ": " + std::string(typeName);
  // Parsed as a type definition, by the same parser call declareType() uses for its definition.
  if (!parseDeclaration(*this, typeName, syntaxErrors_, [&](Parser& p) { syn = p.parseDeclTypeDefinition(); })) {
    errors_ = syntaxErrors_;
    return nullptr;
  }
  auto v = std::make_unique<HostVariable>();
  v->name = std::string(name);
  v->typeName = std::string(typeName);
  v->bindingId = bindingId;
  v->index = static_cast<std::uint32_t>(variables_.size());
  v->registry = this;
  HostVariable* out = v.get();
  variableNames_[upperName(name)] = out;
  variables_.push_back(std::move(v));
  auto d = std::make_unique<DeclarationSyntax>();
  d->kind = DeclarationSyntax::Kind::Variable;
  d->text = text;
  d->type = std::move(syn);
  d->variable = out;
  // Until this or a later resolve() succeeds, the variable can be found by name but its type is
  // not filled in.
  applyOrDefer(*this, std::move(d), pendingSyntax_, pending_, syntaxErrors_);
  errors_ = syntaxErrors_;
  return out;
}

// True only when neither this registry nor its parent has errors; the parent's messages stay with
// the parent. May be called again after more declarations.
bool DeclarationRegistry::resolve() {
  bool ok = true;
  // The parent goes first, because names here may depend on aliases that become known only there.
  if (parent_) ok = parent_->resolve();
  // Pending entries are tried again even when nothing was declared here, since the parent may have
  // gained the missing names.
  if (!dirty_ && pending_ == 0) return ok && errors_.empty();
  dirty_ = false;
  errors_ = syntaxErrors_;
  RegistryResolver r(*this);
  // Aliases and parents may chain: repeat while something resolves.
  bool progress = true;
  // With A = B and B = C pending in that order and C known by now, the first pass fails on A and
  // resolves B, and the second resolves A. A pass that resolves nothing ends the loop, so names
  // that stay unknown or depend on each other cannot keep it running.
  while (progress && pending_ > 0) {
    progress = false;
    for (auto& d : pendingSyntax_) {
      if (d->done) continue;
      try {
        r.apply(*d);
        --pending_;
        progress = true;
      } catch (const CompileError&) {
      }
    }
  }
  // Errors were ignored above because a later pass could still cure them. What fails now is
  // reported, once per declaration.
  for (auto& d : pendingSyntax_) {
    if (d->done) continue;
    try {
      r.apply(*d);
      --pending_;
    } catch (const CompileError& e) {
      errors_.push_back(declarationError(e, d->text));
    }
  }
  // Unresolved entries stay, so a later resolve() can still complete them once the missing name is
  // declared.
  std::erase_if(pendingSyntax_, [](const std::unique_ptr<DeclarationSyntax>& d) { return d->done; });
  return ok && errors_.empty();
}

// Each find method hands itself to lookup(), so the parent is searched for the same sort of name.
// Null means that neither this registry nor its parents know it; built-in types are not searched
// here.
const Type* DeclarationRegistry::findType(std::string_view name) const {
  return lookup(name, &DeclarationRegistry::typeNames_, &DeclarationRegistry::findType);
}

const ExternalRoutine* DeclarationRegistry::findRoutine(std::string_view name) const {
  return lookup(name, &DeclarationRegistry::routineNames_, &DeclarationRegistry::findRoutine);
}

const ClassInfo* DeclarationRegistry::findClass(std::string_view name) const {
  return lookup(name, &DeclarationRegistry::classNames_, &DeclarationRegistry::findClass);
}

// Also finds enumeration members, but only once the type that lists them has been resolved.
const ExternalConstant* DeclarationRegistry::findConstant(std::string_view name) const {
  return lookup(name, &DeclarationRegistry::constantNames_, &DeclarationRegistry::findConstant);
}

const HostVariable* DeclarationRegistry::findVariable(std::string_view name) const {
  return lookup(name, &DeclarationRegistry::variableNames_, &DeclarationRegistry::findVariable);
}

}  // namespace quorvix::script
