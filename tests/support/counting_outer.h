// An outer object for aggregation tests: it answers no interface of its own and counts the
// references an aggregated object passes on to it.
#pragma once

#include "fci/com_base.h"

namespace testsupport {

class CountingOuter final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  ULONG references = 1;
};

}  // namespace testsupport
