// Host-side activation against a real module loaded from the registry: resolving ProgIDs,
// loading once, unloading when the module allows it, and the errors a user sees.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/activation.h"
#include "tests/support/hive_helpers.h"
#include "tests/unit/com/test_thing.h"
#include "tests/support/temp_hive.h"

namespace {

// The class id of CLSID_TestThing as hive text. It must stay equal to that constant, since the
// test server's class table serves no other class.
constexpr const char* kClassKey = "CLSID\\{6B3A1F00-0000-4000-8000-0000000000C1}";

// Registers one class under two ProgIDs before each test. Tests that need another server path, or
// none, change the InprocServer32 key afterwards.
class Activation : public TempHive {
 protected:
  void SetUp() override {
    TempHive::SetUp();
    hive::Write("Test.Thing", "", "Thing");
    hive::Write("Test.Thing\\CLSID", "", "{6B3A1F00-0000-4000-8000-0000000000C1}");
    hive::Write("Test.Thing\\CurVer", "", "Test.Thing.1");
    hive::Write("Test.Thing.1\\CLSID", "", "{6B3A1F00-0000-4000-8000-0000000000C1}");
    Serve(FCI_TEST_SERVER);
  }
  // Loaded modules belong to the process, not to the hive. One left over from this test would
  // upset the FreeUnusedLibraries counts of the next, so it is let go first.
  void TearDown() override {
    platform::FreeUnusedLibraries();
    TempHive::TearDown();
  }
  // Sets the key's default value, creating the key again if a test has deleted it.
  void Serve(const std::string& path) { hive::Write(std::string(kClassKey) + "\\InprocServer32", "", path); }

  // Asks for ITestThing without an outer object, so a successful result can be cast straight to
  // ITestThing.
  platform::ActivationResult Create(const char* name, void** out) {
    return platform::CreateInstance(name, nullptr, IID_ITestThing, out);
  }
};

// All three names lead to the same class. Each round ends with the module unloaded, so the next
// one has to load it again.
TEST_F(Activation, CreatesByProgIdOrClassIdAndUnloadsWhenUnused) {
  for (const char* name : {"Test.Thing", "Test.Thing.1", "{6B3A1F00-0000-4000-8000-0000000000C1}"}) {
    SCOPED_TRACE(name);
    void* out = nullptr;
    const platform::ActivationResult result = Create(name, &out);
    ASSERT_TRUE(result.ok()) << result.message;
    auto* thing = static_cast<ITestThing*>(out);
    EXPECT_EQ(thing->Value(), 42);
    EXPECT_TRUE(platform::IsServerLoaded(FCI_TEST_SERVER));
    EXPECT_EQ(platform::FreeUnusedLibraries(), 0);  // an object is alive
    EXPECT_EQ(thing->Release(), 0u);
    // Releasing the last object brings the module's lock count to 0 and DllCanUnloadNow answers
    // S_OK. The class object still cached in the server's table does not count as a lock.
    EXPECT_EQ(platform::FreeUnusedLibraries(), 1);
    EXPECT_FALSE(platform::IsServerLoaded(FCI_TEST_SERVER));
  }
}

TEST_F(Activation, ModuleIsLoadedOncePerProcess) {
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_TRUE(Create("Test.Thing", &first).ok());
  ASSERT_TRUE(Create("Test.Thing", &second).ok());
  // Both objects count on the same module: releasing one leaves it held.
  static_cast<IUnknown*>(first)->Release();
  EXPECT_EQ(platform::FreeUnusedLibraries(), 0);
  static_cast<IUnknown*>(second)->Release();
  // One module freed for two activations shows that the second reused the first one's load.
  EXPECT_EQ(platform::FreeUnusedLibraries(), 1);
}

// No instance is created here: a client reference to the class object alone must keep the module
// loaded.
TEST_F(Activation, ClassObjectHeldByTheHostKeepsTheModule) {
  CLSID clsid{};
  ASSERT_TRUE(platform::ResolveClass("Test.Thing", clsid).ok());
  void* factory = nullptr;
  ASSERT_TRUE(platform::GetClassObject(clsid, IID_IClassFactory, &factory).ok());
  EXPECT_EQ(platform::FreeUnusedLibraries(), 0);
  static_cast<IUnknown*>(factory)->Release();
  EXPECT_EQ(platform::FreeUnusedLibraries(), 1);
}

TEST_F(Activation, FailuresSayWhatIsMissing) {
  const std::string text_file = dir() + "/not-a-module.so";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // loader sees the file.
  std::ofstream(text_file) << "plain text";
  // The id ending in FF is well formed but has no key in the hive, so its message names
  // InprocServer32 just like the case whose key is deleted.
  struct Case {
    const char* name;
    std::string server;  // InprocServer32; empty removes the key
    HRESULT expected;
    std::string mentions;
  } cases[] = {
      {"No.Such.Class", FCI_TEST_SERVER, REGDB_E_CLASSNOTREG, "No.Such.Class"},
      {"{6B3A1F00-0000-4000-8000-0000000000FF}", FCI_TEST_SERVER, REGDB_E_CLASSNOTREG, "InprocServer32"},
      {"{not a class id}", FCI_TEST_SERVER, REGDB_E_CLASSNOTREG, "not a class id"},
      {"Test.Thing", "", REGDB_E_CLASSNOTREG, "InprocServer32"},
      {"Test.Thing", dir() + "/missing.so", CO_E_DLLNOTFOUND, "missing.so"},
      {"Test.Thing", text_file, CO_E_ERRORINDLL, "cannot be loaded"},
      {"Test.Thing", FCI_PLATFORM_LIBRARY, CO_E_ERRORINDLL, "no export DllGetClassObject"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" / ") + c.server);
    // The cases share one hive and run in order. After the case that deletes the key, the next one
    // writes it back through Serve.
    if (c.server.empty()) {
      platform::registry::DeleteTree(platform::registry::Root::ClassesRoot,
                                     std::string(kClassKey) + "\\InprocServer32");
    } else {
      Serve(c.server);
    }
    // Starts non-null, so the null check below shows that a failed activation clears the pointer.
    void* out = reinterpret_cast<void*>(1);
    const platform::ActivationResult result = Create(c.name, &out);
    EXPECT_EQ(result.hr, c.expected);
    EXPECT_NE(result.message.find(c.mentions), std::string::npos) << result.message;
    EXPECT_EQ(out, nullptr);
  }
}

