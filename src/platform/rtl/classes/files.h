#pragma once
// File-system operations over system file names (resolved by ResolvePath),
// whole-file I/O and the "held open by someone else" test.
//
// Locking: our writers hold an exclusive advisory lock (flock) on the file
// while they replace it, our readers a shared one while they read. A lock held
// by someone else is waited for, polling, at most FileLockTimeout() (default
// 30 s, one setting for the process); any other failure ends the wait at once.
// Writes onto a regular file (or a new one) go to a temporary file beside the
// target that is renamed over it, so a crash never leaves half a file; any
// other target (device, FIFO, terminal, socket-backed or pipe-backed
// descriptor such as /dev/stdout) is opened for writing and written directly,
// never opened for reading first. A wait that runs out raises the open or
// create error with the reason "The process cannot access the file because
// it is being used by another process".

#include <chrono>
#include <string>
#include <string_view>

#include "platform/rtl/classes/paths.h"
#include "platform/rtl/exception.h"

namespace quorvix {

bool FileExists(std::string_view fileName);       // an existing file that is not a folder
bool DirectoryExists(std::string_view dirName);
bool CreateDir(std::string_view dirName);         // one level; false on failure
// Creates the folder and its missing parents; EInOutError "Unable to create
// directory" for an empty name. False when a level cannot be created.
bool ForceDirectories(std::string_view dirName);
bool RemoveDir(std::string_view dirName);
bool DeleteFile(std::string_view fileName);       // files only; false on failure
// False when newName exists already (as on Windows) or the rename fails.
bool RenameFile(std::string_view oldName, std::string_view newName);
std::string GetCurrentDir();                      // no trailing delimiter
bool SetCurrentDir(std::string_view dirName);
// Size in bytes, -1 when the file does not exist.
long long FileSize(std::string_view fileName);

// The whole file. Missing or unreadable: EFOpenError
// "Cannot open file \"%s\". %s" (name, system reason).
std::string ReadFileBytes(std::string_view fileName);
// Replaces the file (creating it) with bytes, atomically when it is a regular
// file or a new one; a special file or open descriptor is written directly
// (/dev/fd/N and /proc/*/fd/N of a regular file: truncated and rewritten in
// place, as the descriptor's holder expects). Failure:
// EFCreateError "Cannot create file \"%s\". %s".
void WriteFileBytes(std::string_view fileName, std::string_view bytes);
// Appends bytes under the exclusive lock (creating the file); not atomic.
void AppendFileBytes(std::string_view fileName, std::string_view bytes);

enum class TFileLockState {
  Missing,       // no such file
  Free,          // could be opened for reading and writing and locked exclusively
  Locked,        // someone else holds a lock on it
  Inaccessible,  // exists, but cannot be opened for reading and writing
};
// Probes without waiting. errnoOut (if given) receives the failure's errno.
TFileLockState ProbeFileLock(std::string_view fileName, int* errnoOut = nullptr);
// Waits while someone else holds a lock, at most timeout; returns the final state.
TFileLockState WaitForFileUnlocked(std::string_view fileName, std::chrono::milliseconds timeout);
TFileLockState WaitForFileUnlocked(std::string_view fileName);  // FileLockTimeout()

std::chrono::milliseconds FileLockTimeout();
void SetFileLockTimeout(std::chrono::milliseconds timeout);

}  // namespace quorvix
