// The automation library: register, unregister.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "cli.h"
#include "platform/com/registry_file.h"
#include "platform/rtl/sysutils/codepage.h"

namespace quorvix::cli {
namespace {

// The automation library, for register and unregister: the one beside this
// program, else the one of its own prefix (../lib).
std::string findEventsLibrary() {
  const char* env = std::getenv("QUORVIX_EVENTS_LIBRARY");
  // An empty variable counts as not set. A path given this way is returned without a search or a
  // test, so a wrong one shows up when cmdRegister loads it.
  if (env && *env) return env;
  std::string self;
  char buf[4096];
  // readlink does not end the text with a zero, so its length is used to build the string. On
  // failure n is -1 and self stays empty.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) self.assign(buf, static_cast<std::size_t>(n));
  // The + 1 keeps the slash: /opt/q/bin/quorvix gives /opt/q/bin/, to which the folders below can
  // be added directly.
  const std::string dir = self.substr(0, self.rfind('/') + 1);
  std::vector<std::string> tried;
  // The order is the preference: the program's own folder comes before the library folders, and in
  // each the name with the version comes before the plain one. The first readable file ends the
  // search.
  for (const char* folder : {"", QUORVIX_BIN_TO_LIB "/", "../lib/", "../lib64/"}) {
    for (const char* name : {"libquorvix_events.so.1", "libquorvix_events.so"}) {
      tried.push_back(dir + folder + name);
      if (::access(tried.back().c_str(), R_OK) == 0) return tried.back();
    }
  }
  // The loops have added every candidate by now, so front() exists; it is the first name beside
  // the program.
  throw CommandFailed{"The automation library was not found (set QUORVIX_EVENTS_LIBRARY); looked for " +
                      tried.front() + " and in " + dir + QUORVIX_BIN_TO_LIB + "/, " + dir + "../lib/, " + dir +
                      "../lib64/"};
}

// The module's own error information (its copy of the layer keeps it).
std::string moduleErrorText(void* module) {
  using GetErrorInfoFn = HRESULT (*)(ULONG, IErrorInfo**);
  using FreeFn = void (*)(BSTR);
  // The functions are looked up in the loaded module because error information is kept per copy of
  // the layer. This program's own GetErrorInfo would not see what the library has set.
  auto getErrorInfo = reinterpret_cast<GetErrorInfoFn>(::dlsym(module, "GetErrorInfo"));
  auto freeString = reinterpret_cast<FreeFn>(::dlsym(module, "SysFreeString"));
  IErrorInfo* info = nullptr;
  // GetErrorInfo answers S_FALSE when there is no error object. That is a success code too, so the
  // test is for S_OK exactly. An empty result makes the caller use its own wording.
  if (!getErrorInfo || !freeString || getErrorInfo(0, &info) != S_OK || !info) return {};
  BSTR description = nullptr;
  std::string text;
  if (SUCCEEDED(info->GetDescription(&description)) && description) {
    text = Utf16ToAnsi(std::u16string_view(description));
    // The description belongs to the caller and is freed by the module that allocated it, after
    // the text has been copied.
    freeString(description);
  }
  // GetErrorInfo hands over a reference, which is given back here.
  info->Release();
  return text;
}

int cmdRegister(const Options& o, bool reg) {
  noPositionals(o);
  const bool system = o.values.count("--system") > 0;
  const std::string* r = o.one("--registry");
  if (system && r) throw UsageError{"give either --registry or --system"};
  // The choice goes into the environment, which a library loaded into this process shares. It must
  // be set before RegistryFileName is asked and before the library is loaded. The final 1 lets the
  // option replace a variable that is already set.
  if (r) ::setenv("QUORVIX_REGISTRY", r->c_str(), 1);
  if (system) ::setenv("QUORVIX_REGISTRY", com::SystemRegistryFileName().c_str(), 1);
  const std::string file = com::RegistryFileName();
  // Unregistering looks for the entry first. When there is none, the command succeeds without
  // searching for the library, so it also works after the library has been removed.
  if (!reg) {
    std::string path;
    const std::string key = "CLSID\\" + com::GuidToString(CLSID_Quorvix) + "\\InprocServer32";
    if (!com::RegistryReadValueFrom(file, key, com::kRegistryDefaultValue, path)) {
      if (!o.quiet) std::fprintf(stderr, "not registered in %s: nothing to remove\n", file.c_str());
      return kExitOk;
    }
  }
  const std::string lib = findEventsLibrary();
  // RTLD_NOW resolves the library's symbols at once, so a missing dependency is reported here and
  // not in the middle of the registration. RTLD_LOCAL keeps its symbols apart from those of this
  // program.
  void* h = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) throw CommandFailed{std::string("Cannot load ") + lib + ": " + ::dlerror()};
  using EntryFn = std::int32_t (*)();
  auto fn = reinterpret_cast<EntryFn>(::dlsym(h, reg ? "DllRegisterServer" : "DllUnregisterServer"));
  if (!fn) throw CommandFailed{lib + " does not export the registration entry points"};
  std::int32_t hr = fn();
  // A negative HRESULT is a failure; 0 and positive codes count as success. The code is printed as
  // unsigned hexadecimal, so -2147467259 appears as 0x80004005.
  if (hr < 0) {
    char text[64];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    const std::string why = moduleErrorText(h);
    throw CommandFailed{std::string(reg ? "Registration" : "Unregistration") + " failed (" + text + "): " +
                        (why.empty() ? "the registry file " + file + " was not changed" : why)};
  }
  // The confirmation goes to stderr like the other notices here, which leaves standard output
  // empty.
  if (!o.quiet) std::fprintf(stderr, "%s %s in %s\n", reg ? "registered" : "unregistered", lib.c_str(), file.c_str());
  return kExitOk;
}

}  // namespace

std::vector<Command> registrationCommands() {
  const std::string group = "Automation library";
  // Both commands share cmdRegister, and the small functions at the end of each entry only fix its
  // direction: true registers, false removes.
  return {
      {"register", group, "register the automation server in the registry file",
       "usage: quorvix register [--registry FILE | --system]\n"
       "Registers the automation library (class, ProgID, threading model, module path) in the\n"
       "registry file: FILE, else $QUORVIX_REGISTRY, else ~/.config/quorvix/registry.ini;\n"
       "--system: the system-wide file every account reads after its own\n"
       "($QUORVIX_SYSTEM_REGISTRY, else /etc/quorvix/registry.ini).\n"
       "The library is found at $QUORVIX_EVENTS_LIBRARY, beside this program, or in the library\n"
       "folder of its prefix (../lib).\n",
       {"--registry"},
       {},
       {"--system"},
       [](const Options& o) { return cmdRegister(o, true); }},
      {"unregister", group, "remove its registration",
       "usage: quorvix unregister [--registry FILE | --system]\n"
       "Removes the registration that 'register' writes (a file left without keys is removed);\n"
       "says so when there was none.\n",
       {"--registry"},
       {},
       {"--system"},
       [](const Options& o) { return cmdRegister(o, false); }},
  };
}

}  // namespace quorvix::cli
