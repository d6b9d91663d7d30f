// TQuorvix through its interfaces: the call wrapper, the string convention,
// image packing, error info, late-bound calls, the class factory and the
// module count, and objects on several threads at once.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "automation/Quorvix_TLB.h"
#include "automation/quorvix_typeinfo.h"
#include "platform/com/com.h"
#include "platform/com/errorinfo.h"
#include "platform/rtl/sysutils/codepage.h"
#include "support/scratch.h"

namespace quorvix {
namespace {

using com::BstrPtr;
using com::ComPtr;

namespace fs = std::filesystem;

using testsupport::readFile;
using testsupport::scratchDir;
using testsupport::writeFile;

// Drives one COM object through its public interfaces and compares the results, error texts and
// reference counts with exact expectations. Most cases share a fixture that makes a scratch folder
// and gets the object from the class factory, then set the two path properties before running
// scripts. Strings go in as BSTRs made by the two short helpers, and a failing call is followed by
// a read of the thread's error info. The module cases follow the count behind DllCanUnloadNow, so
// they depend on objects made elsewhere being released. The thread cases compare parallel runs
// with a sequential one and release an object in mid-call.
BstrPtr W(std::u16string_view s) { return BstrPtr(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))); }
// Takes single-byte text, used for paths and script sources. The temporary lives until the end of
// the full expression, so passing A(x).get() straight into a call is valid, while keeping that raw
// pointer for a later statement is not.
BstrPtr A(std::string_view ansi) { return BstrPtr(com::AnsiToBstr(ansi)); }

// Creates an object through the module's class factory.
ComPtr<IQuorvix> create() {
  // The factory reference ends with this function and the object lives on without it. The checks
  // are EXPECT rather than ASSERT because a fatal googletest assertion can only be used in a
  // function returning void.
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(DllGetClassObject(CLSID_Quorvix, IID_IClassFactory, factory.putVoid()), S_OK);
  ComPtr<IQuorvix> q;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IQuorvix, q.putVoid()), S_OK);
  return q;
}

// Reads the error info left by the last failed call on the current thread and checks the fields
// that are the same for every failure: interface, source and help context. It must run on the
// thread that made the call, because COM keeps error info per thread.
std::u16string takeDescription() {
  com::TErrorInfoData info;
  // The placeholder makes a comparison with an expected message fail with readable text when no
  // error info was set.
  if (!com::TakeErrorInfo(info)) return u"(no error info)";
  EXPECT_EQ(info.guid, IID_IQuorvix);
  EXPECT_EQ(info.source, u"Quorvix_events.Quorvix");
  EXPECT_EQ(info.helpContext, 0u);
  return info.description;
}

// googletest builds a new fixture for each test, so property values and script output cannot leak
// from one test to the next. File names are appended to dir with no separator, so dir has to end
// in one for them to land inside it.
class Automation : public ::testing::Test {
protected:
  Automation() : dir(scratchDir()), q(create()) {
    fs::create_directories(dir + "s");
    fs::create_directories(dir + "x");
  }
  std::string dir;
  ComPtr<IQuorvix> q;
};

TEST_F(Automation, QueryInterfaceAnswersExactlyItsInterfaces) {
  // These are the interfaces a caller may ask for; each answer goes into its own pointer, so every
  // reference is dropped at the end of its round.
  for (const IID* iid : {&IID_IUnknown, &IID_ISupportErrorInfo, &IID_IProvideClassInfo, &IID_IDispatch, &IID_IQuorvix}) {
    ComPtr<IUnknown> p;
    EXPECT_EQ(q->QueryInterface(*iid, p.putVoid()), S_OK) << com::GuidToString(*iid);
  }
  ComPtr<IUnknown> p;
  EXPECT_EQ(q->QueryInterface(IID_IClassFactory, p.putVoid()), E_NOINTERFACE);
  // A class id is not an interface id, so it must be refused even though it names this very
  // object.
  EXPECT_EQ(q->QueryInterface(CLSID_Quorvix, p.putVoid()), E_NOINTERFACE);
  ComPtr<ISupportErrorInfo> sei;
  ASSERT_EQ(q.As(sei), S_OK);
  EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IQuorvix), S_OK);
}

