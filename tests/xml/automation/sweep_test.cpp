// Every member of every kind of object called with arguments of every
// kind: each call answers a result or a dispatch error, never a crash or a
// leak (the sanitizer build checks the latter).

#include <gtest/gtest.h>

#include "late_call.h"
#include "xml/automation/dom_document.h"

namespace quorvix::xmltest {
namespace {

// The codes a sweep call may answer. E_FAIL is not among them: Invoke always passes an EXCEPINFO,
// so a failure inside the object has to arrive as DISP_E_EXCEPTION.
bool acceptable(HRESULT hr) {
  switch (hr) {
    case S_OK:
    case DISP_E_EXCEPTION:
    case DISP_E_MEMBERNOTFOUND:
    case DISP_E_UNKNOWNNAME:
    case DISP_E_BADPARAMCOUNT:
    case DISP_E_TYPEMISMATCH:
    case DISP_E_PARAMNOTFOUND: return true;
    default: return false;
  }
}

// Crosses each target with each member name and argument set, as a call and, where one value is
// given, as a property put. Only the code is judged, not the value. Many combinations name a
// member the target does not have, which is an accepted answer too.
TEST(DomSweep, AnyArgumentsOnAnyNodeGiveAResultOrAnError) {
  // File members are left out: their arguments would name real paths.
  const char16_t* members[] = {
      u"nodeName",      u"nodeValue",       u"nodeType",        u"baseName",       u"prefix",
      u"namespaceURI",  u"text",            u"xml",             u"childNodes",     u"attributes",
      u"firstChild",    u"lastChild",       u"nextSibling",     u"previousSibling", u"parentNode",
      u"ownerDocument", u"hasChildNodes",   u"appendChild",     u"removeChild",    u"getAttribute",
      u"setAttribute",  u"selectSingleNode", u"selectNodes",    u"async",          u"validateOnParse",
      u"preserveWhiteSpace", u"readyState", u"url",             u"loadXML",        u"documentElement",
      u"parseError",    u"setProperty",     u"getProperty",     u"createElement",  u"createTextNode",
      u"createNode",    u"item",            u"length",          u"nextNode",       u"reset",
      u"getNamedItem",  u"errorCode",       u"reason",          u"line",           u"linepos",
      u"srcText",       u"filepos"};
  // The sample holds a prefixed element, an attribute, a nested text and a comment, so that nodes
  // of different kinds can be taken from it.
  IDispatch* doc = xml::NewDomDocument();
  ASSERT_TRUE(Call(doc, u"loadXML", {Var(u"<p:r xmlns:p='urn:p' a='1'><e>t</e><!--c--></p:r>")}).Bool());
  // Never loaded before the sweep, so members also meet a document without a root element.
  IDispatch* emptyDoc = xml::NewDomDocument();
  Var element = Call(doc, u"documentElement");
  Var textNode = Path(element.Obj(), {u"firstChild", u"firstChild"});
  Var attribute = Call(Call(element.Obj(), u"attributes").Obj(), u"item", {Var(0)});
  Var namespaceNode = Call(Call(doc, u"selectNodes", {Var(u"/*/namespace::*")}).Obj(), u"item", {Var(0)});
  // Created but not inserted, which gives the sweep a node without a parent, both as target and as
  // argument.
  Var detached = Call(doc, u"createElement", {Var(u"d")});
  Var list = Call(element.Obj(), u"childNodes");
  Var error = Call(emptyDoc, u"parseError");
  // Stops early if the namespace axis gave no node; Obj() would then return null, and a null
  // pointer would be called as a target.
  ASSERT_EQ(namespaceNode.Type(), VT_DISPATCH);

  // Covers no argument, empty, null, numbers, flags, strings, nodes in and outside the tree, and
  // calls with two and three arguments. Var::Object adds a reference, so the sets keep their nodes
  // alive.
  const std::vector<std::vector<Var>> argumentSets = {
      {},
      {Var()},
      {Var::Null()},
      {Var(-7)},
      {Var(true)},
      {Var(u"")},
      {Var(u"e")},
      {Var(u"//*")},
      {Var::Object(textNode.Obj())},
      {Var::Object(detached.Obj())},
      {Var::Object(namespaceNode.Obj())},
      {Var(u"x"), Var(u"y")},
      {Var(1), Var(u"n"), Var(u"urn:n")},
  };
  IDispatch* targets[] = {doc,        emptyDoc,       element.Obj(),  textNode.Obj(), attribute.Obj(),
                          namespaceNode.Obj(), detached.Obj(), list.Obj(), error.Obj()};
  // The calls really take effect: loadXML, appendChild and removeChild change the trees while the
  // sweep runs, so later calls meet altered or emptied documents. The targets stay valid because
  // the Vars above hold them.
  for (IDispatch* target : targets) {
    for (const char16_t* member : members) {
      for (const auto& args : argumentSets) {
        for (WORD flags : {WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET), WORD(DISPATCH_PROPERTYPUT)}) {
          // A put carries exactly one value, the one Invoke names DISPID_PROPERTYPUT.
          if ((flags & DISPATCH_PROPERTYPUT) && args.size() != 1) continue;
          Outcome o = Invoke(target, member, flags, args);
          EXPECT_TRUE(acceptable(o.hr)) << Utf16ToUtf8(member) << " answered 0x" << std::hex << o.hr;
        }
      }
    }
  }
  // Both documents are released while the Vars still hold nodes, lists and the error object, which
  // are let go only at the end of the scope.
  com::UnknownRelease(emptyDoc);
  com::UnknownRelease(doc);
}

}  // namespace
}  // namespace quorvix::xmltest
