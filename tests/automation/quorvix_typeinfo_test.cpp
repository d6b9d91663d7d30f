// The product's type information: the Quorvix CoClass, the IQuorvix table
// against the interface's vtable, and what registration writes.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "automation/quorvix_typeinfo.h"
#include "platform/com/com.h"
#include "platform/com/registry_file.h"
#include "support/coclass_checks.h"
#include "support/dispatch_args.h"

using namespace quorvix::com;

namespace {

using Args = quorvix::testsupport::DispatchArgs;

// Checks the static description behind late binding and registration against the real interface. A
// recording implementation replaces the product object but uses the same class description, so a
// call made by name or id through IDispatch shows which virtual method the table reaches and in
// what order the arguments arrive. The registration case compares the generated keys one by one,
// including their order, without touching a registry.
TEST(QuorvixCoClass, PointsAtIQuorvix) {
  quorvix::testsupport::ExpectCoClassPointsAt(QuorvixCoClassDesc(), IID_IQuorvix, 12, u"Quorvix", u"Quorvix");
}

// Records which IQuorvix member ran with which arguments, to check that the
// table's rows match the vtable's slots.
class TRecordingQuorvix : public TAutoObject<IQuorvix> {
public:
  // Uses the product's own class description, so the table under test is the shipped one and only
  // the method bodies differ.
  TRecordingQuorvix() : TAutoObject(QuorvixCoClassDesc()) {}
  // Name and arguments of the latest call; each call overwrites it, so it has to be read before
  // the next Invoke.
  std::u16string last;

  // Every override passes its own name and its arguments in declared order, so a row bound to a
  // neighbouring slot shows up as a wrong name even when the signatures are alike.
  HRESULT Execute(BSTR a, BSTR b, BSTR c, BSTR d, BSTR* v) override { return rec(u"Execute", {a, b, c, d}, v); }
  HRESULT LoadFromBinaryFile(BSTR a, BSTR* v) override { return rec(u"LoadFromBinaryFile", {a}, v); }
  HRESULT SaveToBinaryFile(BSTR a, BSTR b) override { return rec(u"SaveToBinaryFile", {a, b}, nullptr); }
  HRESULT TesteScript(BSTR a, BSTR* v) override { return rec(u"TesteScript", {a}, v); }
  HRESULT get_MappingXsdFileName(BSTR* v) override { return rec(u"get_MappingXsdFileName", {}, v); }
  HRESULT put_MappingXsdFileName(BSTR a) override { return rec(u"put_MappingXsdFileName", {a}, nullptr); }
  HRESULT get_PathScript(BSTR* v) override { return rec(u"get_PathScript", {}, v); }
  HRESULT put_PathScript(BSTR a) override { return rec(u"put_PathScript", {a}, nullptr); }
  HRESULT get_PathXsd(BSTR* v) override { return rec(u"get_PathXsd", {}, v); }
  HRESULT put_PathXsd(BSTR a) override { return rec(u"put_PathXsd", {a}, nullptr); }
  HRESULT ExecuteCompiled(BSTR a, BSTR b, BSTR c, BSTR* v) override {
    return rec(u"ExecuteCompiled", {a, b, c}, v);
  }
  HRESULT CompileScript(BSTR a, BSTR* v) override { return rec(u"CompileScript", {a}, v); }

private:
  // Joins the name and the arguments with commas, so SaveToBinaryFile with p0 and p1 is recorded
  // as SaveToBinaryFile,p0,p1. Setters and SaveToBinaryFile have no result and pass a null v.
  HRESULT rec(std::u16string name, std::initializer_list<BSTR> args, BSTR* v) {
    last = name;
    for (BSTR a : args) last += u"," + std::u16string(BstrView(a));
    // The string is handed over to the caller, which frees it through its result variant.
    if (v) *v = Utf16ToBstr(u"r:" + name);
    return S_OK;
  }
};

TEST(QuorvixTable, EveryRowReachesItsVtableSlot) {
  // The raw pointer is kept only to read what was recorded; disp holds the reference, so q is
  // valid for as long as disp is.
  auto* q = new TRecordingQuorvix;
  ComPtr<IDispatch> disp = ComPtr<IDispatch>::Attach(static_cast<IQuorvix*>(q));
  // One row for each way a member can be invoked: a readable and writable property has two rows
  // with the same id, told apart by the flags. The PathScript row uses a put by reference, which
  // must reach the ordinary setter.
  struct Row {
    const char16_t* name;
    DISPID id;
    WORD flags;
    int args;
    const char16_t* expect;
  } rows[] = {
      {u"Execute", 201, DISPATCH_METHOD, 4, u"Execute,p0,p1,p2,p3"},
      {u"LoadFromBinaryFile", 202, DISPATCH_METHOD, 1, u"LoadFromBinaryFile,p0"},
      {u"SaveToBinaryFile", 203, DISPATCH_METHOD, 2, u"SaveToBinaryFile,p0,p1"},
      {u"TesteScript", 204, DISPATCH_METHOD, 1, u"TesteScript,p0"},
      {u"MappingXsdFileName", 205, DISPATCH_PROPERTYGET, 0, u"get_MappingXsdFileName"},
      {u"MappingXsdFileName", 205, DISPATCH_PROPERTYPUT, 1, u"put_MappingXsdFileName,p0"},
      {u"PathScript", 206, DISPATCH_PROPERTYGET, 0, u"get_PathScript"},
      {u"PathScript", 206, DISPATCH_PROPERTYPUTREF, 1, u"put_PathScript,p0"},
      {u"PathXsd", 207, DISPATCH_PROPERTYGET, 0, u"get_PathXsd"},
      {u"PathXsd", 207, DISPATCH_PROPERTYPUT, 1, u"put_PathXsd,p0"},
      {u"ExecuteCompiled", 208, DISPATCH_METHOD, 3, u"ExecuteCompiled,p0,p1,p2"},
      {u"CompileScript", 209, DISPATCH_METHOD, 1, u"CompileScript,p0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(BstrToAnsi(BstrPtr(Utf16ToBstr(r.name)).get())));
    // GetIDsOfNames takes non-const names, so the literal is copied into a writable string.
    std::u16string n = r.name;
    LPOLESTR names[] = {n.data()};
    DISPID id = 0;
    ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    // Checks the lookup before the id is used, so a wrong id and a wrong slot are reported
    // separately.
    EXPECT_EQ(id, r.id);
    Args a;
    const char16_t* texts[] = {u"p0", u"p1", u"p2", u"p3"};
    // Texts are added in call order, and the recorded p0,p1 sequence proves that they also arrive
    // that way.
    for (int i = 0; i < r.args; ++i) a.Str(texts[i]);
    // Both kinds of put need their value marked as the named property argument.
    if (r.flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) a.Named(DISPID_PROPERTYPUT);
    VARIANT res;
    VariantInit(&res);
    ASSERT_EQ(disp->Invoke(r.id, IID_NULL, 0, r.flags, a.Params(), &res, nullptr, nullptr), S_OK);
    EXPECT_EQ(q->last, r.expect);
    // Frees the returned string; for a setter the variant is cleared just the same.
    VariantClear(&res);
  }

  // Parameter names of the table.
  std::u16string m = u"execute", p = u"aoutputscript", v = u"Value";
  // The first name is the method and the following ones are its parameters, again matched without
  // regard to case.
  LPOLESTR names[] = {m.data(), p.data()};
  DISPID ids[2];
  ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, names, 2, 0, ids), S_OK);
  // Parameter ids count from zero, so the second parameter of Execute, aOutputScript, has id 1.
  EXPECT_EQ(ids[1], 1);
  LPOLESTR retval[] = {m.data(), v.data()};
  EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, retval, 2, 0, ids), DISP_E_UNKNOWNNAME);  // not passed by callers
}

