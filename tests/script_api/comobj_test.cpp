// The automation plug-in with a real server: the test registers the built
// module in a registry file of its own (QUORVIX_REGISTRY), and a script run
// by a converter creates a second Quorvix object from it and drives it with
// late-bound calls. The conversions between the engine's Variants and COM
// VARIANTs are checked on their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "automation/quorvix_typeinfo.h"
#include "host/zelConverter.h"
#include "platform/com/com.h"
#include "platform/com/registry_file.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/codepage.h"
#include "platform/script/engine.h"
#include "platform/script/imports/classes.h"
#include "platform/script/library/marshal.h"
#include "script_api/uPSI_ComObj.h"
#include "support/scratch.h"
#include "support/script_programs.h"

namespace quorvix {
namespace {

namespace fs = std::filesystem;

fs::path testsDir() {
  const char* src = std::getenv("QUORVIX_SOURCE_DIR");
  return fs::path(src ? src : ".") / "tests/script_api";
}

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ComObj, AScriptDrivesASecondQuorvixFromTheRegistryFile) {
  const fs::path dir = testsupport::freshDir(testsupport::testFolderName("comobj"));
  ScopedEnv registry("QUORVIX_REGISTRY", (dir / "registry.ini").string());
  ScopedEnv system("QUORVIX_SYSTEM_REGISTRY", (dir / "no-system-registry.ini").string());
  com::RegisterServer(com::QuorvixRegistration(QUORVIX_EVENTS_MODULE));

  const std::string src = Utf8ToAnsi(testsupport::readAll(testsDir() / "comobj_scripts/second_quorvix.pas"));
  const testsupport::Expectation e = testsupport::parseExpectations(src);
  // The inner object writes each script's compiled image beside it: a copy in the scratch folder.
  const fs::path inner = dir / "inner";
  fs::copy(testsDir() / "comobj_scripts/inner", inner);
  const std::string params = "Inner=" + inner.string() + "/";
  for (bool viaImage : {false, true}) {
    SCOPED_TRACE(viaImage ? "from image" : "in memory");
    TzelConverter conv;
    conv.SetPathScript((testsDir() / "scripts").string());  // writeln.inc
    conv.SetPathXsd(dir.string());
    std::string error;
    try {
      if (viaImage) conv.ExecuteCompiled(conv.CompileScript(src), "", params);
      else conv.ExecuteSource(src, "", params);
    } catch (const Exception& x) {
      error = x.Message();
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(conv.Output(), e.output);
  }
}

TEST(ComObj, VariantsCrossToComAndBack) {
  struct Case {
    const char* what;
    Variant value;
    VARTYPE vt;
  };
  const Case cases[] = {
      {"Empty", Variant(), VT_EMPTY},
      {"Null", Null(), VT_NULL},
      {"Smallint", Variant(static_cast<short>(-7)), VT_I2},
      {"Integer", Variant(-70000), VT_I4},
      {"Int64", Variant(1LL << 40), VT_I8},
      {"Byte", Variant(static_cast<unsigned char>(200)), VT_UI1},
      {"LongWord", Variant(4000000000u), VT_UI4},
      {"Double", Variant(2.5), VT_R8},
      {"Currency", Variant(Currency::FromRaw(123456)), VT_CY},
      {"Date", Variant::FromDate(45356.5), VT_DATE},
      {"Boolean", Variant(true), VT_BOOL},
      {"OleStr", Variant(std::u16string(u"a\u00E7\u00E3o")), VT_BSTR},
      {"Error", Variant::FromError(-2147352572), VT_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VARIANT v;
    comobj::VariantToCom(c.value, v);
    EXPECT_EQ(v.vt, c.vt);
    const Variant back = comobj::VariantFromCom(v);
    EXPECT_EQ(back.VarType(), c.value.VarType());
    if (c.vt == VT_ERROR) {
      EXPECT_EQ(back.AsError(), c.value.AsError());
    } else if (c.vt != VT_NULL) {
      EXPECT_TRUE(VarSameValue(back, c.value));
    }
    VariantClear(&v);
  }
  // An AnsiString goes as a BSTR and comes back as a WideString of the same text.
  VARIANT v;
  comobj::VariantToCom(Variant(std::string("a\xE7\xE3o")), v);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(comobj::VariantFromCom(v).AsString(), "a\xE7\xE3o");
  VariantClear(&v);
  // By-reference values are read through.
  LONG target = 42;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_I4 | VT_BYREF;
  ref.plVal = &target;
  EXPECT_EQ(comobj::VariantFromCom(ref).AsInteger(), 42);
  // What a script cannot hold is refused.
  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_I4;
  EXPECT_THROW(comobj::VariantFromCom(array), comobj::EOleError);
}

// A dispatch object that counts its references: Value (read and write),
// Self (itself), Echo(x) (x back) and Fail (an error of its own).
// Laid out as a C client sees an object: the vtable pointer first.
struct CountingDispatch {
  const IDispatchVtbl* vtbl;
  int refs = 1;
  VARIANT value;
  IDispatch* dispatch() { return reinterpret_cast<IDispatch*>(this); }
};
CountingDispatch* self(IDispatch* d) { return reinterpret_cast<CountingDispatch*>(d); }
HRESULT fakeQueryInterface(IDispatch* d, REFIID, void** ppv) {
  *ppv = d;
  ++self(d)->refs;
  return S_OK;
}
ULONG fakeAddRef(IDispatch* d) { return static_cast<ULONG>(++self(d)->refs); }
ULONG fakeRelease(IDispatch* d) { return static_cast<ULONG>(--self(d)->refs); }
HRESULT fakeTypeInfoCount(IDispatch*, UINT* n) {
  *n = 0;
  return S_OK;
}
HRESULT fakeTypeInfo(IDispatch*, UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
HRESULT fakeIds(IDispatch*, REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) {
  const std::u16string n(names[0]);
  ids[0] = n == u"Value" ? 1 : n == u"Self" ? 2 : n == u"Echo" ? 3 : n == u"Fail" ? 4 : DISPID_UNKNOWN;
  return ids[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
}
HRESULT fakeInvoke(IDispatch* d, DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* result,
                   EXCEPINFO* ei, UINT*) {
  switch (id) {
    case 1:
      if (flags & DISPATCH_PROPERTYPUT) return VariantCopy(&self(d)->value, &p->rgvarg[0]);
      return VariantCopy(result, &self(d)->value);
    case 2:
      result->vt = VT_DISPATCH;
      result->pdispVal = d;
      ++self(d)->refs;
      return S_OK;
    case 3: return p->cArgs == 1 ? VariantCopy(result, &p->rgvarg[0]) : DISP_E_BADPARAMCOUNT;
    case 4:
      ei->bstrDescription = com::Utf16ToBstr(u"falha do objeto");
      ei->bstrSource = com::Utf16ToBstr(u"Contador");
      ei->scode = E_FAIL;
      return DISP_E_EXCEPTION;
    default: return DISP_E_MEMBERNOTFOUND;
  }
}
const IDispatchVtbl kCountingVtbl = {&fakeQueryInterface, &fakeAddRef, &fakeRelease, &fakeTypeInfoCount,
                                     &fakeTypeInfo,       &fakeIds,    &fakeInvoke};

TEST(ComObj, LateBoundCallsGiveBackEveryReference) {
  CountingDispatch obj{&kCountingVtbl, 1, {}};
  VariantInit(&obj.value);
  script::ScriptEngine engine;
  script::TPSImport_Classes classes;
  TPSImport_ComObj plugin;
  script::installPlugins(engine, {&classes, &plugin});
  std::string out;
  engine.Routines().add(engine.Declarations(), "procedure WriteLn(const S: string)", [&](script::HostCall& c) {
    out += c.str(0);
    out += '\n';
  });
  script::addNative(engine.Routines(), engine.Declarations(), "function Counted: IDispatch",
                    [&] { return Variant::FromDispatch(obj.dispatch()); });
  struct Case {
    const char* what;
    const char* body;  // v holds the object
    const char* expected;
  };
  const Case cases[] = {
      {"copies and clears", "w := v; a[0] := w.Self; a[1] := a[0]; w := Unassigned; WriteLn('ok');", "ok\n"},
      {"an object stored in itself", "v.Value := v.Self; WriteLn(v.Value.Value.Self.Echo('x'));", "x\n"},
      {"an object as an argument and result", "w := v.Echo(v.Self); WriteLn(w.Echo(7));", "7\n"},
      {"the object's error caught",
       "try w := v.Self; w.Fail; except WriteLn(ExceptionParam); end; try v.Echo(v, v); except WriteLn('count'); end;",
       "falha do objeto\ncount\n"},
      {"the object's error ends the run", "w := v.Self; a[0] := w; w.Fail;", "error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    out.clear();
    const std::string src =
        std::string("var v, w: Variant; a: array[0..1] of Variant; begin v := Counted; ") + c.body + " end.";
    ASSERT_TRUE(engine.Compile(src)) << engine.MessagesText();
    {
      script::ScriptExecutor ex(engine.Compiled());
      if (!ex.Run()) out += "error";
    }
    EXPECT_EQ(out, c.expected);
    VariantClear(&obj.value);  // what the object kept of a run
    EXPECT_EQ(obj.refs, 1);
  }
}

}  // namespace
}  // namespace quorvix
