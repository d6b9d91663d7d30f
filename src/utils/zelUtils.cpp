/*
 * Keeps the application folder, resolves names against it, and offers helpers for files,
 * Windows-1252 text and the network wait. The folder is one process-wide string, first filled from
 * the environment or the executable's location. GetAppFolder checks that it exists before
 * ExpandAppPath and FindInAppFolder build on it. The string has no lock, so it must be set, reset
 * or cleared while no other thread uses it.
 */
#include "utils/zelUtils.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <string>

#include "errors/zelException.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/paths.h"
#include "platform/rtl/sysutils/codepage.h"

namespace quorvix {

namespace {

// readlink adds no terminating zero, so the string is built from the returned length. Cutting
// after the last slash keeps that slash: "/opt/app/prog" gives "/opt/app/". A failed call gives an
// empty folder, which GetAppFolder later refuses.
std::string folderOfExecutable() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

// A variable that is set but empty counts as not set.
std::string initialAppFolder() {
  const char* env = std::getenv("QUORVIX_APP_FOLDER");
  std::string folder = env && *env ? std::string(env) : folderOfExecutable();
  EnsureTrailingBackslash(folder);
  return folder;
}

// A local static is filled on first use, so static initialisers elsewhere can ask for the folder
// whatever the order in which they run.
std::string& appFolderStorage() {
  static std::string folder = initialAppFolder();
  return folder;
}

// Sets the folder while the library loads, before any thread can ask.
const bool kAppFolderLoaded = (appFolderStorage(), true);

std::atomic<NetworkDriveWaiter> networkDriveWaiter{nullptr};

}  // namespace

const std::string& AppFolder() {
  (void)kAppFolderLoaded;
  // The caller gets a reference to the live string, so later changes show through it; copy it to
  // keep a value.
  return appFolderStorage();
}

void SetAppFolder(std::string folder) {
  EnsureTrailingBackslash(folder);
  appFolderStorage() = std::move(folder);
}

// Reads the environment again, so a variable changed since loading takes effect.
void ResetAppFolder() { appFolderStorage() = initialAppFolder(); }

void ClearAppFolder() { appFolderStorage().clear(); }

// Tests the disk on each call, so a folder deleted after start raises here, as does one emptied by
// ClearAppFolder.
std::string GetAppFolder() {
  const std::string& folder = AppFolder();
  if (folder.empty() || !DirectoryExists(folder))
    throw EzelDirNotFoundException("N\xE3o foi poss\xEDvel encontrar o Diret\xF3rio Atual: %s",
                                   {folder});
  return folder;
}

// An empty path stays empty; a slash added to it would turn it into the root folder. Either kind
// of separator at the end is accepted.
void EnsureTrailingBackslash(std::string& path) {
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path.push_back('/');
}

// The folder is checked first, so a missing application folder raises even for a name with a drive
// part. The result itself is not tested for existence.
std::string ExpandAppPath(std::string_view fileName) {
  std::string folder = GetAppFolder();
  if (HasDrivePart(fileName)) return std::string(fileName);
  return folder + std::string(fileName);
}

// Prefers an entry below the application folder and otherwise returns the name as given, without
// an error when neither exists.
std::string FindInAppFolder(std::string_view name) {
  std::string folder = GetAppFolder();
  std::string result(name);
  // A name with a drive part never lies below another folder (on Windows the
  // joined name is invalid); joining it here could find an unrelated file.
  if (!HasDrivePart(name)) {
    std::string candidate = folder + result;
    if (FileExists(candidate) || DirectoryExists(candidate)) result = std::move(candidate);
  }
  // Also covers a name not found below the application folder: if it is itself an existing
  // directory, it gets the separator too.
  if (!result.empty() && DirectoryExists(result)) EnsureTrailingBackslash(result);
  return result;
}

bool IsFileInUse(std::string_view fileName) {
  switch (ProbeFileLock(fileName)) {
    case TFileLockState::Missing:
    case TFileLockState::Free:
      return false;
    case TFileLockState::Locked:
    case TFileLockState::Inaccessible:
      return true;
  }
  // Reached only by a value outside the listed states, which counts as in use.
  return true;
}

std::u16string LoadFileAsWideString(std::string_view fileName) {
  // The reader waits for a writer's lock, within the run-time library's bound
  // (then EFOpenError); a file that can never be opened for writing is read at
  // once instead of being waited for.
  return AnsiToUtf16(ReadFileBytes(fileName));
}

std::string LoadFileAsString(std::string_view fileName, bool dropBom) {
  std::string bytes = ReadFileBytes(fileName);
  const TBytes bom = TBOMPreamble::GetUTF8();
  int after = 0;
  // For the three-byte mark after becomes 4, so exactly 3 bytes are erased. The view points into
  // bom, which must therefore be a named variable that outlives the call.
  if (dropBom && StartsWithBytes(bytes, std::string_view(reinterpret_cast<const char*>(bom.data()),
                                                         bom.size()),
                                 after))
    bytes.erase(0, static_cast<std::size_t>(after - 1));
  return bytes;
}

bool StartsWithBytes(std::string_view text, std::string_view bytes, int& afterIndex) {
  if (bytes.empty() || bytes.size() > text.size() || text.substr(0, bytes.size()) != bytes)
    return false;
  // 1-based, hence the + 1; callers subtract it again to get the length.
  afterIndex = static_cast<int>(bytes.size()) + 1;
  return true;
}

std::string RemoveAccents(std::string_view text) {
  // Source and target bytes correspond by index, and the assertion below catches tables of unequal
  // length but not a shifted pair.
  static constexpr std::string_view kSource =
      "\xE1\xE9\xED\xF3\xFA\xE0\xE8\xEC\xF2\xF9\xE2\xEA\xEE\xF4\xFB\xE4\xEB\xEF\xF6\xFC\xE3\xF5"
      "\xF1\xE7\xC1\xC9\xCD\xD3\xDA\xC0\xC8\xCC\xD2\xD9\xC2\xCA\xCE\xD4\xDB\xC4\xCB\xCF\xD6\xDC"
      "\xC3\xD5\xD1\xC7\xBA\xAA";
  static constexpr std::string_view kTarget = "aeiouaeiouaeiouaeiouaoncAEIOUAEIOUAEIOUAEIOUAONCoa";
  static_assert(kSource.size() == 50 && kTarget.size() == 50);
  std::string out(text);
  for (char& c : out) {
    const std::size_t at = kSource.find(c);
    if (at != std::string_view::npos) c = kTarget[at];
  }
  return out;
}

void SetNetworkDriveWaiter(NetworkDriveWaiter waiter) { networkDriveWaiter.store(waiter); }

void WaitForNetworkDrive() {
  // One load serves both the test and the call, so the pointer cannot become null in between.
  if (NetworkDriveWaiter waiter = networkDriveWaiter.load()) waiter();
}

}  // namespace quorvix
