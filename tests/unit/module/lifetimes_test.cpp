// The module's class objects and driver objects used from many threads at once, as a host
// with worker threads does: DllGetClassObject through activation, CreateInstance, LockServer,
// QueryInterface, AddRef and Release, while another thread keeps asking the platform to unload
// unused modules. No call may land in an unloaded module, and at the end every count is zero
// and the module unloads. And the last Release of an object whose port is still open, which
// talks to the instrument on its way out: the module must not let itself be unloaded under it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fci/fci.h"
#include "platform/activation.h"
#include "platform/clock.h"
#include "platform/loop_device.h"
#include "tests/support/counting_outer.h"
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
    platform::DetachAllLoopPeers();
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

// A line on which nothing ever answers. While it is armed, every "KM=L" the driver sends has
// another thread ask the platform, there and then, to unload unused modules, as a host's
// worker may at any moment: a module that let itself go would be gone under the driver's code.
class SilentLine final : public platform::LoopPeer {
 public:
  void Receive(const std::uint8_t* data, std::size_t count) override {
    if (!armed || data == nullptr) return;
    if (std::string(reinterpret_cast<const char*>(data), count).find("KM=L") == std::string::npos) return;
    std::thread([this] { unloads.push_back(platform::FreeUnusedLibraries()); }).join();
  }
  void Collect(std::vector<std::uint8_t>&) override {}
  std::optional<std::uint64_t> NextArrival() override { return std::nullopt; }

  bool armed = false;
  std::vector<int> unloads;  // modules unloaded, one count for each "KM=L" while armed
};

// An Open that fails leaves the port open, so the object's destructor sends the instrument
// back to local mode and waits for its reply, on a silent line until the wait runs out. All that
// time the object's own lock on the module must still be held, for the plain object as for the
// aggregated one, and only once Release has returned may the module go.
TEST_F(ModuleLifetimes, LastReleaseKeepsTheModuleUntilTheObjectIsGone) {
#if defined(_WIN32)
  GTEST_SKIP() << "the silent line is a loop device on this program's virtual clock; a Windows module has a platform "
                  "layer of its own and reaches neither (lifetime_host of tests/windows releases objects on real "
                  "ports)";
#endif
  ASSERT_TRUE(platform::CallServerExport(FCI_MODULE, "DllRegisterServer").ok());
  platform::ScopedVirtualClock clock;
  for (const bool aggregated : {false, true}) {
    SCOPED_TRACE(aggregated ? "aggregated" : "plain");
    auto line = std::make_shared<SilentLine>();
    platform::AttachLoopPeer("COM1", line);
    testsupport::CountingOuter outer;
    void* out = nullptr;
    ASSERT_TRUE(platform::CreateInstance(CLSID_Varek740, aggregated ? &outer : nullptr,
                                         aggregated ? IID_IUnknown : IID_ICalibratorInfo, &out)
                    .ok());
    auto* last = static_cast<IUnknown*>(out);  // the reference whose Release destroys the object
    void* info = out;
    if (aggregated) {
      ASSERT_EQ(last->QueryInterface(IID_ICalibratorInfo, &info), S_OK);
    }

    LONG session = 0;
    LONG capabilities = 0;
    tagFCISTATUS status = FCI_OK;
    static_cast<ICalibratorInfo*>(info)->Open(1, &session, &capabilities, &status);
    ASSERT_EQ(status, FCI_COMM_ERROR);
    if (aggregated) static_cast<IUnknown*>(info)->Release();  // counted on the outer object

    line->armed = true;
    EXPECT_EQ(last->Release(), 0u);
    EXPECT_EQ(line->unloads, std::vector<int>{0});  // asked while the destructor was waiting
    EXPECT_EQ(outer.references, 1u);
    EXPECT_EQ(platform::FreeUnusedLibraries(), 1);  // closes the port with the module
  }
}

}  // namespace
