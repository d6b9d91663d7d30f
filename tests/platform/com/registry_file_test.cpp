/*
 * Tests a registry kept in an ini file and the creation of objects from what it holds.
 * Registration writes the class and ProgID keys for a module; QvxCreateInstance then goes from
 * either name to the module's path, loads it and asks it for the class. The fixture gives each
 * test its own file through QUORVIX_REGISTRY, so the user's own registry stays out of it. Where a
 * code alone says too little, the tests also read the thread's error object.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "com_test_support.h"
#include "platform/com/registry_file.h"
#include "platform/rtl/classes/files.h"

using namespace comtest;

namespace {

// Same CLSID as in test_module/test_module.c.
constexpr GUID CLSID_ModuleThing = {0x6C1B8A50, 0x2E4D, 0x4F0A, {0x9B, 0x61, 0x1D, 0x2E, 0x3F, 0x40, 0x51, 0x62}};

// A server registered with the product's identifiers (those the rows below show).
TServerRegistration serverRegistration(std::string modulePath) {
  // The fields are given by position: class id, class name, ProgID, version, type library id,
  // threading model and module path. Several are plain strings, so swapping two of them would
  // still compile.
  return {CLSID_Quorvix, "Quorvix", "Quorvix_events.Quorvix", "1.0", LIBID_Quorvix_events, "Neutral",
          std::move(modulePath)};
}

std::string readFile(const std::filesystem::path& p) {
  // Reads the bytes as they stand, CR LF included, so comparing two reads shows any change. A file
  // that cannot be opened reads as an empty string.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Points the registry at a scratch file for one test and restores the environment.
class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"QUORVIX_REGISTRY", "XDG_CONFIG_HOME", "HOME"}) {
      // The value is copied because a later setenv may invalidate the pointer. nullopt keeps an
      // unset variable apart from one set to nothing.
      const char* v = std::getenv(name);
      saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    dir_ = ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Only dir_ exists at this point. Tests that write the file by hand create its folder first;
    // in the others registration has to do so.
    file_ = dir_ / "reg" / "registry.ini";
    setenv("QUORVIX_REGISTRY", file_.c_str(), 1);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so changes made by a test would otherwise
    // reach later ones.
    for (auto& [name, value] : saved_) {
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
    }
  }

  std::filesystem::path dir_, file_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(RegistryTest, FileNameFollowsTheEnvironment) {
  EXPECT_EQ(RegistryFileName(), file_.string());
  // Steps down the order of lookup. QUORVIX_REGISTRY names the file itself, while the other two
  // variables name only a folder under which the path is built.
  unsetenv("QUORVIX_REGISTRY");
  setenv("XDG_CONFIG_HOME", "/cfg/x", 1);
  EXPECT_EQ(RegistryFileName(), "/cfg/x/quorvix/registry.ini");
  // A relative XDG path counts as unset, so HOME decides.
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(RegistryFileName(), "/home/someone/.config/quorvix/registry.ini");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(RegistryFileName(), "/home/someone/.config/quorvix/registry.ini");
}

TEST_F(RegistryTest, RegistrationWritesTheKeysAndRemovesThemAgain) {
  // Someone else's entries survive both steps.
  std::filesystem::create_directories(file_.parent_path());
  // The temporary stream closes at the end of the statement, so the text is in the file before
  // registration opens it.
  std::ofstream(file_) << "[Other.Server]\r\n@=Other\r\n";

  TServerRegistration reg = serverRegistration("/opt/quorvix lib/libquorvix_events.so");
  ASSERT_EQ(RegisterServerHr(reg), S_OK);
  struct Row {
    const char* key;
    const char* name;
    const char* value;
  } rows[] = {
      {"CLSID\\{F0ACD5F0-98BA-4B91-B542-3224466525E6}", "@", "Quorvix"},
      {"CLSID\\{F0ACD5F0-98BA-4B91-B542-3224466525E6}\\InprocServer32", "@", "/opt/quorvix lib/libquorvix_events.so"},
      {"CLSID\\{F0ACD5F0-98BA-4B91-B542-3224466525E6}\\InprocServer32", "ThreadingModel", "Neutral"},
      {"Quorvix_events.Quorvix", "@", "Quorvix"},
      {"Quorvix_events.Quorvix\\Clsid", "@", "{F0ACD5F0-98BA-4B91-B542-3224466525E6}"},
      {"CLSID\\{F0ACD5F0-98BA-4B91-B542-3224466525E6}\\ProgID", "@", "Quorvix_events.Quorvix"},
      {"CLSID\\{F0ACD5F0-98BA-4B91-B542-3224466525E6}\\Version", "@", "1.0"},
      {"CLSID\\{F0ACD5F0-98BA-4B91-B542-3224466525E6}\\TypeLib", "@", "{2053DE5D-18FB-46E9-A6B3-FD0030866323}"},
  };
  for (const Row& r : rows) {
    std::string value;
    ASSERT_TRUE(RegistryReadValue(r.key, r.name, value)) << r.key << " " << r.name;
    EXPECT_EQ(value, r.value) << r.key;
  }
  // Keys match without case, as registry keys do.
  std::string value;
  EXPECT_TRUE(RegistryReadValue("quorvix_events.quorvix\\CLSID", "@", value));

  // Registering again changes nothing; the file is plain ini text.
  std::string first = readFile(file_);
  // Comparing the whole file also rules out repeated or reordered sections, which reading single
  // values would not show.
  ASSERT_EQ(RegisterServerHr(reg), S_OK);
  EXPECT_EQ(readFile(file_), first);
  EXPECT_NE(first.find("[CLSID\\{F0ACD5F0-98BA-4B91-B542-3224466525E6}\\InprocServer32]"), std::string::npos);

  ASSERT_EQ(UnregisterServerHr(reg), S_OK);
  for (const Row& r : rows) EXPECT_FALSE(RegistryReadValue(r.key, r.name, value)) << r.key;
  ASSERT_TRUE(RegistryReadValue("Other.Server", "@", value));
  EXPECT_EQ(value, "Other");
  ASSERT_EQ(UnregisterServerHr(reg), S_OK);  // nothing left to remove
}

TEST_F(RegistryTest, UnregisterLeavesAProgIdThatNowNamesAnotherClass) {
  TServerRegistration reg = serverRegistration("/x/libquorvix_events.so");
  ASSERT_EQ(RegisterServerHr(reg), S_OK);
  // The ProgID now leads to a class that reg does not own. Unregistering must remove its own CLSID
  // keys but keep this one, or the other class could no longer be found by name.
  RegistryWriteValues({{"Quorvix_events.Quorvix\\Clsid", "@", GuidToString(CLSID_ModuleThing)}});
  ASSERT_EQ(UnregisterServerHr(reg), S_OK);
  std::string value;
  EXPECT_FALSE(RegistryReadValue("CLSID\\" + GuidToString(CLSID_Quorvix), "@", value));
  EXPECT_TRUE(RegistryReadValue("Quorvix_events.Quorvix\\Clsid", "@", value));
}

TEST_F(RegistryTest, AnUnreadableFileIsNeverOverwritten) {
  // Someone holds the file locked past the wait: it cannot be read now.
  std::filesystem::create_directories(file_.parent_path());
  std::ofstream(file_) << "[Keep]\r\n@=me\r\n";
  int fd = ::open(file_.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // A flock belongs to the open file and not to the process, so a second open within this same
  // test is held off as well.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  auto timeout = quorvix::FileLockTimeout();
  quorvix::SetFileLockTimeout(std::chrono::milliseconds(50));
  HRESULT hr = RegisterServerHr(serverRegistration("/x/lib.so"));
  // Restored before the checks, because a failed ASSERT leaves the test and later ones would run
  // with 50 ms.
  quorvix::SetFileLockTimeout(timeout);
  ::close(fd);
  EXPECT_EQ(hr, SELFREG_E_CLASS);
  TErrorInfoData info;
  ASSERT_TRUE(TakeErrorInfo(info));
  EXPECT_NE(info.description.find(u"Cannot read the registry file"), std::u16string::npos);
  EXPECT_EQ(info.source, u"Quorvix_events.Quorvix");
  // Taking an unreadable file for an empty one and writing it back would have lost the [Keep]
  // section.
  EXPECT_EQ(readFile(file_), "[Keep]\r\n@=me\r\n");
}

TEST_F(RegistryTest, CreateInstanceFindsTheModuleByProgIdOrClsid) {
  TServerRegistration reg{CLSID_ModuleThing, "Thing", "Test.Thing", "1.0", GUID_NULL, "Neutral", QVX_TEST_MODULE};
  ASSERT_EQ(RegisterServerHr(reg), S_OK);

  // A ProgID is first turned into a class id through its Clsid key, while text in braces is parsed
  // directly. Each form is tried in two casings.
  for (const char16_t* name : {u"Test.Thing", u"test.thing", u"{6C1B8A50-2E4D-4F0A-9B61-1D2E3F405162}",
                               u"{6c1b8a50-2e4d-4f0a-9b61-1d2e3f405162}"}) {
    ComPtr<IErrorInfo> obj;
    ASSERT_EQ(QvxCreateInstance(name, &IID_IErrorInfo, obj.putVoid()), S_OK);
    DWORD ctx = 0;
    // The object's method table is a C struct of function pointers, so the method is called
    // through that view.
    ASSERT_EQ(CVtbl<IErrorInfoVtbl>(obj.get()).GetHelpContext(obj.get(), &ctx), S_OK);  // a C object
    EXPECT_EQ(ctx, 4242u);  // the module's object answered
  }
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(QvxCreateInstance(u"Test.Thing", &IID_IDispatch, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);

  // Registered, but the module does not have the class.
  TServerRegistration other{CLSID_Quorvix, "Quorvix", "Quorvix_events.Quorvix", "1.0", LIBID_Quorvix_events,
                            "Neutral", QVX_TEST_MODULE};
  ASSERT_EQ(RegisterServerHr(other), S_OK);
  // The module loads here, so the failure comes from its own class lookup and has a different code
  // from a class that is not registered.
  EXPECT_EQ(QvxCreateInstance(u"Quorvix_events.Quorvix", &IID_IUnknown, &out), CLASS_E_CLASSNOTAVAILABLE);

  // Not registered at all, or malformed.
  EXPECT_EQ(QvxCreateInstance(u"No.Such", &IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
  // Well formed but without keys, so it counts as not registered; text in braces that does not
  // parse gets CO_E_CLASSSTRING instead.
  EXPECT_EQ(QvxCreateInstance(u"{11111111-2222-3333-4444-555555555555}", &IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(QvxCreateInstance(u"{not-a-guid}", &IID_IUnknown, &out), CO_E_CLASSSTRING);
  EXPECT_EQ(QvxCreateInstance(u"", &IID_IUnknown, &out), CO_E_CLASSSTRING);
  EXPECT_EQ(QvxCreateInstance(nullptr, &IID_IUnknown, &out), E_INVALIDARG);
  EXPECT_EQ(QvxCreateInstance(u"Test.Thing", &IID_IUnknown, nullptr), E_POINTER);

  // A registered module that cannot be loaded says why.
  RegistryWriteValues({{"CLSID\\" + GuidToString(CLSID_Quorvix) + "\\InprocServer32", "@",
                        (dir_ / "missing.so").string()}});
  EXPECT_EQ(QvxCreateInstance(u"Quorvix_events.Quorvix", &IID_IUnknown, &out), QVX_E_MODNOTFOUND);
  TErrorInfoData info;
  ASSERT_TRUE(TakeErrorInfo(info));
  // The code cannot say which file failed, so the description has to carry its name.
  EXPECT_NE(info.description.find(u"missing.so"), std::u16string::npos);

  // Without any registry file nothing is registered.
  std::filesystem::remove(file_);
  // A missing file counts as an empty registry, unlike the locked one, which is an error.
  // Test.Thing was created earlier in this test, so an answer remembered from then would show up
  // here.
  EXPECT_EQ(QvxCreateInstance(u"Test.Thing", &IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
}

TEST(ModuleFileName, NamesTheRunningExecutable) {
  // Finds a module by an address inside it. The expected result holds only while ModuleFileName is
  // linked into the test program itself.
  std::string name = ModuleFileName(reinterpret_cast<const void*>(&ModuleFileName));
  EXPECT_EQ(name, std::filesystem::canonical("/proc/self/exe").string());
}

}  // namespace
