// Class objects, reference and module lock counts, and aggregation, on a table of two test
// classes.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "com/class_table.h"
#include "com/module_lock.h"
#include "tests/unit/com/test_thing.h"

namespace {

// A non-null value for out pointers, never dereferenced. Finding null afterwards proves that the
// callee wrote to the pointer.
void* const kSentinel = reinterpret_cast<void*>(0x5A5A5A5A);

// {6B3A1F00-0000-4000-8000-0000000000FF}
constexpr CLSID kUnknownClass = {0x6B3A1F00, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}};

// An outer object that counts what the inner object passes on to it.
class FakeOuter final : public IUnknown {
 public:
  // Refuses every interface, even IUnknown, so a query that succeeds was answered by the inner
  // object and a rise in queries means it was passed on.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    ++queries;
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  // Counts without deleting, because the tests keep their outer objects on the stack.
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  // The starting 1 stands for the test's own hold on the outer object.
  ULONG references = 1;
  int queries = 0;
};

// The lock count and the count of live things are shared by the whole process, so each test has to
// begin with no locks and end with neither locks nor objects.
class ClassObjects : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, so a lock left by an earlier test is reported at
  // once and does not distort later counts.
  void SetUp() override { ASSERT_EQ(com::ModuleLockCount(), 0); }
  void TearDown() override {
    table_.ReleaseClassObjects();
    EXPECT_EQ(com::ModuleLockCount(), 0);
    EXPECT_EQ(TestThing::Alive(), 0);
  }

  // Hands the caller one client reference, which also holds a module lock until it is released. A
  // test that forgets the release fails in TearDown.
  IClassFactory* Factory(REFCLSID clsid = CLSID_TestThing) {
    void* out = kSentinel;
    EXPECT_EQ(table_.GetClassObject(clsid, IID_IClassFactory, &out), S_OK);
    return static_cast<IClassFactory*>(out);
  }

  // Both classes create a TestThing and differ in class id and names. Declared before table_, so
  // the array is initialized before the table that is given it and destroyed after it.
  com::ClassEntry entries_[2] = {
      {&CLSID_TestThing, CreateTestThing, "Thing", "Test.Thing.1", "Test.Thing", "Thing"},
      {&CLSID_TestThing2, CreateTestThing, "Thing2", "Test.Thing2.1", "Test.Thing2", "Thing 2"},
  };
  com::ClassTable table_{entries_, 2};
};

