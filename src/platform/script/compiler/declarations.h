#pragma once
// Registry of external declarations: the built-in routines of the engine and
// everything plug-ins and the embedder declare (routines, types, constants,
// classes, interfaces, host variables), all given as Pascal declaration texts
// and parsed by the same front end that compiles scripts.
//
// Names may be used before they are declared (a parent class or a parameter
// type that a later plug-in declares): they are resolved by `resolve()`, which
// `compileProgram` calls itself. A name no declaration provides is reported as
// an error naming the declaration text.
//
// Every symbol carries an opaque `bindingId` that the embedder sets (directly
// or through the declare call) and the back end uses to bind host code.

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/script/compiler/ast.h"
#include "platform/script/compiler/diagnostics.h"
#include "platform/script/compiler/types.h"

namespace quorvix::script {

class DeclarationRegistry;

struct ExternalRoutine {
  std::string name;
  Signature signature;
  std::uint64_t bindingId = 0;
  std::string declarationText;
  std::uint32_t index = 0;  // declaration order within its registry
  const DeclarationRegistry* registry = nullptr;
};

struct HostVariable {
  std::string name;
  const Type* type = nullptr;
  std::string typeName;  // as declared
  std::uint64_t bindingId = 0;
  std::uint32_t index = 0;
  const DeclarationRegistry* registry = nullptr;
};

struct ExternalConstant {
  std::string name;
  const Type* type = nullptr;
  ConstValue value;
  std::uint32_t index = 0;
};

enum class PropertyAccess : std::uint8_t { ReadWrite, ReadOnly, WriteOnly };

struct DeclarationSyntax;  // parsed, not yet resolved declaration (internal)
struct HeaderSyntax;
struct PropertySyntax;

class DeclarationRegistry {
public:
  // A registry may sit on top of another (for example the declarations of one
  // compilation on top of the plug-ins'): lookups try this one first, then the
  // parent. The parent must outlive it; resolve() resolves the parent too.
  explicit DeclarationRegistry(DeclarationRegistry* parent = nullptr);
  ~DeclarationRegistry();
  DeclarationRegistry(const DeclarationRegistry&) = delete;
  DeclarationRegistry& operator=(const DeclarationRegistry&) = delete;

  // "function SameText(const S1, S2: string): Boolean", "procedure Progress(const
  // aProgressMessage: string);". A later routine of the same name wins.
  // nullptr (and an entry in errors()) when the text does not parse.
  ExternalRoutine* declareRoutine(std::string_view text, std::uint64_t bindingId = 0);

  // A type: name and definition text ("(ftTx2, ftRec)", "set of TFoo",
  // "record A: Integer; end", "procedure(Sender: TObject)", "array of byte",
  // "Integer" for an alias ...), or one text "TName = definition". Returns the type, or
  // nullptr for an alias of a name not declared yet (look it up after resolve()).
  const Type* declareType(std::string_view name, std::string_view definition);
  const Type* declareType(std::string_view text);

  // A constant from a constant expression text ("$FFFF", "'abc'", "1.5", "True",
  // "clRed"), or from a typed value.
  ExternalConstant* declareConstant(std::string_view name, std::string_view valueText);
  ExternalConstant* declareConstant(std::string_view name, const Type* type, ConstValue value);

  // A class with its parent's name (may be declared later, or empty). Declaring
  // a class again returns the same class and sets the parent anew.
  ClassInfo* declareClass(std::string_view name, std::string_view parentName);
  ClassInfo* declareInterface(std::string_view name, std::string_view parentName,
                              std::string_view guid);
  void setAbstract(ClassInfo* cls, bool isAbstract = true);

  // "function Add(const S: string): Integer", "constructor Create(AOwner: TComponent)",
  // "class function X: Integer", "procedure Free".
  MethodInfo* declareMethod(ClassInfo* cls, std::string_view text, std::uint64_t bindingId = 0);
  // typeNames: the property type, then the index types, blank-separated
  // ("string Integer" for Strings[Index: Integer]: string).
  PropertyInfo* declareProperty(ClassInfo* cls, std::string_view name, std::string_view typeNames,
                                PropertyAccess access, std::uint64_t getterBindingId = 0,
                                std::uint64_t setterBindingId = 0);
  // Pascal form: "property Strings[Index: Integer]: string read write; default;"
  // ("read" / "write" / both, after the type).
  PropertyInfo* declarePropertyText(ClassInfo* cls, std::string_view text);
  void setDefaultProperty(ClassInfo* cls, std::string_view propertyName);

  // A whole class or interface in one text:
  //   "TStringList = class(TStrings) function Find(const S: string; var Index: Integer):
  //    Boolean; procedure Sort; property Sorted: Boolean read write; end"
  //   "IFoo = interface(IUnknown) ['{GUID}'] function Bar: Integer; end"
  // Members get binding id 0 (bind them by name or set the ids afterwards).
  ClassInfo* declareClassText(std::string_view text);

