/*
 * Answers automation calls on a node list from a table whose rows tie a name and a DISPID to a
 * function that reads the list and writes its result into the call. Nodes go out through
 * TDomNode::Wrap together with the owning document, which the list keeps referenced for its whole
 * life. Only nextNode and reset touch the cursor, so item and getNamedItem do not disturb a
 * running iteration.
 */
#include "xml/automation/dom_node_list.h"

#include "xml/automation/dom_document_object.h"
#include "xml/automation/node_raw.h"

namespace quorvix::xml::automation {

namespace {

enum : DISPID { kItem = DISPID_VALUE, kLength = 1, kNextNode, kReset, kGetNamedItem };

const TDomNodeList::Member kListMembers[] = {
    {u"item", kItem, TAccess::Method,
     [](TDomNodeList& s, TCall& c) {
       c.Expect(1, 1);
       // Outside 0..length-1 there is no node.
       c.ReturnObject(TDomNode::Wrap(s.List().Item(c.Int32(c.Arg(0))), s.Owner()));
     }},
    {u"length", kLength, TAccess::ReadOnly, [](TDomNodeList& s, TCall& c) { c.ReturnInt32(s.List().Length()); }},
    {u"nextNode", kNextNode, TAccess::Method,
     [](TDomNodeList& s, TCall& c) {
       c.Expect(0, 0);
       // Past the end there is no node, so the cursor stops at the length and null comes back
       // until reset. With two nodes it goes 0, 1, 2 and stays at 2.
       XmlNode n = s.List().Item(s.cursor);
       if (n) ++s.cursor;
       c.ReturnObject(TDomNode::Wrap(n, s.Owner()));
     }},
    {u"reset", kReset, TAccess::Method,
     [](TDomNodeList& s, TCall& c) {
       c.Expect(0, 0);
       s.cursor = 0;
     }},
    {u"getNamedItem", kGetNamedItem, TAccess::Method,
     [](TDomNodeList& s, TCall& c) {
       c.Expect(1, 1);
       const std::u16string name = c.String(c.Arg(0));
       for (const XmlNode& n : s.List())
         if (NodeName(n) == name) return c.ReturnObject(TDomNode::Wrap(n, s.Owner()));
       // No match is answered with null, not an error; among equal names the first in list order
       // wins.
       c.ReturnNull();
     }},
};

}  // namespace

TDomNodeList::TDomNodeList(XmlNodeList list, TDomDocument& owner) : list_(std::move(list)), owner_(&owner) {
  // Paired with the Release in the destructor: Owner() hands out a plain reference that must stay
  // valid as long as the list.
  owner_->AddRef();
}

TDomNodeList::~TDomNodeList() { owner_->Release(); }

IDispatch* TDomNodeList::Create(XmlNodeList list, TDomDocument& owner) {
  return new TDomNodeList(std::move(list), owner);
}

std::span<const TDomNodeList::Member> TDomNodeList::Members() const noexcept { return kListMembers; }

}  // namespace quorvix::xml::automation
