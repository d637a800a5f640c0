// A small class served by the test class tables in place of the driver: one interface of its
// own and ISupportErrorInfo, a count of live objects and the module lock count its destructor
// saw.
#pragma once

#include <atomic>

#include "com/com_object.h"
#include "fci/com_base.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
// Has no virtual destructor, so an object must not be deleted through this pointer; Release ends
// its life.
struct ITestThing : IUnknown {
  virtual int STDMETHODCALLTYPE Value() = 0;
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// {6B3A1F00-0000-4000-8000-0000000000A1}
inline constexpr IID IID_ITestThing = {0x6B3A1F00, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA1}};
// {6B3A1F00-0000-4000-8000-0000000000C1}
inline constexpr CLSID CLSID_TestThing = {0x6B3A1F00, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC1}};
// {6B3A1F00-0000-4000-8000-0000000000C2}
inline constexpr CLSID CLSID_TestThing2 = {
    0x6B3A1F00, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC2}};

// Leaves the IUnknown methods undefined and so cannot be created by itself. com::CreateComInstance
// supplies them, along with the reference count and the module lock.
class TestThing : public ITestThing, public ISupportErrorInfo {
 public:
  TestThing() { ++Alive(); }
  // Notes the lock count while the object should still hold its own lock, so 1 is expected when
  // nothing else is locked.
  ~TestThing() {
    LocksSeenByDestructor() = com::ModuleLockCount().load();
    --Alive();
  }
  TestThing(const TestThing&) = delete;
  TestThing& operator=(const TestThing&) = delete;

  // The order matters: the first entry also answers for IUnknown and gives the object its
  // identity. The null entry ends the table.
  static const com::InterfaceEntry* Interfaces() {
    static const com::InterfaceEntry table[] = {
        {&IID_ITestThing, com::OffsetOf<TestThing, ITestThing>()},
        {&IID_ISupportErrorInfo, com::OffsetOf<TestThing, ISupportErrorInfo>()},
        {nullptr, 0},
    };
    return table;
  }

  int STDMETHODCALLTYPE Value() override { return 42; }
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return IsEqualIID(iid, IID_ITestThing) ? S_OK : S_FALSE;
  }

  static std::atomic<int>& Alive() {
    static std::atomic<int> alive{0};
    return alive;
  }
  // The value stays -1 until a destructor has run.
  static std::atomic<long>& LocksSeenByDestructor() {
    static std::atomic<long> locks{-1};
    return locks;
  }
};

// Has the form a ClassEntry needs for its creator; outer is null for a plain object.
inline HRESULT CreateTestThing(IUnknown* outer, REFIID iid, void** out) {
  return com::CreateComInstance<TestThing>(outer, iid, out);
}
