#pragma once
// Whole-file readers and the in-use test.

#include <string>
#include <string_view>

namespace quorvix {

// True when the file exists and cannot be opened for reading and writing
// right now (held by another process, read-only, no permission). A missing
// file is not in use.
bool IsFileInUse(std::string_view fileName);

// Whole file, ANSI bytes converted to UTF-16. Waits while another holder
// writes the file, within the run-time library's bound (FileLockTimeout); a
// file that can never be opened for writing does not make it wait. Raises
// EFOpenError naming the file when it cannot be read or stays locked.
std::u16string LoadFileAsWideString(std::string_view fileName);

// Whole file as bytes; with dropBom a leading UTF-8 byte-order mark is removed
// (nothing else is decoded). Raises EFOpenError naming the file.
std::string LoadFileAsString(std::string_view fileName, bool dropBom);

}  // namespace quorvix
