// What a caller gets wrong, and hostile documents: dispatch errors, load
// failures told through parseError, nothing fetched, files confined.

#include <gtest/gtest.h>

#include <optional>

#include "late_call.h"
#include "platform/com/errorinfo.h"
#include "platform/rtl/classes/file_access.h"
#include "support/loopback_listener.h"
#include "xml/automation/dom_document.h"
#include "xml/xml_test_util.h"

namespace quorvix::xmltest {
namespace {

// A document object released at the end of the scope.
struct Doc {
  // Takes over the reference NewDomDocument returns and gives it back once in the destructor.
  // Copying is deleted because a second copy would release the same reference again.
  Doc() : p(xml::NewDomDocument()) {}
  ~Doc() { com::UnknownRelease(p); }
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;
  // Lends the pointer without adding a reference, so a Doc can go straight into Call or Invoke but
  // has to outlive whatever uses it.
  operator IDispatch*() const { return p; }
  IDispatch* p;
};

// A loopback port whose URLs come as UTF-16, as the object takes them.
struct Listener : testsupport::LoopbackListener {
  // Hides the base's narrow-string url of the same name, which is why the base version is called
  // by its qualified name.
  std::u16string url(const char* path) const { return AnsiToUtf16(LoopbackListener::url(path)); }
};

// Runs a table of wrong calls against two small documents and compares the code of each with the
// expected one. Errors in the call itself (name, count, type) have codes of their own; errors the
// object finds while working come as DISP_E_EXCEPTION with a description. At the end both
// documents must read as they did at the start.
TEST(DomErrors, CallsTheObjectRefusesAnswerWithTheRightError) {
  Doc doc, other;
  ASSERT_TRUE(Call(doc, u"loadXML", {Var(u"<r><a>t</a></r>")}).Bool());
  ASSERT_TRUE(Call(other, u"loadXML", {Var(u"<o/>")}).Bool());
  // Walks r, then a, then the text node t, which is an object without attributes for the
  // getAttribute case.
  Var text = Path(doc, {u"documentElement", u"firstChild", u"firstChild"});
  // The element o belongs to the other document and is no child of r, so it serves both the
  // appendChild and the removeChild refusal.
  Var foreign = Call(other, u"documentElement");
  // root, children, text and foreign stay alive for the whole test because the table stores bare
  // pointers taken from them with Obj().
  Var root = Call(doc, u"documentElement");
  Var children = Call(doc, u"childNodes");
  const WORD get = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
  struct Case {
    const char* what;
    IDispatch* target;
    const char16_t* name;
    WORD flags;
    std::vector<Var> args;
    HRESULT hr;
    // Index of the offending argument, compared only when set. Invoke passes arguments last first,
    // but the cases that set it have a single argument, so the index is 0 either way. Outcome
    // starts with ~0u, so a 0 shows that the object wrote it.
    std::optional<UINT> argErr = std::nullopt;
  } cases[] = {
      {"unknown member", doc, u"transformNodeToObject", get, {}, DISP_E_UNKNOWNNAME},
      {"put of a read-only property", doc, u"xml", DISPATCH_PROPERTYPUT, {Var(u"<x/>")}, DISP_E_MEMBERNOTFOUND},
      {"missing argument", doc, u"loadXML", get, {}, DISP_E_BADPARAMCOUNT},
      {"extra argument", doc, u"selectNodes", get, {Var(u"/r"), Var(1)}, DISP_E_BADPARAMCOUNT},
      {"object for a text", doc, u"loadXML", get, {Var::Object(other)}, DISP_E_TYPEMISMATCH, 0u},
      {"number for a node", root.Obj(), u"appendChild", get, {Var(5)}, DISP_E_TYPEMISMATCH, 0u},
      {"text for a flag", doc, u"async", DISPATCH_PROPERTYPUT, {Var(u"maybe")}, DISP_E_TYPEMISMATCH},
      {"text for an index", children.Obj(), u"item", get, {Var(u"one")}, DISP_E_TYPEMISMATCH, 0u},
      {"invalid XPath", doc, u"selectSingleNode", get, {Var(u"//a[")}, DISP_E_EXCEPTION},
      {"XPath without nodes", doc, u"selectNodes", get, {Var(u"1 + 1")}, DISP_E_EXCEPTION},
      {"node of another document", root.Obj(), u"appendChild", get, {foreign}, DISP_E_EXCEPTION},
      {"remove of a node that is no child", root.Obj(), u"removeChild", get, {foreign}, DISP_E_EXCEPTION},
      {"remove of a null node", root.Obj(), u"removeChild", get, {Var::Null()}, DISP_E_EXCEPTION},
      {"attribute of a text node", text.Obj(), u"getAttribute", get, {Var(u"a")}, DISP_E_EXCEPTION},
      {"invalid element name", doc, u"createElement", get, {Var(u"1a")}, DISP_E_EXCEPTION},
      {"unknown property", doc, u"setProperty", get, {Var(u"NoSuchProperty"), Var(1)}, DISP_E_EXCEPTION},
      {"bad namespace list", doc, u"setProperty", get, {Var(u"SelectionNamespaces"), Var(u"p=urn")},
       DISP_E_EXCEPTION},
      {"unknown selection language", doc, u"setProperty", get, {Var(u"SelectionLanguage"), Var(u"SQL")},
       DISP_E_EXCEPTION},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Invoke is used rather than Call, since Call records a test failure for any code but S_OK.
    Outcome o = Invoke(c.target, c.name, c.flags, c.args);
    EXPECT_EQ(o.hr, c.hr);
    // Invoke copies a description only for DISP_E_EXCEPTION; for the other codes it stays empty
    // and there is nothing to check.
    if (c.hr == DISP_E_EXCEPTION) {
      EXPECT_FALSE(o.description.empty());
    }
    if (c.argErr) {
      EXPECT_EQ(o.argErr, *c.argErr);
    }
  }
  // The document is still whole.
  EXPECT_EQ(Call(doc, u"xml").Str(), u"<r><a>t</a></r>");
  // The refused appendChild and removeChild calls must not have pulled the element o out of its
  // own tree.
  EXPECT_EQ(Call(other, u"xml").Str(), u"<o/>");
}

// Goes to the vtable directly, because the Invoke helper looks the id up by name, always passes an
// EXCEPINFO and never passes arguments by reference. Those are the paths exercised here.
TEST(DomErrors, DispatchLevelRefusals) {
  Doc doc;
  auto& vtbl = com::CVtbl<IDispatchVtbl>(doc.p);
  DISPPARAMS none{};
  VARIANT result;
  // A plain VARIANT shared by the three raw calls; unlike a Var it has to be initialised and
  // cleared by hand.
  VariantInit(&result);
  EXPECT_EQ(vtbl.Invoke(doc, 987654, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // No member has named parameters.
  std::u16string member = u"loadXML", param = u"bstrXML";
  // The first entry is the member and the following ones are its parameters. One unknown parameter
  // makes the whole lookup fail even though loadXML itself exists, and the slot of that parameter
  // is set to DISPID_UNKNOWN.
  LPOLESTR names[] = {member.data(), param.data()};
  DISPID ids[2];
  EXPECT_EQ(vtbl.GetIDsOfNames(doc, IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);

  // Without EXCEPINFO the failure's own code comes back, its text with the thread.
  DISPID select = DISPID_UNKNOWN;
  ASSERT_EQ(DispIdOf(doc, u"selectSingleNode", select), S_OK);
  Var xpath(u"///");
  // Borrows the VARIANT inside xpath, which keeps the string alive during the call and frees it
  // afterwards.
  DISPPARAMS one{&xpath.v, nullptr, 1, 0};
  // The second to last argument is the null EXCEPINFO. With it the same kind of failure that the
  // table above sees as DISP_E_EXCEPTION answers E_FAIL.
  EXPECT_EQ(vtbl.Invoke(doc, select, IID_NULL, 0, DISPATCH_METHOD, &one, &result, nullptr, nullptr), E_FAIL);
  com::TErrorInfoData info;
  ASSERT_TRUE(com::TakeErrorInfo(info));
  EXPECT_FALSE(info.description.empty());

  // An argument by reference is read through.
  Var text(u"<byref/>");
  VARIANT ref;
  VariantInit(&ref);
  // ref only points at the VARIANT inside text and owns nothing, so it is not cleared; the string
  // is freed once, by text.
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = &text.v;
  DISPID load = DISPID_UNKNOWN;
  ASSERT_EQ(DispIdOf(doc, u"loadXML", load), S_OK);
  DISPPARAMS byRef{&ref, nullptr, 1, 0};
  EXPECT_EQ(vtbl.Invoke(doc, load, IID_NULL, 0, DISPATCH_METHOD, &byRef, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(Call(doc, u"xml").Str(), u"<byref/>");
  VariantClear(&result);
}

// Each case loads a good document, then a bad one, then a good one again on the same object, so
// the error state is seen both being set and being cleared.
TEST(DomErrors, FailedLoadsSetParseErrorAndAnswerFalse) {
  testsupport::ScratchDir dir;
  const std::string missing = (dir.path() / "missing.xml").string();
  struct Case {
    const char* what;
    std::u16string text;  // loadXML when set
    std::u16string file;  // else load
    // Counted from 1: in the second case the wrong closing tag stands after two line breaks, hence
    // 3.
    int line;             // 0: not checked
    const char* reasonPart;
  } cases[] = {
      {"mismatched tag", u"<a><b></a>", u"", 1, ""},
      {"error on a later line", u"<a>\n<b>\n</a>", u"", 3, ""},
      {"empty text", u"", u"", 0, ""},
      {"two roots", u"<a/><b/>", u"", 1, ""},
      {"missing file", u"", AnsiToUtf16(missing), 0, "missing.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc doc;
    // Gives the object a tree first; without it the VT_NULL check below would also pass if the
    // failed load had left the old document in place.
    ASSERT_TRUE(Call(doc, u"loadXML", {Var(u"<ok/>")}).Bool());
    // An empty file name selects loadXML, so the case with both strings empty tests loadXML on an
    // empty text and not load on an empty name.
    const bool loaded = c.file.empty() ? Call(doc, u"loadXML", {Var(c.text)}).Bool()
                                       : Call(doc, u"load", {Var(c.file)}).Bool();
    EXPECT_FALSE(loaded);
    Var error = Call(doc, u"parseError");
    EXPECT_NE(Call(error.Obj(), u"errorCode").Int(), 0);
    const std::string reason = Call(error.Obj(), u"reason").Utf8();
    EXPECT_FALSE(reason.empty());
    // An empty reasonPart is found at position 0, so those cases only require that some reason is
    // given.
    EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
    if (c.line) {
      EXPECT_EQ(Call(error.Obj(), u"line").Int(), c.line);
      EXPECT_GT(Call(error.Obj(), u"linepos").Int(), 0);
    }
    // A failed load leaves no document behind.
    EXPECT_EQ(Call(doc, u"documentElement").Type(), VT_NULL);
    // The next good load clears the error.
    EXPECT_TRUE(Call(doc, u"loadXML", {Var(u"<ok/>")}).Bool());
    EXPECT_EQ(Path(doc, {u"parseError", u"errorCode"}).Int(), 0);
  }
}

// Feeds documents that point at a local file and at a loopback listener, then an entity bomb, then
// a remote load and save. Leaks are looked for in the text the object returns, network use in the
// listener.
TEST(DomErrors, NothingIsFetched) {
  testsupport::ScratchDir dir;
  const auto secret = dir.path() / "secret.txt";
  writeFile(secret, "TOP-SECRET");
  Listener listener;
  // Without a working listener the final check that nobody connected would prove nothing, so the
  // test stops here.
  ASSERT_TRUE(listener.ok());
  const std::u16string entity = u"<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + AnsiToUtf16(secret.string()) +
                                u"\">]><r>&x;</r>";
  const std::u16string remoteDtd = u"<!DOCTYPE r SYSTEM \"" + listener.url("r.dtd") + u"\"><r/>";
  const std::u16string remoteEntity =
      u"<!DOCTYPE r [<!ENTITY x SYSTEM \"" + listener.url("x.txt") + u"\">]><r>&x;</r>";
  // Each entity a1 to a8 consists of ten references to the one before, so &a8; stands for 10^8
  // copies of a0 while the text itself stays short.
  std::u16string laughs = u"<!DOCTYPE r [<!ENTITY a0 \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">";
  for (int i = 1; i <= 8; ++i)
    laughs += AnsiToUtf16("<!ENTITY a" + std::to_string(i) + " \"" + [&] {
                // For i = 1 this builds &a0; ten times. The lambda runs at once, so capturing i by
                // reference is fine.
                std::string refs;
                for (int k = 0; k < 10; ++k) refs += "&a" + std::to_string(i - 1) + ";";
                return refs;
              }() + "\">");
  laughs += u"]><r>&a8;</r>";
  for (const std::u16string& text : {entity, remoteDtd, remoteEntity}) {
    Doc doc;
    // The answer is ignored: the load may fail or succeed, as long as the secret does not show up
    // and nothing connects.
    Call(doc, u"loadXML", {Var(text)});
    Put(doc, u"resolveExternals", Var(true));  // changes nothing
    Call(doc, u"loadXML", {Var(text)});
    EXPECT_EQ(Call(doc, u"xml").Str().find(u"TOP-SECRET"), std::u16string::npos);
    EXPECT_EQ(Call(doc, u"text").Str().find(u"TOP-SECRET"), std::u16string::npos);
  }
  // Entity expansion beyond the bound is a failed load.
  Doc bomb;
  EXPECT_FALSE(Call(bomb, u"loadXML", {Var(laughs)}).Bool());
  EXPECT_NE(Path(bomb, {u"parseError", u"errorCode"}).Int(), 0);
  // A remote document is never asked for.
  Doc remote;
  EXPECT_FALSE(Call(remote, u"load", {Var(listener.url("doc.xml"))}).Bool());
  // The match is case-sensitive and asks that the reason names the network, not just any failure.
  EXPECT_NE(Path(remote, {u"parseError", u"reason"}).Utf8().find("Network"), std::string::npos);
  EXPECT_EQ(Invoke(remote, u"save", DISPATCH_METHOD, {Var(listener.url("out.xml"))}).hr, DISP_E_EXCEPTION);
  // Checked last, so that it covers the DTD and entity loads as well as the remote load and save.
  EXPECT_FALSE(listener.connected());
}

// Loads and saves on both sides of the allowed directory. The outside file exists and is
// well-formed, so its failed load cannot be put down to a missing or broken file.
TEST(DomErrors, FilesStayInsideTheConfinement) {
  testsupport::ScratchDir inside("inside"), outside("outside");
  writeFile(inside.path() / "in.xml", "<in/>");
  writeFile(outside.path() / "out.xml", "<out/>");
  TFileConfinement confinement({inside.path().string()});
  Doc doc;
  EXPECT_TRUE(Call(doc, u"load", {Var(AnsiToUtf16((inside.path() / "in.xml").string()))}).Bool());
  EXPECT_FALSE(Call(doc, u"load", {Var(AnsiToUtf16((outside.path() / "out.xml").string()))}).Bool());
  // The refused load above leaves no tree, so a new one is loaded to have something to save.
  ASSERT_TRUE(Call(doc, u"loadXML", {Var(u"<saved/>")}).Bool());
  EXPECT_EQ(Invoke(doc, u"save", DISPATCH_METHOD, {Var(AnsiToUtf16((outside.path() / "new.xml").string()))}).hr,
            DISP_E_EXCEPTION);
  // The error code alone would not show whether an empty file had been created before the refusal.
  EXPECT_FALSE(std::filesystem::exists(outside.path() / "new.xml"));
  Call(doc, u"save", {Var(AnsiToUtf16((inside.path() / "new.xml").string()))});
  // The content is compared exactly, so a declaration or line break added on saving would fail
  // here.
  EXPECT_EQ(readFile((inside.path() / "new.xml").string()), "<saved/>");
}

}  // namespace
}  // namespace quorvix::xmltest
