#pragma once
// File names as the system writes them (Windows style) and their Linux
// counterparts. Inside the system both '\' and '/' are path delimiters; a
// name is turned into a Linux path only at the file-system call, by
// ResolvePath:
//   X:\rest or X:rest     -> <drives root>/X/rest   (drive letter upper-cased)
//   \\server\share\rest   -> <drives root>/UNC/server/share/rest
//   anything else         -> the name with '\' turned into '/'
// The drives root is $QUORVIX_DRIVES (read once), default /mnt/quorvix.
// An existing file or folder is found exactly first; failing that, each
// segment is looked up by a unique case-insensitive match (Windows-1252
// letters), so folders copied from Windows keep working. Names are
// Windows-1252 text; on disk they are looked up in UTF-8 first, then as the
// raw bytes.

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace quorvix {

inline constexpr char kPathDelim = '/';
inline constexpr std::string_view kPathDelimiters = "\\/";
inline constexpr std::string_view kDriveDelimiters = "\\/:";

// Root folder under which drive letters and UNC names live.
std::string DrivesRoot();
// Overrides the drives root for the process (tests, hosts); empty restores the default.
void SetDrivesRoot(std::string root);

// The Linux path for a system file name (see above). The empty name stays empty.
std::string ResolvePath(std::string_view fileName);
// The same, also giving the status of what the exact lookup found (not
// known for a symbolic link, or when the name was matched by case), so a
// caller that needs it makes no second call.
struct FoundStatus {
  bool known = false;
  struct stat st {};
};
std::string ResolvePath(std::string_view fileName, FoundStatus* found);

bool IsPathDelimiter(std::string_view s, int index) noexcept;  // 1-based, '\' or '/'
// A drive-letter name (X:...), a UNC name (\\server\share, //server/share) or
// an absolute Linux path.
bool HasDrivePart(std::string_view fileName) noexcept;
// "X:", "\\server\share" (as written), "/" for an absolute Linux path, else "".
std::string ExtractFileDrive(std::string_view fileName);

// Delphi's name functions over both delimiters (and ':' after a drive letter).
std::string ExtractFilePath(std::string_view fileName);  // up to and incl. last delimiter
std::string ExtractFileDir(std::string_view fileName);   // without the trailing delimiter (except roots)
std::string ExtractFileName(std::string_view fileName);
std::string ExtractFileExt(std::string_view fileName);   // with the dot, '' when none
std::string ChangeFileExt(std::string_view fileName, std::string_view extension);
std::string IncludeTrailingPathDelimiter(std::string_view s);  // appends '/' when needed
std::string ExcludeTrailingPathDelimiter(std::string_view s);  // drops one trailing delimiter
// The absolute form: a relative name is completed from the current folder;
// '.' and '..' segments and repeated delimiters are removed. Drive-letter and
// UNC names keep '\' as their delimiter; Linux names use '/'.
std::string ExpandFileName(std::string_view fileName);
// destName relative to the folder of baseName (which ends in a delimiter when
// it is a folder); destName unchanged when their drives differ. Segments
// compare without case. Uses '\' when destName does, else '/'.
std::string ExtractRelativePath(std::string_view baseName, std::string_view destName);
// Names compare without case (Windows-1252 letters), delimiters alike.
bool SameFileName(std::string_view a, std::string_view b) noexcept;

}  // namespace quorvix
