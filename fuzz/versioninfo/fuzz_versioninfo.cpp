// Feeds arbitrary bytes to the version-information reader, both as a whole
// image and as a bare VS_VERSIONINFO block. Seeds: corpus/ (valid images).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/rtl/versioninfo/versioninfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  quorvix::PeMemorySource src(bytes);
  if (auto info = quorvix::ExtractVersionResource(src)) {
    (void)quorvix::QueryVersionString(*info, u"041604E4", u"CompanyName");
    (void)quorvix::QueryVersionString(*info, u"041604E4", u"FileVersion");
  }
  (void)quorvix::QueryVersionString(bytes, u"041604E4", u"CompanyName");
  return 0;
}
