#pragma once
// Why the last load failed, as an automation object: a copy taken when
// parseError was read.

#include <span>
#include <string>

#include "xml/automation/dispatch.h"
#include "xml/xml_node.h"

namespace quorvix::xml::automation {

struct TLoadError {
  XmlParseError error;  // errorCode 0: the last load succeeded
  std::u16string url;   // the file of a load
};

class TDomParseError : public TDispatchObject<TDomParseError> {
public:
  static constexpr GUID kSelfIid = {0xbdc2a17b, 0x04a2, 0x40b1, {0xb2, 0x77, 0x7b, 0x1c, 0x81, 0xfe, 0x9b, 0x24}};

  // A new reference.
  static IDispatch* Create(TLoadError error);
  const TLoadError& Error() const noexcept { return error_; }

protected:
  std::span<const Member> Members() const noexcept override;

private:
  explicit TDomParseError(TLoadError error) : error_(std::move(error)) {}
  TLoadError error_;
};

}  // namespace quorvix::xml::automation
