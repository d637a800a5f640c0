// The module's class table: the classes it serves, in order, each with its creation routine
// and its class object, which is made on the first request and kept until the module unloads.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

#include "com/class_factory.h"
#include "fci/com_base.h"

namespace com {

struct ClassEntry {
  const CLSID* clsid;
  CreateInstanceFn create;
  const char* type_name;   // name in the type library
  const char* prog_id;     // versioned
  const char* vi_prog_id;  // version-independent
  const char* display_name;
  std::atomic<CClassFactory*> class_object{nullptr};
};

class ClassTable {
 public:
  ClassTable(ClassEntry* entries, std::size_t count) : entries_(entries), count_(count) {}
  ~ClassTable() { ReleaseClassObjects(); }
  ClassTable(const ClassTable&) = delete;
  ClassTable& operator=(const ClassTable&) = delete;

  // DllGetClassObject: E_POINTER for a null `out`; CLASS_E_CLASSNOTAVAILABLE (and a null
  // pointer) for a class not in the table; else the class object's answer to `iid`.
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out);
  // Drops the table's reference on every class object made; a client may still hold one.
  void ReleaseClassObjects();

  std::size_t size() const { return count_; }
  const ClassEntry& entry(std::size_t index) const { return entries_[index]; }

 private:
  ClassEntry* entries_;
  std::size_t count_;
  std::mutex lock_;  // the class-object lock, around lazy creation
};

}  // namespace com
