// Creation through QvxCreateInstance and the references between document,
// node, list and error objects.

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "late_call.h"
#include "platform/com/builtin_classes.h"
#include "platform/com/comobject.h"
#include "xml/automation/dom_document.h"
#include "xml/xml_test_util.h"

namespace quorvix::xmltest {
namespace {

IDispatch* create(std::u16string_view name, HRESULT& hr) {
  std::u16string text(name);
  void* p = nullptr;
  hr = QvxCreateInstance(text.c_str(), &IID_IDispatch, &p);
  return static_cast<IDispatch*>(p);
}

TEST(DomLifetime, EveryProgIdCreatesAWorkingDocument) {
  // Registration may race with itself and be repeated.
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { xml::RegisterDomDocumentClasses(); });
  for (auto& t : threads) t.join();
  xml::RegisterDomDocumentClasses();

  std::vector<std::u16string> names(xml::kDomDocumentProgIds.begin(), xml::kDomDocumentProgIds.end());
  names.push_back(u"MSXML2.domdocument.6.0");  // letter case ignored
  names.push_back(com::GuidToUtf16(xml::kDomDocumentClassIds[4]));
  for (const std::u16string& name : names) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    HRESULT hr = E_FAIL;
    IDispatch* doc = create(name, hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(Call(doc, u"loadXML", {Var(u"<made/>")}).Bool());
    EXPECT_EQ(Path(doc, {u"documentElement", u"nodeName"}).Str(), u"made");
    com::UnknownRelease(doc);
  }
  CLSID clsid;
  ASSERT_TRUE(com::FindBuiltinClass(u"msxml2.DOMDocument.3.0", clsid));
  EXPECT_EQ(clsid, xml::kDomDocumentClassIds[1]);
  // An interface the object lacks.
  void* p = nullptr;
  EXPECT_EQ(QvxCreateInstance(u"Msxml2.DOMDocument", &IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
}

TEST(DomLifetime, NodesOutliveTheReferencesTheyCameFrom) {
  const long before = com::ModuleObjectCount();
  {
    IDispatch* doc = xml::NewDomDocument();
    ASSERT_TRUE(Call(doc, u"loadXML", {Var(u"<r><a>1</a><b>2</b></r>")}).Bool());
    Var a = Call(doc, u"selectSingleNode", {Var(u"/r/a")});
    Var list = Call(doc, u"selectNodes", {Var(u"/r/*")});
    Var error = Call(doc, u"parseError");
    Var root = Call(doc, u"documentElement");
    Var b = Call(root.Obj(), u"removeChild", {Call(list.Obj(), u"item", {Var(1)})});
    // The caller lets go of the document first; what it handed out stays usable.
    com::UnknownRelease(doc);
    root = Var();
    EXPECT_EQ(Call(a.Obj(), u"xml").Str(), u"<a>1</a>");
    EXPECT_EQ(Call(b.Obj(), u"xml").Str(), u"<b>2</b>");
    EXPECT_EQ(Call(list.Obj(), u"length").Int(), 2);
    EXPECT_EQ(Call(error.Obj(), u"errorCode").Int(), 0);
    // The node reaches its document again, which reads as before.
    Var owner = Call(a.Obj(), u"ownerDocument");
    EXPECT_EQ(Call(owner.Obj(), u"xml").Str(), u"<r><a>1</a></r>");
    // A node of the tree a later load replaced keeps the old tree.
    EXPECT_TRUE(Call(owner.Obj(), u"loadXML", {Var(u"<new/>")}).Bool());
    EXPECT_EQ(Call(a.Obj(), u"text").Str(), u"1");
    EXPECT_EQ(Path(a.Obj(), {u"parentNode", u"nodeName"}).Str(), u"r");
    EXPECT_EQ(Path(owner.Obj(), {u"documentElement", u"nodeName"}).Str(), u"new");
  }
  EXPECT_EQ(com::ModuleObjectCount(), before);

  // Nodes built and dropped before joining a tree go with it.
  {
    IDispatch* doc = xml::NewDomDocument();
    for (int i = 0; i < 8; ++i) {
      Var e = Call(doc, u"createElement", {Var(u"e")});
      Call(e.Obj(), u"appendChild", {Call(doc, u"createTextNode", {Var(u"t")})});
    }
    com::UnknownRelease(doc);
  }
  EXPECT_EQ(com::ModuleObjectCount(), before);
}

}  // namespace
}  // namespace quorvix::xmltest
