/*
 * Keeps a process-wide table of COM classes implemented inside the program and creates objects
 * from it. RegisterBuiltinClass fills the table, FindBuiltinClass turns a ProgID into a CLSID, and
 * CreateBuiltinInstance takes that CLSID and runs the stored factory. One mutex guards the table
 * and is released before a factory runs.
 */
#include "platform/com/builtin_classes.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/errorinfo.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/codepage.h"

namespace quorvix::com {

namespace {

struct TBuiltinClass {
  std::u16string progId;
  CLSID clsid;
  // Shared, so a creation under way keeps its factory even if the class is registered again
  // meanwhile.
  std::shared_ptr<const TClassFactory::CreateFunc> create;
};

struct TBuiltinTable {
  std::mutex mutex;
  std::vector<TBuiltinClass> classes;  // a handful: a scan is enough
};

TBuiltinTable& table() {
  static TBuiltinTable* t = new TBuiltinTable;  // outlives objects destroyed at exit
  return *t;
}

}  // namespace

void RegisterBuiltinClass(std::u16string_view progId, const CLSID& clsid, TClassFactory::CreateFunc create) {
  auto shared = std::make_shared<const TClassFactory::CreateFunc>(std::move(create));
  TBuiltinTable& t = table();
  std::lock_guard lock(t.mutex);
  for (TBuiltinClass& c : t.classes) {
    // Registering a known name again replaces its entry in place, whatever its letter case.
    if (SameNameNoCase(c.progId, progId)) {
      c.clsid = clsid;
      c.create = std::move(shared);
      return;
    }
  }
  t.classes.push_back({std::u16string(progId), clsid, std::move(shared)});
}

bool FindBuiltinClass(std::u16string_view progId, CLSID& clsid) {
  TBuiltinTable& t = table();
  std::lock_guard lock(t.mutex);
  for (const TBuiltinClass& c : t.classes) {
    if (SameNameNoCase(c.progId, progId)) {
      clsid = c.clsid;
      return true;
    }
  }
  return false;
}

bool CreateBuiltinInstance(const CLSID& clsid, REFIID riid, void** ppv, HRESULT& hr) noexcept {
  std::shared_ptr<const TClassFactory::CreateFunc> create;
  std::u16string progId;
  try {
    TBuiltinTable& t = table();
    std::lock_guard lock(t.mutex);
    // Searched from the end, so of several names sharing a CLSID the entry added last supplies the
    // factory.
    for (auto it = t.classes.rbegin(); it != t.classes.rend(); ++it) {
      if (it->clsid == clsid) {
        create = it->create;
        progId = it->progId;
        break;
      }
    }
  } catch (...) {
    hr = E_UNEXPECTED;
    return true;
  }
  // False means the class is not built in and hr is untouched; true means hr holds the outcome,
  // even a failure.
  if (!create) return false;
  if (!ppv) {
    hr = E_POINTER;
    return true;
  }
  *ppv = nullptr;
  // Created outside the lock: a factory may itself create built-in objects.
  try {
    IUnknown* object = (*create)();
    if (!object) {
      hr = E_UNEXPECTED;
      return true;
    }
    hr = QueryAndRelease(object, riid, ppv);
  } catch (const std::bad_alloc&) {
    // Exceptions must not cross this noexcept function, so each kind becomes an HRESULT.
    hr = E_OUTOFMEMORY;
  } catch (const Exception& e) {
    hr = SetErrorInfoFor(E_UNEXPECTED, {clsid, progId, AnsiToUtf16(e.Message()), {}, 0});
  } catch (const std::exception& e) {
    hr = SetAnsiErrorInfo(E_UNEXPECTED, clsid, "", e.what());
  } catch (...) {
    hr = E_UNEXPECTED;
  }
  return true;
}

}  // namespace quorvix::com
