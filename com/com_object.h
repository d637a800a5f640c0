// The object machinery of the in-process server: reference counting, the interface table
// behind QueryInterface, and aggregation. A class implements its interfaces' own methods and
// lists its interfaces in a table; the templates here supply IUnknown for it:
//
//   ComObject<T>      a plain object: its own reference count.
//   ComAggObject<T>   an aggregated object: an inner IUnknown that governs its life, while the
//                     object's interfaces pass QueryInterface, AddRef and Release to the outer
//                     object's IUnknown.
//
// Each holds a module lock from before T is built until after T is destroyed (its first base),
// since T's destructor may still run long (a driver sends its instrument back to local mode).
//
// A class T provides
//   static const com::InterfaceEntry* Interfaces();   // table in QueryInterface order, ended by {nullptr, 0}
// The first entry's interface is the object's identity and answers IUnknown.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

#include "com/module_lock.h"
#include "fci/com_base.h"
#include "platform/failure_points.h"

namespace com {

struct InterfaceEntry {
  const IID* iid;
  std::ptrdiff_t offset;  // of the interface's vtable pointer inside the object
};

// Offset of interface I inside an object of class T, for interface tables.
template <class T, class I>
std::ptrdiff_t OffsetOf() {
  alignas(T) static unsigned char probe[sizeof(T)];  // never constructed: only addresses are taken
  T* object = reinterpret_cast<T*>(probe);
  return reinterpret_cast<unsigned char*>(static_cast<I*>(object)) - reinterpret_cast<unsigned char*>(object);
}

// Looks `iid` up in T's table for the object at `object`.
template <class T>
HRESULT QueryFromTable(T* object, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  const InterfaceEntry* table = T::Interfaces();
  if (IsEqualIID(iid, IID_IUnknown)) {
    *out = reinterpret_cast<unsigned char*>(object) + table[0].offset;
    return S_OK;
  }
  for (const InterfaceEntry* entry = table; entry->iid != nullptr; ++entry) {
    if (IsEqualIID(iid, *entry->iid)) {
      *out = reinterpret_cast<unsigned char*>(object) + entry->offset;
      return S_OK;
    }
  }
  return E_NOINTERFACE;
}

template <class T>
class ComObject final : private ModuleLock, public T {
 public:
  template <class... Args>
  explicit ComObject(Args&&... args) : T(std::forward<Args>(args)...) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    const HRESULT hr = QueryFromTable<T>(this, iid, out);
    if (SUCCEEDED(hr)) AddRef();
    return hr;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> references_{0};
};

// The object inside an aggregate: its interfaces delegate IUnknown to the outer object.
template <class T>
class ComContainedObject final : public T {
 public:
  template <class... Args>
  explicit ComContainedObject(IUnknown* outer, Args&&... args) : T(std::forward<Args>(args)...), outer_(outer) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return outer_->QueryInterface(iid, out); }
  ULONG STDMETHODCALLTYPE AddRef() override { return outer_->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return outer_->Release(); }
  // The inner lookup, used by the aggregate's own IUnknown.
  HRESULT InnerQuery(REFIID iid, void** out) { return QueryFromTable<T>(this, iid, out); }

 private:
  IUnknown* outer_;
};

template <class T>
class ComAggObject final : private ModuleLock, public IUnknown {
 public:
  template <class... Args>
  explicit ComAggObject(IUnknown* outer, Args&&... args) : contained_(outer, std::forward<Args>(args)...) {}
  ComAggObject(const ComAggObject&) = delete;
  ComAggObject& operator=(const ComAggObject&) = delete;

  // The inner IUnknown: answers IUnknown with itself, everything else from the object's table.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    const HRESULT hr = contained_.InnerQuery(iid, out);
    if (SUCCEEDED(hr)) static_cast<IUnknown*>(*out)->AddRef();  // counts on the outer object
    return hr;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  T& object() { return contained_; }

 private:
  std::atomic<ULONG> references_{0};
  ComContainedObject<T> contained_;
};

// Creates a plain or an aggregated T and asks it for `iid`, as a class object's
// CreateInstance does. An outer object with any interface but IUnknown is refused.
template <class T>
HRESULT CreateComInstance(IUnknown* outer, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (outer != nullptr && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  IUnknown* unknown = nullptr;
  if (outer == nullptr) {
    auto* object = platform::NewOrNull<ComObject<T>>();
    if (object == nullptr) return E_OUTOFMEMORY;
    void* identity = nullptr;
    object->QueryInterface(IID_IUnknown, &identity);  // count 1
    unknown = static_cast<IUnknown*>(identity);
  } else {
    auto* object = platform::NewOrNull<ComAggObject<T>>(outer);
    if (object == nullptr) return E_OUTOFMEMORY;
    object->AddRef();
    unknown = object;
  }
  const HRESULT hr = unknown->QueryInterface(iid, out);
  unknown->Release();  // the object lives on the reference the caller got, or dies here
  return hr;
}

}  // namespace com
