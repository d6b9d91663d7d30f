#include "utils/zelFileReaders.h"

#include <string>

#include "platform/rtl/classes/files.h"
#include "platform/rtl/sysutils/codepage.h"
#include "utils/zelTextUtils.h"
#include "utils/zelUtilClasses.h"

namespace quorvix {

bool IsFileInUse(std::string_view fileName) {
  switch (ProbeFileLock(fileName)) {
    case TFileLockState::Missing:
    case TFileLockState::Free:
      return false;
    case TFileLockState::Locked:
    case TFileLockState::Inaccessible:
      return true;
  }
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
  if (dropBom && StartsWithBytes(bytes, std::string_view(reinterpret_cast<const char*>(bom.data()),
                                                         bom.size()),
                                 after))
    bytes.erase(0, static_cast<std::size_t>(after - 1));
  return bytes;
}

}  // namespace quorvix
