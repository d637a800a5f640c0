// A small in-process server for the activation tests: one class, TestThing, behind the same
// class table and class objects as the driver module.
#include "com/class_table.h"
#include "com/module_lock.h"
#include "tests/unit/com/test_thing.h"

namespace {

com::ClassEntry g_entries[] = {
    {&CLSID_TestThing, CreateTestThing, "Thing", "Test.Thing.1", "Test.Thing", "Thing"},
};
com::ClassTable g_table(g_entries, 1);

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid,
                                                                                           void** out) {
  return g_table.GetClassObject(clsid, iid, out);
}

extern "C" __attribute__((visibility("default"))) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return com::ModuleLockCount() == 0 ? S_OK : S_FALSE;
}
