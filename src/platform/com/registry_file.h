#pragma once
// The registry file that stands in for HKEY_CLASSES_ROOT: an ini file whose
// sections are key paths as Windows writes them ("CLSID\{...}\InprocServer32")
// and whose entries are the keys' values, "@" naming the default value.
// The user's file lives at $QUORVIX_REGISTRY, else
// $XDG_CONFIG_HOME/quorvix/registry.ini, else ~/.config/quorvix/registry.ini;
// the system-wide one at $QUORVIX_SYSTEM_REGISTRY, else
// /etc/quorvix/registry.ini, and is read after the user's. Every change is
// one read-modify-write under a lock on the file's folder and replaces the
// file atomically (a change that leaves no key removes the file); a registry
// file that exists but cannot be read is never overwritten.

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com.h"
#include "platform/rtl/exception.h"

namespace quorvix::com {

QUORVIX_EXCEPTION(ERegistryError, Exception);

inline constexpr std::string_view kRegistryDefaultValue = "@";

// The file changes go to (the user's).
std::string RegistryFileName();
// The system-wide file, read after the user's.
std::string SystemRegistryFileName();

struct TRegistryValue {
  std::string key;
  std::string name;  // kRegistryDefaultValue for the key's default value
  std::string value;
};

// From the user's file, else from the system-wide one. False when the key or
// the value is missing in both (or there is no registry file). ERegistryError
// when a file exists but cannot be read.
bool RegistryReadValue(std::string_view key, std::string_view name, std::string& value);
// The same, from fileName only.
bool RegistryReadValueFrom(const std::string& fileName, std::string_view key, std::string_view name,
                           std::string& value);
// Writes all values in one replacement of the file, creating it and its folder.
void RegistryWriteValues(const std::vector<TRegistryValue>& values);
// Removes each key with its subkeys; false when none of them existed.
bool RegistryDeleteKeys(const std::vector<std::string>& keys);

// What registration of an in-process server writes.
struct TServerRegistration {
  CLSID clsid;
  std::string className;       // default value of CLSID\{clsid} and of the ProgID
  std::string progId;
  std::string version;
  GUID libid;
  std::string threadingModel;
  std::string modulePath;      // InprocServer32
};

// The values RegisterServer writes, in the order of the registration table.
std::vector<TRegistryValue> RegistrationValues(const TServerRegistration& reg);
// Writes them (ERegistryError on failure).
void RegisterServer(const TServerRegistration& reg);
// Removes CLSID\{clsid} with its subkeys and the ProgID key with its
// subkeys; the ProgID is left alone when it now names another class.
void UnregisterServer(const TServerRegistration& reg);
// The same, answering S_OK, or SELFREG_E_CLASS with the thread's error info
// set (the registry file's problem as the description).
HRESULT RegisterServerHr(const TServerRegistration& reg) noexcept;
HRESULT UnregisterServerHr(const TServerRegistration& reg) noexcept;

// The full path of the loaded module (shared library or executable) that
// contains address; empty when it cannot be told.
std::string ModuleFileName(const void* address);

}  // namespace quorvix::com
