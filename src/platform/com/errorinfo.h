#pragma once
// Error information of the calling thread (SetErrorInfo, GetErrorInfo,
// CreateErrorInfo) and helpers to set and read it from C++.

#include <string>
#include <string_view>

#include "platform/com/com.h"

namespace quorvix::com {

struct TErrorInfoData {
  GUID guid = GUID_NULL;
  std::u16string source;
  std::u16string description;
  std::u16string helpFile;
  DWORD helpContext = 0;
};

// Makes a new error object the calling thread's current one and returns hr
// (so that a member can `return SetErrorInfoFor(E_UNEXPECTED, ...)`). When
// the object cannot be built the thread's error info is cleared.
HRESULT SetErrorInfoFor(HRESULT hr, const TErrorInfoData& info) noexcept;
// The same with Windows-1252 texts.
HRESULT SetAnsiErrorInfo(HRESULT hr, const GUID& guid, std::string_view source, std::string_view description,
                         DWORD helpContext = 0) noexcept;

// Takes the thread's error info (clearing it, as GetErrorInfo does); false
// when there is none.
bool TakeErrorInfo(TErrorInfoData& out);
// Reads every field of an error object.
TErrorInfoData ReadErrorInfo(IErrorInfo* info);

}  // namespace quorvix::com