TEST_F(Automation, PropertiesTesteScriptAndNullStrings) {
  // Pointers to the interface's virtual members let one loop cover the three string properties; a
  // call through them still dispatches to the object's own override.
  struct Case {
    HRESULT (IQuorvix::*put)(BSTR);
    HRESULT (IQuorvix::*get)(BSTR*);
  };
  const Case props[] = {{&IQuorvix::put_PathScript, &IQuorvix::get_PathScript},
                        {&IQuorvix::put_PathXsd, &IQuorvix::get_PathXsd},
                        {&IQuorvix::put_MappingXsdFileName, &IQuorvix::get_MappingXsdFileName}};
  for (const Case& c : props) {
    // The text mixes characters that Windows-1252 has (U+00E1, U+20AC) with one it lacks (U+4E2D),
    // so the round trip shows that values are held as single-byte text.
    EXPECT_EQ(((*q.get()).*c.put)(W(u"C:\\Ol\u00e1 \u20ac/\u4e2d").get()), S_OK);
    BstrPtr v;
    EXPECT_EQ(((*q.get()).*c.get)(v.put()), S_OK);
    EXPECT_EQ(v.view(), u"C:\\Ol\u00e1 \u20ac/?");  // no Windows-1252 counterpart: '?'
    // Putting NULL clears the property, which replaces the value stored just above.
    EXPECT_EQ(((*q.get()).*c.put)(nullptr), S_OK);
    EXPECT_EQ(((*q.get()).*c.get)(v.put()), S_OK);
    EXPECT_EQ(v.get(), nullptr);  // empty comes back as NULL
  }
  // NULL, an empty BSTR and real text must all give the same result. release() hands each string
  // to the loop, which frees it at the end of the round.
  for (BSTR content : {static_cast<BSTR>(nullptr), W(u"").release(), W(u"whatever").release()}) {
    BSTR v = SysAllocString(u"stale");
    // An out parameter is overwritten, not freed, by the callee. The second pointer keeps the old
    // string reachable so that the test can free it; a callee that freed it too would cause a
    // double free here.
    BSTR keep = v;
    EXPECT_EQ(q->TesteScript(content, &v), S_OK);
    EXPECT_EQ(v, nullptr);
    SysFreeString(keep);
    SysFreeString(content);
  }
  // With nowhere to store the result the call must return an error instead of writing through the
  // pointer.
  EXPECT_EQ(q->TesteScript(nullptr, nullptr), E_POINTER);
}

TEST_F(Automation, ExecuteAndItsFailures) {
  // The script puts its text in front of the previous Output, which makes visible how often it ran
  // and what Output held before.
  writeFile(dir + "s/a.txt", "begin Output := '[' + Input + ']' + Output; end.");
  BstrPtr v;
  // The setter accepts a folder that does not exist; the folder is only found invalid when Execute
  // runs.
  EXPECT_EQ(q->put_PathScript(A(dir + "missing").get()), S_OK);
  EXPECT_EQ(q->put_PathXsd(A(dir + "x").get()), S_OK);
  v.reset(SysAllocString(u"stale"));
  BSTR raw = v.release();
  BSTR keep = raw;
  EXPECT_EQ(q->Execute(W(u"a").get(), W(u"a").get(), nullptr, nullptr, &raw), E_UNEXPECTED);
  // A failed call must also reset its out parameter, so a caller never mistakes the old pointer
  // for a result.
  EXPECT_EQ(raw, nullptr);
  SysFreeString(keep);
  EXPECT_EQ(takeDescription(), u"Diret\u00f3rio dos scripts inv\u00e1lido ou inexistente");
  EXPECT_EQ(q->put_PathScript(A(dir + "s").get()), S_OK);
  // NULL in-parameters read as empty strings; text converts both ways.
  EXPECT_EQ(q->Execute(W(u"a").get(), W(u"a").get(), W(u"\u00e7").get(), nullptr, v.put()), S_OK);
  // The same script serves as load and output script, so it runs twice: Output goes from empty to
  // [ç], then to [ç][ç].
  EXPECT_EQ(v.view(), u"[\u00e7][\u00e7]");
  // The object stays usable after a failure in a script.
  EXPECT_EQ(q->Execute(W(u"nope").get(), W(u"a").get(), nullptr, nullptr, v.put()), E_UNEXPECTED);
  EXPECT_EQ(takeDescription(), u"Arquivo de script n\u00e3o encontrado: nope");
  EXPECT_EQ(q->Execute(W(u"a").get(), W(u"a").get(), W(u"z").get(), nullptr, v.put()), S_OK);
  // Output survives from the earlier successful call, across the failed one: starting at [ç][ç],
  // the two runs put [z] in front twice.
  EXPECT_EQ(v.view(), u"[z][z][\u00e7][\u00e7]");
}