TEST_F(ClassObjects, UnknownClassAndNullPointer) {
  void* out = kSentinel;
  EXPECT_EQ(table_.GetClassObject(kUnknownClass, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(table_.GetClassObject(CLSID_TestThing, IID_IClassFactory, nullptr), E_POINTER);
  out = kSentinel;
  // The class is known, but ITestThing belongs to its instances and not to its class object.
  EXPECT_EQ(table_.GetClassObject(CLSID_TestThing, IID_ITestThing, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // The failed requests, including the one that found its class, leave no lock behind.
  EXPECT_EQ(com::ModuleLockCount(), 0);
}

TEST_F(ClassObjects, OneClassObjectPerClassThatLocksTheModuleOnlyWhileAClientHoldsIt) {
  IClassFactory* first = Factory();
  EXPECT_EQ(com::ModuleLockCount(), 1);
  IClassFactory* again = Factory();
  EXPECT_EQ(first, again);
  EXPECT_EQ(com::ModuleLockCount(), 1);  // one lock however many client references
  IClassFactory* other = Factory(CLSID_TestThing2);
  EXPECT_NE(other, first);
  EXPECT_EQ(com::ModuleLockCount(), 2);

  // A third client reference to the same class object. With the table's own that makes four, so
  // the releases below return 3, 2 and 1.
  void* unknown = nullptr;
  ASSERT_EQ(first->QueryInterface(IID_IUnknown, &unknown), S_OK);
  EXPECT_EQ(unknown, first);
  EXPECT_EQ(first->Release(), 3u);  // table + two client references left
  EXPECT_EQ(first->Release(), 2u);
  // Two locks remain: one for the last client reference to first, one for other.
  EXPECT_EQ(com::ModuleLockCount(), 2);
  EXPECT_EQ(first->Release(), 1u);  // only the table's reference
  EXPECT_EQ(other->Release(), 1u);
  EXPECT_EQ(com::ModuleLockCount(), 0);
}

// Three things lock the module here: the client reference, the server lock and the object. The
// count goes from 3 to 2, 1 and 0 as they are given up in turn.
TEST_F(ClassObjects, LockServerAndLiveObjectsHoldTheModule) {
  IClassFactory* factory = Factory();
  EXPECT_EQ(factory->LockServer(1), S_OK);
  void* thing = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITestThing, &thing), S_OK);
  // The pointer stays valid for the LockServer call below because the table keeps its own
  // reference to the class object.
  factory->Release();
  EXPECT_EQ(com::ModuleLockCount(), 2);  // the server lock and the object
  EXPECT_EQ(factory->LockServer(0), S_OK);
  EXPECT_EQ(com::ModuleLockCount(), 1);
  EXPECT_EQ(static_cast<ITestThing*>(thing)->Value(), 42);
  EXPECT_EQ(static_cast<ITestThing*>(thing)->Release(), 0u);
  EXPECT_EQ(com::ModuleLockCount(), 0);
}

// With an outer object only IUnknown may be requested, because the creator needs the inner
// object's own IUnknown to control its life. Other interfaces are refused even when the object has
// them.
TEST_F(ClassObjects, CreateInstanceArguments) {
  IClassFactory* factory = Factory();
  FakeOuter outer;
  struct Case {
    IUnknown* outer;
    const IID* iid;
    HRESULT expected;
  } cases[] = {
      {&outer, &IID_ITestThing, CLASS_E_NOAGGREGATION},
      {&outer, &IID_ISupportErrorInfo, CLASS_E_NOAGGREGATION},
      {nullptr, &IID_IClassFactory, E_NOINTERFACE},  // not one of the object's interfaces
  };
  for (const Case& c : cases) {
    void* out = kSentinel;
    EXPECT_EQ(factory->CreateInstance(c.outer, *c.iid, &out), c.expected);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(TestThing::Alive(), 0);  // nothing left behind
  }
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITestThing, nullptr), E_POINTER);
  // The refused aggregations must not leave a reference on the outer object.
  EXPECT_EQ(outer.references, 1u);
  factory->Release();
}

TEST_F(ClassObjects, PlainObjectAnswersItsInterfacesWithOneIdentity) {
  IClassFactory* factory = Factory();
  void* out = nullptr;
  // Asks for the second interface in the table, so the later queries start from a pointer that is
  // not the object's identity.
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ISupportErrorInfo, &out), S_OK);
  factory->Release();
  auto* errors = static_cast<ISupportErrorInfo*>(out);
  void* thing = nullptr;
  void* unknown = nullptr;
  ASSERT_EQ(errors->QueryInterface(IID_ITestThing, &thing), S_OK);
  ASSERT_EQ(errors->QueryInterface(IID_IUnknown, &unknown), S_OK);
  EXPECT_EQ(unknown, thing);  // the first interface of the table is the identity
  void* none = kSentinel;
  EXPECT_EQ(errors->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(errors->QueryInterface(IID_ITestThing, nullptr), E_POINTER);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_ITestThing), S_OK);
  // Three references were taken through three pointers. Releasing each through its own pointer
  // gives 2, 1 and 0, which shows that they share one count.
  EXPECT_EQ(static_cast<IUnknown*>(unknown)->Release(), 2u);
  EXPECT_EQ(static_cast<IUnknown*>(thing)->Release(), 1u);
  EXPECT_EQ(errors->Release(), 0u);
}

