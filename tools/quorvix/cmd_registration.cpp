// The automation library: register, unregister.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cli.h"

namespace quorvix::cli {
namespace {

// The automation library, for register and unregister.
std::string findEventsLibrary() {
  const char* env = std::getenv("QUORVIX_EVENTS_LIBRARY");
  if (env && *env) return env;
  std::string self;
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) self.assign(buf, static_cast<std::size_t>(n));
  std::string dir = self.substr(0, self.rfind('/') + 1);
  for (const std::string& candidate :
       {dir + "libquorvix_events.so", dir + "../lib/libquorvix_events.so", dir + "../lib64/libquorvix_events.so"}) {
    if (::access(candidate.c_str(), R_OK) == 0) return candidate;
  }
#ifdef QUORVIX_EVENTS_BUILD_PATH
  if (::access(QUORVIX_EVENTS_BUILD_PATH, R_OK) == 0) return QUORVIX_EVENTS_BUILD_PATH;
#endif
  throw CommandFailed{"The automation library libquorvix_events.so was not found (set QUORVIX_EVENTS_LIBRARY)."};
}

int cmdRegister(const Options& o, bool reg) {
  noPositionals(o);
  if (const std::string* r = o.one("--registry")) ::setenv("QUORVIX_REGISTRY", r->c_str(), 1);
  const std::string lib = findEventsLibrary();
  void* h = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) throw CommandFailed{std::string("Cannot load ") + lib + ": " + ::dlerror()};
  using EntryFn = std::int32_t (*)();
  auto fn = reinterpret_cast<EntryFn>(::dlsym(h, reg ? "DllRegisterServer" : "DllUnregisterServer"));
  if (!fn) throw CommandFailed{lib + " does not export the registration entry points"};
  std::int32_t hr = fn();
  if (hr < 0) {
    char text[64];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    throw CommandFailed{std::string(reg ? "Registration" : "Unregistration") + " failed with " + text};
  }
  if (!o.quiet) std::fprintf(stderr, "%s %s\n", reg ? "registered" : "unregistered", lib.c_str());
  return kExitOk;
}

}  // namespace

std::vector<Command> registrationCommands() {
  const std::string group = "Automation library";
  return {
      {"register", group, "register the automation server in the registry file",
       "usage: quorvix register [--registry FILE]\n"
       "Registers the automation library (class, ProgID, threading model, module path) in the\n"
       "registry file: FILE, else $QUORVIX_REGISTRY, else ~/.config/quorvix/registry.ini.\n"
       "The library is found at $QUORVIX_EVENTS_LIBRARY, beside this program, in ../lib, or in\n"
       "the build tree it was built in.\n",
       {"--registry"},
       {},
       {},
       [](const Options& o) { return cmdRegister(o, true); }},
      {"unregister", group, "remove its registration",
       "usage: quorvix unregister [--registry FILE]\n"
       "Removes the registration that 'register' writes.\n",
       {"--registry"},
       {},
       {},
       [](const Options& o) { return cmdRegister(o, false); }},
  };
}

}  // namespace quorvix::cli
