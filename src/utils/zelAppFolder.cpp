/*
 * Holds one process-wide folder text and completes relative names from it. The text is set during
 * static initialisation and may later be replaced, reset or emptied. Whether the folder exists is
 * tested when a path is asked for, not when the text is stored, so a bad value shows up only then.
 */
#include "utils/zelAppFolder.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "errors/zelException.h"
#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/paths.h"

namespace quorvix {

namespace {

std::string folderOfExecutable() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length comes from its result.
  std::string path(buf, static_cast<std::size_t>(n));
  // Keeps the last '/': "/opt/app/tool" gives "/opt/app/".
  return path.substr(0, path.rfind('/') + 1);
}

std::string initialAppFolder() {
  const char* env = std::getenv("QUORVIX_APP_FOLDER");
  std::string folder = env && *env ? std::string(env) : folderOfExecutable();
  EnsureTrailingBackslash(folder);
  return folder;
}

// A function-local static is built on first use, so other static initialisers may ask for the
// folder in whatever order they run.
std::string& appFolderStorage() {
  static std::string folder = initialAppFolder();
  return folder;
}

// Sets the folder while the library loads, before any thread can ask.
const bool kAppFolderLoaded = (appFolderStorage(), true);

}  // namespace

// The reference is to the live value, so a later SetAppFolder shows through it; GetAppFolder
// returns a copy.
const std::string& AppFolder() {
  (void)kAppFolderLoaded;
  return appFolderStorage();
}

void SetAppFolder(std::string folder) {
  EnsureTrailingBackslash(folder);
  appFolderStorage() = std::move(folder);
}

void ResetAppFolder() { appFolderStorage() = initialAppFolder(); }

void ClearAppFolder() { appFolderStorage().clear(); }

std::string GetAppFolder() {
  const std::string& folder = AppFolder();
  if (folder.empty() || !DirectoryExists(folder))
    throw EzelDirNotFoundException("N\xE3o foi poss\xEDvel encontrar o Diret\xF3rio Atual: %s",
                                   {folder});
  return folder;
}

void EnsureTrailingBackslash(std::string& path) {
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path.push_back('/');
}

std::string ExpandAppPath(std::string_view fileName) {
  std::string folder = GetAppFolder();
  if (HasDrivePart(fileName)) return std::string(fileName);
  return folder + std::string(fileName);
}

std::string FindInAppFolder(std::string_view name) {
  std::string folder = GetAppFolder();
  std::string result(name);
  // A name with a drive part never lies below another folder (on Windows the
  // joined name is invalid); joining it here could find an unrelated file.
  if (!HasDrivePart(name)) {
    std::string candidate = folder + result;
    if (FileExists(candidate) || DirectoryExists(candidate)) result = std::move(candidate);
  }
  // When nothing was found below the folder, a relative name is tested here against the current
  // working directory.
  if (!result.empty() && DirectoryExists(result)) EnsureTrailingBackslash(result);
  return result;
}

}  // namespace quorvix