  // A host variable supplied by reference at run time.
  HostVariable* declareVariable(std::string_view name, std::string_view typeName,
                                std::uint64_t bindingId = 0);

  // Declarations made when first needed (a plug-in's whole Declare step).
  // `declare` runs at once against a stand-in that only notes the names it
  // declares (none of its texts is parsed), and for real, after the
  // on-demand declarations before it, the first time a lookup asks for one
  // of those names, a listing or another declaration needs this registry
  // complete, or declarePending() is called. A lookup of any other name
  // answers as it would after them, since they cannot change it.
  // Declaration errors of what is never declared are never reported.
  void declareOnDemand(std::function<void(DeclarationRegistry&)> declare);
  // The same for a step that declares at most `names` (its lookups are not
  // made until one of them is asked for).
  void declareOnDemand(std::initializer_list<std::string_view> names,
                       std::function<void(DeclarationRegistry&)> declare);
  // Makes the pending on-demand declarations now.
  void declarePending();
  bool hasPendingDeclarations() const { return onDemandPending_.load(std::memory_order_acquire); }
  // Whether a pending on-demand step may declare `name` (so that a lookup of
  // it makes them).
  bool declaresOnDemand(std::string_view name) const;

  // Resolves every pending name; true when all resolved. Idempotent; later
  // declarations make it run again. Once resolved and unchanged it only reads,
  // so compilations may share a resolved registry (and its parents).
  bool resolve();
  bool resolved() const { return pending_ == 0; }
  // Declaration errors (syntax errors at declare time, unresolved names after
  // resolve()): module = "declaration", text names the declaration text.
  const std::vector<Diagnostic>& errors() const { return errors_; }

  // Lookups (case-insensitive), this registry first, then the parent.
  const Type* findType(std::string_view name) const;
  const ExternalRoutine* findRoutine(std::string_view name) const;
  const ClassInfo* findClass(std::string_view name) const;
  const ExternalConstant* findConstant(std::string_view name) const;
  const HostVariable* findVariable(std::string_view name) const;
  // Enumeration members declared with enumeration types are constants too.

  // This registry's own symbols in declaration order (the on-demand
  // declarations made first).
  const std::vector<std::unique_ptr<ExternalRoutine>>& routines() const {
    completeOnDemand();
    return routines_;
  }
  const std::vector<std::unique_ptr<HostVariable>>& variables() const {
    completeOnDemand();
    return variables_;
  }
  const std::vector<std::unique_ptr<ClassInfo>>& classes() const {
    completeOnDemand();
    return classes_;
  }
  const std::vector<std::unique_ptr<ExternalConstant>>& constants() const {
    completeOnDemand();
    return constants_;
  }
  DeclarationRegistry* parent() const { return parent_; }
  TypeTable& types() {
    completeOnDemand();
    return *types_;
  }

private:
  friend struct RegistryResolver;
  struct OnDemand;
  // Runs the pending on-demand declarations unless they are running now.
  void completeOnDemand() const;
  void runOnDemand(bool resolveAfter);
  template <class Map, class Result>
  Result lookup(std::string_view name, Map DeclarationRegistry::*names,
                Result (DeclarationRegistry::*below)(std::string_view) const) const;
  // The stand-in's side of the declare calls: names only.
  ExternalRoutine* noteRoutine(std::string_view text);
  const Type* noteType(std::string_view name, std::string_view definition);
  ClassInfo* noteClassText(std::string_view text);
  MethodInfo* addMethod(ClassInfo* cls, std::unique_ptr<HeaderSyntax> header, std::string text,
                        std::uint64_t bindingId);
  PropertyInfo* addProperty(ClassInfo* cls, std::unique_ptr<PropertySyntax> syn, std::string text);
  DeclarationRegistry* parent_;
  std::unique_ptr<TypeTable> types_;
  std::vector<std::unique_ptr<ExternalRoutine>> routines_;
  std::vector<std::unique_ptr<HostVariable>> variables_;
  std::vector<std::unique_ptr<ClassInfo>> classes_;
  std::vector<std::unique_ptr<ExternalConstant>> constants_;
  std::unordered_map<std::string, const Type*> typeNames_;
  std::unordered_map<std::string, ExternalRoutine*> routineNames_;
  std::unordered_map<std::string, ClassInfo*> classNames_;
  std::unordered_map<std::string, ExternalConstant*> constantNames_;
  std::unordered_map<std::string, HostVariable*> variableNames_;
  std::vector<std::unique_ptr<DeclarationSyntax>> pendingSyntax_;
  std::size_t pending_ = 0;
  bool dirty_ = true;  // something was declared since the last resolve()
  std::vector<Diagnostic> syntaxErrors_;
  std::vector<Diagnostic> errors_;
  std::unique_ptr<OnDemand> onDemand_;
  std::atomic<bool> onDemandPending_{false};
  // Set on a stand-in: the registry whose on-demand declarations it notes
  // (looked up, past the stand-in's own names, without declaring them).
  DeclarationRegistry* notesFor_ = nullptr;
};

}  // namespace quorvix::script