TEST_F(Automation, CompiledImagesTravelPackedInBstrs) {
  // Images of both parities: string constants of growing length shift the size.
  bool seen[2] = {false, false};
  std::string pad;
  // Stops as soon as one odd and one even size have been seen, and gives up after 64 sources. The
  // padding grows in the loop header, so it also grows when a round is skipped by continue.
  for (int i = 0; i < 64 && !(seen[0] && seen[1]); ++i, pad += 'x') {
    const std::string src = "begin Output := Input + '" + pad + "'; end.";
    // Compiles the source directly to get the reference bytes, which relies on the factory
    // creating TQuorvix objects. The comparison below also needs the same source to compile to the
    // same bytes twice.
    TCompiledScriptBinary image = static_cast<TQuorvix*>(q.get())->Converter().CompileScript(src);
    const bool odd = image.size() % 2 == 1;
    if (seen[odd]) continue;
    seen[odd] = true;
    SCOPED_TRACE(image.size());
    BstrPtr packed;
    ASSERT_EQ(q->CompileScript(A(src).get(), packed.put()), S_OK);
    // Two bytes share one code unit, rounded up: 101 bytes and 102 bytes both take 51 units.
    ASSERT_EQ(SysStringLen(packed.get()), (image.size() + 1) / 2);
    for (std::size_t k = 0; k < image.size(); ++k) {
      const char16_t unit = packed.get()[k / 2];
      // The even byte is the low half of the unit and the odd byte the high half, so bytes 0 and 1
      // come from unit 0.
      EXPECT_EQ(k % 2 ? unit >> 8 : unit & 0xFF, image[k]) << k;
    }
    if (odd) {
      // For 101 bytes the last unit has index 50; its low half is the final byte and its high half
      // is padding that must be zero.
      EXPECT_EQ(packed.get()[image.size() / 2] >> 8, 0);
    }
    EXPECT_EQ(packed.get()[SysStringLen(packed.get())], 0);  // terminator intact
    // Unpacked: the image, plus one zero byte when odd.
    TCompiledScriptBinary back = UnpackCompiledImage(packed.get());
    // A BSTR's length in units cannot tell an odd image from an even one, so unpacking returns the
    // padding byte as well and the engine has to accept it.
    ASSERT_EQ(back.size(), image.size() + (odd ? 1 : 0));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), back.begin()));
    BstrPtr out;
    // googletest evaluates the streamed lambda only when the assertion fails, so a successful call
    // does not touch the error info.
    ASSERT_EQ(q->ExecuteCompiled(packed.get(), W(u"in").get(), nullptr, out.put()), S_OK) << [&] {
      return Utf16ToUtf8(takeDescription());
    }();
    EXPECT_EQ(com::BstrToAnsi(out.get()), "in" + pad);
  }
  // Guards against a loop that ended at its limit and tested only one parity.
  EXPECT_TRUE(seen[0] && seen[1]);
  EXPECT_EQ(PackCompiledImage({}), nullptr);

  BSTR v = nullptr;
  // x is never declared, so compilation must fail and leave the result NULL.
  EXPECT_EQ(q->CompileScript(W(u"begin\n  x := 1;\nend.").get(), &v), E_UNEXPECTED);
  EXPECT_EQ(v, nullptr);
  const std::u16string d = takeDescription();
  // rfind with position 0 matches at the start only, which makes this a prefix test; the
  // compiler's own message after the line break stays free to vary.
  EXPECT_EQ(d.rfind(u"Falha na compila\u00e7\u00e3o do script :\r\n", 0), 0u) << Utf16ToUtf8(d);
  // Garbage is refused with the engine's load text, never run.
  EXPECT_EQ(q->ExecuteCompiled(W(u"garbage").get(), nullptr, nullptr, &v), E_UNEXPECTED);
  EXPECT_NE(takeDescription(), u"");
}

