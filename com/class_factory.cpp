/*
 * Answers clients' calls on a class object: creation goes to the routine given at construction,
 * while module locks come from two separate sources, the reference count and LockServer.
 */
#include "com/class_factory.h"

#include "com/module_lock.h"

namespace com {

HRESULT CClassFactory::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
  *out = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

ULONG CClassFactory::AddRef() {
  std::lock_guard guard(lock_);
  if (++references_ == 2) LockModule();
  return references_;
}

ULONG CClassFactory::Release() {
  ULONG left = 0;
  {
    std::lock_guard guard(lock_);
    left = --references_;
    if (left == 1) UnlockModule();
  }
  // Runs after the guard's scope has ended, because lock_ is a member and must not be destroyed
  // while it is held.
  if (left == 0) delete this;
  return left;
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // An outer object needs the new object's inner IUnknown to control it, so no other interface may
  // be asked for first.
  if (outer != nullptr && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  return create_(outer, iid, out);
}

HRESULT CClassFactory::LockServer(BOOL lock) {
  if (lock) {
    LockModule();
  } else {
    UnlockModule();
  }
  return S_OK;
}

}  // namespace com