TEST_F(Activation, UnreadableHiveIsNotAMissingClass) {
#if defined(_WIN32)
  GTEST_SKIP() << "a hive file that cannot be read; the Windows backend is the system registry";
#endif
  // Whatever the hive may hold, a file that cannot be read says so instead of "not registered".
  const std::string garbage = dir() + "/garbage.sqlite";
  std::ofstream(garbage) << std::string(4096, 'x');
  platform::SetEnvironment("FCI_REGISTRY", garbage);
  // Comes after the variable is changed, so that the next lookup reads the garbage file and not
  // the hive that SetUp filled.
  platform::registry::ResetHive();
  // A ProgID has to be resolved to a class id first while a class id does not, so the two names
  // meet the unreadable hive at different lookups.
  for (const char* name : {"Test.Thing", "{6B3A1F00-0000-4000-8000-0000000000C1}"}) {
    SCOPED_TRACE(name);
    void* out = reinterpret_cast<void*>(1);
    const platform::ActivationResult result = Create(name, &out);
    EXPECT_EQ(result.hr, REGDB_E_READREGDB);
    EXPECT_NE(result.message.find("the registry hive " + garbage + " cannot be read"), std::string::npos)
        << result.message;
    EXPECT_EQ(result.message.find("not registered"), std::string::npos) << result.message;
    EXPECT_EQ(out, nullptr);
  }
}

TEST_F(Activation, ServerExportsAreCalledByName) {
  // The test server has no registration entry points.
  const platform::ActivationResult result = platform::CallServerExport(FCI_TEST_SERVER, "DllRegisterServer");
  EXPECT_EQ(result.hr, CO_E_ERRORINDLL);
  EXPECT_NE(result.message.find("DllRegisterServer"), std::string::npos);
  // With no objects or client references in the module its lock count is 0, which this export
  // reports as S_OK.
  EXPECT_EQ(platform::CallServerExport(FCI_TEST_SERVER, "DllCanUnloadNow").hr, S_OK);
}

}  // namespace