TEST_F(Automation, BinaryFilesAreTextAtTheInterface) {
  BstrPtr v;
  const std::string file = dir + "f.bin";
  EXPECT_EQ(q->SaveToBinaryFile(W(u"a\u00e7\u20ac").get(), A(file).get()), S_OK);
  // On disk each character is its Windows-1252 byte: U+00E7 becomes E7 and U+20AC becomes 80.
  EXPECT_EQ(readFile(file), "a\xE7\x80");
  EXPECT_EQ(q->LoadFromBinaryFile(A(file).get(), v.put()), S_OK);
  EXPECT_EQ(v.view(), u"a\u00e7\u20ac");  // one character per byte
  // NULL content still creates the file, with length zero, and reading it back gives NULL again.
  EXPECT_EQ(q->SaveToBinaryFile(nullptr, A(file).get()), S_OK);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(q->LoadFromBinaryFile(A(file).get(), v.put()), S_OK);
  EXPECT_EQ(v.get(), nullptr);
  EXPECT_EQ(q->LoadFromBinaryFile(A(dir + "missing").get(), v.put()), E_UNEXPECTED);
  EXPECT_EQ(takeDescription().rfind(u"Cannot open file", 0), 0u);
  // A packed image written through SaveToBinaryFile is converted as text on the way.
  BstrPtr packed;
  ASSERT_EQ(q->CompileScript(W(u"begin end.").get(), packed.put()), S_OK);
  EXPECT_EQ(q->SaveToBinaryFile(packed.get(), A(file).get()), S_OK);
  TCompiledScriptBinary image = UnpackCompiledImage(packed.get());
  // Packed units are arbitrary 16-bit values, and the conversion writes one single-byte character
  // per unit. The image's bytes therefore do not survive, and this call is no way to store a
  // packed image.
  EXPECT_NE(readFile(file), std::string(image.begin(), image.end()));
}

