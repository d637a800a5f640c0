// The class object of one class: IUnknown and IClassFactory over a creation routine.
//
// Its reference count starts at 1, the class table's own reference. The AddRef that raises it
// to 2 takes one module lock and the Release that lowers it back to 1 gives it back, both under
// the class object's own lock: a class object counts against unloading only while a client
// holds it.
#pragma once

#include <mutex>

#include "fci/com_base.h"

namespace com {

// Makes an object, plain or aggregated under `outer`, and asks it for `iid`.
using CreateInstanceFn = HRESULT (*)(IUnknown* outer, REFIID iid, void** out);

class CClassFactory final : public IClassFactory {
 public:
  explicit CClassFactory(CreateInstanceFn create) : create_(create) {}
  CClassFactory(const CClassFactory&) = delete;
  CClassFactory& operator=(const CClassFactory&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  ~CClassFactory() = default;

  CreateInstanceFn create_;
  std::mutex lock_;       // around the transitions that take or give back the module lock
  ULONG references_ = 1;  // the table's reference
};

}  // namespace com
