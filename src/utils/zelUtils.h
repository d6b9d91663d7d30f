#pragma once
// Small free functions of the library: the application folder and the
// completion of relative names from it, the in-use test, whole-file readers
// and accent folding. Texts are Windows-1252 bytes; '\' and '/' both count as
// path delimiters when a name is read, and a trailing delimiter is added as '/'.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvix {

// ---- Application folder ---------------------------------------------------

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

// True when the file exists and cannot be opened for reading and writing
// right now (held by another process, read-only, no permission). A missing
// file is not in use.
bool IsFileInUse(std::string_view fileName);

// Whole file, ANSI bytes converted to UTF-16. Waits while the file is held by
// another process, within the run-time library's bound; a file that can never
// be opened for writing does not make it wait. Raises EFOpenError naming the
// file when it cannot be read.
std::u16string LoadFileAsWideString(std::string_view fileName);

// Whole file as bytes; with dropBom a leading UTF-8 byte-order mark is removed
// (nothing else is decoded). Raises EFOpenError naming the file.
std::string LoadFileAsString(std::string_view fileName, bool dropBom);

// True when bytes is non-empty, no longer than text and equals its start;
// afterIndex then receives the 1-based index of the byte after it.
bool StartsWithBytes(std::string_view text, std::string_view bytes, int& afterIndex);

// Folds the accented Portuguese letters and the ordinal indicators (Windows-1252)
// to plain letters; every other byte passes unchanged.
std::string RemoveAccents(std::string_view text);

// ---- Network drive wait ----------------------------------------------------

// Makes sure the network folder configured in nfeconfig.ini is mounted before
// a file is read or written (see network/zelRede.h). The mounting code lives
// above this library, so it installs itself here; with nothing installed the
// wait does nothing.
using NetworkDriveWaiter = void (*)();
void SetNetworkDriveWaiter(NetworkDriveWaiter waiter);
void WaitForNetworkDrive();

}  // namespace quorvix
