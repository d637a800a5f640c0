// The real module loaded in this process through activation: every class makes an object
// with the same four interfaces and one identity, aggregation and unloading follow the
// module's counts.
#include <gtest/gtest.h>

#include "fci/fci.h"
#include "platform/activation.h"
#include "tests/support/counting_outer.h"
#include "tests/support/programs.h"

namespace {

// Registration runs in a separate fci process, while activation happens in this one, so both must
// use the hive file in the test's directory. The tests then load the real module in-process and
// watch the platform's count of freed libraries.
class ModuleObjects : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_EQ(Fci("register " + ShellWord(FCI_MODULE)).status, 0);
    // The path is set before the hive is reset, so this process's next registry access goes to the
    // hive that fci just filled.
    setenv("FCI_REGISTRY", (dir() + "/hive.sqlite").c_str(), 1);
    platform::registry::ResetHive();
  }
  void TearDown() override {
    // The unload comes first, while the hive is still in place. UnknownClassOfTheModule never
    // frees libraries itself and relies on this call.
    platform::FreeUnusedLibraries();
    platform::registry::ResetHive();
    unsetenv("FCI_REGISTRY");
    ProgramTest::TearDown();
  }
};

using testsupport::CountingOuter;

TEST_F(ModuleObjects, EveryClassAnswersTheSameInterfacesWithOneIdentity) {
  const IID* const interfaces[] = {&IID_ICalibratorInfo, &IID_ICalibratorDownload, &IID_ICalibratorUpload,
                                   &IID_ISupportErrorInfo};
  // One name carries a version suffix and one has no dot, so lookup is tried with names of several
  // shapes.
  for (const char* name : {"Varek.HVC740", "Varek.HVC410.1", "Varek.HVC430", "TormalindQ520"}) {
    SCOPED_TRACE(name);
    void* out = nullptr;
    const platform::ActivationResult result = platform::CreateInstance(name, nullptr, IID_ICalibratorInfo, &out);
    ASSERT_TRUE(result.ok()) << result.message;
    auto* info = static_cast<ICalibratorInfo*>(out);
    void* unknown = nullptr;
    ASSERT_EQ(info->QueryInterface(IID_IUnknown, &unknown), S_OK);
    // Stricter than COM's identity rule: the IUnknown pointer must equal the ICalibratorInfo
    // pointer itself, not just be the same on each query.
    EXPECT_EQ(unknown, static_cast<void*>(info));
    static_cast<IUnknown*>(unknown)->Release();
    for (const IID* iid : interfaces) {
      void* pointer = nullptr;
      EXPECT_EQ(info->QueryInterface(*iid, &pointer), S_OK);
      ASSERT_NE(pointer, nullptr);
      // Each successful query adds a reference. All are given back, or the last Release of the
      // object could not return 0.
      static_cast<IUnknown*>(pointer)->Release();
    }
    // Starts non-null so that the check below proves the failed query itself wrote null.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(info->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(info->QueryInterface(IID_ICalibratorUpload, nullptr), E_POINTER);

    void* errors = nullptr;
    ASSERT_EQ(info->QueryInterface(IID_ISupportErrorInfo, &errors), S_OK);
    auto* support = static_cast<ISupportErrorInfo*>(errors);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ICalibratorInfo), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ICalibratorDownload), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ICalibratorUpload), S_OK);
    // S_FALSE is a success code meaning no, so the comparison must be exact; a test for success
    // alone would pass here too.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
    support->Release();
    EXPECT_EQ(info->Release(), 0u);
  }
  // Four classes were activated, yet one library is freed, because they share one module and no
  // object is left.
  EXPECT_EQ(platform::FreeUnusedLibraries(), 1);
  EXPECT_FALSE(platform::IsServerLoaded(FCI_MODULE));
}

TEST_F(ModuleObjects, AggregationAndTheCountsThatKeepTheModuleLoaded) {
  CLSID clsid{};
  ASSERT_TRUE(platform::ResolveClass("Varek.HVC740", clsid).ok());
  void* factory_pointer = nullptr;
  ASSERT_TRUE(platform::GetClassObject(clsid, IID_IClassFactory, &factory_pointer).ok());
  auto* factory = static_cast<IClassFactory*>(factory_pointer);

  CountingOuter outer;
  void* out = reinterpret_cast<void*>(1);
  // Under COM's aggregation rule an outer object may ask only for IUnknown at creation, as it
  // needs the inner object's own unknown to control its lifetime.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_ICalibratorInfo, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, &out), S_OK);
  // This is the non-delegating unknown: its Release counts on the inner object, while interfaces
  // obtained through it count on the outer.
  auto* inner = static_cast<IUnknown*>(out);
  void* info = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_ICalibratorInfo, &info), S_OK);
  // The outer starts at 1, and the query through the inner object raises it to 2. Releasing info
  // brings it back to 1.
  EXPECT_EQ(outer.references, 2u);  // counted on the outer object
  static_cast<IUnknown*>(info)->Release();
  EXPECT_EQ(outer.references, 1u);

  // From here two things hold the module, the aggregated object and this lock. They are dropped
  // one at a time to show that either alone prevents unloading.
  EXPECT_EQ(factory->LockServer(1), S_OK);
  factory->Release();
  EXPECT_EQ(platform::FreeUnusedLibraries(), 0);  // the aggregated object and the server lock
  EXPECT_EQ(inner->Release(), 0u);
  EXPECT_EQ(platform::FreeUnusedLibraries(), 0);  // the server lock
  void* again = nullptr;
  ASSERT_TRUE(platform::GetClassObject(clsid, IID_IClassFactory, &again).ok());
  // factory was released above, so its old pointer serves only as an address to compare.
  EXPECT_EQ(again, factory_pointer);  // the class object lives on in the table
  // The lock belongs to the module, not to the pointer it was taken through, so it can be undone
  // through this second one.
  static_cast<IClassFactory*>(again)->LockServer(0);
  static_cast<IClassFactory*>(again)->Release();
  EXPECT_EQ(platform::FreeUnusedLibraries(), 1);
}

TEST_F(ModuleObjects, UnknownClassOfTheModule) {
  // A class id registered to the module but not in its table.
  platform::registry::Key key;
  ASSERT_EQ(platform::registry::CreateKey(platform::registry::Root::ClassesRoot,
                                          "CLSID\\{FF5EFD4F-7B15-11D1-B326-00001CBE02AA}\\InprocServer32", key),
            platform::registry::Status::Ok);
  platform::registry::SetString(key, "", FCI_MODULE);
  CLSID clsid{};
  // Resolving succeeds because it needs only the registration. The refusal comes later, when the
  // class object is requested.
  ASSERT_TRUE(platform::ResolveClass("{FF5EFD4F-7B15-11D1-B326-00001CBE02AA}", clsid).ok());
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(platform::GetClassObject(clsid, IID_IClassFactory, &out).hr, CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