// The keys a host's creation call and an uninstaller look for.
TEST(QuorvixRegistration, WritesTheClassItsProgIdAndItsTypeLibrary) {
  // The doubled backslashes are C++ escapes for the single separator of a registry path. The same
  // class id has to appear under the ProgID, because a host goes from the name to this key.
  const std::string clsid = "CLSID\\{F0ACD5F0-98BA-4B91-B542-3224466525E6}";
  // A value name of @ stands for the key's default value.
  struct Row {
    std::string key, name, value;
  } rows[] = {
      {clsid, "@", "Quorvix"},
      {clsid + "\\InprocServer32", "@", "/opt/q/libquorvix_events.so"},
      {clsid + "\\InprocServer32", "ThreadingModel", "Neutral"},
      {"Quorvix_events.Quorvix", "@", "Quorvix"},
      {"Quorvix_events.Quorvix\\Clsid", "@", "{F0ACD5F0-98BA-4B91-B542-3224466525E6}"},
      {clsid + "\\ProgID", "@", "Quorvix_events.Quorvix"},
      {clsid + "\\Version", "@", "1.0"},
      {clsid + "\\TypeLib", "@", "{2053DE5D-18FB-46E9-A6B3-FD0030866323}"},
  };
  const std::vector<TRegistryValue> values = RegistrationValues(QuorvixRegistration("/opt/q/libquorvix_events.so"));
  // Fatal on purpose: with equal sizes the loop cannot run past the end of rows.
  ASSERT_EQ(values.size(), std::size(rows));
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Compared by position, so a change in the order of the generated values fails here too; the
    // streamed index tells which row differs.
    EXPECT_EQ(values[i].key, rows[i].key) << i;
    EXPECT_EQ(values[i].name, rows[i].name) << i;
    EXPECT_EQ(values[i].value, rows[i].value) << i;
  }
}

}  // namespace
