/*
 * Serves class-object requests by a linear search of the entries and a read of the entry's pointer
 * without the lock, which is taken only to create or release.
 */
#include "com/class_table.h"

#include "platform/failure_points.h"

namespace com {

HRESULT ClassTable::GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  ClassEntry* entry = nullptr;
  for (std::size_t i = 0; i < count_ && entry == nullptr; ++i) {
    if (IsEqualCLSID(clsid, *entries_[i].clsid)) entry = &entries_[i];
  }
  if (entry == nullptr) return CLASS_E_CLASSNOTAVAILABLE;

  CClassFactory* object = entry->class_object.load(std::memory_order_acquire);
  if (object == nullptr) {
    // Second look under the lock, so two threads asking at once get the same class object.
    std::lock_guard guard(lock_);
    object = entry->class_object.load(std::memory_order_acquire);
    if (object == nullptr) {
      object = platform::NewOrNull<CClassFactory>(entry->create);
      if (object == nullptr) return E_OUTOFMEMORY;
      entry->class_object.store(object, std::memory_order_release);
    }
  }
  // Adds the client's reference to the table's own, so a first client brings the count from 1 to
  // 2; an unsupported iid adds none.
  return object->QueryInterface(iid, out);
}

void ClassTable::ReleaseClassObjects() {
  std::lock_guard guard(lock_);
  for (std::size_t i = 0; i < count_; ++i) {
    // Swapping in null keeps a second call, such as the destructor's, from releasing the same
    // reference twice.
    if (CClassFactory* object = entries_[i].class_object.exchange(nullptr)) object->Release();
  }
}

}  // namespace com
