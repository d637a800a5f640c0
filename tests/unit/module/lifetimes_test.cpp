// The module's class objects and driver objects used from many threads at once, as a host
// with worker threads does: DllGetClassObject through activation, CreateInstance, LockServer,
// QueryInterface, AddRef and Release, while another thread keeps asking the platform to unload
// unused modules. No call may land in an unloaded module, and at the end every count is zero
// and the module unloads.
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "fci/fci.h"
#include "platform/activation.h"
#include "tests/support/temp_hive.h"

namespace {

constexpr int kWorkers = 6;
constexpr int kRounds = 150;

const CLSID kClasses[] = {CLSID_Varek740, CLSID_Varek410, CLSID_Varek430, CLSID_TormalindQ520};

// One round of a worker: a class object, an object from it, a second interface of the object,
// a call into it, and everything released again. False when any step misbehaved.
bool Round(const CLSID& clsid) {
  void* out = nullptr;
  if (!platform::GetClassObject(clsid, IID_IClassFactory, &out).ok()) return false;
  auto* factory = static_cast<IClassFactory*>(out);
  bool right = factory->LockServer(1) == S_OK;
  out = nullptr;
  right = factory->CreateInstance(nullptr, IID_ICalibratorInfo, &out) == S_OK && right;
  factory->Release();  // the lock keeps the module while the object is made and used
  auto* info = static_cast<ICalibratorInfo*>(out);
  if (info != nullptr) {
    info->AddRef();
    void* upload = nullptr;
    right = info->QueryInterface(IID_ICalibratorUpload, &upload) == S_OK && right;
    if (upload != nullptr) static_cast<IUnknown*>(upload)->Release();
    tagFCISTATUS status = FCI_OK;
    info->GetCalDates(0, nullptr, nullptr, &status);  // code of the module, touching no line
    right = status == FCI_NOT_SUPPORTED && right;
    info->Release();
    right = info->Release() == 0 && right;
  }
  // The last lock goes after the object: only now may the module unload.
  out = nullptr;
  if (platform::GetClassObject(clsid, IID_IClassFactory, &out).ok()) {
    factory = static_cast<IClassFactory*>(out);
    right = factory->LockServer(0) == S_OK && right;
    factory->Release();
  } else {
    right = false;
  }
  return right && info != nullptr;
}

class ModuleLifetimes : public TempHive {
 protected:
  void TearDown() override {
    platform::FreeUnusedLibraries();
    TempHive::TearDown();
  }
};

TEST_F(ModuleLifetimes, ManyThreadsWhileUnusedModulesAreFreed) {
  ASSERT_TRUE(platform::CallServerExport(FCI_MODULE, "DllRegisterServer").ok());
  std::atomic<int> wrong{0};
  std::atomic<bool> done{false};
  std::atomic<int> unloads{0};
  std::thread freer([&] {
    while (!done.load()) unloads += platform::FreeUnusedLibraries();
  });
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int round = 0; round < kRounds; ++round) {
        if (!Round(kClasses[(w + round) % 4])) ++wrong;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  done = true;
  freer.join();
  EXPECT_EQ(wrong.load(), 0);
  // Nothing is held any more: the module answers that it can go, and goes.
  platform::FreeUnusedLibraries();
  EXPECT_FALSE(platform::IsServerLoaded(FCI_MODULE));
  std::cout << "module lifetimes: " << kWorkers * kRounds << " rounds on " << kWorkers << " threads, " << unloads.load()
            << " unloads between them\n";
}

}  // namespace