TEST_F(ClassObjects, AggregatedObjectForwardsToTheOuterObject) {
  IClassFactory* factory = Factory();
  FakeOuter outer;
  void* out = nullptr;
  // Aggregation has to start with IUnknown: this pointer is the one whose count belongs to the
  // inner object and not to the outer.
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, &out), S_OK);
  factory->Release();
  auto* inner = static_cast<IUnknown*>(out);
  EXPECT_EQ(com::ModuleLockCount(), 1);

  void* self = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_IUnknown, &self), S_OK);
  EXPECT_EQ(self, inner);  // the inner IUnknown answers IUnknown with itself
  // The query above raised the inner count to 2, and the outer object saw nothing of it.
  EXPECT_EQ(inner->Release(), 1u);

  void* thing_pointer = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_ITestThing, &thing_pointer), S_OK);
  EXPECT_EQ(outer.references, 2u);  // the interface's reference is counted on the outer object
  auto* thing = static_cast<ITestThing*>(thing_pointer);
  thing->AddRef();
  EXPECT_EQ(outer.references, 3u);
  void* ignored = nullptr;
  // Goes to the outer object, which refuses it, so ignored stays null and there is nothing to
  // release.
  thing->QueryInterface(IID_ISupportErrorInfo, &ignored);
  EXPECT_EQ(outer.queries, 1);
  // Undoes the AddRef and the reference from the query, taking the outer count from 3 back to 1
  // while the inner object lives on.
  thing->Release();
  thing->Release();
  EXPECT_EQ(outer.references, 1u);
  EXPECT_EQ(TestThing::Alive(), 1);  // the inner count governs the object's life

  EXPECT_EQ(inner->Release(), 0u);
  EXPECT_EQ(TestThing::Alive(), 0);
}

TEST_F(ClassObjects, AnObjectHoldsTheModuleUntilItsClassDestructorHasRun) {
  // The class's own destructor may still do long work (a driver talks to its instrument):
  // the module must stay locked until it is over, plain or aggregated.
  for (const bool aggregated : {false, true}) {
    SCOPED_TRACE(aggregated ? "aggregated" : "plain");
    IClassFactory* factory = Factory();
    // Declared inside the loop, so each round has a new outer object that outlives the inner one
    // released further down.
    FakeOuter outer;
    void* out = nullptr;
    ASSERT_EQ(factory->CreateInstance(aggregated ? &outer : nullptr, aggregated ? IID_IUnknown : IID_ITestThing, &out),
              S_OK);
    factory->Release();
    ASSERT_EQ(com::ModuleLockCount(), 1);  // only the object's own lock
    // Reset to a value that the lock count does not take, so a destructor that did not run cannot
    // pass for one that saw the lock.
    TestThing::LocksSeenByDestructor() = -1;
    EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 0u);
    // The destructor saw 1 and the count is 0 once Release returns, so the lock is given up after
    // the class destructor and not before.
    EXPECT_EQ(TestThing::LocksSeenByDestructor(), 1);
    EXPECT_EQ(com::ModuleLockCount(), 0);
  }
}

TEST_F(ClassObjects, ThreadsAskingAtOnceGetTheSameClassObject) {
  constexpr int kThreads = 8;
  // Sized before the threads start, so the elements do not move and each thread writes to its own.
  // They are read only after all threads have been joined.
  std::vector<void*> got(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] { table_.GetClassObject(CLSID_TestThing, IID_IClassFactory, &got[i]); });
  }
  for (std::thread& thread : threads) thread.join();
  for (void* pointer : got) EXPECT_EQ(pointer, got[0]);
  // Each thread received its own reference, so all eight have to be released before TearDown
  // checks the lock count.
  for (void* pointer : got) static_cast<IUnknown*>(pointer)->Release();
}

TEST_F(ClassObjects, ReleasingTheTableLeavesAClientsClassObjectUsable) {
  IClassFactory* factory = Factory();
  table_.ReleaseClassObjects();
  void* thing = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITestThing, &thing), S_OK);
  static_cast<IUnknown*>(thing)->Release();
  // The result is 0 here and not 1 as in the tests above: the table has dropped its reference, so
  // the client held the last one.
  EXPECT_EQ(factory->Release(), 0u);
  // A later request makes a fresh class object.
  IClassFactory* fresh = Factory();
  ASSERT_NE(fresh, nullptr);
  fresh->Release();
}

}  // namespace
