#pragma once
// A node of a DOM document as an automation object. It holds its node (which
// keeps the tree alive, also after the document was loaded again) and a
// reference to the document object that handed it out.

#include <span>

#include "xml/automation/dispatch.h"
#include "xml/xml_node.h"

namespace quorvix::xml::automation {

class TDomDocument;

class TDomNode : public TDispatchObject<TDomNode> {
public:
  static constexpr GUID kSelfIid = {0x7ad8f2bc, 0x8edc, 0x4b1b, {0x85, 0xc8, 0x56, 0xb6, 0xa5, 0x4b, 0xbc, 0x7b}};

  // A new reference to an object for node: the document object itself for
  // its current document node, null for none.
  static IDispatch* Wrap(const XmlNode& node, TDomDocument& owner);

  virtual XmlNode Node() const { return node_; }
  TDomDocument& Owner() noexcept;

protected:
  // owner null: this object is the document (it owns itself).
  TDomNode(XmlNode node, TDomDocument* owner);
  ~TDomNode() override;

  std::span<const Member> Members() const noexcept override;
  // The rows every node answers, the document's included.
  static std::span<const Member> NodeMembers() noexcept;

private:
  XmlNode node_;
  TDomDocument* owner_;  // holds a reference; null for the document itself
};

}  // namespace quorvix::xml::automation
