#pragma once
// A list of nodes as an automation object (childNodes, selectNodes and, with
// getNamedItem, attributes): a snapshot taken when it was asked for.

#include <span>

#include "xml/automation/dispatch.h"
#include "xml/xml_node.h"

namespace quorvix::xml::automation {

class TDomDocument;

class TDomNodeList : public TDispatchObject<TDomNodeList> {
public:
  static constexpr GUID kSelfIid = {0xca9981a7, 0x1aaa, 0x47ff, {0x89, 0x55, 0xe3, 0x58, 0x1a, 0xd7, 0x27, 0x5e}};

  // A new reference.
  static IDispatch* Create(XmlNodeList list, TDomDocument& owner);

  const XmlNodeList& List() const noexcept { return list_; }
  TDomDocument& Owner() noexcept { return *owner_; }
  int cursor = 0;  // of nextNode

protected:
  std::span<const Member> Members() const noexcept override;

private:
  TDomNodeList(XmlNodeList list, TDomDocument& owner);
  ~TDomNodeList() override;

  XmlNodeList list_;
  TDomDocument* owner_;
};

}  // namespace quorvix::xml::automation