TEST_F(Automation, LateBoundCallsByName) {
  ComPtr<IDispatch> disp;
  ASSERT_EQ(q.As(disp), S_OK);
  UINT count = 0;
  EXPECT_EQ(disp->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  struct Name {
    const char16_t* name;
    DISPID id;
  };
  // Names are matched without regard to case, and the numbers are the dispatch ids that late-bound
  // callers may have stored, so changing one breaks them.
  for (const Name& n : {Name{u"EXECUTE", 201}, Name{u"pathscript", 206}, Name{u"CompileScript", 209},
                        Name{u"ExecuteCompiled", 208}}) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(n.name)};
    DISPID id = 0;
    EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, names, 1, 1033, &id), S_OK);
    EXPECT_EQ(id, n.id);
  }
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Nope")};
  DISPID id = 0;
  EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, unknown, 1, 1033, &id), DISP_E_UNKNOWNNAME);

  // Property put, then a method whose failure comes back as DISP_E_EXCEPTION.
  writeFile(dir + "s/a.txt", "begin Output := 'late ' + Input; end.");
  for (auto [prop, value] : {std::pair<DISPID, std::string>{com::kDispPathScript, dir + "s"},
                            std::pair<DISPID, std::string>{com::kDispPathXsd, dir + "x"}}) {
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = com::AnsiToBstr(value);
    // A property put passes its new value as an argument named DISPID_PROPERTYPUT; this is how
    // IDispatch tells the value from an index argument.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&arg, &named, 1, 1};
    EXPECT_EQ(disp->Invoke(prop, IID_NULL, 1033, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr), S_OK);
    VariantClear(&arg);
  }
  VARIANT args[4];  // reverse order: aParams, aContent, aOutputScript, aLoadScript
  // Initialising all four first gives each a valid type, so the VariantClear loop at the end can
  // run over the whole array.
  for (VARIANT& a : args) VariantInit(&a);
  args[0].vt = VT_EMPTY;
  args[1].vt = VT_I4;
  args[1].lVal = 42;  // coerced to a BSTR
  args[2].vt = VT_BSTR;
  args[2].bstrVal = SysAllocString(u"a");
  args[3].vt = VT_BSTR;
  args[3].bstrVal = SysAllocString(u"a");
  DISPPARAMS params{args, nullptr, 4, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(disp->Invoke(com::kDispExecute, IID_NULL, 1033, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_BSTR);
  // The integer arrives as the text 42. The script assigns Output without reading it, so running
  // it as both load and output script still gives late 42 once.
  EXPECT_EQ(com::BstrToAnsi(result.bstrVal), "late 42");
  VariantClear(&result);
  // The array owns its strings, so the old one is freed before the slot gets a new name. Only
  // aLoadScript changes, which is why the message names this script.
  SysFreeString(args[3].bstrVal);
  args[3].bstrVal = SysAllocString(u"missing");
  EXCEPINFO ex{};
  EXPECT_EQ(disp->Invoke(com::kDispExecute, IID_NULL, 1033, DISPATCH_METHOD, &params, &result, &ex, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(ex.scode, E_UNEXPECTED);
  EXPECT_EQ(com::BstrView(ex.bstrSource), u"Quorvix_events.Quorvix");
  EXPECT_EQ(com::BstrView(ex.bstrDescription), u"Arquivo de script n\u00e3o encontrado: missing");
  // The caller of Invoke owns the strings in EXCEPINFO and has to free them.
  SysFreeString(ex.bstrSource);
  SysFreeString(ex.bstrDescription);
  SysFreeString(ex.bstrHelpFile);
  for (VARIANT& a : args) VariantClear(&a);
}

TEST(AutomationModule, ClassFactoryAndUnloadCount) {
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(DllGetClassObject(IID_IQuorvix, IID_IClassFactory, factory.putVoid()), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(DllGetClassObject(CLSID_Quorvix, IID_IClassFactory, nullptr), E_POINTER);
  // Holds only if no object or factory from an earlier test is still alive, so a leaked reference
  // elsewhere in this program shows up here.
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  ASSERT_EQ(DllGetClassObject(CLSID_Quorvix, IID_IClassFactory, factory.putVoid()), S_OK);
  // A live factory alone is enough to keep the module loaded.
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  ComPtr<IUnknown> outer, obj;
  {
    ComPtr<IQuorvix> tmp = create();
    outer = ComPtr<IUnknown>(tmp.get());
  }
  // Any non-null outer object is refused, even when IUnknown is asked for as aggregation requires.
  EXPECT_EQ(factory->CreateInstance(outer.get(), IID_IUnknown, obj.putVoid()), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, obj.putVoid()), E_NOINTERFACE);
  EXPECT_EQ(obj.get(), nullptr);
  // Releases the last object so that, once the factory is gone as well, the lock is the only thing
  // left that can hold the module.
  outer.reset();
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory.reset();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);  // locked
  ASSERT_EQ(DllGetClassObject(CLSID_Quorvix, IID_IClassFactory, factory.putVoid()), S_OK);
  // The lock was taken through a factory that no longer exists and is undone through a new one, so
  // the lock count belongs to the module and not to a factory.
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory.reset();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

// The expectations fit one rule: a period is added when the last character sorts above the period.
// The byte E7 has to compare as unsigned for this, since as a signed char it would be negative and
// sort below. Empty text stays empty.
TEST(AutomationModule, ConstructionFailureText) {
  EXPECT_EQ(ConstructionFailureText("Erro ao adicionar plugin"), "Erro ao adicionar plugin.");
  EXPECT_EQ(ConstructionFailureText("done."), "done.");
  EXPECT_EQ(ConstructionFailureText("ends with !"), "ends with !");  // '!' sorts below '.'
  EXPECT_EQ(ConstructionFailureText("a\xE7"), "a\xE7.");
  EXPECT_EQ(ConstructionFailureText(""), "");
}

TEST(AutomationThreads, ObjectsOnEightThreadsGiveTheOneThreadResults) {
  const std::string dir = scratchDir();
  fs::create_directories(dir + "s");
  // Shared script folder holding images only: every call loads both (a source
  // would be compiled and its image rewritten, with an fsync, on every call).
  writeFile(dir + "s/load.txt",
       "var i, n: Integer; s: string;\nbegin\n  n := StrToInt(Input);\n  s := '';\n"
       "  for i := 1 to n mod 17 do s := s + IntToStr(i * n);\n  Output := s;\nend.");
  writeFile(dir + "s/out.txt", "begin Output := Input + ':' + Output + ':' + IntToStr(Length(Output)); end.");
  {
    ComPtr<IQuorvix> obj = create();
    obj->put_PathScript(A(dir + "s").get());
    obj->put_PathXsd(A(dir).get());
    BstrPtr v;
    // This run leaves the compiled images next to the sources. It has to succeed before the
    // sources are removed, or the later calls would find nothing to load.
    ASSERT_EQ(obj->Execute(W(u"load").get(), W(u"out").get(), W(u"1").get(), nullptr, v.put()), S_OK);
    fs::remove(dir + "s/load.txt");
    fs::remove(dir + "s/out.txt");
  }
  constexpr int kCalls = 200;
  // One worker body serves the reference run and the threads. Each run has its own object and its
  // own result vector, so the threads share only the script folder and the module.
  auto work = [&](std::vector<std::string>& results) {
    ComPtr<IQuorvix> obj = create();
    obj->put_PathScript(A(dir + "s").get());
    obj->put_PathXsd(A(dir).get());
    for (int i = 0; i < kCalls; ++i) {
      BstrPtr v;
      HRESULT hr = obj->Execute(W(u"load").get(), W(u"out").get(), A(std::to_string(i * 7919)).get(), nullptr, v.put());
      // A failure is recorded as text in the result list, so it shows up as a difference in the
      // final comparison; the error info is read here because it belongs to this thread.
      results.push_back(hr == S_OK ? com::BstrToAnsi(v.get()) : "failed: " + Utf16ToUtf8(takeDescription()));
    }
  };
  std::vector<std::string> expected;
  work(expected);
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(kCalls));
  // Call 3 passes 3 * 7919 = 23757. As 23757 mod 17 is 8, the load script joins eight multiples
  // into 44 digits, and the output script puts the input in front and the length 44 behind.
  ASSERT_EQ(expected[3].rfind("23757:", 0), 0u) << expected[3];
  // Sized before the threads start, so the references handed to them stay valid; the results are
  // read only after the joins.
  std::vector<std::vector<std::string>> got(8);
  std::vector<std::thread> threads;
  for (auto& g : got) threads.emplace_back(work, std::ref(g));
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, expected);
}

// A host that lets go of the object while a call of another thread runs an
// endless script: the call is stopped, and the release returns only once the
// call is out, so the object never goes away under it.
TEST(AutomationThreads, LastReleaseDuringACallStopsItAndWaits) {
  const std::string dir = scratchDir();
  // Detach gives up the smart pointer's ownership so that the test itself makes the last Release
  // and sees its return value. The calling thread uses the pointer without a reference of its own.
  IQuorvix* q = create().Detach();
  BstrPtr image;
  // The script says it runs by writing a file, then spins.
  ASSERT_EQ(q->CompileScript(A("var sl: TStringList;\nbegin\n  sl := TStringList.Create; sl.Add('x');\n"
                               "  sl.SaveToFile('" + dir + "started');\n  while True do ;\nend.")
                                 .get(),
                             image.put()),
            S_OK);
  std::atomic<bool> started{false}, returned{false};
  // Plain variables are enough for the result and the text, because they are read only after the
  // join.
  HRESULT hr = S_OK;
  std::u16string description;
  std::thread call([&] {
    // Shows only that the thread has begun; the file written by the script is what proves that the
    // call is inside the engine.
    started = true;
    BstrPtr v;
    hr = q->ExecuteCompiled(image.get(), nullptr, nullptr, v.put());
    description = takeDescription();
    returned = true;
  });
  while (!started) std::this_thread::yield();
  // Bounded wait for the script to run (a few seconds even under sanitizers).
  for (int i = 0; i < 1000 && !fs::exists(dir + "started"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(dir + "started"));
  EXPECT_FALSE(returned);  // the script spins until it is stopped
  // The release stops the call and waits until it is out of the object (the
  // calling thread may still be reading its error information then): the
  // sanitizer builds see any use of the object after it is gone.
  EXPECT_EQ(q->Release(), 0u);
  call.join();
  EXPECT_EQ(hr, E_UNEXPECTED);
  // The stopped script reports its interruption like any other failure, and the text is still
  // readable on the calling thread.
  EXPECT_NE(description.find(u"Execu\u00e7\u00e3o interrompida"), std::u16string::npos) << Utf16ToUtf8(description);
}

}  // namespace
}  // namespace quorvix
