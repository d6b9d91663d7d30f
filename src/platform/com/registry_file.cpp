/*
 * Maps ProgIDs and CLSIDs to server modules through ini files and creates objects from them. Reads
 * try the user's file first and the system file second; writes go to the user's file only, as a
 * load, change and store under a folder lock. Creation turns the given text into a CLSID, tries
 * the built-in classes, then reads the module path stored under that CLSID, loads the module and
 * asks its class factory for the object. Exceptions are turned into HRESULTs in the Hr functions
 * and in QvxCreateInstance.
 */
#include "platform/com/registry_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

#include "platform/com/builtin_classes.h"
#include "platform/com/errorinfo.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/inifile.h"
#include "platform/rtl/classes/paths.h"
#include "platform/rtl/sysutils/codepage.h"
#include "platform/rtl/sysutils/format.h"
#include "platform/rtl/sysutils/strings.h"

namespace quorvix::com {

namespace {

std::string envValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// HOME wins; without it the user database is asked. The result is empty when neither names a
// folder, and callers must check for that.
std::string homeFolder() {
  std::string home = envValue("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string sysReason(int err) { return std::string(std::strerror(err)); }

// Holds an exclusive lock on the registry file's folder for one
// read-modify-write: nothing is left beside the file.
class TRegistryLock {
public:
  // Creates the folder if needed, since it is the folder that gets locked. Each instance opens its
  // own descriptor, and flock belongs to that open, so two threads of one process exclude each
  // other just as two processes do.
  explicit TRegistryLock(const std::string& fileName) {
    std::string dir = ExtractFileDir(fileName);
    if (dir.empty()) dir = ".";
    if (!DirectoryExists(dir) && !ForceDirectories(dir))
      throw ERegistryError(Format("Cannot create the folder of the registry file %s: %s", {fileName, sysReason(errno)}));
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
      throw ERegistryError(Format("Cannot open the folder of the registry file %s: %s", {fileName, sysReason(errno)}));
    while (::flock(fd_, LOCK_EX) != 0) {
      // A signal may interrupt the wait; only other errors end it.
      if (errno != EINTR) {
        // Saved first because close may overwrite errno before the message is built.
        const int err = errno;
        ::close(fd_);
        throw ERegistryError(Format("Cannot lock the registry file %s: %s", {fileName, sysReason(err)}));
      }
    }
  }
  ~TRegistryLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  TRegistryLock(const TRegistryLock&) = delete;
  TRegistryLock& operator=(const TRegistryLock&) = delete;

private:
  int fd_ = -1;
};

// The registry text; a missing file is empty, an unreadable one an error.
std::unique_ptr<TMemIniFile> loadRegistry(const std::string& fileName) {
  auto ini = TMemIniFile::FromText("");
  if (!FileExists(fileName)) return ini;
  try {
    ini->SetText(ReadFileBytes(fileName));
  } catch (const Exception& e) {
    throw ERegistryError(Format("Cannot read the registry file %s: %s", {fileName, e.Message()}));
  }
  return ini;
}

// A registry left without keys is removed rather than kept empty.
void storeRegistry(const std::string& fileName, const TMemIniFile& ini) {
  try {
    TStringList sections;
    ini.ReadSections(sections);
    if (sections.Count() == 0) {
      // A file that is already gone counts as removed.
      if (::unlink(fileName.c_str()) != 0 && errno != ENOENT)
        throw ERegistryError(Format("Cannot remove the empty registry file %s: %s", {fileName, sysReason(errno)}));
      return;
    }
    WriteFileBytes(fileName, ini.Text());
  } catch (const Exception& e) {
    throw ERegistryError(Format("Cannot write the registry file %s: %s", {fileName, e.Message()}));
  }
}

// Matches the key itself and everything below it, ignoring case. For the key "Demo.App" (8
// characters), "demo.app" and "Demo.App\Clsid" match, while "Demo.App.1" does not: its character
// at index 8 is a dot, not a backslash.
bool isKeyOrSubkey(std::string_view section, std::string_view key) {
  if (section.size() < key.size() || !SameText(section.substr(0, key.size()), key)) return false;
  return section.size() == key.size() || section[key.size()] == '\\';
}

bool deleteKeys(TMemIniFile& ini, const std::vector<std::string>& keys) {
  TStringList sections;
  // The names are collected before anything is erased, so the loop index is not disturbed by the
  // removals.
  ini.ReadSections(sections);
  bool any = false;
  for (int i = 0; i < sections.Count(); ++i) {
    const std::string& section = sections[i];
    for (const std::string& key : keys) {
      if (isKeyOrSubkey(section, key)) {
        ini.EraseSection(section);
        any = true;
        break;
      }
    }
  }
  return any;
}

std::string clsidKey(const CLSID& clsid) { return "CLSID\\" + GuidToString(clsid); }

HRESULT failWith(const TServerRegistration& reg, const std::string& message) noexcept {
  return SetAnsiErrorInfo(SELFREG_E_CLASS, reg.clsid, reg.progId, message);
}

}  // namespace

// QUORVIX_REGISTRY is taken as it stands. Otherwise an absolute XDG_CONFIG_HOME is the base, and a
// relative or empty one is ignored in favour of .config in the home folder: with HOME=/home/demo
// the result is /home/demo/.config/quorvix/registry.ini.
std::string RegistryFileName() {
  std::string explicitName = envValue("QUORVIX_REGISTRY");
  if (!explicitName.empty()) return explicitName;
  std::string config = envValue("XDG_CONFIG_HOME");
  if (config.empty() || config.front() != '/') {
    std::string home = homeFolder();
    if (home.empty()) throw ERegistryError("No registry file: neither QUORVIX_REGISTRY nor HOME is set");
    config = IncludeTrailingPathDelimiter(home) + ".config";
  }
  return IncludeTrailingPathDelimiter(config) + "quorvix/registry.ini";
}

std::string SystemRegistryFileName() {
  std::string explicitName = envValue("QUORVIX_SYSTEM_REGISTRY");
  return explicitName.empty() ? std::string("/etc/quorvix/registry.ini") : explicitName;
}

bool RegistryReadValueFrom(const std::string& fileName, std::string_view key, std::string_view name,
                           std::string& value) {
  auto ini = loadRegistry(fileName);
  // Asked separately so that a stored empty value is told apart from a missing one; value stays
  // untouched when nothing is found.
  if (!ini->ValueExists(key, name)) return false;
  value = ini->ReadString(key, name, "");
  return true;
}

bool RegistryReadValue(std::string_view key, std::string_view name, std::string& value) {
  // A service account without a home still finds the system-wide class.
  std::string user;
  try {
    user = RegistryFileName();
  } catch (const ERegistryError&) {
  }
  // A value in the user's file hides the system's, even when it is empty. If the user's file
  // exists but cannot be read, the exception passes through and the system file is not consulted.
  if (!user.empty() && RegistryReadValueFrom(user, key, name, value)) return true;
  const std::string system = SystemRegistryFileName();
  // When both names are equal the file was already searched above.
  return system != user && RegistryReadValueFrom(system, key, name, value);
}

void RegistryWriteValues(const std::vector<TRegistryValue>& values) {
  std::string fileName = RegistryFileName();
  // The lock must come before the load. Otherwise two writers could start from the same text and
  // the later store would lose the other's values.
  TRegistryLock lock(fileName);
  auto ini = loadRegistry(fileName);
  try {
    // Changes are made in memory, so if one value is refused, none of them reaches the file.
    for (const TRegistryValue& v : values) ini->WriteString(v.key, v.name, v.value);
  } catch (const EIniFileException& e) {
    throw ERegistryError(e.Message());
  }
  storeRegistry(fileName, *ini);
}

bool RegistryDeleteKeys(const std::vector<std::string>& keys) {
  std::string fileName = RegistryFileName();
  // Checked before locking, because the lock would create a missing folder just to find nothing to
  // delete.
  if (!FileExists(fileName)) return false;
  TRegistryLock lock(fileName);
  auto ini = loadRegistry(fileName);
  if (!deleteKeys(*ini, keys)) return false;
  storeRegistry(fileName, *ini);
  return true;
}

// Links the class in both directions: the ProgID leads to the CLSID and the CLSID back to the
// ProgID. Creation depends on two of these entries, the ProgID's Clsid and the default value of
// InprocServer32.
std::vector<TRegistryValue> RegistrationValues(const TServerRegistration& reg) {
  const std::string clsid = clsidKey(reg.clsid);
  const std::string def(kRegistryDefaultValue);
  // No short names on Linux: the module's full path is written as it is.
  return {
      {clsid, def, reg.className},
      {clsid + "\\InprocServer32", def, reg.modulePath},
      {clsid + "\\InprocServer32", "ThreadingModel", reg.threadingModel},
      {reg.progId, def, reg.className},
      {reg.progId + "\\Clsid", def, GuidToString(reg.clsid)},
      {clsid + "\\ProgID", def, reg.progId},
      {clsid + "\\Version", def, reg.version},
      {clsid + "\\TypeLib", def, GuidToString(reg.libid)},
  };
}

void RegisterServer(const TServerRegistration& reg) {
  if (reg.modulePath.empty()) throw ERegistryError("The module's path is unknown");
  RegistryWriteValues(RegistrationValues(reg));
}

void UnregisterServer(const TServerRegistration& reg) {
  std::string fileName = RegistryFileName();
  if (!FileExists(fileName)) return;
  TRegistryLock lock(fileName);
  auto ini = loadRegistry(fileName);
  std::vector<std::string> keys{clsidKey(reg.clsid)};
  std::string progIdClsid = ini->ReadString(reg.progId + "\\Clsid", kRegistryDefaultValue, "");
  GUID named;
  // The ProgID's keys go only if they name no CLSID or this one. If another class has since taken
  // over the ProgID, or its CLSID text cannot be parsed, they stay and only this class's CLSID
  // keys are removed.
  if (progIdClsid.empty() || (TryStringToGuid(progIdClsid, named) && named == reg.clsid)) keys.push_back(reg.progId);
  if (deleteKeys(*ini, keys)) storeRegistry(fileName, *ini);
}

HRESULT RegisterServerHr(const TServerRegistration& reg) noexcept {
  try {
    RegisterServer(reg);
    return S_OK;
  } catch (const Exception& e) {
    return failWith(reg, e.Message());
  } catch (const std::exception& e) {
    return failWith(reg, e.what());
  }
}

HRESULT UnregisterServerHr(const TServerRegistration& reg) noexcept {
  try {
    UnregisterServer(reg);
    return S_OK;
  } catch (const Exception& e) {
    return failWith(reg, e.Message());
  } catch (const std::exception& e) {
    return failWith(reg, e.what());
  }
}

// Returns the path of the module containing address, or an empty string if it is unknown. For a
// module loaded as "./lib/libdemo.so", the last slash is at 5, so "./lib" is resolved, say to
// /opt/demo/lib, and the result is /opt/demo/lib/libdemo.so. If the folder cannot be resolved, the
// name is returned as loaded.
std::string ModuleFileName(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return {};
  // The folder resolved, the name as loaded: a module loaded by its soname
  // link stays registered across a patch release.
  std::string loaded = info.dli_fname;
  const std::size_t slash = loaded.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : loaded.substr(0, slash);
  // A module directly under the root, such as "/libdemo.so", leaves an empty folder part.
  if (dir.empty()) dir = "/";
  char resolved[PATH_MAX];
  if (!::realpath(dir.c_str(), resolved)) return loaded;
  std::string full = resolved;
  if (full.back() != '/') full += '/';
  return full + loaded.substr(slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace quorvix::com

namespace {

using namespace quorvix;
using namespace quorvix::com;

constexpr std::string_view kCreateSource = "QvxCreateInstance";

std::u16string_view oleView(const OLECHAR* s) {
  std::size_t n = 0;
  while (s[n]) ++n;
  return {s, n};
}

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

// Modules stay loaded for the life of the process: objects they made may
// outlive any creation call.
GetClassObjectFn loadModule(const std::string& path, HRESULT& hr) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  dlerror();
  // RTLD_NOW binds every symbol at load, so an unresolved function is reported here instead of
  // failing at its first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW);
  if (!handle) {
    const char* why = dlerror();
    hr = SetAnsiErrorInfo(QVX_E_MODNOTFOUND, GUID_NULL, kCreateSource,
                          Format("Cannot load %s: %s", {path, Utf8ToAnsi(why ? why : "")}));
    return nullptr;
  }
  void* sym = dlsym(handle, "DllGetClassObject");
  if (!sym) {
    hr = SetAnsiErrorInfo(QVX_E_PROCNOTFOUND, GUID_NULL, kCreateSource,
                          Format("%s has no DllGetClassObject", {path}));
    return nullptr;
  }
  return reinterpret_cast<GetClassObjectFn>(sym);
}

HRESULT createInstance(const OLECHAR* name, const GUID* iid, void** out) {
  std::u16string_view text = oleView(name);
  CLSID clsid;
  // A leading brace decides that the text is a CLSID. Malformed text of that kind is refused at
  // once and not looked up as a ProgID.
  if (!text.empty() && text.front() == u'{') {
    if (!TryStringToGuid(text, clsid)) return CO_E_CLASSSTRING;
  } else if (FindBuiltinClass(text, clsid)) {
    // Built-in classes come before the registry file.
  } else {
    if (text.empty()) return CO_E_CLASSSTRING;
    std::string value;
    if (!RegistryReadValue(Utf16ToAnsi(text) + "\\Clsid", kRegistryDefaultValue, value) ||
        !TryStringToGuid(Trim(value), clsid))
      return REGDB_E_CLASSNOTREG;
  }
  // Also reached with a CLSID read from the registry, so a registered ProgID can lead to a
  // built-in class. Once a built-in class has the CLSID its result is final: a failure does not
  // fall back to a module.
  if (HRESULT hr = E_UNEXPECTED; CreateBuiltinInstance(clsid, *iid, out, hr)) return hr;
  std::string path;
  if (!RegistryReadValue("CLSID\\" + GuidToString(clsid) + "\\InprocServer32", kRegistryDefaultValue, path) ||
      path.empty())
    return REGDB_E_CLASSNOTREG;
  HRESULT hr = E_UNEXPECTED;
  GetClassObjectFn getClassObject = loadModule(path, hr);
  if (!getClassObject) return hr;
  IClassFactory* factory = nullptr;
  hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (!factory) return E_UNEXPECTED;
  // The factory is the module's own object: called through the C view.
  hr = CVtbl<IClassFactoryVtbl>(factory).CreateInstance(factory, nullptr, *iid, out);
  // The factory is needed for this one call only; the created object carries its own reference.
  UnknownRelease(factory);
  return hr;
}

}  // namespace

// No exception may cross this C boundary. The out pointer is nulled before the other arguments are
// checked, so early failures leave it null. An Exception, such as an unreadable registry file,
// also leaves its message in the thread's error info.
extern "C" HRESULT QvxCreateInstance(const OLECHAR* progIdOrClsid, const GUID* iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!progIdOrClsid || !iid) return E_INVALIDARG;
  try {
    return createInstance(progIdOrClsid, iid, out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const Exception& e) {
    return SetAnsiErrorInfo(REGDB_E_READREGDB, GUID_NULL, kCreateSource, e.Message());
  } catch (...) {
    return E_UNEXPECTED;
  }
}
