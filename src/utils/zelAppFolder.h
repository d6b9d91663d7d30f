#pragma once
// The application folder and the completion of relative names from it.
// Texts are Windows-1252 bytes; '\' and '/' both count as path delimiters
// when a name is read, and a trailing delimiter is added as '/'.

#include <string>
#include <string_view>

namespace quorvix {

// The module-wide application folder: the folder of /proc/self/exe with a
// trailing '/', or the value of QUORVIX_APP_FOLDER (trailing delimiter
// ensured) when that variable is set and not empty. Read once when the
// library loads; no existence check.
const std::string& AppFolder();
// Replaces the module-wide value (delimiter ensured); for the module's own
// load step and for tests. Not synchronised: call while nothing else runs.
void SetAppFolder(std::string folder);
// Sets the value again from QUORVIX_APP_FOLDER or /proc/self/exe.
void ResetAppFolder();
// Empties it (module unload).
void ClearAppFolder();

// AppFolder(); raises EzelDirNotFoundException when it names no existing folder
// (tested on every call).
std::string GetAppFolder();

// Appends '/' to a non-empty text whose last character is neither '\' nor '/'.
void EnsureTrailingBackslash(std::string& path);

// A name with a drive part (absolute "/...", "X:..." or "\\server\share")
// comes back unchanged; any other name is appended to GetAppFolder(). Always
// consults GetAppFolder(), so a missing application folder raises in both cases.
std::string ExpandAppPath(std::string_view fileName);

// GetAppFolder() + name when that is an existing file or folder, else the name
// itself; the result gains a trailing delimiter when it names a folder.
std::string FindInAppFolder(std::string_view name);

}  // namespace quorvix
