/*
 * Gives scripts a TStringList class by declaring its members to the engine and binding each to a
 * native function under a matching name. Calls reach the list through the object pointer in the
 * handle, which Free sets to null once it has deleted the list. Lists created by scripts are
 * recorded in one set shared by the whole process, which is how Free tells them from lists owned
 * by the host.
 */
#include "host/zelScriptStringList.h"

#include <mutex>
#include <unordered_set>

#include "platform/script/library/marshal.h"

namespace quorvix {

namespace {

using script::ObjRef;

// Each entry points to its parent, so the chain runs from TStringList through TStrings to TObject.
// InstallScriptStringList declares the same names to the engine.
const script::HostClass kObjectClass{"TObject", nullptr};
const script::HostClass kStringsClass{"TStrings", &kObjectClass};
const script::HostClass kStringListClass{"TStringList", &kStringsClass};

// Lists made by scripts: only these are freed by Free.
std::mutex gMadeMutex;
// Call this with gMadeMutex held and keep the lock while using the reference; the set itself has
// no protection. It is built on first use.
std::unordered_set<const TStringList*>& made() {
  static std::unordered_set<const TStringList*> set;
  return set;
}

// The way in for the bound members other than Create and Free: a null handle, or one emptied by
// Free, raises a script error here instead of a null dereference.
TStringList& list(ObjRef* o) {
  TStringList* l = ScriptStringListOf(o);
  if (!l) throw Exception("Access violation: the string list was freed");
  return *l;
}

}  // namespace

const script::HostClass& ScriptStringListClass() { return kStringListClass; }

// The cast does not check the class, so the handle must refer to a TStringList. Null stands for
// both a missing handle and a freed list.
TStringList* ScriptStringListOf(const script::ObjRef* handle) {
  return handle && handle->object ? static_cast<TStringList*>(handle->object) : nullptr;
}

bool InstallScriptStringList(script::ScriptEngine& engine) {
  script::DeclarationRegistry& D = engine.Declarations();
  // If the class is already declared, by an earlier install or otherwise, nothing is added and the
  // caller gets false.
  if (D.findClass("TStringList")) return false;
  script::RoutineRegistry& R = engine.Routines();
  // The ancestors may exist already, so only absent ones are declared, parent first because
  // TStrings names TObject.
  if (!D.findClass("TObject")) D.declareClass("TObject", "");
  if (!D.findClass("TStrings")) D.declareClass("TStrings", "TObject");
  script::ClassInfo* cls = D.declareClass("TStringList", "TStrings");
  D.declareMethod(cls, "constructor Create");
  D.declareMethod(cls, "procedure Free");
  D.declareMethod(cls, "function Add(const S: string): Integer");
  D.declareMethod(cls, "procedure Clear");
  D.declareMethod(cls, "procedure Delete(Index: Integer)");
  D.declareMethod(cls, "procedure Insert(Index: Integer; const S: string)");
  D.declareMethod(cls, "function IndexOf(const S: string): Integer");
  D.declareMethod(cls, "function IndexOfName(const Name: string): Integer");
  // A readable property needs a binding ending in ":get" and a writable one also ":set", so Count
  // and Names have only the first. Strings is the default property: list[0] in a script reaches
  // "TStringList.Strings:get" with index 0.
  D.declarePropertyText(cls, "property Count: Integer read");
  D.declarePropertyText(cls, "property Text: string read write");
  D.declarePropertyText(cls, "property CommaText: string read write");
  D.declarePropertyText(cls, "property Strings[Index: Integer]: string read write; default;");
  D.declarePropertyText(cls, "property Names[Index: Integer]: string read");
  D.declarePropertyText(cls, "property Values[const Name: string]: string read write");

  using script::bindNative;
  bindNative(R, "TStringList.Create", []() -> ObjRef* {
    auto* l = new TStringList();
    {
      std::lock_guard lock(gMadeMutex);
      // Without this record Free would take the list for the host's and never delete it.
      made().insert(l);
    }
    return script::objNew(l, &kStringListClass);
  });
  bindNative(R, "TStringList.Free", [](ObjRef* o) {
    TStringList* l = ScriptStringListOf(o);
    // Freeing a null or already emptied handle does nothing, unlike the other members, which raise
    // through list().
    if (!l) return;
    {
      std::lock_guard lock(gMadeMutex);
      // Lookup and removal are one step under the lock, so a recorded list is claimed for deletion
      // once. A count of 0 leaves both list and handle usable.
      if (made().erase(l) == 0) return;  // the host's own list
    }
    delete l;
    // Later calls through this handle now raise in list() instead of touching deleted memory.
    o->object = nullptr;
  });
  // The casts on results match the 32-bit Integer in the declarations.
  bindNative(R, "TStringList.Add", [](ObjRef* o, std::string_view s) { return static_cast<std::int32_t>(list(o).Add(std::string(s))); });
  bindNative(R, "TStringList.Clear", [](ObjRef* o) { list(o).Clear(); });
  bindNative(R, "TStringList.Delete", [](ObjRef* o, std::int32_t i) { list(o).Delete(i); });
  bindNative(R, "TStringList.Insert", [](ObjRef* o, std::int32_t i, std::string_view s) { list(o).Insert(i, std::string(s)); });
  bindNative(R, "TStringList.IndexOf", [](ObjRef* o, std::string_view s) { return static_cast<std::int32_t>(list(o).IndexOf(s)); });
  bindNative(R, "TStringList.IndexOfName",
             [](ObjRef* o, std::string_view s) { return static_cast<std::int32_t>(list(o).IndexOfName(s)); });
  bindNative(R, "TStringList.Count:get", [](ObjRef* o) { return static_cast<std::int32_t>(list(o).Count()); });
  bindNative(R, "TStringList.Text:get", [](ObjRef* o) { return list(o).Text(); });
  bindNative(R, "TStringList.Text:set", [](ObjRef* o, std::string_view s) { list(o).SetText(s); });
  bindNative(R, "TStringList.CommaText:get", [](ObjRef* o) { return list(o).CommaText(); });
  bindNative(R, "TStringList.CommaText:set", [](ObjRef* o, std::string_view s) { list(o).SetCommaText(s); });
  bindNative(R, "TStringList.Strings:get", [](ObjRef* o, std::int32_t i) { return list(o).Strings(i); });
  bindNative(R, "TStringList.Strings:set",
             [](ObjRef* o, std::int32_t i, std::string_view s) { list(o).SetStrings(i, std::string(s)); });
  bindNative(R, "TStringList.Names:get", [](ObjRef* o, std::int32_t i) { return list(o).Names(i); });
  bindNative(R, "TStringList.Values:get", [](ObjRef* o, std::string_view n) { return list(o).Values(n); });
  bindNative(R, "TStringList.Values:set",
             [](ObjRef* o, std::string_view n, std::string_view v) { list(o).SetValues(n, v); });
  D.resolve();
  return true;
}

}  // namespace quorvix
